/*
** et_book_test.cpp
** Compiled books: header failures, open and close, tables of contents, walkers, damage.
*/
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bio.h"
#include "etkit.h"
#include "os.h"

using bookkit::Options;
using etkit::patch;
using etkit::recordAt;
using etkit::Reports;
using etkit::Sample;

namespace {

class Book : public etkit::BookTest {};

// Each case writes its own small book, damages one of its files, and expects the open to return
// null with the given message number. The intact sample is then opened in the same process, so a
// failed open that spoiled the shared state would show there.
TEST_F(Book, HeaderFailures) {
  struct Case {
    const char *name;
    // The callback takes the fixture as an argument because the lambdas capture nothing, yet need
    // its file() to find the book's files. An ASSERT inside a lambda leaves only that lambda; the
    // test itself goes on to the open.
    std::function<void(Book *, const std::string &)> damage;
    int message;
  } cases[] = {
      {"version 2.1", [](Book *t, const std::string &b) { patch(t->file(b, ".edr"), 32, 0x00020001); }, 6191},
      {"version 1.0", [](Book *t, const std::string &b) { patch(t->file(b, ".edr"), 32, 0x00010000); }, 6191},
      {"record size", [](Book *t, const std::string &b) { patch(t->file(b, ".edr"), 48, 20); }, 6191},
      {"one node", [](Book *t, const std::string &b) { patch(t->file(b, ".edr"), 44, 1); }, 6192},
      {"edr magic", [](Book *t, const std::string &b) { patch(t->file(b, ".edr"), 0, 0x58585858); }, 6190},
      {"edr magic unterminated", [](Book *t, const std::string &b) { patch(t->file(b, ".edr"), 12, 0x41414141); }, 6190},
      {"dat magic", [](Book *t, const std::string &b) { patch(t->file(b, ".dat"), 8, 0x41414141); }, 6190},
      {"tag magic", [](Book *t, const std::string &b) { patch(t->file(b, ".tag"), 0, 0); }, 6190},
      {"short edr", [](Book *t, const std::string &b) { ASSERT_EQ(truncate(t->file(b, ".edr").c_str(), 100), 0); }, 6190},
      {"short tag", [](Book *t, const std::string &b) { ASSERT_EQ(truncate(t->file(b, ".tag").c_str(), 5), 0); }, 6190},
      {"short dat", [](Book *t, const std::string &b) { ASSERT_EQ(truncate(t->file(b, ".dat").c_str(), 11), 0); }, 6190},
      {"header only", [](Book *t, const std::string &b) { ASSERT_EQ(truncate(t->file(b, ".edr").c_str(), 119), 0); }, 6190},
      {"no dat", [](Book *t, const std::string &b) { std::remove(t->file(b, ".dat").c_str()); }, 2000},
      {"no edr", [](Book *t, const std::string &b) { std::remove(t->file(b, ".edr").c_str()); }, 2000},
      {"no tag", [](Book *t, const std::string &b) { std::remove(t->file(b, ".tag").c_str()); }, 2000},
  };
  // Written once, before the loop, and damaged by no case: every round needs it as the book that
  // must still open.
  Sample good;
  ASSERT_TRUE(good.book.write(dir("sample")));
  int i = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh name for each case (bad0, bad1, ...) gives each its own files, so the damage of one
    // never reaches the next.
    std::string name = "bad" + std::to_string(i++);
    bookkit::Book b(name);
    int r = b.element(-1, "DOC");
    b.text(r, "some text");
    ASSERT_TRUE(b.write(dir(name)));
    c.damage(this, name);
    Reports reports;
    EXPECT_EQ(ETopen(coll().c_str(), name.c_str()), nullptr);
    EXPECT_TRUE(reports.has(c.message));
    EXPECT_EQ(BIOopenHandles(), 0);  // a failed open leaves nothing open
    BookHandle *h = ETopen(coll().c_str(), "sample");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(ETtag(h, 1), "BOOK");
    ETclose(h);
    EXPECT_EQ(BIOopenHandles(), 0);
  }
}

