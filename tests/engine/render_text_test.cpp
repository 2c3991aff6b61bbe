/*
** render_text_test.cpp
** Text layout through the fake client: fitting lines (the guess, adding
** and removing words, forced character breaks, no-break spaces, boxes
** narrower than a character), verbatim lines, centring with its
** look-ahead, drawing only within the band, renderText and marginX, the
** context's slots, generated text and its reports.
*/
#include <cstring>
#include <string>

#include "renderfix.h"

namespace {

using renderfix::RenderTest;
using namespace renderkit;

// BOOK 1 > P 2 > text 3, and the text laid out again through renderText.
class RenderText : public RenderTest {
 protected:
  void build(const std::string &styles = "") {
    int root = b.element(-1, "BOOK");
    b.text(b.element(root, "P"), "x");
    make(b, "<style name=P><break-before>l</break-before></style>" + styles);
  }
  // The pieces drawn for text laid out as P's content, one "x:text" a line.
  std::string lay(const std::string &text, int flags = 0) {
    fc.clear();
    p = {};
    rc->renderText(style(2), 3, text.c_str(), left, right, top, bottom, &p.x, &p.y, &p.maxY,
                   flags);
    return pieces();
  }
  std::string pieces() const {
    std::string out;
    for (const std::string &l : fc.log) {
      if (l.rfind("text '", 0) != 0) continue;
      size_t end = l.find("' x=");
      size_t xe = l.find(' ', end + 4);
      size_t be = l.find(' ', xe + 3);
      out += l.substr(end + 4, xe - end - 4) + "@" + l.substr(xe + 3, be - xe - 3) + ":" +
             l.substr(6, end - 6) + "\n";
    }
    return out;
  }
  bookkit::Book b{"txt"};
};

// A word wider than the box is cut between characters at the start of a
// line, and goes to the next line first in the middle of one; whatever the
// average-width estimate, the lines are the same.
TEST_F(RenderText, LongWordsAreCutOnlyAtTheStartOfALine) {
  build();
  for (int estimate : {10, 3, 27, 1000}) {
    fc.estimate = estimate;
    EXPECT_EQ(lay("ab abcdefghijklmnop q"),
              "0@14:ab\n0@28:abcdefghij\n0@42:klmnop q\n")
        << estimate;
  }
}

// A no-break space is part of a word: a line never ends at it.
TEST_F(RenderText, ANoBreakSpaceNeverEndsALine) {
  build();
  EXPECT_EQ(lay("aaa bbb\xa0" "cccc dd"), "0@14:aaa\n0@28:bbb\xa0" "cccc\n0@42:dd\n");
  EXPECT_EQ(lay("aaa bbb cccc dd"), "0@14:aaa bbb\n0@28:cccc dd\n");
}

// A box narrower than one character still shows the text, a character a
// line, and reports nothing.
TEST_F(RenderText, ABoxNarrowerThanACharacterTakesOneCharacterALine) {
  build();
  for (int r : {5, 0, -20}) {
    right = r;
    EXPECT_EQ(lay("ab c"), "0@14:a\n0@28:b\n0@42:c\n") << r;
  }
  EXPECT_TRUE(log.reports.empty());
}

// Newline, return, tab, form feed and vertical tab are blanks outside
// verbatim text; blanks that are all that is left make no empty line.
TEST_F(RenderText, WhitespaceBecomesBlanksAndTrailingBlanksMakeNoLine) {
  build();
  right = 200;
  EXPECT_EQ(lay("a\nb\tc\rd\fe\vf"), "0@14:a b c d e f\n");
  right = 50;
  EXPECT_EQ(lay("abcde      "), "0@14:abcde\n");
  EXPECT_EQ(p.str(), "50,0,17");
  char text[] = "a\nb\rc\td\fe\vf";
  RenderContext::blankWhitespace(text, 3);
  EXPECT_STREQ(text, "a b\rc\td\fe\vf");
  RenderContext::blankWhitespace(text, -1);
  EXPECT_STREQ(text, "a b c d e f");
}

// Verbatim text keeps its blanks and breaks at every newline and return:
// two newlines make an empty line, and so does CR LF.
TEST_F(RenderText, VerbatimLinesBreakAtEveryNewlineAndReturn) {
  build("<style name=V><justification>v</justification></style>");
  StyleValues *v = style(2);
  v->setCode(STYLE_JUSTIFICATION, 'v');
  EXPECT_EQ(lay("  a\n\nb  c\r\nd\te"), "0@14:  a\n0@42:b  c\n0@70:d\te\n");
  EXPECT_EQ(fc.only({"edge"}),
            "edge e=3 off=4 from=0,0 at=0,14,17 start=1 fl=0x0\n"
            "edge e=3 off=5 from=0,0 at=0,28,17 start=1 fl=0x0\n"
            "edge e=3 off=10 from=0,0 at=0,42,45 start=1 fl=0x0\n"
            "edge e=3 off=11 from=0,0 at=0,56,45 start=1 fl=0x0\n");
}

// Centred and right-justified lines take the width of what follows on the
// line into account; a line that fills the box starts at the left edge.
TEST_F(RenderText, CentredAndRightJustifiedLines) {
  build();
  StyleValues *s = style(2);
  s->setCode(STYLE_JUSTIFICATION, 'c');
  EXPECT_EQ(lay("abcd ef"), "15@14:abcd ef\n");
  EXPECT_EQ(lay("abcdefghij"), "0@14:abcdefghij\n");
  EXPECT_EQ(lay("abcdefgh ijk"), "10@14:abcdefgh\n35@28:ijk\n");
  s->setCode(STYLE_JUSTIFICATION, 'r');
  EXPECT_EQ(lay("abcd ef"), "30@14:abcd ef\n");
  s->setCode(STYLE_JUSTIFICATION, 'l');
  EXPECT_EQ(lay("abcd ef"), "0@14:abcd ef\n");
}

// Lines are drawn when their lower edge reaches the top of the band and
// their top is not below its bottom; the layout stops below the bottom
// unless flag 8 asks for everything.
TEST_F(RenderText, TheBandDecidesWhatIsDrawn) {
  build();
  right = 30;
  const char *text = "aa bb cc dd";
  struct Case {
    int top, bottom, flags;
    const char *drawn;
    int y;
  } cases[] = {
      {0, 1000, 0, "0@14:aa\n0@28:bb\n0@42:cc\n0@56:dd\n", 42},
      {17, 1000, 0, "0@14:aa\n0@28:bb\n0@42:cc\n0@56:dd\n", 42},  // 0 + 14 + 3 reaches 17
      {18, 1000, 0, "0@28:bb\n0@42:cc\n0@56:dd\n", 42},
      {0, 28, 0, "0@14:aa\n0@28:bb\n0@42:cc\n", 42},  // y 28 is not below 28
      {0, 27, 0, "0@14:aa\n0@28:bb\n", 28},
      {0, 27, RENDER_ALL, "0@14:aa\n0@28:bb\n0@42:cc\n0@56:dd\n", 42},
  };
  for (const Case &c : cases) {
    top = c.top;
    bottom = c.bottom;
    EXPECT_EQ(lay(text, c.flags), c.drawn) << c.top << ".." << c.bottom;
    EXPECT_EQ(p.y, c.y) << c.top << ".." << c.bottom;
  }
}

// renderText narrows the box by the indents and always to left + width,
// even past the right edge; it makes the breaks and spaces of the style.
TEST_F(RenderText, RenderTextNarrowsTheBoxAndMakesBreaksAndSpaces) {
  build();
  StyleValues *s = style(2);
  s->slots[STYLE_LEFT_INDENT].number.device = 10;
  s->slots[STYLE_RIGHT_INDENT].number.device = 20;
  EXPECT_EQ(lay("aaa bbb ccc"), "10@14:aaa bbb\n10@28:ccc\n");
  s->slots[STYLE_WIDTH].number.device = 200;
  EXPECT_EQ(lay("aaa bbb ccc ddd eee fff"), "10@14:aaa bbb ccc ddd eee\n10@28:fff\n");
  s->slots[STYLE_WIDTH].number.device = 0;
  s->slots[STYLE_SPACE_BEFORE].number.device = 5;
  s->slots[STYLE_SPACE_AFTER].number.device = 7;
  s->setCode(STYLE_BREAK_AFTER, 'l');
  fc.clear();
  p = {30, 40, 50};
  rc->renderText(s, 3, "ab", 0, 100, 0, 1000, &p.x, &p.y, &p.maxY, 0);
  EXPECT_EQ(pieces(), "10@69:ab\n");
  EXPECT_EQ(p.str(), "10,79,72");
}

// Element layout narrows to left + width only when that is inside the box.
TEST_F(RenderText, ElementLayoutNarrowsOnlyInsideTheBox) {
  int root = b.element(-1, "BOOK");
  b.text(b.element(root, "P"), "aaa bbb ccc");
  make(b, "<style name=P><left-indent>10</left-indent><width>200</width></style>");
  run(2);
  EXPECT_EQ(pieces(), "10@14:aaa bbb\n10@28:ccc\n");
  style(2)->slots[STYLE_WIDTH].number.device = 30;
  style(3)->slots[STYLE_WIDTH].number.device = 30;
  fc.clear();
  p = {};
  run(2);
  EXPECT_EQ(pieces(), "10@14:aaa\n10@28:bbb\n10@42:ccc\n");
}

TEST_F(RenderText, MarginX) {
  build();
  StyleValues *s = style(2);
  s->slots[STYLE_LEFT_INDENT].number.device = 10;
  s->slots[STYLE_RIGHT_INDENT].number.device = 20;
  for (auto [x, want] : {std::pair{0, 60}, {60, 60}, {61, 380}, {500, 380}}) {
    int at = x;
    rc->marginX(s, 50, 400, &at);
    EXPECT_EQ(at, want) << x;
  }
}

// Nothing fitting in two rounds in a row (the client keeps putting x at
// the right edge) reports 2340 and ends the text.
TEST_F(RenderText, NothingFittingTwiceIsReported) {
  build();
  fc.onBlockEdge = [this](eid, long, int *x, int *, int *, int) { *x = right; };
  EXPECT_EQ(lay("aaaaaaaaa bbbbbbbbbbbbbbbbbbbb cc"), "0@14:aaaaaaaaa\n");
  EXPECT_EQ(log.numbers(), std::vector<int>{2340});
  EXPECT_NE(log.reports[0].text.find("node 3 at offset 10"), std::string::npos)
      << log.reports[0].text;
}

// The centring look-ahead reads the texts of the nodes that follow (the
// element tree's shared buffer): the piece drawn is the run's own text.
TEST_F(RenderText, TheLookAheadDoesNotOverwriteTheRun) {
  int root = b.element(-1, "BOOK");
  int title = b.element(root, "T");
  b.text(title, "first part");
  b.text(b.element(title, "B"), "bold");
  b.text(b.element(root, "P"), "next");
  make(b,
       "<style name=T><justification>c</justification><break-before>l</break-before></style>"
       "<style name=B><text-before>*</text-before></style>"
       "<style name=P><break-before>l</break-before></style>");
  right = 300;
  run(2);
  // The line holds "first part", "*" and "bold" (150 wide): centred at 75.
  EXPECT_EQ(fc.only({"text"}),
            "text 'first part' x=75 b=14 e=3 off=0 which=0 fl=0x0\n"
            "text '*' x=175 b=14 e=4 off=0 which=1 fl=0x0\n"
            "text 'bold' x=185 b=14 e=5 off=0 which=0 fl=0x0\n");
}

// Measuring stays cheap: a few calls a line.
TEST_F(RenderText, AFewMeasuresALine) {
  build();
  right = 600;
  std::string text;
  for (int i = 0; i < 200; i++) text += std::string(1 + i % 9, 'a' + i % 26) + " ";
  std::string drawn = lay(text);
  long lines = static_cast<long>(std::count(drawn.begin(), drawn.end(), '\n'));
  ASSERT_GT(lines, 5);
  EXPECT_LE(fc.measures, 4 * lines) << fc.measures << " for " << lines;
}

// The slots: by number, other numbers ignored; a context without book or
// stylesheet reports 8162 and lays out nothing.
TEST_F(RenderText, SlotsAndUnusableContexts) {
  build();
  RenderContext bare(h, 1, st, &fc);
  bare.setCallback(1, renderFn(bare.callbacks().drawText));
  bare.setCallback(9, nullptr);
  bare.setCallback(-1, nullptr);
  EXPECT_EQ(bare.callbacks().measure, nullptr);
  RenderContext other(h, 1, st, &fc);
  fc.install(&other, kDrawText | kMeasure);
  bare.setCallback(0, renderFn(other.callbacks().measure));
  bare.setCallback(1, renderFn(other.callbacks().drawText));
  p = {};
  EXPECT_EQ(bare.renderElement(2, 0, 0, 1000, 0, 100, 0, &p.x, &p.y, &p.maxY, 0), 3u);
  EXPECT_EQ(fc.only({"text"}), "text 'x' x=0 b=14 e=3 off=0 which=0 fl=0x0\n");
  EXPECT_TRUE(log.reports.empty());
  for (int which = 0; which < 2; which++) {
    log.clear();
    RenderContext broken(which ? h : nullptr, 1, which ? nullptr : st, &fc);
    EXPECT_FALSE(broken.usable());
    EXPECT_EQ(log.numbers(), std::vector<int>{8162});
    fc.install(&broken, kAll);
    fc.clear();
    p = {};
    EXPECT_EQ(broken.renderElement(2, 0, 0, 1000, 0, 100, 0, &p.x, &p.y, &p.maxY, 0), 0u);
    EXPECT_EQ(broken.generateText(2, 1, nullptr), nullptr);
    EXPECT_EQ(fc.text(), "");
  }
}

// Generated text: the text-before and text-after values (null when empty)
// in the styles of their pseudo-elements, or the tags in tags mode.
TEST_F(RenderText, GeneratedText) {
  int root = b.element(-1, "BOOK");
  b.text(b.element(root, "P", "n=1"), "x");
  make(b,
       "<style name=P><text-before>Before </text-before><text-after></text-after></style>"
       "<style name='P,#TEXT-BEFORE'><font-size>20</font-size></style>"
       "<style name='#TAGS'><font-size>8</font-size></style>");
  const StyleValues *s = nullptr;
  EXPECT_STREQ(rc->generateText(2, 1, &s), "Before ");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->device(STYLE_FONT_SIZE), 20);
  EXPECT_STREQ(s->pseudo, "#text-before");
  s = nullptr;
  EXPECT_EQ(rc->generateText(2, -1, &s), nullptr);
  EXPECT_EQ(rc->generateText(1, 1, nullptr), nullptr);
  rc->setTagsMode(true);
  s = nullptr;
  EXPECT_STREQ(rc->generateText(2, 1, &s), "<P n=1>");
  EXPECT_EQ(s->device(STYLE_FONT_SIZE), 8);
  EXPECT_STREQ(rc->generateText(2, -1, nullptr), "</P>");
  EXPECT_EQ(rc->generateText(3, 1, nullptr), nullptr);
  rc->setTagsMode(false);
  EXPECT_STREQ(rc->generateText(2, 1, nullptr), "<P>");
  rc->clearTagsMode();
  EXPECT_FALSE(rc->tagsMode());
}

