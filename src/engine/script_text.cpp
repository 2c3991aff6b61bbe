/*
** script_text.cpp
** Built-ins of the script language: text and word functions.
**
** Results are built in a std::string and cut at the value limit when they
** are written out, so no function writes past its result buffer whatever
** the lengths of its arguments.
*/
#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "err.h"
#include "script.h"
#include "scriptP.h"
#include "str.h"
#include "strpool.h"
#include "util.h"

#include "script.msg"

namespace {

// One byte of every value buffer is kept for the terminating zero, so this is the longest text a
// result can carry.
constexpr size_t kValueMax = SCR_VALUE_MAX - 1;
constexpr size_t kDelimiterMax = 255;
// The blank must stay first: strip uses the first character of its set as the joiner, and wordList
// uses it as the separator.
constexpr const char *kBlanks = " \t\r\n\f";

bool named(char **argv, const char *name) { return std::strcmp(argv[0], name) == 0; }

// The text passes as a C string, so a zero byte inside s would end the result there.
void put(char *result, int size, const std::string &s) { SCRputs(result, size, s.c_str()); }

void putInt(char *result, int size, long n) { SCRprintf(result, size, "%ld", n); }

// Appends s while out stays within the value limit.
void append(std::string &out, std::string_view s) {
  // The size test comes first because the subtraction is unsigned: with out longer than the limit
  // it would wrap to a huge count and let everything through.
  if (out.size() < kValueMax) out.append(s.substr(0, kValueMax - out.size()));
}

// The parameter is unsigned so that bytes above 127 index the class table from its start and not
// with a negative subscript.
bool isLetter(unsigned char c) {
  return (CharClassTable[c] & (STR_CLASS_UPPER | STR_CLASS_LOWER)) != 0;
}

// A count argument of LEFT and RIGHT: missing or not a number reports 4354
// for argument 2 (false); at most the value limit.
bool countArg(int argc, char **argv, size_t *n) {
  if (argc < 2 || !SCRisNumber(argv[2])) {
    SCRbadArgument(2, argv[0]);
    return false;
  }
  // Clamping while the value is still signed turns a negative count into 0. Converted first, -2
  // would become an enormous size_t and LEFT would try to pad up to it.
  long v = std::atol(argv[2]);
  *n = static_cast<size_t>(std::clamp(v, 0L, static_cast<long>(kValueMax)));
  return true;
}

//----- string functions

void length(char *result, int size, int argc, char **argv) {
  putInt(result, size, static_cast<long>(std::strlen(SCRarg(argc, argv, 1))));
}

// INDEX gives the 1-based position of the second argument in the first, 0 when it is not found.
// For "Hello" and "LL" the match starts at offset 2, so the result is 3; the upper-case map makes
// the cases equal.
void index(char *result, int size, int argc, char **argv) {
  const char *s = SCRarg(argc, argv, 1);
  const char *found = STRfindMapped(STRupperMap, s, SCRarg(argc, argv, 2));
  putInt(result, size, found ? found - s + 1 : 0);
}

// SUBSTR(s [, start [, length]]) takes the tail from start and then shortens it: "abcdef", 3, 2
// goes through "cdef" to "cd". A start below 1 counts as 1.
void substr(char *result, int size, int argc, char **argv) {
  std::string_view s = SCRarg(argc, argv, 1);
  long start = SCRhasValue(argc, argv, 2) ? std::atol(argv[2]) : 1;
  if (start < 1) start = 1;
  // This test also protects the next line, since string_view::substr throws when its offset lies
  // past the end. Returning here leaves result as the caller set it.
  if (static_cast<size_t>(start) > s.size()) return;
  std::string_view rest = s.substr(static_cast<size_t>(start - 1));
  if (SCRhasValue(argc, argv, 3)) {
    // A negative length becomes 0 and gives an empty string; without the max the cast would turn
    // it into a very large count and return the whole tail.
    long n = std::max(0L, std::atol(argv[3]));
    rest = rest.substr(0, static_cast<size_t>(n));
  }
  put(result, size, std::string(rest));
}

// LEFT and RIGHT: n characters of s, filled with pad's first character.
void leftRight(char *result, int size, int argc, char **argv) {
  const bool left = named(argv, "LEFT");
  if (!left && !named(argv, "RIGHT")) {
    SCRunknownName(argv[0]);
    return;
  }
  size_t n;
  if (!countArg(argc, argv, &n)) return;
  std::string s = SCRarg(argc, argv, 1);
  // Without a third argument pad is the terminating zero, and a short string is then returned
  // unpadded.
  const char pad = *SCRarg(argc, argv, 3);
  if (left) {
    // LEFT works on the end of the string: "ab", 4, "*" gives "ab**".
    if (s.size() > n) s.resize(n);
    if (pad && s.size() < n) s.append(n - s.size(), pad);
  } else {
    // RIGHT keeps the tail and pads in front: "abc", 2 gives "bc", and "7", 3, "0" gives "007".
    if (s.size() > n) s.erase(0, s.size() - n);
    if (pad && s.size() < n) s.insert(0, n - s.size(), pad);
  }
  put(result, size, s);
}

void caseMap(char *result, int size, int argc, char **argv) {
  const unsigned char *map;
  if (named(argv, "TOLOWER")) map = STRlowerMap;
  else if (named(argv, "TOUPPER")) map = STRupperMap;
  else {
    SCRunknownName(argv[0]);
    return;
  }
  // The text is copied first and mapped in place, so only the part that fitted into result is
  // translated.
  SCRputs(result, size, SCRarg(argc, argv, 1));
  STRtranslate(map, result);
}

// TRANSLATE(s [, from [, to]]) replaces each character found in from by the one at the same place
// in to. With from missing it converts to upper case.
void translate(char *result, int size, int argc, char **argv) {
  SCRputs(result, size, SCRarg(argc, argv, 1));
  if (argc < 2) {
    STRtranslate(STRupperMap, result);
    return;
  }
  const char *from = argv[2];
  const char *to = SCRarg(argc, argv, 3);
  const size_t toLength = std::strlen(to);
  for (char *p = result; *p; p++) {
    // strchr finds the first occurrence, so when a character is repeated in from, its first
    // pairing counts. The loop stops at the terminating zero, which strchr would otherwise find in
    // any from.
    const char *at = std::strchr(from, *p);
    if (!at) continue;
    size_t i = static_cast<size_t>(at - from);
    // Characters of from without a partner in to stay as they are: with from "abc" and to "xy", a
    // becomes x, b becomes y and c is kept.
    if (i < toLength) *p = to[i];
  }
}

void reverse(char *result, int size, int argc, char **argv) {
  SCRputs(result, size, SCRarg(argc, argv, 1));
  STRreverse(result);
}

// STRIP(s [, set [, mode]]).
void strip(char *result, int size, int argc, char **argv) {
  std::string s = SCRarg(argc, argv, 1);
  const char *given = SCRarg(argc, argv, 2);
  const std::string_view set = *given ? given : kBlanks;
  // In normalise mode each inner run of set characters shrinks to this one character: the first of
  // the given set, or a blank for the default set.
  const char joiner = *given ? *given : ' ';
  bool left = true, right = true, normalise = false;
  if (argc >= 3) {
    std::string_view mode = argv[3];
    // Mode letters count in either case and anywhere in the argument. The upper-case form is found
    // by the fixed distance between 'a' and 'A'.
    auto has = [&](char c) {
      return mode.find(c) != mode.npos || mode.find(static_cast<char>(c - 'a' + 'A')) != mode.npos;
    };
    // The letter n wins over b, l and r, and keeps trimming on at both ends. A mode with none of
    // the four letters turns both ends off, so s comes back unchanged.
    normalise = has('n');
    if (!normalise) {
      const bool both = has('b');
      left = both || has('l');
      right = both || has('r');
    }
  }
  auto inSet = [&](char c) { return set.find(c) != set.npos; };
  if (left) {
    size_t i = 0;
    while (i < s.size() && inSet(s[i])) i++;
    s.erase(0, i);
  }
  if (right) {
    while (s.size() > 1 && inSet(s.back())) s.pop_back();
  }
  // Trimming has already taken place, so just the inner runs are left: with set "-" and mode n,
  // "--a--b-" is first cut to "a--b" and then becomes "a-b".
  if (normalise) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
      if (inSet(s[i])) {
        out += joiner;
        while (i < s.size() && inSet(s[i])) i++;
      } else {
        out += s[i++];
      }
    }
    s = out;
  }
  put(result, size, s);
}

