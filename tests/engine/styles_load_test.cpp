/*
** styles_load_test.cpp
** Loading stylesheets: the property table and its aliases, groups,
** duplicate styles, RCDATA property elements, trimming, the messages with
** their positions, cloning, the editing load and the editing operations,
** and the sheets the data directory ships.
*/
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "str.h"
#include "styleskit.h"
#include "tok.h"
#include "util_attr.h"

namespace {

using styleskit::str;

// Each test loads stylesheet text, mostly through the fixture's sheet(), and then checks the
// resulting Styles object together with the numbers and texts of the reports the load made. Styles
// and groups are both SoftStyle records whose values array is indexed by property field, with null
// for a property not given. Lookups by exact name go through style() and groupStyle(), while
// findStyle() matches an element's path against the qualified names. The fixture holds the report
// log and the list of sheets to destroy, so a test that destroys a sheet itself must take it off
// that list. The last test repeats load and resolution while allocations are made to fail.
class StylesLoad : public styleskit::StylesTest {};

// The value text of a field of the named style.
std::string valueOf(Styles *s, const char *style, int field) {
  // With false, a missing style is not created. "(no style)" is kept apart from the "(null)" that
  // str gives for a style that exists but lacks the property.
  SoftStyle *st = s->style(style, false);
  return st ? str(st->values[field]) : "(no style)";
}

TEST_F(StylesLoad, TableRowsAndAliases) {
  // Every field appears once, the flag last; each alias names its row.
  const StyleProperty *rows = STYproperties();
  std::vector<int> seen(STYLE_TEXTS, 0);
  // The field is used as an index, so every row has to hold one from 0 to STYLE_TEXTS - 1. A field
  // used by two rows would show up as a 2, and an unused one as a 0.
  for (int i = 0; i < STYLE_ROWS; ++i) seen[rows[i].field]++;
  EXPECT_EQ(seen, std::vector<int>(STYLE_TEXTS, 1));
  struct Alias {
    const char *name;
    int field;
    int type;
  };
  // Several names may lead to one row, as underline and LINE do, and LINE in capitals also shows
  // that the lookup ignores case.
  const Alias aliases[] = {
      {"font", STYLE_FONT_FAMILY, STYLE_TYPE_STRING},
      {"charset", STYLE_CHARSET, STYLE_TYPE_STRING},
      {"underline", STYLE_SCORE, STYLE_TYPE_CODE},
      {"LINE", STYLE_SCORE, STYLE_TYPE_CODE},
      {"leading", STYLE_LINE_SPACING, STYLE_TYPE_NUMBER},
      {"justify", STYLE_JUSTIFICATION, STYLE_TYPE_CODE},
      {"marginalize", STYLE_ICON_POSITION, STYLE_TYPE_CODE},
      {"hbars", STYLE_HRULE, STYLE_TYPE_CODE},
      {"bars", STYLE_VRULE, STYLE_TYPE_CODE},
      {"break", STYLE_BREAK_BEFORE, STYLE_TYPE_CODE},
      {"title", STYLE_TITLE_TAG, STYLE_TYPE_STRING},
      {"script", STYLE_SCRIPT, STYLE_TYPE_SCRIPT},
      {"display", STYLE_INLINE, STYLE_TYPE_STRING},
      {"icon", STYLE_ICON_TYPE, STYLE_TYPE_STRING},
      {"split", STYLE_SELECT, STYLE_TYPE_STRING},
      {"column", STYLE_COLUMN, STYLE_TYPE_FLAG},
  };
  for (const Alias &a : aliases) {
    const StyleProperty *row = Styles::describe(a.name);
    ASSERT_NE(row, nullptr) << a.name;
    EXPECT_EQ(row->field, a.field) << a.name;
    EXPECT_EQ(row->type, a.type) << a.name;
  }
  EXPECT_EQ(Styles::describe("colour"), nullptr);
  // This overload looks a row up by field instead of by name. The trim flag decides whether blanks
  // around a value are dropped while loading: they matter in inserted text but not in a number.
  EXPECT_FALSE(Styles::describe(STYLE_TEXT_BEFORE)->trim);
  EXPECT_TRUE(Styles::describe(STYLE_LEFT_INDENT)->trim);
}

TEST_F(StylesLoad, StylesGroupsAndFoldedNames) {
  Styles *s = sheet(
      "<sheet levels=3 Extra='a b'>\n"
      "<group name=Body><font-family>times</font-family><FONT-SIZE>10</FONT-SIZE></group>\n"
      "<style name=para group=Body><Font-Size>11</Font-Size></style>\n"
      "<style name=note group=Body></style>\n"
      "<style name=other group=body></style>\n"
      "</sheet>\n");
  ASSERT_NE(s, nullptr);
  // The style "other" asks for a group "body", which does not exist because group names keep their
  // case. The load says nothing about it.
  EXPECT_EQ(styleReports(), std::vector<int>{});
  std::string attrs = s->sheetAttributes();
  EXPECT_NE(attrs.find("3"), std::string::npos) << attrs;
  EXPECT_NE(attrs.find("a b"), std::string::npos) << attrs;
  // Style names fold; property names fold; the group's name stays as written.
  SoftStyle *para = s->style("PARA", false);
  ASSERT_NE(para, nullptr);
  // Both spellings have to give the very same record, not two equal ones.
  EXPECT_EQ(s->style("para", false), para);
  EXPECT_STREQ(para->name, "PARA");
  EXPECT_STREQ(para->group, "Body");
  EXPECT_EQ(str(para->values[STYLE_FONT_SIZE]), "11");
  EXPECT_EQ(para->values[STYLE_FONT_FAMILY], nullptr);  // the group's, at resolution
  SoftStyle *body = s->groupStyle("Body", false);
  ASSERT_NE(body, nullptr);
  // A group is kept in the same kind of record as a style, told apart by its null name; its own
  // name is in the group member.
  EXPECT_EQ(body->name, nullptr);
  EXPECT_EQ(str(body->values[STYLE_FONT_FAMILY]), "times");
  EXPECT_EQ(s->groupStyle("body", false), nullptr);
}

TEST_F(StylesLoad, GroupDefinedTwiceReplacesSilentlyStyleTwiceReports) {
  Styles *s = sheet(
      "<sheet>\n"
      "<group name=G><font-size>10</font-size><foreground>red</foreground></group>\n"
      "<group name=G><font-size>20</font-size></group>\n"
      "<style name=A><font-size>1</font-size><font-size>2</font-size></style>\n"
      "<style name=a><left-indent>5</left-indent></style>\n"
      "</sheet>\n");
  ASSERT_NE(s, nullptr);
  // One report in all. The second group G and the second font-size inside the first style A are
  // replaced without a word; only the style defined again, in another case, counts.
  EXPECT_EQ(styleReports(), std::vector<int>{2182});
  ASSERT_EQ(textsOf(2182).size(), 1u);
  EXPECT_NE(textsOf(2182)[0].find("The style A is defined"), std::string::npos);
  SoftStyle *g = s->groupStyle("G", false);
  EXPECT_EQ(str(g->values[STYLE_FONT_SIZE]), "20");
  // The later group replaces the earlier one whole instead of being merged into it, so red is
  // gone.
  EXPECT_EQ(g->values[STYLE_FOREGROUND], nullptr);
  // The later style wins whole: the first one's font-size is gone.
  EXPECT_EQ(valueOf(s, "A", STYLE_LEFT_INDENT), "5");
  EXPECT_EQ(valueOf(s, "A", STYLE_FONT_SIZE), "(null)");
  int groups = 0;
  // The comma expression counts the group and then gives 1, which keeps the walk going. The
  // replaced G must not be visited as a second group.
  s->forEachGroup([](Styles *, SoftStyle *, void *d) { return ++*static_cast<int *>(d), 1; }, &groups);
  EXPECT_EQ(groups, 1);
}

TEST_F(StylesLoad, PropertyGivenTwiceKeepsTheSecond) {
  Styles *s = sheet("<style name=A><font-size>1</font-size><leading>3</leading>"
                    "<font-size>2</font-size><line-spacing>4</line-spacing></style>");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(valueOf(s, "A", STYLE_FONT_SIZE), "2");
  // leading and line-spacing are two names of one field, so the 4 replaces the 3 although the
  // element names differ.
  EXPECT_EQ(valueOf(s, "A", STYLE_LINE_SPACING), "4");
}

TEST_F(StylesLoad, RcdataPropertiesHoldMarkupUnderAnyCase) {
  Styles *s = sheet(
      "<sheet>\n"
      "<style name=A>\n"
      "<TEXT-BEFORE>IF(EQ(TAG(),X),<b>,<i> & <)</TEXT-BEFORE>\n"
      "<Script>zop-link <a href=x></Script>\n"
      "<font-size>1<font-weight>bold</font-weight></font-size>\n"
      "</style></sheet>\n");
  ASSERT_NE(s, nullptr);
  // Inside an RCDATA element only the matching end tag is markup. The <b>, the <i> and the lone <
  // and & all stay in the value as text.
  EXPECT_EQ(valueOf(s, "A", STYLE_TEXT_BEFORE), "IF(EQ(TAG(),X),<b>,<i> & <)");
  EXPECT_EQ(valueOf(s, "A", STYLE_SCRIPT), "zop-link <a href=x>");
  // A number property is not RCDATA: the tag inside starts another property.
  EXPECT_EQ(valueOf(s, "A", STYLE_FONT_SIZE), "1");
  // The inner start tag closed font-size at 1, so bold lands in a property of its own rather than
  // in the size.
  EXPECT_EQ(valueOf(s, "A", STYLE_FONT_WEIGHT), "bold");
}

TEST_F(StylesLoad, TrimmingPerDataToken) {
  // The tokenizer hands data on in one token across entity ends; a
  // processing instruction (not markup inside RCDATA) and the end of the
  // text buffer split it.
  std::string xs(1020, 'x'), gap(8, ' ');
  Styles *s = sheet(
      "<!DOCTYPE sheet [ <!ENTITY four \" 4 \"> ]>\n"
      "<sheet><style name=A>\n"
      "<left-indent>\n   1 <?pi> 4  </left-indent>\n"
      "<right-indent> 1&four;</right-indent>\n"
      "<font-family> " + xs + gap + "y </font-family>\n"
      "<text-before>  " + xs + gap + "y  </text-before>\n"
      "<title-tag> a <?pi> b </title-tag>\n"
      "<text-after> </text-after>\n"
      "</style></sheet>\n");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(styleReports(), std::vector<int>{});
  // Each data token is trimmed before the tokens are joined.
  EXPECT_EQ(valueOf(s, "A", STYLE_LEFT_INDENT), "14");
  // Here the entity's text joins the data before it in one token, " 1 4 ", and only the outer
  // blanks go. In left-indent the instruction made two tokens, "1" and "4", which leaves no blank
  // between them.
  EXPECT_EQ(valueOf(s, "A", STYLE_RIGHT_INDENT), "1 4");
  // The gap vanished because the split fell inside it: the first token lost its trailing blanks
  // and the second its leading ones.
  EXPECT_EQ(valueOf(s, "A", STYLE_FONT_FAMILY), xs + "y");
  // A title-tag is RCDATA, so the instruction is plain text and splits nothing. The value is one
  // token, trimmed at its ends only.
  EXPECT_EQ(valueOf(s, "A", STYLE_TITLE_TAG), "a <?pi> b");
  // A text-before keeps its spaces.
  EXPECT_EQ(valueOf(s, "A", STYLE_TEXT_BEFORE), "  " + xs + gap + "y  ");
  // A value of a single blank is kept as it is and not taken for an empty one.
  EXPECT_EQ(valueOf(s, "A", STYLE_TEXT_AFTER), " ");
}

TEST_F(StylesLoad, MessagesCarryTheirPositions) {
  Styles *s = sheet(
      "<sheet>\n"                                        // 1
      "<style name=A>\n"                                 // 2
      "  <colour>red</colour>\n"                         // 3
      "  loose words<font-size>9</font-size>\n"         // 4
      "</style>\n"                                       // 5
      "\n"                                               // 6
      "<para>text</para>\n"                              // 7
      "<style name=B><hide>all</hide></style>\n"         // 8
      "</sheet>\n");
  ASSERT_NE(s, nullptr);
  // The reports come in file order: the unknown property, the text inside it, the loose words, the
  // unknown element. The word "text" inside PARA adds no 2181 of its own.
  EXPECT_EQ(styleReports(), (std::vector<int>{2180, 2181, 2181, 2183}));
  ASSERT_EQ(textsOf(2180).size(), 1u);
  // The main file goes by the name #DOCUMENT in positions, not by its path.
  EXPECT_NE(textsOf(2180)[0].find("#DOCUMENT, line 3"), std::string::npos) << textsOf(2180)[0];
  // The sheet has "colour" in small letters; the message gives the folded name.
  EXPECT_NE(textsOf(2180)[0].find("COLOUR"), std::string::npos) << textsOf(2180)[0];
  // The unknown element's text is outside any property.
  EXPECT_NE(textsOf(2181)[0].find("line 3"), std::string::npos) << textsOf(2181)[0];
  EXPECT_NE(textsOf(2181)[0].find("red"), std::string::npos) << textsOf(2181)[0];
  EXPECT_NE(textsOf(2181)[1].find("line 4"), std::string::npos) << textsOf(2181)[1];
  EXPECT_NE(textsOf(2181)[1].find("loose words"), std::string::npos) << textsOf(2181)[1];
  EXPECT_NE(textsOf(2183)[0].find("#DOCUMENT, line 7"), std::string::npos) << textsOf(2183)[0];
  EXPECT_NE(textsOf(2183)[0].find("PARA"), std::string::npos) << textsOf(2183)[0];
  // The load goes on past every one of them.
  EXPECT_EQ(valueOf(s, "A", STYLE_FONT_SIZE), "9");
  EXPECT_EQ(valueOf(s, "B", STYLE_HIDE), "all");
}

TEST_F(StylesLoad, PositionsInsideAnEntityNameIt) {
  // The entity's file goes beside the sheet in work, where its relative system identifier is
  // looked up.
  tmp.write("work/part.ent", "<style name=C>\n<bogus>1</bogus></style>\n");
  Styles *s = sheet("<!DOCTYPE sheet [ <!ENTITY part SYSTEM \"part.ent\"> ]>\n<sheet>\n&part;\n</sheet>\n");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(textsOf(2180).size(), 1u);
  EXPECT_NE(textsOf(2180)[0].find("part, line 2"), std::string::npos) << textsOf(2180)[0];
  EXPECT_NE(s->style("C", false), nullptr);
}

TEST_F(StylesLoad, NotAFileAndNoNameAndGroupWithoutName) {
  // The path given here is a directory, so it exists but cannot be read as a sheet.
  EXPECT_EQ(Styles::load(coll().c_str(), tmp.path().c_str()), nullptr);
  EXPECT_EQ(log.numbers(), std::vector<int>{2000});
  EXPECT_EQ(Styles::load(coll().c_str(), "missing.v"), nullptr);
  log.clear();
  Styles *s = sheet("<style><hide>all</hide></style><group g=x><hide>text</hide></group>");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(valueOf(s, "", STYLE_HIDE), "all");
  // A group without a name is known by its attribute string, upper-cased.
  bool found = false;
  // Every group visited overwrites the flag, so the result is the last group's. That is enough
  // because the sheet has just one.
  s->forEachGroup(
      [](Styles *, SoftStyle *g, void *d) {
        *static_cast<bool *>(d) = std::string(g->group).find("X") != std::string::npos &&
                                  str(g->values[STYLE_HIDE]) == "text";
        return 1;
      },
      &found);
  EXPECT_TRUE(found);
}

TEST_F(StylesLoad, TheEndOfTheFileEndsTheStyle) {
  // A file that ends inside a style keeps what was read.
  Styles *t = sheet("<style name=G><font-size>7</font-size><hide>t", false, "t.v");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(valueOf(t, "G", STYLE_FONT_SIZE), "7");
  // The hide element has no end tag either; the end of the file closes the open property as well
  // as its style.
  EXPECT_EQ(valueOf(t, "G", STYLE_HIDE), "t");
}

TEST_F(StylesLoad, QualifiedStylesAreLinkedAfterTheWholeFile) {
  // The qualified styles come before the plain one they end in and are
  // still found in its list once the file is read; a placeholder stands for
  // a name that has no style of its own.
  Styles *s = sheet(
      "<style name='CHAPTER,TITLE'><font-size>1</font-size></style>"
      "<style name='BOOK,CHAPTER,TITLE'><font-size>2</font-size></style>"
      "<style name='A,TITLE'><font-size>3</font-size></style>"
      "<style name=TITLE><font-size>4</font-size></style>"
      "<style name='X,LONELY'><font-size>5</font-size></style>");
  ASSERT_NE(s, nullptr);
  SoftStyle *title = s->style("TITLE", false);
  ASSERT_NE(title, nullptr);
  std::vector<std::string> list;
  // The plain style heads a linked list of the qualified styles that end in its name, chained
  // through nextQualified.
  for (SoftStyle *q = title->qualified; q; q = q->nextQualified) list.push_back(q->name);
  // This is not file order: BOOK,CHAPTER,TITLE was written second and comes first. With the
  // longest name in front, a search that takes the first match gets the most specific style.
  EXPECT_EQ(list, (std::vector<std::string>{"BOOK,CHAPTER,TITLE", "CHAPTER,TITLE", "A,TITLE"}));
  EXPECT_EQ(s->style("LONELY", false), nullptr);  // a placeholder is no style
  EXPECT_EQ(s->findStyle("LONELY"), nullptr);
  EXPECT_EQ(str(s->findStyle("X,LONELY")->values[STYLE_FONT_SIZE]), "5");
  int count = 0;
  s->forEachStyle([](Styles *, SoftStyle *, void *d) { return ++*static_cast<int *>(d), 1; }, &count);
  // The five written styles are counted, but not the placeholder made for LONELY.
  EXPECT_EQ(count, 5);
}

TEST_F(StylesLoad, RedefinedStyleKeepsItsQualifiedList) {
  Styles *s = sheet(
      "<style name=TITLE><font-size>4</font-size></style>"
      "<style name='CHAPTER,TITLE'><font-size>1</font-size></style>");
  ASSERT_NE(s, nullptr);
  // Made after linking (an edit): the new TITLE takes over the list.
  SoftStyle *fresh = s->style("TITLE", false);
  ASSERT_NE(fresh, nullptr);
  SoftStyle *again = s->style("NEWONE", true);
  ASSERT_NE(again, nullptr);
  // Removing TITLE takes away only the plain style. CHAPTER,TITLE hangs on its list and has to
  // stay reachable, or the edit would lose a style nobody removed.
  ASSERT_EQ(s->removeStyle(fresh), 1);
  EXPECT_EQ(s->findStyle("TITLE"), nullptr);
  ASSERT_NE(s->findStyle("CHAPTER,TITLE"), nullptr);
  SoftStyle *title = s->style("title", true);
  ASSERT_NE(title, nullptr);
  ASSERT_NE(title->qualified, nullptr);
  EXPECT_STREQ(title->qualified->name, "CHAPTER,TITLE");
  // CHAPTER,TITLE does not fit a TITLE inside BOOK, so the plain style is the answer. The longer
  // path below does end in CHAPTER,TITLE and gets the qualified one.
  EXPECT_EQ(s->findStyle("BOOK,TITLE"), title);
  EXPECT_EQ(s->findStyle("BOOK,CHAPTER,TITLE"), title->qualified);
}

TEST_F(StylesLoad, CloneCopiesStylesGroupsAndSheetAttributes) {
  Styles *s = sheet(
      "<sheet levels=2><group name=G><foreground>red</foreground></group>"
      "<style name=A group=G><column>on</column><text-before> x </text-before></style>"
      "<style name='B,A'><hide>all</hide></style></sheet>");
  ASSERT_NE(s, nullptr);
  // keep hands the clone to the fixture, which destroys it after the test.
  Styles *c = keep(Styles::clone(s));
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->sheetAttributes(), s->sheetAttributes());
  SoftStyle *a = c->style("A", false);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, s->style("A", false));
  EXPECT_STREQ(a->group, "G");
  EXPECT_EQ(str(a->values[STYLE_COLUMN]), "on");
  EXPECT_EQ(str(a->values[STYLE_TEXT_BEFORE]), " x ");
  EXPECT_EQ(str(c->groupStyle("G", false)->values[STYLE_FOREGROUND]), "red");
  // The qualified lists have to be linked in the clone too, or the path Q,B,A would fall back to
  // the plain style A.
  EXPECT_EQ(str(c->findStyle("Q,B,A")->values[STYLE_HIDE]), "all");
  // The copies are independent.
  ASSERT_EQ(c->setValue(a, STYLE_HIDE, "text"), 1);
  EXPECT_EQ(s->style("A", false)->values[STYLE_HIDE], nullptr);
  Styles::destroy(s);
  // The sheet was the first one loaded and is destroyed by now, so its entry must go or the
  // fixture would destroy it a second time.
  sheets.erase(sheets.begin());
  // The original's memory is gone at this point; the clone can answer only if it shares none of
  // it.
  EXPECT_EQ(str(c->findStyle("A")->values[STYLE_HIDE]), "text");
}

