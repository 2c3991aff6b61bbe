/*
** tables.h
** Table fixtures: the element structures of the four table models that the
** table-geometry built-in reads, written into a Book.
**
**   AAP    TBL [TBY] ROW C
**   Arbor  TABLE (NCOLS, CWL) TABLEROW TABLECELL
**   CALS   TABLE TGROUP (COLSPEC | SPANSPEC)* [THEAD | TFOOT (COLSPEC* ROW ENTRY)] TBODY ROW ENTRY
**   SQ     TBLBODY (TBLWD, TBLUNITS) TBLCDEFS TBLCDEF* TBLROWS TBLROW TBLCELL
**
** Every maker adds the table as the last child of parent and returns the
** writer ids of what it made, so that a test can name a cell, put a table
** inside it or add elements of its own. Attributes are name and value
** pairs (Book::element); a value that cannot be held is reported in
** *error as Book::element reports it.
*/
#ifndef ORVEX_BOOKKIT_TABLES_H
#define ORVEX_BOOKKIT_TABLES_H

#include <string>
#include <vector>

#include "bookkit.h"

namespace bookkit {

// A cell: its attributes and its text (no text node when empty).
struct TableCell {
  Attributes attrs;
  std::string text;
};
using TableRow = std::vector<TableCell>;

// A column or span definition: its tag (COLSPEC, SPANSPEC, TBLCDEF or
// anything else a test wants in that place) and attributes.
struct ColumnDef {
  std::string tag;
  Attributes attrs;
};

// Writer ids of a table.
struct TableIds {
  int table = -1;                      // TBL, TABLE or the SQ table element
  int group = -1;                      // CALS TGROUP, SQ TBLCDEFS, AAP TBY
  int head = -1;                       // CALS THEAD or TFOOT
  std::vector<int> columnDefs;              // the group's column definitions, in order
  std::vector<int> headColumnDefs;          // column definitions inside the head
  std::vector<std::vector<int>> cells; // the cells of every row, head rows first
};

// AAP: the rows inside a TBY when body is set, else straight in the TBL.
TableIds aapTable(Book &book, int parent, const std::vector<TableRow> &rows, bool body = true,
                  const Attributes &tableAttrs = {}, std::string *error = nullptr);

// Arbor: tableAttrs carries NCOLS and CWL when a test wants them.
TableIds arborTable(Book &book, int parent, const Attributes &tableAttrs,
                    const std::vector<TableRow> &rows, std::string *error = nullptr);

struct CalsTable {
  Attributes tableAttrs;
  Attributes groupAttrs;
  std::vector<ColumnDef> columnDefs;       // children of TGROUP before the head
  std::string headTag = "THEAD";      // or "TFOOT"; no head without head rows or column definitions
  std::vector<ColumnDef> headColumnDefs;   // children of the head before its rows
  std::vector<TableRow> headRows;
  std::vector<TableRow> bodyRows;
};
TableIds calsTable(Book &book, int parent, const CalsTable &table, std::string *error = nullptr);

struct SqTable {
  std::string tableTag = "TBLBODY";  // another tag leaves the table to be found from TBLROWS
  Attributes tableAttrs;             // TBLWD, TBLUNITS
  bool withDefinitions = true;       // false: no TBLCDEFS element at all
  Attributes definitionsAttrs;       // HALIGN, COLWD, TBLUNITS of all columns
  std::vector<ColumnDef> definitions;  // the children of TBLCDEFS, usually TBLCDEF
  std::vector<TableRow> rows;
};
TableIds sqTable(Book &book, int parent, const SqTable &table, std::string *error = nullptr);

}  // namespace bookkit

#endif