// CHANGE(s, from [, to [, all]]): exact, left to right, without overlap.
void change(char *result, int size, int argc, char **argv) {
  std::string_view s = SCRarg(argc, argv, 1);
  std::string_view from = SCRarg(argc, argv, 2);
  if (s.empty() || from.empty()) return;
  std::string_view to = SCRarg(argc, argv, 3);
  const bool all = SCRisTrue(SCRarg(argc, argv, 4));
  std::string out;
  size_t at = 0;
  for (;;) {
    size_t found = s.find(from, at);
    if (found == s.npos) break;
    append(out, s.substr(at, found - at));
    append(out, to);
    // The search goes on behind the match in s, never in the replaced text, so a to that contains
    // from cannot loop. With all set, "aaa" with from "aa" and to "b" gives "ba".
    at = found + from.size();
    if (!all) break;
  }
  // The rest behind the last match is copied here; when nothing matched, at is still 0 and this is
  // the whole of s.
  append(out, s.substr(at));
  put(result, size, out);
}

// JOIN, CAT, DJOIN, DCAT.
void join(char *result, int size, int argc, char **argv) {
  std::string out;
  if (named(argv, "JOIN") || named(argv, "CAT")) {
    for (int i = 1; i <= argc; i++) append(out, argv[i]);
  } else if (named(argv, "DJOIN") || named(argv, "DCAT")) {
    // With a delimiter but nothing to join, result is left untouched.
    if (argc < 2) return;
    for (int i = 2; i <= argc; i++) {
      // The delimiter goes in front of each item but the first, empty items included: "-", "a",
      // "", "b" gives "a--b".
      if (i > 2) append(out, argv[1]);
      append(out, argv[i]);
    }
  } else {
    SCRunknownName(argv[0]);
    return;
  }
  put(result, size, out);
}