TEST_F(StylesLoad, EditingLoadKeepsCommentsAndEntityReferences) {
  Styles *s = sheet(
      "<!DOCTYPE sheet [ <!ENTITY big \"18\"> <!ENTITY sep ' - '> ]>\n"
      "<!-- sheet one --><!-- sheet two -->\n"
      "<sheet>\n"
      "<!-- the title -->\n"
      "<style name=TITLE>\n"
      "  <!-- its size -->\n"
      "  <font-size>&big;</font-size>\n"
      "  <text-before>No.&sep;</text-before>\n"
      "</style>\n"
      "</sheet>\n",
      true);
  ASSERT_NE(s, nullptr);
  // Comments ahead of the sheet element are joined with a line end, and each keeps its own blanks.
  EXPECT_EQ(str(s->sheetComment()), " sheet one \n sheet two ");
  SoftStyle *title = s->style("TITLE", false);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(str(s->styleComment(title)), " the title ");
  EXPECT_EQ(str(s->propertyComment(title, STYLE_FONT_SIZE)), " its size ");
  // A reference is kept as the byte 1c followed by the entity's name. The literal is in two pieces
  // because the b of big is a hex digit and would be taken into the escape.
  EXPECT_EQ(str(title->values[STYLE_FONT_SIZE]), "\x1c" "big");
  EXPECT_EQ(str(title->values[STYLE_TEXT_BEFORE]), "No.\x1c" "sep");
  EXPECT_EQ(str(s->entityText("big")), "18");
  EXPECT_EQ(str(s->entityText("sep")), " - ");
  // A clone keeps the entities its references name.
  Styles *c = keep(Styles::clone(s));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(str(c->entityText("big")), "18");
  EXPECT_EQ(str(c->style("TITLE", false)->values[STYLE_FONT_SIZE]), "\x1c" "big");
  // A plain load expands the references and drops the comments.
  Styles *plain = sheet(kit::readFile(tmp.file("work/s.v")), false, "p.v");
  // This load has a file name of its own, p.v, so it does not overwrite the s.v its text was taken
  // from.
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->sheetComment(), nullptr);
  EXPECT_EQ(str(plain->style("TITLE", false)->values[STYLE_FONT_SIZE]), "18");
  // The plain load put the entity's text into the value, so it has no need to keep the entity.
  EXPECT_EQ(plain->entityText("big"), nullptr);
}

