/*
** tok_object_test.cpp
** Tokenizer object: creation limits, options, expand flags, lifecycle,
** positions, names of codes and the error context.
*/
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "os.h"
#include "tokkit.h"

namespace {

using tokkit::TokTest;

// The first four rows make one limit negative and leave the others at zero, so each of the four
// arguments is checked by itself. The report list is compared as a whole, so a refused call has to
// report 6518 exactly once.
TEST_F(TokTest, NegativeLimitRefused) {
  const int cases[][4] = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, -1}, {INT_MIN, 5, 5, 5}};
  for (const auto &c : cases) {
    log.clear();
    EXPECT_EQ(TOKnew(c[0], c[1], c[2], c[3]), nullptr);
    EXPECT_EQ(reported(), std::vector<int>{6518});
  }
  // Zero is a valid limit, not a refusal: the buffer size then falls back to 1024. This object is
  // made directly with TOKnew, so the test destroys it itself.
  Tokenizer *zero = TOKnew(0, 0, 0, 0);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->bufSize, 1024);
  TOKdestroy(zero);
  // The second argument sets the buffer size, and 5000 is taken over unchanged.
  ASSERT_NE(make(16, 5000, 256, 0), nullptr);
  EXPECT_EQ(tok->bufSize, 5000);
}

TEST_F(TokTest, FailedCreationReleasesEverything) {
  // Each allocation of the creation in turn fails; the sanitizer finds a
  // leak or a double free, the test a half-made object handed out.
  for (long nth = 1; nth < 60; ++nth) {
    log.clear();
    // The argument is the number of the allocation that is to fail, and 0 switches the failure off
    // again.
    OSfailAllocation(nth);
    Tokenizer *t = TOKnew(64, 64, 64, 0);
    OSfailAllocation(0);
    // The first object handed out means that creation needs fewer than nth allocations. Every
    // failure point has then been tried and the loop can stop. The empty log shows that the
    // creation did not swallow a failure on its way.
    if (t) {
      EXPECT_TRUE(log.reports.empty()) << nth;
      TOKdestroy(t);
      break;
    }
    EXPECT_FALSE(log.reports.empty()) << nth;
  }
}

// The two lists are samples of the switches, which read as 1 or 0. Options 64 to 67 hold numbers,
// so their defaults are compared by value.
TEST_F(TokTest, DefaultOptions) {
  ASSERT_NE(make(), nullptr);
  const int on[] = {1, 4, 5, 6, 7, 17, 35};
  const int off[] = {2, 3, 8, 16, 33, 39, 48, 63};
  for (int o : on) EXPECT_EQ(TOKgetOption(tok, o), 1) << o;
  for (int o : off) EXPECT_EQ(TOKgetOption(tok, o), 0) << o;
  EXPECT_EQ(TOKgetOption(tok, 64), 32767);
  EXPECT_EQ(TOKgetOption(tok, 65), 0);
  EXPECT_EQ(TOKgetOption(tok, 66), 128);
  EXPECT_EQ(TOKgetOption(tok, 67), 128);
  EXPECT_TRUE(log.reports.empty());
}

