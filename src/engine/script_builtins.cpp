/*
** script_builtins.cpp
** The catalogue of built-ins, their registration and the conventions they
** share: truth, the number test, results and argument reports.
*/
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "err.h"
#include "falloc.h"
#include "script.h"
#include "scriptP.h"
#include "str.h"
#include "strpool.h"

#include "script.msg"

namespace {

// Name, argument range (maximum -1: no limit) and volatility (-1: that of
// the nested evaluations), in registration order.
constexpr ScriptCatalogueEntry kCatalogue[] = {
    {"@", 1, 2, 3}, {"ATTR", 1, 2, 3}, {"INHERITEDATTR", 1, 2, 3}, {"ATTRS", 0, 1, 3},
    {"$", 1, 1, 2}, {"ENV", 1, 1, 2}, {"PLATFORM", 0, -1, 0}, {"BOOKNAME", 0, -1, 3},
    {"DIR", 0, -1, 3}, {"RESOLVEPUBLICID", 0, -1, 0}, {"VAR", 1, 1, 2}, {"DATE", 0, 1, 2},
    {"ME", 0, 1, 3}, {"ROOT", 0, 1, 3}, {"LAST", 0, 1, 3}, {"FIRSTNONCHILD", 0, 1, 3},
    {"NCHILDREN", 0, 1, 3},
    {"PARENT", 0, 3, 3}, {"ANCESTOR", 0, 3, 3}, {"NEAREST", 0, 3, 3}, {"CHILD", 0, 3, 3},
    {"TYPECHILD", 0, 3, 3}, {"LSISTER", 0, 3, 3}, {"LBROTHER", 0, 3, 3}, {"LSIBLING", 0, 3, 3},
    {"RSISTER", 0, 3, 3}, {"RBROTHER", 0, 3, 3}, {"RSIBLING", 0, 3, 3},
    {"NCHILD", 1, 2, 3}, {"ATTRCHILD", 2, 3, 3},
    {"CHILDREN", 0, 1, 3}, {"RSIBLINGS", 0, 1, 3}, {"PARENTS", 0, 1, 3}, {"ANCESTORS", 0, 1, 3},
    {"SIBLINGS", 0, 1, 3}, {"LSIBLINGS", 0, 1, 3},
    {"TEI", 1, 1, 3}, {"CALSCOLSPEC", 1, 1, 3}, {"TABLEINFO", 2, 4, 3},
    {"TAG", 0, 1, 1}, {"QTAG", 0, 1, 1}, {"CONTENT", 0, 1, 3},
    {"CNUM", 0, 1, 3}, {"ABSCNUM", 0, 1, 3}, {"CHILDNUM", 0, 1, 3}, {"GCNUM", 0, 1, 3},
    {"ISFIRST", 0, 1, 3}, {"ISLAST", 0, 1, 3}, {"ISABSFIRST", 0, 1, 3}, {"ISABSLAST", 0, 1, 3},
    {"NOT", 1, 1, 0}, {"ISEMPTY", 1, 1, 0}, {"ISNULL", 1, 1, 0}, {"ISTRUE", 1, 1, 0},
    {"ISNUMBER", 1, 1, 0},
    {"AND", 2, 3, 0}, {"OR", 2, 3, 0}, {"XOR", 2, 3, 0}, {"CONTAINS", 2, 3, 0}, {"EQ", 2, 3, 0},
    {"LT", 2, 3, 0}, {"LE", 2, 3, 0}, {"GT", 2, 3, 0}, {"GE", 2, 3, 0}, {"NE", 2, 3, 0},
    {"IF", 3, 3, 0}, {"SWITCH", 5, 99, 0}, {"ARG", 2, 99, 0},
    {"LENGTH", 1, 1, 0}, {"INDEX", 2, 2, 0}, {"SUBSTR", 2, 3, 0}, {"LEFT", 2, 3, 0},
    {"RIGHT", 2, 3, 0}, {"TOLOWER", 1, 1, 0}, {"TOUPPER", 1, 1, 0}, {"TRANSLATE", 1, 3, 0},
    {"REVERSE", 1, 1, 0}, {"STRIP", 1, 3, 0}, {"CHANGE", 2, 4, 0},
    {"JOIN", 0, 999, 0}, {"CAT", 0, 999, 0}, {"DJOIN", 0, 999, 0}, {"DCAT", 0, 999, 0},
    {"CHAR", 1, 1, 0}, {"CODE", 1, 1, 0}, {"PAGENUM", 0, 1, 0}, {"IGNORECASE", 1, 2, 0},
    {"MAPCHAR", 3, 4, -1}, {"MAPWORD", 3, 4, -1}, {"PICKCHAR", 3, 4, -1},
    {"PICKWORD", 3, 4, -1}, {"COUNTCHAR", 3, 4, -1}, {"COUNTWORD", 3, 4, -1},
    {"WORDS", 1, 2, 0}, {"WORD", 2, 3, 0}, {"WORDINDEX", 2, 3, 0}, {"WORDNUMBER", 2, 3, 0},
    {"OFFSETOFWORDN", 2, 3, 0}, {"GAMUT", 3, 5, 0}, {"TOKEN", 2, 3, 0}, {"UNIQWORD", 1, 2, 0},
    {"SORTWORD", 1, 2, 0},
    {"QUERY", 1, 999, 3}, {"SEARCH", 1, 999, 3}, {"IDMATCH", 1, 999, 3}, {"QUERYEXACT", 2, 3, 3},
    {"FCONTENTS", 1, 1, 2}, {"READFILE", 1, 3, 2}, {"FILE", 1, 1, 2}, {"FORMAT", 2, 2, 0},
    {"ADD", 0, 999, 0}, {"SUM", 0, 999, 0}, {"SUB", 0, 999, 0}, {"SUBT", 0, 999, 0},
    {"MULT", 0, 999, 0}, {"DIV", 0, 999, 0}, {"MOD", 2, 2, 0}, {"AVG", 0, 999, 0},
    {"MIN", 0, 999, 0}, {"MAX", 0, 999, 0}, {"RAND", 0, 1, 2}, {"SRAND", 0, 1, 2},
    {"TOPOINTS", 2, 3, 0}, {"POINTS", 2, 3, 0},
    {"TRUNC", 1, 1, 0}, {"INT", 1, 1, 0}, {"ABS", 1, 1, 0}, {"NABS", 1, 1, 0}, {"INCR", 1, 1, 0},
    {"DECR", 1, 1, 0}, {"LOG", 1, 1, 0}, {"EXP", 1, 1, 0},
    {"COMPOUND", 2, 2, 0}, {"ANNUITY", 2, 2, 0}, {"PAYMENT", 3, 4, 0},
    {"EVAL", 1, 1, -1}, {"ENTIFY", 1, 1, 0}, {"TEIGEN", 0, 2, 3}, {"HYTIMEGEN", 0, 3, 3},
};

// Every array indexed in step with kCatalogue takes its length from here, so a new catalogue row
// enlarges them by itself.
constexpr size_t kCatalogueSize = sizeof kCatalogue / sizeof kCatalogue[0];

// The topics' function for each catalogue entry (null where none is built),
// joined once: nested evaluations make interpreters often.
const ScriptFunction *functions() {
  // Slot i belongs to kCatalogue[i]. Static storage starts as nulls, so a name that no topic
  // implements keeps a null slot and SCRaddBuiltins passes over it.
  static ScriptFunction joined[kCatalogueSize];
  // The initialiser of a local static runs once, on the first call; later calls go straight to the
  // filled array. The flag exists only to trigger it.
  static const bool done = [] {
    for (std::span<const ScriptBuiltin> topic :
         {SCRlogicBuiltins(), SCRelementBuiltins(), SCRtextBuiltins(), SCRnumberBuiltins(),
          SCRtableBuiltins(), SCRqueryBuiltins()}) {
      // A row whose name matches no catalogue entry leaves no trace. If two topics carried the
      // same name, the one later in the topic list would win.
      for (const ScriptBuiltin &b : topic)
        for (size_t i = 0; i < kCatalogueSize; i++)
          if (std::strcmp(b.name, kCatalogue[i].name) == 0) joined[i] = b.fn;
    }
    return true;
  }();
  (void)done;
  return joined;
}

}  // namespace

