/*
** tokkit.h
** What the tokenizer tests share: a sandbox with the shipped message texts,
** a report log, documents written into the working directory, and direct
** access to the reading layer and scanners.
*/
#ifndef ORVEX_TOKKIT_H
#define ORVEX_TOKKIT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "err.h"
#include "kit.h"
#include "reports.h"
#include "tok.h"
#include "tok.msg"
#include "tokP.h"

namespace tokkit {

class TokTest : public kit::SandboxTest {
 protected:
  void SetUp() override {
    kit::SandboxTest::SetUp();
    errorsFile = kit::sourceDataDir() + "/config/C/errors.txt";
    ASSERT_EQ(ERRsetErrorFile(errorsFile.c_str()), 0);
  }
  void TearDown() override {
    TOKdestroy(tok);
    tok = nullptr;
  }

  // A tokenizer with the limits; the fixture destroys it.
  Tokenizer *make(int nameLimit = 64, int textLimit = 1024, int attrLimit = 256, int auxLimit = 0) {
    TOKdestroy(tok);
    tok = TOKnew(nameLimit, textLimit, attrLimit, auxLimit);
    return tok;
  }

  // Writes a document into the working directory and opens it.
  bool open(const std::string &content, const std::string &name = "doc.sgm") {
    if (!tok) make();
    tmp.write("work/" + name, content);
    return TOKopen(tok, name.c_str()) == 1;
  }

  // Reads every character left with the reader's next, ends of nested
  // entities stepped over.
  std::string readRest() {
    std::string out;
    for (;;) {
      int c = _TOKnext(tok);
      if (c == TOK_EOF) break;
      if (c == TOK_EOE) continue;
      out += static_cast<char>(c);
    }
    return out;
  }

  // The numbers reported, in order; the context text that follows each
  // report of the module "Tok" is not counted again.
  std::vector<int> reported() const {
    std::vector<int> out;
    for (const kit::Report &r : log.reports)
      if (r.text.rfind("  ", 0) != 0) out.push_back(r.number);
    return out;
  }

  // How many reports carried the number.
  int count(int number) const {
    const std::vector<int> n = reported();
    return static_cast<int>(std::count(n.begin(), n.end(), number));
  }

  // The context text of the last report of number ("" when none).
  std::string contextOf(int number) const {
    std::string found;
    for (size_t i = 0; i + 1 < log.reports.size(); ++i)
      if (log.reports[i].number == number && log.reports[i + 1].number == number &&
          log.reports[i + 1].text.rfind("  ", 0) == 0)
        found = log.reports[i + 1].text;
    return found;
  }

  // Puts an element on the open-element stack as the token loop does.
  void enter(const char *name, ElementDef *def = nullptr) {
    ASSERT_LT(tok->stackTop, tok->stackCapacity);
    OpenElement &e = tok->stack[tok->stackTop++];
    e = OpenElement{};
    e.name = name;
    e.def = def;
  }

  std::string errorsFile;
  kit::ReportLog log;
  Tokenizer *tok = nullptr;
};

}  // namespace tokkit

#endif