TEST_F(TokTest, OptionsSetAndRefused) {
  ASSERT_NE(make(), nullptr);
  // A switch keeps only on or off: 7 is stored and reads back as 1. The result 1 of the setter
  // means success and not the former value, since option 2 was off before.
  EXPECT_EQ(TOKsetOption(tok, 2, 7), 1);
  EXPECT_EQ(TOKgetOption(tok, 2), 1);
  EXPECT_EQ(TOKsetOption(tok, 17, 0), 1);
  EXPECT_EQ(TOKgetOption(tok, 17), 0);
  EXPECT_EQ(TOKgetOption(tok, 16), 0);  // neighbours untouched
  EXPECT_EQ(TOKgetOption(tok, 35), 1);
  EXPECT_EQ(TOKsetOption(tok, 63, 1), 1);
  EXPECT_EQ(TOKgetOption(tok, 63), 1);
  // Option 65 is numeric and keeps its sign, so the value is not folded to 0 or 1.
  EXPECT_EQ(TOKsetOption(tok, 65, -12), 1);
  EXPECT_EQ(TOKgetOption(tok, 65), -12);
  // Every number outside the option words is refused, not only 0 and 68.
  for (int bad : {0, 68, -1, 69, 1000, INT_MIN, INT_MAX}) {
    log.clear();
    EXPECT_EQ(TOKsetOption(tok, bad, 1), 0) << bad;
    EXPECT_EQ(reported(), std::vector<int>{4580}) << bad;
    log.clear();
    // The getter refuses with -1 because 0 is an ordinary option value, while the setter refuses
    // with 0. The two calls also differ in their report, 4581 against 4580.
    EXPECT_EQ(TOKgetOption(tok, bad), -1) << bad;
    EXPECT_EQ(reported(), std::vector<int>{4581}) << bad;
  }
  // The refused writes all carried the value 1, so the old 32767 shows that none of them landed in
  // the numeric option 64.
  EXPECT_EQ(TOKgetOption(tok, 64), 32767);
}

// Each accepted type goes from on to off and back to on. The last loop relies on this: it expects
// every accepted flag to be on after the refused calls.
TEST_F(TokTest, ExpandFlags) {
  ASSERT_NE(make(), nullptr);
  const int accepted[] = {9, 18, 19, 20, 23, 31, 35, 36, 41, 56, 57};
  for (int type : accepted) {
    EXPECT_TRUE(_TOKexpands(tok, type)) << type;
    EXPECT_EQ(TOKsetExpand(tok, type, 0), 1) << type;
    EXPECT_FALSE(_TOKexpands(tok, type)) << type;
    EXPECT_EQ(TOKsetExpand(tok, type, 1), 1) << type;
    EXPECT_TRUE(_TOKexpands(tok, type)) << type;
  }
  EXPECT_TRUE(log.reports.empty());
  // Types without a flag, inside the reserved numbers or far outside them.
  for (int type : {0, 1, 10, 37, 58, 59, 68, 69, -3, 100000}) {
    log.clear();
    // The refused call tries to clear a flag, so a number mapped by mistake onto an accepted type
    // would be seen as a cleared flag in the final loop.
    EXPECT_EQ(TOKsetExpand(tok, type, 0), 0) << type;
    EXPECT_EQ(reported(), std::vector<int>{6015}) << type;
  }
  // The refused calls changed no flag.
  for (int type : accepted) EXPECT_TRUE(_TOKexpands(tok, type)) << type;
}

// The five calls that return a value each give their failure result, and the count allows one
// report 6501 for each of them. TOKdestroy takes null in silence; a report from it would make the
// count 6.
TEST_F(TokTest, NullTokenizer) {
  EXPECT_EQ(TOKopen(nullptr, "x"), 0);
  EXPECT_EQ(TOKclose(nullptr), 0);
  EXPECT_EQ(TOKsetOption(nullptr, 2, 1), 0);
  EXPECT_EQ(TOKgetOption(nullptr, 2), -1);
  EXPECT_EQ(TOKdefineEmpty(nullptr, "A"), 0);
  TOKdestroy(nullptr);
  EXPECT_EQ(count(6501), 5);
}

TEST_F(TokTest, OpenFailures) {
  struct Case {
    const char *content;
    int report;
  };
  // Input with nothing but separators, or a lone \x1a before the line end, counts as empty and
  // gives 4551. Text in front of the first markup gives 4538, also when blank lines come before
  // it.
  const Case cases[] = {
      {"", 4551},
      {"  \n\n\t ", 4551},
      {"\x1a\n", 4551},
      {"text first <a>", 4538},
      {"\n\n  text", 4538},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.content);
    make();
    log.clear();
    EXPECT_FALSE(open(c.content));
    // Only the presence of the report is required, so further reports for the same failure do not
    // break the test.
    EXPECT_TRUE(log.has(c.report));
    // A failed open has to undo itself: no entity stays on the stack and the tokenizer is not
    // marked open.
    EXPECT_EQ(TOKgetDepth(tok), 0);
    EXPECT_FALSE(tok->open);
    // The context of the report named the clause.
    EXPECT_NE(contextOf(c.report).find("ISO 8879, clause 7"), std::string::npos);
  }
}