// The options go through the writer and come back through the reader. Compression shows up as
// flags 1, and the 19 characters of the header name come back as the first 16. Node 0 is no node,
// so its subtree size is 0 rather than an error value.
TEST_F(Book, HeaderValues) {
  Sample s;
  Options o;
  o.revision = 7;
  o.compress = true;
  o.headerName = "0123456789abcdefXYZ";  // 16 characters are kept
  BookHandle *h = writeAndOpen(s.book, o);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ETrevision(h, 0), 7);
  EXPECT_EQ(ETflags(h, 0), 1);
  EXPECT_EQ(ETcharWidth(h, 0), 1);
  EXPECT_STREQ(ETheaderName(h, 0), "0123456789abcdef");
  EXPECT_STREQ(ETbookName(h, 0), "sample");
  EXPECT_EQ(ETcollection(h, 0), coll());
  EXPECT_EQ(ETroot(h), 1u);
  EXPECT_EQ(ETopenMode(h), 1);
  EXPECT_EQ(ETsubtreeSize(h, s.n(s.s2)), 10);
  EXPECT_EQ(ETsubtreeSize(h, 0), 0);
  ETclose(h);
}

// Failed opens, overlapping handles and a reopen in one process. The handle count is read after
// both handles are closed, so it also covers the ten failed opens made before them.
TEST_F(Book, OpenCloseCycles) {
  Sample s;
  ASSERT_TRUE(s.book.write(dir("sample")));
  EXPECT_EQ(ETopen(nullptr, "sample"), nullptr);
  EXPECT_EQ(ETopen(coll().c_str(), nullptr), nullptr);
  {
    Reports quiet;
    // Repeated, so that a handle lost by a failed open would add up and show in the count below.
    for (int i = 0; i < 10; i++) EXPECT_EQ(ETopen(coll().c_str(), "missing"), nullptr);
  }
  // Two handles on one book share cached blocks; closing one keeps the other.
  BookHandle *a = ETopen(coll().c_str(), "sample");
  BookHandle *b = ETopen(coll().c_str(), "sample");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ETclose(a);
  // Read only after the other handle is closed: it fails if that close took away blocks or pools
  // that this handle still uses.
  EXPECT_STREQ(ETqtag(b, s.n(s.item2)), "BOOK,SECT,LIST,ITEM");
  ETclose(b);
  EXPECT_EQ(BIOopenHandles(), 0);
  // The pools went with the last book and come back with the next.
  BookHandle *c = ETopen(coll().c_str(), "sample");
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(ETtext(c, s.n(s.p2tail)), "tail end");
  ETclose(c);
}

// Every allocation of an open failing in turn: the open either succeeds or
// fails with its report, leaving no file open and (under the leak checker)
// nothing allocated.
TEST_F(Book, AllocationFailuresFailCleanly) {
  Sample s;
  ASSERT_TRUE(s.book.write(dir("sample")));
  std::vector<int> seen;
  int opened = 0;
  // The bound has to lie beyond the number of allocations that an open makes. Rounds past that
  // number inject nothing, and those opens succeed; raise the bound if an open comes to need more
  // than 300.
  for (long nth = 1; nth <= 300; nth++) {
    SCOPED_TRACE(nth);
    Reports reports;
    OSfailAllocation(nth);
    BookHandle *h = ETopen(coll().c_str(), "sample");
    // Disarmed straight after the open. Otherwise a countdown that has not run out could strike an
    // allocation in the checks below, and the failure would be blamed on the open.
    OSfailAllocation(0);
    if (h) {
      opened++;
      EXPECT_STREQ(ETqtag(h, s.n(s.item2)), "BOOK,SECT,LIST,ITEM");
      ETclose(h);
    }
    EXPECT_EQ(BIOopenHandles(), 0);
    const std::vector<int> got = reports.numbers();
    // Numbers are gathered over all rounds, since which allocation falls on which count may shift
    // with the code. The checks after the loop ask only that each kind of report turned up in some
    // round.
    seen.insert(seen.end(), got.begin(), got.end());
  }
  // Without at least one success the loop would have tested failing opens only, and the tag check
  // above would never have run.
  EXPECT_GT(opened, 0);
  auto has = [&](int n) { return std::find(seen.begin(), seen.end(), n) != seen.end(); };
  EXPECT_TRUE(has(8191));  // a shared pool
  EXPECT_TRUE(has(8000));  // the tags or the parent cache
}

