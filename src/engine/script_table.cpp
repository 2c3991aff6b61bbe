/*
** script_table.cpp
** Built-ins of the script language: TABLEINFO, the column geometry of a
** table cell in one of the four table models (AAP, Arbor, CALS, SQ).
**
** The column definitions of the table that holds a cell are read once
** into the process-wide geometry cache and every further request for a
** cell of that table is answered from it. Entry 0 of the cache is the
** geometry of the cell answered last; entries 1 to the capacity hold the
** column (and CALS span) definitions. The cache is keyed by the book's
** open serial, so that a book opened later at the same address is not
** taken for the cached one, and serves the elements of the table's subtree
** (so that the cells of a table nested in a cell are answered from the
** outer table's geometry).
**
** Every failure is a free-text report of severity 2000 (book texts only as
** its arguments) or message 6006, and gives "0" or a default.
*/
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "err.h"
#include "et.h"
#include "os.h"
#include "script.h"
#include "scriptP.h"
#include "str.h"
#include "strpool.h"

namespace {

enum Model { NONE = 0, AAP = 1, ARBOR = 2, CALS = 3, SQ = 4 };

constexpr int kMaxColumns = 32767;  // the column count is a 16-bit field
constexpr int kAttrMax = 513;       // attribute strings hold at most 512 bytes
constexpr int kGutterMax = 144;

struct Entry {
  eid def;         // the defining element (COLSPEC, SPANSPEC, TBLCDEF...), 0 when the model has none
  int16_t width;
  int16_t left;    // from the table's left edge
  char justify;    // 'L', 'C', 'R' or 0
  char hrule;
  char vrule;
  int32_t span;    // in columns
};

struct Cache {
  BookHandle *book = nullptr;
  unsigned long serial = 0;
  eid table = 0;       // the element the column definitions were read under
  eid end = 0;         // the first node after the table's subtree
  StringPool *names = nullptr;  // CALS column and span names -> entry numbers
  int model = NONE;
  int16_t count = 0;
  int16_t capacity = 0;
  int16_t tableWidth = 0;
  eid lastCell = 0;
  int16_t lastColumn = 0;
  Entry *entries = nullptr;  // capacity + 1
  long loads = 0;
};

Cache cache;

void freeCache() {
  STPdestroy(cache.names);
  OSfree(cache.entries);
  const long loads = cache.loads;
  cache = Cache{};
  cache.loads = loads;
}

void registerExit() {
  static bool registered = false;
  if (!registered) {
    OSatExit(freeCache);
    registered = true;
  }
}

// A 16-bit field from a computed value, held to the field's range.
int16_t field(double v) {
  if (!(v == v)) return 0;
  return static_cast<int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

void cannotFind(const char *element, const char *model) {
  ERRreportText(nullptr, 2000, "Cannot find '%s' expected in %s table", element, model);
}

void wrongCell(const char *tag) {
  ERRreportText(nullptr, 2000, "Cell element is not of expected type '%s'", tag);
}

bool tagIs(BookHandle *h, eid e, const char *tag) {
  return e && STRcompareMapped(STRupperMap, ETtag(h, e), tag) == 0;
}

// The element itself when it has the tag, else its nearest ancestor that has.
eid selfOrAncestor(BookHandle *h, eid e, const char *tag) {
  return tagIs(h, e, tag) ? e : ETancestorWithTag(h, e, tag);
}

// An attribute's value, or null when the element does not have it.
struct Attr {
  char value[kAttrMax];
  bool present;
  Attr(BookHandle *h, eid e, const char *name)
      : present(ETgetAttr(h, e, name, value, sizeof value, STRupperMap) != nullptr) {
    if (!present) value[0] = '\0';
  }
  bool given() const { return present && value[0]; }
};

// Children of parent with the tag; a child that has children of its own is
// reported with notEmpty (a format taking the tag).
int countChildren(BookHandle *h, eid parent, const char *tag, const char *notEmpty) {
  int n = 0;
  for (eid c = ETfirstChild(h, parent); c; c = ETnextSibling(h, c)) {
    if (!tagIs(h, c, tag)) continue;
    if (notEmpty && ETfirstChild(h, c)) ERRreportText(nullptr, 2000, notEmpty, tag);
    n++;
  }
  return n;
}

// Justification from an attribute: C (but "CH", char alignment, R), L, R,
// anything else L; 0 for an empty value.
char justification(const char *v) {
  if (!*v) return 0;
  const unsigned char c = STRupperMap[static_cast<unsigned char>(v[0])];
  if (c == 'C') return STRupperMap[static_cast<unsigned char>(v[1])] == 'H' ? 'R' : 'C';
  if (c == 'R') return 'R';
  return 'L';
}

//----- the cache

// Starts a cache for n columns under table: one whose capacity is n+1 to
// n+10 is reused, any other is replaced by a zeroed one of n entries.
bool makeCache(BookHandle *h, eid table, int n) {
  registerExit();
  if (cache.entries && cache.capacity >= n + 1 && cache.capacity <= n + 10) {
    std::memset(cache.entries, 0, sizeof(Entry) * static_cast<size_t>(cache.capacity + 1));
  } else {
    OSfree(cache.entries);
    cache.entries = static_cast<Entry *>(OScalloc(sizeof(Entry) * static_cast<size_t>(n + 1)));
    cache.capacity = cache.entries ? static_cast<int16_t>(n) : 0;
    if (!cache.entries) {
      ERRreport<6006>(nullptr, "Table info cache");
      return false;
    }
  }
  STPdestroy(cache.names);
  cache.names = nullptr;
  cache.book = h;
  cache.serial = ETserial(h);
  cache.table = table;
  cache.end = ETlastDescendant(h, table) + 1;
  cache.model = NONE;
  cache.count = 0;
  cache.tableWidth = 0;
  cache.lastCell = 0;
  cache.lastColumn = 0;
  cache.loads++;
  return true;
}

void resetCache() {
  cache.book = nullptr;
  cache.serial = 0;
  cache.table = cache.end = 0;
  cache.lastCell = 0;
  cache.lastColumn = 0;
  STPdestroy(cache.names);
  cache.names = nullptr;
  cache.count = 0;
}

Entry &entry(int k) { return cache.entries[k]; }

Entry column(eid def, double width, double left, char justify) {
  return Entry{def, field(width), field(left), justify, 'N', 'N', 1};
}

// Widths and lefts of entries 1..n scaled to a table of 1000.
void scaleToThousand(int n, double total) {
  const float factor = 1000.0f / static_cast<float>(total);
  for (int k = 1; k <= n; k++) {
    entry(k).width = field(entry(k).width * factor);
    entry(k).left = field(entry(k).left * factor);
  }
  cache.tableWidth = 1000;
}

//----- AAP

int loadAap(BookHandle *h, eid cell) {
  eid table = ETancestorWithTag(h, cell, "TBL");
  if (!table) {
    cannotFind("TBL", "AAP");
    return 0;
  }
  eid body = ETnthChildWithTag(h, table, "TBY", 1);
  eid row = ETnthChildWithTag(h, body ? body : table, "ROW", 1);
  if (!row) {
    cannotFind("ROW", "AAP");
    return 0;
  }
  const int n = std::min(countChildren(h, row, "C", nullptr), kMaxColumns);
  if (!makeCache(h, table, n)) return -1;
  cache.tableWidth = 1000;
  if (n == 0) return 0;
  const int width = 1000 / n;
  for (int k = 1; k <= n; k++) entry(k) = column(0, width, (k - 1) * width, 'L');
  return n;
}

// The column of an AAP or Arbor cell: one on from the last cell answered
// when that is its previous sibling, else its place among its kind; never
// beyond the columns loaded.
int plainCell(BookHandle *h, eid element, const char *tag) {
  eid cell = selfOrAncestor(h, element, tag);
  if (!cell) {
    wrongCell(tag);
    return 0;
  }
  int col = cache.lastCell && ETprevSibling(h, cell) == cache.lastCell
                ? cache.lastColumn + 1
                : ETsiblingIndex(h, cell, 1);
  col = std::min(col, static_cast<int>(cache.count));
  if (col >= 1) entry(0) = entry(col);
  return col;
}

int aapCell(BookHandle *h, eid element) { return plainCell(h, element, "C"); }

//----- Arbor

int loadArbor(BookHandle *h, eid cell) {
  eid table = ETancestorWithTag(h, cell, "TABLE");
  if (!table) {
    cannotFind("TABLE", "ARBOR");
    return 0;
  }
  long n;
  Attr ncols(h, table, "NCOLS");
  if (ncols.present) {
    n = std::atol(ncols.value);
  } else {
    cannotFind("ncols attribute", "ARBOR");
    eid row = ETfindPath(h, table, "TABLEROW");
    if (row) n = countChildren(h, row, "TABLECELL", nullptr);
    else {
      cannotFind("TABLEROW", "ARBOR");
      n = 0;
    }
  }
  // A count outside the 16-bit field: none below 1, at most the field's top.
  n = n < 1 ? 0 : std::min(n, static_cast<long>(kMaxColumns));
  const int columns = static_cast<int>(n);
  if (!makeCache(h, table, columns)) return -1;
  cache.tableWidth = 1000;
  if (columns == 0) return 0;

  Attr cwl(h, table, "CWL");
  if (!cwl.present) cannotFind("cwl attribute", "ARBOR");
  const char *p = cwl.value;
  long left = 0, total = 0;
  bool shortList = false;
  for (int k = 1; k <= columns; k++) {
    Entry &e = entry(k);
    e = column(0, cwl.present ? 0 : 1, 0, 'L');
    if (!*p) {
      shortList = true;
      continue;
    }
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f') p++;
    e.width = field(std::atof(p));
    const char *colon = std::strchr(p, ':');
    p = colon ? colon + 1 : p + std::strlen(p);
    e.left = field(static_cast<double>(left));
    left += e.width;
  }
  if (shortList) cannotFind("cwl attribute portion", "ARBOR");
  for (int k = 1; k <= columns; k++) total += entry(k).width;
  // Widths that sum to nothing cannot be scaled: they stay as written.
  if (total > 0) scaleToThousand(columns, static_cast<double>(total));
  return columns;
}

int arborCell(BookHandle *h, eid element) { return plainCell(h, element, "TABLECELL"); }

//----- CALS

int lookupName(const char *name) {
  return *name ? static_cast<int>(STPget(cache.names, name)) : 0;
}

// A COLWIDTH value in points, or proportional units added to *proportional.
double calsWidth(BookHandle *h, eid def, int k, long *proportional) {
  Attr colwidth(h, def, "COLWIDTH");
  if (!colwidth.given()) {
    ERRreportText(nullptr, 2000, "%s specification missing for column %d of table", "colwidth", k);
    return 72;
  }
  const char *p = colwidth.value;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f') p++;
  if (std::strcmp(p, "*") == 0) {
    *proportional += 1;
    return 1;
  }
  char *after = nullptr;
  double number = std::strtod(p, &after);
  if (after == p) number = 0;
  const char *u = after;
  while (*u == ' ' || *u == '\t' || *u == '\n' || *u == '\r' || *u == '\f') u++;
  char unit[32];
  size_t n = 0;
  while (u[n] && !std::strchr(" \t\n\r\f", u[n]) && n < sizeof unit - 1) {
    unit[n] = u[n];
    n++;
  }
  unit[n] = '\0';
  switch (STRupperMap[static_cast<unsigned char>(unit[0])]) {
    case '\0': return std::trunc(number * 7);
    case '*': {
      const double units = number == number ? std::trunc(number) : 0;
      *proportional += static_cast<long>(std::clamp(units, -1e9, 1e9));
      return units;
    }
    case 'I': return std::trunc(number * 72);
    case 'M': return std::trunc(number * 2.8346457);
    case 'P': return std::trunc(number);
    default:
      ERRreportText(nullptr, 2000, "Unknown unit '%s'", unit);
      return std::trunc(number);
  }
}

// One pass over the column definitions under parent; entries from 1 up to
// count, lefts from 0. Returns the pass's proportional total.
long calsPass(BookHandle *h, eid parent, bool header, int count) {
  long proportional = 0;
  double left = 0;
  int k = 1;
  for (eid c = ETfirstChild(h, parent); c; c = ETnextSibling(h, c), k++) {
    const bool colspec = tagIs(h, c, "COLSPEC");
    if (!colspec && !tagIs(h, c, "SPANSPEC")) break;
    if (k > count) break;  // a head's spans are not among the entries counted
    if (colspec) {
      int written = k;
      Attr colnum(h, c, "COLNUM");
      const int number = std::atoi(colnum.value);
      if (number != 0 && number != k)
        ERRreportText(nullptr, 2000, "COLSPEC number %d has non-matching COLNUM (%d)", k, number);
      Attr name(h, c, "COLNAME");
      if (name.given()) {
        const int known = lookupName(name.value);
        if (!header) {
          if (known) ERRreportText(nullptr, 2000, "Duplicate COLNAME '%s'", name.value);
          STPadd(cache.names, name.value, k);
        } else if (known) {
          written = known;
        } else {
          STPadd(cache.names, name.value, k);
        }
      }
      Attr align(h, c, "ALIGN");
      const char j = justification(align.value);
      const double width = calsWidth(h, c, k, &proportional);
      entry(written) = column(c, width, left, j ? j : 'L');
      left += entry(written).width;
    } else {
      if (header) ERRreportText(nullptr, 2000, "SPANSPECs not allowed in THEAD/TFOOT");
      Attr name(h, c, "SPANNAME");
      if (name.given()) STPadd(cache.names, name.value, k);
      Attr start(h, c, "NAMEST"), end(h, c, "NAMEEND");
      const Entry &s = entry(lookupName(start.value));
      const Entry &e = entry(lookupName(end.value));
      Attr align(h, c, "ALIGN");
      const char j = justification(align.value);
      entry(k) = column(c, e.left + e.width - s.left, s.left, j ? j : 'L');
    }
  }
  return proportional;
}

int loadCals(BookHandle *h, eid cell) {
  eid group = ETancestorWithTag(h, cell, "TGROUP");
  if (!group) {
    cannotFind("TGROUP", "CALS");
    return 0;
  }
  eid header = ETancestorWithTag(h, cell, "THEAD");
  if (!header) header = ETancestorWithTag(h, cell, "TFOOT");
  const char *notEmpty = "%s element is not EMPTY";
  long n = countChildren(h, group, "COLSPEC", notEmpty) + countChildren(h, group, "SPANSPEC", nullptr);
  if (header) n += countChildren(h, header, "COLSPEC", notEmpty);
  const int count = static_cast<int>(std::min(n, static_cast<long>(kMaxColumns)));
  if (!makeCache(h, header ? header : group, count)) return -1;
  cache.names = STPnew(3);
  if (!cache.names) return -1;
  long proportional = calsPass(h, group, false, count);
  if (header) proportional = std::max(proportional, calsPass(h, header, true, count));
  if (proportional > 0) {
    scaleToThousand(count, static_cast<double>(proportional));
  } else {
    long total = 0;
    for (int k = 1; k <= count; k++) total += entry(k).width;
    cache.tableWidth = field(static_cast<double>(total));
  }
  return count;
}

int calsCell(BookHandle *h, eid element) {
  eid cell = selfOrAncestor(h, element, "ENTRY");
  if (!cell) {
    wrongCell("ENTRY");
    return 0;
  }
  int col = 0, spanEnd = -1;
  Attr start(h, cell, "NAMEST");
  if (start.given()) {
    col = lookupName(start.value);
    if (col >= 1) spanEnd = lookupName(Attr(h, cell, "NAMEEND").value);
  }
  if (col < 1) col = lookupName(Attr(h, cell, "SPANNAME").value);
  if (col < 1) col = lookupName(Attr(h, cell, "COLNAME").value);
  if (col < 1) col = std::atoi(Attr(h, cell, "COLNUM").value);
  if (col < 1) {
    // From the nearest earlier cell that names its column.
    bool found = false;
    int steps = 1;
    for (eid p = ETprevSibling(h, cell); p && !found; p = ETprevSibling(h, p), steps++) {
      int c = lookupName(Attr(h, p, "COLNAME").value);
      if (!c) c = std::atoi(Attr(h, p, "COLNUM").value);
      if (c) {
        col = c + steps;
        found = true;
      }
    }
    if (!found) col = ETsiblingIndex(h, cell, 1);
  }
  if (col == 0) {
    ERRreportText(nullptr, 2000, "Assertion '%s' failed", "CALS colnum");
    col = 1;
  }
  if (col > cache.count) col = cache.count;
  if (col < 1) return col;
  entry(0) = entry(col);
  if (spanEnd >= 0) {
    const Entry &e = entry(spanEnd);
    entry(0).width = field(e.left + e.width - entry(col).left);
  }
  Attr align(h, cell, "ALIGN");
  if (align.given()) entry(0).justify = justification(align.value);
  return col;
}

//----- SQ

int loadSq(BookHandle *h, eid cell) {
  eid table = ETancestorWithTag(h, cell, "TBLBODY");
  if (!table) {
    eid rows = ETancestorWithTag(h, cell, "TBLROWS");
    table = rows ? ETparent(h, rows) : 0;
  }
  if (!table) {
    cannotFind("TBLBODY", "SOFTQUAD");
    return 0;
  }
  eid defs = ETfindPath(h, table, "TBLCDEFS");
  if (!defs) {
    cannotFind("TBLCDEFS", "SOFTQUAD");
    return 0;
  }
  const int n = std::min(countChildren(h, defs, "TBLCDEF", "%s element is not EMPTY as it should be"),
                         kMaxColumns);
  if (!makeCache(h, table, n)) return -1;
  Attr tblwd(h, table, "TBLWD");
  cache.tableWidth = tblwd.present ? field(std::atoi(tblwd.value)) : 1000;
  Attr defsAlign(h, defs, "HALIGN"), defsWidth(h, defs, "COLWD"), defsUnits(h, defs, "TBLUNITS"),
      tableUnits(h, table, "TBLUNITS");
  double left = 0;
  int k = 1;
  for (eid c = ETfirstChild(h, defs); c && k <= n; c = ETnextSibling(h, c)) {
    if (!tagIs(h, c, "TBLCDEF")) {
      cannotFind("TBLCDEF", "SOFTQUAD");
      continue;
    }
    Attr align(h, c, "HALIGN");
    char j = justification(align.given() ? align.value : defsAlign.value);
    Attr colwd(h, c, "COLWD");
    const Attr &width = colwd.present ? colwd : defsWidth;
    double w;
    if (width.present) {
      w = std::atof(width.value);
      Attr units(h, c, "TBLUNITS");
      const char *unit = units.present     ? units.value
                         : defsUnits.present ? defsUnits.value
                         : tableUnits.present ? tableUnits.value
                                              : "";
      auto is = [&](const char *word) { return STRcompareMapped(STRupperMap, unit, word) == 0; };
      if (is("PERCENT")) w = w * (cache.tableWidth > 0 ? cache.tableWidth : 100) / 100;
      else if (is("PICAS")) w *= 6;
      else if (is("MM")) w *= 2.8346457;
      else if (is("CM")) w *= 28.346457;
      else if (is("INCHES")) w *= 72;
    } else {
      ERRreportText(nullptr, 2000,
                    "%s specification missing for column %d of table, SQ default = %d points",
                    "COLWD", k, 100);
      w = 100;
    }
    entry(k) = column(c, w, left, j ? j : 'L');
    left += entry(k).width;
    k++;
  }
  return n;
}

// A COLSPAN value, held to what a 16-bit column count can span.
long spanValue(const char *v) { return std::clamp(std::atol(v), -32768L, 32767L); }

int sqCell(BookHandle *h, eid element) {
  eid cell = selfOrAncestor(h, element, "TBLCELL");
  if (!cell) {
    wrongCell("TBLCELL");
    return 0;
  }
  long col;
  Attr colstart(h, cell, "COLSTART");
  if (colstart.present) {
    col = std::atol(colstart.value);
  } else if (cache.lastCell && ETprevSibling(h, cell) == cache.lastCell) {
    col = cache.lastColumn + std::max(1L, static_cast<long>(entry(0).span));
  } else {
    col = 1;
    for (eid p = ETprevSibling(h, cell); p; p = ETprevSibling(h, p)) {
      if (!tagIs(h, p, "TBLCELL")) continue;
      Attr span(h, p, "COLSPAN");
      col += span.present ? spanValue(span.value) : 1;
    }
  }
  col = std::clamp(col, -1L, static_cast<long>(cache.count));
  if (col < 1) return static_cast<int>(col);
  const int c = static_cast<int>(col);
  entry(0) = entry(c);
  Attr align(h, cell, "HALIGN");
  if (align.given()) entry(0).justify = justification(align.value);
  Attr span(h, cell, "COLSPAN");
  if (span.present) {
    entry(0).span = static_cast<int32_t>(spanValue(span.value));
    double width = entry(0).width;
    for (long k = c + 1; k < c + static_cast<long>(entry(0).span) && k <= cache.count; k++)
      width += entry(static_cast<int>(k)).width;
    entry(0).width = field(width);
  }
  return c;
}

//----- TABLEINFO

struct ModelRow {
  const char *name;
  Model model;
  int (*load)(BookHandle *, eid);
  int (*cell)(BookHandle *, eid);
};

constexpr ModelRow kModels[] = {
    {"AAP", AAP, loadAap, aapCell},
    {"ARBOR", ARBOR, loadArbor, arborCell},
    {"CALS", CALS, loadCals, calsCell},
    {"SQ", SQ, loadSq, sqCell},
};

const ModelRow &modelRow(int model) { return kModels[std::clamp(model, 1, 4) - 1]; }

// TABLEINFO(model, request [, gutter [, cell]]).
void tableInfo(char *result, int size, int argc, char **argv) {
  BookHandle *h = SCRcontext().book;
  const char *name = SCRarg(argc, argv, 1);
  const char *request = SCRhasValue(argc, argv, 2) ? argv[2] : "width";
  const auto gutter = static_cast<int16_t>(std::atoi(SCRarg(argc, argv, 3)));
  const eid cell = SCRelementArg(argc, argv, 4);
  SCRputs(result, size, "0");
  if (!h || !cell) return;

  int model = NONE;
  for (const ModelRow &m : kModels)
    if (STRcompareMapped(STRupperMap, name, m.name) == 0) model = m.model;
  if (model == NONE) {
    ERRreportText(nullptr, 2000, "Unknown table DTD '%s'", name);
    model = cache.entries && cache.model != NONE ? cache.model : AAP;
  }
  if (cache.book != h || cache.serial != ETserial(h) || cell < cache.table || cell >= cache.end)
    resetCache();
  if (cache.count > 0) {
    if (model != cache.model) {
      ERRreportText(nullptr, 2000, "Can't change DTDs in mid-table");
      model = cache.model;
    }
  } else {
    const int n = modelRow(model).load(h, cell);
    if (n < 0) {
      ERRreport<6006>(nullptr, "loadCache");
      resetCache();
      return;
    }
    cache.count = static_cast<int16_t>(n);
    cache.model = model;
  }
  if (cache.count < 1) return;

  int col = cache.lastColumn;
  if (cell != cache.lastCell) {
    col = modelRow(model).cell(h, cell);
    if (col < 0) {
      ERRreportText(nullptr, 2000, "Assertion '%s' failed", "colnum");
      col = 1;
      entry(0) = entry(1);
    }
    if (col == 0) return;  // no column: nothing to answer from
  }
  const Entry &e = entry(0);
  auto is = [&](const char *word) { return STRcompareMapped(STRupperMap, request, word) == 0; };
  if (is("LEFT-INDENT")) {
    const int half = std::clamp(gutter >> 1, 0, kGutterMax);
    SCRprintf(result, size, "%d", std::max(1, e.left + half));
  } else if (is("WIDTH")) {
    const int width = e.width - std::clamp(static_cast<int>(gutter), 0, kGutterMax);
    SCRprintf(result, size, "%d", width < 8 ? 7 : width);
  } else if (is("HRULE")) {
    SCRprintf(result, size, "%c", e.hrule);
  } else if (is("VRULE")) {
    SCRprintf(result, size, "%c", e.vrule);
  } else if (is("JUSTIFY") || is("JUSTIFICATION")) {
    if (e.justify) SCRprintf(result, size, "%c", e.justify);
    else result[0] = '\0';
  } else if (is("SPECLOC")) {
    SCRprintf(result, size, "%ld", static_cast<long>(e.def));
  } else if (is("TABLEWIDTH")) {
    SCRprintf(result, size, "%ld", static_cast<long>(cache.tableWidth));
  } else {
    ERRreportText(nullptr, 2000, "Unknown table request '%s'", request);
  }
  cache.lastCell = cell;
  cache.lastColumn = static_cast<int16_t>(col);
}

constexpr ScriptBuiltin kRows[] = {{"TABLEINFO", tableInfo}};

}  // namespace

std::span<const ScriptBuiltin> SCRtableBuiltins(void) { return kRows; }

ScriptTableCacheState SCRtableCacheState(void) {
  return ScriptTableCacheState{cache.model,      cache.count,  cache.capacity,
                               cache.tableWidth, cache.table,  cache.end,
                               cache.loads};
}