TEST_F(TokTest, OpenSkipsLeadingBlankLines) {
  ASSERT_TRUE(open("\n\n   \t\n<a>x</a>"));
  EXPECT_EQ(_TOKpeek(tok, 1), '<');
  const char *name = nullptr;
  long offset = -1, line = -1;
  // The result of the call is the line number, the same value that is stored through the last
  // argument.
  EXPECT_EQ(TOKgetPosition(tok, &name, &offset, &line), 4);
  EXPECT_STREQ(name, "#DOCUMENT");
  EXPECT_EQ(offset, 7);
  EXPECT_EQ(line, 4);
  EXPECT_EQ(TOKgetCharCount(tok), 7);
  EXPECT_EQ(TOKgetEntitySize(tok), 15);
  EXPECT_EQ(TOKgetDepth(tok), 1);
  EXPECT_TRUE(log.reports.empty());
}

TEST_F(TokTest, MissingDocumentReportsEveryPathTried) {
  make();
  // The failure itself is reported as 5511, and 6511 comes once per path tried. A directory lost
  // from the search would show as a count below 5.
  ASSERT_EQ(TOKsetSearchDirs(tok, (tmp.path() + "/data").c_str(), (tmp.path() + "/coll").c_str(), "bk"), 1);
  EXPECT_EQ(TOKopen(tok, "absent.sgm"), 0);
  EXPECT_TRUE(log.has(5511));
  // The working directory, HOME, the book directory and both "ents".
  EXPECT_EQ(count(6511), 5);
  EXPECT_FALSE(tok->open);
}

TEST_F(TokTest, Lifecycle) {
  ASSERT_TRUE(open("<a>one</a>", "one.sgm"));
  log.clear();
  // A second open is refused even for the same file; the document has to be closed first.
  EXPECT_EQ(TOKopen(tok, "one.sgm"), 0);  // already open
  EXPECT_TRUE(log.has(6502));
  EXPECT_EQ(TOKclose(tok), 1);
  EXPECT_EQ(TOKgetDepth(tok), 0);
  const char *name = nullptr;
  // Offset and line start at 5 so that the zeros below prove that the call wrote them. After a
  // close the name is an empty string and not null.
  long offset = 5, line = 5;
  EXPECT_EQ(TOKgetPosition(tok, &name, &offset, &line), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(line, 0);
  // Each output pointer may be null when the caller does not want that value.
  EXPECT_EQ(TOKgetPosition(tok, nullptr, nullptr, nullptr), 0);
  // Open again on another file: the document entity is replaced.
  ASSERT_TRUE(open("<b>two</b>", "two.sgm"));
  EXPECT_EQ(readRest(), "<b>two</b>");
  // Destroyed while open: the sanitizer checks that nothing is left.
}

// Elements can be defined before any document is open. Such entries carry a type but are not
// marked as declared, which lets a later declaration replace them.
TEST_F(TokTest, DefinitionsWithoutDtd) {
  ASSERT_NE(make(), nullptr);
  EXPECT_EQ(TOKdefineEmpty(tok, "menu"), 1);
  EXPECT_EQ(TOKdefineCdata(tok, "code", 0), 1);
  EXPECT_EQ(TOKdefineCdata(tok, "rc", 1), 1);
  ElementDef *menu = _TOKfindElement(tok, "MENU");  // folded by option 17
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->type, TOK_RN_EMPTY);
  EXPECT_TRUE(menu->endOmissible);
  EXPECT_FALSE(menu->declared);
  // The element was made without a declaration, so there is no content model to keep.
  EXPECT_EQ(menu->model, nullptr);
  EXPECT_EQ(_TOKfindElement(tok, "CODE")->type, TOK_RN_CDATA);
  EXPECT_EQ(_TOKfindElement(tok, "RC")->type, TOK_RN_RCDATA);
  EXPECT_TRUE(tok->cdataDeclared);
  EXPECT_EQ(TOKdefineEmpty(tok, ""), 0);
  // Definitions survive closing.
  ASSERT_TRUE(open("<a>"));
  TOKclose(tok);
  EXPECT_NE(_TOKfindElement(tok, "MENU"), nullptr);
}