// CHAR(codes): decimal codes separated by white space as characters.
void charCodes(char *result, int size, int argc, char **argv) {
  std::string out;
  std::string_view codes = SCRarg(argc, argv, 1);
  for (size_t i = codes.find_first_not_of(kBlanks); i != codes.npos;
       i = codes.find_first_not_of(kBlanks, i)) {
    size_t end = codes.find_first_of(kBlanks, i);
    std::string word(codes.substr(i, end == codes.npos ? codes.npos : end - i));
    // Moving i to the end of the word before the checks below lets continue go on with the next
    // code.
    i = end == codes.npos ? codes.size() : end;
    int code = std::atoi(word.c_str());
    // Words that do not start with a number give 0 from atoi and are skipped along with zero and
    // negative codes.
    if (code < 1) continue;
    const char c = static_cast<char>(code & 0xFF);
    // Only the low eight bits count, so 321 gives the same character as 65. A multiple of 256
    // comes out as a zero byte, which would end the string anyway, so the conversion stops.
    if (c == '\0') break;
    append(out, std::string_view(&c, 1));
  }
  put(result, size, out);
}

// CODE(s): every byte as a signed number and a blank, while whole numbers fit.
void codes(char *result, int size, int argc, char **argv) {
  std::string out;
  for (const char *p = SCRarg(argc, argv, 1); *p; p++) {
    // The longest entry is "-128 ", five characters and the terminator, so eight bytes are enough.
    char number[8];
    std::snprintf(number, sizeof number, "%d ", static_cast<int>(static_cast<signed char>(*p)));
    // The check covers the whole number and its blank, so the list is never cut in the middle of a
    // number, where it would read as a different code.
    if (out.size() + std::strlen(number) > kValueMax) break;
    out += number;
  }
  put(result, size, out);
}

