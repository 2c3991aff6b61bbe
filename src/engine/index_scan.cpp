/*
** index_scan.cpp
** The query keywords and the query scanner.
*/
#include <cstring>
#include <string>

#include "err.h"
#include "falloc.h"
#include "indexP.h"
#include "os.h"
#include "path.h"
#include "str.h"
#include "strpool.h"

namespace {

// Turns query text into tokens handed one by one to a callback, and keeps the keyword table that
// tells keywords from plain words. INDloadKeywords fills the table and INDreleaseKeywords drops it
// with the last user; in between, INDscan looks up each unquoted wildcard-free run through
// INDkeyword. These statics are shared by all callers and take no lock. The parser arena is held
// here too, but has a lifetime of its own, independent of the keyword count.
StringPool *keywords;
int keywordUses;
ErrObject *indexErr;
FallocArena *parserArena;

struct KeywordRow {
  // The number the row is looked up by in the data file, not an index into ROWS: the numbers skip
  // 6 and 10.
  int entry;
  // Blank-separated synonyms, each leading to the same token; "in inside" makes both words yield
  // IND_TOK_IN.
  const char *defaults;
  int token;
};

constexpr KeywordRow ROWS[] = {
    {1, "or", IND_TOK_OR},          {2, "and", IND_TOK_AND},
    {3, "not", IND_TOK_NOT},        {4, "with", IND_TOK_WITH},
    {5, "in inside", IND_TOK_IN},   {7, "null", IND_TOK_NULL},
    {8, "within", IND_TOK_WITHIN},  {9, "cont containing", IND_TOK_CONT},
    {11, "of", IND_TOK_OF},         {12, "before", IND_TOK_BEFORE},
    {13, "after", IND_TOK_AFTER},   {14, "words", IND_TOK_WORDS},
    {15, "directly", IND_TOK_DIRECTLY},
};

constexpr int KEYWORD_MAX = 63;

// Lower-cases the first 63 characters of word into buffer.
void keywordKey(const char *word, size_t n, char buffer[KEYWORD_MAX + 1]) {
  // Table entries and looked-up words are both cut here, so longer words still match, but words
  // that agree in their first 63 characters share one key.
  if (n > KEYWORD_MAX) n = KEYWORD_MAX;
  for (size_t i = 0; i < n; i++)
    buffer[i] = static_cast<char>(STRlowerMap[static_cast<unsigned char>(word[i])]);
  buffer[n] = 0;
}

void addKeywords(const char *text, int token) {
  std::string t(text ? text : "");
  size_t i = 0;
  while (i < t.size()) {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) i++;
    size_t j = i;
    while (j < t.size() && t[j] != ' ' && t[j] != '\t') j++;
    if (j > i) {
      char key[KEYWORD_MAX + 1];
      keywordKey(t.data() + i, j - i, key);
      STPadd(keywords, key, token);
    }
    i = j;
  }
}

}  // namespace

// Null until the first load and again after the last release.
ErrObject *_INDerr(void) { return indexErr; }

void INDloadKeywords(const char *dataDir) {
  // The count rises even when the table already exists, so each load needs its own release. The
  // dataDir of such a later call has no effect.
  if (keywordUses++ > 0 && keywords) return;
  if (!indexErr) indexErr = ERRnew("Index");
  keywords = STPnew(2);
  if (!keywords) return;
  char path[1024];
  const char *dir = dataDir ? dataDir : OSdataDir();
  bool haveFile = dir && PATHbuild(path, sizeof path, 54, dir) && path[0] &&
                  OSfileKind(path) == 1;
  for (const KeywordRow &row : ROWS) {
    const char *text = row.defaults;
    if (haveFile) ERRlookupInFile(indexErr, path, row.defaults, row.entry, &text);
    // A row written empty in the file leaves the token without a word;
    // only a missing row takes the default.
    addKeywords(text, row.token);
  }
}

