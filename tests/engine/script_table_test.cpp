/*
** script_table_test.cpp
** TABLEINFO over writer-made tables of the four models: geometry, the
** answers and their gutter rules, the reports of odd tables, and the
** geometry cache (reuse, reloads, other books, nested tables).
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "etkit.h"
#include "os.h"
#include "script.h"
#include "scriptP.h"
#include "tables.h"

namespace {

using bookkit::Attributes;
using bookkit::TableCell;
using bookkit::TableIds;
using bookkit::TableRow;
using bookkit::ColumnDef;

// A row of n cells without attributes.
TableRow cells(int n) { return TableRow(static_cast<size_t>(n), TableCell{{}, "x"}); }

// A test first adds its tables to `book`, then calls load() to write and open it, and only then
// asks for cells. Tables added after load() would not be in the opened copy. The helpers take
// builder ids and translate them to node numbers.
class TableInfo : public etkit::BookTest {
 protected:
  void SetUp() override {
    etkit::BookTest::SetUp();
    OSinit(kit::sourceDataDir().c_str());
    root = book.element(-1, "DOC");
  }
  void TearDown() override {
    // Closes each handle still listed, so a test that closes one itself has to take it off the
    // list first.
    for (BookHandle *b : open) ETclose(b);
  }
  void load() {
    h = writeAndOpen(book);
    ASSERT_NE(h, nullptr);
    open.push_back(h);
  }
  eid n(int id) const { return book.numberOf(id); }
  // TABLEINFO(model, request, gutter, cell) evaluated for that cell.
  std::string info(const std::string &model, const std::string &request, int id,
                   const std::string &gutter = "") {
    // The cell goes into the call as its fourth argument and also serves as the context node, so
    // both ways of naming it agree.
    const std::string text = "TABLEINFO(" + model + "," + request + "," + gutter + "," +
                             std::to_string(n(id)) + ")";
    return SCRevalForElement(h, nullptr, nullptr, n(id), text.c_str());
  }
  // The free-text reports made since the last call.
  std::vector<std::string> texts() {
    // Handing the reports out also empties the log. Tests therefore call texts() with the result
    // ignored to drop earlier reports before checking the next one.
    std::vector<std::string> out;
    for (const kit::Report &r : reports.reports) out.push_back(r.text);
    reports.clear();
    return out;
  }
  // A substring is enough, so a check need not repeat the prefix or the whole wording of a report.
  bool reported(const std::vector<std::string> &all, const std::string &part) {
    for (const std::string &t : all)
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
  // width and left of each cell of a row.
  std::vector<std::string> geometry(const std::string &model, const std::vector<int> &row,
                                    const std::string &gutter = "") {
    std::vector<std::string> out;
    // Joined as width@left, so that a whole row can be compared in one assertion that shows all
    // its cells on failure.
    for (int c : row) out.push_back(info(model, "width", c, gutter) + "@" + info(model, "left-indent", c, gutter));
    return out;
  }

  bookkit::Book book{"tables"};
  int root = -1;
  // The handle that info() uses. Closing goes through the `open` list, not through this pointer.
  BookHandle *h = nullptr;
  std::vector<BookHandle *> open;
  etkit::Reports reports;
};

using Strings = std::vector<std::string>;

// AAP columns share 1000 units evenly: four columns of 250, starting at 0, 250, 500 and 750. The
// first left is answered as 1, the smallest allowed.
TEST_F(TableInfo, AapColumnsAndTheGutter) {
  TableIds t = bookkit::aapTable(book, root, {cells(4), cells(5)});
  TableIds bare = bookkit::aapTable(book, root, {cells(2)}, false);
  load();
  const std::vector<int> &row = t.cells[0];
  EXPECT_EQ(geometry("AAP", row), (Strings{"250@1", "250@250", "250@500", "250@750"}));
  // A gutter of 10 is taken from the width, 250 - 10 = 240, and half of it moves the left edge,
  // 250 + 5 = 255.
  EXPECT_EQ(geometry("aap", row, "10"), (Strings{"240@5", "240@255", "240@505", "240@755"}));
  EXPECT_EQ(info("AAP", "tablewidth", row[1]), "1000");
  EXPECT_EQ(info("AAP", "justify", row[1]), "L");
  EXPECT_EQ(info("AAP", "Justification", row[1]), "L");
  EXPECT_EQ(info("AAP", "hrule", row[1]), "N");
  EXPECT_EQ(info("AAP", "VRULE", row[1]), "N");
  EXPECT_EQ(info("AAP", "specloc", row[1]), "0");
  // A fifth cell in a later row stays in the last column loaded.
  EXPECT_EQ(info("AAP", "left-indent", t.cells[1][4]), "750");
  // The cell's text stands for the cell; the request defaults to WIDTH.
  EXPECT_STREQ(SCRevalForElement(h, nullptr, nullptr, n(row[2]) + 1, "TABLEINFO(AAP,)"), "250");
  // No TBY: the rows are the table's own children.
  EXPECT_EQ(geometry("AAP", bare.cells[0]), (Strings{"500@1", "500@500"}));
  EXPECT_TRUE(texts().empty());
}

// The width never falls below 7, and half the gutter moves the left edge by at most 144.
TEST_F(TableInfo, GutterIsCutToSixteenBitsThenLimited) {
  TableIds t = bookkit::aapTable(book, root, {cells(10)});
  load();
  const int second = t.cells[0][1];  // width 100, left 100
  struct Case {
    const char *gutter, *width, *left;
  };
  // With width and left both 100: 11 gives 89 and 100 + 5, the half rounded down. 65546 wraps to
  // 10, 65535 to -1, and negative gutters count as none. 300 and 70000, which wraps to 4464, both
  // stop at 100 + 144 = 244. 92 leaves 8, while 93 is the first to reach the minimum of 7.
  for (const Case &c : {Case{"", "100", "100"}, Case{"10", "90", "105"}, Case{"11", "89", "105"},
                        Case{"144", "7", "172"}, Case{"300", "7", "244"}, Case{"70000", "7", "244"},
                        Case{"65546", "90", "105"}, Case{"-10", "100", "100"},
                        Case{"65535", "100", "100"}, Case{"92", "8", "146"}, Case{"93", "7", "146"}}) {
    EXPECT_EQ(info("AAP", "width", second, c.gutter), c.width) << c.gutter;
    EXPECT_EQ(info("AAP", "left-indent", second, c.gutter), c.left) << c.gutter;
  }
  // The first column: at least 1 whatever the gutter.
  EXPECT_EQ(info("AAP", "left-indent", t.cells[0][0], "-40"), "1");
  // Column start 0 plus half of 4 gives 2, so the minimum of 1 plays no part here.
  EXPECT_EQ(info("AAP", "left-indent", t.cells[0][0], "4"), "2");
}

TEST_F(TableInfo, AapOddTables) {
  // No columns at all; a row element asked for; a C outside any TBL.
  TableIds none = bookkit::aapTable(book, root, {TableRow{}});
  // The table's own row is empty, so there is no cell to ask for; this element gives a node inside
  // the table for the question.
  int notACell = book.element(book.element(none.group, "ROW"), "P");
  TableIds t = bookkit::aapTable(book, root, {cells(2)});
  int stray = book.element(root, "C");
  load();
  EXPECT_EQ(info("AAP", "width", notACell), "0");
  // An empty table is still loaded, and its column count of 0 is what makes the width 0.
  EXPECT_EQ(SCRtableCacheState().count, 0);
  EXPECT_EQ(info("AAP", "width", t.cells[0][0]), "500");
  // Drops what the earlier questions reported, so the next check sees its own report alone.
  texts();
  EXPECT_EQ(info("AAP", "width", t.group), "0");  // the TBY is no cell
  EXPECT_TRUE(reported(texts(), "Cell element is not of expected type 'C'"));
  EXPECT_EQ(info("AAP", "width", stray), "0");
  EXPECT_TRUE(reported(texts(), "Cannot find 'TBL' expected in AAP table"));
  // Without a book or a cell.
  EXPECT_STREQ(SCRevalForElement(nullptr, nullptr, nullptr, 0, "TABLEINFO(AAP,width)"), "0");
  EXPECT_STREQ(SCRevalForElement(h, nullptr, nullptr, 0, "TABLEINFO(AAP,width)"), "0");
  EXPECT_EQ(SCRgetVolatility(), 3);
}

// CWL lists relative widths separated by colons, which are scaled to a total of 1000: 1:3 gives
// 1/4 and 3/4, so 250 and 750.
TEST_F(TableInfo, ArborWidthLists) {
  TableIds quarter = bookkit::arborTable(book, root, {{"NCOLS", "2"}, {"CWL", "1:3"}}, {cells(2)});
  // Blanks are ignored and fractions cut: 2, 2 and 4 add up to 8, giving 250, 250 and 500. With
  // 4.9 kept, the first would be 224.
  TableIds spaced = bookkit::arborTable(book, root, {{"NCOLS", "3"}, {"CWL", " 2 : 2:4.9"}}, {cells(3)});
  TableIds noCount = bookkit::arborTable(book, root, {{"CWL", "1:1:2"}}, {cells(3), cells(1)});
  TableIds noList = bookkit::arborTable(book, root, {{"NCOLS", "4"}}, {cells(4)});
  TableIds shortList = bookkit::arborTable(book, root, {{"NCOLS", "3"}, {"CWL", "1:1"}}, {cells(4)});
  TableIds zeros = bookkit::arborTable(book, root, {{"NCOLS", "2"}, {"CWL", "0:0"}}, {cells(2)});
  load();
  EXPECT_EQ(geometry("Arbor", quarter.cells[0]), (Strings{"250@1", "750@250"}));
  EXPECT_EQ(geometry("ARBOR", spaced.cells[0]), (Strings{"250@1", "250@250", "500@500"}));
  EXPECT_TRUE(texts().empty());

  // Without NCOLS the first row's cells are counted; reported once, when
  // the table is loaded.
  EXPECT_EQ(geometry("ARBOR", noCount.cells[0]), (Strings{"250@1", "250@250", "500@500"}));
  // The whole list is compared: six questions about this table leave a single report, because the
  // geometry is read once and then reused.
  EXPECT_EQ(texts(), Strings{"Warning: Cannot find 'ncols attribute' expected in ARBOR table."});

  EXPECT_EQ(geometry("ARBOR", noList.cells[0]), (Strings{"250@1", "250@1", "250@1", "250@1"}));
  Strings said = texts();
  EXPECT_TRUE(reported(said, "'cwl attribute' expected"));
  EXPECT_TRUE(reported(said, "'cwl attribute portion' expected"));

  // The list runs out: the last column keeps its width of 0; a fourth cell
  // stays in the third column.
  EXPECT_EQ(geometry("ARBOR", shortList.cells[0]), (Strings{"500@1", "500@500", "7@1", "7@1"}));
  EXPECT_TRUE(reported(texts(), "'cwl attribute portion' expected"));

  // Widths that sum to 0 are kept as they are.
  EXPECT_EQ(geometry("ARBOR", zeros.cells[0]), (Strings{"7@1", "7@1"}));
  EXPECT_EQ(info("ARBOR", "tablewidth", zeros.cells[0][0]), "1000");
}

// NCOLS values that a signed 16-bit count cannot hold or that make no sense: zero and negative
// counts give a table without columns, and 99999 is cut to 32767.
TEST_F(TableInfo, ArborColumnCountsOutsideTheField) {
  TableIds zero = bookkit::arborTable(book, root, {{"NCOLS", "0"}, {"CWL", "1"}}, {cells(1)});
  TableIds negative = bookkit::arborTable(book, root, {{"NCOLS", "-3"}, {"CWL", "1"}}, {cells(1)});
  TableIds huge = bookkit::arborTable(book, root, {{"NCOLS", "99999"}, {"CWL", "1:3"}}, {cells(3)});
  TableIds noRow = bookkit::arborTable(book, root, {}, {});
  // This table has neither NCOLS nor a row to count cells in, so a plain element in it serves as
  // the one to ask about.
  int lonely = book.element(noRow.table, "P");
  load();
  EXPECT_EQ(info("ARBOR", "width", zero.cells[0][0]), "0");
  EXPECT_EQ(info("ARBOR", "width", negative.cells[0][0]), "0");
  // The huge count does not disturb the listed widths: 1:3 still gives 750 for the second column.
  EXPECT_EQ(info("ARBOR", "width", huge.cells[0][1]), "750");
  EXPECT_EQ(SCRtableCacheState().count, 32767);
  EXPECT_EQ(info("ARBOR", "width", huge.cells[0][2]), "7");  // beyond the list: width 0
  texts();
  EXPECT_EQ(info("ARBOR", "width", lonely), "0");
  EXPECT_TRUE(reported(texts(), "Cannot find 'TABLEROW' expected in ARBOR table"));
}

// A CALS cell with its attributes.
TableCell entry(Attributes attrs) { return TableCell{std::move(attrs), "e"}; }

TEST_F(TableInfo, CalsWidthsAndUnits) {
  // Builds a table with one COLSPEC per width, named c1, c2 and so on, and one body row with as
  // many cells.
  auto group = [&](std::vector<std::string> widths) {
    bookkit::CalsTable t;
    int k = 1;
    for (const std::string &w : widths)
      t.columnDefs.push_back({"COLSPEC", {{"COLNAME", "c" + std::to_string(k++)}, {"COLWIDTH", w}}});
    t.bodyRows = {cells(static_cast<int>(widths.size()))};
    return bookkit::calsTable(book, root, t);
  };
  TableIds stars = group({"1*", "3*"});
  TableIds inches = group({"1in", "2in"});
  TableIds star = group({"*", "3*"});
  // A COLSPEC without COLWIDTH.
  bookkit::CalsTable bare;
  bare.columnDefs = {{"COLSPEC", {{"COLNAME", "a"}}}, {"COLSPEC", {{"COLNAME", "b"}, {"COLWIDTH", "1in"}}}};
  bare.bodyRows = {cells(2)};
  TableIds noWidth = bookkit::calsTable(book, root, bare);
  load();
  // Widths with a star are proportional and scaled to 1000, as in 1/4 and 3/4.
  EXPECT_EQ(geometry("CALS", stars.cells[0]), (Strings{"250@1", "750@250"}));
  EXPECT_EQ(info("CALS", "tablewidth", stars.cells[0][0]), "1000");
  // Inches are fixed widths at 72 points each and are not scaled, so the table is as wide as their
  // sum, 72 + 144 = 216.
  EXPECT_EQ(geometry("cals", inches.cells[0]), (Strings{"72@1", "144@72"}));
  EXPECT_EQ(info("CALS", "tablewidth", inches.cells[0][0]), "216");
  EXPECT_TRUE(texts().empty());

  // "*" alone is one proportional unit.
  EXPECT_EQ(geometry("CALS", star.cells[0]), (Strings{"250@1", "750@250"}));
  // Specloc answers with the node number of the COLSPEC that describes the cell's column.
  EXPECT_EQ(info("CALS", "specloc", star.cells[0][1]), std::to_string(n(star.columnDefs[1])));

  // The column without COLWIDTH gets 72 points and is reported, so the second one starts at 72.
  EXPECT_EQ(geometry("CALS", noWidth.cells[0]), (Strings{"72@1", "72@72"}));
  EXPECT_TRUE(reported(texts(), "colwidth specification missing for column 1 of table"));
}

// Fixed units are cut to whole points, and a blank before the unit is accepted: "1.5 in" is 108.
TEST_F(TableInfo, CalsUnitsUnscaled) {
  bookkit::CalsTable t;
  const char *widths[] = {"10", "10mm", "12pt", "2cm", "1.5 in"};
  for (int k = 0; k < 5; k++)
    t.columnDefs.push_back({"COLSPEC", {{"COLWIDTH", widths[k]}}});
  t.bodyRows = {cells(5)};
  TableIds fixed = bookkit::calsTable(book, root, t);
  load();
  // The unknown unit leaves the bare 2 as the width. It is answered as the minimum of 7, but the
  // next column starts just 2 further on, at 112, and the total also counts 2: 70 + 28 + 12 + 2 +
  // 108 = 220.
  EXPECT_EQ(geometry("CALS", fixed.cells[0]),
            (Strings{"70@1", "28@70", "12@98", "7@110", "108@112"}));
  EXPECT_EQ(info("CALS", "tablewidth", fixed.cells[0][0]), "220");
  EXPECT_EQ(texts(), Strings{"Warning: Unknown unit 'cm'."});
}

// Millimetres by their exact factor, and the larger proportional total of
// the group's and the head's passes scales both.
TEST_F(TableInfo, CalsMillimetresAndTheLargerProportionalTotal) {
  bookkit::CalsTable mm;
  mm.columnDefs = {{"COLSPEC", {{"COLWIDTH", "100mm"}}}};
  mm.bodyRows = {cells(1)};
  TableIds fixed = bookkit::calsTable(book, root, mm);
  bookkit::CalsTable star;
  star.columnDefs = {{"COLSPEC", {{"COLWIDTH", "1*"}}}, {"COLSPEC", {{"COLWIDTH", "3*"}}}};
  // The head gets a proportional total of its own, 1, smaller than the group's 1 + 3. Scaling by
  // the smaller one would make the widths four times too large.
  star.headColumnDefs = {{"COLSPEC", {{"COLWIDTH", "1*"}}}};
  star.headRows = {cells(2)};
  TableIds scaled = bookkit::calsTable(book, root, star);
  load();
  // 100 mm at 72 points to 25.4 mm is 283.46, cut to 283.
  EXPECT_EQ(info("CALS", "width", fixed.cells[0][0]), "283");
  // Totals 4 and 1: thousandths of 4.
  EXPECT_EQ(geometry("CALS", scaled.cells[0]), (Strings{"250@1", "750@250"}));
  EXPECT_EQ(info("CALS", "tablewidth", scaled.cells[0][0]), "1000");
}

// Widths and lefts saturate at 32767, the largest signed 16-bit value. NaN and negative widths
// count as 0 and are answered as the minimum of 7.
TEST_F(TableInfo, CalsWidthsOutsideTheFields) {
  bookkit::CalsTable t;
  for (const char *w : {"nan*", "inf", "1e30in", "-2*"}) t.columnDefs.push_back({"COLSPEC", {{"COLWIDTH", w}}});
  t.bodyRows = {cells(4)};
  TableIds c = bookkit::calsTable(book, root, t);
  load();
  // The first width counts 0, so the second column still starts at the left edge. From then on the
  // running sum is at its limit, and the last two columns share the left 32767.
  EXPECT_EQ(geometry("CALS", c.cells[0]), (Strings{"7@1", "32767@1", "32767@32767", "7@32767"}));
  EXPECT_EQ(info("CALS", "tablewidth", c.cells[0][0]), "32767");
}

// The span has twenty digits, more than a 64-bit integer holds. With columns of 10 and 20, the
// cells after it must still land in the last column, at left 10, and the spanning cell itself is
// 10 + 20 = 30 wide.
TEST_F(TableInfo, SqSpansOutsideTheFields) {
  bookkit::SqTable t;
  t.definitions = {{"TBLCDEF", {{"COLWD", "10"}}}, {"TBLCDEF", {{"COLWD", "20"}}}};
  t.rows = {{TableCell{{{"COLSPAN", "99999999999999999999"}}, "a"},
             TableCell{{{"COLSPAN", "99999999999999999999"}}, "b"}, TableCell{{}, "c"}}};
  TableIds s = bookkit::sqTable(book, root, t);
  load();
  EXPECT_EQ(info("SQ", "left-indent", s.cells[0][2]), "10");  // the last column
  EXPECT_EQ(info("SQ", "width", s.cells[0][0]), "30");       // spans to the last column
  EXPECT_EQ(info("SQ", "left-indent", s.cells[0][1]), "10");
}

// Covers the ways a CALS cell can name its column: a name, a number, a start and end pair, a span
// definition, or its place after earlier cells.
TEST_F(TableInfo, CalsColumnsOfCellsAndSpans) {
  bookkit::CalsTable t;
  // The columns are 72, 144 and 216 points wide and start at 0, 72 and 216. The span covers the
  // last two, so it is 144 + 216 = 360 wide from 72, and it takes the fourth entry.
  t.columnDefs = {
      {"COLSPEC", {{"COLNAME", "c1"}, {"COLWIDTH", "1in"}, {"ALIGN", "center"}}},
      {"COLSPEC", {{"COLNAME", "c2"}, {"COLWIDTH", "2in"}, {"ALIGN", "char"}}},
      {"COLSPEC", {{"COLNAME", "c3"}, {"COLWIDTH", "3in"}, {"ALIGN", "justify"}}},
      {"SPANSPEC", {{"SPANNAME", "s23"}, {"NAMEST", "c2"}, {"NAMEEND", "c3"}, {"ALIGN", "right"}}},
  };
  t.bodyRows = {
      {entry({}), entry({{"NAMEST", "c2"}, {"NAMEEND", "c3"}})},
      {entry({{"SPANNAME", "s23"}})},
      {entry({{"COLNAME", "c3"}, {"ALIGN", "left"}}), entry({{"COLNUM", "2"}})},
      {entry({{"COLNAME", "c1"}}), entry({}), entry({})},
      {entry({}), entry({}), entry({{"COLNUM", "-1"}}), entry({})},
      {entry({{"COLNUM", "-5"}}), entry({})},
      {entry({{"COLNUM", "9"}})},
  };
  TableIds c = bookkit::calsTable(book, root, t);
  load();
  // Width, left and justification of one cell in a single text, with row and cell counted from 0.
  auto all = [&](int row, int cell) {
    int id = c.cells[static_cast<size_t>(row)][static_cast<size_t>(cell)];
    return info("CALS", "width", id) + "@" + info("CALS", "left-indent", id) + " " +
           info("CALS", "justify", id);
  };
  EXPECT_EQ(all(0, 0), "72@1 C");
  // A span given by names takes its alignment from its first column: c2 has "char", which is
  // answered as R.
  EXPECT_EQ(all(0, 1), "360@72 R");  // columns 2 to 3
  EXPECT_EQ(all(1, 0), "360@72 R");  // the span definition
  EXPECT_EQ(info("CALS", "specloc", c.cells[1][0]), std::to_string(n(c.columnDefs[3])));
  EXPECT_EQ(all(2, 0), "216@216 L");  // the cell's ALIGN wins
  EXPECT_EQ(all(2, 1), "144@72 R");
  // Counted on from the nearest earlier cell that names its column.
  EXPECT_EQ(all(3, 1), "144@72 R");
  EXPECT_EQ(all(3, 2), "216@216 L");
  // An earlier COLNUM of -1 puts the next cell in column 0: column 1.
  texts();
  EXPECT_EQ(all(4, 3), "72@1 C");
  EXPECT_TRUE(reported(texts(), "Assertion 'CALS colnum' failed"));
  // Negative columns: column 1 after the general assertion.
  EXPECT_EQ(all(5, 1), "72@1 C");
  EXPECT_TRUE(reported(texts(), "Assertion 'colnum' failed"));
  // Beyond the entries: the last one (the span).
  EXPECT_EQ(all(6, 0), "360@72 R");
  // The table's width sums every entry, the span's included.
  EXPECT_EQ(info("CALS", "tablewidth", c.cells[0][0]), "792");
}

// Definitions in the head apply to head cells only. Asking a head cell and then a body cell shows
// both readings of the same group.
TEST_F(TableInfo, CalsHeaderRedefinesColumns) {
  bookkit::CalsTable t;
  t.columnDefs = {{"COLSPEC", {{"COLNAME", "c1"}, {"COLWIDTH", "1in"}}},
             {"COLSPEC", {{"COLNAME", "c2"}, {"COLWIDTH", "2in"}}}};
  t.headColumnDefs = {{"COLSPEC", {{"COLNAME", "c2"}, {"COLWIDTH", "4in"}}},
                 {"COLSPEC", {{"COLNAME", "h"}, {"COLWIDTH", "3in"}}}};
  t.headRows = {{entry({{"COLNAME", "c2"}}), entry({{"COLNAME", "h"}}), entry({{"COLNAME", "c1"}})}};
  t.bodyRows = {{entry({{"COLNAME", "c1"}}), entry({{"COLNAME", "c2"}})}};
  TableIds c = bookkit::calsTable(book, root, t);
  load();
  const std::vector<int> &head = c.cells[0], &body = c.cells[1];
  // The head pass numbers from 1 again with lefts from 0: c2 is redefined
  // in place (4in at left 0), then "h", new, lands on entry 2 (the pass's
  // second) and overwrites it in turn (3in at left 4in).
  EXPECT_EQ(geometry("CALS", head), (Strings{"216@288", "216@288", "72@1"}));
  // Entry 1 keeps its 72 and entry 2 now holds 216, together 288.
  EXPECT_EQ(info("CALS", "tablewidth", head[0]), "288");
  // The cache is keyed by the head here, not by the group, and counts the definitions of both
  // passes: 2 + 2.
  EXPECT_EQ(SCRtableCacheState().table, n(c.head));
  EXPECT_EQ(SCRtableCacheState().count, 4);
  // A body cell lies outside the head: the group alone is read again.
  const long loads = SCRtableCacheState().loads;
  EXPECT_EQ(geometry("CALS", body), (Strings{"72@1", "144@72"}));
  // Two cells with two questions each cost one load: the first question replaces the head's
  // geometry and the others reuse it.
  EXPECT_EQ(SCRtableCacheState().loads, loads + 1);
  EXPECT_EQ(SCRtableCacheState().table, n(c.group));
  EXPECT_TRUE(texts().empty());
}

// Each definition is wrong in its own way: a COLNUM that does not match its position, a repeated
// name, and an element with content. All three still count as columns of 72 points.
TEST_F(TableInfo, CalsReports) {
  bookkit::CalsTable t;
  t.columnDefs = {{"COLSPEC", {{"COLNAME", "a"}, {"COLNUM", "5"}, {"COLWIDTH", "1in"}}},
             {"COLSPEC", {{"COLNAME", "a"}, {"COLWIDTH", "1in"}}},
             {"COLSPEC", {{"COLWIDTH", "1in"}}}};
  t.headTag = "TFOOT";
  t.headColumnDefs = {{"SPANSPEC", {{"SPANNAME", "s"}, {"NAMEST", "a"}, {"NAMEEND", "a"}}}};
  t.headRows = {cells(1)};
  t.bodyRows = {cells(3)};
  TableIds c = bookkit::calsTable(book, root, t);
  // COLSPEC is expected to be empty, so text inside the third one is enough to trigger its report.
  book.text(c.columnDefs[2], "not empty");
  // A child of the group that is not an ENTRY: its table is found, but it is refused as a cell.
  int wrong = book.element(c.group, "P");
  load();
  // The footer's cell first: its span, reported, spans the second "a".
  EXPECT_EQ(info("CALS", "width", c.cells[0][0]) + "@" + info("CALS", "left-indent", c.cells[0][0]),
            "72@72");
  Strings said = texts();
  EXPECT_TRUE(reported(said, "SPANSPECs not allowed in THEAD/TFOOT"));
  EXPECT_TRUE(reported(said, "COLSPEC number 1 has non-matching COLNUM (5)"));
  EXPECT_TRUE(reported(said, "Duplicate COLNAME 'a'"));
  EXPECT_TRUE(reported(said, "COLSPEC element is not EMPTY"));
  // A body cell: the group alone, read again.
  EXPECT_EQ(info("CALS", "width", c.cells[1][2]) + "@" + info("CALS", "left-indent", c.cells[1][2]),
            "72@144");
  said = texts();
  EXPECT_TRUE(reported(said, "Duplicate COLNAME 'a'"));
  // The span definition belongs to the footer, which is not read for a body cell.
  EXPECT_FALSE(reported(said, "SPANSPECs"));
  EXPECT_EQ(info("CALS", "width", wrong), "0");
  EXPECT_TRUE(reported(texts(), "Cell element is not of expected type 'ENTRY'"));
  // The table element stands above its TGROUP and so lies in none.
  int outside = c.table;
  EXPECT_EQ(info("CALS", "width", outside), "0");
  EXPECT_TRUE(reported(texts(), "Cannot find 'TGROUP' expected in CALS table"));
}

// Units and widths may be given on the table, on TBLCDEFS or on a single TBLCDEF; the columns that
// lack a value take the inherited one.
TEST_F(TableInfo, SqDefinitionsAndUnits) {
  // Builds a table with one TBLCDEF per attribute set and a single row of n cells.
  auto sq = [&](Attributes table, Attributes defs, std::vector<Attributes> columns, int n) {
    bookkit::SqTable t;
    t.tableAttrs = std::move(table);
    t.definitionsAttrs = std::move(defs);
    for (Attributes &a : columns) t.definitions.push_back({"TBLCDEF", std::move(a)});
    t.rows = {cells(n)};
    return bookkit::sqTable(book, root, t);
  };
  TableIds plain = sq({{"TBLWD", "500"}}, {}, {{{"COLWD", "100"}}, {{"COLWD", "200.9"}}}, 2);
  // Percentages refer to TBLWD: 20% and 80% of 500 are 100 and 400.
  TableIds percent = sq({{"TBLWD", "500"}}, {{"TBLUNITS", "PERCENT"}},
                        {{{"COLWD", "20"}}, {{"COLWD", "80"}}}, 2);
  TableIds units = sq({{"TBLUNITS", "picas"}}, {{"COLWD", "3"}},
                      {{}, {{"TBLUNITS", "MM"}}, {{"TBLUNITS", "cm"}}, {{"TBLUNITS", "INCHES"},
                       {"COLWD", "0.5"}}, {{"TBLUNITS", "pixels"}}, {{"TBLUNITS", "furlongs"}}},
                      6);
  TableIds defaults = sq({}, {}, {{}, {{"COLWD", "50"}}}, 2);
  load();
  EXPECT_EQ(geometry("SQ", plain.cells[0]), (Strings{"100@1", "200@100"}));
  EXPECT_EQ(info("SQ", "tablewidth", plain.cells[0][0]), "500");
  EXPECT_EQ(info("SQ", "specloc", plain.cells[0][1]), std::to_string(n(plain.columnDefs[1])));
  EXPECT_EQ(geometry("sq", percent.cells[0]), (Strings{"100@1", "400@100"}));
  // The columns without a COLWD inherit 3: as MM that is 8 points, as cm 85. Half an inch is 36.
  // The pixel and furlong columns are kept as 3, as the lefts 147 and 150 show, but are answered
  // as the minimum of 7.
  EXPECT_EQ(geometry("SQ", units.cells[0]),
            (Strings{"18@1", "8@18", "85@26", "36@111", "7@147", "7@150"}));
  // Without TBLWD the table counts as 1000 wide, whatever its columns add up to.
  EXPECT_EQ(info("SQ", "tablewidth", units.cells[0][0]), "1000");
  EXPECT_TRUE(texts().empty());
  EXPECT_EQ(geometry("SQ", defaults.cells[0]), (Strings{"100@1", "50@100"}));
  EXPECT_TRUE(reported(texts(), "COLWD specification missing for column 1 of table, SQ default = 100 points"));
}

// Four columns of 10 points each, all right-aligned by inheritance except the first. A cell's
// COLSTART sets its column, COLSPAN its extent, and its own HALIGN wins over the column's.
TEST_F(TableInfo, SqCellsSpansAndJustification) {
  bookkit::SqTable t;
  t.definitionsAttrs = {{"HALIGN", "right"}, {"COLWD", "10"}};
  t.definitions = {{"TBLCDEF", {{"HALIGN", "center"}}}, {"TBLCDEF", {}}, {"TBLCDEF", {}}, {"TBLCDEF", {}}};
  t.rows = {
      {TableCell{{{"COLSPAN", "2"}}, "a"}, TableCell{{}, "b"}, TableCell{{{"HALIGN", "left"}}, "c"}},
      {TableCell{{{"COLSTART", "3"}}, "d"}, TableCell{{{"COLSTART", "0"}}, "e"},
       TableCell{{{"COLSTART", "-2"}}, "f"}, TableCell{{{"COLSPAN", "9"}, {"COLSTART", "3"}}, "g"}},
  };
  TableIds s = bookkit::sqTable(book, root, t);
  load();
  const std::vector<int> &r = s.cells[0];
  // Two columns of 10, with the alignment of the first one, which is centred.
  EXPECT_EQ(info("SQ", "width", r[0]) + "@" + info("SQ", "justify", r[0]), "20@C");
  // The next cell after the last answered: one span on.
  EXPECT_EQ(info("SQ", "left-indent", r[1]) + " " + info("SQ", "justify", r[1]), "20 R");
  EXPECT_EQ(info("SQ", "left-indent", r[2]) + " " + info("SQ", "justify", r[2]), "30 L");
  // Asked out of order: the spans of the earlier cells are counted.
  EXPECT_EQ(info("SQ", "left-indent", r[1]), "20");
  EXPECT_EQ(info("SQ", "left-indent", r[2]), "30");
  const std::vector<int> &q = s.cells[1];
  // COLSTART 3 is the third column, after two of 10 points.
  EXPECT_EQ(info("SQ", "left-indent", q[0]), "20");
  EXPECT_EQ(info("SQ", "width", q[1]), "0");  // column 0
  texts();
  // A negative start is reported and then treated as column 1.
  EXPECT_EQ(info("SQ", "left-indent", q[2]), "1");
  EXPECT_TRUE(reported(texts(), "Assertion 'colnum' failed"));
  EXPECT_EQ(info("SQ", "width", q[3]), "20");  // spanned up to the last column
}

TEST_F(TableInfo, SqTableFoundThroughItsRowsAndOddDefinitions) {
  bookkit::SqTable other;
  // With a tag other than the fixture's usual one, the table has to be recognized through its body
  // and rows. The NOTE between the definitions is reported and skipped, so 40 and 60 become
  // columns 1 and 2.
  other.tableTag = "TABLE";
  other.definitions = {{"TBLCDEF", {{"COLWD", "40"}}}, {"NOTE", {}}, {"TBLCDEF", {{"COLWD", "60"}}}};
  other.rows = {cells(2)};
  TableIds o = bookkit::sqTable(book, root, other);
  book.text(o.columnDefs[0], "text");
  bookkit::SqTable none;
  // Without a TBLCDEFS element there are no columns, and the answer is 0 with a report.
  none.withDefinitions = false;
  none.rows = {cells(1)};
  TableIds missing = bookkit::sqTable(book, root, none);
  // A cell directly under the root has no TBLBODY above it, so the search for its table fails.
  int stray = book.element(root, "TBLCELL");
  load();
  EXPECT_EQ(geometry("SQ", o.cells[0]), (Strings{"40@1", "60@40"}));
  Strings said = texts();
  EXPECT_TRUE(reported(said, "TBLCDEF element is not EMPTY as it should be"));
  EXPECT_TRUE(reported(said, "Cannot find 'TBLCDEF' expected in SOFTQUAD table"));
  EXPECT_EQ(info("SQ", "width", missing.cells[0][0]), "0");
  EXPECT_TRUE(reported(texts(), "Cannot find 'TBLCDEFS' expected in SOFTQUAD table"));
  EXPECT_EQ(info("SQ", "width", stray), "0");
  EXPECT_TRUE(reported(texts(), "Cannot find 'TBLBODY' expected in SOFTQUAD table"));
}

// The cache holds the geometry of one table at a time.
TEST_F(TableInfo, GeometryIsReadOnceAndReloadedForAnotherTable) {
  TableIds first = bookkit::aapTable(book, root, {cells(2), cells(2)});
  TableIds second = bookkit::aapTable(book, root, {cells(4)});
  load();
  // The load counter belongs to the whole process and includes other tests, so only its growth
  // from here is compared.
  const long start = SCRtableCacheState().loads;
  EXPECT_EQ(geometry("AAP", first.cells[0]), (Strings{"500@1", "500@500"}));
  EXPECT_EQ(geometry("AAP", first.cells[1]), (Strings{"500@1", "500@500"}));
  // Eight questions about two rows of the same table cost a single load.
  EXPECT_EQ(SCRtableCacheState().loads, start + 1);
  EXPECT_EQ(SCRtableCacheState().table, n(first.table));
  EXPECT_EQ(geometry("AAP", second.cells[0]), (Strings{"250@1", "250@250", "250@500", "250@750"}));
  EXPECT_EQ(SCRtableCacheState().loads, start + 2);
  EXPECT_EQ(SCRtableCacheState().table, n(second.table));
  // The end is exclusive: the last cell is node n, its text n + 1, so the first node outside is n
  // + 2.
  EXPECT_EQ(SCRtableCacheState().end, n(second.cells[0][3]) + 2);  // after the last cell's text
  // The second table has displaced the first, so going back costs a third load.
  EXPECT_EQ(info("AAP", "width", first.cells[1][1]), "500");
  EXPECT_EQ(SCRtableCacheState().loads, start + 3);
}

TEST_F(TableInfo, CacheIsReusedOnlyWithRoomForTenMore) {
  // The order of these sizes matters, because whether a buffer is reused depends on the capacity
  // the previous table left behind.
  const int widths[] = {3, 2, 1, 12, 3, 1};
  std::vector<TableIds> tables;
  for (int w : widths) tables.push_back(bookkit::aapTable(book, root, {cells(w)}));
  load();
  // capacity 3; 2 and 1 fit it (3 is within n+1..n+10); 12 needs a new
  // one; 3 reuses 12; 1 does not (12 is beyond 1+10).
  const int capacities[] = {3, 3, 3, 12, 12, 1};
  for (size_t i = 0; i < tables.size(); i++) {
    // Integer division, as in the table code: twelve columns give 83 each.
    EXPECT_EQ(info("AAP", "width", tables[i].cells[0][0]), std::to_string(1000 / widths[i]));
    EXPECT_EQ(SCRtableCacheState().capacity, capacities[i]) << i;
    EXPECT_EQ(SCRtableCacheState().count, widths[i]) << i;
  }
}

// The model named in the call is checked against the cached table. For a cell of that table a
// wrong or unknown model is reported, and the cached geometry still answers.
TEST_F(TableInfo, ModelsAndRequests) {
  TableIds t = bookkit::aapTable(book, root, {cells(2)});
  TableIds a = bookkit::arborTable(book, root, {{"NCOLS", "2"}, {"CWL", "1:3"}}, {cells(2)});
  load();
  EXPECT_EQ(info("AAP", "width", t.cells[0][0]), "500");
  texts();
  // The cell lies in the AAP table loaded just before, so its 500 is given despite the other model
  // name.
  EXPECT_EQ(info("CALS", "width", t.cells[0][1]), "500");
  EXPECT_TRUE(reported(texts(), "Can't change DTDs in mid-table"));
  EXPECT_EQ(info("HTML", "width", t.cells[0][1]), "500");
  EXPECT_TRUE(reported(texts(), "Unknown table DTD 'HTML'"));
  EXPECT_EQ(info("AAP", "bogus", t.cells[0][1]), "0");
  EXPECT_TRUE(reported(texts(), "Unknown table request 'bogus'"));
  EXPECT_EQ(info("AAP", "%s%n", t.cells[0][1]), "0");
  // The conversion characters come back literally: the request name is inserted into the report as
  // text.
  EXPECT_TRUE(reported(texts(), "Unknown table request '%s%n'"));
  // An unknown model name for the Arbor table: the cached model (AAP) is
  // used, and finds no AAP table there.
  EXPECT_EQ(info("nonesuch", "width", a.cells[0][1]), "0");
  Strings said = texts();
  EXPECT_TRUE(reported(said, "Unknown table DTD 'nonesuch'"));
  EXPECT_TRUE(reported(said, "Cannot find 'TBL' expected in AAP table"));
  EXPECT_EQ(SCRtableCacheState().model, 1);
  // Naming the right model loads the table after the failed attempt: 3/4 of 1000.
  EXPECT_EQ(info("ARBOR", "width", a.cells[0][1]), "750");
}

// Calls the function directly, so the 2000-character arguments arrive without being cut by the
// interpreter.
TEST_F(TableInfo, LongArgumentsAreReportedWithinBounds) {
  TableIds t = bookkit::aapTable(book, root, {cells(2)});
  load();
  ScriptInterpreter *in = SCRgetInterpreter();
  const std::string cell = std::to_string(n(t.cells[0][1]));
  const std::string model(2000, 'm'), request(2000, 'r'), gutter(2000, '9');
  // Each row has exactly one overlong argument, in turn the model, the request, the gutter and the
  // cell.
  std::string args[][4] = {{model, "width", "", cell}, {"AAP", request, "", cell},
                           {"AAP", "width", gutter, cell}, {"AAP", "width", "", gutter}};
  // The direct call bypasses SCRevalForElement, so the book has to be put into the context by
  // hand. It is taken out again below, before TearDown closes the handle.
  SCRsetContext(h, nullptr, 0, nullptr);
  for (auto &a : args) {
    std::string name = "TABLEINFO";
    char *argv[] = {name.data(), a[0].data(), a[1].data(), a[2].data(), a[3].data(), nullptr};
    std::vector<char> result(SCR_VALUE_MAX);
    ASSERT_EQ(SCRcallFunction(in, "TABLEINFO", 4, argv, result.data(), SCR_VALUE_MAX), 1);
    // Whatever the arguments, the answer is a short number of at most four digits.
    EXPECT_LE(std::string(result.data()).size(), 4u);
  }
  SCRsetContext(nullptr, nullptr, 0, nullptr);
  // The model and the request, each too long for a report line: two
  // reports, their texts replaced by the error module.
  EXPECT_EQ(texts().size(), 2u);
}

// The inner table's nodes lie inside the range cached for the outer one, so they are answered from
// it without a load. The outer table must be asked first for that range to be in the cache.
TEST_F(TableInfo, NestedTableIsAnsweredFromTheOuterTable) {
  TableIds outer = bookkit::aapTable(book, root, {cells(2)});
  TableIds inner = bookkit::aapTable(book, outer.cells[0][1], {cells(4)});
  load();
  EXPECT_EQ(info("AAP", "width", outer.cells[0][0]), "500");
  const long loads = SCRtableCacheState().loads;
  // The outer geometry has two columns, so the third and fourth inner cells stay in the second:
  // 500@500.
  EXPECT_EQ(geometry("AAP", inner.cells[0]), (Strings{"500@1", "500@500", "500@500", "500@500"}));
  EXPECT_EQ(SCRtableCacheState().loads, loads);
}

// The cache has to tell books apart, not just node numbers: the answer must be 1000 / 4 = 250,
// while the stale geometry would give 500.
TEST_F(TableInfo, AnotherBookIsNotTakenForTheCachedOne) {
  TableIds t = bookkit::aapTable(book, root, {cells(2)});
  load();
  EXPECT_EQ(info("AAP", "width", t.cells[0][0]), "500");
  const eid cell = n(t.cells[0][0]);
  ETclose(h);
  // The handle is already closed, so it must leave the list before TearDown closes what remains
  // there.
  open.clear();

  // A book with the same node numbers but four columns, opened in its place.
  bookkit::Book other{"other"};
  int r = other.element(-1, "DOC");
  TableIds o = bookkit::aapTable(other, r, {cells(4)});
  BookHandle *h2 = writeAndOpen(other);
  ASSERT_NE(h2, nullptr);
  open.push_back(h2);
  // The test rests on this: with a different node number the cache could miss for that reason
  // alone and the result would prove nothing.
  ASSERT_EQ(other.numberOf(o.cells[0][0]), cell);
  const std::string text = "TABLEINFO(AAP,width,," + std::to_string(cell) + ")";
  EXPECT_STREQ(SCRevalForElement(h2, nullptr, nullptr, cell, text.c_str()), "250");
}

}  // namespace
