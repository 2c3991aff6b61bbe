/*
** script.h
** The script language: interpreter, function table, script context and the
** built-in catalogue.
**
** A script is plain text in which calls NAME(arg,...) are replaced by their
** results, innermost first, in one left-to-right pass; everything else is
** copied. Results are strings of at most 1023 characters (SCR_VALUE_MAX - 1).
**
** Syntax, in the order each character is looked at:
** - "\" takes the next character literally ("n", "r", "t": LF, CR, tab);
** - '...' is taken literally, backslashes included; the quotes vanish;
** - "$", "&" and "@" always begin a new token;
** - "(" opens a call named by the run of name characters (letters, "@",
**   "$", "&") since the last data-to-name boundary, upper-cased and with
**   trailing blanks removed: "Chapter 5 (end)" calls "CHAPTER 5";
** - "," separates arguments inside a call and is data outside one; leading
**   blanks of an argument vanish, trailing ones stay;
** - ")" closes the innermost call; a stray ")" is reported (2354) and
**   dropped; calls still open at the end are closed silently.
** A call of an unregistered name comes back as text: "NAME(a,b)".
**
** Process-wide: the global interpreter (SCRgetInterpreter), the script
** context (book, target book, index, element and variables of the running
** context evaluation), the volatility of the last evaluation and the result
** buffer of the two context entry points, which the next one overwrites:
** callers copy what they keep. Evaluations may nest (a built-in evaluating
** a text, a core-library function evaluating for another element): each
** evaluation has its own stack, the context is restored when a context
** evaluation ends, and a nested evaluation's volatility joins the outer one.
**
** Messages are reported without an error module.
*/
#ifndef ORVEX_SCRIPT_H
#define ORVEX_SCRIPT_H

#include <cstdint>
#include <span>

#include "et.h"

struct IndexHandle;  // an open full-text index (index module)
struct StringPool;
struct ScriptInterpreter;

/* Size of a function's result buffer, and of every token, argument and
** entry-point output, terminator included. */
constexpr int SCR_VALUE_MAX = 1024;

/* A function of the language: the result buffer (cleared, size bytes),
** argc and argv with argv[0] the upper-case name and argv[1..argc] the
** evaluated arguments. A written call has argc >= 1 ("F()" passes one
** empty argument). The function writes at most size - 1 characters. */
typedef void (*ScriptFunction)(char *result, int size, int argc, char **argv);

/* The call hook: instead of calling a registered function the interpreter
** passes the call here; the hook makes it (SCRcallFunction) or answers it
** itself in result. */
typedef void (*ScriptCallHook)(void *hookArg, const char *name, int argc, char **argv,
                               char *result, int size);

/* The record the built-ins read: set for the duration of one context
** evaluation (SCRevalForElement, SCRevalInContext), else all nulls. */
struct ScriptContext {
  BookHandle *book;        // null when none
  BookHandle *targetBook;  // second book, for QUERYEXACT only
  IndexHandle *index;      // may be null
  eid element;             // current element, 0 when none
  StringPool *variables;   // names to strings (values are const char *), may be null
};

/* Levels of ScriptVolatility: what the result of an evaluation depends on. */
enum ScriptVolatility {
  SCR_CONSTANT = 0,     // the text alone
  SCR_TAG = 1,          // the element's tag
  SCR_ENVIRONMENT = 2,  // environment, clock, random numbers, files
  SCR_POSITION = 3      // the element's position, content, attributes, the index
};

//----- interpreters

/* A new interpreter with an empty function table; null when out of memory. */
ScriptInterpreter *SCRnew(void);
/* Frees it; null is ignored. */
void SCRdestroy(ScriptInterpreter *interp);