//----- tables of contents

TEST_F(Book, TocLevelFilter) {
  // The entries come out as 0: first E, level 1; 1: F inside it, level 2; 2 and 3: the next two E,
  // level 2; 4: the last E, level 1. Entries 2 and 3 are deeper in level than entry 0 but not in
  // its element's subtree, so levels and counts disagree on purpose.
  bookkit::Book b("toc");
  int root = b.element(-1, "DOC");
  std::vector<int> e;
  for (int i = 0; i < 4; i++) e.push_back(b.element(root, "E"));
  int inner = b.element(e[0], "F");
  b.toc("t", e[0], 1);
  b.toc("t", inner, 2);
  b.toc("t", e[1], 2);
  b.toc("t", e[2], 2);
  b.toc("t", e[3], 1);
  BookHandle *h = writeAndOpen(b);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(ETopenToc(h, "t"), 1);
  EXPECT_EQ(ETtocCount(h), 5);
  // Lists the indexes that a walk from entry 0 delivers. A filter of 0 selects the plain seek,
  // which also clears the filter left by the walk before.
  auto walk = [&](int filter) {
    std::vector<long> got;
    if (filter)
      ETtocSeekLevel(h, 0, filter);
    else
      ETtocSeek(h, 0);
    long i;
    eid node;
    int level;
    long count;
    while (ETtocNext(h, &i, &node, &level, &count)) got.push_back(i);
    return got;
  };
  // Entry 0 counts 2 entries, so stepping over its count lands on entry 2, which has level 2. The
  // level must be tested again there and at entry 3 before entry 4 is reached.
  EXPECT_EQ(walk(1), (std::vector<long>{0, 4}));
  EXPECT_EQ(walk(2), (std::vector<long>{0, 1, 2, 3, 4}));
  EXPECT_EQ(walk(0), (std::vector<long>{0, 1, 2, 3, 4}));
  eid node;
  int level;
  long count;
  ASSERT_EQ(ETtocEntry(h, 0, &node, &level, &count), 1);
  EXPECT_EQ(node, b.numberOf(e[0]));
  EXPECT_EQ(level, 1);
  EXPECT_EQ(count, 2);  // itself and the entry of F
  // Five entries have the indexes 0 to 4, so 5 is the first one past the end.
  EXPECT_EQ(ETtocEntry(h, 5, &node, &level, &count), 0);
  // Reading an entry leaves the position alone.
  ETtocSeek(h, 3);
  // Placed between the seek to 3 and the next call on purpose: if this read moved the position,
  // the entry delivered below would not be 3.
  ETtocEntry(h, 0, &node, &level, &count);
  long i;
  ASSERT_EQ(ETtocNext(h, &i, &node, &level, &count), 1);
  EXPECT_EQ(i, 3);
  // The filter is process-wide: set through one book, it holds for another
  // until a plain seek clears it.
  BookHandle *other = ETopen(coll().c_str(), "toc");
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(ETopenToc(other, "t"), 1);
  // Only h is given the filter. The other book is never sought, so its walk starts where ETopenToc
  // left it, and only the shared filter can reduce it to entries 0 and 4.
  ETtocSeekLevel(h, 0, 1);
  std::vector<long> got;
  while (ETtocNext(other, &i, &node, &level, &count)) got.push_back(i);
  EXPECT_EQ(got, (std::vector<long>{0, 4}));
  ETclose(other);
  ETclose(h);
}