std::span<const ScriptCatalogueEntry> SCRcatalogue(void) { return kCatalogue; }

// Puts an entry for each implemented built-in into this interpreter's own table. The joined array
// is shared by all interpreters, the entries are not.
void SCRaddBuiltins(ScriptInterpreter *in) {
  if (!in) return;
  const ScriptFunction *fns = functions();
  for (size_t i = 0; i < kCatalogueSize; i++) {
    const ScriptCatalogueEntry &c = kCatalogue[i];
    ScriptFunction fn = fns[i];
    if (!fn) continue;
    // A name the table already holds keeps its present function. The clash is reported and the
    // loop goes on, so the remaining built-ins still get in.
    if (STPget(in->functions, c.name)) {
      ERRreport<2353>(nullptr, c.name);
      continue;
    }
    // The entry comes from the table's own arena, so it is not freed singly and must not be used
    // after the table is gone.
    auto *entry =
        static_cast<ScriptEntry *>(FALLOCalloc(in->functions->arena, sizeof(ScriptEntry), 1));
    // Without memory the registration stops here; the built-ins entered before this point stay
    // usable.
    if (!entry) return;
    *entry = ScriptEntry{nullptr, fn, 1, c.minArgs, c.maxArgs, c.level};
    // The table stores the entry's address as an integer value. The name can be filled in only
    // now, because STPadd makes the pooled copy that it points to.
    entry->name = STPadd(in->functions, c.name, reinterpret_cast<intptr_t>(entry));
  }
}

