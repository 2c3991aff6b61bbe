/*
** script_text_test.cpp
** Text and word built-ins: strings, FORMAT, escaping, words, the mapping
** family with its loop variable, and results held to the value limit.
*/
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kit.h"
#include "os.h"
#include "reports.h"
#include "script.h"
#include "strpool.h"

namespace {

// Evaluates script expressions and compares the text they yield, and usually the report numbers
// they raise, with expected values. The environment calls OSinit with the source data directory
// before any test body runs, so the tests take an initialised runtime for granted. Most tests hand
// a table to expectAll, which sends each row through eval and checks it against a ReportLog. Tests
// that need a variable table, the volatility level, a failing allocation or arguments longer than
// the interpreter passes on call the lower-level functions themselves.
struct Runtime : ::testing::Environment {
  void SetUp() override { OSinit(kit::sourceDataDir().c_str()); }
};
// Registration happens during static initialisation, before RUN_ALL_TESTS can start. GoogleTest
// takes ownership of the object, so nothing here may delete it.
const auto *runtime = ::testing::AddGlobalTestEnvironment(new Runtime);

// The return value is copied into a std::string before the local buffer goes out of scope, so
// callers may keep it. The copy ends at the first zero byte.
std::string eval(const std::string &text) {
  char out[SCR_VALUE_MAX];
  return SCReval(SCRgetInterpreter(), out, sizeof out, text.c_str());
}

// The text is a borrowed pointer and must stay valid for the whole expectAll call. Rows built with
// c_str() on a temporary string meet this, because temporaries live until the end of the full
// expression that contains the call.
struct Case {
  const char *text;
  std::string expected;
  // Left out, this means that the row must raise no reports at all. Given, both the numbers and
  // their order must match.
  std::vector<int> reports = {};
};

// One log serves all rows and is cleared before each, so a report raised by one row cannot count
// against the next. The checks are EXPECT, so a failing row prints its expression and the
// remaining rows still run.
void expectAll(const std::vector<Case> &cases) {
  kit::ReportLog reports;
  for (const Case &c : cases) {
    reports.clear();
    EXPECT_EQ(eval(c.text), c.expected) << c.text;
    EXPECT_EQ(reports.numbers(), c.reports) << c.text;
  }
}

// Positions count from 1 and 0 means not found; INDEX ignores case, so LL is found at 3 in Hello.
// LEFT pads on the right and RIGHT on the left, using only the first pad character: LEFT(ab, 4,
// xyz) gives abxx. Without a pad argument a short text stays short.
TEST(ScriptText, Substrings) {
  expectAll({
      {"LENGTH(abcdef)", "6"},
      {"LENGTH()", "0"},
      {"INDEX(Hello, LL)", "3"},
      {"INDEX(Hello, x)", "0"},
      {"INDEX(Hello, )", "0"},
      {"INDEX(, a)", "0"},
      {"SUBSTR(abcdef, 3, 2)", "cd"},
      {"SUBSTR(abc, 0)", "abc"},
      {"SUBSTR(abc, 9)", ""},
      {"SUBSTR(abc, 3)", "c"},
      {"SUBSTR(abc, 4)", ""},
      {"SUBSTR(abcdef, 2, -1)", ""},
      {"SUBSTR(abcdef, 5, 99)", "ef"},
      {"LEFT(7, 3, 0)", "700"},
      {"RIGHT(7, 3, 0)", "007"},
      {"RIGHT(abcdef, 2)", "ef"},
      {"RIGHT(ab, 5)", "ab"},
      {"LEFT(abcdef, 2)", "ab"},
      {"LEFT(ab, 5)", "ab"},
      {"LEFT(ab, 0, x)", ""},
      {"LEFT(ab, 4, xyz)", "abxx"},
      {"LEFT(abc)", "", {4355, 4354}},
      {"LEFT(abc, two)", "", {4354}},
      {"RIGHT(abc, -1)", "", {4354}},
  });
}

// A TRANSLATE character with no counterpart in the output set stays as it is: with ab and x, a
// becomes x and b remains. Given the text alone, it converts to upper case. STRIP without a mode
// works on both ends, and mode n also reduces inner runs to one character.
TEST(ScriptText, CaseTranslationAndStripping) {
  expectAll({
      {"TOUPPER(abc\xe9)", "ABC\xc9"},
      {"TOLOWER(ABC)", "abc"},
      {"TRANSLATE(abc, ab, x)", "xbc"},
      {"TRANSLATE(abc)", "ABC"},
      {"TRANSLATE(abca, abc, xyz)", "xyzx"},
      {"TRANSLATE(abc, , xyz)", "abc"},
      {"REVERSE(abc)", "cba"},
      {"STRIP('  a   b  ', , n)", "a b"},
      {"STRIP(xxaxx, x, l)", "axx"},
      {"STRIP(xxaxx, x, R)", "xxa"},
      {"STRIP(xxaxx, x, b)", "a"},
      {"STRIP(xxaxx, x)", "a"},
      {"STRIP('  a  ')", "a"},
      {"STRIP(xxaxx, x, q)", "xxaxx"},      // no mode letter: nothing stripped
      {"STRIP(xxx, x, r)", "x"},            // the right end keeps the first character
      {"STRIP(xxx, x)", ""},
      {"STRIP(-a--b-c-, -, N)", "a-b-c"},
      {"STRIP('_a.,b_', '_.,', n)", "a_b"},   // runs become the set's first character
  });
}

// CHANGE replaces only the first match unless a fourth argument asks for all, and an empty search
// text yields an empty result, not the unchanged input. CHAR skips codes of zero or below, while
// 321 gives A because 321 - 256 = 65. CODE treats bytes as signed, so 0xE9 gives 233 - 256 = -23,
// and it writes a blank after each number.
TEST(ScriptText, ChangeJoinAndCodes) {
  expectAll({
      {"CHANGE(a-b-c, -, +)", "a+b-c"},
      {"CHANGE(a-b-c, -, +, TRUE)", "a+b+c"},
      {"CHANGE(a-b-c, -)", "ab-c"},
      {"CHANGE(a-b-c, -, , 1)", "abc"},
      {"CHANGE(aaa, aa, x, 1)", "xa"},     // left to right, no overlap
      {"CHANGE(aba, a, aa, 1)", "aabaa"},  // the inserted text is not searched again
      {"CHANGE(Abc, a, x)", "Abc"},        // exact matching
      {"CHANGE(abc, , x)", ""},
      {"CHANGE(, a, x)", ""},
      {"DJOIN(', ', a, b, c)", "a, b, c"},
      {"DCAT(-, a)", "a"},
      {"DJOIN(-)", ""},
      {"JOIN(a, b, c)", "abc"},
      {"CAT()", ""},
      {"CHAR(72 105)", "Hi"},
      {"CHAR(65 0 -3 66)", "AB"},
      {"CHAR(321)", "A"},          // the low byte of a larger code
      {"CHAR(65 256 66)", "A"},    // a low byte of 0 ends the result
      {"CHAR('65\t66\n67')", "ABC"},
      {"CODE(Az)", "65 122 "},
      {"CODE(\xe9)", "-23 "},
      {"CODE()", ""},
      {"PAGENUM()", "\x11"},
  });
}

// ENTIFY escapes an ampersand only before a letter, and a less-than sign only before a letter, an
// exclamation mark, a question mark or a slash. A numeric reference such as &#38; therefore passes
// unchanged. IGNORECASE puts a backslash before the characters listed in its second argument.
TEST(ScriptText, IgnoreCaseAndEntify) {
  expectAll({
      {"IGNORECASE(ab.c, .)", "[aA][bB]\\.[cC]"},
      {"IGNORECASE(x1)", "[xX]1"},
      {"IGNORECASE(\xe9)", "[\xe9\xc9]"},
      {"ENTIFY(x < y & <p>)", "x < y & &lt;p>"},
      {"ENTIFY(a&b)", "a&amp;b"},
      {"ENTIFY(<!-- <?x </a <1)", "&lt;!-- &lt;?x &lt;/a <1"},
      {"ENTIFY(&#38; &)", "&#38; &"},
  });
}

// The letter style repeats one letter: 53 = 2 * 26 + 1 gives aaa, and ten letters are the most,
// hence the limit of 260. The letter2 style counts in two places, so 28 = 26 + 2 gives ab and 26 *
// 26 + 26 = 702 is the last value. Numbers outside a style's range come back in parentheses, but
// base2 gives an empty text for zero and negatives.
TEST(ScriptText, FormatStyles) {
  expectAll({
      {"FORMAT(1, letter)", "a"},
      {"FORMAT(26, letter)", "z"},
      {"FORMAT(27, letter)", "aa"},
      {"FORMAT(28, letter)", "bb"},
      {"FORMAT(53, letter)", "aaa"},
      {"FORMAT(260, letter)", "zzzzzzzzzz"},
      {"FORMAT(261, letter)", "(261)"},
      {"FORMAT(0, letter)", "(0)"},
      {"FORMAT(27, LETTER2)", "AA"},
      {"FORMAT(28, letter2)", "ab"},
      {"FORMAT(52, letter2)", "az"},
      {"FORMAT(53, letter2)", "ba"},
      {"FORMAT(702, letter2)", "zz"},
      {"FORMAT(703, letter2)", "(703)"},
      {"FORMAT(1994, roman)", "mcmxciv"},
      {"FORMAT(14, ROMAN)", "XIV"},
      {"FORMAT(14, Roman)", "XIV"},
      {"FORMAT(4, roman)", "iv"},
      {"FORMAT(4499, roman)", "mmmmcdxcix"},
      {"FORMAT(4500, roman)", "mmmmd"},
      {"FORMAT(4501, roman)", "(4501)"},
      {"FORMAT(-1, ROMAN)", "(-1)"},
      {"FORMAT(255, Base16)", "FF"},
      {"FORMAT(255, hex)", "ff"},
      {"FORMAT(8, octal)", "10"},
      {"FORMAT(8, base8)", "10"},
      {"FORMAT(012, decimal)", "12"},
      {"FORMAT(5, base2)", "101"},
      {"FORMAT(35, base36)", "z"},
      {"FORMAT(35, BASE36)", "Z"},
      {"FORMAT(0, base2)", ""},
      {"FORMAT(-4, base2)", ""},
      {"FORMAT(5, BASE37)", "(5)"},
      {"FORMAT(5, base1)", "(5)"},
      {"FORMAT(64, base64)", "ba"},
      {"FORMAT(64, BASE64)", "BA"},
      {"FORMAT(, roman)", "0"},
      {"FORMAT(12)", "12", {4355}},
      {"FORMAT(12, bogus)", "12", {2351}},
      {"FORMAT(x12, Roman)", "(0)"},
  });
}

// Word matching ignores case and takes whole words: b in 'ab b ab' is found at 4, not inside the
// first word. Negative numbers count from the end. UNIQWORD drops only adjacent repeats, so the
// last a in 'a A b a' survives. GAMUT uses its default only when the word is not found; a match
// without a counterpart gives an empty text.
TEST(ScriptWords, WordFunctions) {
  expectAll({
      {"WORDS('a b  c')", "3"},
      {"WORDS()", "0"},
      {"WORDS(a:b::c, :)", "3"},
      // A delimiter set holds at most 255 characters: the blank after them is none.
      {("WORDS('a b', '" + std::string(255, 'x') + " ')").c_str(), "1"},
      {("WORDS('a b', '" + std::string(254, 'x') + " ')").c_str(), "2"},
      {"WORD('a b c', -1)", "c"},
      {"WORD('a b c', 2)", "b"},
      {"WORD('a b c', 0)", ""},
      {"WORD('a b c', 4)", ""},
      {"WORD('a b c', -4)", ""},
      {"WORD(a:b c:d, 2, :)", "b c"},
      {"TOKEN(a:b:c, :, 3)", "c"},
      {"TOKEN(a:b:c, :)", ""},
      {"WORDINDEX('ab b ab', b)", "4"},
      {"WORDINDEX('ab b ab', AB)", "1"},
      {"WORDINDEX('ab b ab', x)", "0"},
      {"WORDNUMBER('x ab b ab', B)", "3"},
      {"WORDNUMBER('x ab', c)", "0"},
      {"WORDNUMBER(x-y-z, z, -)", "3"},
      {"OFFSETOFWORDN('  ab  cd', 2)", "7"},
      {"OFFSETOFWORDN('ab cd', 3)", "0"},
      {"OFFSETOFWORDN('ab cd', -1)", "4"},
      {"GAMUT(b, 'a b c', 'one two three', none)", "two"},
      {"GAMUT(B, 'a b c', 'one two', none)", "two"},
      {"GAMUT(c, 'a b c', 'one two', none)", ""},
      {"GAMUT(d, 'a b c', 'one two', none)", "none"},
      {"GAMUT(b, a;b, x;y, none, ;)", "y"},
      {"GAMUT(b, 'a b', 'x y')", ""},
      {"UNIQWORD('a A b a')", "a b a "},
      {"UNIQWORD(a-a-b, -)", "a-b-"},
      {"SORTWORD('b a B c a')", "B a a b c "},
      {"SORTWORD(c;a, ;)", "a;c;"},
  });
}

// The quotes keep the expression as text, so that the mapping function can evaluate it once per
// item with the loop variable bound. In the nested row the inner quotes are escaped to survive the
// outer evaluation: a gives a, xy, a and b gives b, xy, b, which join to axyabxyb.
TEST(ScriptMapping, MapPickAndCount) {
  expectAll({
      {"MAPCHAR(abc, c, 'TOUPPER(VAR(c))')", "ABC"},
      {"MAPCHAR(abc, c, 'JOIN(VAR(c),-)')", "a-b-c-"},
      {"PICKCHAR(a1b2, c, 'ISNUMBER(VAR(c))')", "12"},
      {"COUNTCHAR(a1b2, c, 'ISNUMBER(VAR(c))')", "2"},
      {"COUNTWORD('a bb ccc', w, 'GT(LENGTH(VAR(w)), 1)')", "2"},
      {"PICKWORD('a bb ccc', w, 'GT(LENGTH(VAR(w)), 1)')", "bbccc"},
      {"MAPWORD(x;yy, w, 'LENGTH(VAR(w))', ;)", "12"},
      {"MAPCHAR(, c, 'VAR(c)')", ""},
      {"COUNTCHAR(, c, 'VAR(c)')", "0"},
      {"MAPCHAR(abc, c)", "", {4355}},
      // The expression unquoted is evaluated before MAPCHAR runs.
      {"MAPCHAR(ab, c, VAR(c))", ""},
      // A nested mapping over the same name leaves the outer item in place.
      {"MAPCHAR(ab, c, 'JOIN(VAR(c),MAPCHAR(xy,c,'\\''VAR(c)'\\''),VAR(c))')", "axyabxyb"},
  });
}

// The level is read straight after each evaluation, since it belongs to the latest one. The
// closing constant row follows two rows of level 2, so a level carried over from them would show
// up as a failure.
TEST(ScriptMapping, VolatilityIsThatOfTheNestedEvaluations) {
  struct Row {
    const char *text;
    int level;
  };
  char out[SCR_VALUE_MAX];
  for (const Row &r : {Row{"MAPCHAR(ab, c, 'TOUPPER(x)')", 0}, Row{"MAPCHAR(ab, c, 'VAR(c)')", 2},
                       Row{"COUNTWORD(a b, w, 'DATE(year)')", 2}, Row{"TOUPPER(ab)", 0}}) {
    SCReval(SCRgetInterpreter(), out, sizeof out, r.text);
    EXPECT_EQ(SCRgetVolatility(), r.level) << r.text;
  }
}

TEST(ScriptMapping, LoopVariableRestoresAnEarlierBinding) {
  StringPool *vars = STPnew(3);
  ASSERT_NE(vars, nullptr);
  // The pool holds the address as an integer, so the array has to outlive its use there. Being
  // static, it does.
  static const char kRoot[] = "42";
  STPadd(vars, "ROOT", reinterpret_cast<intptr_t>(kRoot));
  EXPECT_STREQ(SCRevalForElement(nullptr, nullptr, vars, 0,
                                 "MAPCHAR(ab, ROOT, 'VAR(ROOT)')/VAR(ROOT)"),
               "ab/42");
  // This compares addresses, not characters: the original pointer itself must be back in the
  // table, so a copy of the same text would not pass.
  EXPECT_EQ(STPget(vars, "ROOT"), reinterpret_cast<intptr_t>(kRoot));
  // A name that was not bound before is unbound again.
  EXPECT_STREQ(SCRevalForElement(nullptr, nullptr, vars, 0, "MAPCHAR(ab, i, 'VAR(i)')/VAR(i)/"),
               "ab//");
  EXPECT_EQ(STPget(vars, "i"), 0);
  STPdestroy(vars);
}

TEST(ScriptMapping, TemporaryTableWhenTheContextHasNone) {
  // Without a variable table one is made for the call and gone afterwards.
  EXPECT_EQ(eval("MAPCHAR(ab, c, 'VAR(c)')VAR(c)"), "ab");
  StringPool *vars = nullptr;
  SCRgetContext(nullptr, nullptr, nullptr, &vars);
  EXPECT_EQ(vars, nullptr);

  // When that table cannot be made: 6006 with the function's name.
  kit::ReportLog reports;
  const char *texts[] = {"MAPCHAR", "COUNTWORD"};
  for (const char *name : texts) {
    std::string text = std::string(name) + "(ab, c, 'VAR(c)')";
    bool seen = false;
    // The table is among the first allocations of the call; try each.
    for (long nth = 1; nth <= 4 && !seen; nth++) {
      // Each attempt makes a different allocation fail. Clearing the log keeps reports from an
      // earlier attempt out of this one's check.
      reports.clear();
      OSfailAllocation(nth);
      std::string out = eval(text);
      // Zero switches the failure off again before the reports are examined, so that it cannot
      // reach later work.
      OSfailAllocation(0);
      for (const kit::Report &r : reports.reports) {
        // The name is required as well as the number, so a 6006 that does not mention this
        // function is passed over and the next allocation is tried.
        if (r.number == 6006 && r.text.find(name) != std::string::npos) {
          seen = true;
          EXPECT_EQ(out, "") << name;
        }
      }
    }
    EXPECT_TRUE(seen) << name;
  }
}

// Every text function with arguments of 2,000 characters, called directly
// (the interpreter would cut them at 1023): each result fits the value
// limit in a buffer of exactly that size, which the sanitizers watch.
TEST(ScriptText, LongArgumentsStayWithinTheResult) {
  ScriptInterpreter *in = SCRgetInterpreter();
  ASSERT_NE(in, nullptr);
  const std::string letters(2000, 'a');
  std::string words;
  // Alternating the two words leaves no adjacent repeats, so UNIQWORD has nothing to drop and its
  // result would grow to the full 2,000 characters.
  for (int i = 0; i < 1000; i++) words += i % 2 ? "b " : "A ";
  std::string codes;
  for (int i = 0; i < 700; i++) codes += "65 ";
  std::string markup;
  // Both special characters stand before a letter, so ENTIFY turns each four-character group into
  // eleven: uncut, 2,000 characters would become 5,500.
  for (int i = 0; i < 500; i++) markup += "<a&b";
  // As a signed byte each character is -1, which CODE writes as three characters with its blank,
  // so the uncut result would be 6,000 long.
  const std::string high(2000, '\xff');
  struct Call {
    const char *name;
    std::vector<std::string> args;
  };
  const std::vector<Call> calls = {
      {"LENGTH", {letters}},
      {"INDEX", {letters, letters}},
      {"SUBSTR", {letters, "1", "2000"}},
      {"LEFT", {letters, "1500", "x"}},
      {"LEFT", {"a", "99999", "x"}},
      {"RIGHT", {"a", "2000", "x"}},
      {"TOUPPER", {letters}},
      {"TRANSLATE", {letters, "a", "b"}},
      {"REVERSE", {letters}},
      {"STRIP", {words, " ", "n"}},
      {"CHANGE", {letters, "a", "bbb", "1"}},
      {"JOIN", {letters, letters}},
      {"DJOIN", {letters, "a", "b", "c"}},
      {"CHAR", {codes}},
      {"CODE", {high}},
      {"IGNORECASE", {letters, "a"}},
      {"IGNORECASE", {markup, "<&"}},
      {"ENTIFY", {markup}},
      {"FORMAT", {letters, letters}},
      {"WORDS", {words, letters}},
      {"WORD", {words, "-1", std::string(2000, ' ')}},
      {"WORDINDEX", {words, "b"}},
      {"GAMUT", {"b", words, words, letters, " "}},
      {"TOKEN", {words, " ", "3"}},
      {"UNIQWORD", {words}},
      {"SORTWORD", {words}},
      {"MAPCHAR", {letters, "c", "JOIN(VAR(c),VAR(c))"}},
      {"PICKWORD", {words, "w", "VAR(w)"}},
  };
  for (const Call &c : calls) {
    // The strings are copied so that argv can hold writable pointers without touching the table.
    // All of them must be in place before the pointers are taken, because growing the vector could
    // move them.
    std::vector<std::string> texts{c.name};
    texts.insert(texts.end(), c.args.begin(), c.args.end());
    std::vector<char *> argv;
    for (std::string &t : texts) argv.push_back(t.data());
    // The vector holds the function name first, then the arguments, then a closing null. The count
    // passed to SCRcallFunction covers the arguments only.
    argv.push_back(nullptr);
    // A heap block of exactly the limit lets an address sanitizer notice a write even one byte
    // past the end.
    auto result = std::make_unique<char[]>(SCR_VALUE_MAX);
    kit::ReportLog reports;
    ASSERT_EQ(SCRcallFunction(in, c.name, static_cast<int>(c.args.size()), argv.data(),
                              result.get(), SCR_VALUE_MAX),
              1)
        << c.name;
    EXPECT_LE(std::strlen(result.get()), static_cast<size_t>(SCR_VALUE_MAX - 1)) << c.name;
  }
}

TEST(ScriptText, GrowingResultsAreCutAtTheLimit) {
  const std::string a1000(1000, 'a');
  // Each of these would grow past 1023 characters.
  std::string changed;
  while (changed.size() < 1023) changed += "bc";
  // The limit is odd and each replacement has two characters, so the result is 511 whole pairs
  // followed by a lone b: the cut may fall inside a replacement.
  EXPECT_EQ(eval("CHANGE(" + a1000 + ", a, bc, 1)"), changed.substr(0, 1023));
  // After 255 groups 1,020 characters are written and no further group may begin, so three plain
  // letters fill the result up to 1,023.
  std::string pattern = eval("IGNORECASE(" + a1000 + ")");
  EXPECT_LE(pattern.size(), 1023u);
  EXPECT_EQ(pattern.substr(0, 8), "[aA][aA]");
  // Only whole bracket groups while they fit, then plain letters.
  EXPECT_EQ(pattern.size() % 4, 3u) << pattern.size();
  // A group is begun only while five characters fit: with 1019 written,
  // the next letter is copied plain.
  std::string groups;
  // The prefix 123 and 254 groups of four come to 3 + 1,016 = 1,019 characters, which leaves room
  // for the four plain letters expected after them.
  for (int i = 0; i < 254; i++) groups += "[aA]";
  EXPECT_EQ(eval("IGNORECASE(123" + std::string(300, 'a') + ")"), "123" + groups + "aaaa");
  std::string entified = eval("ENTIFY(" + std::string(600, '&') + "x)");
  EXPECT_EQ(entified, std::string(599, '&') + "&amp;x");  // only the last is followed by a letter
  std::string codes = eval("CODE(" + std::string(1000, 'z') + ")");
  // 255 groups of four make 1,020, and one more would need 1,024 characters. Unlike CHANGE, CODE
  // does not write part of a group.
  EXPECT_EQ(codes.size(), 1020u);  // whole "122 " groups only
}

}  // namespace
