/*
** pattern.cpp
** Fuzz target: wildcard patterns, attribute strings, identifiers and word scanners.
**
** The input up to its first NUL is the pattern, the rest the word it is
** matched against; the pattern text also serves as an attribute string and
** as text for the word functions.
*/
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_kit.h"
#include "str.h"
#include "util_attr.h"
#include "util_pattern.h"

namespace {

// Walks one word scanner over text to its end, checking each result.
template <class Scan> int _scan(const char *text, size_t length, Scan scan) {
  int words = 0;
  const char *start = text;
  for (const char *w = scan(start); w; w = scan(nullptr)) {
    FUZZ_CHECK(w >= text && w < text + length);
    FUZZ_CHECK(++words <= static_cast<int>(length));
  }
  return words;
}

void _patterns(const char *pattern, const char *word) {
  CompiledRex *rex = UTLcompileRex(pattern);
  if (rex) {
    int m = UTLmatchRex(rex, word);
    FUZZ_CHECK(m == 0 || m == 1);
    // A pattern matches a word again the same way (the scratch state is reused).
    FUZZ_CHECK(UTLmatchRex(rex, word) == m);
    int self = UTLmatchRex(rex, pattern);
    FUZZ_CHECK(self == 0 || self == 1);
    FUZZ_CHECK(UTLmatchRex(rex, nullptr) == 0);
    UTLfreeRex(rex);
  }
  // A plain word (no pattern characters and nothing escaped) matches itself.
  if (*pattern && !UTLfindRexChar(pattern) && !std::strpbrk(pattern, "\\-^,]}")) {
    CompiledRex *plain = UTLcompileRex(pattern);
    FUZZ_CHECK(plain != nullptr);
    FUZZ_CHECK(UTLmatchRex(plain, pattern) == 1);
    UTLfreeRex(plain);
  }
  const char *special = UTLfindRexChar(pattern);
  FUZZ_CHECK(special == nullptr || (special >= pattern && std::strchr("[{*?", *special)));
}

void _attributes(const char *attrs) {
  const int sizes[] = {1, 2, 64, 1024};
  const char *names[] = {"name", "a", "", "ID", "x="};
  for (int size : sizes) {
    std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(size)]);
    std::unique_ptr<char[]> value(new char[static_cast<size_t>(size)]);
    for (const char *name : names) {
      for (const unsigned char *map : {static_cast<const unsigned char *>(nullptr),
                                       static_cast<const unsigned char *>(STRlowerMap)}) {
        char *got = UTLgetAttr(attrs, name, buffer.get(), size, map);
        FUZZ_CHECK(got == nullptr || got == buffer.get());
        FUZZ_CHECK(std::strlen(buffer.get()) < static_cast<size_t>(size));
      }
    }
    int count = UTLcountAttrs(attrs);
    FUZZ_CHECK(count >= 0);
    for (int i = 1; i <= count + 1; ++i) {
      char *got = UTLgetAttrAt(attrs, i, buffer.get(), value.get(), size, STRlowerMap);
      if (i <= count) FUZZ_CHECK(got == buffer.get());
      if (i > count) FUZZ_CHECK(got == nullptr);
      if (got) {
        FUZZ_CHECK(std::strlen(buffer.get()) < static_cast<size_t>(size));
        FUZZ_CHECK(std::strlen(value.get()) < static_cast<size_t>(size));
      }
    }
  }
}

void _words(const char *text, size_t length) {
  char word[16], before[4], after[4];
  int counted = UTLcountWords(text);
  int plain = _scan(text, length, [&](const char *t) {
    return UTLnextWord(t, word, static_cast<int>(sizeof word));
  });
  FUZZ_CHECK(plain == counted);
  int unbuffered = _scan(text, length, [](const char *t) { return UTLnextWord(t, nullptr, 0); });
  FUZZ_CHECK(unbuffered == counted);
  int punct = _scan(text, length, [&](const char *t) {
    return UTLnextWordPunct(t, word, static_cast<int>(sizeof word), before, after,
                            static_cast<int>(sizeof before));
  });
  FUZZ_CHECK(punct == counted);

  // The two wide scanners keep a position each and may run interleaved.
  const char *a = UTLnextWordPunctWide(text, word, 3, before, after, 2);
  const char *b = UTLnextWordPunctWide2(text, word, 1, nullptr, after, 1);
  for (size_t steps = 0; a || b; ++steps) {
    FUZZ_CHECK(steps <= length);
    FUZZ_CHECK(!a || (a >= text && a < text + length));
    FUZZ_CHECK(!b || (b >= text && b < text + length));
    if (a) a = UTLnextWordPunctWide(nullptr, word, 3, before, after, 2);
    if (b) b = UTLnextWordPunctWide2(nullptr, word, 1, nullptr, after, 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzkit::quietRuntime();
  std::unique_ptr<char[]> pattern = fuzzkit::exactString(data, size);
  size_t length = std::strlen(pattern.get());
  size_t rest = length < size ? length + 1 : size;
  std::unique_ptr<char[]> word = fuzzkit::exactString(data + rest, size - rest);

  _patterns(pattern.get(), word.get());
  _attributes(pattern.get());
  _words(pattern.get(), length);

  unsigned long id = UTLdecodeId(pattern.get());
  const char *encoded = UTLencodeId(id);
  FUZZ_CHECK(encoded != nullptr);
  FUZZ_CHECK(UTLdecodeId(encoded) == id);
  return 0;
}