// The result is a single control byte and not digits; the arguments are ignored.
void pageNumber(char *result, int size, int, char **) { SCRputs(result, size, "\x11"); }

// IGNORECASE(s [, special]): a wildcard pattern matching s in any case.
void ignoreCase(char *result, int size, int argc, char **argv) {
  const char *special = SCRarg(argc, argv, 2);
  std::string out;
  for (const char *p = SCRarg(argc, argv, 1); *p; p++) {
    const auto c = static_cast<unsigned char>(*p);
    // A letter becomes a bracket pair, so "a1" gives "[aA]1". Letters are tested before special,
    // since a backslash would tie them to one case.
    if (isLetter(c) && out.size() + 5 <= kValueMax) {
      out += '[';
      out += static_cast<char>(STRlowerMap[c]);
      out += static_cast<char>(STRupperMap[c]);
      // The characters named in special get a backslash so that the pattern takes them literally.
      // The test of *special skips the search when none were given.
      out += ']';
    } else if (*special && std::strchr(special, *p)) {
      if (out.size() + 2 > kValueMax) break;
      out += '\\';
      out += *p;
    } else {
      if (out.size() + 1 > kValueMax) break;
      out += *p;
    }
  }
  put(result, size, out);
}

// ENTIFY(s): markup-starting "<" and "&" escaped.
void entify(char *result, int size, int argc, char **argv) {
  std::string out;
  for (const char *p = SCRarg(argc, argv, 1); *p && out.size() < kValueMax; p++) {
    // p[1] can be read because *p is not the terminator; at the last character it is the
    // terminating zero.
    const auto next = static_cast<unsigned char>(p[1]);
    const char *replacement = nullptr;
    // Only a "<" that could open a tag, end tag, declaration or processing instruction is
    // replaced: "<b>" gives "&lt;b>", while "a < b" stays. The test of next for zero is needed
    // because strchr also finds the terminator, which would make a final "<" match.
    if (*p == '<' && (isLetter(next) || (next && std::strchr("!?/", next)))) replacement = "&lt;";
    else if (*p == '&' && isLetter(next)) replacement = "&amp;";
    if (replacement && out.size() + std::strlen(replacement) <= kValueMax) out += replacement;
    else out += *p;
  }
  put(result, size, out);
}

//----- FORMAT

std::string roman(int n) {
  // The steps must stay in descending order with the subtractive pairs among them, because the
  // loop takes the largest that fits: 1994 goes through m, cm, xc and iv to "mcmxciv".
  static const struct {
    int value;
    const char *digits;
  } kSteps[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"},
                {50, "l"},   {40, "xl"},  {10, "x"},  {9, "ix"},   {5, "v"},   {4, "iv"},
                {1, "i"}};
  std::string out;
  for (const auto &step : kSteps) {
    while (n >= step.value) {
      out += step.digits;
      n -= step.value;
    }
  }
  return out;
}

// Digits come out lowest first and are inserted at the front: 10 in base 2 yields 0, 1, 0, 1 and
// reads "1010". The base must lie between 2 and 36, the number of digits in the table; format
// checks this.
std::string inBase(int n, int base) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  for (; n > 0; n /= base) out.insert(out.begin(), kDigits[n % base]);
  return out;
}

// The form FORMAT uses for numbers a style cannot express, so 0 in style ROMAN gives "(0)".
std::string bracketed(int n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "(%d)", n);
  return buffer;
}

