/*
** styles_resolve_test.cpp
** Style resolution over writer-made books: finding qualified styles,
** inheritance, the zoom and point-scale halves, "+=" and "-=", codes and
** the flag, select, pseudo-elements, the cache and its flush, the root
** rule, the hook, "#DEFAULT" and script values evaluated once per element.
*/
#include <string>
#include <vector>

#include "script.h"
#include "styleskit.h"

namespace {

using styleskit::str;

// The book of these tests, with its node numbers:
//   BOOK 1
//     CHAPTER 2 (TITLE 3 "Chapter one" 4, PARA 5 "text" 6)
//     SUBCHAPTER 7 (TITLE 8 "Sub" 9)
//     TITLE 10 "Loose" 11
//     LIST 12 (ITEM 13 "a" 14, ITEM 15 "b" 16)
enum : eid { BOOK = 1, CHAPTER, CH_TITLE, CH_TITLE_TEXT, PARA, PARA_TEXT, SUB, SUB_TITLE,
             SUB_TITLE_TEXT, LOOSE, LOOSE_TEXT, LIST, ITEM1, ITEM1_TEXT, ITEM2 };
// Fixture that gives each test its own freshly built book. The tests name nodes through the enum
// above, then load a sheet and read back what resolution makes of those nodes.
class StylesResolve : public styleskit::StylesTest {
 protected:
  // Elements and texts are made in document order, and the enum depends on that order: a node
  // added in the middle shifts each number after it. The three tag checks at the end catch such a
  // shift. As they are fatal, the test body does not run when one fails.
  void SetUp() override {
    styleskit::StylesTest::SetUp();
    int root = b.element(-1, "BOOK");
    int ch = b.element(root, "CHAPTER");
    b.text(b.element(ch, "TITLE"), "Chapter one");
    b.text(b.element(ch, "PARA"), "text");
    int sub = b.element(root, "SUBCHAPTER");
    b.text(b.element(sub, "TITLE"), "Sub");
    b.text(b.element(root, "TITLE"), "Loose");
    int list = b.element(root, "LIST");
    b.text(b.element(list, "ITEM"), "a");
    b.text(b.element(list, "ITEM"), "b");
    h = open(b);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(std::string(ETqtag(h, SUB_TITLE)), "BOOK,SUBCHAPTER,TITLE");
    ASSERT_EQ(std::string(ETqtag(h, PARA_TEXT)), "BOOK,CHAPTER,PARA,#PCDATA");
    ASSERT_EQ(std::string(ETqtag(h, ITEM2)), "BOOK,LIST,ITEM");
  }
  // Resolves an element of the fixture's book h. A null result is reported with the node number
  // and the logged report numbers, and is still returned. Tests that use another book or expect
  // null call resolve directly.
  StyleValues *at(Styles *s, eid e, const char *pseudo = nullptr) {
    StyleValues *v = s->resolve(pseudo, h, e);
    EXPECT_NE(v, nullptr) << e << " " << testing::PrintToString(log.numbers());
    return v;
  }
  // The name "rb" matters: the shipped print sheet is expected to put it into its page header.
  bookkit::Book b{"rb"};
  BookHandle *h = nullptr;
};

TEST_F(StylesResolve, QualifiedStylesMatchWholeNamesFromTheEnd) {
  // Each style has a different font size, so the size found tells which style was chosen.
  Styles *s = sheet(
      "<style name=TITLE><font-size>1</font-size></style>"
      "<style name='CHAPTER,TITLE'><font-size>2</font-size></style>"
      "<style name='BOOK,CHAPTER,TITLE'><font-size>3</font-size></style>"
      "<style name='LIST,ITEM'><font-size>4</font-size></style>");
  ASSERT_NE(s, nullptr);
  struct Case {
    const char *qtag;
    int size;  // 0: no style
  };
  // The longest style name that equals the last whole names of the tag wins. "X,CHAPTER,TITLE"
  // ends in CHAPTER,TITLE and gives 2; the three-part style would need BOOK where X stands. ITEM
  // alone gives nothing, as only LIST,ITEM was defined.
  const Case cases[] = {
      {"TITLE", 1},
      {"CHAPTER,TITLE", 2},
      {"X,CHAPTER,TITLE", 2},
      {"BOOK,CHAPTER,TITLE", 3},
      {"BOOK,SUBCHAPTER,TITLE", 1},  // SUBCHAPTER only ends with CHAPTER
      {"SUBCHAPTER,TITLE", 1},
      {"BOOK,LIST,ITEM", 4},
      {"ITEM", 0},  // only a placeholder under ITEM
      {"BOOK,ITEM", 0},
      {"NOTHING", 0},
  };
  for (const Case &c : cases) {
    SoftStyle *st = s->findStyle(c.qtag);
    if (!c.size) {
      EXPECT_EQ(st, nullptr) << c.qtag;
      continue;
    }
    ASSERT_NE(st, nullptr) << c.qtag;
    // The style holds its values as written, so the size is compared as text here. The lookups
    // after the loop compare resolved numbers instead.
    EXPECT_EQ(str(st->values[STYLE_FONT_SIZE]), std::to_string(c.size)) << c.qtag;
  }
  // Elements find theirs through their qualified tags.
  EXPECT_EQ(at(s, CH_TITLE)->device(STYLE_FONT_SIZE), 3);
  // SUB_TITLE's tag is BOOK,SUBCHAPTER,TITLE and LOOSE's is BOOK,TITLE; neither ends in
  // CHAPTER,TITLE, so both fall back to the plain TITLE style.
  EXPECT_EQ(at(s, SUB_TITLE)->device(STYLE_FONT_SIZE), 1);
  EXPECT_EQ(at(s, LOOSE)->device(STYLE_FONT_SIZE), 1);
}

TEST_F(StylesResolve, InheritanceWithAndWithoutAStyle) {
  // CHAPTER sets fields of both kinds, those that come down and those that do not. TITLE has no
  // style of its own and PARA has one, so the two children show the two ways of inheriting.
  Styles *s = sheet(
      "<style name=CHAPTER>"
      "<font-family>helvetica</font-family><foreground>red</foreground><font-weight>bold</font-weight>"
      "<left-indent>7</left-indent><hide>text</hide><justification>center</justification>"
      "<space-before>9</space-before><text-before>X</text-before><break-before>line</break-before>"
      "<icon>i</icon><column>on</column></style>"
      "<style name=PARA><font-size>10</font-size></style>");
  ASSERT_NE(s, nullptr);
  StyleValues *ch = at(s, CHAPTER), *title = at(s, CH_TITLE), *para = at(s, PARA);
  // Without a style: everything, the fields that are not inherited too.
  for (int f = 0; f < STYLE_FIELDS; ++f)
    EXPECT_EQ(title->slots[f].string, ch->slots[f].string) << f;
  EXPECT_TRUE(title->column());
  EXPECT_EQ(str(title->string(STYLE_TEXT_BEFORE)), "X");
  EXPECT_EQ(title->device(STYLE_SPACE_BEFORE), 9);
  // With a style: fonts, colour, indents, hide and justification come down,
  // the rest starts from the defaults.
  EXPECT_EQ(str(para->string(STYLE_FONT_FAMILY)), "helvetica");
  EXPECT_EQ(str(para->string(STYLE_FOREGROUND)), "red");
  EXPECT_EQ(para->code(STYLE_FONT_WEIGHT), 'b');
  EXPECT_EQ(para->device(STYLE_LEFT_INDENT), 7);
  EXPECT_EQ(para->code(STYLE_HIDE), 't');
  EXPECT_EQ(para->code(STYLE_JUSTIFICATION), 'c');
  EXPECT_EQ(para->device(STYLE_FONT_SIZE), 10);
  // CHAPTER's 9 does not reach PARA: having a style is enough to start this field from the default
  // 0, although the style sets only the font size.
  EXPECT_EQ(para->device(STYLE_SPACE_BEFORE), 0);
  EXPECT_EQ(para->string(STYLE_TEXT_BEFORE), nullptr);
  EXPECT_EQ(para->code(STYLE_BREAK_BEFORE), 'n');
  EXPECT_EQ(para->string(STYLE_ICON_TYPE), nullptr);
  EXPECT_TRUE(para->column());  // the flag is inherited
  // A text node takes its element's record whole.
  StyleValues *text = at(s, PARA_TEXT);
  EXPECT_EQ(text->device(STYLE_FONT_SIZE), 10);
  // The values come from PARA, but the record is the text node's own and carries its own number.
  EXPECT_EQ(text->element, static_cast<long>(PARA_TEXT));
  EXPECT_EQ(text->book, h);
  // The book's root, unstyled, carries the table's defaults.
  StyleValues *root = at(s, BOOK);
  EXPECT_EQ(root->device(STYLE_FONT_SIZE), 12);
  EXPECT_EQ(root->device(STYLE_LINE_SPACING), 14);
  EXPECT_EQ(str(root->string(STYLE_CHARSET)), "iso8859-1");
  EXPECT_EQ(str(root->string(STYLE_FOREGROUND)), "black");
  EXPECT_EQ(root->code(STYLE_ICON_POSITION), 'o');
  EXPECT_FALSE(root->column());
}

TEST_F(StylesResolve, GroupValuesAndTheirExactName) {
  // A group's values lie under those of the style that names it: CHAPTER's own size 8 beats the
  // group's 20, while LIST sets none and gets 20.
  Styles *s = sheet(
      "<group name=Body><foreground>green</foreground><font-size>20</font-size></group>"
      "<style name=CHAPTER group=Body><font-size>8</font-size></style>"
      "<style name=SUBCHAPTER group=body></style>"
      "<style name=LIST group=Body></style>");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(str(at(s, CHAPTER)->string(STYLE_FOREGROUND)), "green");
  EXPECT_EQ(at(s, CHAPTER)->device(STYLE_FONT_SIZE), 8);
  // "body" does not match the group "Body", so SUBCHAPTER gets nothing from it and shows the
  // defaults that come down from the root.
  EXPECT_EQ(str(at(s, SUB)->string(STYLE_FOREGROUND)), "black");
  EXPECT_EQ(at(s, SUB)->device(STYLE_FONT_SIZE), 12);
  EXPECT_EQ(at(s, LIST)->device(STYLE_FONT_SIZE), 20);
}

TEST_F(StylesResolve, ZoomAndPointScaleHalves) {
  // The title's "+=" and "-=" work on the chapter's already scaled values, so the change must be
  // scaled in the same way as the value it is applied to.
  Styles *s = sheet(
      "<style name=CHAPTER><font-size>12</font-size><left-indent>10</left-indent>"
      "<line-spacing>16</line-spacing></style>"
      "<style name=TITLE><font-size>+=2</font-size><left-indent>-= 4</left-indent>"
      "<space-before>3</space-before></style>");
  ASSERT_NE(s, nullptr);
  struct Case {
    double zoom, scale;
    // Each pair is the points half, then the device half.
    int chSize[2], titleSize[2], titleIndent[2], titleSpace[2], titleLeading[2];
  };
  // Zoom scales both halves; the point scale enters only the device half, and not for font sizes.
  // Fractions are cut off, and the device half is not taken from the cut points half: at zoom 0.5
  // and scale 1.5 a space of 3 gives points 1.5, so 1, and device 2.25, so 2. The indent is 5 - 2
  // = 3 in points and 7 - 3 = 4 in device units.
  const Case cases[] = {
      {1.0, 1.0, {12, 12}, {14, 14}, {6, 6}, {3, 3}, {16, 16}},
      {2.0, 1.0, {24, 24}, {28, 28}, {12, 12}, {6, 6}, {32, 32}},
      {1.0, 1.5, {12, 12}, {14, 14}, {6, 9}, {3, 4}, {16, 24}},
      {0.5, 1.5, {6, 6}, {7, 7}, {3, 4}, {1, 2}, {8, 12}},
  };
  for (const Case &c : cases) {
    s->setZoom(c.zoom);
    s->setPointScale(c.scale);
    // Cached records hold numbers that are already scaled, so new factors show only in records
    // made after a flush.
    s->clearCache();
    StyleValues *ch = at(s, CHAPTER), *title = at(s, CH_TITLE);
    // Both halves go into one vector, so a failure prints the pair together.
    auto halves = [](StyleValues *v, int f) { return std::vector<int>{v->points(f), v->device(f)}; };
    std::string where = "zoom " + std::to_string(c.zoom) + " scale " + std::to_string(c.scale);
    EXPECT_EQ(halves(ch, STYLE_FONT_SIZE), std::vector<int>(c.chSize, c.chSize + 2)) << where;
    EXPECT_EQ(halves(title, STYLE_FONT_SIZE), std::vector<int>(c.titleSize, c.titleSize + 2)) << where;
    EXPECT_EQ(halves(title, STYLE_LEFT_INDENT), std::vector<int>(c.titleIndent, c.titleIndent + 2)) << where;
    EXPECT_EQ(halves(title, STYLE_SPACE_BEFORE), std::vector<int>(c.titleSpace, c.titleSpace + 2)) << where;
    EXPECT_EQ(halves(title, STYLE_LINE_SPACING), std::vector<int>(c.titleLeading, c.titleLeading + 2)) << where;
  }
  // scaleZoom multiplies the present zoom: the last case left 0.5, and 0.5 * 3 is 1.5.
  s->scaleZoom(3.0);
  EXPECT_DOUBLE_EQ(s->zoom(), 1.5);
}

TEST_F(StylesResolve, DefaultsAreScaledAtEveryFlush) {
  // The defaults scale like every other number, so that an element whose
  // size comes from the table matches one that sets the same size.
  Styles *s = sheet("<style name=PARA><font-size>12</font-size><line-spacing>14</line-spacing></style>");
  ASSERT_NE(s, nullptr);
  s->setZoom(2.0);
  s->setPointScale(1.5);
  // The defaults are scaled again by the flush, so both factors must be set before it.
  s->clearCache();
  EXPECT_EQ(s->defaults()->points(STYLE_FONT_SIZE), 24);
  StyleValues *root = at(s, BOOK), *para = at(s, PARA);
  EXPECT_EQ(root->device(STYLE_FONT_SIZE), para->device(STYLE_FONT_SIZE));
  EXPECT_EQ(root->points(STYLE_LINE_SPACING), para->points(STYLE_LINE_SPACING));
  // 14 * 2.0 * 1.5 = 42. Without the scaling of the defaults the root would stay at 14 beside a
  // paragraph at 42.
  EXPECT_EQ(root->device(STYLE_LINE_SPACING), 42);
  EXPECT_EQ(para->device(STYLE_LINE_SPACING), 42);
}

TEST_F(StylesResolve, NumbersCodesAndTheFlag) {
  struct Case {
    const char *property, *value;
    int field;
    int device;   // numbers
    char code;    // codes; 0 for numbers
  };
  // Numbers lose their fraction towards zero, so -3.7 gives -3, and are held within 16 bits: 40000
  // stops at 32767, and 0 - 40000 at -32768. Text that is no number gives 0. A code is the first
  // letter in lower case, but for the two breaks "on" and "off" become 't' and 'f'; hrule keeps
  // the plain 'o' for "on".
  const Case cases[] = {
      {"left-indent", "10.9", STYLE_LEFT_INDENT, 10, 0},
      {"left-indent", "-3.7", STYLE_LEFT_INDENT, -3, 0},
      {"left-indent", "40000", STYLE_LEFT_INDENT, 32767, 0},
      {"left-indent", "-=40000", STYLE_LEFT_INDENT, -32768, 0},
      {"font-size", "+=1.5", STYLE_FONT_SIZE, 13, 0},
      {"width", "wide", STYLE_WIDTH, 0, 0},
      {"break-before", "on", STYLE_BREAK_BEFORE, 0, 't'},
      {"break-before", "OFF", STYLE_BREAK_BEFORE, 0, 'f'},
      {"break-before", "Page", STYLE_BREAK_BEFORE, 0, 'p'},
      {"break-after", "on", STYLE_BREAK_AFTER, 0, 't'},
      {"hrule", "on", STYLE_HRULE, 0, 'o'},
      {"font-weight", "BOLD", STYLE_FONT_WEIGHT, 0, 'b'},
      {"justify", "Verbatim", STYLE_JUSTIFICATION, 0, 'v'},
  };
  int n = 0;
  for (const Case &c : cases) {
    // Every case loads its sheet under a name of its own: c0.v, c1.v and so on.
    std::string name = "c" + std::to_string(n++) + ".v";
    Styles *s = sheet(std::string("<style name=PARA><") + c.property + ">" + c.value + "</" + c.property +
                          "></style>",
                      false, name);
    ASSERT_NE(s, nullptr) << c.property;
    StyleValues *v = at(s, PARA);
    // A zero code marks a number case, so the field is read by the accessor that fits its kind.
    if (c.code)
      EXPECT_EQ(v->code(c.field), c.code) << c.property << " " << c.value;
    else
      EXPECT_EQ(v->device(c.field), c.device) << c.property << " " << c.value;
  }
  // "on", "yes" and "true" set the flag in any case of letters; other text clears it, even "1".
  // CHAPTER turns the flag on, so a 0 here also shows that the paragraph's own value replaces the
  // inherited one.
  const char *flags[][2] = {{"on", "1"}, {"Yes", "1"}, {"TRUE", "1"}, {"no", "0"}, {"1", "0"}};
  for (auto &f : flags) {
    std::string name = std::string("f") + f[0] + ".v";
    Styles *s = sheet(std::string("<style name=CHAPTER><column>on</column></style>"
                                  "<style name=PARA><column>") + f[0] + "</column></style>",
                      false, name);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(at(s, PARA)->column(), f[1][0] == '1') << f[0];
  }
}

TEST_F(StylesResolve, ScriptValuesAndTheScriptProperty) {
  // Scripts run with the resolved element as the current one, so a single style gives different
  // values to titles under different parents. Text around a call is kept: the ": " follows the
  // parent's tag.
  Styles *s = sheet(
      "<style name=TITLE><text-before>TAG(PARENT()): </text-before>"
      "<font-size>IF(EQ(TAG(PARENT()),CHAPTER),20,10)</font-size>"
      "<script>zop-link TAG()</script><hide>IF(EQ(TAG(PARENT()),BOOK),a,o)</hide></style>");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(str(at(s, CH_TITLE)->string(STYLE_TEXT_BEFORE)), "CHAPTER: ");
  EXPECT_EQ(str(at(s, SUB_TITLE)->string(STYLE_TEXT_BEFORE)), "SUBCHAPTER: ");
  EXPECT_EQ(at(s, CH_TITLE)->device(STYLE_FONT_SIZE), 20);
  EXPECT_EQ(at(s, LOOSE)->device(STYLE_FONT_SIZE), 10);
  EXPECT_EQ(at(s, LOOSE)->code(STYLE_HIDE), 'a');
  EXPECT_EQ(at(s, CH_TITLE)->code(STYLE_HIDE), 'o');
  // The script property is kept as written.
  EXPECT_EQ(str(at(s, CH_TITLE)->string(STYLE_SCRIPT)), "zop-link TAG()");
}

// Counts the calls of the script function below. It is shared by the whole program, so a test sets
// it to 0 before it relies on the numbers.
int gCalls = 0;
// Script function whose result tells which call made it: 11 for the first after a reset, 12 for
// the second. An indent that differs from the expected number thus reveals an extra or a missing
// evaluation.
void _counted(char *result, int size, int, char **) {
  gCalls++;
  std::snprintf(result, static_cast<size_t>(size), "%d", 10 + gCalls);
}

TEST_F(StylesResolve, ScriptsRunOncePerElementUntilAFlush) {
  // The function must be known to the interpreter before an element is resolved with it.
  ASSERT_EQ(SCRaddFunction(SCRgetInterpreter(), "COUNTED", _counted), 1);
  Styles *s = sheet(
      "<style name=TITLE><left-indent>COUNTED()</left-indent><script>COUNTED()</script></style>");
  ASSERT_NE(s, nullptr);
  // Reset after the sheet is loaded, so that only calls made by resolving are counted.
  gCalls = 0;
  EXPECT_EQ(at(s, CH_TITLE)->device(STYLE_LEFT_INDENT), 11);
  EXPECT_EQ(at(s, CH_TITLE)->device(STYLE_LEFT_INDENT), 11);
  EXPECT_EQ(at(s, PARA)->device(STYLE_LEFT_INDENT), 0);  // PARA has no such style
  // The second resolve of the title came from the cache. The count also shows that the script
  // property was not evaluated, since its COUNTED() would have made a second call.
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(at(s, SUB_TITLE)->device(STYLE_LEFT_INDENT), 12);
  EXPECT_EQ(at(s, SUB_TITLE_TEXT)->device(STYLE_LEFT_INDENT), 12);  // its text node inherits the value
  EXPECT_EQ(gCalls, 2);
  // A pseudo-element of an element does not evaluate the element again.
  at(s, CH_TITLE, "#query");
  EXPECT_EQ(gCalls, 2);
  s->clearCache();
  // The flush dropped the title's record, so its script runs again as the third call and gives 10
  // + 3.
  EXPECT_EQ(at(s, CH_TITLE)->device(STYLE_LEFT_INDENT), 13);
  EXPECT_EQ(gCalls, 3);
}

TEST_F(StylesResolve, SelectAppliesTheNamedStylesInOrder) {
  // The select value is itself a script: PARA's content is "text", so it yields "wide,narrow". The
  // lower-case names find the upper-case styles.
  Styles *s = sheet(
      "<style name=CHAPTER><font-family>courier</font-family><left-indent>5</left-indent></style>"
      "<style name=PARA><select>IF(EQ(CONTENT(),text),wide,none),narrow</select>"
      "<font-size>99</font-size></style>"
      "<style name=WIDE><font-size>30</font-size><foreground>red</foreground><space-before>2</space-before></style>"
      "<style name='WIDE,NARROW'><font-size>6</font-size></style>"
      "<style name=NARROW><foreground>blue</foreground></style>");
  ASSERT_NE(s, nullptr);
  StyleValues *para = at(s, PARA);
  // WIDE first, then WIDE,NARROW (found through the list of NARROW) over it;
  // the style's own values do not count; fields 0 to 14 still come down.
  EXPECT_EQ(para->device(STYLE_FONT_SIZE), 6);
  // Red shows that the qualified WIDE,NARROW was taken in place of plain NARROW, which would have
  // made it blue. WIDE,NARROW sets only the size, so WIDE's colour and space remain.
  EXPECT_EQ(str(para->string(STYLE_FOREGROUND)), "red");
  EXPECT_EQ(para->device(STYLE_SPACE_BEFORE), 2);
  EXPECT_EQ(str(para->string(STYLE_FONT_FAMILY)), "courier");
  // Neither selected style sets an indent, so the 5 comes down from CHAPTER.
  EXPECT_EQ(para->device(STYLE_LEFT_INDENT), 5);
}

TEST_F(StylesResolve, SelectOfUnknownNamesLeavesTheInheritedValues) {
  // None of the three selected names has a style. TITLE still counts as styled, so it does not
  // take over the chapter's record whole.
  Styles *s = sheet(
      "<style name=CHAPTER><font-size>14</font-size><space-before>3</space-before>"
      "<column>on</column></style>"
      "<style name=TITLE><select>nothing,at,all</select></style>");
  ASSERT_NE(s, nullptr);
  StyleValues *title = at(s, CH_TITLE);
  EXPECT_EQ(title->device(STYLE_FONT_SIZE), 14);
  // The chapter's 3 stays behind: this field starts from the default even though no selected style
  // was applied.
  EXPECT_EQ(title->device(STYLE_SPACE_BEFORE), 0);
  EXPECT_TRUE(title->column());  // the flag comes down with fields 0 to 14
  // LOOSE uses the same TITLE style but stands directly under the book, so the flag seen above
  // must have come from CHAPTER.
  EXPECT_FALSE(at(s, LOOSE)->column());
}

TEST_F(StylesResolve, PseudoElementsShareOneRecordPerElement) {
  Styles *s = sheet(
      "<style name=CHAPTER><font-size>16</font-size><space-before>8</space-before></style>"
      "<style name='#header'><text-before>top PAGENUM()</text-before><font-size>+=1</font-size></style>"
      "<style name='#FOOTER'><text-before>bottom</text-before></style>"
      "<style name='CHAPTER,#QUERY'><foreground>red</foreground></style>");
  ASSERT_NE(s, nullptr);
  StyleValues *header = at(s, CHAPTER, "#header");
  ASSERT_NE(header, nullptr);
  // The record of a pseudo-element carries the element's number negated, -2 here, which sets it
  // apart from the element's own record.
  EXPECT_EQ(header->element, -static_cast<long>(CHAPTER));
  EXPECT_EQ(str(header->pseudo), "#header");
  // PAGENUM() leaves the placeholder character \x11, as resolving a style does not yet know the
  // page.
  EXPECT_EQ(str(header->string(STYLE_TEXT_BEFORE)), "top \x11");
  EXPECT_EQ(header->device(STYLE_FONT_SIZE), 17);      // on the element's own
  EXPECT_EQ(header->device(STYLE_SPACE_BEFORE), 0);    // not inherited
  EXPECT_EQ(at(s, CHAPTER, "#HEADER"), header);              // the name compares in any case
  // Taken after the header exists, so the unchanged count below shows that the footer added no
  // record.
  long count = s->cacheCount();
  StyleValues *footer = at(s, CHAPTER, "#footer");
  // The pointer named header now shows the footer's values. Whoever needs both at once must copy
  // what is wanted before asking for the next pseudo-element.
  EXPECT_EQ(footer, header);  // the same record, made again
  EXPECT_EQ(s->cacheCount(), count);
  EXPECT_EQ(str(footer->string(STYLE_TEXT_BEFORE)), "bottom");
  // 16 and not 17: the record is made again from the element's values, so the header's "+=1"
  // leaves no trace.
  EXPECT_EQ(footer->device(STYLE_FONT_SIZE), 16);
  EXPECT_EQ(str(at(s, CHAPTER, "#header")->string(STYLE_TEXT_BEFORE)), "top \x11");
  // A qualified pseudo style, and none at all: all 30 fields of the element.
  EXPECT_EQ(str(at(s, CHAPTER, "#query")->string(STYLE_FOREGROUND)), "red");
  // The only #QUERY style is qualified with CHAPTER, so SUBCHAPTER finds none and keeps its own
  // black.
  EXPECT_EQ(str(at(s, SUB, "#query")->string(STYLE_FOREGROUND)), "black");
  StyleValues *tags = at(s, CHAPTER, "#tags");
  // No style exists for "#tags", so even the space before is the chapter's 8, while the styled
  // header had 0.
  EXPECT_EQ(tags->device(STYLE_SPACE_BEFORE), 8);
  // The element's own record is apart from its pseudo-element's.
  EXPECT_EQ(at(s, CHAPTER)->pseudo, nullptr);
  EXPECT_EQ(at(s, CHAPTER)->element, static_cast<long>(CHAPTER));
}

TEST_F(StylesResolve, RootElementRule) {
  // BOOK and LIST both set icon, icon position, hide and script, but only LIST has an inline
  // value, which decides whether the root element keeps its hide code.
  Styles *s = sheet(
      "<style name=BOOK><icon>book</icon><icon-position>left</icon-position><hide>all</hide>"
      "<script>zop-note</script></style>"
      "<style name=LIST><icon>list</icon><icon-position>r</icon-position><hide>children</hide>"
      "<script>zop-link</script><inline>raster x</inline></style>");
  ASSERT_NE(s, nullptr);
  // The root is 0 at first: node 1 keeps its icon and hide values.
  EXPECT_EQ(s->rootElement(), 0u);
  StyleValues *book = at(s, BOOK);
  EXPECT_EQ(str(book->string(STYLE_ICON_TYPE)), "book");
  EXPECT_EQ(book->code(STYLE_ICON_POSITION), 'l');
  EXPECT_EQ(book->code(STYLE_HIDE), 'a');
  // The rule is applied while a record is made, so a new root element must be followed by a flush.
  s->setRootElement(LIST);
  s->clearCache();
  StyleValues *list = at(s, LIST);
  EXPECT_EQ(list->string(STYLE_ICON_TYPE), nullptr);
  EXPECT_EQ(list->string(STYLE_SCRIPT), nullptr);
  EXPECT_EQ(list->code(STYLE_ICON_POSITION), 'o');
  EXPECT_EQ(list->code(STYLE_HIDE), 'c');  // kept: its inline value is set
  s->setRootElement(BOOK);
  s->clearCache();
  book = at(s, BOOK);
  // BOOK has no inline value, so as root element its hide falls back to 'o'; LIST kept its 'c' in
  // the same place.
  EXPECT_EQ(book->code(STYLE_HIDE), 'o');
  EXPECT_EQ(book->string(STYLE_SCRIPT), nullptr);
  // LIST is no longer the root element, and its script is back: the rule changes the record, not
  // the style.
  EXPECT_EQ(str(at(s, LIST)->string(STYLE_SCRIPT)), "zop-link");
}

TEST_F(StylesResolve, DefaultStyleReachesEveryElement) {
  // "#DEFAULT" stands in for the table's defaults wherever a record starts:
  // the book's root gets it whole, an element with a style gets its fields
  // 15 to 29, and fields 0 to 14 come down from the root.
  Styles *s = sheet(
      "<style name='#DEFAULT'><font-family>helvetica</font-family><font-size>11</font-size>"
      "<space-before>5</space-before><break-after>on</break-after></style>"
      "<style name=PARA><foreground>red</foreground></style>");
  ASSERT_NE(s, nullptr);
  // The table's defaults and the ones with "#DEFAULT" laid over them are two separate records, and
  // the style changes only the second.
  EXPECT_EQ(s->defaults()->string(STYLE_FONT_FAMILY), nullptr);
  EXPECT_EQ(str(s->rootDefaults()->string(STYLE_FONT_FAMILY)), "helvetica");
  StyleValues *root = at(s, BOOK), *para = at(s, PARA), *text = at(s, PARA_TEXT);
  EXPECT_EQ(str(root->string(STYLE_FONT_FAMILY)), "helvetica");
  EXPECT_EQ(root->device(STYLE_SPACE_BEFORE), 5);
  EXPECT_EQ(str(para->string(STYLE_FONT_FAMILY)), "helvetica");
  EXPECT_EQ(para->device(STYLE_FONT_SIZE), 11);
  // This field does not come down from the parent; the 5 is the starting value of each styled
  // element. The family and size above did come down from the root.
  EXPECT_EQ(para->device(STYLE_SPACE_BEFORE), 5);
  EXPECT_EQ(para->code(STYLE_BREAK_AFTER), 't');
  EXPECT_EQ(str(text->string(STYLE_FOREGROUND)), "red");
  // Pseudo-elements start from it too.
  Styles *q = sheet("<style name='#DEFAULT'><space-before>4</space-before></style>"
                    "<style name='#query'><foreground>red</foreground></style>",
                    false, "q.v");
  ASSERT_NE(q, nullptr);
  // CH_TITLE has no style of its own here, and #query sets only a colour, so the 4 can come only
  // from "#DEFAULT".
  EXPECT_EQ(at(q, CH_TITLE, "#query")->device(STYLE_SPACE_BEFORE), 4);
  // Without "#DEFAULT" both records hold the table's defaults.
  Styles *plain = sheet("<style name=PARA></style>", false, "plain.v");
  ASSERT_NE(plain, nullptr);
  for (int f = 0; f < STYLE_FIELDS; ++f)
    EXPECT_EQ(plain->defaults()->slots[f].string, plain->rootDefaults()->slots[f].string) << f;
}

// Node 1 is the book and 2 to 4201 are empty paragraphs, enough to pass the limit of 4096 records.
TEST_F(StylesResolve, CacheFlushAboveTheLimit) {
  bookkit::Book big("big");
  int root = big.element(-1, "BOOK");
  for (int i = 0; i < 4200; ++i) big.element(root, "PARA");
  BookHandle *hb = open(big);
  ASSERT_NE(hb, nullptr);
  Styles *s = sheet("<style name=PARA><font-size>+=1</font-size></style>");
  ASSERT_NE(s, nullptr);
  for (eid e = 2; e <= 4096; ++e) ASSERT_NE(s->resolve(nullptr, hb, e), nullptr);
  // 4095 paragraphs plus the book, which was resolved as their parent, make 4096 records.
  EXPECT_EQ(s->cacheCount(), 4096);
  s->checkCache();
  // Exactly 4096 is still within the limit; checkCache flushes only above it.
  EXPECT_EQ(s->flushCount(), 0);
  StyleValues *kept = s->resolve(nullptr, hb, 100);
  EXPECT_EQ(s->cacheCount(), 4096);
  ASSERT_NE(s->resolve(nullptr, hb, 4097), nullptr);
  EXPECT_EQ(s->cacheCount(), 4097);
  // The old pointer still holds although the cache is over its limit. Callers can keep records
  // until they call checkCache themselves.
  EXPECT_EQ(s->resolve(nullptr, hb, 100), kept);  // nothing flushes by itself
  s->checkCache();
  EXPECT_EQ(s->flushCount(), 1);
  EXPECT_EQ(s->cacheCount(), 0);
  // The flush ended the life of the earlier records, so the paragraph is resolved again and the
  // pointer kept from before is not used any more.
  StyleValues *again = s->resolve(nullptr, hb, 100);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(s->cacheCount(), 2);  // the element and its parent, made anew
  // The size is the default 12 plus 1, so the record was built from a newly made parent.
  EXPECT_EQ(again->device(STYLE_FONT_SIZE), 13);
}

TEST_F(StylesResolve, HookSeesEveryFreshRecordOnce) {
  Styles *s = sheet("<style name=ITEM><hide>text</hide></style>");
  ASSERT_NE(s, nullptr);
  std::vector<long> seen;
  // The lambda captures nothing; the vector reaches it through the data pointer and so must live
  // as long as elements are resolved.
  s->setResolveHook(
      [](Styles *, void *data, StyleValues *rec) {
        static_cast<std::vector<long> *>(data)->push_back(rec->element);
        // The hook may change the record before the caller sees it. The 'A' is stored in lower
        // case.
        rec->setCode(STYLE_HIDE, 'A');
      },
      &seen);
  EXPECT_EQ(at(s, ITEM1)->code(STYLE_HIDE), 'a');
  EXPECT_EQ(at(s, ITEM1_TEXT)->code(STYLE_HIDE), 'a');
  // Neither call adds to the list: the first finds the cached record, and the hook is not called
  // for pseudo-elements.
  at(s, ITEM1);
  at(s, ITEM1, "#tags");
  // Parents come before children, since an element is built on its parent's finished record.
  EXPECT_EQ(seen, (std::vector<long>{BOOK, LIST, ITEM1, ITEM1_TEXT}));
}

TEST_F(StylesResolve, NoBookIsReported) {
  Styles *s = sheet("<style name=PARA></style>");
  ASSERT_NE(s, nullptr);
  // Drops earlier reports, so that the comparison below sees only those of the two calls without a
  // book.
  log.clear();
  EXPECT_EQ(s->resolve(nullptr, nullptr, PARA), nullptr);
  EXPECT_EQ(s->resolve("#query", nullptr, PARA), nullptr);
  EXPECT_EQ(styleReports(), (std::vector<int>{8182, 8182}));
  // Node numbers start at 1, so 0 names no element even in an open book.
  EXPECT_EQ(s->resolve(nullptr, h, 0), nullptr);
}

TEST_F(StylesResolve, RecordSetters) {
  Styles *s = sheet("<style name=PARA><left-indent>10</left-indent><font-size>12</font-size></style>");
  ASSERT_NE(s, nullptr);
  // A scale of 2 makes the two halves of a length differ, so the setter's handling of each can be
  // told apart.
  s->setPointScale(2.0);
  s->clearCache();
  StyleValues *para = at(s, PARA);
  ASSERT_EQ(para->device(STYLE_LEFT_INDENT), 20);
  // The old halves were 10 and 20, a ratio of 2, so 7 gives 14.
  para->setNumber(STYLE_LEFT_INDENT, 7);  // the halves keep their ratio
  EXPECT_EQ(para->points(STYLE_LEFT_INDENT), 7);
  EXPECT_EQ(para->device(STYLE_LEFT_INDENT), 14);
  // The right indent is 0 in both halves and has no ratio to keep, so the point scale 2 turns 3
  // into 6.
  para->setNumber(STYLE_RIGHT_INDENT, 3);  // a length from 0: the point scale
  EXPECT_EQ(para->device(STYLE_RIGHT_INDENT), 6);
  // The point scale does not touch font sizes: the halves were 12 and 12, so 9 stays 9.
  para->setNumber(STYLE_FONT_SIZE, 9);
  EXPECT_EQ(para->device(STYLE_FONT_SIZE), 9);
  para->setCode(STYLE_JUSTIFICATION, 'R');
  EXPECT_EQ(para->code(STYLE_JUSTIFICATION), 'r');
  // The buffer is changed after the call to show that the record holds its own copy of the text.
  std::string text = "changed";
  para->setString(STYLE_TEXT_AFTER, text.c_str());
  text = "gone";
  EXPECT_EQ(str(para->string(STYLE_TEXT_AFTER)), "changed");
  para->setString(STYLE_TEXT_AFTER, nullptr);
  EXPECT_EQ(para->string(STYLE_TEXT_AFTER), nullptr);
}

TEST_F(StylesResolve, EntityReferencesOfAnEditingLoadResolve) {
  // The references are replaced before scripts run: &tg; becomes TAG(), which then yields PARA.
  // The text is put together from "No.", " - ", "PARA", "!" and "#".
  Styles *s = sheet(
      "<!DOCTYPE sheet [ <!ENTITY big \"18\"> <!ENTITY sep ' - '> <!ENTITY tg 'TAG()'> <!ENTITY e '#'> ]>\n"
      "<style name=PARA><font-size>&big;</font-size><text-before>No.&sep;&tg;!&e;</text-before>"
      "</style>\n",
      true);
  ASSERT_NE(s, nullptr);
  StyleValues *para = at(s, PARA);
  EXPECT_EQ(para->device(STYLE_FONT_SIZE), 18);
  EXPECT_EQ(str(para->string(STYLE_TEXT_BEFORE)), "No. - PARA!#");
}

TEST_F(StylesResolve, EditsAreSeenByTheNextResolution) {
  Styles *s = sheet("<style name=PARA><font-size>10</font-size></style>");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(at(s, PARA)->device(STYLE_FONT_SIZE), 10);
  // No clearCache is called in this test: an edit is enough for the next resolve to build a new
  // record.
  ASSERT_EQ(s->setValue(s->style("PARA", false), STYLE_FONT_SIZE, "15"), 1);
  EXPECT_EQ(at(s, PARA)->device(STYLE_FONT_SIZE), 15);
  // With true a style that does not exist is created; the call above passes false and only looks
  // up.
  SoftStyle *created = s->style("CHAPTER,PARA", true);
  ASSERT_NE(created, nullptr);
  ASSERT_EQ(s->setValue(created, STYLE_FONT_SIZE, "+=1"), 1);
  // The new CHAPTER,PARA is the longer match and replaces the PARA style instead of adding to it.
  // Its "+=1" therefore works on the inherited 12, not on PARA's 15.
  EXPECT_EQ(at(s, PARA)->device(STYLE_FONT_SIZE), 13);
}

}  // namespace

