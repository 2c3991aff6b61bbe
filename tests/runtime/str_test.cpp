/*
** str_test.cpp
** Character tables, mapped strings and the locale table files.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kit.h"
#include "os.h"
#include "str.h"

namespace {

// Read during static initialisation of this program, before main: the
// built-in maps must already hold their content then.
const int earlyCompare = STRcompareMapped(STRlowerMap, "MIXED Case \xC9", "mixed case \xE9");
const unsigned char earlyUpperA = STRupperMap['a'];

// Turns a search result into an index, so the tables below can hold plain numbers; -1 stands for a
// null result. A non-null found has to point into s, as the subtraction is meaningless otherwise.
long offset(const char *s, const char *found) { return found ? found - s : -1; }

// The inner cast matters where char is signed: 0xE9 would be -23 there and index in front of the
// table.
std::string mapped(const unsigned char *map, const std::string &s) {
  std::string out;
  for (char c : s) out += static_cast<char>(map[static_cast<unsigned char>(c)]);
  return out;
}

}  // namespace

//----- built-in tables

TEST(StrTables, BuiltInTablesAreReadyBeforeMain) {
  EXPECT_EQ(earlyCompare, 0);
  // A map still filled with zeros at that time would have left 0 here instead of 'A'.
  EXPECT_EQ(earlyUpperA, 'A');
}

// The cases sit on the edges of the letter ranges. '@' and '[' enclose A-Z, '`' and '{' enclose
// a-z, and paired letters lie 0x20 apart, as 0xE0 and 0xC0 do. 0xD7 and 0xF7 fall inside the
// Latin-1 letter ranges but are signs without case, so they must map to themselves.
TEST(StrTables, BuiltInCaseMaps) {
  struct Case {
    int c, upper, lower;
  } cases[] = {
      {'a', 'A', 'a'},    {'z', 'Z', 'z'},    {'A', 'A', 'a'},    {'Z', 'Z', 'z'},
      {'@', '@', '@'},    {'[', '[', '['},    {'`', '`', '`'},    {'{', '{', '{'},
      {'5', '5', '5'},    {0xE0, 0xC0, 0xE0}, {0xFE, 0xDE, 0xFE}, {0xC0, 0xC0, 0xE0},
      {0xDE, 0xDE, 0xFE}, {0xF7, 0xF7, 0xF7}, {0xD7, 0xD7, 0xD7}, {0xDF, 0xDF, 0xDF},
      {0xFF, 0xFF, 0xFF}, {0xBF, 0xBF, 0xBF}, {0xE9, 0xC9, 0xE9}, {0x00, 0x00, 0x00},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(STRupperMap[c.c], c.upper) << std::hex << c.c;
    EXPECT_EQ(STRlowerMap[c.c], c.lower) << std::hex << c.c;
  }
  for (int b = 0; b < 256; ++b) EXPECT_EQ(STRidentityMap[b], b);
  // 0xDF and 0xFF compare equal only to themselves.
  EXPECT_NE(STRcompareMapped(STRlowerMap, "\xDF", "\xFF"), 0);
  // 0xDE folds to 0xFE, one below 0xFF, so these two must differ as well. 0xDF is the code exactly
  // 0x20 below 0xFF, which is why a fold by bare offset would wrongly join that pair.
  EXPECT_NE(STRcompareMapped(STRlowerMap, "\xFF", "\xDE"), 0);
  EXPECT_EQ(STRcompareMapped(STRlowerMap, "\xDF", "\xDF"), 0);
}

// Entries are compared as whole values, so a surplus bit fails just like a missing one. 0xA0
// carries bit 64 beside the space bit; ClassFilesReplaceTheirClassOnly expects that bit to outlive
// the space bit.
TEST(StrTables, BuiltInClassTable) {
  const int U = STR_CLASS_UPPER, L = STR_CLASS_LOWER, P = STR_CLASS_PUNCT, S = STR_CLASS_SPACE,
            D = STR_CLASS_DIGIT, C = STR_CLASS_CONTROL;
  struct Case {
    int c, bits;
  } cases[] = {
      {0x00, C},     {0x08, C},     {0x09, C | S}, {0x0D, C | S}, {0x0E, C},  {0x1F, C},
      {0x20, S},     {0x21, P},     {0x2F, P},     {'0', D},      {'9', D},   {0x3A, P},
      {0x40, P},     {'A', U},      {'Z', U},      {0x5B, P},     {0x60, P},  {'a', L},
      {'z', L},      {0x7B, P},     {0x7E, P},     {0x7F, C},     {0x80, C},  {0x9F, C},
      {0xA0, S | 64}, {0xA1, P},    {0xBF, P},     {0xC0, U},     {0xD7, P},  {0xDE, U},
      {0xDF, U},     {0xE0, L},     {0xF7, P},     {0xFF, L},
  };
  for (const auto &c : cases) EXPECT_EQ(CharClassTable[c.c], c.bits) << std::hex << c.c;
}

// The call rewrites the shared tables and the test body does not put them back. Code that runs
// later in the same process can't count on the built-in Latin-1 pairs, such as 0xC9 folding to
// 0xE9.
TEST(StrTables, InitFromLocaleFollowsTheCLibrary) {
  // In the C locale the C library knows no Latin-1 letters.
  STRinitFromLocale();
  struct Case {
    int c, upper, lower, bits;
  } cases[] = {
      {'a', 'A', 'a', STR_CLASS_LOWER},
      {'Q', 'Q', 'q', STR_CLASS_UPPER},
      {0xE9, 0xE9, 0xE9, 0},
      {'5', '5', '5', STR_CLASS_DIGIT},                      // digit bit kept
      {0x0A, 0x0A, 0x0A, STR_CLASS_CONTROL | STR_CLASS_SPACE},  // control bit kept
      {0x80, 0x80, 0x80, STR_CLASS_CONTROL},
      {'%', '%', '%', STR_CLASS_PUNCT},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(STRupperMap[c.c], c.upper) << c.c;
    EXPECT_EQ(STRlowerMap[c.c], c.lower) << c.c;
    EXPECT_EQ(CharClassTable[c.c], c.bits) << c.c;
  }
}

//----- mapped comparison

TEST(StrMapped, CompareThroughTheLowerCaseMap) {
  // The exact result is pinned, not just its sign. Differing characters give the difference of
  // their mapped values as signed chars: 0xE9 is -23, so against 'a' the result is -23 - 97 =
  // -120. If one string ends first, the result is 1 or -1, not the value of the leftover
  // character: "abc" against "ab" gives 1, not 99.
  struct Case {
    const char *a, *b;
    int result;
  } cases[] = {
      {"abc", "ABC", 0},         {"Hello", "hello", 0},   {"abc", "ab", 1},
      {"ab", "abc", -1},         {"", "", 0},             {"", "a", -1},
      {"a", "", 1},              {"abc", "abd", 'c' - 'd'}, {"abD", "abc", 1},
      {"\xE9", "a", -23 - 97},   {"a", "\xE9", 97 + 23},  {"\xC9t\xC9", "\xE9T\xE9", 0},
      {"\xDF", "\xFF", -33 + 1}, {"Z", "a", 'z' - 'a'},
  };
  for (const auto &c : cases)
    EXPECT_EQ(STRcompareMapped(STRlowerMap, c.a, c.b), c.result) << c.a << " / " << c.b;
  // The identity map is the plain compare of signed characters.
  EXPECT_EQ(STRcompareMapped(STRidentityMap, "a", "A"), 'a' - 'A');
  // As signed chars these are -128 and 127. An unsigned compare would give the opposite order.
  EXPECT_LT(STRcompareMapped(STRidentityMap, "\x80", "\x7F"), 0);
}

TEST(StrMapped, CompareAtMostNCharacters) {
  // The count limits the compare, but a terminator ends it earlier. "ab" and "abc" are equal for n
  // = 2 and give -1 for n = 3, where the first string has ended. With n = 0 nothing is compared
  // and the result is 0; n = 10 on two three-letter strings stops at their ends.
  struct Case {
    const char *a, *b;
    int n, result;
  } cases[] = {
      {"abcX", "ABCY", 3, 0}, {"abcX", "ABCY", 4, 'x' - 'y'}, {"ab", "abc", 2, 0}, {"ab", "abc", 3, -1},
      {"abc", "ab", 5, 1},    {"abc", "xyz", 0, 0},            {"abc", "ABC", 10, 0}, {"", "", 1, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(STRncompareMapped(STRlowerMap, c.a, c.b, c.n), c.result) << c.a << " " << c.b << " " << c.n;
}

// The strings are lined up at their ends and compared over the length of the shorter one,
// whichever argument that is, so ".txt" matches "README.TXT" in either order. An empty string
// therefore matches every tail. "x.TV" against ".v" fails because the last two characters are
// "TV".
TEST(StrMapped, CompareTailIsAnEndsWithTest) {
  struct Case {
    const char *a, *b;
    bool equal;
  } cases[] = {
      {"report.TXT", ".txt", true}, {".txt", "README.TXT", true}, {"report.txt", ".tex", false},
      {"abc", "abc", true},         {"abc", "", true},            {"x.TV", ".tv", true}, {"x.TV", ".v", false},
      {"x.tv", "tv.", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(STRcompareTailMapped(STRlowerMap, c.a, c.b) == 0, c.equal) << c.a << " " << c.b;
  // Unequal tails still give an ordered result: 'c' sorts before 'd'.
  EXPECT_LT(STRcompareTailMapped(STRlowerMap, "file.abc", ".abd"), 0);
}

TEST(StrMapped, TranslateCopyAndAppend) {
  char s[32] = "Hello World";
  EXPECT_EQ(STRtranslate(STRupperMap, s), s);
  EXPECT_STREQ(s, "HELLO WORLD");
  std::strcpy(s, "abcdef");
  STRtranslateN(STRupperMap, s, 3);
  EXPECT_STREQ(s, "ABCdef");
  // The count of 50 exceeds both the text and the 32-byte buffer, so the translation has to stop
  // at the terminator.
  STRtranslateN(STRupperMap, s, 50);
  EXPECT_STREQ(s, "ABCDEF");

  char d[16];
  // The filler makes a missing terminator or a write past the expected end visible in the checks
  // that follow.
  std::memset(d, 'x', sizeof d);
  EXPECT_EQ(STRcopyMapped(STRlowerMap, d, "MiXeD\xC9"), d);
  EXPECT_STREQ(d, "mixed\xE9");

  // The N form writes no terminator when n characters were copied.
  std::memset(d, 'x', sizeof d);
  STRcopyMappedN(STRlowerMap, d, "ABCDEF", 3);
  // The string is built with an explicit length because d holds no terminator after this copy. The
  // two trailing x show that nothing was written behind the third character.
  EXPECT_EQ(std::string(d, 5), "abcxx");
  std::memset(d, 'x', sizeof d);
  // Here the source ends before the count does, so the terminator is copied too.
  STRcopyMappedN(STRlowerMap, d, "AB", 3);
  EXPECT_STREQ(d, "ab");

  std::strcpy(d, "pre:");
  EXPECT_EQ(STRcatMapped(STRupperMap, d, "fix"), d);
  EXPECT_STREQ(d, "pre:FIX");
  // Unlike the counted copy, the counted append must terminate its result. The filler from the
  // last memset still stands behind "AB", so a missing terminator would show up as extra x
  // characters.
  STRcatMappedN(STRupperMap, d, "abcdef", 2);
  EXPECT_STREQ(d, "pre:FIXAB");

  // The copy belongs to the caller and is released with OSfree. A null map copies the text
  // unchanged, and a null string gives null.
  char *dup = STRdupMapped(STRupperMap, "dup\xE9");
  ASSERT_NE(dup, nullptr);
  EXPECT_STREQ(dup, "DUP\xC9");
  OSfree(dup);
  dup = STRdupMapped(nullptr, "As Is");
  ASSERT_NE(dup, nullptr);
  EXPECT_STREQ(dup, "As Is");
  OSfree(dup);
  EXPECT_EQ(STRdupMapped(STRupperMap, nullptr), nullptr);
  EXPECT_EQ(STRdup(nullptr), nullptr);
  // With this setting in force STRdup has to report the failed allocation as null. The setting
  // goes back to 0 right after the check so that it does not affect later allocations.
  OSfailAllocation(1);
  EXPECT_EQ(STRdup("x"), nullptr);
  OSfailAllocation(0);
}

TEST(StrMapped, FindSubstringsWordsAndCharacters) {
  const char *s = "The cat, the Catalog and THE cat";
  // Pattern and text both pass through the map, so "CAT" finds "cat" at 4.
  EXPECT_EQ(offset(s, STRfindMapped(STRlowerMap, s, "CAT")), 4);
  EXPECT_EQ(offset(s, STRfindMappedLast(STRlowerMap, s, "CAT")), 29);
  EXPECT_EQ(offset(s, STRfindMapped(STRlowerMap, s, "dog")), -1);
  // An empty pattern counts as not found, unlike strstr, which returns the start of the text.
  EXPECT_EQ(offset(s, STRfindMapped(STRlowerMap, s, "")), -1);
  EXPECT_EQ(offset(s, STRfindMapped(STRidentityMap, s, "Cat")), 13);
  // Whole words: "catalog" does not count for "cat"; delimiters are the caller's.
  EXPECT_EQ(offset(s, STRfindWordMapped(STRlowerMap, s, "catalog", " ,")), 13);
  EXPECT_EQ(offset(s, STRfindWordMapped(STRlowerMap, s, "cat", " ,")), 4);
  // The word at 29 runs up to the end of the text, so the end of the string counts as a word
  // border just like a delimiter.
  EXPECT_EQ(offset(s, STRfindWordMappedLast(STRlowerMap, s, "cat", " ,")), 29);
  EXPECT_EQ(offset(s, STRfindWordMappedLast(STRlowerMap, s, "the", " ,")), 25);
  EXPECT_EQ(offset(s, STRfindWordMapped(STRlowerMap, s, "cat", " ")), 29);  // "cat," is not a word
  // "log" does occur at 17, inside "Catalog", but the 'a' before it is no delimiter.
  EXPECT_EQ(offset(s, STRfindWordMapped(STRlowerMap, s, "log", " ,")), -1);
  EXPECT_EQ(offset(s, STRfindCharMapped(STRlowerMap, s, 'c')), 4);
  EXPECT_EQ(offset(s, STRfindCharMappedLast(STRlowerMap, s, 'G')), 19);
  EXPECT_EQ(offset(s, STRfindCharMapped(STRlowerMap, s, 'x')), -1);
  // The blank behind \xC9 also ends the hex escape; without it the following "caf" would be read
  // as more hex digits.
  const char *latin = "caf\xC9 caf\xE9";
  EXPECT_EQ(offset(latin, STRfindCharMappedLast(STRupperMap, latin, 0xC9)), 8);
  EXPECT_EQ(offset(latin, STRfindMapped(STRupperMap, latin, "\xE9")), 3);
}

//----- plain utilities

TEST(StrPlain, FindAnyAndNotAny) {
  // With an empty set no character is a member, so the two "any" searches fail while the "not any"
  // searches return the first and the last character. An empty text gives null for all four.
  struct Case {
    const char *s, *set;
    long any, notAny, anyLast, notAnyLast;
  } cases[] = {
      {"  abc  ", " ", 0, 2, 6, 4},   {"abc", "xyz", -1, 0, -1, 2},   {"a,b;c", ",;", 1, 0, 3, 4},
      {"", "a", -1, -1, -1, -1},      {"aaa", "a", 0, -1, 2, -1},     {"abc", "", -1, 0, -1, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.s) + " / " + c.set);
    EXPECT_EQ(offset(c.s, STRfindAny(c.s, c.set)), c.any);
    EXPECT_EQ(offset(c.s, STRfindNotAny(c.s, c.set)), c.notAny);
    EXPECT_EQ(offset(c.s, STRfindAnyLast(c.s, c.set)), c.anyLast);
    EXPECT_EQ(offset(c.s, STRfindNotAnyLast(c.s, c.set)), c.notAnyLast);
  }
}

TEST(StrPlain, FindAndFindWord) {
  // In "none,one;oner" the hit at 1 follows an 'n' and the hit at 9 is followed by an 'r', so the
  // word searches settle on 5. The last match may overlap earlier ones: "aa" in "aaaa" is found at
  // 2. Null delimiters still split words at tabs and blanks.
  struct Case {
    const char *s, *sub, *delims;
    long first, last, word, wordLast;
  } cases[] = {
      {"abcabc", "bc", " ", 1, 4, -1, -1},
      {"one two one", "one", " ", 0, 8, 0, 8},
      {"none,one;oner", "one", ",;", 1, 9, 5, 5},
      {"aaaa", "aa", " ", 0, 2, -1, -1},
      {"x", "x", nullptr, 0, 0, 0, 0},
      {"a\tb c", "b", nullptr, 2, 2, 2, 2},
      {"abc", "", " ", -1, -1, -1, -1},
      {"", "a", " ", -1, -1, -1, -1},
      {"ab", "abc", " ", -1, -1, -1, -1},
      {"Case case", "case", " ", 5, 5, 5, 5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.s) + " / " + c.sub);
    EXPECT_EQ(offset(c.s, STRfind(c.s, c.sub)), c.first);
    EXPECT_EQ(offset(c.s, STRfindLast(c.s, c.sub)), c.last);
    EXPECT_EQ(offset(c.s, STRfindWord(c.s, c.sub, c.delims)), c.word);
    EXPECT_EQ(offset(c.s, STRfindWordLast(c.s, c.sub, c.delims)), c.wordLast);
  }
  EXPECT_EQ(STRfind(nullptr, "a"), nullptr);
  EXPECT_EQ(STRfind("a", nullptr), nullptr);
}

TEST(StrPlain, Reverse) {
  for (const char *s : {"", "a", "ab", "abc", "abcdefgh", "\xE9x"}) {
    std::string want(s);
    std::string(want.rbegin(), want.rend()).swap(want);
    // The reversal works in place, so it needs a writable copy of the literal. The extra byte is
    // the terminator, which must stay at the end for the result to read back in full.
    std::vector<char> buf(s, s + std::strlen(s) + 1);
    EXPECT_EQ(STRreverse(buf.data()), buf.data());
    EXPECT_EQ(std::string(buf.data()), want);
  }
}

TEST(StrPlain, ReplaceNumberedOccurrences) {
  // Occurrences are numbered from 1, from and to are both included, and a to of -1 means up to the
  // last one. Matches do not overlap, and a skipped match still uses up its text: "aaaa" holds
  // "aa" at 0 and 2, so replacing the second gives "aab". A range that selects nothing and an
  // empty pattern both copy the source unchanged.
  struct Case {
    const char *src, *rep, *pat;
    int from, to;
    const char *result;
  } cases[] = {
      {"a-b-c-d", "+", "-", 2, 2, "a-b+c-d"},
      {"a-b-c-d", "+", "-", 1, -1, "a+b+c+d"},
      {"a-b-c-d", "+", "-", 2, -1, "a-b+c+d"},
      {"a-b-c-d", "+", "-", 1, 2, "a+b+c-d"},
      {"a-b-c-d", "+", "-", 4, 9, "a-b-c-d"},
      {"a-b-c-d", "+", "-", 3, 2, "a-b-c-d"},
      {"xyxyxy", "[long]", "xy", 3, 3, "xyxy[long]"},
      {"aaaa", "b", "aa", 2, 2, "aab"},
      {"a--b", "", "-", 1, -1, "ab"},
      {"abc", "z", "", 1, -1, "abc"},
      {"", "z", "a", 1, -1, ""},
  };
  for (const auto &c : cases) {
    char dst[64];
    std::memset(dst, '#', sizeof dst);
    EXPECT_EQ(STRreplace(dst, c.src, c.rep, c.pat, c.from, c.to), dst);
    EXPECT_STREQ(dst, c.result) << c.src << " " << c.from << ".." << c.to;
  }
}

TEST(StrPlain, SplitIntoFields) {
  // count limits the number of fields and size is the room for one field including its terminator,
  // so size 4 cuts "longword" to "lon" and the next field still begins behind the comma. Text
  // beyond the last allowed field is dropped. With skip set, empty fields are left out, so ",,"
  // gives none; without it even an empty source gives one empty field.
  struct Case {
    const char *src, *delims;
    int count, size, skip;
    std::vector<std::string> fields;
  } cases[] = {
      {"a,b,c", ",", 5, 8, 0, {"a", "b", "c"}},
      {"a,,b,", ",", 5, 8, 0, {"a", "", "b", ""}},
      {"a,,b,", ",", 5, 8, 1, {"a", "b"}},
      {",,", ",", 5, 8, 1, {}},
      {"", ",", 5, 8, 0, {""}},
      {"one two;three", " ;", 5, 8, 0, {"one", "two", "three"}},
      {"longword,x", ",", 5, 4, 0, {"lon", "x"}},
      {"a,b,c,d", ",", 2, 8, 0, {"a", "b"}},
      {"  a  b ", " ", 3, 8, 1, {"a", "b"}},
      {"abc", nullptr, 3, 8, 0, {"abc"}},
  };
  for (const auto &c : cases) {
    // The dimensions cover the largest count and size in the table; a case with more than five
    // fields or a size above 8 needs a larger array.
    char storage[5][8];
    char *fields[5];
    for (int i = 0; i < 5; ++i) {
      std::memset(storage[i], '#', 8);
      fields[i] = storage[i];
    }
    int n = STRsplit(c.src, fields, c.count, c.size, c.delims, c.skip);
    std::vector<std::string> got;
    for (int i = 0; i < n; ++i) got.emplace_back(fields[i]);
    EXPECT_EQ(got, c.fields) << c.src;
  }
}

TEST(StrPlain, InsertAtTheEndsInPlace) {
  // The functions grow the text where it stands, so the array must have room for the longest
  // result, 15 characters and the terminator.
  char s[32] = "middle";
  EXPECT_EQ(STRappendChar(s, '!'), s);
  EXPECT_STREQ(s, "middle!");
  STRprependChar(s, '[');
  EXPECT_STREQ(s, "[middle!");
  STRprepend(s, "<<");
  EXPECT_STREQ(s, "<<[middle!");
  STRprependN(s, "abcdef", 3);
  EXPECT_STREQ(s, "abc<<[middle!");
  // A count larger than the inserted text takes just that text, not the bytes behind it.
  STRprependN(s, "xy", 10);
  EXPECT_STREQ(s, "xyabc<<[middle!");
  char e[4] = "";
  STRprependChar(e, 'q');
  EXPECT_STREQ(e, "q");
}

//----- scanners

TEST(StrScanners, TokenAnyReturnsRunsOfTheSet) {
  char s[] = "12ab345-6";
  std::vector<std::string> runs;
  // The set names the characters that make up a token, the reverse of strtok, where it names the
  // separators. Passing the buffer starts a scan, and passing null continues it.
  for (char *t = STRtokenAny(s, "0123456789"); t; t = STRtokenAny(nullptr, "0123456789")) runs.emplace_back(t);
  EXPECT_EQ(runs, (std::vector<std::string>{"12", "345", "6"}));
  EXPECT_EQ(STRtokenAny(nullptr, "0123456789"), nullptr);
  char none[] = "abc";
  EXPECT_EQ(STRtokenAny(none, "0123456789"), nullptr);
  // A scan that finds no run leaves the buffer as it was.
  EXPECT_STREQ(none, "abc");
}

TEST(StrScanners, EachScannerKeepsItsOwnPosition) {
  char words[] = "alpha, beta;gamma";
  char digits[] = "x1 22 333";
  char spaces[] = "a b";
  // Interleaved scans: each of the three continues where it stopped.
  EXPECT_STREQ(STRtokenInClass(words, CharClassTable, STR_CLASS_UPPER | STR_CLASS_LOWER), "alpha");
  EXPECT_STREQ(STRtokenNotInClass(digits, CharClassTable, STR_CLASS_SPACE), "x1");
  EXPECT_STREQ(STRtokenAny(spaces, "ab"), "a");
  // If the scanners shared one position, this null call would go on in spaces, the buffer scanned
  // last, and not behind "alpha". The class argument is a mask, and a character with either bit
  // belongs to the token.
  EXPECT_STREQ(STRtokenInClass(nullptr, CharClassTable, STR_CLASS_UPPER | STR_CLASS_LOWER), "beta");
  EXPECT_STREQ(STRtokenNotInClass(nullptr, CharClassTable, STR_CLASS_SPACE), "22");
  EXPECT_STREQ(STRtokenAny(nullptr, "ab"), "b");
  EXPECT_STREQ(STRtokenInClass(nullptr, CharClassTable, STR_CLASS_UPPER | STR_CLASS_LOWER), "gamma");
  EXPECT_EQ(STRtokenInClass(nullptr, CharClassTable, STR_CLASS_UPPER | STR_CLASS_LOWER), nullptr);
  EXPECT_STREQ(STRtokenNotInClass(nullptr, CharClassTable, STR_CLASS_SPACE), "333");
  EXPECT_EQ(STRtokenNotInClass(nullptr, CharClassTable, STR_CLASS_SPACE), nullptr);
  EXPECT_EQ(STRtokenAny(nullptr, "ab"), nullptr);
  // A control-class scan stops at the terminator although 0 is a control.
  char ctl[] = "\x01\x02";
  EXPECT_STREQ(STRtokenInClass(ctl, CharClassTable, STR_CLASS_CONTROL), "\x01\x02");
  EXPECT_EQ(STRtokenInClass(nullptr, CharClassTable, STR_CLASS_CONTROL), nullptr);
}

//----- class tables and map utilities

TEST(StrClasses, SetOperations) {
  CharMap a, b, t;
  STRcopyTable(a, STRidentityMap);
  // Clearing all eight bits gives an empty class table, whatever the map held before.
  STRclearClass(a, 0xFF);
  STRcopyTable(b, a);
  STRaddClassChars(a, 1, "abc");
  STRaddClassChars(b, 2, "bcd");
  STRaddClassChar(b, 2, 0xE9);
  // Entry 0 is not listed, so a listing needs at most 255 characters and a terminator.
  char out[257];

  STRcopyTable(t, a);
  STRaddClassChars(t, 4, "xyz");  // replaced below
  STRsetClassFrom(t, 4, b, 2);
  // The target bit is replaced, not added to: x, y and z lose bit 4, and the members of bit 2 in b
  // receive it. The listing is in ascending code order, with 0xE9 treated as unsigned.
  EXPECT_EQ(STRclassChars(t, 4, out), 4);
  EXPECT_STREQ(out, "bcd\xE9");
  EXPECT_EQ(STRclassChars(t, 1, out), 3);  // other bits stay
  EXPECT_STREQ(out, "abc");

  STRsetClassUnion(t, 8, a, 1, b, 2);
  STRclassChars(t, 8, out);
  EXPECT_STREQ(out, "abcd\xE9");
  // Bit 8 still holds the union at this point, so this also checks that the old members 'a', 'd'
  // and 0xE9 are removed.
  STRsetClassIntersection(t, 8, a, 1, b, 2);
  STRclassChars(t, 8, out);
  EXPECT_STREQ(out, "bc");
  STRsetClassComplement(t, 16, a, 1);
  EXPECT_EQ(STRclassChars(t, 16, out), 255 - 3);
  EXPECT_EQ(t['a'] & 16, 0);
  EXPECT_NE(t[0] & 16, 0);  // entry 0 is set, only the listing skips it

  STRremoveClassChar(t, 1, 'b');
  STRclassChars(t, 1, out);
  EXPECT_STREQ(out, "ac");
  t['q'] = 0x3F;
  // Bits outside the mask are dropped for the listed characters: 0x3F & 0x05 leaves 0x05.
  STRandClassChars(t, 0x05, "q");
  EXPECT_EQ(t['q'], 0x05);
  STRclearClass(t, 1 | 16);
  EXPECT_EQ(STRclassChars(t, 1 | 16, out), 0);
  EXPECT_STREQ(out, "");
}

TEST(StrClasses, BuildMergeReconcileAndShuffle) {
  CharMap m;
  // Characters are paired by position until the shorter string ends, so d, e and f stay mapped to
  // themselves, as does everything not listed.
  STRbuildMap(m, "abcdef", "XYZ");
  EXPECT_EQ(mapped(m, "abcdefg"), "XYZdefg");
  STRbuildMap(m, "ab", "\xE9\xEA");
  EXPECT_EQ(static_cast<unsigned char>(m['a']), 0xE9);
  // The mapping goes one way: 'a' leads to 0xE9, while 0xE9 itself keeps its identity entry.
  EXPECT_EQ(m[0xE9], 0xE9);

  CharMap dst, src;
  STRbuildMap(dst, "a", "1");
  STRbuildMap(src, "ab", "22");
  // Merging fills the entries of dst that still map to themselves. 'a' keeps its '1' although src
  // offers '2', and 'b' takes the '2'.
  STRmergeMaps(dst, src);
  EXPECT_EQ(mapped(dst, "abc"), "12c");

  CharMap x, y;
  STRbuildMap(x, "ac", "AC");
  STRbuildMap(y, "bc", "Bq");
  // Each map takes over what the other one defines where its own entry is still the identity. For
  // 'c' both have a mapping, so x keeps 'C' and y keeps 'q'.
  STRreconcileMaps(x, y);
  EXPECT_EQ(mapped(x, "abcd"), "ABCd");
  EXPECT_EQ(mapped(y, "abcd"), "ABqd");

  CharMap s;
  OSsrand(7);
  STRshuffleMap(s);
  // 256 distinct values in 256 entries mean that the map is a permutation, with no code lost or
  // doubled. The map was not filled beforehand, so the shuffle has to supply the values itself.
  std::set<int> values(s, s + 256);
  EXPECT_EQ(values.size(), 256u);
  int moved = 0;
  // A random permutation leaves about one entry in place on average, so the limit of 200 is a
  // loose one; the fixed seed is there to make the run repeatable.
  for (int i = 0; i < 256; ++i) moved += s[i] != i;
  EXPECT_GT(moved, 200);
}

//----- table files of the locale directory

class StrLoad : public kit::SandboxTest {
 protected:
  // The base class has to run first because tmp is used right after it. This step only lays out
  // the directory: a test adds its table files with locale() and then calls load(), which is when
  // they are read.
  void SetUp() override {
    kit::SandboxTest::SetUp();
    data = tmp.path() + "/data";
    builder = std::make_unique<kit::DataDirBuilder>(data);
    builder->versionFile().shippedMessages();
  }
  void locale(const std::string &rel, const std::string &content) { builder->file("config/C/" + rel, content); }
  void load() {
    // STRloadTables takes no path, so the data directory must be set before it runs.
    OSinit(data.c_str());
    STRloadTables();
  }
  std::string data;
  std::unique_ptr<kit::DataDirBuilder> builder;
};

TEST_F(StrLoad, UpperMapFileReplacesTheWholeMap) {
  locale("upper.x", "# only one pair\n'a' 'A'\n");
  load();
  EXPECT_EQ(STRupperMap['a'], 'A');
  // The built-in map would give 'B' here. The file's pairs are laid over the identity map, so
  // letters it does not mention lose their case mapping.
  EXPECT_EQ(STRupperMap['b'], 'b');
  EXPECT_EQ(STRupperMap[0xE9], 0xE9);
  EXPECT_EQ(STRlowerMap['B'], 'b');  // no lower.x: the built-in map stays
}

TEST_F(StrLoad, PairFormsNumbersAndIgnoredLines) {
  // The quoted pair starts right after the first 78 characters. A reader that takes lines in
  // pieces of that size would see it as a line of its own, so 'q' must stay unmapped.
  std::string longComment = "#" + std::string(77, '-') + "'q' 'Q'";  // 85 characters
  std::string exact = "'r' 'R'" + std::string(71, ' ');             // 78 characters
  locale("lower.x",
         "0x41 'z'\n"          // hexadecimal and a quoted character
         "'b' 0x62\n"          // identity pair
         "'C' 99\n"            // quoted, decimal
         "0104 0144\n"         // octal: 'D' -> 'd'
         "0x45\t\t0X65\n"      // hex both sides, tabs between
         "300 65\n"            // out of range: ignored
         "70 -1\n"             // negative: ignored
         "4294967361 97\n"     // would wrap to 65 in an int: ignored
         " 'G' 'g'\n"          // a quote must start the line
         "'H''h'\n"            // blanks between the two sides are optional
         "'\xE9' 'e'\n"         // quoted bytes of 0x80 and above are unsigned
         "'\xD6' '\xF6'\n"
         "0xC0 '\xE0'\n"
         "#name lower\n"
         "\n" +
             longComment + "\n" + exact + "\n'I' 'i'\n");
  load();
  // 44 is checked because 300 cut down to a byte is 44, and 'F' because its code is 70. 0xC9 has
  // to map to itself: the built-in pair with 0xE9 is gone once the file replaces the map.
  struct Case {
    int c, to;
  } cases[] = {{'A', 'z'}, {'b', 'b'}, {'C', 'c'}, {'D', 'd'}, {'E', 'e'}, {44, 44}, {'F', 'F'},
               {'G', 'G'}, {'H', 'h'}, {'q', 'q'}, {'r', 'R'}, {'I', 'i'}, {'J', 'J'}, {0xC9, 0xC9},
               {0xE9, 'e'}, {0xD6, 0xF6}, {0xC0, 0xE0}};
  for (const auto &c : cases) EXPECT_EQ(STRlowerMap[c.c], c.to) << static_cast<char>(c.c);
}

TEST_F(StrLoad, ClassFilesReplaceTheirClassOnly) {
  locale("digit.i", "'0' '1'\n");
  // One line may mix quoted, decimal, hexadecimal and octal entries, here A to E, and a missing
  // closing quote is accepted. 'F' stands in a comment line and must not join the class.
  locale("upper.i", "#name capitals\n'A'\t66 0x43  0104 'E\n# 'F'\n\n'\xC9' '\xDE'\n");
  locale("space.i", "32\t9 ' ' 300 -5\n");
  load();
  std::string digits, uppers;
  for (int c = 1; c < 256; ++c) {
    if (CharClassTable[c] & STR_CLASS_DIGIT) digits += static_cast<char>(c);
    if (CharClassTable[c] & STR_CLASS_UPPER) uppers += static_cast<char>(c);
  }
  EXPECT_EQ(digits, "01");
  EXPECT_EQ(uppers, "ABCDE\xC9\xDE");
  EXPECT_EQ(CharClassTable[' '], STR_CLASS_SPACE);
  EXPECT_EQ(CharClassTable['\t'], STR_CLASS_SPACE | STR_CLASS_CONTROL);
  EXPECT_EQ(CharClassTable['\n'], STR_CLASS_CONTROL);  // space bit cleared, control kept
  EXPECT_EQ(CharClassTable[0xA0], 64);
  EXPECT_EQ(CharClassTable['a'], STR_CLASS_LOWER);  // no lower.i: untouched
  // '5' had the digit bit and nothing else, so a digit.i that lists just 0 and 1 leaves it without
  // any class.
  EXPECT_EQ(CharClassTable['5'], 0);
}

TEST_F(StrLoad, NamedMapsByNameOrPath) {
  // Seven maps: the array grows past its first five records.
  for (int i = 0; i < 6; ++i)
    locale("m" + std::to_string(i) + ".x", "#name map" + std::to_string(i) + "\n'a' '" + std::to_string(i) + "'\n");
  // The extension is matched without regard to case. With no name line in the file, the map is
  // registered under its path.
  locale("NONAME.X", "'x' 'y'\n");
  locale(".hidden.x", "#name hidden\n'a' 'b'\n");
  locale("notamap.i", "#name notamap\n'a'\n");
  locale("other.xx", "#name otherxx\n'a' 'b'\n");
  load();
  for (int i = 0; i < 6; ++i) {
    // The lookup ignores case too: the files say "map0", the search says "MAP0".
    unsigned char *m = STRfindMap(("MAP" + std::to_string(i)).c_str());
    ASSERT_NE(m, nullptr) << i;
    EXPECT_EQ(m['a'], '0' + i);
    EXPECT_EQ(m['b'], 'b');
  }
  std::string path = data + "/config/C/NONAME.X";
  // Names are kept to 63 characters, so a longer path has to be cut the same way to be found. For
  // a shorter one substr changes nothing.
  unsigned char *m = STRfindMap(path.substr(0, 63).c_str());
  ASSERT_NE(m, nullptr) << path;
  EXPECT_EQ(m['x'], 'y');
  // These three files were written above but must not be registered: one is a dot file, one is a
  // class file and one merely begins its extension with x.
  EXPECT_EQ(STRfindMap("hidden"), nullptr);
  EXPECT_EQ(STRfindMap("notamap"), nullptr);
  EXPECT_EQ(STRfindMap("otherxx"), nullptr);
  EXPECT_EQ(STRfindMap(nullptr), nullptr);
  EXPECT_EQ(STRfindMap("map7"), nullptr);
}

TEST_F(StrLoad, LoadsOncePerProcess) {
  locale("upper.x", "'a' 'A'\n");
  load();
  locale("upper.x", "'b' 'B'\n");
  STRloadTables();
  EXPECT_EQ(STRupperMap['a'], 'A');
  EXPECT_EQ(STRupperMap['b'], 'b');
  // Loading explicitly still reads the files again.
  STRloadAllTables(data.c_str());
  EXPECT_EQ(STRupperMap['b'], 'B');
  // The second read starts from the identity map again, so the pair from the first version of the
  // file does not survive.
  EXPECT_EQ(STRupperMap['a'], 'a');
}

TEST_F(StrLoad, SingleFileLoaders) {
  CharMap m;
  // The map and the name get recognisable content first, to show that a missing file returns 0 and
  // leaves both alone.
  STRbuildMap(m, "a", "b");
  char name[64] = "kept";
  EXPECT_EQ(STRloadMapFile(m, (data + "/missing.x").c_str(), name), 0);
  EXPECT_EQ(m['a'], 'b');
  EXPECT_STREQ(name, "kept");
  std::string file = tmp.write("t.x", "#name   folding extra\n'c' 'd'\n");
  EXPECT_EQ(STRloadMapFile(m, file.c_str(), name), 1);
  // Blanks before the name are skipped, and the name ends at the next blank.
  EXPECT_STREQ(name, "folding");
  EXPECT_EQ(m['a'], 'a');
  EXPECT_EQ(m['c'], 'd');
  // "#named" is a comment, not a name line.
  file = tmp.write("u.x", "#named other\n");
  EXPECT_EQ(STRloadMapFile(m, file.c_str(), name), 1);
  // Without a name line the path is used, cut to 63 characters so that it fits the 64-byte buffer
  // with its terminator. The load still returns 1 although the file holds no pair.
  EXPECT_EQ(std::string(name), file.substr(0, 63));

  CharMap t;
  STRcopyTable(t, CharClassTable);
  EXPECT_EQ(STRloadClassFile(t, 128, (data + "/missing.i").c_str(), nullptr), 0);
  file = tmp.write("v.i", "'z' 'y'\n");
  EXPECT_EQ(STRloadClassFile(t, STR_CLASS_LOWER, file.c_str(), nullptr), 1);
  char out[257];
  STRclassChars(t, STR_CLASS_LOWER, out);
  // The former lower-case letters have lost the bit, and the order comes from the codes, not from
  // the file, which lists 'z' first.
  EXPECT_STREQ(out, "yz");
}

// The shipped data directory: the accent folding map of the index and the
// built-in case maps.
TEST_F(StrLoad, ShippedAccentsMap) {
  // This test reads the source data directory instead of the one built in SetUp, so it calls
  // OSinit itself rather than load().
  OSinit(kit::sourceDataDir().c_str());
  STRloadTables();
  const unsigned char *m = STRfindMap("accents");
  ASSERT_NE(m, nullptr);
  // Folding drops the accent but keeps the case: 0xC0 becomes 'A' and 0xE0 becomes 'a'. The signs
  // 0xD7 and 0xF7 and the letter 0xDF stay as they are.
  struct Case {
    int from, to;
  } cases[] = {
      {0xC0, 'A'}, {0xC5, 'A'}, {0xC7, 'C'}, {0xC8, 'E'}, {0xCB, 'E'}, {0xCC, 'I'}, {0xD1, 'N'},
      {0xD2, 'O'}, {0xD6, 'O'}, {0xD8, 'O'}, {0xD9, 'U'}, {0xDD, 'Y'}, {0xE0, 'a'}, {0xE5, 'a'},
      {0xE7, 'c'}, {0xE9, 'e'}, {0xEF, 'i'}, {0xF1, 'n'}, {0xF6, 'o'}, {0xF8, 'o'}, {0xFC, 'u'},
      {0xFD, 'y'}, {0xFF, 'y'}, {0xD7, 0xD7}, {0xF7, 0xF7}, {0xDF, 0xDF}, {'a', 'a'}, {'Z', 'Z'},
  };
  for (const auto &c : cases) EXPECT_EQ(m[c.from], c.to) << std::hex << c.from;
  EXPECT_EQ(STRupperMap[0xE9], 0xC9);
  EXPECT_EQ(CharClassTable[0xDF], STR_CLASS_UPPER);
}
