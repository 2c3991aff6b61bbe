/*
** script_element_test.cpp
** Element and document built-ins over writer-made books: navigation in both
** argument forms, element lists, tags, content, attributes, counters,
** position tests, table column definitions, directories and locators.
*/
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "etP.h"
#include "etkit.h"
#include "os.h"
#include "script.h"
#include "strpool.h"

namespace {

using bookkit::attr;

// One row of a table for expectAll. A row that leaves out reports demands that the expression
// reports nothing, because the lists are compared for equality.
struct Case {
  eid element;  // the current element
  // Both pointers are borrowed. Rows built from the c_str() of a temporary string are valid only
  // because the temporary lives until the expectAll call that holds the table ends. A table kept
  // in a variable would need strings that outlive it.
  const char *text;
  const char *expected;
  std::vector<int> reports = {};
};

// Owns the books that a test opens through load, so such a test has no closing to do, even when an
// assertion ends it early.
class ScriptBook : public etkit::BookTest {
 protected:
  void SetUp() override {
    etkit::BookTest::SetUp();
    OSinit(kit::sourceDataDir().c_str());
  }
  void TearDown() override {
    // Closes every handle that load recorded. A test that must close a book halfway therefore
    // opens it with ETopen itself, or the handle would be closed a second time here.
    for (BookHandle *h : open) ETclose(h);
  }
  // A null handle is passed on to the caller but not recorded, so the caller has to assert on it
  // before use.
  BookHandle *load(bookkit::Book &b) {
    BookHandle *h = writeAndOpen(b);
    if (h) open.push_back(h);
    return h;
  }
  // The result is returned as a string of its own, so it can be held while later expressions are
  // evaluated. A null h is a valid case here: several tests ask what the built-ins answer without
  // a book.
  std::string at(BookHandle *h, eid e, const std::string &text, StringPool *vars = nullptr) {
    return SCRevalForElement(h, nullptr, vars, e, text.c_str());
  }
  // The log is emptied before each case, so a report counts against the expression that caused it.
  // The checks are not fatal, and one run shows every failing row.
  void expectAll(BookHandle *h, const std::vector<Case> &cases) {
    for (const Case &c : cases) {
      reports.clear();
      EXPECT_EQ(at(h, c.element, c.text), c.expected) << c.text << " at " << c.element;
      EXPECT_EQ(reports.numbers(), c.reports) << c.text << " at " << c.element;
    }
  }
  std::vector<BookHandle *> open;
  // Collects across calls. A test that calls at directly and then looks at the reports must clear
  // them first, as expectAll does.
  etkit::Reports reports;
};

// The sample book numbered (see etkit.h):
//  1 BOOK  2 TITLE 3 text  4 SECT s1 (5 TITLE 6, 7 PARA 8, 9 PARA 10 11 12)
//  13 SECT s2 (14 TITLE 15, 16 LIST (17 ITEM 18, 19 ITEM 20, 21 ITEM 22))  23 OBJ
class SampleBook : public ScriptBook {
 protected:
  void SetUp() override {
    ScriptBook::SetUp();
    h = load(s.book);
    ASSERT_NE(h, nullptr);
    // The tables below use literal element numbers, so the numbering is pinned first. Text nodes
    // take numbers too: BOOK is 1, its TITLE 2 and the title's text 3, which makes the first SECT
    // 4. A change to the sample fails here rather than in dozens of rows.
    ASSERT_EQ(s.n(s.s1), 4u);
    ASSERT_EQ(s.n(s.p2), 9u);
    ASSERT_EQ(s.n(s.s2), 13u);
    ASSERT_EQ(s.n(s.list), 16u);
    ASSERT_EQ(s.n(s.item3), 21u);
    ASSERT_EQ(s.n(s.obj), 23u);
  }
  etkit::Sample s;
  BookHandle *h = nullptr;
};

// The same question in both orders: CHILD(4, PARA, 2) and CHILD(PARA, 4, 2) both pick the second
// PARA under 4, which is 9. NEAREST counts the start itself and PARENT does not, so from 21 with
// count 2 they give 16 and 13. The two huge numbers are 2^32 + 4 and 2^32 + 21; cut to 32 bits
// they would wrongly find elements 4 and 21.
TEST_F(SampleBook, NavigationBothArgumentForms) {
  expectAll(h, {
      // Short forms from the current element.
      {4, "CHILD()", "5"},
      {19, "RSIBLING()", "21"},
      {21, "RSIBLING()", "0"},
      {19, "LSIBLING()", "17"},
      {21, "PARENT()", "16"},
      {21, "NEAREST()", "0"},
      {22, "PARENT()", "16"},  // a text node stands for its element
      // (start, tag, count): a numeric first argument is the start.
      {1, "CHILD(4)", "5"},
      {1, "CHILD(4294967300)", "0"},  // not element 4 of a wrapped number
      {1, "TAG(4294967317)", ""},
      {1, "CHILD(4, PARA, 2)", "9"},
      {1, "LSISTER(21, ITEM, 2)", "17"},
      {1, "PARENT(21, *, 3)", "1"},
      // (tag, start, count).
      {1, "CHILD(PARA, 4, 2)", "9"},
      {1, "CHILD(*, 4, 2)", "7"},
      {4, "CHILD(PARA)", "7"},
      {1, "TYPECHILD(PARA, 4, 3)", "0"},
      {1, "CHILD(para, 4)", "7"},  // tags through the upper-case map
      {21, "PARENT(SECT)", "13"},
      {21, "ANCESTOR(SECT, ME(), 1)", "13"},
      {21, "PARENT(SECT, ME(), 2)", "0"},
      {21, "PARENT(*, 21, 2)", "13"},
      {21, "PARENT(SECT, , 2)", "0"},  // a given empty start is element 0
      {13, "NEAREST(SECT)", "13"},
      {21, "NEAREST(SECT)", "13"},
      {21, "NEAREST(*, 21, 2)", "16"},
      {1, "RSIBLING(ITEM, 17, 2)", "21"},
      {1, "RBROTHER(ITEM, 17, 3)", "0"},
      {1, "RSISTER(SECT, 2, 2)", "13"},
      {1, "RSIBLING(OBJ, 2)", "23"},
      {1, "LBROTHER(TITLE, 23)", "2"},
      {1, "RSIBLING(TITLE, 2)", "0"},
      // Bad arguments are reported; the defaults stand in.
      {1, "CHILD(4, 5)", "5", {4354}},
      {4, "CHILD(PARA, x)", "7", {4354}},
      {1, "CHILD(PARA, 4, x)", "7", {4354}},
  });
  // The message text is wanted here, which expectAll does not compare. The count "many" is no
  // number, so 1 stands in and the ITEM after 17 is 19.
  reports.clear();
  EXPECT_EQ(at(h, 1, "RSIBLING(ITEM, 17, many)"), "19");
  // Fatal, because the next check indexes the first report and would read past an empty list.
  ASSERT_EQ(reports.numbers(), std::vector<int>{4354});
  EXPECT_NE(reports.reports[0].text.find("Argument 3 of the script function RSIBLING"),
            std::string::npos)
      << reports.reports[0].text;
  reports.clear();
  // Without a book each of the three calls gives 0, with or without arguments, and the results are
  // joined with nothing between them.
  EXPECT_EQ(at(nullptr, 4, "CHILD()PARENT(SECT,4)NEAREST(x)"), "000");
}

TEST_F(SampleBook, PositionsAndElementLists) {
  // A variable named ROOT takes precedence over the book's own root: element 5 answers 13 with
  // this pool and 1 in the table below. The value is handed over as the address of a literal,
  // which stays valid as long as the pool.
  StringPool *vars = STPnew(4);
  STPadd(vars, "ROOT", reinterpret_cast<intptr_t>("13"));
  EXPECT_EQ(at(h, 5, "ROOT()", vars), "13");
  STPdestroy(vars);
  // Defaults differ between the functions: LAST() means the whole book and gives 23, while
  // FIRSTNONCHILD() gives 0 instead of taking the current element. A negative NCHILD counts from
  // the end. ATTRCHILD ignores the case of the attribute's name but not of its value. Lists have a
  // blank after each number, the last included, and PARENTS runs from the nearest outwards.
  expectAll(h, {
      {22, "ME()", "21"},
      {5, "ROOT()", "1"},
      {5, "LAST()", "23"},
      {5, "LAST(4)", "12"},
      {5, "FIRSTNONCHILD(4)", "13"},
      {5, "FIRSTNONCHILD(13)", "23"},
      {5, "FIRSTNONCHILD(23)", "0"},
      {5, "FIRSTNONCHILD()", "0"},
      {5, "NCHILDREN(16)", "3"},
      {9, "NCHILDREN()", "3"},
      {5, "NCHILDREN(18)", "0"},
      {5, "NCHILD(2, 16)", "19"},
      {16, "NCHILD(-1)", "21"},
      {16, "NCHILD(x)", "0", {4354}},
      {1, "ATTRCHILD(id, s2)", "13"},
      {1, "ATTRCHILD(ROLE, x, 1)", "13"},
      {1, "ATTRCHILD(id, S2, 1)", "0"},
      {16, "CHILDREN()", "17 19 21 "},
      {16, "CHILDREN(18)", ""},
      {16, "RSIBLINGS(17)", "19 21 "},
      {16, "SIBLINGS(19)", "17 19 21 "},
      {16, "LSIBLINGS(21)", "17 19 "},
      {16, "LSIBLINGS(17)", ""},
      {21, "PARENTS()", "16 13 1 "},
      {21, "ANCESTORS(1)", ""},
      {1, "TEI('PATH 2/1')", "5"},
      {1, "TEI(PATH 1, 16)", "17", {4355}},  // the second argument is reported and used
      {1, "TEI('')", "1"},
  });
  reports.clear();
  // The brackets make empty answers visible: without a book the functions that give one element
  // answer 0, and the lists are empty.
  EXPECT_EQ(at(nullptr, 4, "[ME()][ROOT()][LAST()][NCHILD(1)][TEI(x)][CHILDREN()][PARENTS()]"),
            "[0][0][0][0][0][][]");
}

TEST_F(SampleBook, TagsContentAttributes) {
  // A text node as the current element stands for its parent, but one named as an argument is
  // taken as it is: TAG() at 22 is ITEM, TAG(22) is #PCDATA. INHERITEDATTR(role) at 21 climbs past
  // the LIST to the SECT numbered 13.
  expectAll(h, {
      {21, "TAG()", "ITEM"},
      {1, "QTAG(21)", "BOOK,SECT,LIST,ITEM"},
      {22, "TAG()", "ITEM"},
      {1, "TAG(22)", "#PCDATA"},
      {1, "CONTENT(16)", "one two three"},
      {1, "CONTENT(0)", ""},
      {13, "ATTR(id)", "s2"},
      {4, "ATTR( id )", "s1"},
      {1, "@(ROLE, 13)", "x"},
      {13, "ATTR(nope)", ""},
      {21, "INHERITEDATTR(role)", "x"},
      {21, "INHERITEDATTR(doctype)", "manual"},
      {21, "INHERITEDATTR(nope)", ""},
      {13, "ATTRS()", "id=s2 role=x"},
      {1, "ATTRS(18)", ""},
      {1, "BOOKNAME()", "sample"},
  });
  // An attribute that is absent gives an empty string, but the attribute functions give 0 when
  // there is no book at all. The others give an empty string in that case.
  EXPECT_EQ(at(nullptr, 4, "[TAG()][QTAG()][CONTENT()][ATTR(id)][@(id)][INHERITEDATTR(id)]"
                           "[ATTRS()][BOOKNAME()][DIR()]"),
            "[][][][0][0][0][0][][]");
}

TEST_F(SampleBook, Directories) {
  // The expected paths are built from the test's own collection. The keyword is accepted in any
  // case and in certain short forms such as COL, but BOO is not taken for BOOK.
  const std::string book = coll() + "/books/sample";
  expectAll(h, {
      {1, "DIR()", book.c_str()},
      {1, "DIR(book)", book.c_str()},
      {1, "DIR(BOOKS, 5)", book.c_str()},
      {1, "DIR(Figures)", (book + "/figures").c_str()},
      {1, "DIR(col)", coll().c_str()},
      {1, "DIR(DATA)", OSdataDir()},
      {1, "DIR(BOO)", ""},
      {1, "DIR(other)", ""},
  });
}

// A virtual document made by hand: nodes 1 to 10 answer from the first
// sub-book, the rest from the second.
BookHandle *subBooks[2];
// A plain function, as the operations table needs, so it finds the two books through subBooks,
// which must be filled before anything is evaluated. Node 12 becomes node 2 of the second book;
// node 3 stays node 3 of the first.
int mapNode(BookHandle *, eid node, BookHandle **sub, eid *local) {
  *sub = subBooks[node > 10 ? 1 : 0];
  *local = node > 10 ? node - 10 : node;
  return 1;
}

// The directory of the book or its figures must come from the sub-book that holds the given node,
// while BOOKNAME stays that of the whole document.
TEST_F(ScriptBook, DirectoryOfTheSubBookOnAVirtualDocument) {
  bookkit::Book a("parta"), b("partb");
  int ra = a.element(-1, "PART");
  for (int i = 0; i < 12; i++) a.element(ra, "P");
  int rb = b.element(-1, "PART");
  for (int i = 0; i < 12; i++) b.element(rb, "P");
  subBooks[0] = load(a);
  subBooks[1] = load(b);
  ASSERT_TRUE(subBooks[0] && subBooks[1]);
  static const EtVirtualOps ops = {mapNode};
  // Built on the stack with every field not set below zero or null. It is never put in the list of
  // open books, since TearDown would then pass it to ETclose.
  BookHandle vdoc{};
  vdoc.magic = ET_MAGIC;
  vdoc.isVirtual = 1;
  vdoc.root = 1;
  // The handle only borrows the characters of these strings, so they must stay alive and unchanged
  // while it is in use.
  std::string name = "whole", collection = coll();
  vdoc.bookName = name.data();
  vdoc.collection = collection.data();
  vdoc.vops = &ops;
  EXPECT_EQ(at(&vdoc, 1, "DIR(BOOK, 12)"), coll() + "/books/partb");
  EXPECT_EQ(at(&vdoc, 1, "DIR(FIG, 3)"), coll() + "/books/parta/figures");
  EXPECT_EQ(at(&vdoc, 1, "DIR(COL, 3)"), coll());
  EXPECT_EQ(at(&vdoc, 1, "BOOKNAME()"), "whole");
}

TEST_F(ScriptBook, CountersAndPositionTests) {
  // ROOT, LIST (TITLE, ITEM, ITEM, ITEM, NOTE, ITEM)
  bookkit::Book b("counted");
  int root = b.element(-1, "ROOT");
  int list = b.element(root, "LIST");
  b.element(list, "TITLE");
  // These three items have text, which takes a number of its own, so they are 4, 6 and 8. The last
  // ITEM has none and ends the book at 11.
  for (int i = 0; i < 3; i++) b.text(b.element(list, "ITEM"), "x");
  b.element(list, "NOTE");
  b.element(list, "ITEM");
  BookHandle *h = load(b);
  ASSERT_NE(h, nullptr);
  // 1 ROOT 2 LIST 3 TITLE 4 ITEM 5 6 ITEM 7 8 ITEM 9 10 NOTE 11 ITEM
  ASSERT_EQ(ETlastDescendant(h, 1), 11u);
  // CNUM counts siblings of the same tag and ABSCNUM all siblings: element 11 is the fourth ITEM
  // but the sixth child. ISFIRST and ISABSFIRST differ likewise, so 4 is the first ITEM though a
  // TITLE stands before it. The root has no siblings to count and gives 0.
  expectAll(h, {
      {4, "CNUM()", "1"},   {6, "CNUM()", "2"},     {8, "CNUM()", "3"},
      {10, "CNUM()", "1"},  {11, "CNUM()", "4"},
      {4, "ABSCNUM()", "2"}, {6, "ABSCNUM()", "3"}, {8, "ABSCNUM()", "4"},
      {11, "ABSCNUM()", "6"}, {1, "ABSCNUM()", "0"}, {1, "CNUM()", "0"},
      {8, "GCNUM()", "3"},   {11, "GCNUM()", "4"},
      {4, "ISFIRST()", "TRUE"}, {6, "ISFIRST()", "FALSE"}, {10, "ISFIRST()", "TRUE"},
      {11, "ISLAST()", "TRUE"}, {4, "ISLAST()", "FALSE"},  {10, "ISLAST()", "TRUE"},
      {3, "ISABSFIRST()", "TRUE"}, {4, "ISABSFIRST()", "FALSE"},
      {11, "ISABSLAST()", "TRUE"}, {10, "ISABSLAST()", "FALSE"},
  });
  // Out of order, repeated, and through both names: the remembered answer
  // is used only where it holds.
  const std::vector<std::pair<eid, const char *>> order = {
      {8, "3"}, {6, "2"}, {4, "1"}, {10, "1"}, {11, "4"}, {11, "4"}, {8, "3"}, {6, "2"}, {8, "3"}};
  // The order matters. Going back from 8 to 6, or from an ITEM to the NOTE at 10, must not build
  // on the number remembered from the step before.
  for (const auto &[e, want] : order) EXPECT_EQ(at(h, e, "CHILDNUM()"), want) << e;
  EXPECT_EQ(at(h, 1, "CNUM(6)CNUM(8)CNUM(6)"), "232");
  EXPECT_EQ(at(nullptr, 4, "[CNUM()][ABSCNUM()][GCNUM()][ISFIRST()][ISABSLAST()]"),
            "[][][][][]");
}

TEST_F(ScriptBook, CounterCacheDoesNotMistakeAnotherBook) {
  // A: LIST (ITEM ITEM ITEM ITEM); B: LIST (ITEM X ITEM ITEM).
  bookkit::Book a("a"), b("b");
  // Neither book has text, so in both the LIST is 2 and its children are 3 to 6. Element 5 is the
  // third ITEM in book a but only the second in book b, where 4 is the X.
  int la = a.element(a.element(-1, "ROOT"), "LIST");
  for (int i = 0; i < 4; i++) a.element(la, "ITEM");
  int lb = b.element(b.element(-1, "ROOT"), "LIST");
  b.element(lb, "ITEM");
  b.element(lb, "X");
  b.element(lb, "ITEM");
  b.element(lb, "ITEM");
  std::string error;
  ASSERT_TRUE(a.write(dir("a"), {}, &error)) << error;
  ASSERT_TRUE(b.write(dir("b"), {}, &error)) << error;
  // Opened directly and not through load, because the handle has to be closed in the middle of the
  // test.
  BookHandle *ha = ETopen(coll().c_str(), "a");
  ASSERT_NE(ha, nullptr);
  // Saved as a number, since the handle cannot be asked after it is closed.
  const unsigned long serialA = ETserial(ha);
  EXPECT_EQ(at(ha, 5, "CNUM()"), "3");  // remembered: book a, element 5, 3
  // Closing before the next open is essential: only then can the second book get the same address,
  // the case in which a comparison of handles alone would accept the old answer.
  ETclose(ha);
  BookHandle *hb = ETopen(coll().c_str(), "b");  // perhaps at the same address
  ASSERT_NE(hb, nullptr);
  EXPECT_NE(ETserial(hb), serialA);
  EXPECT_NE(ETserial(hb), 0u);
  // Its previous sibling is element 5 here too; counting from book a's
  // answer would give 4.
  EXPECT_EQ(at(hb, 6, "CNUM()"), "3");
  ETclose(hb);
  // Remembered now: book b, element 6, 3. The same element of book a is
  // its fourth ITEM.
  ha = ETopen(coll().c_str(), "a");
  ASSERT_NE(ha, nullptr);
  EXPECT_EQ(at(ha, 6, "CNUM()"), "4");
  ETclose(ha);
}

// INHERITEDATTR takes the first value that is not empty, going up.
TEST_F(ScriptBook, InheritedAttributeSkipsEmptyValues) {
  bookkit::Book b("inh");
  int root = b.element(-1, "ROOT", bookkit::attr("role", "outer"));
  int sect = b.element(root, "SECT", bookkit::attr("role", ""));
  b.element(sect, "P");
  std::string error;
  ASSERT_TRUE(b.write(dir("inh"), {}, &error)) << error;
  BookHandle *h = ETopen(coll().c_str(), "inh");
  ASSERT_NE(h, nullptr);
  // The P has no role and the SECT has an empty one, so the climb goes on to the root. ATTR on the
  // SECT itself does not climb and gives the empty value.
  EXPECT_EQ(at(h, 3, "INHERITEDATTR(role)"), "outer");
  EXPECT_EQ(at(h, 2, "[ATTR(role)]"), "[]");
  ETclose(h);
}

// CALSCOLSPEC works from the entry that holds the current element, so the PARA inside a cell
// answers like the cell. The entry's colname is matched with the colname of a COLSPEC or the
// spanname of a SPANSPEC. An unknown name, no name, or an element outside an entry gives 0.
TEST_F(ScriptBook, CalsColumnDefinition) {
  bookkit::Book b("table");
  int table = b.element(-1, "TABLE");
  int tgroup = b.element(table, "TGROUP");
  // No cell refers to this column. It is here so that a lookup that simply takes the first COLSPEC
  // fails.
  int c1 = b.element(tgroup, "COLSPEC", attr("colname", "c1"));
  int c2 = b.element(tgroup, "COLSPEC", attr("colname", "c2"));
  int span = b.element(tgroup, "SPANSPEC", attr("spanname", "s12"));
  int row = b.element(b.element(tgroup, "TBODY"), "ROW");
  int e1 = b.element(row, "ENTRY", attr("colname", "c2"));
  int para = b.element(e1, "PARA");
  b.text(para, "cell");
  int e2 = b.element(row, "ENTRY", attr("colname", "s12"));
  int e3 = b.element(row, "ENTRY", attr("colname", "zz"));
  int e4 = b.element(row, "ENTRY");
  BookHandle *h = load(b);
  ASSERT_NE(h, nullptr);
  auto n = [&](int node) { return std::to_string(b.numberOf(node)); };
  EXPECT_NE(n(c1), n(c2));
  const std::string c2n = n(c2), spann = n(span);
  expectAll(h, {
      {b.numberOf(e1), "CALSCOLSPEC()", c2n.c_str()},
      {b.numberOf(para), "CALSCOLSPEC()", c2n.c_str()},
      {1, ("CALSCOLSPEC(" + n(e2) + ")").c_str(), spann.c_str()},
      {b.numberOf(e3), "CALSCOLSPEC()", "0"},
      {b.numberOf(e4), "CALSCOLSPEC()", "0"},
      {b.numberOf(row), "CALSCOLSPEC()", "0"},
  });
}

TEST_F(SampleBook, TeiLocators) {
  // The locator starts at the nearest element with an ID, the element itself included, or else at
  // the root. For 21 that is s2: the LIST is its second child and 21 the third item, hence 2/3.
  // TPATH counts within a tag, so the same LIST is LIST=1. A missing or unknown form gives TREE,
  // and a number past the end gives nothing.
  expectAll(h, {
      {1, "TEIGEN(21, PATH)", "ID s2 PATH 2/3"},
      {1, "TEIGEN(21, tpath)", "ID s2 TPATH LIST=1/ITEM=3"},
      {21, "TEIGEN()", "ID (s2) TREE (1 LIST) (3 ITEM) "},
      {1, "TEIGEN(9, P)", "ID s1 PATH 3"},
      {1, "TEIGEN(3, PATH)", "PATH 1/1"},
      {1, "TEIGEN(3, TPATH)", "TPATH TITLE=1/#PCDATA=1"},
      {1, "TEIGEN(2, x)", "TREE (1 TITLE) "},
      {1, "TEIGEN(13, PATH)", "ID s2 "},
      {1, "TEIGEN(13)", "ID (s2) "},
      {1, "TEIGEN(1, PATH)", ""},
      {1, "TEIGEN(0)", ""},
      {1, "TEIGEN(24)", ""},
      // What the resolver reads back (it has no ID or TREE form).
      {1, "TEI(TEIGEN(3, PATH))", "3"},
      {1, "TEI(TEIGEN(22, TPATH), 13)", "22", {4355}},
  });
  EXPECT_EQ(at(nullptr, 4, "[TEIGEN(4)][HYTIMEGEN(4)]"), "[][]");
}

TEST_F(SampleBook, HytimeLocators) {
  // The tree part shared by the default and NOFIXED cases, which differ only in the name part. Its
  // locsrc must repeat the id of the name location, so both use the prefix x.
  const char *marks23 = "\n<treeloc id='x.2' locsrc='x.1' hytime='treeloc'>\n"
                        "<marklist hytime='marklist'>2 3 </marklist>\n</treeloc>";
  // The same steps as in the TEI test: the name part holds the nearest ID, and the mark list the
  // child numbers below it, each followed by a blank. With no ID above, the book's name is used
  // and the numbers count from the root.
  expectAll(h, {
      {1, "HYTIMEGEN(21, , x)",
       (std::string("<nameloc id='x.1' hytime='nameloc'><nmlist hytime='nmlist' "
                    "nametype='element' obnames='nobnames'>s2</nmlist></nameloc>") + marks23)
           .c_str()},
      {1, "HYTIMEGEN(21, NOFIXED, x)",
       (std::string("<nameloc id='x.1'><nmlist nametype='element' obnames='nobnames'>s2"
                    "</nmlist></nameloc>") + marks23)
           .c_str()},
      {1, "HYTIMEGEN(21, shorttag, x)",
       "<nameloc id='x.1'><nmlist element nobnames>s2</></>\n"
       "<treeloc id='x.2' locsrc='x.1'>\n<marklist>2 3 </marklist>\n</treeloc>"},
      {1, "HYTIMEGEN(21, OMITTAG, x)",
       "<nameloc id='x.1'><nmlist element nobnames>s2</nameloc>\n"
       "<treeloc id='x.2' locsrc='x.1'>\n<marklist>2 3 </>\n</>"},
      // No identifier on the way up: the book entity is named.
      {1, "HYTIMEGEN(3, OMITTAG, x)",
       "<nameloc id='x.1'><nmlist entity nobnames>sample</nameloc>\n"
       "<treeloc id='x.2' locsrc='x.1'>\n<marklist>1 1 </>\n</>"},
      {1, "HYTIMEGEN(3, NOFIXED, y)",
       "<nameloc id='y.1'><nmlist nametype='entity' obnames='nobnames'>sample</nmlist>"
       "</nameloc>\n<treeloc id='y.2' locsrc='y.1' hytime='treeloc'>\n"
       "<marklist hytime='marklist'>1 1 </marklist>\n</treeloc>"},
      // An empty mark list: the name location alone.
      {1, "HYTIMEGEN(13, SHORTTAG, x)", "<nameloc id='x.1'><nmlist element nobnames>s2</></>"},
      {1, "HYTIMEGEN(1, , x)",
       "<nameloc id='x.1' hytime='nameloc'><nmlist hytime='nmlist' nametype='entity' "
       "obnames='nobnames'>sample</nmlist></nameloc>"},
      {1, "HYTIMEGEN(0)", ""},
  });
  // Beyond the last element: the last one (OBJ, the root's fourth child).
  EXPECT_NE(at(h, 1, "HYTIMEGEN(999, , x)").find("<marklist hytime='marklist'>4 </marklist>"),
            std::string::npos);
  // The default identifier is "e" and the time in seconds.
  long before = static_cast<long>(OStime());
  // The clock is read before and after, so the check holds even if the second changes during the
  // call.
  std::string got = at(h, 13, "HYTIMEGEN()");
  long after = static_cast<long>(OStime());
  ASSERT_EQ(got.rfind("<nameloc id='e", 0), 0u) << got;
  // 14 is the length of the prefix just checked, up to and including the e. The conversion stops
  // at the first character that is not a digit.
  long stamp = std::atol(got.c_str() + 14);
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
}

TEST_F(ScriptBook, DeepLocatorsAreCutAtTheValueLimit) {
  bookkit::Book b("deep");
  int e = b.element(-1, "TOP");
  // Each level adds a step, so the element numbered 701 lies 700 steps below the root. Its full
  // PATH locator would take 5 + 1399 = 1404 characters; a value limit raised well past that would
  // need a deeper book.
  for (int i = 0; i < 700; i++) e = b.element(e, "D");
  BookHandle *h = load(b);
  ASSERT_NE(h, nullptr);
  for (const char *text : {"TEIGEN(701, PATH)", "TEIGEN(701, TPATH)", "TEIGEN(701)",
                           "HYTIMEGEN(701, , x)"}) {
    std::string got = at(h, 1, text);
    // The cut result fills the value completely but for one character. An empty string or an
    // earlier stop would fail too.
    EXPECT_EQ(got.size(), SCR_VALUE_MAX - 1u) << text;
  }
  // The text is cut at its end, so the steps nearest the root are kept.
  EXPECT_EQ(at(h, 1, "TEIGEN(701, PATH)").substr(0, 12), "PATH 1/1/1/1");
}

}  // namespace
