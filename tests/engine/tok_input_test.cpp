/*
** tok_input_test.cpp
** Input sources: windows refilled across their borders, peeking and
** pushing back, NUL and Ctrl-Z, entities opened inside one another, the
** self-reference refusal, "#DEFAULT", bracketed entities and echo copies.
*/
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "os.h"
#include "tokkit.h"

namespace {

using tokkit::TokTest;

// A document of n bytes whose every byte tells its offset apart from its
// neighbours', with line ends in between.
std::string patterned(size_t n) {
  std::string s = "<";
  // Apart from the line ends, bytes run from '!' (33) to 'z' (122), in steps of 7 modulo 90: i = 1
  // gives 33 + 7 = 40, a '('. NUL, Ctrl-Z, blanks and 0x7f therefore never occur, and the tests
  // below rely on that.
  for (size_t i = 1; s.size() < n; ++i) s += (i % 37 == 0) ? '\n' : static_cast<char>('!' + (i * 7) % 90);
  return s;
}

TEST_F(TokTest, RefillsAreByteExact) {
  // Sizes one below, at and one above 256 and 512, so that an error of one at those borders loses
  // or doubles a byte and the comparison sees it.
  for (size_t size : {1u, 255u, 256u, 257u, 511u, 512u, 513u, 1000u, 5000u}) {
    SCOPED_TRACE(size);
    make();
    std::string content = patterned(size);
    ASSERT_TRUE(open(content));
    EXPECT_EQ(readRest(), content);
    EXPECT_EQ(TOKgetCharCount(tok), static_cast<long>(size));
    long line = 0;
    TOKgetPosition(tok, nullptr, nullptr, &line);
    EXPECT_EQ(line, 1 + static_cast<long>(std::count(content.begin(), content.end(), '\n')));
    EXPECT_EQ(_TOKnext(tok), TOK_EOF);  // the end stays the end
    EXPECT_EQ(_TOKpeek(tok, 1), TOK_EOF);
  }
  EXPECT_TRUE(reported().empty());
}

TEST_F(TokTest, PeekAndMatchAcrossWindowBorders) {
  std::string content = patterned(3000);
  ASSERT_TRUE(open(content));
  // Offset of the next unread byte. The loop runs only while more than 300 bytes are left, which
  // keeps the longest look-ahead of 256 inside the text.
  size_t pos = 0;
  // Steps of changing length so that look-aheads of 1..256 straddle refills.
  for (int step = 1; pos + 300 < content.size(); step = step % 97 + 13) {
    for (int n : {1, 2, 100, 255, 256}) {
      // Peeking counts from 1, so n = 1 is content[pos]. The cast gives the non-negative value the
      // reader returns, apart from the negative end codes.
      ASSERT_EQ(_TOKpeek(tok, n), static_cast<unsigned char>(content[pos + n - 1])) << pos << " " << n;
    }
    // Matching counts from 0, unlike peeking: offset 200 is content[pos + 200].
    EXPECT_TRUE(_TOKmatchAt(tok, 200, content.substr(pos + 200, 20).c_str(), nullptr));
    // Nineteen right bytes and a wrong last one. 0x7f is not among the bytes of patterned(), so
    // this matches only if the comparison stops too early.
    EXPECT_FALSE(_TOKmatchAt(tok, 200, (content.substr(pos + 200, 19) + "\x7f").c_str(), nullptr));
    // Reading the very bytes that were peeked at shows that looking ahead consumed nothing.
    for (int i = 0; i < step; ++i) ASSERT_EQ(_TOKnext(tok), static_cast<unsigned char>(content[pos++]));
  }
  // Beyond the look-ahead limit nothing is matched.
  EXPECT_FALSE(_TOKmatchAt(tok, 250, "0123456789", nullptr));
  // The match above would have needed 250 + 10 = 260 characters; it fails quietly, whereas a peek
  // out of range is reported.
  EXPECT_TRUE(reported().empty());
  long before = TOKgetCharCount(tok);
  // The range of a peek is 1 to 256. On either side of it the answer is TOK_EOF with a 6502, so
  // that TOK_EOF does not mean the input has ended.
  EXPECT_EQ(_TOKpeek(tok, 257), TOK_EOF);
  EXPECT_EQ(_TOKpeek(tok, 0), TOK_EOF);
  EXPECT_EQ(count(6502), 2);
  EXPECT_EQ(TOKgetCharCount(tok), before);
}

TEST_F(TokTest, PushBackIsReadAgain) {
  std::string content = patterned(1200);
  ASSERT_TRUE(open(content));
  // Consumes offsets 0 to 510, which makes content[510] the last byte read.
  for (int i = 0; i < 511; ++i) _TOKnext(tok);
  // Back over a window refill, three characters.
  ASSERT_EQ(_TOKpushBack(tok, content[510]), 1);
  // Bytes go back in the reverse order of reading; after the third one the next read starts at
  // content[508].
  ASSERT_EQ(_TOKpushBack(tok, content[509]), 1);
  ASSERT_EQ(_TOKpushBack(tok, content[508]), 1);
  // Pushing back lowers the count: 511 read less 3 returned.
  EXPECT_EQ(TOKgetCharCount(tok), 508);
  long offset = 0;
  TOKgetPosition(tok, nullptr, &offset, nullptr);
  EXPECT_EQ(offset, 508);
  EXPECT_EQ(readRest(), content.substr(508));
  EXPECT_TRUE(reported().empty());
}

TEST_F(TokTest, PushBackIntoAFullWindowIsRefused) {
  ASSERT_TRUE(open(patterned(2000)));
  // Fill the window ahead of the cursor, then push until no room is left.
  ASSERT_GE(_TOKpeek(tok, 256), 0);
  // Nothing has been consumed yet, so these are not characters that were read before: any
  // character is taken while there is room. The 600 only bounds the loop.
  int pushed = 0;
  while (pushed < 600 && _TOKpushBack(tok, 'q')) ++pushed;
  EXPECT_LT(pushed, 600);
  // The loop stops at the first refusal, so exactly one report is due.
  EXPECT_EQ(count(6579), 1);
  for (int i = 0; i < pushed; ++i) ASSERT_EQ(_TOKnext(tok), 'q');
  // The refused character has not overwritten unread text: the document's first byte follows the
  // last 'q'.
  EXPECT_EQ(_TOKnext(tok), '<');
}

TEST_F(TokTest, NulIsReadAsSpace) {
  // The length is given because a string built from the bare literal would stop at the first NUL.
  std::string content("<a>x\0y\0</a>", 11);
  ASSERT_TRUE(open(content));
  EXPECT_EQ(readRest(), "<a>x y </a>");
  // One report for each NUL, not one for each document.
  EXPECT_EQ(count(4592), 2);
}

TEST_F(TokTest, CtrlZEndsTheFileOnlyBeforeSeparators) {
  struct Case {
    std::string content, read;
  };
  const std::string far(900, '\n');  // beyond any look-ahead
  // A Ctrl-Z ends the text only if nothing but Ctrl-Z, blanks, tabs and line ends follows up to
  // the end of the file. One 'y' after 900 line ends is enough to make the Ctrl-Z and everything
  // behind it data. What stands before the Ctrl-Z is kept, as the line end in the second row.
  const Case cases[] = {
      {"<a>x</a>\x1a", "<a>x</a>"},
      {"<a>x</a>\n\x1a\n\n", "<a>x</a>\n"},
      {"<a>x</a>\x1a\x1a \t\x1a", "<a>x</a>"},
      {"<a>\x1a" + far + "\x1a" + far, "<a>"},
      {"<a>\x1a" + far + "y", "<a>\x1a" + far + "y"},
      {"<a>\x1az</a>", "<a>\x1az</a>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.content.size());
    make();
    ASSERT_TRUE(open(c.content));
    EXPECT_EQ(readRest(), c.read);
    // The size is that of the whole file, with the tail that is never read: 12 in the second row,
    // of which 9 characters are delivered.
    EXPECT_EQ(TOKgetEntitySize(tok), static_cast<long>(c.content.size()));
  }
}

TEST_F(TokTest, NestedInternalEntities) {
  ASSERT_TRUE(open("<doc>"));
  // The brackets and the word between them are plain text. Only the explicit _TOK_ENTopen calls
  // open anything, so the test decides at which character the nesting happens.
  ASSERT_EQ(_TOK_ENTdefine(tok, "outer", nullptr, nullptr, "1[inner]2", TOK_RN_LITERAL, 'G'), 1);
  ASSERT_EQ(_TOK_ENTdefine(tok, "inner", nullptr, nullptr, "ab", TOK_RN_LITERAL, 'G'), 1);
  ASSERT_EQ(_TOK_ENTopen(tok, "outer", 'G', nullptr, 1), 1);
  EXPECT_EQ(TOKgetDepth(tok), 2);
  std::string got;
  // Takes "1[", so that "inner]2" is still unread in the outer entity when the inner one is
  // opened.
  for (int i = 0; i < 2; ++i) got += static_cast<char>(_TOKnext(tok));
  ASSERT_EQ(_TOK_ENTopen(tok, "inner", 'G', nullptr, 1), 1);
  const char *name = nullptr;
  EXPECT_EQ(TOKgetPosition(tok, &name, nullptr, nullptr), 1);
  EXPECT_STREQ(name, "inner");
  EXPECT_EQ(TOKgetEntitySize(tok), 2);
  // The document, outer and inner.
  EXPECT_EQ(TOKgetDepth(tok), 3);
  // Peeking never looks past the end of the innermost entity.
  EXPECT_EQ(_TOKpeek(tok, 2), 'b');
  EXPECT_EQ(_TOKpeek(tok, 3), TOK_EOE);
  // Only the document ends with TOK_EOF. An entity's end is a TOK_EOE, after which reading goes on
  // in the entity around it: "1[" is followed by ab, the mark, inner]2, the mark and <doc>.
  for (int c; (c = _TOKnext(tok)) != TOK_EOF;) {
    if (c == TOK_EOE) got += '|';
    else got += static_cast<char>(c);
  }
  EXPECT_EQ(got, "1[ab|inner]2|<doc>");
  EXPECT_EQ(TOKgetDepth(tok), 1);
  EXPECT_TRUE(reported().empty());
}

TEST_F(TokTest, SelfReferenceRefused) {
  ASSERT_TRUE(open("<doc>"));
  ASSERT_EQ(_TOK_ENTdefine(tok, "loop", nullptr, nullptr, "x", TOK_RN_LITERAL, 'G'), 1);
  ASSERT_EQ(_TOK_ENTopen(tok, "loop", 'G', nullptr, 1), 1);
  // The first opening has not been read to its end, so the entity is still open and would contain
  // itself.
  EXPECT_EQ(_TOK_ENTopen(tok, "loop", 'G', nullptr, 1), 0);
  EXPECT_EQ(reported(), std::vector<int>{4516});
  EXPECT_NE(contextOf(4516).find("clause 9.4"), std::string::npos);
  // The refused opening adds no level: the document and one "loop" remain.
  EXPECT_EQ(TOKgetDepth(tok), 2);
  // Also through "#DEFAULT": an undefined name inside "#DEFAULT" is refused.
  ASSERT_EQ(_TOK_ENTdefine(tok, "#DEFAULT", nullptr, nullptr, "d", TOK_RN_LITERAL, 'G'), 1);
  // "nope" is undefined, so "#DEFAULT" is opened in its place. "other" then resolves to the same
  // entity, which is still open, and is refused although the two names differ.
  ASSERT_EQ(_TOK_ENTopen(tok, "nope", 'G', nullptr, 1), 1);
  EXPECT_EQ(_TOK_ENTopen(tok, "other", 'G', nullptr, 1), 0);
  EXPECT_EQ(count(4516), 2);
  // A parameter entity of the same name is another entity.
  ASSERT_EQ(_TOK_ENTdefine(tok, "loop", nullptr, nullptr, "p", TOK_RN_LITERAL, 'P'), 1);
  EXPECT_EQ(_TOK_ENTopen(tok, "loop", 'P', nullptr, 1), 1);
  EXPECT_EQ(count(4516), 2);
}

TEST_F(TokTest, DefaultEntityAndUndefinedNames) {
  ASSERT_TRUE(open("<doc>"));
  // The last argument asks for reports; with 0 the caller learns of the failure from the result
  // alone.
  EXPECT_EQ(_TOK_ENTopen(tok, "missing", 'G', nullptr, 0), 0);
  EXPECT_TRUE(reported().empty());  // not reporting
  EXPECT_EQ(_TOK_ENTopen(tok, "missing", 'G', nullptr, 1), 0);
  EXPECT_EQ(reported(), std::vector<int>{4514});
  // Parameter entities fall back to the parameter table's own "#DEFAULT".
  ASSERT_EQ(_TOK_ENTdefine(tok, "#DEFAULT", nullptr, nullptr, "G", TOK_RN_LITERAL, 'G'), 1);
  ASSERT_EQ(_TOK_ENTdefine(tok, "#DEFAULT", nullptr, nullptr, "P", TOK_RN_LITERAL, 'P'), 1);
  ASSERT_EQ(_TOK_ENTopen(tok, "missing", 'G', nullptr, 1), 1);
  EXPECT_EQ(_TOKnext(tok), 'G');
  // Reading the end closes the entity, so the next one is opened from the document again.
  EXPECT_EQ(_TOKnext(tok), TOK_EOE);
  ASSERT_EQ(_TOK_ENTopen(tok, "missing", 'P', nullptr, 1), 1);
  EXPECT_EQ(_TOKnext(tok), 'P');
}

TEST_F(TokTest, FirstDefinitionStays) {
  ASSERT_NE(make(), nullptr);
  ASSERT_EQ(_TOK_ENTdefine(tok, "e", nullptr, nullptr, "first", TOK_RN_LITERAL, 'G'), 1);
  // A second definition counts as success although it is dropped; the result does not tell a
  // caller which text is in force.
  ASSERT_EQ(_TOK_ENTdefine(tok, "e", nullptr, nullptr, "second", TOK_RN_CDATA, 'G'), 1);
  EXPECT_STREQ(_TOKfindEntity(tok, "e", 'G')->text, "first");
  EXPECT_EQ(_TOKfindEntity(tok, "e", 'P'), nullptr);  // tables are apart
  // Only the document entity is replaced.
  ASSERT_EQ(_TOK_ENTdefine(tok, "#DOCUMENT", nullptr, nullptr, "a.sgm", TOK_RN_SYSTEM, 'S'), 1);
  ASSERT_EQ(_TOK_ENTdefine(tok, "#DOCUMENT", nullptr, nullptr, "b.sgm", TOK_RN_SYSTEM, 'S'), 1);
  // Defined with the letter 'S' and found with 'P': both letters lead to the same table here.
  EXPECT_STREQ(_TOKfindEntity(tok, "#DOCUMENT", 'P')->text, "b.sgm");
  // Option 16 folds entity names.
  TOKsetOption(tok, TOK_OPT_NAMECASE_ENTITY, 1);
  ASSERT_EQ(_TOK_ENTdefine(tok, "Mixed", nullptr, nullptr, "m", TOK_RN_LITERAL, 'G'), 1);
  ASSERT_NE(_TOKfindEntity(tok, "MIXED", 'G'), nullptr);
  // The name is stored folded to upper case, so lookups in either case meet it.
  EXPECT_STREQ(_TOKfindEntity(tok, "mixed", 'G')->name, "MIXED");
  EXPECT_TRUE(reported().empty());
}

TEST_F(TokTest, FailedDefinitionIsReportedAtDestruction) {
  ASSERT_NE(make(), nullptr);
  bool failed = false;
  // Makes a later allocation fail on each round until one falls inside the definition. The name
  // changes every time because a name already defined would be kept and not stored anew.
  for (long nth = 1; nth < 20 && !failed; ++nth) {
    OSfailAllocation(nth);
    int r = _TOK_ENTdefine(tok, ("e" + std::to_string(nth)).c_str(), nullptr, nullptr, "text",
                           TOK_RN_LITERAL, 'G');
    // Switched off before anything else runs, so that only the definition can meet the failure.
    OSfailAllocation(0);
    failed = r == 0;
  }
  ASSERT_TRUE(failed);
  EXPECT_EQ(count(5598), 1);
  // The failure is remembered in the tokenizer: after the 5598 at the definition, a 6530 comes
  // when it is destroyed.
  TOKdestroy(tok);
  // The fixture's pointer must not go on naming a destroyed tokenizer.
  tok = nullptr;
  EXPECT_EQ(count(6530), 1);
}

TEST_F(TokTest, BracketedEntitiesGetTheirDelimiters) {
  struct Case {
    int type;
    const char *text, *read;
  };
  const Case cases[] = {
      {TOK_RN_STARTTAG, "b x=1", "<b x=1>"},
      {TOK_RN_ENDTAG, "b", "</b>"},
      {TOK_RN_MD, "ELEMENT b ANY", "<!ELEMENT b ANY>"},
      {TOK_RN_MS, "IGNORE[x", "<![IGNORE[x]]>"},
      {TOK_RN_LITERAL, "plain", "plain"},
      {TOK_RN_MS, "", "<![]]>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.read);
    // A new tokenizer for each row, since the first definition of "b" would otherwise stay for all
    // of them.
    make();
    ASSERT_TRUE(open("<doc>"));
    ASSERT_EQ(_TOK_ENTdefine(tok, "b", nullptr, nullptr, c.text, c.type, 'G'), 1);
    ASSERT_EQ(_TOK_ENTopen(tok, "b", 'G', nullptr, 1), 1);
    std::string got;
    // Stops at the negative TOK_EOE, before the document's own "<doc>" could be added.
    for (int ch; (ch = _TOKnext(tok)) >= 0;) got += static_cast<char>(ch);
    EXPECT_EQ(got, c.read);
  }
}

TEST_F(TokTest, DtdEntityEntersDeclarationSeparatorMode) {
  ASSERT_TRUE(open("<doc>"));
  ASSERT_EQ(_TOK_ENTdefine(tok, "#DTD", nullptr, nullptr, "<!ENTITY a 'b'>", TOK_RN_LITERAL, 'P'), 1);
  ASSERT_EQ(_TOK_ENTopen(tok, "#DTD", 'P', nullptr, 1), 1);
  EXPECT_EQ(_TOKmode(tok), TOK_M_DS);
  // Reads up to and including the end of the entity, which is what takes the mode off again.
  while (_TOKnext(tok) >= 0) {
  }
  EXPECT_EQ(_TOKmode(tok), TOK_M_CON);
  // Index 0 is the mode the document started with, so nothing was left on the stack.
  EXPECT_EQ(tok->modeTop, 0);
}

TEST_F(TokTest, ExternalEntityThroughTheSearchDirectories) {
  tmp.write("home/part.txt", "from home");
  ASSERT_TRUE(open("<doc>"));
  ASSERT_EQ(_TOK_ENTdefine(tok, "part", nullptr, nullptr, "part.txt", TOK_RN_SYSTEM, 'G'), 1);
  ASSERT_EQ(_TOK_ENTopen(tok, "part", 'G', nullptr, 1), 1);
  std::string got;
  for (int ch; (ch = _TOKnext(tok)) >= 0;) got += static_cast<char>(ch);
  EXPECT_EQ(got, "from home");
  // Not found anywhere: 5511, then every path tried.
  ASSERT_EQ(_TOK_ENTdefine(tok, "gone", nullptr, nullptr, "gone.txt", TOK_RN_SYSTEM, 'G'), 1);
  EXPECT_EQ(_TOK_ENTopen(tok, "gone", 'G', nullptr, 1), 0);
  std::vector<int> r = reported();
  ASSERT_FALSE(r.empty());
  // The summary comes first, then one 6511 for each path that was tried.
  EXPECT_EQ(r.front(), 5511);
  EXPECT_EQ(count(6511), 2);  // the working directory and HOME
}

// Reads the external entity name opened in place, to its end.
std::string readEntity(Tokenizer *tok, const char *name) {
  // A text no test file holds, so a refused opening is not mistaken for an empty entity.
  if (_TOK_ENTopen(tok, name, 'G', nullptr, 1) != 1) return "(not opened)";
  std::string got;
  // The TOK_EOE that stops the loop is consumed too. That closes the entity; without it the next
  // call for the same name would be refused as a self-reference.
  for (int ch; (ch = _TOKnext(tok)) >= 0;) got += static_cast<char>(ch);
  return got;
}

TEST_F(TokTest, ExternalEntityFileLookedForAgainWhenItIsGone) {
  tmp.write("home/part.txt", "from home");
  tmp.write("work/part.txt", "from work");
  ASSERT_TRUE(open("<doc>"));
  ASSERT_EQ(_TOK_ENTdefine(tok, "part", nullptr, nullptr, "part.txt", TOK_RN_SYSTEM, 'G'), 1);
  // The working directory is searched before HOME.
  EXPECT_EQ(readEntity(tok, "part"), "from work");
  tmp.write("work/part.txt", "changed in place");
  EXPECT_EQ(readEntity(tok, "part"), "changed in place");
  // The file found before has gone: the next place of the search has it.
  std::remove((work + "/part.txt").c_str());
  EXPECT_EQ(readEntity(tok, "part"), "from home");
  // A directory of the name is no file: the search goes on past it.
  std::remove((home + "/part.txt").c_str());
  tmp.write("work/part.txt", "back in work");
  EXPECT_EQ(readEntity(tok, "part"), "back in work");
  std::remove((work + "/part.txt").c_str());
  tmp.mkdir("work/part.txt");
  tmp.write("home/part.txt", "home again");
  EXPECT_EQ(readEntity(tok, "part"), "home again");
  EXPECT_TRUE(reported().empty());
  // Gone from everywhere: reported as when it was never found.
  std::remove((home + "/part.txt").c_str());
  // Opened directly and not through readEntity(), as the result itself is checked here.
  EXPECT_EQ(_TOK_ENTopen(tok, "part", 'G', nullptr, 1), 0);
  EXPECT_EQ(count(5511), 1);
}

// A file read well after its last change is kept for the next reference;
// any change to it before that reference is read.
TEST_F(TokTest, ExternalEntityReadAgainAfterEveryChange) {
  const std::string file = tmp.write("work/part.txt", "version one");
  // Long enough for a file just written to count as unchanged for a while, so that its text is
  // kept.
  auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
  settle();
  ASSERT_TRUE(open("<doc>"));
  ASSERT_EQ(_TOK_ENTdefine(tok, "part", nullptr, nullptr, "part.txt", TOK_RN_SYSTEM, 'G'), 1);
  EXPECT_EQ(readEntity(tok, "part"), "version one");
  EXPECT_EQ(readEntity(tok, "part"), "version one");
  // All three versions are 11 bytes long, so the size alone cannot give the change away.
  tmp.write("work/part.txt", "version two");  // the same size
  EXPECT_EQ(readEntity(tok, "part"), "version two");
  // Lets the second version be kept as well, so the replacement below has a stored text to
  // supersede.
  settle();
  EXPECT_EQ(readEntity(tok, "part"), "version two");
  // Replaced by another file of the same size and modification time.
  struct stat old;
  ASSERT_EQ(stat(file.c_str(), &old), 0);
  const std::string other = tmp.write("work/other.txt", "version six");
  // Access time first, then modification time, the order utimensat expects. With both copied, the
  // new file differs from the old one in neither size nor modification time.
  struct timespec times[2] = {old.st_atim, old.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
  ASSERT_EQ(std::rename(other.c_str(), file.c_str()), 0);
  EXPECT_EQ(readEntity(tok, "part"), "version six");
  // A trailing Ctrl-Z is where the text ends, for the text read again too.
  settle();
  tmp.write("work/part.txt", std::string("version 7\x1a\n"));
  EXPECT_EQ(readEntity(tok, "part"), "version 7");
  settle();
  EXPECT_EQ(readEntity(tok, "part"), "version 7");
  EXPECT_TRUE(reported().empty());
}

TEST_F(TokTest, EachDocumentAndSearchContextFindsItsFilesAfresh) {
  tmp.write("home/part.txt", "from home");
  tmp.write("d1/ents/other.txt", "first data directory");
  tmp.write("d2/ents/other.txt", "second data directory");
  ASSERT_TRUE(open("<doc>"));
  ASSERT_EQ(_TOK_ENTdefine(tok, "part", nullptr, nullptr, "part.txt", TOK_RN_SYSTEM, 'G'), 1);
  ASSERT_EQ(_TOK_ENTdefine(tok, "other", nullptr, nullptr, "other.txt", TOK_RN_SYSTEM, 'G'), 1);
  ASSERT_EQ(TOKsetSearchDirs(tok, (tmp.path() + "/d1").c_str(), nullptr, nullptr), 1);
  // Setting a data directory does not take HOME out of the search.
  EXPECT_EQ(readEntity(tok, "part"), "from home");
  EXPECT_EQ(readEntity(tok, "other"), "first data directory");
  ASSERT_EQ(TOKsetSearchDirs(tok, (tmp.path() + "/d2").c_str(), nullptr, nullptr), 1);
  // The same entity was found under d1 a moment ago; changing the directories drops that result.
  EXPECT_EQ(readEntity(tok, "other"), "second data directory");
  // A file earlier in the search order, made before the next document, is
  // the one that document reads; the entity definitions stay.
  tmp.write("work/part.txt", "from work");
  ASSERT_EQ(TOKclose(tok), 1);
  ASSERT_TRUE(open("<doc>", "next.sgm"));
  EXPECT_EQ(readEntity(tok, "part"), "from work");
  EXPECT_TRUE(reported().empty());
}

TEST_F(TokTest, ModeStackLimits) {
  ASSERT_TRUE(open("<doc>"));
  // The document's own mode takes the first place, so one push less than the depth fills the
  // stack.
  for (int i = 1; i < TOK_MODE_DEPTH; ++i) _TOKpushMode(tok, TOK_M_TAG);
  EXPECT_TRUE(reported().empty());
  _TOKpushMode(tok, TOK_M_GRP);  // an eleventh mode
  EXPECT_EQ(reported(), std::vector<int>{6582});
  // The refused mode was not stored, so the same number of pops leads back to the start.
  EXPECT_EQ(_TOKmode(tok), TOK_M_TAG);
  for (int i = 1; i < TOK_MODE_DEPTH; ++i) _TOKpopMode(tok);
  EXPECT_EQ(_TOKmode(tok), TOK_M_CON);
  // Overflow is reported but not fatal; taking off the last mode is, although that mode stays in
  // force.
  EXPECT_EQ(tok->fatal, 0);
  _TOKpopMode(tok);
  EXPECT_EQ(count(6585), 1);
  EXPECT_EQ(tok->fatal, 1);
  EXPECT_EQ(_TOKmode(tok), TOK_M_CON);
}

//----- echo copies

class TokEcho : public TokTest {};

TEST_F(TokEcho, CopiesWhatWasConsumed) {
  std::string echo = tmp.mkdir("echo");
  make();
  ASSERT_EQ(TOKsetOutputDir(tok, echo.c_str(), "first"), 1);
  // No trial file is left in the directory after it has been accepted.
  EXPECT_FALSE(kit::exists(echo + "/TOK_temp"));
  std::string content = patterned(1500);
  ASSERT_TRUE(open(content, "book.sgm"));
  for (int i = 0; i < 700; ++i) _TOKnext(tok);
  // These two characters are already in the copy. Reading them again must not write them twice,
  // and the instruction goes in after character 700, not 698.
  _TOKpushBack(tok, content[699]);
  _TOKpushBack(tok, content[698]);
  ASSERT_EQ(TOKinsertPI(tok, "note"), 1);
  readRest();
  // The copy is read only after the close has finished it.
  TOKclose(tok);
  EXPECT_EQ(kit::readFile(echo + "/book.sgm"),
            content.substr(0, 700) + "<?ZOP:note>" + content.substr(700));
  EXPECT_STREQ(tok->firstTagText, "first");
  EXPECT_TRUE(reported().empty());
}

TEST_F(TokEcho, OutputDirectoryRefusals) {
  std::string echo = tmp.mkdir("echo");
  std::string locked = tmp.mkdir("locked");
  make();
  // The directory is refused, yet the tag text given with it is taken over.
  EXPECT_EQ(TOKsetOutputDir(tok, "", "kept"), 0);
  EXPECT_EQ(reported(), std::vector<int>{6502});
  EXPECT_STREQ(tok->firstTagText, "kept");
  log.clear();
  EXPECT_EQ(TOKsetOutputDir(tok, (tmp.path() + "/absent").c_str(), nullptr), 0);
  EXPECT_EQ(reported(), std::vector<int>{6536});
  // Permission bits do not stop root from writing, so the refusal can only be seen as another
  // user.
  if (geteuid() != 0) {
    chmod(locked.c_str(), 0500);
    log.clear();
    EXPECT_EQ(TOKsetOutputDir(tok, locked.c_str(), nullptr), 0);
    EXPECT_EQ(reported(), std::vector<int>{6536});
    // Write permission is given back so that the directory can be cleaned up.
    chmod(locked.c_str(), 0700);
  }
  ASSERT_EQ(TOKsetOutputDir(tok, echo.c_str(), nullptr), 1);
  log.clear();
  // The directory can be set once for a tokenizer, even if it is the same one, and, as shown
  // below, only before a document is opened.
  EXPECT_EQ(TOKsetOutputDir(tok, echo.c_str(), nullptr), 0);
  EXPECT_EQ(reported(), std::vector<int>{6534});
  make();
  ASSERT_TRUE(open("<a>"));
  log.clear();
  EXPECT_EQ(TOKsetOutputDir(tok, echo.c_str(), nullptr), 0);
  EXPECT_EQ(reported(), std::vector<int>{6535});
  // Without an echo copy nothing is inserted; PIC in the text is refused.
  EXPECT_EQ(TOKinsertPI(tok, "x"), 0);
  log.clear();
  // The text is checked even without an echo copy: a '>' would end the instruction early.
  EXPECT_EQ(TOKinsertPI(tok, "a>b"), 0);
  EXPECT_EQ(reported(), std::vector<int>{4584});
}

}  // namespace