TEST_F(StylesLoad, EditingOperations) {
  Styles *s = sheet(
      "<group name=G><hide>all</hide></group>"
      "<style name=A group=G><font-size>9</font-size></style>"
      "<style name='X,A'><hide>text</hide></style>");
  ASSERT_NE(s, nullptr);
  SoftStyle *a = s->style("a", false);
  ASSERT_NE(a, nullptr);
  // Values and comments by field.
  EXPECT_EQ(s->setValue(a, STYLE_LEFT_INDENT, "4"), 1);
  EXPECT_EQ(str(s->value(a, STYLE_LEFT_INDENT)), "4");
  EXPECT_EQ(s->setValue(a, STYLE_LEFT_INDENT, ""), 1);
  EXPECT_EQ(s->value(a, STYLE_LEFT_INDENT), nullptr);
  // STYLE_TEXTS is one past the last field, so the call is refused instead of writing beyond the
  // values.
  EXPECT_EQ(s->setValue(a, STYLE_TEXTS, "x"), 0);
  // A comment does not need a value beside it: this style has no column property.
  EXPECT_EQ(s->setPropertyComment(a, STYLE_COLUMN, "why"), 1);
  EXPECT_EQ(str(s->propertyComment(a, STYLE_COLUMN)), "why");
  EXPECT_EQ(s->setStyleComment(a, "A's"), 1);
  EXPECT_EQ(str(s->styleComment(a)), "A's");
  EXPECT_EQ(s->setSheetComment("top"), 1);
  EXPECT_EQ(str(s->sheetComment()), "top");
  // Renaming a style keeps the qualified styles that end in the old name.
  ASSERT_EQ(s->renameStyle(a, "b"), 1);
  // The record stays where it is and only its name changes, folded to capitals, so pointers held
  // by the caller remain good.
  EXPECT_STREQ(a->name, "B");
  EXPECT_EQ(s->style("A", false), nullptr);
  EXPECT_EQ(s->style("B", false), a);
  EXPECT_EQ(str(s->value(a, STYLE_FONT_SIZE)), "9");
  EXPECT_EQ(str(s->findStyle("X,A")->values[STYLE_HIDE]), "text");
  // No plain style A is left to fall back on, and Y,A does not end in X,A.
  EXPECT_EQ(s->findStyle("Y,A"), nullptr);
  EXPECT_EQ(s->renameStyle(s->style("X,A", false), "B"), 0);  // taken
  EXPECT_EQ(s->renameStyle(a, "b"), 1);  // its own name is not taken
  EXPECT_EQ(s->style("B", false), a);
  // A qualified style renamed moves to the list of its new last name.
  ASSERT_EQ(s->renameStyle(s->style("X,A", false), "x,b"), 1);
  EXPECT_EQ(str(s->findStyle("Q,X,B")->values[STYLE_HIDE]), "text");
  // Moving X,A to the list of B leaves nothing behind under the old last name A.
  EXPECT_EQ(s->findStyle("X,A"), nullptr);
  // Renaming a group carries its styles along.
  ASSERT_EQ(s->renameGroup("G", "H"), 1);
  EXPECT_EQ(s->groupStyle("G", false), nullptr);
  // The styles refer to their group by name, so the rename has to rewrite that name in each of
  // them or they would lose the group's values.
  EXPECT_STREQ(a->group, "H");
  EXPECT_EQ(str(s->groupStyle("H", false)->values[STYLE_HIDE]), "all");
  EXPECT_STREQ(s->groupStyle("H", false)->group, "H");
  EXPECT_EQ(s->renameGroup("nothing", "K"), 0);
  SoftStyle *k = s->groupStyle("K", true);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(s->groupStyle("K", false), k);
  EXPECT_EQ(s->renameGroup("K", "H"), 0);  // taken
  // A refused rename must leave the group that holds the name untouched.
  EXPECT_EQ(str(s->groupStyle("H", false)->values[STYLE_HIDE]), "all");
  std::vector<std::string> groups;
  auto collect = [](Styles *, SoftStyle *g, void *d) {
    auto *out = static_cast<std::vector<std::string> *>(d);
    out->push_back(g->group);
    // The size is already 1 after the first push, so the callback gives 0 at once.
    return out->size() < 1 ? 1 : 0;  // stops after the first
  };
  // The walk passes the stop on as its own result, 0. K exists as well but is never visited.
  EXPECT_EQ(s->forEachGroup(collect, &groups), 0);
  EXPECT_EQ(groups, (std::vector<std::string>{"H"}));
  // Walks in the order of definition; a walk can stop.
  std::vector<std::string> names;
  s->forEachStyle(
      [](Styles *, SoftStyle *st, void *d) {
        static_cast<std::vector<std::string> *>(d)->push_back(st->name);
        return 1;
      },
      &names);
  // The new names stand in the old places: a rename does not move a style to the end.
  EXPECT_EQ(names, (std::vector<std::string>{"B", "X,B"}));
  EXPECT_EQ(s->forEachStyle([](Styles *, SoftStyle *, void *) { return 0; }, nullptr), 0);
  ASSERT_EQ(s->removeStyle(a), 1);
  // The pointer is still passed after the removal. The sheet no longer knows the style, so this
  // call and the setValue further down both give 0.
  EXPECT_EQ(s->removeStyle(a), 0);
  EXPECT_EQ(s->style("B", false), nullptr);
  EXPECT_EQ(s->setValue(a, STYLE_HIDE, "all"), 0);  // no longer the sheet's
  names.clear();
  s->forEachStyle(
      [](Styles *, SoftStyle *st, void *d) {
        static_cast<std::vector<std::string> *>(d)->push_back(st->name);
        return 1;
      },
      &names);
  EXPECT_EQ(names, (std::vector<std::string>{"X,B"}));
  EXPECT_NE(s->findStyle("X,B"), nullptr);
}

