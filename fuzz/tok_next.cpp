/*
** tok_next.cpp
** Fuzz target: the input as a document read token by token with TOKnext,
** as the readers do, then opened a second time on the same tokenizer.
**
** The first byte picks a reader's limits and options (and the name case,
** SHORTTAG, name-group, omission and expand switches); a few elements and
** entities are defined before the parse so that references and undeclared
** tags reach every path. After every token the buffers hold terminated
** texts within their limits, every work buffer has been returned, the
** mode stack is within its bounds, and the parse ends within a bounded
** number of tokens.
*/
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_kit.h"
#include "tok.h"
#include "tokP.h"

namespace {

constexpr int kMaxTokens = 50000;

struct Limits {
  int name, text, attr, aux;
};
// The readers' limits (menus, font map, annotations, stylesheets), small
// sets that cut everything, and large ones with "@" text.
constexpr Limits kLimits[] = {{64, 64, 256, 0}, {256, 1024, 256, 0}, {256, 512, 256, 0},
                              {16, 1024, 1024, 0}, {3, 4, 5, 2}, {1024, 1024, 1024, 300},
                              {0, 1, 1, 0}, {16, 2, 1, 0}};

void _define(Tokenizer *tok) {
  FUZZ_CHECK(_TOK_ENTdefine(tok, "t", nullptr, nullptr, "<b>x&t;</b>", TOK_RN_LITERAL, 'G') == 1);
  FUZZ_CHECK(_TOK_ENTdefine(tok, "s", nullptr, nullptr, "[s]", TOK_RN_SDATA, 'G') == 1);
  FUZZ_CHECK(_TOK_ENTdefine(tok, "p", nullptr, nullptr, "pi>", TOK_RN_PI, 'G') == 1);
  FUZZ_CHECK(_TOK_ENTdefine(tok, "st", nullptr, nullptr, "b", TOK_RN_STARTTAG, 'G') == 1);
  FUZZ_CHECK(_TOK_ENTdefine(tok, "n", "gif", nullptr, "missing.gif", TOK_RN_NDATA, 'G') == 1);
  FUZZ_CHECK(_TOK_ENTdefine(tok, "sub", nullptr, nullptr, "sub.sgm", TOK_RN_SUBDOC, 'G') == 1);
  FUZZ_CHECK(_TOK_ENTdefine(tok, "m", nullptr, nullptr, "(a|b)", TOK_RN_LITERAL, 'P') == 1);
  TOKdefineEmpty(tok, "br");
  TOKdefineCdata(tok, "code", 0);
  TOKdefineCdata(tok, "rc", 1);
}

void _checkToken(Tokenizer *tok, int code, const std::vector<char> &k, const std::vector<char> &t,
                 const std::vector<char> &a, const Limits &l) {
  FUZZ_CHECK(code >= 1 && code <= 32 && code != 6 && code != 7 && code != 8);
  FUZZ_CHECK(std::strlen(k.data()) < static_cast<size_t>(l.name > 0 ? l.name : 1) || l.name == 0);
  FUZZ_CHECK(std::strlen(t.data()) < static_cast<size_t>(l.text > 0 ? l.text : 1) || l.text == 0);
  FUZZ_CHECK(std::strlen(a.data()) < static_cast<size_t>(l.attr > 0 ? l.attr : 1) || l.attr == 0);
  FUZZ_CHECK(tok->workInUse == 0);
  FUZZ_CHECK(tok->modeTop >= 0 && tok->modeTop < TOK_MODE_DEPTH);
  FUZZ_CHECK(tok->stackTop >= 0 && tok->stackTop <= tok->stackCapacity);
  FUZZ_CHECK(tok->msDepth >= 0 && tok->msDepth <= tok->msCapacity);
  FUZZ_CHECK(tok->netCount >= 0);
}

// Reads to the end; the number of tokens.
int _read(Tokenizer *tok, const Limits &l) {
  // One byte more than each limit, so that an overrun shows as a missing
  // terminator rather than going unseen.
  std::vector<char> k(static_cast<size_t>(l.name) + 1, 'K'), t(static_cast<size_t>(l.text) + 1, 'T'),
      a(static_cast<size_t>(l.attr) + 1, 'A');
  long offset = 0;
  for (int n = 0; n < kMaxTokens; ++n) {
    int code = TOKnext(tok, k.data(), t.data(), a.data(), &offset);
    if (code == TOK_END) return n;
    _checkToken(tok, code, k, t, a, l);
    FUZZ_CHECK(offset >= 0);
  }
  FUZZ_CHECK(!"no end of document");
  return kMaxTokens;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzkit::quietRuntime();
  if (size < 2) return 0;
  const uint8_t knobs = data[0], more = data[1];
  std::string path = fuzzkit::writeFile("doc.sgm", data + 2, size - 2);
  const Limits &l = kLimits[knobs & 7];
  Tokenizer *tok = TOKnew(l.name, l.text, l.attr, l.aux);
  FUZZ_CHECK(tok != nullptr);
  TOKsetOption(tok, TOK_OPT_QUALIFIED, knobs & 8);
  TOKsetOption(tok, TOK_OPT_RE_SPACE, knobs & 16);
  TOKsetOption(tok, TOK_OPT_TAB_SPACE, knobs & 16);
  TOKsetOption(tok, TOK_OPT_STRIP_LEADING, !(knobs & 32));
  TOKsetOption(tok, TOK_OPT_TRAILING_SPACE, !(knobs & 32));
  TOKsetOption(tok, TOK_OPT_SHORTTAG, !(knobs & 64));
  TOKsetOption(tok, TOK_OPT_NAME_GROUPS, knobs & 128);
  TOKsetOption(tok, TOK_OPT_ANY_SUBELEMENT, !(more & 1));
  TOKsetOption(tok, TOK_OPT_REPORT_IMPLIED, more & 2);
  TOKsetOption(tok, TOK_OPT_OMIT_QUIET, more & 4);
  TOKsetOption(tok, TOK_OPT_NAMECASE_ENTITY, more & 8);
  TOKsetOption(tok, TOK_OPT_NAMECASE_GENERAL, !(more & 16));
  TOKsetOption(tok, TOK_OPT_REPORT_UNDECLARED, more & 32);
  TOKsetOption(tok, TOK_OPT_AT_PI, !(more & 64));
  if (more & 128) {
    TOKsetExpand(tok, TOK_RN_NDATA, 0);
    TOKsetExpand(tok, TOK_RN_SDATA, 0);
    TOKsetExpand(tok, TOK_RN_LITERAL, 0);
  }
  TOKsetSearchDirs(tok, fuzzkit::tempDir().c_str(), nullptr, nullptr);
  _define(tok);
  for (int pass = 0; pass < 2; ++pass) {
    // The second pass reads the same file again, as the virtual-document
    // reader does: the definitions and the prolog flags stay.
    if (!TOKopen(tok, path.c_str())) break;
    _read(tok, l);
    FUZZ_CHECK(TOKclose(tok) == 1);
    FUZZ_CHECK(TOKgetDepth(tok) == 0);
  }
  TOKdestroy(tok);
  return 0;
}
