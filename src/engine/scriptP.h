/*
** scriptP.h
** Private layout of the interpreter and the helpers the built-ins share:
** the script context, argument access, results, truth and the number test.
*/
#ifndef ORVEX_SCRIPTP_H
#define ORVEX_SCRIPTP_H

#include <cstdarg>

#include "script.h"

struct StringPool;

/* What the function table maps a name to; lives in the table's arena. */
struct ScriptEntry {
  const char *name;  // the table's pooled upper-case copy
  ScriptFunction fn;
  int builtin;  // the catalogue's count check and volatility apply
  int minArgs;
  int maxArgs;  // -1: no limit
  int level;    // -1: none of its own
};

struct ScriptInterpreter {
  StringPool *functions;        // upper-case name -> ScriptEntry *, 2^4 chains
  unsigned char nameChars[256]; // class bit 1: the name characters
  ScriptCallHook hook;
  void *hookArg;
  const char *currentName;      // pooled name of the registered function running
  int trace;
  int position;                 // just behind the last ")" handled
  int running;                  // evaluations of this interpreter in progress
};

/* Name-character class bit of ScriptInterpreter::nameChars. */
constexpr int SCR_NAME_CHAR = 1;

//----- context and volatility

/* The process-wide script context (all nulls outside a context evaluation). */
ScriptContext &SCRcontext(void);
/* Raises the volatility of the running evaluation to at least level. */
void SCRraiseVolatility(int level);

/* A fresh interpreter with every built-in, for a nested evaluation; null
** when it cannot be made. The caller destroys it. */
ScriptInterpreter *SCRnewWithBuiltins(void);

//----- conventions of the built-ins

/* Number test: every character one of ".0123456789 " (so "" passes). */
bool SCRisNumber(const char *s);
/* Truth: false for "", "FALSE" in any case, and numbers whose atof is 0. */
bool SCRisTrue(const char *s);

/* Argument i (1-based), "" when not given. */
inline const char *SCRarg(int argc, char **argv, int i) {
  return i >= 1 && i <= argc && argv[i] ? argv[i] : "";
}
/* Argument i given and not empty. */
inline bool SCRhasValue(int argc, char **argv, int i) { return *SCRarg(argc, argv, i) != '\0'; }
/* Element argument i: the context's current element when missing or empty,
** else its decimal value (0 for anything not positive). */
eid SCRelementArg(int argc, char **argv, int i);

/* Result writers: at most size - 1 characters, always terminated. */
void SCRputs(char *result, int size, const char *s);
void SCRprintf(char *result, int size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
/* "TRUE" or "FALSE". */
void SCRputTruth(char *result, int size, bool value);

/* Reports: argument n is not a number or allowed keyword (4354); the
** function serves no such name (2350). */
void SCRbadArgument(int n, const char *name);
void SCRunknownName(const char *name);

//----- the table-geometry cache, for tests

struct ScriptTableCacheState {
  int model;       // 1 AAP, 2 Arbor, 3 CALS, 4 SQ, 0 none
  int count;       // columns (CALS: column and span definitions) loaded
  int capacity;    // entries the cache has room for
  int tableWidth;
  eid table;       // the element the column definitions were read under
  eid end;         // the first node after its subtree
  long loads;      // caches started since the process began
};
ScriptTableCacheState SCRtableCacheState(void);

#endif
