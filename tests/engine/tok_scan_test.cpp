/*
** tok_scan_test.cpp
** Recognition per mode with the contextual constraints, the recognition
** order, and the scanners: character data with its record-end rules and
** data options, references, names, literals, groups and skipping.
*/
#include <gtest/gtest.h>

#include <string>

#include "tokkit.h"

namespace {

// Fixture that puts the cursor on any text, runs one scanner there and compares the result, the
// reports and what is left in the input.
class TokScan : public tokkit::TokTest {
 protected:
  // The input stands at text, inside the document entity.
  void at(const std::string &text) {
    // A new tokenizer is made on each call, so entities, definitions, options and modes set before
    // at() are gone and have to be set again after it.
    make();
    // The prefix "<>" is there because opening a document skips leading blank lines and refuses
    // text before the first markup. Once its two characters are read, the input can begin with
    // anything, and the character count stands at 2.
    ASSERT_TRUE(open("<>" + text));
    _TOKnext(tok);
    _TOKnext(tok);
    // The log is emptied last, so that reported() holds only what the scanner under test reports.
    log.clear();
  }
  // Character data into a buffer of n bytes.
  std::string data(int n = 1024, int *stop = nullptr, int *kind = nullptr) {
    // The size handed to the scanner includes the terminator, so n bytes bring at most n - 1
    // characters.
    std::string buf(static_cast<size_t>(n), '\0');
    int k = -1;
    int d = _TOKgrabData(tok, buf.data(), n, &k);
    if (stop) *stop = d;
    if (kind) *kind = k;
    return buf.c_str();
  }
};

//----- recognition

struct Recognition {
  int mode;
  const char *input;
  // Zero means that no delimiter is recognised and the characters are plain data.
  int code;
  int option;  // switched to optionValue first, 0 for none
  int optionValue;
  int report;  // expected report, 0 for none
};

// Many rows come in pairs that differ in one condition. "<a" is a start tag but "< a" and "<1" are
// data, because a name start has to follow. One character can also change its meaning with the
// mode: "&" before a name opens a reference in content and is a connector in a group. Name groups
// without their option are reported in a tag, 4529, but pass silently as data in a reference.
const Recognition kRecognition[] = {
    {TOK_M_CON, "<a>", TOK_D_STAGO, 0, 0, 0},
    {TOK_M_CON, "< a", 0, 0, 0, 0},
    {TOK_M_CON, "<1", 0, 0, 0, 0},
    {TOK_M_CON, "<>", TOK_D_STAGO, 0, 0, 0},
    {TOK_M_CON, "<>", 0, TOK_OPT_SHORTTAG, 0, 4528},
    {TOK_M_CON, "</>", 0, TOK_OPT_SHORTTAG, 0, 4528},
    {TOK_M_CON, "<(a)>", 0, 0, 0, 4529},
    {TOK_M_CON, "<(a)>", TOK_D_STAGO, TOK_OPT_NAME_GROUPS, 1, 0},
    {TOK_M_CON, "</a>", TOK_D_ETAGO, 0, 0, 0},
    {TOK_M_CON, "</ a", 0, 0, 0, 0},
    {TOK_M_CON, "&#65;", TOK_D_CRO, 0, 0, 0},
    {TOK_M_CON, "&#RS;", TOK_D_CRO, 0, 0, 0},
    {TOK_M_CON, "&# ", 0, 0, 0, 0},
    {TOK_M_CON, "&amp;", TOK_D_ERO, 0, 0, 0},
    {TOK_M_CON, "& b", 0, 0, 0, 0},
    {TOK_M_CON, "&(a)x;", 0, 0, 0, 0},
    {TOK_M_CON, "&(a)x;", TOK_D_ERO, TOK_OPT_NAME_GROUPS, 1, 0},
    {TOK_M_CON, "<!DOCTYPE", TOK_D_MDO, 0, 0, 0},
    {TOK_M_CON, "<!--", TOK_D_MDO, 0, 0, 0},
    {TOK_M_CON, "<![", TOK_D_MDO, 0, 0, 0},
    {TOK_M_CON, "<!>", TOK_D_MDO, 0, 0, 0},
    {TOK_M_CON, "<! x", 0, 0, 0, 0},
    {TOK_M_CON, "<?pi>", TOK_D_PIO, 0, 0, 0},
    {TOK_M_CON, "]]>", TOK_D_MSC, 0, 0, 0},
    {TOK_M_CON, "]]x", 0, 0, 0, 0},
    {TOK_M_CON, "/", 0, 0, 0, 0},
    {TOK_M_CON, ">", 0, 0, 0, 0},
    {TOK_M_CON, "%p;", 0, 0, 0, 0},
    {TOK_M_CON, ";", 0, 0, 0, 0},
    {TOK_M_TAG, "/", TOK_D_NET, 0, 0, 0},
    {TOK_M_TAG, ">", TOK_D_TAGC, 0, 0, 0},
    {TOK_M_TAG, "=", TOK_D_VI, 0, 0, 0},
    {TOK_M_TAG, "'v'", TOK_D_LITA, 0, 0, 0},
    {TOK_M_TAG, "<b", TOK_D_STAGO, 0, 0, 0},
    {TOK_M_TAG, "</b", 0, 0, 0, 0},
    {TOK_M_MD, ">", TOK_D_MDC, 0, 0, 0},
    {TOK_M_MD, "--", TOK_D_COM, 0, 0, 0},
    {TOK_M_MD, "-", TOK_D_MINUS, 0, 0, 0},
    {TOK_M_MD, "%p;", TOK_D_PERO, 0, 0, 0},
    {TOK_M_MD, "% p", 0, 0, 0, 0},
    {TOK_M_MD, "#", TOK_D_RNI, 0, 0, 0},
    {TOK_M_MD, "]", TOK_D_DSC, 0, 0, 0},
    {TOK_M_MD, "[", TOK_D_DSO, 0, 0, 0},
    {TOK_M_MD, "(", TOK_D_GRPO, 0, 0, 0},
    {TOK_M_MD, "<a", 0, 0, 0, 0},
    {TOK_M_DS, "]", TOK_D_DSC, 0, 0, 0},
    {TOK_M_DS, "]]>", TOK_D_MSC, 0, 0, 0},
    {TOK_M_DS, "<!ENTITY", TOK_D_MDO, 0, 0, 0},
    {TOK_M_DS, "%p;", TOK_D_PERO, 0, 0, 0},
    {TOK_M_DS, "<a", 0, 0, 0, 0},
    {TOK_M_GRP, "|", TOK_D_OR, 0, 0, 0},
    {TOK_M_GRP, "&", TOK_D_AND, 0, 0, 0},
    {TOK_M_GRP, "&a", TOK_D_AND, 0, 0, 0},
    {TOK_M_GRP, ",", TOK_D_SEQ, 0, 0, 0},
    {TOK_M_GRP, "?", TOK_D_OPT, 0, 0, 0},
    {TOK_M_GRP, "*", TOK_D_REP, 0, 0, 0},
    {TOK_M_GRP, "+", TOK_D_PLUS, 0, 0, 0},
    {TOK_M_GRP, "]", TOK_D_DTGC, 0, 0, 0},
    {TOK_M_GRP, "[", TOK_D_DTGO, 0, 0, 0},
    {TOK_M_GRP, ")", TOK_D_GRPC, 0, 0, 0},
    {TOK_M_GRP, "-", 0, 0, 0, 0},
    {TOK_M_LIT, "&#1;", TOK_D_CRO, 0, 0, 0},
    {TOK_M_LIT, "&e;", TOK_D_ERO, 0, 0, 0},
    {TOK_M_LIT, "\"", TOK_D_LIT, 0, 0, 0},
    {TOK_M_LIT, "<a", 0, 0, 0, 0},
    {TOK_M_PI, ">", TOK_D_PIC, 0, 0, 0},
    {TOK_M_PI, "&e;", 0, 0, 0, 0},
};

TEST_F(TokScan, RecognitionPerMode) {
  for (const Recognition &r : kRecognition) {
    char mode[32];
    SCOPED_TRACE(std::string(TOKmodeName(r.mode, mode, sizeof mode)) + " " + r.input);
    at(r.input);
    if (r.option) TOKsetOption(tok, r.option, r.optionValue);
    // Content is the mode at the bottom of the stack, so only the other modes are pushed.
    if (r.mode != TOK_M_CON) _TOKpushMode(tok, r.mode);
    EXPECT_EQ(_TOKfindDelim(tok), r.code);
    EXPECT_EQ(reported(), r.report ? std::vector<int>{r.report} : std::vector<int>{});
    // The 2 comes from the prefix that at() has read. Recognition only looks ahead, so the caller
    // still has to consume the delimiter.
    EXPECT_EQ(TOKgetCharCount(tok), 2);  // recognition consumes nothing
  }
}

// The offset counts from the cursor: the semicolon is at 4 and the two hyphens at 6. The mode is
// passed in for the one look-up, and the mode stack stays as it was.
TEST_F(TokScan, ContextualModesAreAskedForExplicitly) {
  at("(x) ; --");
  EXPECT_EQ(_TOKfindDelimAt(tok, 0, TOK_M_CXT), TOK_D_GRPO);
  EXPECT_EQ(_TOKfindDelimAt(tok, 0, TOK_M_CON), 0);
  EXPECT_EQ(_TOKfindDelimAt(tok, 4, TOK_M_REF), TOK_D_REFC);
  EXPECT_EQ(_TOKfindDelimAt(tok, 6, TOK_M_CXT), TOK_D_COM);
  EXPECT_EQ(tok->modeTop, 0);
}

TEST_F(TokScan, NetInContentOnlyWhileAnElementEnabledIt) {
  at("/x");
  EXPECT_EQ(_TOKfindDelim(tok), 0);
  // The slash ends an element only while the count is above zero; otherwise it is ordinary text in
  // content.
  tok->netCount = 1;
  EXPECT_EQ(_TOKfindDelim(tok), TOK_D_NET);
}

TEST_F(TokScan, CdataContentRecognisesOnlyItsEnd) {
  at("");
  ASSERT_EQ(TOKdefineCdata(tok, "code", 0), 1);
  ASSERT_EQ(TOKdefineCdata(tok, "rc", 1), 1);
  struct Case {
    const char *element, *input;
    int code;
  };
  // In CODE only an end tag is recognised, and in RC also the two kinds of reference. The end tag
  // need not name the open element: "</code>" is recognised inside RC, while "</ b" stays data
  // because no name follows.
  const Case cases[] = {
      {"CODE", "<b>", 0},           {"CODE", "</b>", TOK_D_ETAGO}, {"CODE", "</ b", 0},
      {"CODE", "&e;", 0},           {"CODE", "&#65;", 0},          {"CODE", "<!--", 0},
      {"CODE", "<?x>", 0},          {"RC", "&e;", TOK_D_ERO},     {"RC", "&#65;", TOK_D_CRO},
      {"RC", "<b>", 0},             {"RC", "</code>", TOK_D_ETAGO},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.element) + " " + c.input);
    at(c.input);
    // The elements are defined again because at() has just made a new tokenizer.
    TOKdefineCdata(tok, "code", 0);
    TOKdefineCdata(tok, "rc", 1);
    // The definition is passed along with the name, since its type is what restricts the
    // recognition.
    enter(c.element, _TOKfindElement(tok, c.element));
    EXPECT_EQ(_TOKfindDelim(tok), c.code);
  }
  // Character data runs over start tags and references to the end tag.
  at("<b>x&e;</b></code>");
  TOKdefineCdata(tok, "code", 0);
  enter("CODE", _TOKfindElement(tok, "CODE"));
  int stop = -1;
  EXPECT_EQ(data(1024, &stop), "<b>x&e;");
  EXPECT_EQ(stop, TOK_D_ETAGO);
  EXPECT_TRUE(reported().empty());
  // The restriction is for content: a tag inside stays a tag.
  at(">");
  TOKdefineCdata(tok, "code", 0);
  enter("CODE", _TOKfindElement(tok, "CODE"));
  _TOKpushMode(tok, TOK_M_TAG);
  EXPECT_EQ(_TOKfindDelim(tok), TOK_D_TAGC);
}