// Levels 1, 2, 1, where the middle entry's count is overwritten with 0. A filter that advances by
// the count would add 0 at entry 1 and stay there; the walk has to reach entry 2 all the same.
TEST_F(Book, TocEntryWithoutCountDoesNotStallTheFilter) {
  bookkit::Book b("toc0");
  int root = b.element(-1, "DOC");
  for (int i = 0; i < 3; i++) b.toc("t", b.element(root, "E"), i == 1 ? 2 : 1);
  ASSERT_TRUE(b.write(dir("toc0")));
  std::string tdr = dir("toc0") + "/t.tdr";
  // The file has a 28-byte header and 6-byte entries here, so 28 + 6 is the start of entry 1 and +
  // 5 its last byte: offset 39, one byte written.
  patch(tdr, 28 + 6 + 5, 0, 1);  // entry 1 (level 2) claims a subtree of 0 entries
  BookHandle *h = ETopen(coll().c_str(), "toc0");
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(ETopenToc(h, "t"), 1);
  ETtocSeekLevel(h, 0, 1);
  // The size limit in the loop ends a walk that keeps delivering the same entry, which then fails
  // the comparison. It does not bound a loop inside ETtocNext itself.
  std::vector<long> got;
  long i;
  while (ETtocNext(h, &i, nullptr, nullptr, nullptr) && got.size() < 10) got.push_back(i);
  EXPECT_EQ(got, (std::vector<long>{0, 2}));
  ETclose(h);
}