TEST_F(TokTest, ElementDeclaredTwiceKeepsTheFirst) {
  ASSERT_NE(make(), nullptr);
  // The last argument marks a real declaration. The model text is folded to upper case like the
  // name, so "p" and "P" below are the same element.
  ElementDef *first = _TOKdefineElement(tok, "p", TOK_RN_MODEL, 0, 1, "(#pcdata|b)*", nullptr, nullptr, true);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->model, "(#PCDATA|B)*");
  // The second declaration returns the existing element, reports 4522 and changes nothing: the
  // type stays MODEL although EMPTY was asked for.
  ElementDef *again = _TOKdefineElement(tok, "P", TOK_RN_EMPTY, 0, 0, "EMPTY", nullptr, nullptr, true);
  EXPECT_EQ(again, first);
  EXPECT_EQ(first->type, TOK_RN_MODEL);
  EXPECT_EQ(reported(), std::vector<int>{4522});
  // An element made without a declaration takes the later declaration.
  TOKdefineEmpty(tok, "hr");
  // Here the existing entry came from TOKdefineEmpty, so the declaration wins: the type changes
  // from EMPTY to ANY and the entry is now marked as declared.
  ElementDef *hr = _TOKdefineElement(tok, "hr", TOK_RN_ANY, 0, 0, "ANY", nullptr, nullptr, true);
  EXPECT_EQ(hr->type, TOK_RN_ANY);
  EXPECT_TRUE(hr->declared);
}

// The name functions need no tokenizer. Numbers at and just past the ends of the ranges are tried,
// and each has to give a fallback text.
TEST_F(TokTest, CodeDelimiterAndModeNames) {
  char buf[64];
  EXPECT_STREQ(TOKtokenName(1, buf, sizeof buf), "Start Tag");
  EXPECT_STREQ(TOKtokenName(10, buf, sizeof buf), "End of Document");
  EXPECT_STREQ(TOKtokenName(34, buf, sizeof buf), "Unused Token");
  EXPECT_STREQ(TOKtokenName(0, buf, sizeof buf), "Unknown Token Type");
  EXPECT_STREQ(TOKtokenName(35, buf, sizeof buf), "Unknown Token Type");
  EXPECT_STREQ(TOKdelimName(0, buf, sizeof buf), "No delimiter");
  EXPECT_STREQ(TOKdelimName(9, buf, sizeof buf), "ETAGO");
  EXPECT_STREQ(TOKdelimName(31, buf, sizeof buf), "VI");
  EXPECT_STREQ(TOKdelimName(32, buf, sizeof buf), "Unknown delimiter code 32");
  const char *modes[] = {"CON", "CXT", "DS", "GRP", "LIT", "MD", "PI", "REF", "TAG"};
  // A mode is a single bit, so the nine names belong to 1, 2, 4 and so on up to 256. The value 3
  // has two bits set and is therefore unknown.
  for (int i = 0; i < 9; ++i) EXPECT_STREQ(TOKmodeName(1 << i, buf, sizeof buf), modes[i]);
  EXPECT_STREQ(TOKmodeName(0, buf, sizeof buf), "NONE");
  EXPECT_STREQ(TOKmodeName(3, buf, sizeof buf), "Unknown mode 3");
  char tiny[4];
  // Four bytes hold three characters and the terminator, so "Start Tag" is cut to "Sta".
  EXPECT_STREQ(TOKtokenName(1, tiny, sizeof tiny), "Sta");
}