// An RCDATA section is stricter than an RCDATA element: "</b>" is data in it, because the section
// ends with "]]>" and not with an end tag. An INCLUDE section restricts nothing.
TEST_F(TokScan, CdataMarkedSectionRecognisesOnlyItsEnd) {
  const struct {
    int status;
    const char *input;
    int code;
  } cases[] = {
      {TOK_RN_CDATA, "<b>", 0},        {TOK_RN_CDATA, "]]>", TOK_D_MSC}, {TOK_RN_CDATA, "&e;", 0},
      {TOK_RN_RCDATA, "&e;", TOK_D_ERO}, {TOK_RN_RCDATA, "</b>", 0},     {TOK_RN_INCLUDE, "<b>", TOK_D_STAGO},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input);
    at(c.input);
    // The section is put on the stack by hand, so no marked section declaration has to be read
    // first.
    tok->msStack[0] = c.status;
    tok->msDepth = 1;
    EXPECT_EQ(_TOKfindDelim(tok), c.code);
  }
}

// The cursor is moved inside the entity before the look-up. The text begins with "<a>", which
// would be a start tag in the document itself.
TEST_F(TokScan, NothingIsRecognisedInsideTextEntities) {
  for (int type : {TOK_RN_PI, TOK_RN_SDATA, TOK_RN_NDATA, TOK_RN_CDATA}) {
    at("");
    // An NDATA entity is a file; the others hold their text.
    tmp.write("work/t.dat", "<a>&b;");
    // For an NDATA entity the text is the name of the file written above; for the other types it
    // is the content itself.
    const char *text = type == TOK_RN_NDATA ? "t.dat" : "<a>&b;";
    ASSERT_EQ(_TOK_ENTdefine(tok, "t", nullptr, nullptr, text, type, 'G'), 1);
    ASSERT_EQ(_TOK_ENTopen(tok, "t", 'G', nullptr, 1), 1);
    EXPECT_EQ(_TOKfindDelim(tok), 0) << type;
  }
}