//----- conventions

bool SCRisNumber(const char *s) {
  // Signs and exponents are not in the set: "-5" and "1e3" are no numbers here, while "1 2", "."
  // and a lone blank are.
  for (; *s; s++)
    if (!std::strchr(".0123456789 ", *s)) return false;
  return true;
}

// The tests run from cheap to dear, and the first that fits decides. "0.00" and " " are false
// because atof gives 0; "-0" is true, since its sign keeps it from being a number at all.
bool SCRisTrue(const char *s) {
  if (!*s) return false;
  if (STRcompareMapped(STRupperMap, s, "FALSE") == 0) return false;
  if (SCRisNumber(s) && std::atof(s) == 0.0) return false;
  return true;
}

eid SCRelementArg(int argc, char **argv, int i) {
  const char *s = SCRarg(argc, argv, i);
  // Outside a context evaluation the current element is 0, so the default is then "no element".
  if (!*s) return SCRcontext().element;
  long v = std::atol(s);
  // atol stops at the first character that does not fit: "12abc" gives 12, "abc" and "-3" give 0.
  // Numbers out of range become 0 before the cast can alter them.
  return v > 0 && v <= 0xFFFFFFFFL ? static_cast<eid>(v) : 0;
}

void SCRputs(char *result, int size, const char *s) {
  // This guard must come first: with a size of 0, the unsigned size - 1 below would wrap to a huge
  // limit.
  if (size <= 0) return;
  size_t n = std::strlen(s);
  if (n > static_cast<size_t>(size) - 1) n = static_cast<size_t>(size) - 1;
  // memmove permits s to lie inside result. With size 1024 a text of 2000 characters is cut to
  // 1023 and the terminator takes the last byte.
  std::memmove(result, s, n);
  result[n] = '\0';
}

void SCRprintf(char *result, int size, const char *format, ...) {
  if (size <= 0) return;
  va_list args;
  va_start(args, format);
  // vsnprintf cuts and terminates by itself. Unlike in SCRputs, no argument may point into result,
  // as formatting a buffer onto itself is undefined.
  std::vsnprintf(result, static_cast<size_t>(size), format, args);
  va_end(args);
}

void SCRputTruth(char *result, int size, bool value) {
  // The language has no separate truth type. These words are plain text that SCRisTrue reads back,
  // so a test can be an argument of another test.
  SCRputs(result, size, value ? "TRUE" : "FALSE");
}

// Only reports; the caller goes on with its default. navigate, for instance, keeps a count of 1
// after a bad third argument.
void SCRbadArgument(int n, const char *name) { ERRreport<4354>(nullptr, n, name); }

// Reached when a topic's table sends a name to a shared function that has no branch for it.
void SCRunknownName(const char *name) { ERRreport<2350>(nullptr, name); }
