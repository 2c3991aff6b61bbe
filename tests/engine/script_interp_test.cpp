/*
** script_interp_test.cpp
** The interpreter: tokenising, calls and arguments, registration, the call
** hook, tracing, the context entry points and nested evaluation.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit.h"
#include "os.h"
#include "reports.h"
#include "script.h"
#include "scriptP.h"

namespace {

// Report texts come from the shipped message file.
struct Runtime : ::testing::Environment {
  void SetUp() override { OSinit(kit::sourceDataDir().c_str()); }
};
const auto *runtime = ::testing::AddGlobalTestEnvironment(new Runtime);

// Test functions: their results show how the interpreter cut the call.
void upperFn(char *result, int size, int argc, char **argv) {
  std::string s = argc >= 1 ? argv[1] : "";
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::snprintf(result, static_cast<size_t>(size), "%s", s.c_str());
}

// "[argc|arg1|arg2...]"
void showFn(char *result, int size, int argc, char **argv) {
  std::string s = "[" + std::to_string(argc);
  for (int i = 1; i <= argc; i++) s += std::string("|") + argv[i];
  s += "]";
  std::snprintf(result, static_cast<size_t>(size), "%s", s.c_str());
}

void atFn(char *result, int size, int, char **argv) {
  std::snprintf(result, static_cast<size_t>(size), "<%s:%s>", argv[0], argv[1]);
}

// A fresh interpreter with the test functions only.
class Interp : public ::testing::Test {
 protected:
  void SetUp() override {
    in = SCRnew();
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(SCRaddFunction(in, "toupper", upperFn), 1);
    ASSERT_EQ(SCRaddFunction(in, "SHOW", showFn), 1);
    ASSERT_EQ(SCRaddFunction(in, "@", atFn), 1);
  }
  void TearDown() override { SCRdestroy(in); }
  std::string eval(const std::string &text, int size = SCR_VALUE_MAX) {
    std::vector<char> out(static_cast<size_t>(size), 'x');
    EXPECT_EQ(SCReval(in, out.data(), size, text.c_str()), out.data());
    return out.data();
  }
  ScriptInterpreter *in = nullptr;
  kit::ReportLog reports;
};

struct Case {
  const char *text;
  const char *expected;
  std::vector<int> reports;
};

TEST_F(Interp, TokenizerCases) {
  const Case cases[] = {
      {"plain text, no calls", "plain text, no calls", {}},
      {"UPPER(x)", "UPPER(x)", {}},  // unregistered: echoed upper-case
      {"lower(a, b)", "LOWER(a,b)", {}},
      {"TOUPPER('a,b')", "A,B", {}},
      {"TOUPPER(a\\,b)", "A,B", {}},
      {"a\\nb\\tc\\rd\\qe", "a\nb\tc\rdqe", {}},
      {"SHOW('a\\nb')", "[1|a\\nb]", {}},
      {"x)y", "xy", {2354}},
      {"x)SHOW(a,b)", "x[2|a|b]", {2354}},
      {"TOUPPER(abc", "ABC", {}},
      {"TOUPPER('abc", "ABC", {4356}},
      {"SHOW()", "[1|]", {}},
      {"SHOW(,)", "[2||]", {}},
      {"@(id)", "<@:id>", {}},
      {"a@b", "a@b", {}},
      {"x@(id)y", "x<@:id>y", {}},
      {"see (note)", "SEE(note)", {}},
      {"Chapter 5 (end)", "CHAPTER 5(end)", {}},
      // Digits are no name characters: the name starts after them.
      {"ab5cd(e)", "ab5CD(e)", {}},
      {"x1(y)", "X1(y)", {}},
      {"The toupper(x) end", "The X end", {}},
      // Leading blanks of an argument vanish, trailing ones stay.
      {"SHOW(  a , b )", "[2|a |b ]", {}},
      {"SHOW(' a')", "[1| a]", {}},
      // Innermost first; an argument joins its data and call results.
      {"SHOW(toupper(a)b, c)", "[2|Ab|c]", {}},
      {"SHOW(x toupper(y))", "[1|x Y]", {}},
      {"SHOW(SHOW(a,b),c)", "[2|[2|a|b]|c]", {}},
      // Commas at depth 0 are data; unclosed calls close at the end.
      {"a,b", "a,b", {}},
      {"SHOW(a,SHOW(b", "[2|a|[1|b]]", {}},
      {"f(x))", "F(x)", {2354}},
      {"'it''s'", "its", {}},
      {"\\(x\\)", "(x)", {}},
      {"", "", {}},
  };
  for (const Case &c : cases) {
    reports.clear();
    EXPECT_EQ(eval(c.text), c.expected) << c.text;
    EXPECT_EQ(reports.numbers(), c.reports) << c.text;
  }
}

TEST_F(Interp, LongTextsAreCutNotOverrun) {
  const std::string longData(3000, 'a');
  // Data longer than a token becomes several items; the output keeps the head.
  EXPECT_EQ(eval(longData), longData.substr(0, SCR_VALUE_MAX - 1));
  EXPECT_EQ(eval("0123456789", 5), "0123");
  EXPECT_EQ(eval("SHOW(abc)", 1), "");
  // An argument is at most 1023 characters.
  std::string got = eval("SHOW(" + std::string(2000, 'b') + ")");
  EXPECT_EQ(got.size(), SCR_VALUE_MAX - 1u);
  EXPECT_EQ(got.substr(0, 8), "[1|bbbbb");
  // An unregistered call echoed back is cut to fit as well.
  got = eval("nope(" + std::string(2000, 'c') + ")");
  EXPECT_EQ(got.size(), SCR_VALUE_MAX - 1u);
  EXPECT_EQ(got.substr(0, 6), "NOPE(c");
}

TEST_F(Interp, Registration) {
  EXPECT_EQ(SCRisFunction(in, "TOUPPER"), 1);
  EXPECT_EQ(SCRisFunction(in, "toupper"), 0);  // exact, not upper-cased
  EXPECT_EQ(SCRaddFunction(in, "ToUpper", showFn), 0);
  EXPECT_EQ(reports.numbers(), std::vector<int>{2353});
  EXPECT_NE(reports.reports[0].text.find("TOUPPER"), std::string::npos);
  reports.clear();
  EXPECT_EQ(SCRaddFunction(in, std::string(80, 'N').c_str(), showFn), 0);
  EXPECT_EQ(reports.numbers(), std::vector<int>{2352});
  EXPECT_EQ(SCRaddFunction(in, std::string(79, 'N').c_str(), showFn), 1);
  EXPECT_EQ(SCRaddFunction(in, nullptr, showFn), 0);
  EXPECT_EQ(SCRaddFunction(in, "X", nullptr), 0);
  EXPECT_EQ(SCRaddFunction(nullptr, "X", showFn), 0);
  // Calls are case-insensitive.
  EXPECT_EQ(eval("Show(a)"), "[1|a]");
}

TEST(ScriptGlobal, BuiltinsAreRegisteredAndANameTwiceIsRefused) {
  kit::ReportLog reports;
  ScriptInterpreter *g = SCRgetInterpreter();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(SCRgetInterpreter(), g);
  EXPECT_EQ(SCRaddFunction(g, "attr", showFn), 0);
  ASSERT_EQ(reports.numbers(), std::vector<int>{2353});
  EXPECT_NE(reports.reports[0].text.find("ATTR"), std::string::npos);
  SCRshutdown();
  ScriptInterpreter *again = SCRgetInterpreter();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(SCRisFunction(again, "ATTR"), 1);
}

TEST_F(Interp, ArgumentArrayOutOfMemory) {
  OSfailAllocation(1);
  EXPECT_EQ(eval("a SHOW(x) b"), "a  b");
  OSfailAllocation(0);
  EXPECT_EQ(reports.numbers(), std::vector<int>{6500});
  EXPECT_EQ(eval("SHOW(x)"), "[1|x]");
}

// The call state a function sees while it runs.
ScriptInterpreter *stateOf = nullptr;
void stateFn(char *result, int size, int, char **) {
  const char *name = nullptr;
  int pos = SCRgetCallState(stateOf, &name);
  std::snprintf(result, static_cast<size_t>(size), "%s@%d", name ? name : "null", pos);
}

TEST_F(Interp, CallState) {
  stateOf = in;
  ASSERT_EQ(SCRaddFunction(in, "state", stateFn), 1);
  EXPECT_EQ(eval("ab STATE(x) cd"), "ab STATE@11 cd");
  const char *name = "set";
  EXPECT_EQ(SCRgetCallState(in, &name), 14);  // the text's length after the end
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(SCRgetCallState(nullptr, &name), -1);
  EXPECT_EQ(name, nullptr);
}

struct HookLog {
  std::vector<std::string> calls;
};
void hook(void *arg, const char *name, int argc, char **argv, char *result, int size) {
  auto *log = static_cast<HookLog *>(arg);
  log->calls.push_back(std::string(name) + "/" + std::to_string(argc));
  if (std::strcmp(name, "SHOW") == 0) {
    SCRcallFunction(SCRgetInterpreter(), name, argc, argv, result, size);
  } else {
    std::snprintf(result, static_cast<size_t>(size), "hooked");
  }
}

TEST(ScriptGlobal, CallHookMakesTheCalls) {
  kit::ReportLog reports;
  HookLog log;
  ASSERT_NE(SCRgetInterpreter(), nullptr);
  ASSERT_EQ(SCRaddFunction(SCRgetInterpreter(), "SHOW", showFn), 1);
  SCRsetCallHook(hook, &log);
  char out[SCR_VALUE_MAX];
  SCReval(SCRgetInterpreter(), out, sizeof out, "SHOW(a,NOT(1)) unknown(z)");
  EXPECT_STREQ(out, "[2|a|hooked] UNKNOWN(z)");
  EXPECT_EQ(log.calls, (std::vector<std::string>{"NOT/1", "SHOW/2"}));
  SCRsetCallHook(nullptr, nullptr);
  SCReval(SCRgetInterpreter(), out, sizeof out, "NOT(1)");
  EXPECT_STREQ(out, "FALSE");
  // SCRcallFunction of a name that is not registered.
  char result[8] = "x";
  EXPECT_EQ(SCRcallFunction(SCRgetInterpreter(), "NOPE", 1, nullptr, result, 8), 0);
  EXPECT_STREQ(result, "");
}

TEST_F(Interp, Trace) {
  SCRsetTrace(in, 3);
  testing::internal::CaptureStderr();
  eval("a SHOW(b");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "Token       'a '\n"
            "FuncStart   'SHOW'\n"
            "Token       'b'\n"
            "Reduced     '(unclosed functions)'\n"
            "  Argument  'b'\n"
            "Reducing    'SHOW'\n"
            "Result      '[1|b]'\n");
  SCRsetTrace(in, 1);
  testing::internal::CaptureStderr();
  eval("toupper(q)");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Reducing    'TOUPPER'\nResult      'Q'\n");
  SCRsetTrace(in, 0);
  testing::internal::CaptureStderr();
  eval("toupper(q)");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

//----- context entry points

struct Seen {
  BookHandle *book;
  IndexHandle *index;
  eid element;
  StringPool *vars;
};
std::vector<Seen> seen;
void contextFn(char *result, int size, int, char **) {
  Seen s{};
  SCRgetContext(&s.book, &s.index, &s.element, &s.vars);
  seen.push_back(s);
  std::snprintf(result, static_cast<size_t>(size), "%u", s.element);
}

TEST(ScriptContext, SetForTheEvaluationAndClearedAfter) {
  kit::ReportLog reports;
  seen.clear();
  ASSERT_EQ(SCRaddFunction(SCRgetInterpreter(), "CTX", contextFn), 1);
  // No book: the element is taken as it is.
  auto *fakeIndex = reinterpret_cast<IndexHandle *>(0x10);
  auto *fakeVars = reinterpret_cast<StringPool *>(0x20);
  EXPECT_STREQ(SCRevalForElement(nullptr, fakeIndex, fakeVars, 7, "e=CTX()"), "e=7");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].index, fakeIndex);
  EXPECT_EQ(seen[0].vars, fakeVars);
  BookHandle *b;
  IndexHandle *i;
  eid e;
  StringPool *v;
  SCRgetContext(&b, &i, &e, &v);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(i, nullptr);
  EXPECT_EQ(e, 0u);
  EXPECT_EQ(v, nullptr);
  SCRgetContext(nullptr, nullptr, nullptr, nullptr);  // any out-pointer may be null

  SCRsetContext(nullptr, fakeIndex, 3, nullptr);
  SCRgetContext(nullptr, &i, &e, nullptr);
  EXPECT_EQ(i, fakeIndex);
  EXPECT_EQ(e, 3u);
  SCRsetContext(nullptr, nullptr, 0, nullptr);
}

BookHandle *targetSeen = reinterpret_cast<BookHandle *>(1);
void targetFn(char *result, int, int, char **) {
  targetSeen = SCRcontext().targetBook;
  result[0] = '\0';
}

TEST(ScriptContext, TargetBookOnlyInContextEvaluation) {
  kit::ReportLog reports;
  ASSERT_EQ(SCRaddFunction(SCRgetInterpreter(), "TARGET", targetFn), 1);
  auto *target = reinterpret_cast<BookHandle *>(0x30);
  SCRevalInContext(nullptr, target, nullptr, nullptr, 0, "TARGET()");
  EXPECT_EQ(targetSeen, target);
  EXPECT_EQ(SCRcontext().targetBook, nullptr);
  SCRevalForElement(nullptr, nullptr, nullptr, 0, "TARGET()");
  EXPECT_EQ(targetSeen, nullptr);
}

TEST(ScriptGlobal, TraceLevelOfTheGlobalInterpreter) {
  kit::ReportLog reports;
  ASSERT_NE(SCRgetInterpreter(), nullptr);
  EXPECT_EQ(SCRsetTraceLevel(1), 1);
  testing::internal::CaptureStderr();
  SCRevalForElement(nullptr, nullptr, nullptr, 0, "NOT(1");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Reduced     '(unclosed functions)'\nReducing    'NOT'\nResult      'FALSE'\n");
  SCRsetTraceLevel(0);
}

TEST(ScriptContext, TextWithoutCallIsCopiedUnchanged) {
  kit::ReportLog reports;
  EXPECT_STREQ(SCRevalForElement(nullptr, nullptr, nullptr, 1, "a\\n 'q' x)"), "a\\n 'q' x)");
  EXPECT_TRUE(reports.reports.empty());
  EXPECT_EQ(SCRgetVolatility(), 0);
  std::string longText(2000, 'z');
  EXPECT_EQ(std::strlen(SCRevalForElement(nullptr, nullptr, nullptr, 1, longText.c_str())),
            SCR_VALUE_MAX - 1u);
  EXPECT_STREQ(SCRevalForElement(nullptr, nullptr, nullptr, 1, nullptr), "");
}

// A function that evaluates for another element in the middle of an outer
// evaluation, as the core library may.
void innerFn(char *result, int size, int, char **argv) {
  const char *inner = SCRevalForElement(nullptr, nullptr, nullptr, 99, argv[1]);
  std::snprintf(result, static_cast<size_t>(size), "{%s}", inner);
}

TEST(ScriptContext, NestedEvaluationLeavesTheOuterIntact) {
  kit::ReportLog reports;
  seen.clear();
  ScriptInterpreter *g = SCRgetInterpreter();
  ASSERT_EQ(SCRaddFunction(g, "CTX", contextFn), 1);
  ASSERT_EQ(SCRaddFunction(g, "INNER", innerFn), 1);
  ASSERT_EQ(SCRaddFunction(g, "SHOW", showFn), 1);
  // The outer context is back after the inner evaluation, the outer stack
  // (open SHOW with its first argument) survives it, and the outer text,
  // the previous result in the shared buffer, is read to its end.
  const char *first = SCRevalForElement(nullptr, nullptr, nullptr, 5, "SHOW\\(CTX(),INNER('CTX()'),CTX()\\)");
  EXPECT_STREQ(first, "SHOW(5,{99},5)");
  const char *second = SCRevalForElement(nullptr, nullptr, nullptr, 6, "SHOW(x,INNER('SHOW(in)'),CTX())");
  EXPECT_STREQ(second, "[3|x|{[1|in]}|6]");
  // The previous result as the text.
  char *shared = const_cast<char *>(second);
  std::strcpy(shared, "SHOW(INNER('q'),CTX())");
  EXPECT_STREQ(SCRevalForElement(nullptr, nullptr, nullptr, 8, shared), "[2|{q}|8]");
}

TEST(ScriptContext, VolatilityOfNestedEvaluationJoinsTheOuter) {
  kit::ReportLog reports;
  // ME is of level 3; EVAL's own level is that of the nested text.
  SCRevalForElement(nullptr, nullptr, nullptr, 1, "ME() EVAL('x')");
  EXPECT_EQ(SCRgetVolatility(), 3);
  SCRevalForElement(nullptr, nullptr, nullptr, 1, "EVAL('TAG()')");
  EXPECT_EQ(SCRgetVolatility(), 1);
  SCRevalForElement(nullptr, nullptr, nullptr, 1, "NOT(1)");
  EXPECT_EQ(SCRgetVolatility(), 0);
}

}  // namespace