TEST_F(TokScan, LongestFirstThenPriority) {
  at("&#1;");
  EXPECT_EQ(_TOKfindDelim(tok), TOK_D_CRO);  // not ERO
  // The recognition order: lengths never grow, priorities never fall within a length.
  for (int i = 1; i < TOK_DELIMS; ++i) {
    int a = tok->delimOrder[i - 1], b = tok->delimOrder[i];
    ASSERT_GE(tok->delimLength[a], tok->delimLength[b]);
  }
  // This index splits the order: the delimiter at it has one character and the one just before it
  // has two.
  EXPECT_EQ(tok->delimLength[tok->delimOrder[tok->firstSingle]], 1);
  EXPECT_EQ(tok->delimLength[tok->delimOrder[tok->firstSingle - 1]], 2);
  EXPECT_EQ(tok->longestDelim, 2);
  // A changed delimiter is recognised in its new form and order.
  ASSERT_EQ(_TOKsetDelim(tok, TOK_D_STAGO, "<<<"), 1);
  // Setting a delimiter rebuilds the order. With three characters it is now the longest, so it
  // moves to the front and is tried first.
  EXPECT_EQ(tok->delimOrder[0], TOK_D_STAGO);
  EXPECT_EQ(tok->longestDelim, 3);
  EXPECT_STREQ(TOKgetDelim(tok, TOK_D_STAGO), "<<<");
  // Codes run from 1 to 31. The two bad codes here and the 0 in the look-up below make the three
  // reports 4532.
  EXPECT_EQ(_TOKsetDelim(tok, 32, "x"), 0);
  EXPECT_EQ(_TOKsetDelim(tok, -1, "x"), 0);
  EXPECT_EQ(TOKgetDelim(tok, 0), nullptr);
  EXPECT_EQ(count(4532), 3);
  at("[[a");
  // The new tokenizer has its default delimiters again. The letter after "[[" is needed, because a
  // start tag opens only before a name.
  ASSERT_EQ(_TOKsetDelim(tok, TOK_D_STAGO, "[["), 1);
  EXPECT_EQ(_TOKfindDelim(tok), TOK_D_STAGO);
  // The table of starting characters has to follow the change, or "[" would not be marked as a
  // possible beginning of a delimiter in content.
  EXPECT_TRUE(tok->classes[TOK_T_DELIMSTART][static_cast<unsigned char>('[')] & TOK_S_CON_FIRST);
  ASSERT_EQ(_TOKsetDelim(tok, TOK_D_STAGO, nullptr), 1);  // empty: never recognised
  EXPECT_EQ(_TOKfindDelim(tok), 0);
}