// A style made by an edit under the name of a placeholder (a name only
// qualified styles end in) is no redefinition: nothing is reported and the
// qualified styles stay reachable through it.
TEST_F(StylesLoad, CreatingAStyleOverAPlaceholderKeepsItsQualifiedList) {
  Styles *s = sheet("<style name='X,A'><hide>text</hide></style>");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->style("A", false), nullptr);
  SoftStyle *a = s->style("a", true);
  ASSERT_NE(a, nullptr);
  // The name A was known to the sheet only as a placeholder, so creating the style must not raise
  // the 2182 of a second definition.
  EXPECT_EQ(styleReports(), std::vector<int>{});
  ASSERT_EQ(s->setValue(a, STYLE_HIDE, "all"), 1);
  EXPECT_EQ(s->findStyle("Q,A"), a);
  // The longer path still prefers X,A over the new plain style.
  EXPECT_EQ(str(s->findStyle("Q,X,A")->values[STYLE_HIDE]), "text");
}

// Text after a closed property belongs to no property, and the line ends
// inside a value are blanks.
TEST_F(StylesLoad, TextAfterAClosedPropertyIsLooseAndLineEndsAreBlanks) {
  Styles *s = sheet(
      "<style name=A><font-size>9</font-size>late<left-indent>2</left-indent>"
      "<text-before>one\ntwo</text-before></style>");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(styleReports(), std::vector<int>{2181});
  // The loose word was reported but not added to the property just closed, which would have made
  // 9late.
  EXPECT_EQ(valueOf(s, "A", STYLE_FONT_SIZE), "9");
  EXPECT_EQ(valueOf(s, "A", STYLE_LEFT_INDENT), "2");
  EXPECT_EQ(valueOf(s, "A", STYLE_TEXT_BEFORE), "one two");
}

