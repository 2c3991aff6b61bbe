/*
** tables.cpp
** Table fixtures of the four table models.
*/
#include "tables.h"

namespace bookkit {

namespace {

// Rows of cells under parent: one rowTag element a row, one cellTag
// element a cell, with the cell's text.
void addRows(Book &book, int parent, const char *rowTag, const char *cellTag,
             const std::vector<TableRow> &rows, TableIds &ids, std::string *error) {
  for (const TableRow &row : rows) {
    // The row element is made even for a row without cells, and an empty list is stored for it, so
    // an index into rows stays an index into the lists added here.
    int r = book.element(parent, rowTag);
    std::vector<int> cells;
    for (const TableCell &cell : row) {
      int c = book.element(r, cellTag, cell.attrs, error);
      if (!cell.text.empty()) book.text(c, cell.text);
      cells.push_back(c);
    }
    // Lists are appended and ids.cells is not cleared, which lets calsTable call this twice and
    // get head rows before body rows.
    ids.cells.push_back(cells);
  }
}

// The ids come back in the order of columnDefs, so out[i] belongs to columnDefs[i].
std::vector<int> addColumnDefs(Book &book, int parent, const std::vector<ColumnDef> &columnDefs,
                          std::string *error) {
  std::vector<int> out;
  for (const ColumnDef &def : columnDefs) out.push_back(book.element(parent, def.tag, def.attrs, error));
  return out;
}

}  // namespace

TableIds aapTable(Book &book, int parent, const std::vector<TableRow> &rows, bool body,
                  const Attributes &tableAttrs, std::string *error) {
  TableIds ids;
  ids.table = book.element(parent, "TBL", tableAttrs, error);
  int rowParent = ids.table;
  // Without body the group id stays -1 and the rows hang directly on the table.
  if (body) rowParent = ids.group = book.element(ids.table, "TBY");
  addRows(book, rowParent, "ROW", "C", rows, ids, error);
  return ids;
}

TableIds arborTable(Book &book, int parent, const Attributes &tableAttrs,
                    const std::vector<TableRow> &rows, std::string *error) {
  TableIds ids;
  ids.table = book.element(parent, "TABLE", tableAttrs, error);
  addRows(book, ids.table, "TABLEROW", "TABLECELL", rows, ids, error);
  return ids;
}

TableIds calsTable(Book &book, int parent, const CalsTable &table, std::string *error) {
  TableIds ids;
  ids.table = book.element(parent, "TABLE", table.tableAttrs, error);
  ids.group = book.element(ids.table, "TGROUP", table.groupAttrs, error);
  ids.columnDefs = addColumnDefs(book, ids.group, table.columnDefs, error);
  // Column definitions alone are enough to make a head, which then has no rows and adds nothing to
  // ids.cells.
  if (!table.headRows.empty() || !table.headColumnDefs.empty()) {
    ids.head = book.element(ids.group, table.headTag);
    ids.headColumnDefs = addColumnDefs(book, ids.head, table.headColumnDefs, error);
    addRows(book, ids.head, "ROW", "ENTRY", table.headRows, ids, error);
  }
  // TBODY is made even when there are no body rows. Body row i is cells[headRows.size() + i]: with
  // 2 head rows, the first body row is cells[2].
  int tbody = book.element(ids.group, "TBODY");
  addRows(book, tbody, "ROW", "ENTRY", table.bodyRows, ids, error);
  return ids;
}

TableIds sqTable(Book &book, int parent, const SqTable &table, std::string *error) {
  TableIds ids;
  ids.table = book.element(parent, table.tableTag, table.tableAttrs, error);
  // When this is false, definitions and definitionsAttrs are ignored, group stays -1 and
  // columnDefs stays empty.
  if (table.withDefinitions) {
    ids.group = book.element(ids.table, "TBLCDEFS", table.definitionsAttrs, error);
    ids.columnDefs = addColumnDefs(book, ids.group, table.definitions, error);
  }
  // TBLROWS is a child of the table itself, after TBLCDEFS and not inside it.
  int rows = book.element(ids.table, "TBLROWS");
  addRows(book, rows, "TBLROW", "TBLCELL", table.rows, ids, error);
  return ids;
}

}  // namespace bookkit