//----- character data

struct DataCase {
  const char *name;
  const char *input;  // after a start tag of an element that has seen nothing
  const char *data;
  // The delimiter at which the data stopped, or 0 when the input ended first.
  int stop;
  // In this table 97 stands for data with at least one character other than a separator, 32 for
  // separators only and 0 for no data at all.
  int kind;
  // Unused places are 0 and are skipped when the options are set.
  int options[2];  // signed option numbers: +n on, -n off
};

// The record-end rules drop one line end right after the start tag and one right before the end
// tag, so "\none\ntwo\n" keeps only the middle one. Option 4 removes leading separators and option
// 5 shortens trailing ones to a single space, which turns "  x  " into "x ". A character made by a
// reference is not scanned again, so "&#60;b>" gives the text "<b>" and no tag.
const DataCase kData[] = {
    {"line end after the start tag is not data", "\nline\n</a>", "line", TOK_D_ETAGO, 97, {}},
    {"line end in the middle is data", "\none\ntwo\n</a>", "one\ntwo", TOK_D_ETAGO, 97, {}},
    {"option 2 makes it a space", "\none\ntwo\n</a>", "one two", TOK_D_ETAGO, 97, {2}},
    {"DOS line ends", "\r\none\r\ntwo\r\n</a>", "one\rtwo", TOK_D_ETAGO, 97, {}},
    {"options 4 and 5", "  x  </a>", "x ", TOK_D_ETAGO, 97, {}},
    {"separators vanish under option 4", "  \t </a>", "", TOK_D_ETAGO, 0, {}},
    {"without option 4 one space is left", "  \t </a>", " ", TOK_D_ETAGO, 32, {-4}},
    {"without options 4 and 5 they stay", "  \t </a>", "  \t ", TOK_D_ETAGO, 32, {-4, -5}},
    {"tabs with option 3", "a\tb</a>", "a b", TOK_D_ETAGO, 97, {3}},
    {"one line end removed before the end tag, then one space", "a\n\n</a>", "a ", TOK_D_ETAGO, 97, {2}},
    {"a lone angle bracket is data", "a < b</a>", "a < b", TOK_D_ETAGO, 97, {}},
    {"empty start tag with option 35", "ab<>c", "ab", TOK_D_STAGO, 97, {}},
    {"empty start tag without option 35", "ab<>c", "ab<>c", 0, 97, {-35}},
    {"stops before a start tag", "x<b>", "x", TOK_D_STAGO, 97, {}},
    {"stops before a comment", "x<!-- c -->", "x", TOK_D_MDO, 97, {}},
    {"stops before a processing instruction", "x<?p>", "x", TOK_D_PIO, 97, {}},
    {"end of document", "tail", "tail", 0, 97, {}},
    {"character reference gives data", "A&#66;C</a>", "ABC", TOK_D_ETAGO, 97, {}},
    {"a character that would be markup stays data", "&#60;b>x</a>", "<b>x", TOK_D_ETAGO, 97, {}},
    {"reference ended by a line end", "A&#66\nC</a>", "ABC", TOK_D_ETAGO, 97, {}},
    {"function character names", "a&#SPACE;b&#RS;c</a>", "a b\nc", TOK_D_ETAGO, 97, {}},
};

TEST_F(TokScan, CharacterData) {
  for (const DataCase &c : kData) {
    SCOPED_TRACE(c.name);
    at(c.input);
    for (int o : c.options)
      if (o) TOKsetOption(tok, o > 0 ? o : -o, o > 0);
    // The element is entered fresh, with no data or subelement seen, which is the state in which a
    // first line end is dropped.
    enter("A");
    int stop = -1, kind = -1;
    EXPECT_EQ(data(1024, &stop, &kind), c.data);
    EXPECT_EQ(stop, c.stop);
    EXPECT_EQ(kind, c.kind);
    // The stop code is also kept in the tokenizer, and it has to agree with the code returned.
    EXPECT_EQ(tok->pendingDelim, c.stop);
    // The delimiter is left in the input.
    if (c.stop) {
      EXPECT_EQ(_TOKfindDelim(tok), c.stop);
    }
  }
}