TEST_F(TokTest, ReservedNames) {
  ASSERT_NE(make(), nullptr);
  EXPECT_STREQ(TOKreservedName(tok, 1), "ANY");
  EXPECT_STREQ(TOKreservedName(tok, 41), "CDATA");
  EXPECT_STREQ(TOKreservedName(tok, 58), "(model)");
  // The look-up by name ignores case. An unknown name gives 0 without a report, unlike an unknown
  // number, which reports 6543.
  EXPECT_EQ(TOKreservedNumber(tok, "cdata"), 41);
  EXPECT_EQ(TOKreservedNumber(tok, "NuTokens"), 55);
  EXPECT_EQ(TOKreservedNumber(tok, "nothing"), 0);
  EXPECT_TRUE(log.reports.empty());
  EXPECT_STREQ(TOKreservedName(tok, 0), "(error)");
  EXPECT_STREQ(TOKreservedName(tok, 59), "(error)");
  EXPECT_EQ(count(6543), 2);
  // The new name is stored in upper case and replaces the old one, so "CDATA" no longer finds
  // number 41.
  EXPECT_EQ(TOKsetReservedName(tok, 41, "texte"), 1);
  EXPECT_STREQ(TOKreservedName(tok, 41), "TEXTE");
  EXPECT_EQ(TOKreservedNumber(tok, "texte"), 41);
  EXPECT_EQ(TOKreservedNumber(tok, "CDATA"), 0);
}

TEST_F(TokTest, WorkBuffers) {
  ASSERT_NE(make(), nullptr);
  char *held[TOK_WORK_SLOTS];
  // Every slot is held at the same time and written to its full length, so a buffer that is too
  // short would be overrun here.
  for (char *&b : held) {
    b = _TOKborrow(tok);
    ASSERT_NE(b, nullptr);
    std::memset(b, 'x', static_cast<size_t>(tok->bufSize));  // each is bufSize bytes
  }
  EXPECT_EQ(tok->workInUse, TOK_WORK_SLOTS);
  // With all slots taken the request is refused with null and report 5598, so a caller has to
  // check the result.
  EXPECT_EQ(_TOKborrow(tok), nullptr);
  EXPECT_TRUE(log.has(5598));
  for (char *b : held) _TOKgiveBack(tok, b);
  EXPECT_EQ(tok->workInUse, 0);
  EXPECT_EQ(tok->work[TOK_WORK_SLOTS - 1], nullptr);  // made on demand, freed when returned
  // The first buffer stays allocated after it is given back, in contrast to the last slot.
  EXPECT_NE(tok->work[0], nullptr);
}

//----- the error context

class TokContext : public TokTest {};

