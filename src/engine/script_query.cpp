/*
** script_query.cpp
** Script built-ins over the full-text index: QUERY, SEARCH, IDMATCH and
** QUERYEXACT.
*/
#include <cstring>
#include <string>

#include "index.h"
#include "os.h"
#include "scriptP.h"
#include "str.h"

namespace {

// Counted in bytes. firstHit cuts longer text to this length and still runs the query;
// fnQueryExact builds its own query and applies no such limit.
constexpr size_t QUERY_MAX = 255;

// The element of the first hit of text on the context's index, or 0.
eid firstHit(std::string text) {
  IndexHandle *h = SCRcontext().index;
  if (!h) return 0;
  if (text.size() > QUERY_MAX) text.resize(QUERY_MAX);
  int flags = 0;
  HitList *hits = INDquery(h, text.c_str(), &flags);
  HitPosition pos{};
  eid e = hits && INDfirstHit(hits, &pos) == 0 ? pos.startElement : 0;
  INDfreeHits(hits);
  return e;
}

// QUERY and SEARCH: the arguments, which the call split at its commas,
// joined again with commas.
void fnQuery(char *result, int size, int argc, char **argv) {
  std::string text;
  for (int i = 1; i <= argc; i++) {
    if (i > 1) text += ',';
    text += SCRarg(argc, argv, i);
  }
  SCRprintf(result, size, "%u", firstHit(text));
}

void fnIdMatch(char *result, int size, int argc, char **argv) {
  // IDMATCH(NAME, x1) searches for <NAME="x1">; with a single argument the attribute is ID, so
  // IDMATCH(x1) searches for <ID="x1">.
  std::string text = argc >= 2 ? std::string("<") + SCRarg(argc, argv, 1) + "=\"" +
                                     SCRarg(argc, argv, 2) + "\">"
                               : std::string("<ID=\"") + SCRarg(argc, argv, 1) + "\">";
  SCRprintf(result, size, "%u", firstHit(text));
}

bool isBlank(unsigned char c) { return (CharClassTable[c] & STR_CLASS_SPACE) != 0 || c == '\n'; }

void fnQueryExact(char *result, int size, int argc, char **argv) {
  // This "0" stands for every early return below, including a null hit list. A search that ran but
  // matched nothing exactly gives "00" instead, so a script can tell the two apart as text.
  SCRputs(result, size, "0");
  ScriptContext &c = SCRcontext();
  if (!c.index || !c.targetBook || argc < 2) return;
  std::string phrase = SCRarg(argc, argv, 2);
  size_t from = 0;
  while (from < phrase.size() && (isBlank(static_cast<unsigned char>(phrase[from])) ||
                                  phrase[from] == '"' || phrase[from] == '\''))
    from++;
  phrase.erase(0, from);
  while (!phrase.empty() && (isBlank(static_cast<unsigned char>(phrase.back())) || phrase.back() == '"'))
    phrase.pop_back();
  // Only the query gets punctuation turned into spaces; phrase keeps it, because the comparison
  // below is against the element's literal text.
  std::string words = phrase;
  for (char &ch : words)
    if (CharClassTable[static_cast<unsigned char>(ch)] & STR_CLASS_PUNCT) ch = ' ';
  std::string text = std::string("<") + SCRarg(argc, argv, 1) + "> cont \"" + words + "\"";
  int flags = 0;
  HitList *hits = INDquery(c.index, text.c_str(), &flags);
  if (!hits) return;
  long up = SCRhasValue(argc, argv, 3) ? atol(SCRarg(argc, argv, 3)) : 0;
  eid found = 0;
  HitPosition pos{};
  // INDnextHit runs once more after a match and may overwrite pos, which is why the element is
  // saved in found.
  for (int r = INDfirstHit(hits, &pos); r == 0 && !found; r = INDnextHit(hits, &pos)) {
    char *content = ETcontent(c.targetBook, pos.startElement, static_cast<int>(phrase.size()) + 256);
    if (!content) continue;
    const char *p = content;
    while (*p && isBlank(static_cast<unsigned char>(*p))) p++;
    // The length test comes first so that p[i] cannot run past the terminator.
    bool same = strlen(p) >= phrase.size();
    for (size_t i = 0; same && i < phrase.size(); i++)
      same = STRupperMap[static_cast<unsigned char>(p[i])] ==
             STRupperMap[static_cast<unsigned char>(phrase[i])];
    // Only blanks may follow the phrase: "Chapter One" matches " CHAPTER ONE " but not "Chapter
    // One A".
    for (const char *q = p + (same ? phrase.size() : 0); same && *q; q++)
      same = isBlank(static_cast<unsigned char>(*q));
    OSfree(content);
    if (same) found = pos.startElement;
  }
  INDfreeHits(hits);
  if (!found) {
    SCRputs(result, size, "00");
    return;
  }
  // An argument of 2 answers with the match's grandparent; zero or a negative number leaves the
  // match itself. Climbing past the top ends at 0, printed as "0", not "00".
  for (long i = 0; i < up && found; i++) found = ETparent(c.targetBook, found);
  SCRprintf(result, size, "%ld", static_cast<long>(found));
}

constexpr ScriptBuiltin kRows[] = {
    {"QUERY", fnQuery},
    {"SEARCH", fnQuery},
    {"IDMATCH", fnIdMatch},
    {"QUERYEXACT", fnQueryExact},
};

}  // namespace

// The span points at kRows, which has static storage, so it stays valid after the return.
std::span<const ScriptBuiltin> SCRqueryBuiltins(void) { return kRows; }