TEST_F(TokScan, RecordEndsAfterSubelementsAreData) {
  at("\n<b>");
  enter("A");
  // With a subelement already seen, the line end no longer follows the start tag directly and has
  // to be kept. Options 4 and 5 are named by their constants below and switched off, so that they
  // do not remove or change it.
  tok->stack[0].flags = TOK_E_SUBELEMENT;  // the element has had a subelement
  TOKsetOption(tok, TOK_OPT_STRIP_LEADING, 0);
  TOKsetOption(tok, TOK_OPT_TRAILING_SPACE, 0);
  int kind = 0;
  EXPECT_EQ(data(1024, nullptr, &kind), "\n");
  EXPECT_EQ(kind, 32);
  // Outside every element the document's own record state counts.
  at("\n\nx");
  TOKsetOption(tok, TOK_OPT_STRIP_LEADING, 0);
  // Both line ends vanish although the stripping option is off, so they are dropped by the record
  // rules and not as leading separators.
  EXPECT_EQ(data(), "x");
  EXPECT_TRUE(tok->outerFlags & TOK_E_DATA);
}

// A bad number is reported and gives a space in its place, so the words around it do not run
// together. The number of twenty nines is larger than 64 bits can hold and must be refused like
// 300, not wrapped into the valid range. The name "re" shows that lower case is accepted.
TEST_F(TokScan, CharacterNumberOutOfRange) {
  const struct {
    const char *input, *data;
    int report;
  } cases[] = {
      {"x&#300;y", "x y", 4541},
      {"x&#0;y", "x y", 4541},
      {"x&#99999999999999999999;y", "x y", 4541},
      {"x&#TAB;y", "x y", 4577},
      {"x&#re;y", "x\ry", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input);
    at(c.input);
    enter("A");
    tok->stack[0].flags = TOK_E_DATA;
    EXPECT_EQ(data(), c.data);
    EXPECT_EQ(reported(), c.report ? std::vector<int>{c.report} : std::vector<int>{});
  }
}

TEST_F(TokScan, LongDataComesInPiecesCutBetweenWords) {
  std::string text;
  // The words are separated by single spaces, so no shortening of separators can change the text
  // and the joined pieces must equal it exactly.
  for (int i = 0; text.size() < 700; ++i) text += "word" + std::to_string(i) + " ";
  text += "end";
  at(text + "</a>");
  enter("A");
  std::string joined;
  int pieces = 0;
  for (;;) {
    int stop = -1;
    std::string piece = data(64, &stop);
    ASSERT_LE(piece.size(), 63u);
    joined += piece;
    ++pieces;
    // A stop of 0 means here that the buffer was full and more data follows; only the last piece
    // ends at the end tag.
    if (stop) {
      EXPECT_EQ(stop, TOK_D_ETAGO);
      break;
    }
    // An empty piece without a delimiter would mean that the scanner makes no progress.
    ASSERT_FALSE(piece.empty());
    EXPECT_EQ(piece.back(), ' ') << piece;  // cut after a space
    ASSERT_LT(pieces, 100);
  }
  EXPECT_EQ(joined, text);
  // The text has more than 700 characters and a piece at most 63, so at least 12 pieces are
  // needed.
  EXPECT_GT(pieces, 10);
}

TEST_F(TokScan, EntityReferencesInData) {
  at("a&in;b&sd;c&un;&un;d</a>");
  enter("A");
  // This entity refers to one that is defined only on the next line. That works because the
  // reference inside the text is resolved when it is read.
  ASSERT_EQ(_TOK_ENTdefine(tok, "in", nullptr, nullptr, "[&in2;]", TOK_RN_LITERAL, 'G'), 1);
  ASSERT_EQ(_TOK_ENTdefine(tok, "in2", nullptr, nullptr, "2", TOK_RN_LITERAL, 'G'), 1);
  ASSERT_EQ(_TOK_ENTdefine(tok, "sd", nullptr, nullptr, "[sdata]", TOK_RN_SDATA, 'G'), 1);
  int stop = -1;
  // Nested internal entities are read in place; an SDATA entity is an event.
  EXPECT_EQ(data(1024, &stop), "a[2]b");
  // The data ends here without a delimiter. A caller that gets 0 has to look at the pending event
  // as well before it takes this for the end of the input.
  EXPECT_EQ(stop, 0);
  EXPECT_EQ(tok->pending.code, TOK_SDATA_START);
  EXPECT_STREQ(tok->pending.name, "sd");
  // The event is taken away before scanning goes on, so that the next call continues after the
  // reference.
  _TOKclearPendingEvent(tok);
  // An undefined name is reported once and vanishes.
  EXPECT_EQ(data(1024, &stop), "cd");
  EXPECT_EQ(stop, TOK_D_ETAGO);
  // The undefined name occurs twice in the text but is reported once.
  EXPECT_EQ(reported(), std::vector<int>{4514});
}

