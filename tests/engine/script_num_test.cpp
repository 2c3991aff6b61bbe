/*
** script_num_test.cpp
** Number, unit, time, environment, identifier and file built-ins.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "etkit.h"
#include "kit.h"
#include "os.h"
#include "reports.h"
#include "script.h"
#include "strpool.h"

namespace {

// GoogleTest calls SetUp before the first test runs, so OSinit has received the data directory by
// the time any expression is evaluated.
struct Runtime : ::testing::Environment {
  void SetUp() override { OSinit(kit::sourceDataDir().c_str()); }
};
// The initializer registers the environment during static initialization, ahead of RUN_ALL_TESTS.
// GoogleTest takes ownership of the object, so it has to come from new and must not be deleted
// here; the variable exists just to make the call happen.
const auto *runtime = ::testing::AddGlobalTestEnvironment(new Runtime);

// Evaluates one expression with the shared interpreter. The returned text is turned into a
// std::string before the local buffer goes out of scope, so the caller may keep it even when the
// result points into that buffer.
std::string eval(const std::string &text) {
  char out[SCR_VALUE_MAX];
  return SCReval(SCRgetInterpreter(), out, sizeof out, text.c_str());
}

// The report list defaults to empty, so a row without a third member also asserts that its
// expression reported nothing.
struct Case {
  std::string text;
  std::string expected;
  std::vector<int> reports = {};
};

// Runs a table of expressions through eval(). The log is cleared before each row, so the numbers
// compared belong to that row alone; the whole list is compared, which fixes their count and order
// too. EXPECT rather than ASSERT lets the remaining rows run after a failure, with the expression
// as the message.
void expectAll(const std::vector<Case> &cases) {
  kit::ReportLog reports;
  for (const Case &c : cases) {
    reports.clear();
    EXPECT_EQ(eval(c.text), c.expected) << c.text;
    EXPECT_EQ(reports.numbers(), c.reports) << c.text;
  }
}

// Results come back with six significant digits, so 123456789 reads 1.23457e+08. An empty argument
// takes a value that depends on the function: SUB(, 5) starts from 0 and gives -5, while DIV(, 4)
// starts from 1 and gives 0.25.
TEST(ScriptNumbers, ArithmeticInSinglePrecision) {
  // A zero divisor is passed over: DIV(10, 0, 4) is 10/4. A trailing empty argument counts in the
  // average, (2+4+0)/3 = 2, but a leading one makes the answer 0. MOD cuts its operands to
  // integers, 17 mod 5 = 2, and takes the sign of the first. The row with the smallest 64-bit
  // integer and -1 matters because plain C division overflows there.
  expectAll({
      {"SUM(0.1, 0.2)", "0.3"},
      {"SUM()", "0"},
      {"ADD(1, 2, 3.5)", "6.5"},
      {"ADD(16777216, 1)", "1.67772e+07"},
      {"SUM(123456789)", "1.23457e+08"},
      {"SUB(, 5)", "-5"},
      {"SUBT(10, 1, 2)", "7"},
      {"SUB(0.3, 0.1)", "0.2"},
      {"MULT(2, 3, 4)", "24"},
      {"MULT(1000, 1000, 1000)", "1e+09"},
      {"MULT(0, 5)", "0"},
      {"MULT(-0, 5)", "0"},
      {"MULT(0, nan)", "0"},  // the rest is not multiplied once the product is 0
      {"DIV(10, 0, 4)", "2.5"},
      {"DIV(, 4)", "0.25"},
      {"DIV(1, 3)", "0.333333"},
      {"DIV(0, 0)", "0"},
      {"DIV(0, nan)", "0"},
      {"AVG(2, 4, )", "2"},
      {"AVG(1, 2)", "1.5"},
      {"AVG(, 4)", "0"},
      {"MIN(3, -1, 2)", "-1"},
      {"MAX(3, -1, 7.25)", "7.25"},
      {"MAX(abc)", "0"},
      {"MOD(7, 0)", "0"},
      {"MOD(-7, 3)", "-1"},
      {"MOD(7, -2)", "1"},
      {"MOD(17, 5.9)", "2"},
      {"MOD(-9223372036854775808, -1)", "0"},
      {"MOD(5)", "0", {4355}},
  });
}

// LOG hands back a value it has no logarithm for: 0 stays 0 and -3 stays -3. COMPOUND drops the
// fraction of its period count, so (0.5, 2.9) is 1.5 squared, 2.25.
TEST(ScriptNumbers, OneArgumentAndInterest) {
  // PAYMENT takes the principal, a yearly rate in percent, the years and the payments per year, 12
  // when left out. (1000, 12, 1) is thus 1% over 12 payments: 1000 / 11.2551 = 88.8488, the
  // divisor being the ANNUITY row. With one payment a year it is 1000 * 1.12 = 1120, and with none
  // the answer is 0.
  expectAll({
      {"INT(-2.7)", "-2"},
      {"TRUNC(2.7)", "2"},
      {"TRUNC(-0.5)", "0"},
      {"TRUNC()", "0.0"},
      {"ABS(-3.5)", "3.5"},
      {"NABS(3)", "-3"},
      {"NABS(-3)", "-3"},
      {"NABS(0)", "0"},
      {"INCR(41)", "42"},
      {"DECR(0.5)", "-0.5"},
      {"LOG(0)", "0"},
      {"LOG(-3)", "-3"},
      {"LOG(1)", "0"},
      {"LOG(10)", "2.30259"},
      {"EXP(0)", "1"},
      {"EXP(1)", "2.71828"},
      {"EXP()", "0.0"},
      {"COMPOUND(0.1, 2)", "1.21"},
      {"COMPOUND(0.5, 2.9)", "2.25"},
      {"ANNUITY(0.01, 12)", "11.2551"},
      {"PAYMENT(1000, 12, 1)", "88.8488"},
      {"PAYMENT(1000, 12, 1, 1)", "1120"},
      {"PAYMENT(1000, 12, 1, 0)", "0"},
      {"PAYMENT(1000, 12)", "0", {4355}},
  });
  // A zero rate prints what %g makes of 0/0.
  std::string undefined = eval("ANNUITY(0, 12)");
  // Just the letters are looked for, since printf may put a sign in front of a NaN.
  EXPECT_NE(undefined.find("nan"), std::string::npos) << undefined;
}

// Ties RAND() to OSrand() by seeding both the same way, then checks the default seed, the range
// and the volatility.
TEST(ScriptNumbers, RandomNumbers) {
  EXPECT_EQ(eval("SRAND(5)"), "5");
  std::string first = eval("RAND()");
  // The same seed starts the sequence again, so the next OSrand() must be the number RAND() has
  // just used. Another draw between the two lines would break the comparison.
  OSsrand(5);
  EXPECT_EQ(first, std::to_string(OSrand() >> 2));
  // A missing seed and a seed of 0 both end up as 1, and SRAND answers with the seed actually
  // used.
  EXPECT_EQ(eval("SRAND()"), "1");
  EXPECT_EQ(eval("SRAND(0)"), "1");
  // The limit is exclusive: RAND(10) gives 0 to 9. Fifty draws make a wrong bound likely to show.
  for (int i = 0; i < 50; i++) {
    long v = std::atol(eval("RAND(10)").c_str());
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 10);
  }
  char out[SCR_VALUE_MAX];
  SCReval(SCRgetInterpreter(), out, sizeof out, "RAND()");
  // Read right after the evaluation it describes, because a later evaluation replaces it: in the
  // environment test below the value goes from 2 to 0 between two calls.
  EXPECT_EQ(SCRgetVolatility(), 2);
}

// A conversion multiplies by the factor of the from-unit and divides by that of the to-unit,
// points being the default target: 72.27 pt to inch is 72.27 / 72.27 = 1.
TEST(ScriptUnits, ConversionsThroughTheUnitTable) {
  // The from-unit may also be a plain number used as the factor: (2, 3) is 6, and (2, 3, inch) is
  // 6 / 72.27 = 0.083022. An unknown from-unit leaves the value as it was and is reported, whereas
  // an unknown to-unit passes without a report. Letter case matters, so INCH is unknown and Mm
  // differs from mm.
  expectAll({
      {"TOPOINTS(1, inch)", "72.27"},
      {"POINTS(1, pt)", "1"},
      {"TOPOINTS(10, mm, cm)", "1"},
      {"TOPOINTS(1, cm, mm)", "10"},
      {"TOPOINTS(1, cm)", "28.4527"},  // 28.45275 in single precision
      {"TOPOINTS(1000, cm)", "28452.7"},
      {"TOPOINTS(1, mm)", "2.84528"},
      {"TOPOINTS(1, Mm)", "2.84528e+09"},  // megametre, names match exactly
      {"TOPOINTS(2, twip)", "0.1"},
      {"TOPOINTS(1, pica, pt)", "12.045"},
      {"TOPOINTS(72.27, pt, inch)", "1"},
      {"TOPOINTS(1, nautical-mile)", "5.26945e+06"},
      {"TOPOINTS(1, royal-cubit)", "1734.48"},
      {"TOPOINTS(1, AU)", "4.25691e+13"},
      {"TOPOINTS(1, lightyear, parsec)", "0.306748"},
      {"TOPOINTS(1, ym)", "2.84528e-21"},
      {"TOPOINTS(1, microinch)", "7.227e-05"},
      {"TOPOINTS(1, inch, furlongs)", "72.27"},  // an unknown to-unit leaves points
      {"TOPOINTS(2, 3)", "6"},
      {"TOPOINTS(2, 3, inch)", "0.083022"},
      {"TOPOINTS(2, furlongs)", "2", {0}},
      {"TOPOINTS(2, INCH)", "2", {0}},
      {"TOPOINTS(2, #END#)", "2", {0}},
      {"TOPOINTS(, inch)", "0"},
      {"TOPOINTS(1.5cm)", "1.5cm", {4355}},
  });
}

// Every row of the unit table: one unit in points is the row's factor in
// single precision, and a million of them shows seven digits of it.
TEST(ScriptUnits, EveryRowOfTheTable) {
  // The factor is held as a float so that the expected text is formed from the same
  // single-precision value the conversion works with.
  struct Row {
    const char *name;
    float points;
  };
  const Row rows[] = {
      {"point", 1.0f}, {"pt", 1.0f}, {"twip", 0.05f},
      {"m", 2845.276f}, {"meter", 2845.276f}, {"dm", 284.5276f},
      {"cm", 28.45275f}, {"mm", 2.845276f}, {"milliinch", 0.07227f},
      {"pica", 12.045f}, {"inch", 72.27f}, {"nautical-mile", 5269450.0f},
      {"microinch", 7.227e-05f}, {"barleycorn", 24.09f}, {"thumb", 72.27f},
      {"hand", 289.08f}, {"foot", 867.24f}, {"cubit", 1300.86f},
      {"royal-cubit", 1734.48f}, {"yard", 2601.72f}, {"fathom", 5203.44f},
      {"perch", 14309.46f}, {"pole", 14309.46f}, {"rod", 14309.46f},
      {"chain", 57237.84f}, {"furlong", 572378.4f}, {"quarter-mile", 1144757.0f},
      {"mile", 4579027.0f}, {"league", 3.205319e+07f}, {"span", 650.43f},
      {"AU", 4.256912e+13f}, {"lightyear", 2.693411e+18f}, {"parsec", 8.780521e+18f},
      {"Ym", 2.845276e+27f}, {"Zm", 2.845276e+24f}, {"Em", 2.845276e+21f},
      {"Pm", 2.845276e+18f}, {"Tm", 2.845276e+15f}, {"Gm", 2.845276e+12f},
      {"Mm", 2.845276e+09f}, {"km", 2845276.0f}, {"hm", 284527.6f},
      {"dam", 28452.76f}, {"micron", 0.002845276f}, {"um", 0.002845276f},
      {"nm", 2.845276e-06f}, {"angstrom", 2.845276e-07f}, {"pm", 2.845276e-09f},
      {"fm", 2.845276e-12f}, {"am", 2.845276e-15f}, {"zm", 2.845276e-18f},
      {"ym", 2.845276e-21f},
  };
  // Guards the list itself: a row dropped or added here by mistake fails at once instead of
  // quietly changing what is covered.
  ASSERT_EQ(sizeof rows / sizeof rows[0], 52u);
  kit::ReportLog reports;
  for (const Row &r : rows) {
    char expected[64];
    // Six digits, as the scripts print their numbers. The cast only spells out the widening that a
    // variadic call makes anyway.
    std::snprintf(expected, sizeof expected, "%g", static_cast<double>(r.points));
    EXPECT_EQ(eval(std::string("TOPOINTS(1, ") + r.name + ")"), expected) << r.name;
    // The way back needs a seventh digit. For cm, six digits would send in 28.4527, and 28.4527 /
    // 28.45275 prints as 0.999998; with 28.45275 the result prints as 1.
    std::snprintf(expected, sizeof expected, "%.7g", static_cast<double>(r.points));
    std::string back = eval(std::string("TOPOINTS(") + expected + ", pt, " + r.name + ")");
    EXPECT_EQ(back, "1") << r.name;
  }
  EXPECT_TRUE(reports.reports.empty());
}

TEST(ScriptUnits, UnknownUnitIsReportedAsText) {
  kit::ReportLog reports;
  EXPECT_EQ(eval("TOPOINTS(2, furlongs)"), "2");
  // ASSERT, because the next line indexes the first report and must not run on an empty list.
  ASSERT_EQ(reports.reports.size(), 1u);
  EXPECT_NE(reports.reports[0].text.find("Unknown measurement unit 'furlongs'"), std::string::npos)
      << reports.reports[0].text;
  // The unit reaches the report as an argument, never as its format.
  reports.clear();
  EXPECT_EQ(eval("TOPOINTS(2, %s%n)"), "2");
  ASSERT_EQ(reports.reports.size(), 1u);
  EXPECT_NE(reports.reports[0].text.find("'%s%n'"), std::string::npos) << reports.reports[0].text;
}

// date(1) with a format, in universal time; empty on failure.
std::string systemDate(const char *format) {
  // The format stands between single quotes, so it must not contain one. The TZ prefix applies to
  // this one command and leaves the test's own environment alone.
  std::string command = std::string("TZ=UTC date '+") + format + "'";
  FILE *p = popen(command.c_str(), "r");
  if (!p) return "";
  char line[256] = "";
  if (!std::fgets(line, sizeof line, p)) line[0] = '\0';
  pclose(p);
  std::string s = line;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// Puts the process into UTC, so that DATE() and systemDate() describe the same day and hour.
class ScriptDate : public kit::SandboxTest {
 protected:
  void SetUp() override {
    kit::SandboxTest::SetUp();
    // The variable has to be set before tzset(), which reads TZ from the environment.
    env.set("TZ", "UTC");
    tzset();
  }
  void TearDown() override { tzset(); }
};

// Compares each DATE() form with what date(1) prints for the equivalent format. Form names are
// given in mixed case on purpose, as they are matched without regard to it.
TEST_F(ScriptDate, FormsAgreeWithDate) {
  struct Form {
    const char *format;
    const char *date;
  };
  const Form forms[] = {
      {"", "%Y-%m-%d"},      {"iso", "%Y-%m-%d"},   {"US", "%m/%d/%y"},  {"uk", "%d/%m/%y"},
      {"JULIAN", "%Y-%j"},   {"year", "%Y"},        {"MONTH", "%-m"},    {"mon", "%-m"},
      {"WDAY", "%w"},        {"mday", "%-d"},       {"YDAY", "%-j"},     {"HOUR", "%-H"},
      {"MIN", "%-M"},        {"c", "%a %b %e %H:%M:%S %Y"},
  };
  for (const Form &f : forms) {
    // Retried when the clock moves on between the two readings.
    bool compared = false;
    // An attempt counts only if the reference reads the same before and after the call, which puts
    // our own reading inside the same second, minute or day. Five tries are enough for the form
    // with seconds, the one that changes most often.
    for (int attempt = 0; attempt < 5 && !compared; attempt++) {
      std::string before = systemDate(f.date);
      std::string ours = eval(std::string("DATE(") + f.format + ")");
      std::string after = systemDate(f.date);
      // An empty reference means that date could not be run. It is never compared, so after five
      // of them the check on `compared` fails instead of the form passing untested.
      if (before != after || before.empty()) continue;
      EXPECT_EQ(ours, before) << f.format;
      compared = true;
    }
    EXPECT_TRUE(compared) << f.format;
  }
  long seconds = std::atol(eval("DATE(LONG)").c_str());
  long reference = std::atol(systemDate("%s").c_str());
  // The two clocks are read one after the other, so a small difference is allowed.
  EXPECT_LE(std::labs(seconds - reference), 2);
  long sec = std::atol(eval("DATE(SEC)").c_str());
  EXPECT_GE(sec, 0);
  // 60 is within the range of tm_sec, which leaves room for a leap second.
  EXPECT_LE(sec, 60);
  // UTC has no daylight saving time, so the answer is the same all year round.
  EXPECT_EQ(eval("DATE(ISDST)"), "FALSE");

  kit::ReportLog reports;
  std::string iso = systemDate("%Y-%m-%d");
  // An unknown form name falls back to the ISO date and is reported.
  EXPECT_EQ(eval("DATE(weekday)"), iso);
  EXPECT_EQ(reports.numbers(), std::vector<int>{4354});
}

TEST_F(ScriptDate, UsFormHasATwoDigitYear) {
  std::string us = eval("DATE(us)");
  // The slices below count on the layout mm/dd/yy: eight characters, with the year starting at
  // offset 6.
  ASSERT_EQ(us.size(), 8u) << us;
  EXPECT_EQ(us.substr(6), systemDate("%y"));
}

// Uses the book fixture because ResolvePublicIdentifiers needs a collection and an open book; the
// other tests get by with its environment helper or with null handles.
class ScriptEnvironment : public etkit::BookTest {};

// The brackets around the unset variable are literal text: they show that the call expands to
// nothing while its surroundings are kept.
TEST_F(ScriptEnvironment, EnvironmentVariablesAndPlatform) {
  env.set("ORVEX_SCRIPT_T", "a value");
  env.unset("ORVEX_SCRIPT_UNSET");
  expectAll({
      {"ENV(ORVEX_SCRIPT_T)", "a value"},
      {"$(ORVEX_SCRIPT_T)", "a value"},
      {"[ENV(ORVEX_SCRIPT_UNSET)]", "[]"},
      {"ENV()", ""},
      {"PLATFORM()", "UNIX"},
  });
  char out[SCR_VALUE_MAX];
  SCReval(SCRgetInterpreter(), out, sizeof out, "ENV(HOME)");
  EXPECT_EQ(SCRgetVolatility(), 2);
  SCReval(SCRgetInterpreter(), out, sizeof out, "PLATFORM()");
  // PLATFORM() gives a constant and has volatility 0, in contrast to the 2 of ENV just above.
  EXPECT_EQ(SCRgetVolatility(), 0);
}

// VAR() looks names up in the string pool passed with the context. The match is exact, so COLOUR
// finds nothing, and an absent variable or an absent pool gives empty text without an error.
TEST_F(ScriptEnvironment, VariablesOfTheContext) {
  StringPool *vars = STPnew(3);
  ASSERT_NE(vars, nullptr);
  static const char kValue[] = "blue";
  // A pool entry carries an integer, so the address of the text is stored in it. The array is
  // static and therefore outlives each use of the pool.
  STPadd(vars, "colour", reinterpret_cast<intptr_t>(kValue));
  EXPECT_STREQ(SCRevalForElement(nullptr, nullptr, vars, 0, "[VAR(colour)][VAR(COLOUR)]"),
               "[blue][]");
  // Released only after the last evaluation that was given the pool; the next line passes null
  // instead.
  STPdestroy(vars);
  EXPECT_STREQ(SCRevalForElement(nullptr, nullptr, nullptr, 0, "[VAR(colour)]"), "[]");
}

// Looks public identifiers up through a map in the book directory, then tries system identifiers,
// and finally repeats a lookup without a book.
TEST_F(ScriptEnvironment, ResolvePublicIdentifiers) {
  etkit::Sample s;
  BookHandle *h = writeAndOpen(s.book);
  ASSERT_NE(h, nullptr);
  // The book directory holds a map and the entity files it names.
  const std::string bookDir = coll() + "/books/sample";
  // The map is written after the book was opened and is still found. In it, $BOOK stands for the
  // book's name, so the second entry leads to sample-own.ent. The file of the third entry is
  // deliberately not created.
  tmp.write("coll/books/sample/map.txt",
            "# test entities\n"
            "-//TEST//ENTITIES Symbols//EN   symbols.ent\n"
            "-//TEST//ENTITIES Own//EN  $BOOK-own.ent\n"
            "-//TEST//ENTITIES Gone//EN  gone.ent\n");
  tmp.write("coll/books/sample/symbols.ent", "<!ENTITY x 'y'>\n");
  tmp.write("coll/books/sample/sample-own.ent", "\n");
  const std::string absolute = tmp.write("elsewhere/file.ent", "\n");
  tmp.mkdir("coll/books/sample/adir");
  kit::ReportLog reports;
  // Evaluates in the context of the open book and copies the answer at once, so the comparisons do
  // not depend on the returned pointer.
  auto at = [&](const std::string &text) {
    return std::string(SCRevalForElement(h, nullptr, nullptr, 4, text.c_str()));
  };
  EXPECT_EQ(at("RESOLVEPUBLICID(-//TEST//ENTITIES Symbols//EN)"), bookDir + "/symbols.ent");
  // Public identifiers match without regard to letter case.
  EXPECT_EQ(at("RESOLVEPUBLICID(-//test//entities symbols//en)"), bookDir + "/symbols.ent");
  EXPECT_EQ(at("RESOLVEPUBLICID(-//TEST//ENTITIES Own//EN)"), bookDir + "/sample-own.ent");
  // The map has this entry but the file does not exist; the next identifier is missing from the
  // map itself. Both give empty text, and the log checked at the end shows that neither is
  // reported.
  EXPECT_EQ(at("RESOLVEPUBLICID(-//TEST//ENTITIES Gone//EN)"), "");
  EXPECT_EQ(at("RESOLVEPUBLICID(-//TEST//ENTITIES None//EN)"), "");
  // A system identifier that is a file wins over the map.
  EXPECT_EQ(at("RESOLVEPUBLICID(-//TEST//ENTITIES Symbols//EN, " + absolute + ")"), absolute);
  // Found relative to the book directory; a directory is not a file.
  EXPECT_EQ(at("RESOLVEPUBLICID(, sample-own.ent)"), bookDir + "/sample-own.ent");
  EXPECT_EQ(at("RESOLVEPUBLICID(, adir)"), "");
  EXPECT_EQ(at("RESOLVEPUBLICID()"), "");
  EXPECT_TRUE(reports.reports.empty());
  // Without a book only the other search places remain.
  EXPECT_STREQ(SCRevalForElement(nullptr, nullptr, nullptr, 0,
                                 "RESOLVEPUBLICID(-//TEST//ENTITIES Symbols//EN)"),
               "");
  ETclose(h);
}

class ScriptFiles : public kit::SandboxTest {};

// The arguments are path, offset and length. The path alone reads from the start across line ends,
// an offset alone reads up to the next CR or LF, and with a length that many characters are read,
// line ends included.
TEST_F(ScriptFiles, ReadFileModes) {
  // Offsets used below: the first line with its LF takes 11 characters, so "second line" starts at
  // 11; its 13 with CR LF put "third" at 24, and 6 more put "fourth" at 30.
  const std::string f = tmp.write("f.txt", "0123456789\nsecond line\r\nthird\rfourth");
  std::string big(3000, 'b');
  // One differing character in the middle shows that a read at offset 1500 starts exactly there.
  // The file's 3000 characters also exceed the 1023 a value can hold, so the long reads must come
  // back cut.
  big[1500] = 'c';
  const std::string large = tmp.write("large.txt", big);
  expectAll({
      {"FCONTENTS(" + f + ")", "0123456789\nsecond line\r\nthird\rfourth"},
      {"READFILE(" + f + ")", "0123456789\nsecond line\r\nthird\rfourth"},
      {"READFILE(" + f + ", 5, 3)", "567"},
      {"READFILE(" + f + ", 5)", "56789"},
      {"READFILE(" + f + ", 11)", "second line"},
      {"READFILE(" + f + ", 24)", "third"},
      {"READFILE(" + f + ", 30)", "fourth"},
      {"READFILE(" + f + ", 24, 7)", "third\rf"},
      {"READFILE(" + f + ", 5, )", ""},
      {"READFILE(" + f + ", 999)", ""},
      {"READFILE(" + f + ", 99999999999999999999, 2)", ""},  // not from the start
      {"READFILE(" + f + ", 99999999999999999999)", ""},
      {"READFILE(" + f + ", -5, 2)", "01", {4354}},      // not a number: offset 0
      {"READFILE(" + f + ", x)", "0123456789", {4354}},
      {"READFILE(" + f + ", 5, -3)", "56789", {4354}},   // a line instead
      {"READFILE(" + f + ", 5, all)", "56789", {4354}},
      {"FCONTENTS(" + large + ")", big.substr(0, 1023)},
      {"READFILE(" + large + ", 1000, 2000)", big.substr(1000, 1023)},
      {"READFILE(" + large + ", 1500, 1)", "c"},
      {"READFILE(" + large + ", 0, 99999999999999)", big.substr(0, 1023)},
      {"READFILE(" + large + ", 1490)", big.substr(1490, 1023)},
  });
}

// FILE() names the kind of a path and takes a missing one as an ordinary answer, NONE. The reading
// functions report 2000 both for a missing file and for a directory.
TEST_F(ScriptFiles, KindsAndUnreadableFiles) {
  const std::string f = tmp.write("f.txt", "x");
  const std::string d = tmp.mkdir("sub");
  expectAll({
      {"FILE(" + f + ")", "FILE"},
      {"FILE(" + d + ")", "DIR"},
      {"FILE(" + tmp.file("missing") + ")", "NONE"},
      {"FILE()", "ERROR"},
      {"FCONTENTS(" + tmp.file("missing") + ")", "", {2000}},
      {"READFILE(" + tmp.file("missing") + ", 1, 1)", "", {2000}},
      {"FCONTENTS(" + d + ")", "", {2000}},
      {"READFILE(" + d + ")", "", {2000}},
  });
  kit::ReportLog reports;
  eval("FCONTENTS(" + tmp.file("missing") + ")");
  ASSERT_EQ(reports.reports.size(), 1u);
  EXPECT_NE(reports.reports[0].text.find(tmp.file("missing")), std::string::npos);
  char out[SCR_VALUE_MAX];
  SCReval(SCRgetInterpreter(), out, sizeof out, ("FILE(" + f + ")").c_str());
  EXPECT_EQ(SCRgetVolatility(), 2);
}

// A FIFO with no writer: opening it for reading would wait for ever. The
// alarm ends the test process should any of them block.
TEST_F(ScriptFiles, FifoIsRefusedWithoutBlocking) {
  const std::string fifo = tmp.file("pipe");
  // mkfifo only creates the entry and opens nothing. It has to succeed, since a missing path is
  // also answered with report 2000 and would let the test pass without a FIFO.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  alarm(20);
  expectAll({
      {"FCONTENTS(" + fifo + ")", "", {2000}},
      {"READFILE(" + fifo + ")", "", {2000}},
      {"READFILE(" + fifo + ", 0, 4)", "", {2000}},
      {"FILE(" + fifo + ")", "FILE", {2000}},
  });
  // /dev/null is a device: refused as well.
  expectAll({{"FCONTENTS(/dev/null)", "", {2000}}});
  // Cancels the pending alarm; otherwise it would end the process during some later test.
  alarm(0);
}

// Every function of this family with arguments of 2,000 characters, called
// directly (the interpreter would cut them at 1023): each result fits the
// value limit in a buffer of exactly that size, which the sanitizers watch.
TEST_F(ScriptFiles, LongArgumentsStayWithinTheResult) {
  ScriptInterpreter *in = SCRgetInterpreter();
  ASSERT_NE(in, nullptr);
  const std::string digits(2000, '9');
  const std::string letters(2000, 'u');
  // 2000 characters including the slash: an absolute path that is far too long for a value.
  const std::string path = "/" + std::string(1999, 'p');
  std::string lines(3000, 'l');
  const std::string file = tmp.write("long.txt", lines);
  env.set("ORVEX_LONG", std::string(2000, 'v'));
  struct Call {
    const char *name;
    std::vector<std::string> args;
  };
  const std::vector<Call> calls = {
      {"ADD", {digits, digits}},     {"DIV", {digits, "0." + digits}},
      {"MOD", {digits, digits}},     {"AVG", {digits}},
      {"INT", {digits}},             {"LOG", {"-" + digits}},
      {"EXP", {digits}},             {"PAYMENT", {digits, digits, digits, digits}},
      {"RAND", {digits}},            {"SRAND", {digits}},
      {"TOPOINTS", {digits, letters, letters}},
      {"TOPOINTS", {digits, "inch", "pt"}},
      {"DATE", {letters}},           {"ENV", {"ORVEX_LONG"}},
      {"$", {letters}},              {"VAR", {letters}},
      {"RESOLVEPUBLICID", {letters, path, digits}},
      {"FCONTENTS", {path}},         {"FCONTENTS", {file}},
      {"READFILE", {file, digits, digits}},
      {"READFILE", {file, "0", "2000"}},
      {"READFILE", {file, "1"}},     {"READFILE", {path, letters, letters}},
      {"FILE", {path}},
  };
  for (const Call &c : calls) {
    std::vector<std::string> texts{c.name};
    texts.insert(texts.end(), c.args.begin(), c.args.end());
    // Laid out like the argv of main: the name first, a null pointer last. The pointers refer to
    // the strings in `texts`, so that vector must be complete before the first one is taken and
    // must not grow afterwards.
    std::vector<char *> argv;
    for (std::string &t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    // A fresh heap block for each call, so a write past its end hits memory the sanitizers guard
    // and not a neighbouring local.
    auto result = std::make_unique<char[]>(SCR_VALUE_MAX);
    kit::ReportLog reports;
    // The count covers the arguments alone, although argv also holds the name and the final null.
    ASSERT_EQ(SCRcallFunction(in, c.name, static_cast<int>(c.args.size()), argv.data(),
                              result.get(), SCR_VALUE_MAX),
              1)
        << c.name;
    // One character of the limit is kept for the terminating null.
    EXPECT_LE(std::strlen(result.get()), static_cast<size_t>(SCR_VALUE_MAX - 1)) << c.name;
  }
}

}  // namespace