namespace {

// The shipped sheets resolve over a book of the element names they know:
// their scripts run, the print sheet's header carries the page-number
// placeholder, the TOC sheet hides the paragraphs.
TEST_F(StylesResolve, ShippedSheetsResolve) {
  std::string dir = kit::sourceDataDir() + "/config/C/styles/";
  Styles *text = keep(Styles::load(coll().c_str(), (dir + "fulltext.v").c_str()));
  Styles *toc = keep(Styles::load(coll().c_str(), (dir + "toc.tv").c_str()));
  Styles *print = keep(Styles::load(coll().c_str(), (dir + "print.pv").c_str()));
  ASSERT_TRUE(text && toc && print);
  // Loading the three sheets must not have logged a single report.
  EXPECT_EQ(log.numbers(), std::vector<int>{});
  EXPECT_EQ(str(at(text, CH_TITLE)->string(STYLE_TEXT_BEFORE)), "1. ");
  EXPECT_EQ(str(at(text, BOOK)->string(STYLE_FONT_FAMILY)), "times");  // from #DEFAULT
  // Only the order of the two sizes is checked, so the sheet's actual sizes can change without
  // breaking this test.
  EXPECT_GT(at(text, CH_TITLE)->device(STYLE_FONT_SIZE), at(text, PARA)->device(STYLE_FONT_SIZE));
  EXPECT_EQ(at(text, CHAPTER)->code(STYLE_ICON_POSITION), 'l');
  EXPECT_EQ(at(text, PARA)->code(STYLE_BREAK_BEFORE), 'l');
  EXPECT_EQ(str(at(text, PARA, "#query")->string(STYLE_FOREGROUND)), "red");
  EXPECT_EQ(at(toc, PARA)->code(STYLE_HIDE), 'a');
  EXPECT_EQ(at(toc, CH_TITLE)->code(STYLE_HIDE), 'o');
  // The text is copied into a string of its own, since the footer asked for below reuses the
  // header's record.
  std::string header = str(at(print, CHAPTER, "#header")->string(STYLE_TEXT_BEFORE));
  // The header is expected to contain the name the fixture gave its book, along with the
  // page-number placeholder.
  EXPECT_NE(header.find("rb"), std::string::npos) << header;
  EXPECT_NE(header.find('\x11'), std::string::npos) << header;
  EXPECT_NE(str(at(print, CHAPTER, "#footer")->string(STYLE_TEXT_BEFORE)).find('\x11'), std::string::npos);
  EXPECT_EQ(at(print, CHAPTER)->code(STYLE_BREAK_BEFORE), 'p');
}

}  // namespace