// Which table files are accepted. Versions 1.0 to 1.3 open, 1.4 and 2.0 are refused; entries of 6
// and 8 bytes open, 7 is refused, and a stated size of 0 is stored and read as 6. For ten entries
// that makes 28 + 10 * 6 = 88 bytes, or 28 + 10 * 8 = 108.
TEST_F(Book, TocFiles) {
  struct Case {
    const char *name;
    int entrySize;
    uint32_t version;
    long fileSize;  // -1: refused
  } cases[] = {
      {"six", 6, 0x00010000, 28 + 60}, {"eight", 8, 0x00010002, 28 + 80},
      {"zero", 0, 0x00010001, 28 + 60}, {"v13", 6, 0x00010003, 28 + 60},
      {"seven", 7, 0x00010000, -1},     {"v14", 6, 0x00010004, -1},
      {"v20", 6, 0x00020000, -1},
  };
  for (const Case &c : cases) {
    // Each round writes the same book again, DOC with ten E, and adds a table under its own name.
    // As the nodes are the same each time, the records left by the last round fit all the tables.
    bookkit::Book one("tocs");
    int r = one.element(-1, "DOC");
    for (int i = 0; i < 10; i++) one.toc(c.name, one.element(r, "E"), 1);
    Options o;
    o.tocEntrySize = c.entrySize;
    o.tdrVersion = c.version;
    ASSERT_TRUE(one.write(dir("tocs"), o));
  }
  // One handle serves all cases, so each ETopenToc also has to replace the table opened before it.
  BookHandle *h = ETopen(coll().c_str(), "tocs");
  ASSERT_NE(h, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Reports reports;
    int ok = ETopenToc(h, c.name);
    if (c.fileSize < 0) {
      EXPECT_EQ(ok, 0);
      EXPECT_TRUE(reports.has(6190));
      continue;
    }
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(kit::readFile(dir("tocs") + "/" + c.name + ".tdr").size(),
              static_cast<size_t>(c.fileSize));
    EXPECT_EQ(ETtocCount(h), 10);
    eid node;
    int level;
    long count;
    // The last of the ten entries. DOC is node 1 and the E elements are 2 to 11, so entry 9 must
    // name node 11; a wrong entry size would add up over the nine entries before it and show here.
    ASSERT_EQ(ETtocEntry(h, 9, &node, &level, &count), 1);
    EXPECT_EQ(node, 11u);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(count, 1);
  }
  // The open name answers at once, without reading its file again.
  ASSERT_EQ(ETopenToc(h, "six"), 1);
  // With the file gone, the second open of the same name can succeed only from what is already in
  // memory.
  std::remove((dir("tocs") + "/six.tdr").c_str());
  EXPECT_EQ(ETopenToc(h, "six"), 1);
  {
    Reports reports;
    EXPECT_EQ(ETopenToc(h, "missing"), 0);
    EXPECT_TRUE(reports.has(2000));
  }
  EXPECT_EQ(ETtocCount(h), 10);  // a failed open keeps the open one
  // From here no table is open: stepping and reading both have to return 0, and 6195 must be
  // reported.
  ETcloseToc(h);
  Reports reports;
  EXPECT_EQ(ETtocNext(h, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ETtocEntry(h, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(reports.has(6195));
  ETclose(h);
}

//----- walkers

// A node with two leaf children: P(x, y).
class Walk : public etkit::BookTest {
 protected:
  // Nodes are numbered in document order, which gives the numbers 1 to 5 that the tests below
  // write out as literals. Adding a node here shifts them.
  void SetUp() override {
    etkit::BookTest::SetUp();
    int root = b.element(-1, "DOC");
    p = b.element(root, "P");
    x = b.text(p, "x");
    y = b.leaf(p, "IMG", "data");
    q = b.element(root, "Q");
    h = writeAndOpen(b);
    // A fatal failure in SetUp keeps gtest from running the test body, so the tests can use h
    // without checking it again.
    ASSERT_NE(h, nullptr);
  }
  void TearDown() override { ETclose(h); }
  // Writes a walk as text: "3+ " for entering node 3 and "3- " for leaving it. It takes over the
  // walker and destroys it, so a walker must not be used after being passed here. A null walker
  // gives an empty string, which then differs from the expected walk.
  std::string run(ElementWalker *w) {
    std::string out;
    eid e;
    int state;
    while (w && ETgenNext(w, &e, &state)) out += std::to_string(e) + (state > 0 ? "+ " : "- ");
    ETgenDestroy(w);
    return out;
  }
  bookkit::Book b{"walk"};
  int p, x, y, q;
  BookHandle *h = nullptr;
};

TEST_F(Walk, Directions) {
  // DOC 1, P 2, x 3, IMG 4, Q 5.
  struct Case {
    // The start position is itself the first one delivered. A backward walk meets the leave state
    // first, so from the top it begins with ET_LEAVE. Without descend only siblings are entered:
    // from 2 under 1 the walk is 2+ 5+ 1-, with nodes 3 and 4 passed over and no leave for 2 or 5.
    // When the start is also the top, it ends after that one event.
    eid top, start;
    int state, direction, descend;
    const char *want;
  } cases[] = {
      {2, 2, ET_LEAVE, -1, 1, "2- 4- 4+ 3- 3+ 2+ "},
      {2, 2, ET_ENTER, 1, 1, "2+ 3+ 3- 4+ 4- 2- "},
      {1, 1, ET_ENTER, 1, 1, "1+ 2+ 3+ 3- 4+ 4- 2- 5+ 5- 1- "},
      {1, 1, ET_LEAVE, -1, 1, "1- 5- 5+ 2- 4- 4+ 3- 3+ 2+ 1+ "},
      {1, 2, ET_ENTER, 1, 0, "2+ 5+ 1- "},
      {1, 5, ET_LEAVE, -1, 0, "5- 2- 1+ "},
      {1, 4, ET_ENTER, 1, 1, "4+ 4- 2- 5+ 5- 1- "},
      {2, 2, ET_ENTER, 1, 0, "2+ "},
  };
  for (const Case &c : cases)
    EXPECT_EQ(run(ETgenNew(h, c.top, c.start, c.state, c.direction, c.descend)), c.want)
        << c.top << " " << c.start << " " << c.direction;
  EXPECT_EQ(ETgenNew(h, 2, 5, ET_ENTER, 1, 1), nullptr);  // start outside the subtree
  EXPECT_EQ(ETgenNew(h, 0, 0, ET_ENTER, 1, 1), nullptr);
  // The book has five nodes, so 9 is a number without a node, as 0 is.
  EXPECT_EQ(ETgenNew(h, 9, 9, ET_ENTER, 1, 1), nullptr);
  ElementWalker *w = ETgenNew(h, 1, 1, ET_ENTER, 1, 1);
  // Unlike the start of a new walker, a position that is sought counts as already delivered: after
  // seeking to the leave of 3 the next event is 4+, not 3-.
  ETgenSeek(w, 3, ET_LEAVE);
  EXPECT_EQ(run(w), "4+ 4- 2- 5+ 5- 1- ");
}

// The callbacks receive only the node and its qualified tag, with no pointer of the caller's, so
// they record through this string. It has to be cleared before each traversal.
std::string trace;
int pre(eid e, const char *qtag) {
  trace += "+" + std::to_string(e) + ":" + qtag + " ";
  return 1;
}
int post(eid e, const char *) {
  trace += "-" + std::to_string(e) + " ";
  return 1;
}
// Returning 0 ends the traversal. The node is recorded first, so the one that stops the walk is
// the last in the trace.
int stopAtLeaf(eid e, const char *qtag) {
  trace += std::to_string(e) + " ";
  return std::string(qtag).find("IMG") == std::string::npos;
}

TEST_F(Walk, Traversals) {
  trace.clear();
  EXPECT_EQ(ETtraverse(h, 2, pre, post), 1);
  EXPECT_EQ(trace, "+2:DOC,P +3:DOC,P,#PCDATA -3 +4:DOC,P,IMG -4 -2 ");
  trace.clear();
  // In reverse the first callback still sees a parent before its children, but the children come
  // last to first: 5 before 2, and 4 before 3.
  EXPECT_EQ(ETtraverseReverse(h, 1, pre, nullptr), 1);
  EXPECT_EQ(trace, "+1:DOC +5:DOC,Q +2:DOC,P +4:DOC,P,IMG +3:DOC,P,#PCDATA ");
  trace.clear();
  // A start inside the tree still leaves the ancestors up to the top: after 3 and 4 come 2, then
  // 5, then 1.
  EXPECT_EQ(ETtraverseFrom(h, 1, 3, nullptr, post), 1);
  EXPECT_EQ(trace, "-3 -4 -2 -5 -1 ");
  trace.clear();
  // Node 1 is absent: in reverse a parent is met before its children, so a start at 5 already lies
  // past it.
  EXPECT_EQ(ETtraverseFromReverse(h, 1, 5, pre, nullptr), 1);
  EXPECT_EQ(trace, "+5:DOC,Q +2:DOC,P +4:DOC,P,IMG +3:DOC,P,#PCDATA ");
  trace.clear();
  // The stop at node 4 makes the traversal return 0, and node 5 is never visited.
  EXPECT_EQ(ETtraverse(h, 1, stopAtLeaf, nullptr), 0);
  EXPECT_EQ(trace, "1 2 3 4 ");
  trace.clear();
  ETforEach(h, 1, stopAtLeaf);
  EXPECT_EQ(trace, "1 2 3 4 ");
}

//----- damaged books

class Damage : public etkit::BookTest {
 public:
  // Writes the sample, lets damage change its files, then opens it.
  BookHandle *damaged(const std::function<void()> &damage, const Options &o = Options()) {
    EXPECT_TRUE(s.book.write(dir("sample"), o));
    damage();
    BookHandle *h = ETopen(coll().c_str(), "sample");
    EXPECT_NE(h, nullptr);
    return h;
  }
  std::string edr() const { return file("sample", ".edr"); }
  // Walks everything a reader may ask; nothing may loop or read outside.
  void exercise(BookHandle *h) {
    // Runs from 0 to one past the last node, so both numbers just outside the book are asked as
    // well. The bound is the count the book was written with, not the one in its header, which
    // keeps the loop short when a test sets the header to 0xFFFFFFFF.
    for (eid e = 0; e <= s.book.nodeCount() + 1; e++) {
      ETparent(h, e);
      ETprevSibling(h, e);
      ETlastChild(h, e);
      ETqtag(h, e);
      ETtext(h, e);
      ETattrs(h, e);
      ETwordNumber(h, e);
      char buf[100];
      ETstartTag(h, e, buf, sizeof buf);
      OSfree(ETsgml(h, e, 500));
      ETlocateWord(h, e, 2, nullptr, nullptr, nullptr, 0);
    }
    // The limit turns a cycle into a failed check instead of a hang. Walks by ETnext, by
    // ETprevious and by walkers in both directions are bounded alike, since a bad link may loop
    // one of them and not the others.
    int steps = 0;
    for (eid e = 1; e && steps < 1000; e = ETnext(h, e)) steps++;
    EXPECT_LT(steps, 1000);
    steps = 0;
    for (eid e = s.book.nodeCount(); e && steps < 1000; e = ETprevious(h, e)) steps++;
    EXPECT_LT(steps, 1000);
    ElementWalker *w = ETgenNew(h, 1, 1, ET_ENTER, 1, 1);
    for (steps = 0; ETgenNext(w, nullptr, nullptr) && steps < 1000;) steps++;
    EXPECT_LT(steps, 1000);
    ETgenDestroy(w);
    w = ETgenNew(h, 1, 1, ET_LEAVE, -1, 1);
    for (steps = 0; ETgenNext(w, nullptr, nullptr) && steps < 1000;) steps++;
    EXPECT_LT(steps, 1000);
    ETgenDestroy(w);
  }
  Sample s;
};

TEST_F(Damage, RecordFieldsOutsideTheFiles) {
  struct Case {
    const char *name;
    // The offsets used are 0 next sibling, 4 data offset, 8 tag offset with flags in its upper
    // bits, 18 parent, 20 data length and 22 tag length. Each case sets one field of the record of
    // p1text to a value that leads outside the files or against the node order.
    long field;  // offset in the record
    uint32_t value;
    int bytes;
    std::function<void(BookHandle *, const Sample &)> check;
  } cases[] = {
      {"tag offset", 8, 0x0CFFFFF0, 4,  // text flags kept
       [](BookHandle *h, const Sample &s) { EXPECT_STREQ(ETqtag(h, s.n(s.p1text)), ""); }},
      {"tag length", 22, 0xFFFF, 2,
       [](BookHandle *h, const Sample &s) { EXPECT_STREQ(ETqtag(h, s.n(s.p1text)), ""); }},
      {"data offset", 4, 0x7FFFFFF0, 4,
       [](BookHandle *h, const Sample &s) { EXPECT_EQ(ETtext(h, s.n(s.p1text)), nullptr); }},
      {"data length", 20, 0x0FFF, 2,
       [](BookHandle *h, const Sample &s) { EXPECT_EQ(ETtext(h, s.n(s.p1text)), nullptr); }},
      {"next sibling back", 0, 2, 4,
       [](BookHandle *h, const Sample &s) { EXPECT_EQ(ETnextSibling(h, s.n(s.p1text)), 0u); }},
      {"next sibling beyond", 0, 9999, 4,
       [](BookHandle *h, const Sample &s) { EXPECT_EQ(ETnextSibling(h, s.n(s.p1text)), 0u); }},
      {"parent beyond", 18, 0xFFFF, 2,
       [](BookHandle *h, const Sample &s) { EXPECT_EQ(ETparent(h, s.n(s.p1text)), 0u); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BookHandle *h = damaged([&] { patch(edr(), recordAt(s.n(s.p1text)) + c.field, c.value, c.bytes); });
    ASSERT_NE(h, nullptr);
    Reports reports;
    // The one call aimed at the damaged field is made and its report checked before exercise runs,
    // because the many calls in there could raise 6196 on their own account.
    c.check(h, s);
    EXPECT_TRUE(reports.has(6196));
    exercise(h);
    ETclose(h);
  }
}

TEST_F(Damage, LinksThatLoop) {
  struct Case {
    const char *name;
    std::function<void(Damage *)> damage;
  } cases[] = {
      // s2's next sibling points back into the first section.
      {"sibling cycle", [](Damage *t) { patch(t->edr(), recordAt(t->s.n(t->s.s2)), t->s.n(t->s.p1), 4); }},
      // s1's next sibling skips s2, whose previous sibling is still s1: the
      // last descendant of s1 then lies beyond s2.
      {"sibling skips", [](Damage *t) { patch(t->edr(), recordAt(t->s.n(t->s.s1)), t->s.n(t->s.obj), 4); }},
      // A wide previous-sibling field that no candidate satisfies.
      {"wide previous", [](Damage *t) {
         // The word at offset 8 holds flags as well as the tag offset, so it is read and one bit
         // is added, leaving the rest as written. Bit 29 marks the wide previous-sibling field,
         // bit 28 a parent taken from the previous sibling, bit 25 a first child.
         long at = recordAt(t->s.n(t->s.obj));
         patch(t->edr(), at + 8, etkit::peek(t->edr(), at + 8) | (1u << 29));
         patch(t->edr(), at + 16, 0x1234, 2);
       }},
      // Every parent taken from a previous sibling, the first child's too.
      {"parent chain", [](Damage *t) {
         // Starts at 2 because the root has no parent to look up.
         for (eid e = 2; e <= t->s.book.nodeCount(); e++) {
           long at = recordAt(e);
           patch(t->edr(), at + 8, etkit::peek(t->edr(), at + 8) | (1u << 28));
         }
       }},
      // The first child flag on the last node.
      {"child past the end", [](Damage *t) {
         // A first child is the node that follows its parent, so on the last node the flag points
         // to a record that does not exist.
         long at = recordAt(t->s.book.nodeCount());
         patch(t->edr(), at + 8, etkit::peek(t->edr(), at + 8) | (1u << 25));
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BookHandle *h = damaged([&] { c.damage(this); });
    ASSERT_NE(h, nullptr);
    // No particular report is required here; what counts is that exercise ends within its limits.
    Reports quiet;
    exercise(h);
    ETclose(h);
  }
}

TEST_F(Damage, TruncatedRecords) {
  BookHandle *h = damaged([&] {
    // Cuts the file where the record of the third node from the end begins. The last three records
    // are lost while the header still counts them.
    ASSERT_EQ(truncate(edr().c_str(), recordAt(s.book.nodeCount() - 2)), 0);
  });
  ASSERT_NE(h, nullptr);
  Reports reports;
  EXPECT_STREQ(ETqtag(h, s.book.nodeCount()), "");
  EXPECT_TRUE(reports.has(6196));
  EXPECT_STREQ(ETtag(h, 2), "TITLE");
  exercise(h);
  ETclose(h);
}

// A header that counts more nodes than the file holds, up to the largest
// count a node number holds: the root's subtree still spans the count (one
// past the last node must not wrap to 0), so the real nodes keep their text.
TEST_F(Damage, NodeCountBeyondTheRecords) {
  // One count that is merely too large, and the two largest of 32 bits. For 0xFFFFFFFF the number
  // one past the last node no longer fits in 32 bits.
  for (uint32_t count : {1000u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(count);
    BookHandle *h = damaged([&] { patch(edr(), 44, count); });
    ASSERT_NE(h, nullptr);
    Reports reports;
    EXPECT_EQ(ETsubtreeSize(h, 1), static_cast<long>(count));
    EXPECT_EQ(ETlastDescendant(h, 1), count);
    EXPECT_EQ(ETinSubtree(h, s.n(s.obj), 1), 1);
    char *text = ETcontent(h, 1, 200);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::string(text).find("Hello world, this is text."), std::string::npos);
    OSfree(text);
    EXPECT_GT(ETpositionFraction(h, 1, s.n(s.p1text)), 0.0);
    // This number lies within the header's count but has no record, so it must give an empty tag
    // and a report.
    EXPECT_STREQ(ETqtag(h, s.book.nodeCount() + 1), "");
    EXPECT_TRUE(reports.has(6196));
    exercise(h);
    ETclose(h);
  }
}

TEST_F(Damage, CompressedTextWithBadBits) {
  Options o;
  o.compress = true;
  BookHandle *h = damaged(
      [&] {
        std::string dat = file("sample", ".dat");
        // The record's data offset is read from the intact .edr file to find where in the .dat
        // file the packed text of this one node starts. Twenty bytes from there become 0xFF.
        uint32_t at = etkit::peek(edr(), recordAt(s.n(s.p1text)) + 4);
        for (int i = 0; i < 20; i++) patch(dat, at + i, 0xFF, 1);
      },
      o);
  ASSERT_NE(h, nullptr);
  Reports reports;
  EXPECT_EQ(ETtext(h, s.n(s.p1text)), nullptr);
  EXPECT_FALSE(reports.reports.empty());
  // Another text of the same book must still unpack after the failure.
  EXPECT_STREQ(ETtext(h, s.n(s.p2tail)), "tail end");
  exercise(h);
  ETclose(h);
}

TEST_F(Damage, TextWithoutData) {
  // Only the length is set to 0; the flags still say text. The reader has to answer null with
  // report 2194 instead of an empty string.
  BookHandle *h = damaged([&] { patch(edr(), recordAt(s.n(s.p1text)) + 20, 0, 2); });
  ASSERT_NE(h, nullptr);
  Reports reports;
  EXPECT_EQ(ETtext(h, s.n(s.p1text)), nullptr);
  EXPECT_TRUE(reports.has(2194));
  ETclose(h);
}

}  // namespace