// reset keeps the book or stylesheet it is not given and forgets the
// column top.
TEST_F(RenderText, ResetKeepsWhatIsNotGivenAndForgetsTheColumnTop) {
  int root = b.element(-1, "BOOK");
  b.text(b.element(root, "CELL"), "c");
  make(b, "<style name=CELL><column>on</column></style>");
  p = {0, 40, 40};
  run(2);
  EXPECT_EQ(rc->columnTop(), 40);
  Styles *other = sheet("<style name=CELL><hide>a</hide></style>", false, "other.v");
  ASSERT_NE(other, nullptr);
  rc->reset(nullptr, 2, nullptr);
  EXPECT_EQ(rc->book(), h);
  EXPECT_EQ(rc->styles(), st);
  EXPECT_EQ(rc->root(), 2u);
  EXPECT_EQ(rc->columnTop(), RENDER_NO_COLUMN_TOP);
  rc->reset(nullptr, 1, other);
  EXPECT_EQ(rc->styles(), other);
  fc.clear();
  EXPECT_EQ(run(2), 0u);
  EXPECT_EQ(fc.text(), "");
}

// The calls of fitting one line: the average character, the guess moved to
// a word's end and measured, then words added (an estimate too wide) or
// taken off (too narrow), and characters counted when no word fits.
TEST_F(RenderText, FittingMeasuresTheGuessThenWordsThenCharacters) {
  build();
  fc.logMeasure = true;
  right = 95;
  struct Case {
    int estimate;
    const char *text;
    const char *log;
  } cases[] = {
      {30, "ab cd ef ghi",  // guess 3: "ab", then " cd", " ef" fit, " ghi" does not
       "measure null 1\nmeasure 'ab' 2\nmeasure ' cd' 3\nmeasure ' ef' 3\nmeasure ' ghi' 4\n"},
      {5, "ab cd ef ghi",  // guess 19, the whole text: 120 wide, " ghi" comes off
       "measure null 1\nmeasure 'ab cd ef ghi' 12\nmeasure ' ghi' 4\n"},
      {20, "abcdefghijkl",  // guess 4 inside the word: no word fits, 4..9 characters
       "measure null 1\nmeasure 'abcdefghijkl' 12\n"
       "measure 'abcd' 4\nmeasure 'abcde' 5\nmeasure 'abcdef' 6\nmeasure 'abcdefg' 7\n"
       "measure 'abcdefgh' 8\nmeasure 'abcdefghi' 9\nmeasure 'abcdefghij' 10\n"
       "measure 'abcdefghi' 9\n"},
  };
  for (const Case &c : cases) {
    fc.estimate = c.estimate;
    lay(c.text);
    std::string first;
    for (const std::string &l : fc.log) {
      if (l.rfind("text", 0) == 0) break;
      first += l + "\n";
    }
    EXPECT_EQ(first, c.log) << c.estimate;
  }
}

}  // namespace