TEST_F(StylesLoad, DescribedPropertiesWithAllowedWords) {
  const StyleProperty *weight = Styles::describe("FONT-WEIGHT");
  ASSERT_NE(weight, nullptr);
  EXPECT_EQ(weight->field, STYLE_FONT_WEIGHT);
  EXPECT_TRUE(STYinherited(*weight));
  EXPECT_TRUE(STYinherited(*Styles::describe("column")));
  EXPECT_TRUE(STYinherited(*Styles::describe(STYLE_HIDE)));
  EXPECT_FALSE(STYinherited(*Styles::describe(STYLE_FIRST_INDENT)));
  EXPECT_FALSE(STYinherited(*Styles::describe("select")));
  // The default of a code property is a single letter standing for one of its allowed words, here
  // medium.
  EXPECT_STREQ(weight->defaultText, "m");
  EXPECT_EQ(str(Styles::allowedWords(STYLE_FONT_WEIGHT)), "medium;bold;demibold;light");
  EXPECT_EQ(str(Styles::allowedWords(STYLE_BREAK_AFTER)), str(Styles::allowedWords(STYLE_BREAK_BEFORE)));
  EXPECT_EQ(str(Styles::allowedWords(STYLE_VRULE)), str(Styles::allowedWords(STYLE_HRULE)));
  // A number property has no list of words, which is why the loop below skips every row that is
  // not a code.
  EXPECT_EQ(Styles::allowedWords(STYLE_FONT_SIZE), nullptr);
  // Every default letter of a code property is an allowed word's first letter.
  for (int i = 0; i < STYLE_ROWS; ++i) {
    const StyleProperty &row = STYproperties()[i];
    if (row.type != STYLE_TYPE_CODE) continue;
    std::string words = str(Styles::allowedWords(row.field));
    bool found = words[0] == row.defaultText[0];
    // The first word has no semicolon before it and was tested above. In
    // "medium;bold;demibold;light" the semicolons are at 6, 11 and 20, so the letters tried here
    // are b, d and l.
    for (size_t p = words.find(';'); p != std::string::npos; p = words.find(';', p + 1))
      found = found || words[p + 1] == row.defaultText[0];
    EXPECT_TRUE(found) << row.names[0] << ": " << words;
  }
}

