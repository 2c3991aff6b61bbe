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

class Layout : public RenderTest {
 protected:
  bookkit::Book b{"lay"};
};

const char *kPara =
    "<style name=P><break-before>l</break-before><space-before>6</space-before>"
    "<space-after>4</space-after><break-after>l</break-after></style>";

// BOOK 1 > P 2 > text 3.
TEST_F(Layout, EveryStartPhaseOfAParagraphAndItsTextNode) {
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
TEST_F(Layout, TextNodesRunOnlyTheirTextPhases) {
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
TEST_F(Layout, InstalledSlotsDecideWhereTheTextBegins) {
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
TEST_F(Layout, IconsAreMeasuredOutsideTheBandAndMoveXAlike) {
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
TEST_F(Layout, EquationsAreMeasuredBeforeTheyArePlaced) {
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
TEST_F(Layout, RulesOfEveryKind) {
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
TEST_F(Layout, ColumnsSideBySideWithSeparatorsAndWhatFollowsBelow) {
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
TEST_F(Layout, HideCodes) {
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

}  // namespace