TEST_F(TokContext, ShowsClauseEntityAndTextAroundTheCursor) {
  // Lines of 40 characters: the cursor at 600 lies beyond the first window.
  std::string content = "<doc>\n";
  while (content.size() < 1400) content += "abcdefghijklmnopqrstuvwxyz0123456789\tAB\n";
  ASSERT_TRUE(open(content));
  for (int pos = 0; pos < 600; ++pos) ASSERT_EQ(_TOKnext(tok), static_cast<unsigned char>(content[pos]));
  // The clause is set just before the report that uses it. The report prints it, counts an error
  // and clears it, so it cannot leak into the next report.
  _TOKclause(tok, "9.4");
  ERRreport<4514>(tok->err, "name");
  std::string text = contextOf(4514);
  ASSERT_FALSE(text.empty());
  // Searching backwards from position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(text.rfind("  ISO 8879, clause 9.4\n", 0), 0u) << text;
  long line = 1 + static_cast<long>(std::count(content.begin(), content.begin() + 600, '\n'));
  EXPECT_NE(text.find("  Line " + std::to_string(line) + " of entity '#DOCUMENT'\n"), std::string::npos) << text;
  // Line ends are shown as a reference in the context, while the tab stays as it is. The helper
  // applies the same rule to the expected text.
  auto printable = [](const std::string &s) {
    std::string out;
    for (char c : s) out += c == '\n' ? std::string("&#RS;") : std::string(1, c);
    return out;
  };
  // The context shows 59 characters on each side of the cursor, here positions 541 to 599 and 600
  // to 658.
  std::string before = printable(content.substr(600 - 59, 59));
  std::string after = printable(content.substr(600, 59));
  EXPECT_NE(text.find(before + " <<HERE>> " + after), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(tok->errorCount, 1);
  EXPECT_EQ(tok->clause, nullptr);  // cleared by the report
  // A report without a clause has no clause line and counts no error.
  ERRreport<4592>(tok->err);
  std::string plain = contextOf(4592);
  EXPECT_EQ(plain.rfind("    Line ", 0), 0u) << plain;  // the leading blanks, then the line's own
  EXPECT_EQ(tok->errorCount, 1);
}

TEST_F(TokContext, SurvivesRefillAndNamesEveryOpenEntity) {
  std::string content(700, 'x');
  content[0] = '<';
  ASSERT_TRUE(open(content));
  for (int i = 0; i < 509; ++i) ASSERT_GE(_TOKnext(tok), 0);
  // Unprintable characters in an internal entity, then a refill of the outer window.
  ASSERT_EQ(_TOK_ENTdefine(tok, "inner", nullptr, nullptr, "ab\x01\r\ncd", TOK_RN_LITERAL, 'G'), 1);
  ASSERT_EQ(_TOK_ENTopen(tok, "inner", 'G', nullptr, 1), 1);
  // Four characters are read: a, b, \x01 and the carriage return. The cursor then stands before
  // the line feed, which is why the report shows &#RS; after the marker.
  for (int i = 0; i < 4; ++i) ASSERT_GE(_TOKnext(tok), 0);
  ERRreport<4592>(tok->err);
  std::string text = contextOf(4592);
  EXPECT_NE(text.find("Line 1 of entity 'inner'"), std::string::npos) << text;
  EXPECT_NE(text.find("called from line 1 of entity '#DOCUMENT'"), std::string::npos) << text;
  EXPECT_NE(text.find("ab&#1;&#RE; <<HERE>> &#RS;cd"), std::string::npos) << text;
  // Reading to the end of the inner entity brings the cursor back to the outer one, where 509
  // characters had been read.
  while (_TOKnext(tok) != TOK_EOE) {
  }
  // The outer window refills while the cursor moves on; the 59 characters
  // before the cursor stay visible.
  for (int i = 0; i < 150; ++i) ASSERT_EQ(_TOKnext(tok), 'x');
  ERRreport<4592>(tok->err);
  text = contextOf(4592);
  // After 509 and 150 characters, 659 of the 700 have been read, so 41 remain after the marker
  // instead of the full 59.
  EXPECT_NE(text.find(std::string(59, 'x') + " <<HERE>> " + std::string(41, 'x') + "\n"),
            std::string::npos)
      << text;
}

// The elements are entered by hand and no tag is read, so the flag is set by hand too. The open
// elements are listed from the outermost inwards, separated by commas.
TEST_F(TokContext, QualifiedNameOnceAStartTagWasRead) {
  ASSERT_TRUE(open("<a>"));
  enter("A");
  enter("B");
  ERRreport<4592>(tok->err);
  EXPECT_EQ(contextOf(4592).find("FQGI"), std::string::npos);
  tok->firstStartTag = true;
  ERRreport<4592>(tok->err);
  EXPECT_NE(contextOf(4592).find("\n  FQGI:      A,B\n"), std::string::npos) << contextOf(4592);
}

TEST_F(TokContext, WithoutTokenizerAndInSmallRoom) {
  char buf[256];
  // The context can be built without a tokenizer; line -1 and the name '?' then stand in for the
  // position.
  _TOKcontext(nullptr, nullptr, 4514, buf, sizeof buf);
  EXPECT_NE(std::string(buf).find("Line -1 of entity '?'"), std::string::npos) << buf;
  ASSERT_TRUE(open("<a>"));
  _TOKclause(tok, "9.4");
  // The text is cut to the room given, terminator included: 12 bytes hold at most 11 characters,
  // and a single byte gives an empty string.
  char small[12];
  _TOKcontext(nullptr, tok, 4514, small, sizeof small);
  EXPECT_LT(std::strlen(small), sizeof small);
  EXPECT_EQ(std::string(small).rfind("  ", 0), 0u);
  char one[1];
  _TOKcontext(nullptr, tok, 4514, one, 1);
  EXPECT_EQ(one[0], '\0');
}

}  // namespace