// Shipped sheets load without a report and carry the pseudo-element styles.
TEST_F(StylesLoad, ShippedSheets) {
  std::string dir;
  {
    char out[UTL_PATH_SIZE];
    int how = 0;
    ASSERT_NE(UTLfindStylesDir(kit::sourceDataDir().c_str(), coll().c_str(), "none", out, &how), nullptr);
    EXPECT_EQ(how, 4);
    // The buffer ends with this block, so the path is copied out for the loads that follow.
    dir = out;
  }
  const char *names[] = {"fulltext.v", "toc.tv", "print.pv", "help.rev"};
  for (const char *name : names) {
    // Cleared for each sheet, so a report is blamed on the sheet that caused it.
    log.clear();
    Styles *s = keep(Styles::load(coll().c_str(), (dir + "/" + name).c_str()));
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(log.numbers(), std::vector<int>{}) << name;
    const char *pseudo[] = {"#DEFAULT", "#QUERY", "#ANNOT", "#TOC-ANNOT", "#TAGS", "#TEXT-BEFORE",
                            "#TEXT-AFTER"};
    for (const char *p : pseudo) EXPECT_NE(s->findStyle(p), nullptr) << name << " " << p;
  }
  Styles *toc = keep(Styles::load(coll().c_str(), (dir + "/toc.tv").c_str()));
  char levels[64];
  ASSERT_NE(UTLgetAttr(toc->sheetAttributes(), "levels", levels, sizeof levels, STRlowerMap), nullptr);
  // atoi gives 0 for text that is no number, so this also fails when levels holds a word.
  EXPECT_GT(std::atoi(levels), 0);
  Styles *print = keep(Styles::load(coll().c_str(), (dir + "/print.pv").c_str()));
  for (const char *p : {"#HEADER", "#FOOTER"}) {
    SoftStyle *st = print->findStyle(p);
    ASSERT_NE(st, nullptr) << p;
    EXPECT_NE(str(st->values[STYLE_TEXT_BEFORE]).find("PAGENUM()"), std::string::npos) << p;
  }
  // The names of the text, TOC and print sheets are UI strings 27, 26, 28.
  std::string msgs = kit::sourceDataDir() + "/config/C/msgs.txt";
  const char *text = nullptr;
  // The strings have to agree with the base names of the files loaded above: fulltext.v, toc.tv
  // and print.pv.
  EXPECT_STREQ(ERRlookupInFile(nullptr, msgs.c_str(), nullptr, 27, &text), "fulltext");
  EXPECT_STREQ(ERRlookupInFile(nullptr, msgs.c_str(), nullptr, 26, &text), "toc");
  EXPECT_STREQ(ERRlookupInFile(nullptr, msgs.c_str(), nullptr, 28, &text), "print");
}

}  // namespace

