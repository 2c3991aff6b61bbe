/*
** script_logic_test.cpp
** The built-in catalogue, the shared conventions (counts, truth, the number
** test) and the logic and control built-ins.
*/
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kit.h"
#include "os.h"
#include "reports.h"
#include "script.h"

namespace {

// Checks the built-in script functions in two ways: as a catalogue of names, argument ranges and
// levels, and by evaluating short script texts and comparing the results. Result tables go through
// eval, which uses the one global interpreter, while the topic and alias tests build and destroy
// their own. Reports raised during a test are gathered in a local ReportLog, so a case can demand
// silence or an exact list of numbers. The environment runs OSinit before the first test, because
// some checks read report texts.
struct Runtime : ::testing::Environment {
  void SetUp() override { OSinit(kit::sourceDataDir().c_str()); }
};
// The variable exists only so that its initialiser registers the environment before the tests
// start. GoogleTest takes ownership of the object, so it must not be deleted here.
const auto *runtime = ::testing::AddGlobalTestEnvironment(new Runtime);

// The result is copied into the returned string before the local buffer goes away.
std::string eval(const std::string &text) {
  char out[SCR_VALUE_MAX];
  return SCReval(SCRgetInterpreter(), out, sizeof out, text.c_str());
}

struct Case {
  const char *text;
  const char *expected;
};

// One log covers the whole table, so a single report from any case fails the final check. The
// message there reads reports[0] only when that check fails, which is when the list has an entry.
void expectAll(const std::vector<Case> &cases) {
  kit::ReportLog reports;
  for (const Case &c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
  EXPECT_TRUE(reports.reports.empty()) << reports.reports[0].text;
}

TEST(ScriptCatalogue, AllNamesInOrderWithTheirRanges) {
  const char *order =
      "@ ATTR INHERITEDATTR ATTRS $ ENV PLATFORM BOOKNAME DIR RESOLVEPUBLICID VAR DATE ME ROOT "
      "LAST FIRSTNONCHILD NCHILDREN PARENT ANCESTOR NEAREST CHILD TYPECHILD LSISTER LBROTHER "
      "LSIBLING RSISTER RBROTHER RSIBLING NCHILD ATTRCHILD CHILDREN RSIBLINGS PARENTS ANCESTORS "
      "SIBLINGS LSIBLINGS TEI CALSCOLSPEC TABLEINFO TAG QTAG CONTENT CNUM ABSCNUM CHILDNUM GCNUM "
      "ISFIRST ISLAST ISABSFIRST ISABSLAST NOT ISEMPTY ISNULL ISTRUE ISNUMBER AND OR XOR "
      "CONTAINS EQ LT LE GT GE NE IF SWITCH ARG LENGTH INDEX SUBSTR LEFT RIGHT TOLOWER TOUPPER "
      "TRANSLATE REVERSE STRIP CHANGE JOIN CAT DJOIN DCAT CHAR CODE PAGENUM IGNORECASE MAPCHAR "
      "MAPWORD PICKCHAR PICKWORD COUNTCHAR COUNTWORD WORDS WORD WORDINDEX WORDNUMBER "
      "OFFSETOFWORDN GAMUT TOKEN UNIQWORD SORTWORD QUERY SEARCH IDMATCH QUERYEXACT FCONTENTS "
      "READFILE FILE FORMAT ADD SUM SUB SUBT MULT DIV MOD AVG MIN MAX RAND SRAND TOPOINTS "
      "POINTS TRUNC INT ABS NABS INCR DECR LOG EXP COMPOUND ANNUITY PAYMENT EVAL ENTIFY TEIGEN "
      "HYTIMEGEN";
  // Names are split at blanks, so a literal that lost its trailing blank would fuse two names. The
  // count check catches that before the lists are compared.
  std::istringstream words(order);
  std::vector<std::string> expected;
  for (std::string w; words >> w;) expected.push_back(w);
  ASSERT_EQ(expected.size(), 139u);
  std::vector<std::string> got;
  for (const ScriptCatalogueEntry &e : SCRcatalogue()) got.push_back(e.name);
  EXPECT_EQ(got, expected);

  // A sample of the ranges and levels.
  struct Row {
    const char *name;
    // The level is the volatility scale: TAG has 1 here, and evaluating TAG() alone makes
    // SCRgetVolatility return 1. EVAL has -1 because its level comes from the text it evaluates.
    int min, max, level;
  };
  for (const Row &r : {Row{"ATTR", 1, 2, 3}, Row{"PLATFORM", 0, -1, 0}, Row{"TAG", 0, 1, 1},
                       Row{"SWITCH", 5, 99, 0}, Row{"MAPCHAR", 3, 4, -1}, Row{"EVAL", 1, 1, -1},
                       Row{"DATE", 0, 1, 2}, Row{"HYTIMEGEN", 0, 3, 3}, Row{"JOIN", 0, 999, 0}}) {
    // Without this flag a name missing from the catalogue would pass, since no comparison would
    // run for it.
    bool found = false;
    for (const ScriptCatalogueEntry &e : SCRcatalogue()) {
      if (std::string(e.name) != r.name) continue;
      found = true;
      EXPECT_EQ(e.minArgs, r.min) << r.name;
      EXPECT_EQ(e.maxArgs, r.max) << r.name;
      EXPECT_EQ(e.level, r.level) << r.name;
    }
    EXPECT_TRUE(found) << r.name;
  }
}

// The loop checks one direction only: a row must be catalogued, but a catalogued name without a
// row goes unnoticed. The explicit list below closes that gap for the logic and element families.
TEST(ScriptCatalogue, TopicRowsAreCataloguedOnceAndRegistered) {
  std::set<std::string> catalogue;
  for (const ScriptCatalogueEntry &e : SCRcatalogue()) catalogue.insert(e.name);
  std::set<std::string> rows;
  ScriptInterpreter *in = SCRnew();
  ASSERT_NE(in, nullptr);
  SCRaddBuiltins(in);
  for (auto topic : {SCRlogicBuiltins(), SCRelementBuiltins(), SCRtextBuiltins(),
                     SCRnumberBuiltins(), SCRtableBuiltins()}) {
    for (const ScriptBuiltin &b : topic) {
      EXPECT_TRUE(catalogue.count(b.name)) << b.name;
      // The set spans the topics, so a name listed in two different topics fails as well as one
      // repeated within a topic.
      EXPECT_TRUE(rows.insert(b.name).second) << b.name << " twice";
      EXPECT_EQ(SCRisFunction(in, b.name), 1) << b.name;
    }
  }
  // The logic and element families are complete except the query functions.
  for (const char *name :
       {"NOT", "ISEMPTY", "ISNULL", "ISTRUE", "ISNUMBER", "AND", "OR", "XOR", "CONTAINS", "EQ",
        "LT", "LE", "GT", "GE", "NE", "IF", "SWITCH", "ARG", "EVAL", "@", "ATTR",
        "INHERITEDATTR", "ATTRS", "BOOKNAME", "DIR", "ME", "ROOT", "LAST", "FIRSTNONCHILD",
        "NCHILDREN", "PARENT", "ANCESTOR", "NEAREST", "CHILD", "TYPECHILD", "LSISTER", "LBROTHER",
        "LSIBLING", "RSISTER", "RBROTHER", "RSIBLING", "NCHILD", "ATTRCHILD", "CHILDREN",
        "RSIBLINGS", "PARENTS", "ANCESTORS", "SIBLINGS", "LSIBLINGS", "TEI", "CALSCOLSPEC", "TAG",
        "QTAG", "CONTENT", "CNUM", "ABSCNUM", "CHILDNUM", "GCNUM", "ISFIRST", "ISLAST",
        "ISABSFIRST", "ISABSLAST", "TEIGEN", "HYTIMEGEN"})
    EXPECT_EQ(SCRisFunction(in, name), 1) << name;
  SCRdestroy(in);
}

// Empty text, "false" in any case, and numeric text of value zero are false. A sign, an exponent
// or a hex prefix fails the number test, so -0 and 0x0 are ordinary non-empty text and therefore
// true.
TEST(ScriptLogic, TruthAndNumberTest) {
  expectAll({
      {"NOT()", "TRUE"},       {"NOT(0)", "TRUE"},     {"NOT(0.00)", "TRUE"},
      {"NOT(' ')", "TRUE"},    {"NOT(.)", "TRUE"},     {"NOT(false)", "TRUE"},
      {"NOT(False)", "TRUE"},  {"NOT(FALSE)", "TRUE"}, {"NOT(-0)", "FALSE"},
      {"NOT(0x0)", "FALSE"},   {"NOT(no)", "FALSE"},   {"NOT(1)", "FALSE"},
      {"NOT(falsehood)", "FALSE"},
      {"ISTRUE(x)", "TRUE"},   {"ISTRUE(0 0)", "FALSE"}, {"ISTRUE(1.2.3)", "TRUE"},
      {"ISEMPTY()", "TRUE"},   {"ISEMPTY(' ')", "FALSE"}, {"ISNULL(a)", "FALSE"},
      {"ISNUMBER()", "TRUE"},  {"ISNUMBER(' 1.5 ')", "TRUE"}, {"ISNUMBER(1.2.3)", "TRUE"},
      {"ISNUMBER(+1)", "FALSE"}, {"ISNUMBER(-5)", "FALSE"}, {"ISNUMBER(1e3)", "FALSE"},
  });
}

// Two operands are compared as numbers only if both pass the number test, otherwise as text.
// LT(-5,-10) is thus decided by "5" against "1" and is false. Empty counts as the number 0, and a
// true third argument makes the comparison case-sensitive.
TEST(ScriptLogic, OperandsAndComparisons) {
  expectAll({
      {"AND(1,x)", "TRUE"},          {"AND(1,)", "FALSE"},          {"AND(1,0)", "FALSE"},
      {"OR(0,x)", "TRUE"},           {"OR(0,false)", "FALSE"},     {"XOR(1,1)", "FALSE"},
      {"XOR(1,0)", "TRUE"},          {"XOR(,a)", "TRUE"},
      {"CONTAINS(Hello,ELL)", "TRUE"}, {"CONTAINS(Hello,ELL,1)", "FALSE"},
      {"CONTAINS(Hello,ell,1)", "TRUE"}, {"CONTAINS(Hello,ELL,0)", "TRUE"},
      {"CONTAINS(Hello,)", "FALSE"},  {"CONTAINS(,)", "FALSE"},     {"CONTAINS(Hello,,1)", "FALSE"},
      {"EQ(10,9.0)", "FALSE"},       {"EQ(10,10.0)", "TRUE"},      {"EQ(,0)", "TRUE"},
      {"GT(10,9.0)", "TRUE"},        // numeric: as text "10" sorts before "9.0"
      {"LT(-5,3)", "TRUE"},          // as text: "-" before "3"
      {"LT(-5,-10)", "FALSE"},       // as text, not as numbers
      {"EQ(abc,ABC)", "TRUE"},       {"EQ(abc,ABC,1)", "FALSE"},   {"NE(abc,ABC,1)", "TRUE"},
      {"LT(a,B)", "TRUE"},           {"LT(a,B,yes)", "FALSE"},     // strcmp: "B" < "a"
      {"LE(2,2)", "TRUE"},           {"GE(2,3)", "FALSE"},          {"NE(1,1.0)", "FALSE"},
      {"LT(1,1.001)", "TRUE"},
      {"GT(x_,XA)", "TRUE"},         // through the upper-case map: "_" after "A"
  });
  // The difference in single precision: 1e-50 is 0 there, though not in
  // double precision (so the value itself is true).
  const std::string tiny = "0." + std::string(49, '0') + "1";
  // Case holds bare pointers, and these strings are temporaries. They live until the end of the
  // full expression, so the table must be built inside the call and not stored first.
  expectAll({
      {("EQ(" + tiny + ",0)").c_str(), "TRUE"},
      {("LT(0," + tiny + ")").c_str(), "FALSE"},
      {("ISTRUE(" + tiny + ")").c_str(), "TRUE"},
  });
}

// ARG counts from 1, or from the end when negative, and returns that value even if empty. A
// selector of zero, out of range or not a number picks the first true value instead: ARG(4,,b,c)
// skips the empty one and gives b. In the last EVAL case the doubled quotes vanish, so the inner
// text is EVAL(NOT(1)).
TEST(ScriptLogic, IfSwitchArgEval) {
  expectAll({
      {"IF(1,yes,no)", "yes"},
      {"IF(0,yes,no)", "no"},
      {"IF(false,yes,)", ""},
      {"SWITCH(b,a,1,b,2,DEFAULT,9)", "2"},
      {"SWITCH(B,a,1,b,2,default,9)", "2"},
      {"SWITCH(z,a,1,b,2,DEFAULT,9)", "9"},
      {"SWITCH(z,a,1,b,2,,9)", "9"},
      {"ARG(0,,0,x)", "x"},
      {"ARG(-1,a,b,c)", "c"},
      {"ARG(-3,a,b,c)", "a"},
      {"ARG(2,a,b,c)", "b"},
      {"ARG(3,a,b,c)", "c"},
      {"ARG(-3,,b,c)", ""},
      {"ARG(4,,b,c)", "b"},
      {"ARG(-4,,,0)", ""},
      {"ARG(x,,q)", "q"},
      {"EVAL('IF(1,a,b)')", "a"},
      {"EVAL(IF\\(1\\,a\\,b\\))", "a"},  // the text the first pass produced
      {"EVAL('EVAL(''NOT(1)'')')", "FALSE"},
  });
}

// A DEFAULT pair is recognised at the end even when the count is even. In
// SWITCH(q,a,1,b,DEFAULT,9) the last two arguments form it, leaving a,1 and a lone b, so q gives 9
// and b gives nothing.
TEST(ScriptLogic, SwitchReports) {
  kit::ReportLog reports;
  struct R {
    const char *text, *expected;
    std::vector<int> numbers;
  };
  for (const R &r : {
           R{"SWITCH(b,a,1,b)", "", {4355}},      // too few: pairs only, b without result
           R{"SWITCH(a,a,1,b)", "1", {4355}},
           R{"SWITCH(q,a,1,b,2)", "", {4357}},    // no DEFAULT pair: all pairs
           R{"SWITCH(b,a,1,b,2)", "2", {4357}},
           R{"SWITCH(b,a,1,b,DEFAULT,9)", "", {4357}},  // even count: b has no result
           R{"SWITCH(q,a,1,b,DEFAULT,9)", "9", {4357}},
       }) {
    reports.clear();
    EXPECT_EQ(eval(r.text), r.expected) << r.text;
    EXPECT_EQ(reports.numbers(), r.numbers) << r.text;
  }
}

// Missing arguments act as empty and surplus ones are ignored, so the result stays defined. EQ(a)
// compares "a" with empty text.
TEST(ScriptLogic, CountOutsideTheRangeIsReportedAndTheFunctionRuns) {
  kit::ReportLog reports;
  EXPECT_EQ(eval("IF(1,a)"), "a");
  ASSERT_EQ(reports.numbers(), std::vector<int>{4355});
  EXPECT_NE(reports.reports[0].text.find("IF got 2 arguments; it takes 3 to 3"), std::string::npos)
      << reports.reports[0].text;
  reports.clear();
  EXPECT_EQ(eval("NOT(1,2)"), "FALSE");
  EXPECT_EQ(reports.numbers(), std::vector<int>{4355});
  reports.clear();
  EXPECT_EQ(eval("EQ(a)"), "FALSE");  // b defaults to empty
  EXPECT_EQ(reports.numbers(), std::vector<int>{4355});
}

TEST(ScriptLogic, SharedFunctionUnderAFurtherName) {
  kit::ReportLog reports;
  ScriptInterpreter *in = SCRnew();
  ASSERT_NE(in, nullptr);
  for (const ScriptBuiltin &b : SCRlogicBuiltins())
    if (std::string(b.name) == "NOT" || std::string(b.name) == "EQ") {
      // The alias string dies at the end of this block, before the evaluation, so the test relies
      // on SCRaddFunction not keeping this pointer.
      std::string alias = std::string("MY") + b.name;
      ASSERT_EQ(SCRaddFunction(in, alias.c_str(), b.fn), 1);
    }
  char out[SCR_VALUE_MAX];
  // Registration under another name succeeds; the call is what fails, with an empty result and one
  // report each. The brackets make the empty results visible.
  EXPECT_STREQ(SCReval(in, out, sizeof out, "[MYNOT(1)][MYEQ(a,a)]"), "[][]");
  EXPECT_EQ(reports.numbers(), (std::vector<int>{2350, 2350}));
  SCRdestroy(in);
}

// The level of an evaluation is the highest among the functions it called, not the last:
// ATTR(x)TAG() stays at 3. Plain text and unregistered names add nothing.
TEST(ScriptLogic, Volatility) {
  struct V {
    const char *text;
    int level;
  };
  for (const V &v : {V{"IF(1,a,b)", 0}, V{"TAG()", 1}, V{"TAG()NOT(1)", 1}, V{"ATTR(x)TAG()", 3},
                     V{"EVAL('ME()')", 3}, V{"x", 0}, V{"undefined(x)", 0}}) {
    // SCRgetVolatility describes the latest evaluation through this entry point, so it must be
    // read before the next one.
    SCRevalForElement(nullptr, nullptr, nullptr, 0, v.text);
    EXPECT_EQ(SCRgetVolatility(), v.level) << v.text;
  }
}

}  // namespace
