/*
** script_text.cpp
** Built-ins of the script language: text and word functions.
*/
#include "script.h"
#include "scriptP.h"

// The rows of this topic's built-ins (name, function); the catalogue gives
// their argument ranges and volatility.
std::span<const ScriptBuiltin> SCRtextBuiltins(void) { return {}; }