/* Registers fn under name, upper-cased. 1, or 0: a null argument, a name of
** 80 characters or more (2352), a name already registered (2353). Functions
** registered this way get no argument-count check and no volatility. */
int SCRaddFunction(ScriptInterpreter *interp, const char *name, ScriptFunction fn);
/* 1 when name, exactly as given (not upper-cased), is registered. */
int SCRisFunction(ScriptInterpreter *interp, const char *name);
/* Makes the call of a registered name (upper-case, as argv[0]): for a
** built-in its argument-count check (4355) and volatility first, then the
** function into result (cleared here). 0 when the name is not registered
** (result left empty), else 1. The call hook's way to make a call. */
int SCRcallFunction(ScriptInterpreter *interp, const char *name, int argc, char **argv,
                    char *result, int size);

/* Trace level: 1 reductions and results, 2 arguments too, 3 tokens too,
** written to standard error. Returns the level. */
int SCRsetTrace(ScriptInterpreter *interp, int level);

/* Evaluates text into out (at most size - 1 characters, always terminated
** when size > 0) and returns out. Never fails: errors are reported and the
** evaluation goes on to the end. text may be out. */
char *SCReval(ScriptInterpreter *interp, char *out, int size, const char *text);

/* The upper-case name of the registered function now running (null while
** none is) into *name, and the position just behind the last ")" handled
** (the text's length after the end). A null interpreter: null and -1. */
int SCRgetCallState(ScriptInterpreter *interp, const char **name);

//----- the global interpreter and the script context

/* The process-wide interpreter with all built-ins, made on first use and
** destroyed at exit (SCRshutdown). Null when it cannot be made. */
ScriptInterpreter *SCRgetInterpreter(void);
void SCRshutdown(void);
int SCRsetTraceLevel(int level);
/* Installs the call hook (null: none) on the global interpreter. */
void SCRsetCallHook(ScriptCallHook hook, void *hookArg);

/* Sets the context; the target book becomes null. */
void SCRsetContext(BookHandle *book, IndexHandle *index, eid element, StringPool *variables);
/* Reads the context; any out-pointer may be null. */
void SCRgetContext(BookHandle **book, IndexHandle **index, eid *element,
                   StringPool **variables);

/* Evaluates text for element of book on the global interpreter: a text
** without "(" is copied unchanged (volatility 0); otherwise the element
** becomes its nearest element and the context is set for the evaluation
** and restored after it. Returns the shared result buffer (at most 1023
** characters), which the next call overwrites. */
const char *SCRevalForElement(BookHandle *book, IndexHandle *index, StringPool *variables,
                              eid element, const char *text);
const char *SCRevalInContext(BookHandle *book, BookHandle *targetBook, IndexHandle *index,
                             StringPool *variables, eid element, const char *text);

/* The highest level the built-ins of the last evaluation reached. */
int SCRgetVolatility(void);

//----- built-ins

/* A built-in's row in a topic's table: the name and the function. Its
** argument range and volatility come from the catalogue (below), which
** SCRaddBuiltins joins the rows with. */
struct ScriptBuiltin {
  const char *name;  // upper case, as in the catalogue
  ScriptFunction fn;
};

/* One entry of the catalogue of built-ins, in registration order. */
struct ScriptCatalogueEntry {
  const char *name;
  int minArgs;
  int maxArgs;  // -1: no limit
  int level;    // ScriptVolatility; -1: that of the nested evaluations
};

/* The whole catalogue of the language's built-ins (139 names). */
std::span<const ScriptCatalogueEntry> SCRcatalogue(void);

/* The built-ins each topic implements (one source file each). A name of a
** topic's table that is not in the catalogue is not registered. */
std::span<const ScriptBuiltin> SCRlogicBuiltins(void);    // script_logic.cpp
std::span<const ScriptBuiltin> SCRelementBuiltins(void);  // script_element.cpp
std::span<const ScriptBuiltin> SCRtextBuiltins(void);     // script_text.cpp
std::span<const ScriptBuiltin> SCRnumberBuiltins(void);   // script_num.cpp
std::span<const ScriptBuiltin> SCRtableBuiltins(void);    // script_table.cpp
std::span<const ScriptBuiltin> SCRqueryBuiltins(void);    // script_query.cpp

/* Registers, in catalogue order, every catalogued built-in that a topic
** implements, with its argument range and volatility. */
void SCRaddBuiltins(ScriptInterpreter *interp);

#endif