// With its expand flag off, a type gives the general reference event. With the flag on, PI and
// NDATA have events of their own, while SUBDOC keeps the general one.
TEST_F(TokScan, EntityReferenceKinds) {
  struct Case {
    int type;
    bool expand;
    int code;
  };
  const Case cases[] = {
      {TOK_RN_LITERAL, false, TOK_ENTITY_REF}, {TOK_RN_PI, true, TOK_PI_START},
      {TOK_RN_PI, false, TOK_ENTITY_REF},      {TOK_RN_NDATA, true, TOK_NDATA_START},
      {TOK_RN_NDATA, false, TOK_ENTITY_REF},   {TOK_RN_SDATA, false, TOK_ENTITY_REF},
      {TOK_RN_SUBDOC, true, TOK_ENTITY_REF},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    at("x&e;y");
    TOKsetExpand(tok, c.type, c.expand);
    ASSERT_EQ(_TOK_ENTdefine(tok, "e", "note", nullptr, "sys", c.type, 'G'), 1);
    EXPECT_EQ(data(), "x");
    EXPECT_EQ(tok->pending.code, c.code);
    EXPECT_EQ(TOKgetDepth(tok), 1);  // not opened by the look-up
  }
  // A self-referring entity is refused and contributes nothing.
  at("x&self;y");
  // The outer reference is read in place and supplies both parentheses. The inner one would open
  // the entity inside itself, so it is refused with 4516 and adds nothing between them.
  ASSERT_EQ(_TOK_ENTdefine(tok, "self", nullptr, nullptr, "(&self;)", TOK_RN_LITERAL, 'G'), 1);
  EXPECT_EQ(data(), "x()y");
  EXPECT_EQ(reported(), std::vector<int>{4516});
  // "#DEFAULT" stands for undefined names.
  at("x&nothing;y");
  // The text of "#DEFAULT" is used in place of the unknown name, and the usual report for an
  // undefined entity does not appear.
  ASSERT_EQ(_TOK_ENTdefine(tok, "#DEFAULT", nullptr, nullptr, "?", TOK_RN_LITERAL, 'G'), 1);
  EXPECT_EQ(data(), "x?y");
  EXPECT_TRUE(reported().empty());
}

TEST_F(TokScan, EntityNameLongerThanTheWorkBuffer) {
  std::string name(1500, 'n');
  at("x&" + name + ";y</a>");
  // The entity is defined under 1023 letters, which is what 1024 bytes hold beside the terminator.
  // The cut name therefore finds it, and the remaining 477 letters must not show up as data.
  ASSERT_EQ(_TOK_ENTdefine(tok, std::string(1023, 'n').c_str(), nullptr, nullptr, "E", TOK_RN_LITERAL, 'G'), 1);
  enter("A");
  // The name is cut to the buffer, reported, and the whole reference consumed.
  EXPECT_EQ(data(), "xEy");
  EXPECT_EQ(reported(), std::vector<int>{4587});
}

TEST_F(TokScan, ParameterReferenceInDeclarationSeparators) {
  at("%p; <!x");
  ASSERT_EQ(_TOK_ENTdefine(tok, "p", nullptr, nullptr, "<!ENTITY", TOK_RN_LITERAL, 'P'), 1);
  // The percent sign opens a reference only in a declaration mode; in content it would be plain
  // data.
  _TOKpushMode(tok, TOK_M_DS);
  int stop = -1;
  data(1024, &stop);
  EXPECT_EQ(stop, TOK_D_MDO);
  EXPECT_EQ(TOKgetDepth(tok), 2);  // the entity's text is read in place
  // The match succeeds on the entity's text, which shows that the cursor was left in front of the
  // delimiter.
  EXPECT_TRUE(_TOKmatch(tok, "<!ENTITY", nullptr));
}

//----- names, literals, groups

TEST_F(TokScan, Names) {
  at("abc-d.1 rest");
  char buf[64];
  // The limit counts characters without the terminator, so 63 fits the buffer of 64.
  EXPECT_EQ(_TOKgrabName(tok, buf, 63, false, nullptr), 7);
  EXPECT_STREQ(buf, "abc-d.1");
  EXPECT_EQ(_TOKpeek(tok, 1), ' ');
  at("1abc");
  EXPECT_EQ(_TOKgrabName(tok, buf, 63, false, nullptr), 0);
  // The refused attempt before this consumed nothing, so all four characters are still there.
  EXPECT_EQ(_TOKgrabName(tok, buf, 63, true, nullptr), 4);  // a name token may begin with a digit
  at("abcdef>");
  // The last argument is a table that folds each character as it is stored. At the limit the name
  // is cut and reported, but the scanner does not skip the rest as it does for an entity
  // reference.
  EXPECT_EQ(_TOKgrabName(tok, buf, 3, false, tok->classes[TOK_T_UPPER]), 3);
  EXPECT_STREQ(buf, "ABC");
  EXPECT_EQ(reported(), std::vector<int>{4587});
  EXPECT_NE(contextOf(4587).find("Fig. 6"), std::string::npos);
  EXPECT_EQ(_TOKpeek(tok, 1), 'd');  // the rest is left
  // A parameter reference in a declaration is read in place; the name
  // ends with the entity.
  at("%p;more");
  ASSERT_EQ(_TOK_ENTdefine(tok, "p", nullptr, nullptr, "xy", TOK_RN_LITERAL, 'P'), 1);
  _TOKpushMode(tok, TOK_M_MD);
  EXPECT_EQ(_TOKgrabName(tok, buf, 63, false, nullptr), 2);
  EXPECT_STREQ(buf, "xy");
  // The finished entity is already closed, so the text "more" that follows it was not joined to
  // the name.
  EXPECT_EQ(TOKgetDepth(tok), 1);
}

