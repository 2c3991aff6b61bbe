/*
** script_table.cpp
** Built-ins of the script language: the table-geometry function.
*/
#include "script.h"
#include "scriptP.h"

// The rows of this topic's built-ins (name, function); the catalogue gives
// their argument ranges and volatility.
std::span<const ScriptBuiltin> SCRtableBuiltins(void) { return {}; }