void INDreleaseKeywords(void) {
  if (keywordUses <= 0) return;
  if (--keywordUses > 0) return;
  STPdestroy(keywords);
  keywords = nullptr;
  ERRdestroy(indexErr);
  indexErr = nullptr;
}

// Case is ignored, since the word goes through the same keywordKey as the table's entries. With
// uses given, the load count is stored even for a null word.
int INDkeyword(const char *word, int *uses) {
  if (uses) *uses = keywordUses;
  if (!word) return 0;
  char key[KEYWORD_MAX + 1];
  keywordKey(word, strlen(word), key);
  if (keywords) return static_cast<int>(STPget(keywords, key));
  // Without a loaded table (a parse with no index open) the defaults hold.
  for (const KeywordRow &row : ROWS) {
    std::string d(row.defaults);
    size_t i = 0;
    // Walks the blank-separated words: for "in inside", i is 0, then 3, then 10, which is past the
    // size 9 and ends the loop.
    while (i <= d.size()) {
      size_t j = d.find(' ', i);
      if (j == std::string::npos) j = d.size();
      if (d.compare(i, j - i, key) == 0 && j - i == strlen(key)) return row.token;
      i = j + 1;
    }
  }
  return 0;
}

// Creates the arena on first use. A nonzero reset clears an existing arena, so what was allocated
// from it earlier must no longer be used.
FallocArena *_INDparserArena(int reset) {
  if (!parserArena) {
    parserArena = FALLOCnew();
    if (!parserArena) return nullptr;
    return parserArena;
  }
  if (reset) FALLOCreset(parserArena);
  return parserArena;
}

// Hands the arena over to the caller, who then owns it; the next _INDparserArena call makes a new
// one.
FallocArena *_INDtakeParserArena(void) {
  FallocArena *a = parserArena;
  parserArena = nullptr;
  return a;
}

void _INDdestroyParserArena(void) {
  if (parserArena) FALLOCdestroy(parserArena);
  parserArena = nullptr;
}

//----- the scanner

namespace {

constexpr const char *PUNCT_CHARS = ",/!#&-.$%+^~@";

bool isLetter(unsigned char c) {
  // Bytes from 128 up count as letters, which keeps multi-byte characters inside one word and the
  // class table's index below 128.
  return c >= 128 ||
         (CharClassTable[c] & (STR_CLASS_UPPER | STR_CLASS_LOWER | STR_CLASS_DIGIT)) != 0;
}
bool isWild(unsigned char c) { return c == '*' || c == '?'; }
// The test of c comes first because strchr would also find the terminating zero.
bool isPunct(unsigned char c) { return c && strchr(PUNCT_CHARS, c) != nullptr; }

// Length of a bracketed set starting at p ("[...]" or "{...}"), 0 when it
// does not close.
size_t setLength(const char *p, const char *end) {
  char close = *p == '[' ? ']' : '}';
  // The first closing bracket of the same kind ends the set, without nesting: "[[a]b]" gives 4.
  // The content is not checked, so blanks may stand inside.
  for (const char *q = p + 1; q < end; q++)
    if (*q == close) return static_cast<size_t>(q - p + 1);
  return 0;
}

// A run of letters, digits, wildcards and sets from p; *wild tells whether
// it holds a wildcard (a set counts as one).
size_t patternRun(const char *p, const char *end, bool *wild) {
  const char *q = p;
  *wild = false;
  while (q < end) {
    unsigned char c = static_cast<unsigned char>(*q);
    if (isLetter(c)) {
      q++;
    } else if (isWild(c)) {
      *wild = true;
      q++;
    } else if (c == '[' || c == '{') {
      size_t n = setLength(q, end);
      // An unclosed bracket ends the run. At the very start the run is then 0 and INDscan skips
      // the bracket, so "a[b" yields the words "a" and "b".
      if (!n) break;
      *wild = true;
      q += n;
    } else {
      break;
    }
  }
  return static_cast<size_t>(q - p);
}

}  // namespace