// Recovery skips forward to the next place where a name can begin and returns 1 with report 5506.
// If the closing delimiter comes first, it returns 0 with 5505 and leaves that delimiter for the
// caller. When a name is already there, nothing is skipped or reported.
TEST_F(TokScan, NameRecovery) {
  at("?? name");
  EXPECT_EQ(_TOKrecoverName(tok, false, TOK_D_TAGC), 1);
  EXPECT_EQ(reported(), std::vector<int>{5506});
  EXPECT_EQ(_TOKpeek(tok, 1), 'n');
  at("?? >name");
  EXPECT_EQ(_TOKrecoverName(tok, true, TOK_D_TAGC), 0);
  EXPECT_EQ(reported(), std::vector<int>{5505});
  EXPECT_EQ(_TOKpeek(tok, 1), '>');
  at("name");
  EXPECT_EQ(_TOKrecoverName(tok, false, 0), 1);
  EXPECT_TRUE(reported().empty());
}

struct LiteralCase {
  const char *input;
  // When true, each separator becomes one space and all are kept. When false, runs shrink to one
  // space and those at both ends are dropped, so " a\t\nb " gives "a b".
  bool cdata;
  int limit;
  const char *value;
  // The code tells which kind of quote opened the literal. It is also returned when the literal
  // was too long or never closed; 0 means that there was no opening quote.
  int code;
  std::vector<int> reports;
  const char *rest;  // what follows in the input
};

TEST_F(TokScan, Literals) {
  // A literal that is too long keeps its first characters, but the input is read on to the closing
  // quote, so "x" is what remains. References are copied as they stand, and ">" is reported yet
  // kept. Without an opening quote nothing is consumed.
  const LiteralCase cases[] = {
      {"\"a  b\"x", true, 100, "a  b", TOK_D_LIT, {}, "x"},
      {"\"a  b\"x", false, 100, "a b", TOK_D_LIT, {}, "x"},
      {"\" a\t\nb \"x", true, 100, " a  b ", TOK_D_LIT, {}, "x"},
      {"\" a\t\nb \"x", false, 100, "a b", TOK_D_LIT, {}, "x"},
      {"'say \"hi\"'x", true, 100, "say \"hi\"", TOK_D_LITA, {}, "x"},
      {"\"a>b\"x", true, 100, "a>b", TOK_D_LIT, {2525}, "x"},
      {"\"&amp;&#65;\"x", true, 100, "&amp;&#65;", TOK_D_LIT, {}, "x"},
      {"\"abcdef\"x", true, 3, "abc", TOK_D_LIT, {4589}, "x"},
      {"\"abc", true, 100, "abc", TOK_D_LIT, {4554}, ""},
      {"x\"abc\"", true, 100, "", 0, {}, "x\"abc\""},
  };
  for (const LiteralCase &c : cases) {
    SCOPED_TRACE(c.input);
    at(c.input);
    char buf[128];
    EXPECT_EQ(_TOKgrabLiteral(tok, buf, c.limit, c.cdata), c.code);
    EXPECT_STREQ(buf, c.code ? c.value : buf);
    EXPECT_EQ(reported(), c.reports);
    EXPECT_EQ(readRest(), c.rest);
    // The literal mode has to be popped on every way out, the failures included, or later text
    // would be scanned by the rules of a literal.
    EXPECT_EQ(tok->modeTop, 0);
  }
}

TEST_F(TokScan, LiteralEndsWithTheEntityItBeganIn) {
  at("\"after");
  ASSERT_EQ(_TOK_ENTdefine(tok, "e", nullptr, nullptr, "\"in entity", TOK_RN_LITERAL, 'G'), 1);
  ASSERT_EQ(_TOK_ENTopen(tok, "e", 'G', nullptr, 1), 1);
  char buf[64];
  // The entity has an opening quote but no closing one. Its end closes the literal, with report
  // 4588.
  EXPECT_EQ(_TOKgrabLiteral(tok, buf, 63, true), TOK_D_LIT);
  EXPECT_STREQ(buf, "in entity");
  EXPECT_EQ(reported(), std::vector<int>{4588});
  // The quote of the outer entity did not close it: still there.
  EXPECT_EQ(readRest(), "\"after");
}

TEST_F(TokScan, ParameterLiterals) {
  at("\"a %p; b\"x");
  ASSERT_EQ(_TOK_ENTdefine(tok, "p", nullptr, nullptr, "X\"Y", TOK_RN_LITERAL, 'P'), 1);
  char buf[64];
  EXPECT_EQ(_TOKgrabParamLiteral(tok, buf, 63), TOK_D_LIT);
  EXPECT_STREQ(buf, "a X\"Y b");  // the quote inside the entity does not close it
  EXPECT_EQ(readRest(), "x");
  // Separators stay as they are while the text fits.
  at("'a \t\n b'");
  EXPECT_EQ(_TOKgrabParamLiteral(tok, buf, 63), TOK_D_LITA);
  EXPECT_STREQ(buf, "a \t\n b");
  EXPECT_TRUE(reported().empty());
  // Compacted to fit.
  at("\"a    b    c\"x");
  // The text has 11 characters and the limit is 6. With each run of four blanks reduced to one it
  // has 5 and fits, so only the compaction is reported.
  EXPECT_EQ(_TOKgrabParamLiteral(tok, buf, 6), TOK_D_LIT);
  EXPECT_STREQ(buf, "a b c");
  EXPECT_EQ(reported(), std::vector<int>{4590});
  EXPECT_EQ(readRest(), "x");
  // Too long even so: the rest is skipped.
  at("\"abcdefgh\"x");
  // There are no separators to shorten, so the text is cut to three characters and the input is
  // read on past the closing quote.
  EXPECT_EQ(_TOKgrabParamLiteral(tok, buf, 3), TOK_D_LIT);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(reported(), std::vector<int>{4591});
  EXPECT_EQ(readRest(), "x");
}

