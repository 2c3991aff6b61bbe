/*
** render_element_test.cpp
** Element layout through the fake client: golden call logs of every phase,
** the text-node decision, breaks and spacing, rules, icons, inline objects
** and equations, columns and separators, hiding, the band and resuming.
*/
#include <string>

#include "renderfix.h"

namespace {

using renderfix::RenderTest;
using namespace renderkit;

class RenderLayout : public RenderTest {
 protected:
  bookkit::Book b{"lay"};
};

const char *kPara =
    "<style name=P><break-before>l</break-before><space-before>6</space-before>"
    "<space-after>4</space-after><break-after>l</break-after></style>";

// BOOK 1 > P 2 > text 3.
TEST_F(RenderLayout, EveryStartPhaseOfAParagraphAndItsTextNode) {
  int root = b.element(-1, "BOOK");
  b.text(b.element(root, "P"), "Hello world again");
  make(b, kPara);
  EXPECT_EQ(run(1), 3u);
  EXPECT_EQ(fc.text(),
            "edge e=1 off=-1 from=0,0 at=0,0,0 start=1 fl=0x0\n"
            "edge e=1 off=0 from=0,0 at=0,0,0 start=1 fl=0x0\n"
            "placed e=1 off=0 at=0,0,0 ls=14 fl=0x0\n"
            "edge e=2 off=-1 from=0,0 at=0,0,0 start=1 fl=0x0\n"
            "mark 2 e=2 x=0 0..6 text=0 fl=0x0\n"
            "edge e=2 off=0 from=0,0 at=0,6,0 start=1 fl=0x0\n"
            "placed e=2 off=0 at=0,6,0 ls=14 fl=0x0\n"
            "edge e=3 off=-1 from=0,0 at=0,6,0 start=1 fl=0x0\n"
            "edge e=3 off=0 from=0,0 at=0,6,0 start=1 fl=0x0\n"
            "placed e=3 off=0 at=0,6,0 ls=14 fl=0x0\n"
            "text 'Hello' x=0 b=20 e=3 off=0 which=0 fl=0x0\n"
            "edge e=3 off=6 from=0,0 at=0,20,23 start=1 fl=0x0\n"
            "text 'world' x=0 b=34 e=3 off=6 which=0 fl=0x0\n"
            "edge e=3 off=12 from=0,0 at=0,34,37 start=1 fl=0x0\n"
            "text 'again' x=0 b=48 e=3 off=12 which=0 fl=0x0\n"
            "mark 14 e=2 x=50 51..55 text=0 fl=0x0\n");
  EXPECT_EQ(p.str(), "0,55,51");
}

// An unstyled text node copies all of its parent's values; only the
// element draws its rules, icon, object and space.
TEST_F(RenderLayout, TextNodesRunOnlyTheirTextPhases) {
  int root = b.element(-1, "BOOK");
  b.text(b.element(root, "P"), "Hi there");
  make(b,
       "<style name=P><break-before>l</break-before><space-before>6</space-before>"
       "<space-after>4</space-after><hrule>s</hrule><vrule>s</vrule>"
       "<icon-position>i</icon-position><icon-type>note</icon-type>"
       "<inline>image pic.gif</inline><first-indent>5</first-indent></style>");
  ASSERT_EQ(style(3)->code(STYLE_HRULE), 's');
  ASSERT_EQ(style(3)->device(STYLE_SPACE_BEFORE), 6);
  EXPECT_EQ(run(1), 3u);
  EXPECT_EQ(fc.only({"line", "icon", "object", "mark", "text"}),
            "line 1 e=2 (0,0)-(100,0) z=0 style=2 fl=0x0\n"
            "mark 2 e=2 x=5 0..6 text=0 fl=0x0\n"
            "object 'image' 'pic.gif' e=2 w=95 at=5,6,0 off=0 fl=0x0\n"
            "icon 'note' e=2 x=45 b=20 fl=0x0\n"
            "text 'Hi' x=77 b=20 e=3 off=0 which=0 fl=0x0\n"
            "text 'there' x=0 b=34 e=3 off=3 which=0 fl=0x0\n"
            "mark 14 e=2 x=50 37..41 text=0 fl=0x0\n"
            "line 10 e=2 (0,0)-(0,41) z=0 style=2 fl=0x0\n"
            "line 11 e=2 (100,0)-(100,41) z=0 style=2 fl=0x0\n"
            "line 13 e=2 (0,41)-(100,41) z=0 style=2 fl=0x0\n");
}

// Which slots are installed changes the layout: x moves past an inline
// object only through slot 7, past an icon only through slot 3.
TEST_F(RenderLayout, InstalledSlotsDecideWhereTheTextBegins) {
  int root = b.element(-1, "BOOK");
  b.text(b.element(root, "P"), "word");
  make(b,
       "<style name=P><icon-position>i</icon-position><inline>image a.gif</inline></style>");
  right = 200;
  struct Case {
    unsigned slots;
    const char *text;
  } cases[] = {
      {kAll, "text 'word' x=72 b=14 e=3 off=0 which=0 fl=0x0\n"},
      {kAll & ~kInlineObject, "text 'word' x=32 b=14 e=3 off=0 which=0 fl=0x0\n"},
      {kAll & ~kDrawIcon, "text 'word' x=40 b=14 e=3 off=0 which=0 fl=0x0\n"},
      {kAll & ~kDrawIcon & ~kInlineObject, "text 'word' x=0 b=14 e=3 off=0 which=0 fl=0x0\n"},
  };
  for (const Case &c : cases) {
    fc.clear();
    fc.install(rc.get(), c.slots);
    p = {};
    run(1);
    EXPECT_EQ(fc.only({"text"}), c.text) << hex(static_cast<int>(c.slots));
  }
}

// The icon is always asked for: outside the band with the measuring flag,
// so that x moves past it as when it is drawn. Its line is in the band
// when y + line spacing is greater than the top.
TEST_F(RenderLayout, IconsAreMeasuredOutsideTheBandAndMoveXAlike) {
  int root = b.element(-1, "BOOK");
  b.text(b.element(root, "P"), "w");
  make(b, "<style name=P><icon-position>i</icon-position><icon-type>ref</icon-type></style>");
  struct Case {
    const char *position;
    int top;
    const char *log;
  } cases[] = {
      {"i", 0, "icon 'ref' e=2 x=0 b=14 fl=0x0\ntext 'w' x=32 b=14 e=3 off=0 which=0 fl=0x0\n"},
      {"i", 13, "icon 'ref' e=2 x=0 b=14 fl=0x0\ntext 'w' x=32 b=14 e=3 off=0 which=0 fl=0x0\n"},
      // The text's line reaches the top (its depth below the baseline
      // counts), the icon's is not greater than it.
      {"i", 14, "icon 'ref' e=2 x=0 b=14 fl=0x4\ntext 'w' x=32 b=14 e=3 off=0 which=0 fl=0x0\n"},
      {"i", 17, "icon 'ref' e=2 x=0 b=14 fl=0x4\ntext 'w' x=32 b=14 e=3 off=0 which=0 fl=0x0\n"},
      {"i", 18, "icon 'ref' e=2 x=0 b=14 fl=0x4\n"},
      {"l", 0, "icon 'ref' e=2 x=0 b=14 fl=0x0\ntext 'w' x=0 b=14 e=3 off=0 which=0 fl=0x0\n"},
      {"r", 0, "icon 'ref' e=2 x=0 b=14 fl=0x0\ntext 'w' x=0 b=14 e=3 off=0 which=0 fl=0x0\n"},
  };
  for (const Case &c : cases) {
    style(2)->slots[STYLE_ICON_POSITION].code = c.position[0];
    fc.clear();
    p = {};
    top = c.top;
    run(1);
    EXPECT_EQ(fc.only({"icon", "text"}), c.log) << c.position << " top " << c.top;
    // The text after the icon ends at the same x whether or not it is drawn.
    EXPECT_EQ(p.x, c.position[0] == 'i' ? 42 : 10) << c.position << " top " << c.top;
  }
}

// Equations: centred on a line of their own after a measuring call; in a
// line, an equation that would reach the right edge moves to a new line
// first; resumed exactly at its phase it is not measured again.
TEST_F(RenderLayout, EquationsAreMeasuredBeforeTheyArePlaced) {
  int root = b.element(-1, "BOOK");
  b.element(root, "DISPLAY");
  int para = b.element(root, "P");
  b.text(para, "abcdefgh");
  b.element(para, "EQ");
  make(b,
       "<style name=DISPLAY><break-before>l</break-before><justification>c</justification>"
       "<inline>Equation eq1 size=3</inline></style>"
       "<style name=EQ><inline>equation eq2</inline></style>");
  run(2);
  EXPECT_EQ(fc.only({"object"}),
            "object 'Equation' 'eq1 size=3' e=2 w=100 at=0,0,0 off=0 fl=0x4\n"
            "object 'Equation' 'eq1 size=3' e=2 w=70 at=30,0,0 off=0 fl=0x0\n");
  fc.clear();
  p = {};
  run(3);
  EXPECT_EQ(fc.only({"object", "text"}),
            "text 'abcdefgh' x=0 b=14 e=4 off=0 which=0 fl=0x0\n"
            "object 'equation' 'eq2' e=5 w=20 at=80,0,17 off=0 fl=0x4\n"
            "object 'equation' 'eq2' e=5 w=100 at=0,14,17 off=0 fl=0x0\n");
  fc.clear();
  p = {};
  run(2, 0, 6);
  EXPECT_EQ(fc.only({"object"}),
            "object 'Equation' 'eq1 size=3' e=2 w=100 at=0,0,0 off=0 fl=0x0\n");
}

// Rules: above and below, on the sides, and between the children of a
// parent whose hrule is "c" (in the parent's style).
TEST_F(RenderLayout, RulesOfEveryKind) {
  int root = b.element(-1, "BOOK");
  int list = b.element(root, "LIST");
  b.text(b.element(list, "ITEM"), "a");
  b.text(b.element(list, "LAST"), "b");
  make(b,
       "<style name=LIST><hrule>c</hrule><left-indent>10</left-indent>"
       "<break-before>l</break-before></style>"
       "<style name=ITEM><vrule>b</vrule><break-before>l</break-before></style>"
       "<style name=LAST><vrule>a</vrule><hrule>a</hrule><break-before>l</break-before></style>");
  run(1);
  EXPECT_EQ(fc.only({"line", "text"}),
            "line 1 e=2 (10,0)-(100,0) z=0 style=2 fl=0x0\n"
            "text 'a' x=10 b=14 e=4 off=0 which=0 fl=0x0\n"
            "line 10 e=3 (10,0)-(10,17) z=0 style=3 fl=0x0\n"
            "line 12 e=3 (10,17)-(100,17) z=0 style=2 fl=0x0\n"
            "text 'b' x=10 b=31 e=6 off=0 which=0 fl=0x0\n"
            "line 11 e=5 (100,17)-(100,34) z=0 style=5 fl=0x0\n"
            "line 13 e=5 (10,34)-(100,34) z=0 style=5 fl=0x0\n"
            "line 13 e=2 (10,34)-(100,34) z=0 style=2 fl=0x0\n");
}

// Columns: two cells of a row side by side from the same top, a separator
// midway between them, and what follows the row below the longest cell.
// The separators are drawn before the rules on the sides (phase 14 runs
// after 9 and before 10 to 13).
TEST_F(RenderLayout, ColumnsSideBySideWithSeparatorsAndWhatFollowsBelow) {
  int root = b.element(-1, "BOOK");
  int row = b.element(root, "ROW");
  b.text(b.element(row, "CELL"), "aa bb cc");
  b.text(b.element(row, "WIDE"), "dd");
  b.text(b.element(root, "P"), "after");
  make(b,
       "<style name=ROW><vrule>c</vrule><hrule>a</hrule><break-before>l</break-before>"
       "<break-after>l</break-after></style>"
       "<style name=CELL><column>on</column><width>30</width></style>"
       "<style name=WIDE><column>on</column><width>40</width><left-indent>50</left-indent></style>"
       "<style name=P><break-before>l</break-before></style>");
  run(1);
  EXPECT_EQ(fc.only({"line", "text", "edge"}),
            "edge e=1 off=-1 from=0,0 at=0,0,0 start=1 fl=0x0\n"
            "edge e=1 off=0 from=0,0 at=0,0,0 start=1 fl=0x0\n"
            "edge e=2 off=-1 from=0,0 at=0,0,0 start=1 fl=0x0\n"
            "edge e=2 off=0 from=0,0 at=0,0,0 start=1 fl=0x0\n"
            "text 'aa' x=0 b=14 e=4 off=0 which=0 fl=0x800\n"
            "text 'bb' x=0 b=28 e=4 off=3 which=0 fl=0x800\n"
            "text 'cc' x=0 b=42 e=4 off=6 which=0 fl=0x800\n"
            "text 'dd' x=50 b=14 e=6 off=0 which=0 fl=0x800\n"
            "line 8 e=2 (40,0)-(40,45) z=0 style=2 fl=0x0\n"
            "line 10 e=2 (0,0)-(0,45) z=0 style=2 fl=0x0\n"
            "line 11 e=2 (100,0)-(100,45) z=0 style=2 fl=0x0\n"
            "line 13 e=2 (0,45)-(100,45) z=0 style=2 fl=0x0\n"
            "edge e=7 off=-1 from=0,0 at=0,14,45 start=1 fl=0x0\n"
            "edge e=7 off=0 from=0,0 at=0,45,45 start=1 fl=0x0\n"
            "edge e=8 off=-1 from=0,0 at=0,45,45 start=1 fl=0x0\n"
            "edge e=8 off=0 from=0,0 at=0,45,45 start=1 fl=0x0\n"
            "text 'after' x=0 b=59 e=8 off=0 which=0 fl=0x0\n");
  EXPECT_EQ(p.str(), "50,45,62");
}

// Hiding: "a" leaves out the element and moves nothing; "t" leaves out its
// text (its text nodes inherit the code) but not a child that shows
// itself; "c" keeps the text before and after and drops every child.
TEST_F(RenderLayout, HideCodes) {
  int root = b.element(-1, "BOOK");
  int para = b.element(root, "P");
  b.text(para, "body");
  b.text(b.element(para, "B"), "bold");
  make(b,
       "<style name=P><text-before>[</text-before><text-after>]</text-after></style>"
       "<style name=B><hide>o</hide></style>");
  struct Case {
    char hide;
    const char *texts;
    const char *pos;
  } cases[] = {
      {'a', "", "0,0,0"},
      {'t', "[|bold|]|", "60,0,17"},
      {'c', "[|]|", "20,0,17"},
      {'o', "[|body|bold|]|", "100,0,17"},
  };
  for (const Case &c : cases) {
    style(2)->slots[STYLE_HIDE].code = c.hide;
    st->resolve(nullptr, h, 3)->slots[STYLE_HIDE].code = c.hide;
    std::string texts;
    fc.onDrawText = [&](eid, const std::string &t) { texts += t + "|"; };
    fc.clear();
    p = {};
    run(2);
    EXPECT_EQ(texts, c.texts) << c.hide;
    EXPECT_EQ(p.str(), c.pos) << c.hide;
  }
}

// Resuming: a text node at phase 5 with an offset continues the paragraph
// in the middle; flag 0x40 resumes at phase 2 with the offset; flag 0x20
// lays out only the end; phase 10 only the rules.
TEST_F(RenderLayout, ResumingAtAPhaseAndATextOffset) {
  int root = b.element(-1, "BOOK");
  b.text(b.element(root, "P"), "one two three four five");
  make(b,
       "<style name=P><text-after>.</text-after><break-after>l</break-after>"
       "<space-after>2</space-after><vrule>b</vrule></style>");
  run(3, 0, 5, 8);
  EXPECT_EQ(fc.text(),
            "text 'three four' x=0 b=14 e=3 off=8 which=0 fl=0x0\n"
            "edge e=3 off=19 from=0,0 at=0,14,17 start=1 fl=0x0\n"
            "text 'five' x=0 b=28 e=3 off=19 which=0 fl=0x0\n");
  fc.clear();
  p = {};
  run(3, RENDER_RESUME, 0, 14);
  EXPECT_EQ(fc.text(),
            "edge e=3 off=14 from=0,0 at=0,0,0 start=1 fl=0x40\n"
            "placed e=3 off=14 at=0,0,0 ls=14 fl=0x40\n"
            "text 'four five' x=0 b=14 e=3 off=14 which=0 fl=0x40\n");
  fc.clear();
  p = {0, 20, 20};
  run(2, RENDER_END_ONLY);
  EXPECT_EQ(fc.text(),
            "text '.' x=0 b=34 e=2 off=0 which=-1 fl=0x20\n"
            "mark 14 e=2 x=10 37..39 text=0 fl=0x20\n"
            "line 10 e=2 (0,20)-(0,39) z=0 style=2 fl=0x20\n");
  fc.clear();
  p = {0, 20, 20};
  run(2, 0, 10);
  EXPECT_EQ(fc.text(),
            "line 10 e=2 (0,20)-(0,20) z=0 style=2 fl=0x0\n");
}

// Page and section breaks: x becomes 0 before the line break is made, and
// the layout goes on from the y the client leaves.
TEST_F(RenderLayout, PageBreaksBeforeAndAfter) {
  int root = b.element(-1, "BOOK");
  b.text(root, "lead");
  b.text(b.element(root, "P"), "page");
  b.text(b.element(root, "S"), "sect");
  make(b,
       "<style name=P><break-before>p</break-before><left-indent>20</left-indent></style>"
       "<style name=S><break-before>l</break-before><break-after>s</break-after></style>",
       kPrinter);
  fc.onPageBreak = [](eid, int *y, int *maxY, int) { *y = 500, *maxY = 500; };
  run(1);
  EXPECT_EQ(fc.only({"page", "text"}),
            "text 'lead' x=0 b=14 e=2 off=0 which=0 fl=0x0\n"
            "page e=3 at=0,17 section=0\n"
            "text 'page' x=20 b=514 e=4 off=0 which=0 fl=0x0\n"
            "text 'sect' x=0 b=531 e=6 off=0 which=0 fl=0x0\n"
            "page e=5 at=517,534 section=1\n");
  EXPECT_EQ(p.str(), "0,500,500");
}

// The text before and after in their own styles: a new line and space
// before (with its mark for the text, 1), the space after; with flag 0x100
// nothing is made after the element.
TEST_F(RenderLayout, TextBeforeAndAfterWithTheirBreaksAndSpaces) {
  int root = b.element(-1, "BOOK");
  b.text(root, "x");
  b.text(b.element(root, "NOTE"), "body");
  make(b,
       "<style name=NOTE><text-before>Note:</text-before><text-after>!</text-after>"
       "<break-after>l</break-after><space-after>7</space-after></style>"
       "<style name='NOTE,#TEXT-BEFORE'><space-before>5</space-before>"
       "<break-after>l</break-after><space-after>3</space-after></style>");
  run(1);
  EXPECT_EQ(fc.only({"mark", "text"}),
            "text 'x' x=0 b=14 e=2 off=0 which=0 fl=0x0\n"
            "mark 2 e=3 x=0 17..22 text=1 fl=0x0\n"
            "text 'Note:' x=0 b=36 e=3 off=0 which=1 fl=0x0\n"
            "text 'body' x=0 b=56 e=4 off=0 which=0 fl=0x0\n"
            "text '!' x=40 b=56 e=3 off=0 which=-1 fl=0x0\n"
            "mark 14 e=3 x=50 59..66 text=0 fl=0x0\n");
  fc.clear();
  p = {};
  run(3, RENDER_NO_AFTER);
  EXPECT_EQ(fc.only({"mark", "text"}),
            "mark 2 e=3 x=0 0..5 text=1 fl=0x100\n"
            "text 'Note:' x=0 b=19 e=3 off=0 which=1 fl=0x100\n"
            "text 'body' x=0 b=39 e=4 off=0 which=0 fl=0x0\n"
            "text '!' x=40 b=39 e=3 off=0 which=-1 fl=0x100\n");
  EXPECT_EQ(p.str(), "50,25,42");
}

// A layout whose y passes the bottom stops at the end of the current child
// and reports the last element that began above the bottom; an element
// whose last line runs past the bottom tells its end to the block edge.
TEST_F(RenderLayout, TheBottomStopsTheLayoutAfterTheCurrentChild) {
  int root = b.element(-1, "BOOK");
  for (const char *t : {"aaa bbb ccc", "ddd", "ggg hhh"}) b.text(b.element(root, "P"), t);
  make(b, "<style name=P><break-before>l</break-before></style>");
  right = 40;
  bottom = 50;
  EXPECT_EQ(run(1), 6u);
  EXPECT_EQ(fc.only({"edge", "text"}),
            "edge e=1 off=-1 from=0,0 at=0,0,0 start=1 fl=0x0\n"
            "edge e=1 off=0 from=0,0 at=0,0,0 start=1 fl=0x0\n"
            "edge e=2 off=-1 from=0,0 at=0,0,0 start=1 fl=0x0\n"
            "edge e=2 off=0 from=0,0 at=0,0,0 start=1 fl=0x0\n"
            "edge e=3 off=-1 from=0,0 at=0,0,0 start=1 fl=0x0\n"
            "edge e=3 off=0 from=0,0 at=0,0,0 start=1 fl=0x0\n"
            "text 'aaa' x=0 b=14 e=3 off=0 which=0 fl=0x0\n"
            "edge e=3 off=4 from=0,0 at=0,14,17 start=1 fl=0x0\n"
            "text 'bbb' x=0 b=28 e=3 off=4 which=0 fl=0x0\n"
            "edge e=3 off=8 from=0,0 at=0,28,31 start=1 fl=0x0\n"
            "text 'ccc' x=0 b=42 e=3 off=8 which=0 fl=0x0\n"
            "edge e=4 off=-1 from=0,0 at=30,28,45 start=1 fl=0x0\n"
            "edge e=4 off=0 from=0,0 at=0,45,45 start=1 fl=0x0\n"
            "edge e=5 off=-1 from=0,0 at=0,45,45 start=1 fl=0x0\n"
            "edge e=5 off=0 from=0,0 at=0,45,45 start=1 fl=0x0\n"
            "text 'ddd' x=0 b=59 e=5 off=0 which=0 fl=0x0\n"
            "edge e=5 off=-1 from=0,45 at=30,45,62 start=0 fl=0x0\n"
            "edge e=4 off=-1 from=30,45 at=30,45,62 start=0 fl=0x0\n"
            "edge e=6 off=-1 from=0,0 at=30,45,62 start=1 fl=0x0\n"
            "edge e=6 off=0 from=0,0 at=0,62,62 start=1 fl=0x0\n");
  EXPECT_EQ(p.str(), "0,62,62");
}

// The client moves the position at a block edge (as the printer starts a
// new page there); the layout goes on from what it leaves.
TEST_F(RenderLayout, BlockEdgesMayMoveThePosition) {
  int root = b.element(-1, "BOOK");
  b.text(b.element(root, "P"), "aaa bbb");
  make(b, "<style name=P><break-before>l</break-before></style>", kPrinter);
  right = 40;
  fc.onBlockEdge = [](eid e, long offset, int *, int *y, int *maxY, int) {
    if (e == 3 && offset == 4) *y = 300, *maxY = 300;
  };
  run(1);
  EXPECT_EQ(fc.only({"text"}),
            "text 'aaa' x=0 b=14 e=3 off=0 which=0 fl=0x0\n"
            "text 'bbb' x=0 b=314 e=3 off=4 which=0 fl=0x0\n");
}

// A stop request ends the layout at the next element, until the next
// layout call.
TEST_F(RenderLayout, AStopRequestEndsTheLayoutAtTheNextElement) {
  int root = b.element(-1, "BOOK");
  for (const char *t : {"one", "two", "three"}) b.text(b.element(root, "P"), t);
  make(b, "<style name=P><break-before>l</break-before></style>");
  fc.onDrawText = [this](eid, const std::string &t) {
    if (t == "one") rc->abort();
  };
  run(1);
  EXPECT_EQ(fc.only({"text"}), "text 'one' x=0 b=14 e=3 off=0 which=0 fl=0x0\n");
  EXPECT_TRUE(rc->stopped());
  fc.onDrawText = nullptr;
  fc.clear();
  EXPECT_EQ(run(4), 5u);
  EXPECT_EQ(fc.only({"text"}), "text 'two' x=0 b=31 e=5 off=0 which=0 fl=0x0\n");
}

// Leaving out the children (0x10) ends the element after its icon; a
// column inside a column (or without parent) gives 0 with 0x10 or 0x20.
TEST_F(RenderLayout, LeavingOutTheChildren) {
  int root = b.element(-1, "BOOK");
  int entry = b.element(root, "ENTRY");
  b.text(entry, "title");
  int row = b.element(root, "ROW");
  b.text(b.element(row, "CELL"), "c");
  make(b,
       "<style name=ENTRY><text-before>1.</text-before><text-after>end</text-after></style>"
       "<style name=ROW><column>on</column></style>");
  run(2, RENDER_NO_CHILDREN);
  EXPECT_EQ(fc.only({"text"}), "text '1.' x=0 b=14 e=2 off=0 which=1 fl=0x10\n");
  fc.clear();
  p = {};
  EXPECT_EQ(run(5, RENDER_NO_CHILDREN), 0u);
  EXPECT_EQ(run(5, RENDER_END_ONLY), 0u);
  EXPECT_EQ(fc.text(), "");
  EXPECT_EQ(run(5), 6u);
}

// Tags mode shows the start and end tags in the "#tags" style, flagged as
// tag text, instead of the generated texts; text nodes have none.
TEST_F(RenderLayout, TagsModeShowsTagsInsteadOfGeneratedText) {
  int root = b.element(-1, "BOOK");
  b.text(b.element(root, "P", "id=p1"), "x");
  make(b,
       "<style name=P><text-before>before</text-before><text-after>after</text-after></style>"
       "<style name='P,#TAGS'><font-family>tagfont</font-family></style>");
  fc.widthOf = [](const StyleValues *s) {
    const char *f = s->string(STYLE_FONT_FAMILY);
    return f && std::string(f) == "tagfont" ? 5 : 0;
  };
  right = 400;
  rc->setTagsMode(false);
  run(2);
  EXPECT_EQ(fc.only({"text"}),
            "text '<P>' x=0 b=14 e=2 off=0 which=1 fl=0x80\n"
            "text 'x' x=15 b=14 e=3 off=0 which=0 fl=0x0\n"
            "text '</P>' x=25 b=14 e=2 off=0 which=-1 fl=0x80\n");
  fc.clear();
  p = {};
  rc->setTagsMode(true);
  run(2);
  EXPECT_EQ(fc.only({"text"}),
            "text '<P id=p1>' x=0 b=14 e=2 off=0 which=1 fl=0x80\n"
            "text 'x' x=45 b=14 e=3 off=0 which=0 fl=0x0\n"
            "text '</P>' x=55 b=14 e=2 off=0 which=-1 fl=0x80\n");
  fc.clear();
  p = {};
  rc->clearTagsMode();
  run(2);
  EXPECT_EQ(fc.only({"text"}),
            "text 'before' x=0 b=14 e=2 off=0 which=1 fl=0x0\n"
            "text 'x' x=60 b=14 e=3 off=0 which=0 fl=0x0\n"
            "text 'after' x=70 b=14 e=2 off=0 which=-1 fl=0x0\n");
}

// Tall passes: style halves stop at 32767, positions do not; a layout that
// starts inside a column (no group of columns begun) takes y beyond 65535
// for no column top.
TEST_F(RenderLayout, TallPassesKeepTheirPositions) {
  int root = b.element(-1, "BOOK");
  b.text(b.element(root, "P"), "one");
  b.text(b.element(root, "P"), "two");
  int row = b.element(root, "ROW");
  b.text(b.element(row, "CELLP"), "cell");
  make(b,
       "<style name=P><space-before>40000</space-before></style>"
       "<style name=ROW><column>on</column></style>"
       "<style name=CELLP><break-before>l</break-before></style>");
  ASSERT_EQ(style(2)->device(STYLE_SPACE_BEFORE), 32767);
  bottom = 200000;
  run(2);
  run(4);
  EXPECT_EQ(fc.only({"text"}),
            "text 'one' x=0 b=32781 e=3 off=0 which=0 fl=0x0\n"
            "text 'two' x=0 b=65565 e=5 off=0 which=0 fl=0x0\n");
  EXPECT_EQ(rc->columnTop(), RENDER_NO_COLUMN_TOP);
  // A fresh renderer: nothing placed yet.
  rc = std::make_unique<RenderContext>(h, 1, st, nullptr);
  fc.install(rc.get(), kAll);
  fc.clear();
  p = {0, 70000, 70000};
  run(7);
  EXPECT_TRUE(rc->columnMode());
  EXPECT_EQ(fc.only({"text"}), "text 'cell' x=0 b=70014 e=8 off=0 which=0 fl=0x800\n");
  // A column group that did begin: the next line in the column advances.
  fc.clear();
  p = {0, 70000, 70000};
  run(6);
  EXPECT_EQ(rc->columnTop(), 70000);
  EXPECT_EQ(fc.only({"text"}), "text 'cell' x=0 b=70014 e=8 off=0 which=0 fl=0x800\n");
  fc.clear();
  run(7);
  EXPECT_EQ(fc.only({"text"}), "text 'cell' x=0 b=70028 e=8 off=0 which=0 fl=0x800\n");
}

// The style cache is checked when a layout call begins, never inside one:
// a layout that makes more than 4096 records keeps them to its end, and
// the next call starts from an empty cache.
TEST_F(RenderLayout, TheStyleCacheIsFlushedOnlyWhenALayoutBegins) {
  int root = b.element(-1, "BOOK");
  for (int i = 0; i < 2100; i++) b.text(b.element(root, "P"), "w" + std::to_string(i));
  make(b, "<style name=P><break-before>l</break-before></style>", kDrawText);
  fc.logging = false;
  bottom = 1 << 30;
  long flushes = st->flushCount();
  run(1);
  EXPECT_EQ(st->flushCount(), flushes);
  EXPECT_GT(st->cacheCount(), 4096);
  EXPECT_EQ(fc.texts, 2100);
  p = {};
  fc.clear();
  run(1);
  EXPECT_EQ(st->flushCount(), flushes + 1);
  EXPECT_EQ(fc.texts, 2100);
  EXPECT_EQ(p.y, 2099 * 14);
}

}  // namespace