namespace {

// Whatever allocation fails, the load gives null after a report or a whole
// stylesheet; resolution gives a record or null; nothing leaks.
TEST_F(StylesLoad, EveryAllocationFailureIsSurvived) {
  std::string path = tmp.write("work/m.v",
                               "<!DOCTYPE sheet [ <!ENTITY e 'x'> ]><!-- c --><sheet levels=2>"
                               "<group name=G><hide>all</hide></group>"
                               "<style name='#DEFAULT'><font-family>f</font-family></style>"
                               "<style name=A group=G><text-before>&e;</text-before></style>"
                               "<style name='B,A'><font-size>3</font-size></style></sheet>");
  bookkit::Book b("m");
  // A stands inside B, so resolution has a path for the qualified style B,A to match.
  b.element(b.element(-1, "B"), "A");
  // The book is opened before any failure is armed, so the failures hit only the stylesheet code.
  BookHandle *h = open(b);
  ASSERT_NE(h, nullptr);
  int loaded = 0, refused = 0;
  // Each round makes the nth allocation fail, once for a plain and once for an editing load. Small
  // numbers stop the load early, and numbers beyond what it needs leave it alone.
  for (long nth = 1; nth <= 400; ++nth) {
    for (bool editing : {false, true}) {
      log.clear();
      OSfailAllocation(nth);
      Styles *s = editing ? Styles::loadForEditing(coll().c_str(), path.c_str())
                          : Styles::load(coll().c_str(), path.c_str());
      // Resolution runs with the failure still armed. When the nth allocation falls here, the
      // sheet is whole and only the record is null.
      StyleValues *v = s ? s->resolve(nullptr, h, 2) : nullptr;
      // Switched off before the checks, because the test's own strings allocate too and would
      // otherwise take the failure.
      OSfailAllocation(0);
      if (!s) {
        // A refused load must have said why; a null without a report counts as an error.
        EXPECT_FALSE(log.reports.empty()) << nth;
        refused++;
        continue;
      }
      loaded++;
      SoftStyle *a = s->style("A", false);
      EXPECT_NE(a, nullptr) << nth;
      if (a) {
        EXPECT_EQ(str(a->group), "G") << nth;
      }
      if (v) {
        EXPECT_EQ(v->element, 2) << nth;
      }
      // Destroyed at once rather than handed to keep, so up to 800 sheets do not pile up until the
      // end of the test.
      Styles::destroy(s);
    }
  }
  // Both outcomes have to occur. Without a successful load the range of nth would be too short to
  // reach the end of loading, and without a refusal the failures would not have reached the load
  // at all.
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