// FORMAT(number, style).
void format(char *result, int size, int argc, char **argv) {
  const char *text = SCRarg(argc, argv, 1);
  // An empty number gives "0" before the style is looked at, so no style applies to it.
  if (!*text) {
    SCRputs(result, size, "0");
    return;
  }
  const char *style = SCRarg(argc, argv, 2);
  // Without a style the text is passed on as written and not converted, so "007" keeps its zeros;
  // DECIMAL would give "7".
  if (!*style) {
    SCRputs(result, size, text);
    return;
  }
  const int n = std::atoi(text);
  auto is = [&](const char *word) { return STRcompareMapped(STRupperMap, style, word) == 0; };
  std::string out;
  if (is("LETTER")) {
    // The letter repeats once more for each full alphabet: 27 gives (27 + 25) / 26 = 2 times a,
    // "aa", and the limit 260 gives ten times z.
    if (n < 1 || n > 260) out = bracketed(n);
    else out.assign(static_cast<size_t>((n + 25) / 26), static_cast<char>('a' + (n - 1) % 26));
  } else if (is("LETTER2")) {
    if (n < 1 || n > 702) {
      out = bracketed(n);
    } else {
      // The first letter counts the full alphabets before n: 28 gives 27 / 26 = 1 and so "a", then
      // 27 % 26 = 1 adds "b". The limit 702 is "zz".
      if (n > 26) out += static_cast<char>('a' + (n - 1) / 26 - 1);
      out += static_cast<char>('a' + (n - 1) % 26);
    }
  } else if (is("ROMAN")) {
    out = n < 1 || n > 4500 ? bracketed(n) : roman(n);
  } else if (is("BASE64")) {
    out = UTLencodeId(static_cast<unsigned long>(static_cast<long>(n)));
  } else if (is("HEX") || is("BASE16")) {
    char buffer[16];
    // The cast shows a negative number as its two's complement bit pattern, so no minus sign
    // appears.
    std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(n));
    out = buffer;
  } else if (is("OCTAL") || is("BASE8")) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%o", static_cast<unsigned>(n));
    out = buffer;
  } else if (is("DECIMAL")) {
    out = std::to_string(n);
  } else if (STRncompareMapped(STRupperMap, style, "BASE", 4) == 0) {
    const int base = std::atoi(style + 4);
    if (base >= 2 && base <= 36) {
      out = inBase(n, base);
    } else {
      out.reserve(std::strlen(text) + 2);
      out += '(';
      out += text;
      out += ')';
    }
  } else {
    ERRreport<2351>(nullptr, style);
    SCRputs(result, size, text);
    return;
  }
  // Letters are produced in lower case above, and the first character of the style decides the
  // case of the result: "roman" turns 4 into "iv", "ROMAN" into "IV".
  if (CharClassTable[static_cast<unsigned char>(*style)] & STR_CLASS_UPPER)
    STRtranslate(STRupperMap, out.data());
  put(result, size, out);
}

//----- words

// The delimiter set of a word function: argument i when given and not
// empty (at most 255 characters), else the five white-space characters.
std::string delimiters(int argc, char **argv, int i) {
  std::string_view given = SCRarg(argc, argv, i);
  if (given.empty()) return kBlanks;
  return std::string(given.substr(0, kDelimiterMax));
}

// start is the offset of the word in the split text, counted from 0. text is a view into it, so
// that text must outlive the words.
struct Word {
  size_t start;
  std::string_view text;
};

// A run of delimiters separates once, and delimiters at either end add nothing, so no word is
// empty: ",a,,b" split at commas gives a at offset 1 and b at offset 4.
std::vector<Word> splitWords(std::string_view text, const std::string &set) {
  std::vector<Word> words;
  size_t i = text.find_first_not_of(set);
  while (i != text.npos) {
    size_t end = text.find_first_of(set, i);
    if (end == text.npos) end = text.size();
    words.push_back({i, text.substr(i, end - i)});
    i = text.find_first_not_of(set, end);
  }
  return words;
}