// Calls fn with each token in text order, then with IND_TOK_END. When fn returns 0 the scan stops
// at once and no end token follows. The text passed is null for operators, the ellipsis and the
// end; otherwise it points into a buffer reused for the next token, so fn must copy what it keeps.
void INDscan(const char *text, IndTokenFn fn, void *data) {
  if (!text) {
    fn(data, IND_TOK_END, nullptr);
    return;
  }
  const char *p = text;
  const char *end = text + strlen(text);
  std::string value;
  while (p < end) {
    unsigned char c = static_cast<unsigned char>(*p);
    int token = 0;
    value.clear();
    switch (c) {
      case '(': token = IND_TOK_OPEN; break;
      case ')': token = IND_TOK_CLOSE; break;
      case '<': token = IND_TOK_LESS; break;
      case '>': token = IND_TOK_GREATER; break;
      case '=': token = IND_TOK_EQUALS; break;
      default: break;
    }
    if (token) {
      p++;
      if (!fn(data, token, nullptr)) return;
      continue;
    }
    // Must precede the punctuation branch, which would split "..." into three single points. Four
    // points give an ellipsis and one punctuation token.
    if (c == '.' && end - p >= 3 && p[1] == '.' && p[2] == '.') {
      p += 3;
      if (!fn(data, IND_TOK_ELLIPSIS, nullptr)) return;
      continue;
    }
    bool wild = false;
    size_t run = patternRun(p, end, &wild);
    if (run) {
      value.assign(p, run);
      p += run;
      if (wild) {
        token = IND_TOK_PATTERN;
      } else {
        // Only unquoted runs reach this lookup, so quoting "and" makes it an ordinary word.
        token = INDkeyword(value.c_str(), nullptr);
        if (!token) token = IND_TOK_WORD;
      }
      if (!fn(data, token, value.c_str())) return;
      continue;
    }
    if (c == '"' || c == '\'') {
      // Only the same quote character closes, so an apostrophe may stand inside double quotes.
      const char *close = static_cast<const char *>(memchr(p + 1, c, static_cast<size_t>(end - p - 1)));
      if (!close) {
        p++;  // a lone quote
        continue;
      }
      const char *s = p + 1;
      size_t n = static_cast<size_t>(close - s);
      value.assign(s, n);
      p = close + 1;
      bool anyWild = false, onlyPattern = false, onlyPunct = n > 0;
      size_t r = patternRun(s, close, &anyWild);
      // The pattern must span the whole quotation: "ab*" is a pattern, while "ab* cd" stays a word
      // with its asterisk, because the run stops at the blank.
      onlyPattern = n > 0 && r == n && anyWild;
      bool punctWild = false;
      for (size_t i = 0; i < n && onlyPunct; i++) {
        unsigned char d = static_cast<unsigned char>(s[i]);
        if (isWild(d)) punctWild = true;
        else if (!isPunct(d)) onlyPunct = false;
      }
      // Order matters for text that passes both tests: "*" alone is a plain pattern. "-*" has an
      // empty run and becomes a punctuation pattern, "--" has no wildcard and is a word, and so is
      // an empty quotation.
      if (onlyPattern) token = IND_TOK_PATTERN;
      else if (onlyPunct && punctWild && n <= IND_TEXT_MAX) token = IND_TOK_PUNCT_PATTERN;
      else token = IND_TOK_WORD;
      if (!fn(data, token, value.c_str())) return;
      continue;
    }
    if (isPunct(c)) {
      // Wildcards are taken only after the mark: "-*" is one punctuation pattern, whereas "*-"
      // gives a pattern and then a punctuation token.
      const char *q = p + 1;
      while (q < end && isWild(static_cast<unsigned char>(*q))) q++;
      value.assign(p, static_cast<size_t>(q - p));
      token = q > p + 1 ? IND_TOK_PUNCT_PATTERN : IND_TOK_PUNCT;
      p = q;
      if (!fn(data, token, value.c_str())) return;
      continue;
    }
    // Blanks, line feeds, the ignored characters, control characters and
    // anything else are skipped.
    p++;
  }
  fn(data, IND_TOK_END, nullptr);
}
