/*
** script_screval_test.cpp
** The screval tool: one expression for a node of a book, one line out.
*/
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "etkit.h"

namespace {

// The status is the tool's exit code, or -1 if it could not be started or did not exit normally.
struct ToolRun {
  int status;
  std::string out;
};

// Runs screval with the arguments (each quoted for the shell).
ToolRun screval(const std::vector<std::string> &args) {
  std::string cmd = "'" + kit::binaryDir() + "/tools/screval/screval'";
  for (const std::string &a : args) {
    std::string q;
    // A single quote cannot be escaped inside single quotes, so each one closes the string, adds
    // an escaped quote and opens it again: a'b becomes 'a'\''b'.
    for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    cmd += " '" + q + "'";
  }
  // Error messages are discarded, leaving just standard output to compare.
  cmd += " 2>/dev/null";
  ToolRun r{-1, ""};
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Writes the sample book to disk for each test, because the tool runs as a separate process and
// opens it by collection and name.
class Screval : public etkit::BookTest {
 protected:
  void SetUp() override {
    etkit::BookTest::SetUp();
    std::string error;
    ASSERT_TRUE(s.book.write(dir("sample"), {}, &error)) << error;
  }
  etkit::Sample s;
};

// To keep the value on one line the tool writes a newline as backslash and n and doubles each
// backslash. The literals here are escaped once more for C++, so "\\n" means those two characters
// and the final "\n" is the real line end.
TEST_F(Screval, PrintsTheValueOnOneLine) {
  struct Case {
    const char *node, *expr, *out;
  };
  for (const Case &c : {
           Case{"21", "CNUM() of TAG(PARENT())", "3 of LIST\n"},
           Case{"22", "ME()", "21\n"},  // a text node stands for its element
           Case{"13", "IF(EQ(ATTR(id),s2),yes,no)", "yes\n"},
           Case{"1", "no call, \\ kept", "no call, \\\\ kept\n"},
           Case{"13", "HYTIMEGEN(21,OMITTAG,x)",
                "<nameloc id='x.1'><nmlist element nobnames>s2</nameloc>\\n"
                "<treeloc id='x.2' locsrc='x.1'>\\n<marklist>2 3 </>\\n</>\n"},
       }) {
    ToolRun r = screval({coll(), "sample", c.node, c.expr});
    EXPECT_EQ(r.status, 0) << c.expr;
    EXPECT_EQ(r.out, c.out) << c.expr;
  }
}

// Exit code 1 stands for a book that cannot be opened. Code 2 stands for bad arguments: a node
// that is not a number, a negative node or a missing expression.
TEST_F(Screval, Failures) {
  EXPECT_EQ(screval({coll(), "missing", "1", "ME()"}).status, 1);
  EXPECT_EQ(screval({coll(), "sample", "x1", "ME()"}).status, 2);
  EXPECT_EQ(screval({coll(), "sample", "-1", "ME()"}).status, 2);
  EXPECT_EQ(screval({coll(), "sample", "1"}).status, 2);
  // The stray parenthesis is dropped and the rest evaluated: x, then ME() for node 4.
  ToolRun r = screval({coll(), "sample", "4", "x)ME()"});  // reported, still evaluated
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "x4\n");
}

}  // namespace