// Word n (1-based; negative from the end), or null.
const Word *nthWord(const std::vector<Word> &words, long n) {
  const long count = static_cast<long>(words.size());
  if (n > 0 && n <= count) return &words[static_cast<size_t>(n - 1)];
  // Here n is negative, so adding it to the count steps back from the end: of three words, -1 is
  // index 2, the last. Zero and numbers beyond either end fall through to null.
  if (n < 0 && -n <= count) return &words[static_cast<size_t>(count + n)];
  return nullptr;
}

// The 1-based number of the first whole-word occurrence of word, 0 when none.
long wordNumber(const char *text, const char *word, const std::string &set, long *position) {
  const char *found = STRfindWordMapped(STRupperMap, text, word, set.c_str());
  // The position is a 1-based character offset and is set to 0 on failure, so the caller can print
  // it without a further test.
  if (position) *position = found ? found - text + 1 : 0;
  if (!found) return 0;
  const size_t at = static_cast<size_t>(found - text);
  // The search yields a place in the text, not a word number, so the text is split with the same
  // delimiters and the word starting at that place is looked up.
  std::vector<Word> words = splitWords(text, set);
  for (size_t i = 0; i < words.size(); i++)
    if (words[i].start == at) return static_cast<long>(i) + 1;
  return 0;
}

void words(char *result, int size, int argc, char **argv) {
  putInt(result, size,
         static_cast<long>(splitWords(SCRarg(argc, argv, 1), delimiters(argc, argv, 2)).size()));
}

// WORD(text, n [, delimiters]) and TOKEN(text, delimiters [, n]).
void word(char *result, int size, int argc, char **argv) {
  const bool isWord = named(argv, "WORD");
  if (!isWord && !named(argv, "TOKEN")) {
    SCRunknownName(argv[0]);
    return;
  }
  // The two functions take the number and the delimiters in opposite order; the rest is common to
  // both.
  const int numberArg = isWord ? 2 : 3, setArg = isWord ? 3 : 2;
  std::vector<Word> all = splitWords(SCRarg(argc, argv, 1), delimiters(argc, argv, setArg));
  const Word *w = nthWord(all, std::atol(SCRarg(argc, argv, numberArg)));
  if (w) put(result, size, std::string(w->text));
}

// WORDINDEX and WORDNUMBER share one search and differ in what they print: for "bb" in "a bb c"
// the first gives character position 3, the second word number 2.
void wordIndex(char *result, int size, int argc, char **argv) {
  long position = 0;
  long number = wordNumber(SCRarg(argc, argv, 1), SCRarg(argc, argv, 2),
                           delimiters(argc, argv, 3), &position);
  if (named(argv, "WORDINDEX")) putInt(result, size, position);
  else if (named(argv, "WORDNUMBER")) putInt(result, size, number);
  else SCRunknownName(argv[0]);
}

// OFFSETOFWORDN(text, n [, delimiters]) gives the 1-based character position of word n, 0 when
// there is none. In "a bb c" both 3 and -1 give 6.
void offsetOfWord(char *result, int size, int argc, char **argv) {
  std::vector<Word> all = splitWords(SCRarg(argc, argv, 1), delimiters(argc, argv, 3));
  const Word *w = nthWord(all, std::atol(SCRarg(argc, argv, 2)));
  putInt(result, size, w ? static_cast<long>(w->start) + 1 : 0);
}

// GAMUT(word, keys, values, default [, delimiters]).
void gamut(char *result, int size, int argc, char **argv) {
  if (argc < 4) return;
  const std::string set = delimiters(argc, argv, 5);
  // The number of the word among the keys selects the value: "b" with keys "a b c" and values "1 2
  // 3" is key 2 and gives "2". The default serves unknown words only; a known key without a value
  // writes nothing.
  long n = wordNumber(argv[2], argv[1], set, nullptr);
  if (!n) {
    SCRputs(result, size, argv[4]);
    return;
  }
  std::vector<Word> values = splitWords(argv[3], set);
  const Word *w = nthWord(values, n);
  if (w) put(result, size, std::string(w->text));
}