TEST_F(TokScan, Groups) {
  struct Case {
    const char *input;
    // The size includes the terminator, so 4 leaves room for three characters of the group.
    int size;
    const char *group;
    // The number of characters stored, or -1 when the input does not begin with a group.
    int length;
    std::vector<int> reports;
    const char *rest;
  };
  // Inner groups are counted, so only the matching parenthesis ends the group, and an occurrence
  // indicator after it stays in the input. A ">" inside means that the closing parenthesis is
  // lost: scanning stops in front of it and the caller can still end the declaration there. A
  // group that is too long is cut, but read to its end.
  const Case cases[] = {
      {"(a|b)x", 64, "(a|b)", 5, {}, "x"},
      {"(a,(b|c)*, d)+x", 64, "(a,(b|c)*, d)", 13, {}, "+x"},
      {"(a%p;)x", 64, "(a|b)", 5, {}, "x"},
      {"x(a)", 64, "", -1, {4525}, "x(a)"},
      {"(a>b)", 64, "(a", 2, {5510}, ">b)"},
      {"(abcdef)x", 4, "(ab", 3, {4524}, "x"},
      {"(a(b", 64, "(a(b", 4, {}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    at(c.input);
    ASSERT_EQ(_TOK_ENTdefine(tok, "p", nullptr, nullptr, "|b", TOK_RN_LITERAL, 'P'), 1);
    char buf[64] = "unchanged";
    EXPECT_EQ(_TOKgrabGroup(tok, buf, c.size), c.length);
    if (c.length >= 0) {
      EXPECT_STREQ(buf, c.group);
    }
    EXPECT_EQ(reported(), c.reports);
    EXPECT_EQ(readRest(), c.rest);
    EXPECT_EQ(tok->modeTop, 0);
  }
}

TEST_F(TokScan, GrabUntil) {
  char buf[64];
  at("comment text--rest");
  // The end string is not consumed, as the match two lines below shows; the caller has to take it.
  EXPECT_EQ(_TOKgrabUntil(tok, buf, 63, "--", true), 12);
  EXPECT_STREQ(buf, "comment text");
  EXPECT_TRUE(_TOKmatch(tok, "--", nullptr));
  at("abc>def");
  // Without an end string the text runs up to ">".
  EXPECT_EQ(_TOKgrabUntil(tok, buf, 63, nullptr, false), 3);
  at("abc>def");
  // With an end string of its own, ">" is an ordinary character and is copied.
  EXPECT_EQ(_TOKgrabUntil(tok, buf, 63, "e", true), 5);
  EXPECT_STREQ(buf, "abc>d");
  at("abcdefgh");
  // The limit ends the text even though no end was found.
  EXPECT_EQ(_TOKgrabUntil(tok, buf, 4, nullptr, true), 4);
  EXPECT_STREQ(buf, "abcd");
  // Parameter references are read in place, except inside comments.
  at("a%p;b>");
  ASSERT_EQ(_TOK_ENTdefine(tok, "p", nullptr, nullptr, "P", TOK_RN_LITERAL, 'P'), 1);
  EXPECT_EQ(_TOKgrabUntil(tok, buf, 63, nullptr, false), 3);
  EXPECT_STREQ(buf, "aPb");
  at("a%p;b>");
  ASSERT_EQ(_TOK_ENTdefine(tok, "p", nullptr, nullptr, "P", TOK_RN_LITERAL, 'P'), 1);
  tok->inComment = true;
  // The reference stays as five plain characters, whereas outside a comment the same input gave
  // the three characters "aPb".
  EXPECT_EQ(_TOKgrabUntil(tok, buf, 63, nullptr, false), 5);
  EXPECT_STREQ(buf, "a%p;b");
}

TEST_F(TokScan, Skipping) {
  at(" \t\n -- a comment -- \n-- another --x");
  // The first separators make 4 characters, the first comment 15, the blank and line end 2 and the
  // second comment 13, which adds up to 34.
  EXPECT_EQ(_TOKskipSeparators(tok, TOK_X_SEPARATOR, true), 34);
  EXPECT_EQ(_TOKpeek(tok, 1), 'x');
  at(" -- c --x");
  // With the last argument false a comment is not skipped, so the cursor stops at its first
  // hyphen.
  _TOKskipSeparators(tok, TOK_X_SEPARATOR, false);
  EXPECT_EQ(_TOKpeek(tok, 1), '-');
  at("ELEMENT a <b> c>rest");
  // The ">" of the inner "<b>" does not end the declaration; only the one after "c" does.
  _TOKskipDeclaration(tok);
  EXPECT_EQ(readRest(), "rest");
  EXPECT_TRUE(reported().empty());
  at("X " + std::string(1100, 'y') + ">rest");
  _TOKskipDeclaration(tok);
  // A very long skip is reported, but it still goes on to the end of the declaration, so reading
  // resumes at the right place.
  EXPECT_EQ(reported(), std::vector<int>{4520});
  EXPECT_EQ(readRest(), "rest");
}

}  // namespace
