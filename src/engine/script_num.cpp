/*
** script_num.cpp
** Built-ins of the script language: number, unit, time, environment and file functions.
*/
#include "script.h"
#include "scriptP.h"

// The rows of this topic's built-ins (name, function); the catalogue gives
// their argument ranges and volatility.
std::span<const ScriptBuiltin> SCRnumberBuiltins(void) { return {}; }