// UNIQWORD and SORTWORD: the words, each followed by the separator.
void wordList(char *result, int size, int argc, char **argv) {
  const bool sort = named(argv, "SORTWORD");
  if (!sort && !named(argv, "UNIQWORD")) {
    SCRunknownName(argv[0]);
    return;
  }
  const std::string set = delimiters(argc, argv, 2);
  std::vector<Word> all = splitWords(SCRarg(argc, argv, 1), set);
  std::vector<std::string> list;
  for (const Word &w : all) list.emplace_back(w.text);
  if (sort) {
    std::stable_sort(list.begin(), list.end(), [](const std::string &a, const std::string &b) {
      // strcmp orders by byte value, so in ASCII capitals come before small letters. Repeated
      // words stay in the sorted list.
      return std::strcmp(a.c_str(), b.c_str()) < 0;
    });
  }
  std::string out;
  const std::string *previous = nullptr;
  for (const std::string &w : list) {
    // UNIQWORD compares each word with the last one kept, so it drops neighbouring repeats only,
    // in any case: "a A b a" keeps a, b and a.
    if (!sort && previous && STRcompareMapped(STRupperMap, previous->c_str(), w.c_str()) == 0)
      continue;
    append(out, w);
    // delimiters never returns an empty set, so a first character exists to serve as the
    // separator.
    append(out, std::string_view(set.data(), 1));
    previous = &w;
  }
  put(result, size, out);
}

//----- the MAPCHAR family

// Binds a name of a variable table for one mapping call and gives the
// table back as it was: an earlier binding of the name is restored, a
// table made for the call is destroyed and the context left without one.
class LoopVariable {
 public:
  explicit LoopVariable(const char *name) : name_(name) {
    ScriptContext &context = SCRcontext();
    if (!context.variables) {
      own_ = STPnew(3);
      context.variables = own_;
    }
    table_ = context.variables;
    // A result of 0 stands for a name without an earlier binding and makes the destructor remove
    // the name.
    if (table_) earlier_ = STPget(table_, name_);
  }
  ~LoopVariable() {
    if (!table_) return;
    // The binding must go before the object does, because the table holds the address of buffer_.
    if (earlier_) STPadd(table_, name_, earlier_);
    else STPremove(table_, name_);
    if (own_) {
      // The context is cleared only while it still points to our table, so a table set there in
      // the meantime stays in place.
      if (SCRcontext().variables == own_) SCRcontext().variables = nullptr;
      STPdestroy(own_);
    }
  }
  // Copying is ruled out because a copy would restore the binding and destroy the table a second
  // time, and because the table refers to this object's own buffer.
  LoopVariable(const LoopVariable &) = delete;
  LoopVariable &operator=(const LoopVariable &) = delete;

  bool ok() const { return table_ != nullptr; }
  // The variable takes item (cut at the value limit).
  bool set(std::string_view item) {
    size_t n = std::min(item.size(), kValueMax);
    std::memcpy(buffer_, item.data(), n);
    buffer_[n] = '\0';
    // Every call passes the same address with new contents, so the text of the previous item is
    // gone once this returns.
    return STPadd(table_, name_, reinterpret_cast<intptr_t>(buffer_)) != nullptr;
  }

 private:
  // The pointer is kept and used again in the destructor, so the name must outlive the object;
  // mapping declares its name string before the LoopVariable for this reason.
  const char *name_;
  StringPool *own_ = nullptr;
  StringPool *table_ = nullptr;
  intptr_t earlier_ = 0;
  char buffer_[SCR_VALUE_MAX];
};

