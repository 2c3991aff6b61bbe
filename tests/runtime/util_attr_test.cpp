/*
** util_attr_test.cpp
** Attribute strings, base-64 identifiers and word extraction.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "err.h"
#include "str.h"
#include "util_attr.h"

namespace {

// Numbers of the messages raised since the last clear, in the order they arrived. It outlives a
// single test, so a test that checks several calls must clear it between them.
std::vector<int> reported;
// Number 0 is dropped, so an expected vector lists numbered messages only. The handler only
// records, so the call under test carries on after a report.
void collect(void *, const char *, const char *, int number) {
  if (number) reported.push_back(number);
}

// Routes messages into the vector above for the length of one test, which lets the tests assert
// both that a message came and that none did.
class UtilAttr : public ::testing::Test {
 protected:
  void SetUp() override {
    reported.clear();
    ERRsetHandler(nullptr, collect, nullptr);
  }
  // Null takes collect out again, so that the tests without this fixture do not run with it
  // installed.
  void TearDown() override { ERRsetHandler(nullptr, nullptr, nullptr); }
};

TEST_F(UtilAttr, GetsValuesByName) {
  // One string holds each form of a pair: double and single quotes, blanks around "=", a bare
  // value that itself contains "=", and a double blank between pairs.
  const char *attrs = "title=\"Two words\" id='x' width = 12 href=a=b  lang=en";
  struct {
    const char *name;
    // "TITLE" finds "title" only through the upper-case map and "Width" finds "width" through the
    // lower-case one. The first needs the string's name mapped and the second the requested name,
    // so the map has to apply to both sides.
    const unsigned char *map;
    const char *expected;  // null: no match
  } cases[] = {
      {"title", nullptr, "Two words"}, {"id", nullptr, "x"},       {"width", nullptr, "12"},
      {"href", nullptr, "a=b"},        {"lang", nullptr, "en"},    {"titl", nullptr, nullptr},
      {"titles", nullptr, nullptr},    {"TITLE", nullptr, nullptr}, {"TITLE", STRupperMap, "Two words"},
      {"Width", STRlowerMap, "12"},    {"en", nullptr, nullptr},   {"x", nullptr, nullptr},
  };
  for (const auto &c : cases) {
    // The filler keeps an untouched buffer from passing for a found value.
    char buf[64] = "garbage";
    char *r = UTLgetAttr(attrs, c.name, buf, sizeof buf, c.map);
    if (c.expected) {
      EXPECT_EQ(r, buf) << c.name;
      EXPECT_STREQ(buf, c.expected) << c.name;
    } else {
      // "titl" and "titles" show that names must agree in full length, "en" and "x" that a value
      // is not taken for a name.
      EXPECT_EQ(r, nullptr) << c.name;
    }
  }
  EXPECT_TRUE(reported.empty());
}

TEST_F(UtilAttr, FirstPairWinsAndValuesAreCut) {
  // Five bytes leave room for four characters and the NUL, so "abcdefgh" comes back as "abcd". A
  // quote that is not closed still gives a value, cut here to "open".
  char buf[5];
  EXPECT_STREQ(UTLgetAttr("a=1 a=2", "a", buf, sizeof buf, nullptr), "1");
  EXPECT_STREQ(UTLgetAttr("a=\"abcdefgh\"", "a", buf, sizeof buf, nullptr), "abcd");
  EXPECT_STREQ(UTLgetAttr("a=\"open to the end", "a", buf, sizeof buf, nullptr), "open");
  // Blanks after "=" are skipped, so the value is the next token "b=c" and not an empty string.
  EXPECT_STREQ(UTLgetAttr("a= b=c", "a", buf, sizeof buf, nullptr), "b=c");
  // An empty or quoted value has to be passed over whole before the next name is read, or "b"
  // would not be found.
  EXPECT_STREQ(UTLgetAttr("a=\"\" b=c", "b", buf, sizeof buf, nullptr), "c");
  EXPECT_STREQ(UTLgetAttr("a='x y' b=c", "b", buf, sizeof buf, nullptr), "c");
  // A null string, a null buffer and a size of 0 each give null.
  EXPECT_EQ(UTLgetAttr(nullptr, "a", buf, sizeof buf, nullptr), nullptr);
  EXPECT_EQ(UTLgetAttr("a=1", "a", nullptr, 5, nullptr), nullptr);
  EXPECT_EQ(UTLgetAttr("a=1", "a", buf, 0, nullptr), nullptr);
}

TEST_F(UtilAttr, PairWithoutEqualsIsReportedOncePerCall) {
  char buf[32];
  // "compact" takes the next token as its value.
  EXPECT_STREQ(UTLgetAttr("compact yes nowrap again title=T", "title", buf, sizeof buf, nullptr),
               "T");
  // Two pairs lack their "=" here ("compact yes" and "nowrap again"), yet a single 2131 is
  // expected from the call.
  EXPECT_EQ(reported, std::vector<int>{2131});
  reported.clear();
  EXPECT_STREQ(UTLgetAttr("compact yes title=T", "compact", buf, sizeof buf, nullptr), "yes");
  EXPECT_EQ(reported, std::vector<int>{2131});
  reported.clear();
  // A name that ends the string has no white space or "=" after it.
  EXPECT_EQ(UTLgetAttr("a=1 title", "title", buf, sizeof buf, nullptr), nullptr);
  EXPECT_EQ(reported, std::vector<int>{2131});
  reported.clear();
  // The tokens pair up as a-b, c-d and e=f, which makes three pairs. Two of them lack "=", and
  // again one message is expected.
  EXPECT_EQ(UTLcountAttrs("a b c d e=f"), 3);
  EXPECT_EQ(reported, std::vector<int>{2131});
  reported.clear();
  EXPECT_EQ(UTLcountAttrs("a=1 b='2' c=\"3 4\""), 3);
  EXPECT_TRUE(reported.empty());
}

TEST_F(UtilAttr, PairsByPosition) {
  const char *attrs = "  Name=\"A B\"   ID = 'z'  empty=\"\"";
  struct {
    // Positions count from 1. With three pairs in the string, both 0 and 4 are out of range and
    // give null.
    int i;
    const unsigned char *map;
    const char *name;
    const char *value;
  } cases[] = {{1, nullptr, "Name", "A B"}, {2, nullptr, "ID", "z"}, {3, nullptr, "empty", ""},
               {1, STRlowerMap, "name", "A B"}, {2, STRlowerMap, "id", "z"},
               {4, nullptr, nullptr, nullptr},   {0, nullptr, nullptr, nullptr}};
  for (const auto &c : cases) {
    char name[16], value[16];
    // The one size argument covers both buffers, so they must be equally large. The map changes
    // the name and leaves the value alone: "Name" becomes "name" while "A B" keeps its capitals.
    char *r = UTLgetAttrAt(attrs, c.i, name, value, sizeof name, c.map);
    if (!c.name) {
      EXPECT_EQ(r, nullptr) << c.i;
      // No pair was found, so the buffers, which were not initialised, must not be compared.
      continue;
    }
    ASSERT_EQ(r, name) << c.i;
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(value, c.value);
  }
  EXPECT_EQ(UTLcountAttrs(attrs), 3);
  EXPECT_EQ(UTLcountAttrs(""), 0);
  EXPECT_EQ(UTLcountAttrs("   "), 0);
  EXPECT_EQ(UTLcountAttrs(nullptr), 0);
  // Three bytes hold two characters and the NUL, so name and value are each cut to "lo" and the
  // call still succeeds.
  char name[3], value[3];
  ASSERT_NE(UTLgetAttrAt("longname=longvalue", 1, name, value, sizeof name, nullptr), nullptr);
  EXPECT_STREQ(name, "lo");
  EXPECT_STREQ(value, "lo");
}

// The digits are a-z for 0 to 25, A-Z for 26 to 51, 0-9 for 52 to 61, then "-" and ".". The
// highest digit comes first without padding: 65 is 1 * 64 + 1, hence "bb". Zero has no digits and
// gives the empty string. 0xFFFFFFFF has 32 bits, so a top digit of two bits (3, "d") precedes
// five full ones.
TEST(UtilId, EncodesInBase64) {
  struct {
    unsigned long number;
    const char *text;
  } cases[] = {{0, ""},        {1, "b"},      {25, "z"},      {26, "A"},
               {52, "0"},      {62, "-"},     {63, "."},      {64, "ba"},
               {65, "bb"},     {4095, ".."},  {4096, "baa"},  {0xFFFFFFFFul, "d....."}};
  for (const auto &c : cases) {
    EXPECT_STREQ(UTLencodeId(c.number), c.text) << c.number;
    EXPECT_EQ(UTLdecodeId(c.text), c.number) << c.text;
  }
  // The list needs an unsigned long of 64 bits; with a narrower one the constants would differ in
  // type and the loop would not compile.
  for (unsigned long n : {7ul, 1000ul, 123456789ul, 0x7FFFFFFFFFFFFFFFul, ~0ul})
    EXPECT_EQ(UTLdecodeId(UTLencodeId(n)), n) << n;
  // Characters outside the alphabet count as the digit 0 ("a").
  EXPECT_EQ(UTLdecodeId("b!"), 64ul);
  // The leading "*" adds a zero digit, so the value is 0 * 64 + 1.
  EXPECT_EQ(UTLdecodeId("*b"), 1ul);
  EXPECT_EQ(UTLdecodeId(nullptr), 0ul);
}

// Runs a whole scan. The first call passes the text and the later ones null, which continues from
// the position the extractor keeps itself, so no other UTLnextWord scan may start in between.
// Words over 63 characters would be cut.
std::vector<std::string> allWords(const char *text) {
  std::vector<std::string> words;
  char buf[64];
  for (const char *w = UTLnextWord(text, buf, sizeof buf); w; w = UTLnextWord(nullptr, buf, sizeof buf))
    words.push_back(buf);
  return words;
}

// Latin-1 letters are letters, the marks 0xA1-0xBF, the multiplication and
// division signs punctuation and 0xA0 a space; digits belong to words.
TEST(UtilWords, ExtractsAndCountsWords) {
  using V = std::vector<std::string>;
  struct {
    // Some literals are split in two because a hex escape swallows the hex digits after it: "\xD7"
    // followed directly by 3, or "\xA0" followed by b, would read as one longer escape.
    const char *text;
    V words;
  } cases[] = {
      {"alpha, beta.", {"alpha", "beta"}},
      {"", {}},
      {" ,;.!? ", {}},
      {"one", {"one"}},
      {"it's a well-known fact", {"it", "s", "a", "well", "known", "fact"}},
      {"route 66, 1994-04-21", {"route", "66", "1994", "04", "21"}},
      {"x2y 3.14", {"x2y", "3", "14"}},
      {"caf\xE9 na\xEFve \xC9T\xC9", {"caf\xE9", "na\xEFve", "\xC9T\xC9"}},
      {"\xABquoted\xBB \xBFque?", {"quoted", "que"}},
      {"2\xD7" "3\xF7" "4", {"2", "3", "4"}},
      {"no\xA0" "break", {"no", "break"}},
      {"tab\there\nnew\r\nline", {"tab", "here", "new", "line"}},
      {"(a)[b]{c}<d>", {"a", "b", "c", "d"}},
      {"\xDF\xFF", {"\xDF\xFF"}},
  };
  // The extractor and the counter are checked on the same text, so their ideas of a word cannot
  // drift apart.
  for (const auto &c : cases) {
    EXPECT_EQ(allWords(c.text), c.words) << c.text;
    EXPECT_EQ(UTLcountWords(c.text), static_cast<int>(c.words.size())) << c.text;
  }
  EXPECT_EQ(UTLcountWords(nullptr), 0);
}

// Words follow the class table in force (a locale's class files replace
// it), not a fixed idea of letters: every extractor and the count agree.
TEST(UtilWords, FollowTheClassTableInForce) {
  using V = std::vector<std::string>;
  struct {
    // The bits replace the whole entry. With 0 the hyphen is neither space nor punctuation, so
    // "well-known" stays one word; a blank classed as a lower-case letter joins "two words".
    int c, bits;  // the entry changed for this case
    const char *text;
    V words;
  } cases[] = {
      {'-', 0, "well-known fact", {"well-known", "fact"}},
      {'x', STR_CLASS_SPACE, "axb x", {"a", "b"}},
      {'q', STR_CLASS_PUNCT, "(quiz) aqb", {"uiz", "a", "b"}},
      {0xA0, 0, "no\xA0" "break", {"no\xA0" "break"}},
      {' ', STR_CLASS_LOWER, "two words", {"two words"}},
  };
  for (const auto &c : cases) {
    // The table is global, so the old contents are kept here and put back at the end of each case.
    // The checks in between are EXPECTs because a failing ASSERT would return before the restore.
    CharMap saved;
    STRcopyTable(saved, CharClassTable);
    CharClassTable[c.c] = static_cast<unsigned char>(c.bits);
    EXPECT_EQ(allWords(c.text), c.words) << c.text;
    EXPECT_EQ(UTLcountWords(c.text), static_cast<int>(c.words.size())) << c.text;
    // The punctuation scanner must find the same words; its before and after texts are not
    // compared here.
    V punctWords;
    char word[32], before[16], after[16];
    for (const char *w = UTLnextWordPunct(c.text, word, sizeof word, before, after, sizeof before); w;
         w = UTLnextWordPunct(nullptr, word, sizeof word, before, after, sizeof before))
      punctWords.push_back(word);
    EXPECT_EQ(punctWords, c.words) << c.text;
    STRcopyTable(CharClassTable, saved);
  }
}

TEST(UtilWords, NextWordPointsIntoTheTextAndCutsTheCopy) {
  const char *text = "  longword, x";
  char buf[5];
  const char *w = UTLnextWord(text, buf, sizeof buf);
  // The result points at the word in the caller's text, past the two blanks, while the buffer gets
  // a copy cut to four characters.
  EXPECT_EQ(w, text + 2);
  EXPECT_STREQ(buf, "long");
  w = UTLnextWord(nullptr, nullptr, 0);  // no copy wanted
  // The scan goes on behind the whole of "longword" and not behind the four characters copied, so
  // the next word is the "x" at offset 12.
  EXPECT_EQ(w, text + 12);
  EXPECT_EQ(UTLnextWord(nullptr, buf, sizeof buf), nullptr);
  EXPECT_EQ(UTLnextWord(nullptr, buf, sizeof buf), nullptr);  // stays at the end
}

// One word with the punctuation in front of it and behind it, as the punctuation scanners deliver
// them. Equality and the stream operator let gtest compare vectors of pieces and print them
// readably.
struct Piece {
  std::string before, word, after;
  bool operator==(const Piece &o) const {
    return before == o.before && word == o.word && after == o.after;
  }
};
std::ostream &operator<<(std::ostream &os, const Piece &p) {
  return os << "[" << p.before << "|" << p.word << "|" << p.after << "]";
}

using Scanner = const char *(*)(const char *, char *, int, char *, char *, int);

// Like allWords, but for whichever punctuation scanner is passed in. punctSize is given for both
// punctuation buffers and must not exceed their 16 bytes.
std::vector<Piece> allPieces(Scanner scan, const char *text, int punctSize = 16) {
  std::vector<Piece> pieces;
  char word[32], before[16], after[16];
  for (const char *w = scan(text, word, sizeof word, before, after, punctSize); w;
       w = scan(nullptr, word, sizeof word, before, after, punctSize))
    pieces.push_back({before, word, after});
  return pieces;
}

TEST(UtilWords, WordsWithTheirPunctuation) {
  using V = std::vector<Piece>;
  struct {
    // Blanks inside a run of marks are dropped: "end . ) " leaves ".)" behind the word. In "a, (b)
    // c" the comma goes to "a" and the bracket to the "b" it opens. Marks without a word give no
    // piece.
    const char *text;
    V pieces;
  } cases[] = {
      {"(alpha beta)", {{"(", "alpha", ""}, {"", "beta", ")"}}},
      {"alpha, beta.", {{"", "alpha", ","}, {"", "beta", "."}}},
      {"  ( [x", {{"([", "x", ""}}},
      {"a, (b) c", {{"", "a", ","}, {"(", "b", ")"}, {"", "c", ""}}},
      {"a.b", {{"", "a", "."}, {"", "b", ""}}},
      {"end . ) ", {{"", "end", ".)"}}},
      {"say \"hi\" , \"yo\"!", {{"", "say", ""}, {"\"", "hi", "\","}, {"\"", "yo", "\"!"}}},
      {"...", {}},
      {"", {}},
  };
  for (const auto &c : cases) EXPECT_EQ(allPieces(UTLnextWordPunct, c.text), c.pieces) << c.text;
  // Punctuation buffers are cut to their size.
  EXPECT_EQ(allPieces(UTLnextWordPunct, "((((x))))", 3), (V{{"((", "x", "))"}}));
}

TEST(UtilWords, TwoByteCharactersAreWordsOfTheirOwn) {
  using V = std::vector<Piece>;
  // 0xA4 0xA2 and 0xB0 0xA1 are EUC characters; in plain text 0xA4 and
  // 0xB0 would be punctuation marks.
  const char *text = "ab\xA4\xA2\xB0\xA1 cd, (\xA4\xA2)";
  V expected = {{"", "ab", ""},
                {"", "\xA4\xA2", ""},
                {"", "\xB0\xA1", ""},
                {"", "cd", ","},
                {"(", "\xA4\xA2", ")"}};
  EXPECT_EQ(allPieces(UTLnextWordPunctWide, text), expected);
  EXPECT_EQ(allPieces(UTLnextWordPunctWide2, text), expected);
  // A lead byte at the very end stays one byte and the scan ends there.
  EXPECT_EQ(allPieces(UTLnextWordPunctWide, "x \xA4"), (V{{"", "x", ""}, {"", "\xA4", ""}}));
}

// All four scanners are started before the first is continued. With one shared position the
// continued scan would go on in "gamma delta" and give "delta" where "second" is expected.
TEST(UtilWords, ScannersKeepSeparatePositions) {
  char w[16], b[8], a[8];
  const char *one = "first second third";
  const char *two = "uno, dos";
  EXPECT_NE(UTLnextWordPunctWide(one, w, sizeof w, b, a, sizeof b), nullptr);
  EXPECT_STREQ(w, "first");
  EXPECT_NE(UTLnextWordPunctWide2(two, w, sizeof w, b, a, sizeof b), nullptr);
  EXPECT_STREQ(w, "uno");
  EXPECT_NE(UTLnextWordPunct("alpha beta", w, sizeof w, b, a, sizeof b), nullptr);
  EXPECT_NE(UTLnextWord("gamma delta", w, sizeof w), nullptr);
  EXPECT_NE(UTLnextWordPunctWide(nullptr, w, sizeof w, b, a, sizeof b), nullptr);
  EXPECT_STREQ(w, "second");
  EXPECT_NE(UTLnextWordPunctWide2(nullptr, w, sizeof w, b, a, sizeof b), nullptr);
  EXPECT_STREQ(w, "dos");
  EXPECT_NE(UTLnextWordPunct(nullptr, w, sizeof w, b, a, sizeof b), nullptr);
  EXPECT_STREQ(w, "beta");
  EXPECT_NE(UTLnextWord(nullptr, w, sizeof w), nullptr);
  EXPECT_STREQ(w, "delta");
}

}  // namespace