// MAPCHAR, PICKCHAR, COUNTCHAR, MAPWORD, PICKWORD, COUNTWORD.
void mapping(char *result, int size, int argc, char **argv) {
  enum What { MAP, PICK, COUNT };
  static const struct {
    const char *name;
    What what;
    bool byWord;
  } kForms[] = {{"MAPCHAR", MAP, false},  {"PICKCHAR", PICK, false}, {"COUNTCHAR", COUNT, false},
                {"MAPWORD", MAP, true},   {"PICKWORD", PICK, true},  {"COUNTWORD", COUNT, true}};
  const auto *form = std::find_if(std::begin(kForms), std::end(kForms),
                                  [&](const auto &f) { return named(argv, f.name); });
  if (form == std::end(kForms)) {
    SCRunknownName(argv[0]);
    return;
  }
  const What what = form->what;
  const bool byWord = form->byWord;
  if (argc < 3) return;
  // The arguments are copied: the loop variable's table may be the one an
  // argument's text came from.
  const std::string text = argv[1], name = argv[2], expression = argv[3];
  LoopVariable variable(name.c_str());
  if (!variable.ok()) {
    ERRreport<6006>(nullptr, argv[0]);
    return;
  }
  ScriptInterpreter *nested = SCRnewWithBuiltins();
  if (!nested) return;

  // The items are views into the local copy of text, which stays unchanged until the function
  // ends.
  std::vector<std::string_view> items;
  if (byWord) {
    for (const Word &w : splitWords(text, delimiters(argc, argv, 4))) items.push_back(w.text);
  } else {
    for (size_t i = 0; i < text.size(); i++) items.push_back(std::string_view(text).substr(i, 1));
  }
  std::string out;
  long count = 0;
  char value[SCR_VALUE_MAX];
  for (std::string_view item : items) {
    // When the variable cannot be bound the loop ends, and the items handled so far still make up
    // the result.
    if (!variable.set(item)) break;
    SCReval(nested, value, sizeof value, expression.c_str());
    switch (what) {
      // Results and picked items follow each other without a separator, for words as well as for
      // characters.
      case MAP: append(out, value); break;
      case PICK:
        if (SCRisTrue(value)) append(out, item);
        break;
      case COUNT:
        if (SCRisTrue(value)) count++;
        break;
    }
  }
  SCRdestroy(nested);
  if (what == COUNT) putInt(result, size, count);
  else put(result, size, out);
}

// Functions that serve several names tell them apart by argv[0], so a new name for one of them
// needs a row here and a branch in the function, or it ends in SCRunknownName.
constexpr ScriptBuiltin kRows[] = {
    {"LENGTH", length},        {"INDEX", index},           {"SUBSTR", substr},
    {"LEFT", leftRight},       {"RIGHT", leftRight},       {"TOLOWER", caseMap},
    {"TOUPPER", caseMap},      {"TRANSLATE", translate},   {"REVERSE", reverse},
    {"STRIP", strip},          {"CHANGE", change},         {"JOIN", join},
    {"CAT", join},             {"DJOIN", join},            {"DCAT", join},
    {"CHAR", charCodes},       {"CODE", codes},            {"PAGENUM", pageNumber},
    {"IGNORECASE", ignoreCase}, {"MAPCHAR", mapping},      {"MAPWORD", mapping},
    {"PICKCHAR", mapping},     {"PICKWORD", mapping},      {"COUNTCHAR", mapping},
    {"COUNTWORD", mapping},    {"WORDS", words},           {"WORD", word},
    {"WORDINDEX", wordIndex},  {"WORDNUMBER", wordIndex},  {"OFFSETOFWORDN", offsetOfWord},
    {"GAMUT", gamut},          {"TOKEN", word},            {"UNIQWORD", wordList},
    {"SORTWORD", wordList},    {"FORMAT", format},         {"ENTIFY", entify},
};

}  // namespace

// The span refers to a table with static storage, so it stays valid for the whole run.
std::span<const ScriptBuiltin> SCRtextBuiltins(void) { return kRows; }
