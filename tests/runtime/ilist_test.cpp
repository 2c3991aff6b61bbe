/*
** ilist_test.cpp
** Item lists: positions from either end, name lookup through a map, sorted
** mode, the cursor, joining, sorting, damaged lists, allocation failures and
** a long random run against std::list.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "err.h"
#include "ilist.h"
#include "kit.h"
#include "os.h"
#include "reports.h"
#include "str.h"

namespace {

using kit::Report;

// Every test sees the reports its calls make, with the shipped texts.
class IlistTest : public ::testing::Test {
 protected:
  // Tests below search message texts for a position, a name or a magic, so the text file must be
  // loaded first. A failed ASSERT here keeps gtest from running the test body.
  void SetUp() override {
    std::string errors = kit::sourceDataDir() + "/config/C/errors.txt";
    ASSERT_EQ(ERRsetErrorFile(errors.c_str()), 0);
  }
  // Zero disarms the allocation countdown. It runs even when an ASSERT leaves a test early, so an
  // armed failure cannot hit an allocation of the next test.
  void TearDown() override { OSfailAllocation(0); }
  std::vector<int> numbers() const { return log.numbers(); }
  kit::ReportLog log;
};

struct Item {
  // Optional, so that an item with a null name stays distinct from one named by an empty string.
  // The text is copied, so a snapshot outlives later changes to the list.
  std::optional<std::string> name;
  intptr_t data;
  bool operator==(const Item &o) const { return name == o.name && data == o.data; }
};

// The items head to tail, after checking that the back links, the tail and
// the count agree with the forward chain.
std::vector<Item> items(const ILIST *list) {
  // The checks are EXPECT because gtest's ASSERT macros need a void function. A damaged link is
  // therefore noted and the walk still returns what it reached through next.
  std::vector<Item> out;
  const IlistNode *prev = nullptr;
  for (const IlistNode *n = list->head; n; n = n->next) {
    EXPECT_EQ(n->prev, prev);
    out.push_back({n->name ? std::optional<std::string>(n->name) : std::nullopt, n->data});
    prev = n;
  }
  // After the loop prev is the last node reached, or null for an empty list, so an empty list must
  // have a null tail as well.
  EXPECT_EQ(list->tail, prev);
  EXPECT_EQ(list->count, static_cast<int>(out.size()));
  return out;
}

// Comma-joined names with "-" for an unnamed item: a, null, c gives "a,-,c". It goes through
// items(), so comparing names also checks the links, the tail and the count.
std::string names(const ILIST *list) {
  std::string s;
  for (const Item &it : items(list)) {
    if (!s.empty()) s += ',';
    s += it.name ? *it.name : "-";
  }
  return s;
}

// Builds an unsorted list whose data words are 1, 2, 3 and so on in the order given. Many expected
// values below rest on that numbering, and since no item gets 0, a 0 from a lookup means that
// nothing was found.
ILIST *make(std::initializer_list<const char *> ns, int allowDuplicates = 1,
            const unsigned char *compareMap = nullptr, const unsigned char *nameMap = nullptr) {
  // The leading 0 asks for an unsorted list; ILISTappend refuses a sorted one.
  ILIST *list = ILISTnew(0, allowDuplicates, compareMap, nameMap);
  EXPECT_NE(list, nullptr);
  intptr_t d = 1;
  for (const char *n : ns) EXPECT_EQ(ILISTappend(list, n, d++), 1);
  return list;
}

// With a positive p the new item ends up at position p. With a negative p it goes in front of the
// item counted from the tail, so -1 on a,b,c gives a,b,x,c and no position puts it last. Position
// 0 is refused without a report, while 4 and -4 are outside three items and give 6407.
TEST_F(IlistTest, InsertAtTakesThePositionOrGoesBeforeANegativeOne) {
  struct Case {
    int p;
    int result;
    const char *after;
    int report;  // 0: none
  } const cases[] = {
      {1, 1, "x,a,b,c", 0},  {2, 1, "a,x,b,c", 0},  {3, 1, "a,b,x,c", 0},
      {-1, 1, "a,b,x,c", 0}, {-2, 1, "a,x,b,c", 0}, {-3, 1, "x,a,b,c", 0},
      {4, 0, "a,b,c", 6407}, {-4, 0, "a,b,c", 6407}, {0, 0, "a,b,c", 0},
      {100, 0, "a,b,c", 6407},
  };
  for (const Case &c : cases) {
    log.reports.clear();
    ILIST *list = make({"a", "b", "c"});
    EXPECT_EQ(ILISTinsertAt(list, "x", 9, c.p), c.result) << c.p;
    EXPECT_EQ(names(list), c.after) << c.p;
    if (c.report) {
      // ASSERT, because the next lines index reports[0] and must not run on an empty log.
      ASSERT_EQ(numbers(), std::vector<int>{c.report}) << c.p;
      EXPECT_EQ(log.reports[0].module, "Ilist");
      // The message must quote the position as the caller gave it, sign included, such as "-4".
      EXPECT_NE(log.reports[0].text.find(std::to_string(c.p)), std::string::npos);
    } else {
      EXPECT_TRUE(log.reports.empty()) << c.p;
    }
    ILISTdestroy(list);
  }
  // Nothing can be inserted by position into an empty list.
  log.reports.clear();
  // Even position 1 needs an item that is already there, so the first item of an unsorted list has
  // to come from an append or a prepend.
  ILIST *empty = make({});
  EXPECT_EQ(ILISTinsertAt(empty, "x", 1, 1), 0);
  EXPECT_EQ(numbers(), std::vector<int>{6407});
  ILISTdestroy(empty);
}

// For three items, -1 is position 3 and -3 is position 1. Zero and anything beyond three in either
// direction yield data 0, a null name and position 0, all without a report.
TEST_F(IlistTest, PositionsCountFromEitherEnd) {
  struct Case {
    int p;
    intptr_t data;
    const char *name;  // null: no item
    int position;
  } const cases[] = {
      {1, 1, "a", 1},  {2, 2, "b", 2},  {3, 3, "c", 3},        {-1, 3, "c", 3},
      {-2, 2, "b", 2}, {-3, 1, "a", 1}, {0, 0, nullptr, 0},    {4, 0, nullptr, 0},
      {-4, 0, nullptr, 0},
  };
  ILIST *list = make({"a", "b", "c"});
  for (const Case &c : cases) {
    EXPECT_EQ(ILISTgetAt(list, c.p), c.data) << c.p;
    const char *n = ILISTnameAt(list, c.p);
    if (c.name)
      EXPECT_STREQ(n, c.name) << c.p;
    else
      EXPECT_EQ(n, nullptr) << c.p;
    EXPECT_EQ(ILISTposition(list, c.p), c.position) << c.p;
  }
  // The last lookup that found an item leaves its position from the head.
  const std::pair<intptr_t (*)(ILIST *), int> lookups[] = {
      {[](ILIST *l) { return ILISTgetAt(l, -1); }, 3},
      {[](ILIST *l) { return ILISTfind(l, "b"); }, 2},
      {[](ILIST *l) { return static_cast<intptr_t>(ILISTsetAt(l, 1, -3)); }, 1},
      {[](ILIST *l) { return reinterpret_cast<intptr_t>(ILISTnameAt(l, -2)); }, 2},
      {[](ILIST *l) { return ILISTfind(l, "zz"); }, -1},
  };
  for (const auto &[lookup, position] : lookups) {
    // 99 is a position that no lookup here can yield, so a call that left the field alone would
    // show up. A failed lookup has to overwrite it too, with -1.
    list->lastPosition = 99;
    lookup(list);
    EXPECT_EQ(list->lastPosition, position);
  }
  // Still 1 although ILISTsetAt ran above: its arguments are data, then position, and it stored 1
  // in the item at -3, which already held 1.
  EXPECT_EQ(ILISTfirst(list), 1);
  EXPECT_EQ(ILISTlast(list), 3);
  EXPECT_STREQ(ILISTfirstName(list), "a");
  EXPECT_STREQ(ILISTlastName(list), "c");
  EXPECT_EQ(ILISTcount(list), 3);
  EXPECT_EQ(ILISThasItems(list), 1);
  EXPECT_TRUE(log.reports.empty());
  ILISTdestroy(list);

  // Reads of an empty or a null list answer 0 or null, the same values as for an item that is not
  // found.
  ILIST *empty = make({});
  EXPECT_EQ(ILISTfirst(empty), 0);
  EXPECT_EQ(ILISTlastName(empty), nullptr);
  EXPECT_EQ(ILISThasItems(empty), 0);
  EXPECT_EQ(ILISTcount(nullptr), 0);
  EXPECT_EQ(ILISTgetAt(nullptr, 1), 0);
  ILISTdestroy(empty);
}

// Positional insertion into a sorted list gives 6406, sorted insertion into a plain one 6405, and
// a null list 6400. Every refused call returns 0 and makes exactly one report.
TEST_F(IlistTest, WrongKindOfInsertionIsRefusedAndReported) {
  ILIST *sorted = ILISTnew(1, 1, nullptr, nullptr);
  ILIST *plain = ILISTnew(0, 1, nullptr, nullptr);
  struct Case {
    const char *what;
    int (*call)(ILIST *, ILIST *);
    int report;
    const char *module;
  } const cases[] = {
      {"prepend sorted", [](ILIST *s, ILIST *) { return ILISTprepend(s, "a", 1); }, 6406, "Error"},
      {"append sorted", [](ILIST *s, ILIST *) { return ILISTappend(s, "a", 1); }, 6406, "Error"},
      {"insertAt sorted", [](ILIST *s, ILIST *) { return ILISTinsertAt(s, "a", 1, 1); }, 6406, "Ilist"},
      {"insertSorted plain", [](ILIST *, ILIST *p) { return ILISTinsertSorted(p, "a", 1); }, 6405, "Ilist"},
      {"prepend null", [](ILIST *, ILIST *) { return ILISTprepend(nullptr, "a", 1); }, 6400, "Error"},
      {"append null", [](ILIST *, ILIST *) { return ILISTappend(nullptr, "a", 1); }, 6400, "Error"},
      {"insertAt null", [](ILIST *, ILIST *) { return ILISTinsertAt(nullptr, "a", 1, 1); }, 6400, "Error"},
      {"insertSorted null", [](ILIST *, ILIST *) { return ILISTinsertSorted(nullptr, "a", 1); }, 6400, "Error"},
  };
  for (const Case &c : cases) {
    log.reports.clear();
    // Each call gets both lists and uses the one it needs, which lets the lambdas share one plain
    // function pointer type.
    EXPECT_EQ(c.call(sorted, plain), 0) << c.what;
    ASSERT_EQ(numbers(), std::vector<int>{c.report}) << c.what;
    EXPECT_EQ(log.reports[0].module, c.module) << c.what;
  }
  // The two lists served all the cases, so a count of 0 shows that none of the refused calls left
  // an item behind.
  EXPECT_EQ(ILISTcount(sorted), 0);
  EXPECT_EQ(ILISTcount(plain), 0);
  ILISTdestroy(sorted);
  ILISTdestroy(plain);
}

// The duplicate check compares through the compare map, so "TITLE" clashes with "Title" here. A
// refusal is an ordinary result of 0 and makes no report, unlike a wrong kind of insertion.
TEST_F(IlistTest, ListWithoutDuplicatesRefusesPresentNamesSilently) {
  ILIST *list = make({"Title", "Author"}, 0, STRlowerMap);
  EXPECT_EQ(ILISTappend(list, "TITLE", 5), 0);
  EXPECT_EQ(ILISTprepend(list, "author", 5), 0);
  EXPECT_EQ(ILISTinsertAt(list, "title", 5, 1), 0);
  // Unnamed items are never duplicates of each other.
  EXPECT_EQ(ILISTappend(list, nullptr, 6), 1);
  EXPECT_EQ(ILISTappend(list, nullptr, 7), 1);
  EXPECT_EQ(ILISTappend(list, "Date", 8), 1);
  EXPECT_EQ(names(list), "Title,Author,-,-,Date");
  EXPECT_TRUE(log.reports.empty());
  ILISTdestroy(list);

  ILIST *sorted = ILISTnew(1, 0, nullptr, nullptr);
  EXPECT_EQ(ILISTinsertSorted(sorted, "b", 1), 1);
  EXPECT_EQ(ILISTinsertSorted(sorted, "b", 2), 0);
  EXPECT_EQ(ILISTinsertSorted(sorted, "B", 3), 1);  // strcmp: "B" is another name
  // In byte order capitals come before small letters, so "B" goes ahead of the "b" that was there
  // first.
  EXPECT_EQ(names(sorted), "B,b");
  ILISTdestroy(sorted);
}

// The compare map affects matching alone: the stored text keeps its case, so looking for "title"
// returns "Title". The name map changes what is stored.
TEST_F(IlistTest, NamesAreFoundThroughTheCompareMapAndCopiedThroughTheNameMap) {
  ILIST *mapped = make({"Index", "Title", "Title"}, 1, STRlowerMap);
  // Two items match, with data 2 and 3; the search runs from the head and takes the first.
  EXPECT_EQ(ILISTfind(mapped, "TITLE"), 2);
  EXPECT_STREQ(ILISTfindName(mapped, "title"), "Title");
  EXPECT_EQ(ILISTfindPosition(mapped, "TiTlE"), 2);
  // The whole name has to match, so a prefix finds nothing; the position is then 0 and
  // lastPosition becomes -1.
  EXPECT_EQ(ILISTfindPosition(mapped, "Tit"), 0);
  EXPECT_EQ(mapped->lastPosition, -1);
  EXPECT_EQ(ILISTfind(mapped, nullptr), 0);
  EXPECT_EQ(ILISTsetByName(mapped, "INDEX", 70), 1);
  EXPECT_EQ(ILISTgetAt(mapped, 1), 70);
  EXPECT_EQ(ILISTremoveName(mapped, "tItLe"), 1);  // the first of the two
  EXPECT_EQ(items(mapped), (std::vector<Item>{{"Index", 70}, {"Title", 3}}));
  ILISTdestroy(mapped);

  ILIST *exact = make({"Title"});
  EXPECT_EQ(ILISTfind(exact, "TITLE"), 0);
  EXPECT_EQ(ILISTfind(exact, "Title"), 1);
  ILISTdestroy(exact);

  // The stored copy is the mapped one; the caller's text is not kept.
  char caller[] = "MiXeD";
  ILIST *folded = make({}, 1, nullptr, STRupperMap);
  ASSERT_EQ(ILISTappend(folded, caller, 1), 1);
  // Altering the caller's buffer after the append shows that the list holds text of its own.
  caller[0] = 'z';
  EXPECT_STREQ(ILISTfirstName(folded), "MIXED");
  EXPECT_EQ(ILISTfind(folded, "MIXED"), 1);
  ILISTdestroy(folded);
}

TEST_F(IlistTest, SortedInsertionKeepsOrderAndEqualNamesInArrivalOrder) {
  // The results are the positions the new items take. For c, a, b, a, d: c goes to 1, a to 1, b to
  // 2 between them, the second a to 2 behind its equal, and d to 5. An unnamed item sorts ahead of
  // the named ones.
  struct Case {
    std::vector<const char *> names;
    std::vector<int> results;
    const char *order;
  } const cases[] = {
      {{"b", "a", "b"}, {1, 1, 3}, "a,b,b"},
      {{"c", "a", "b", "a", "d"}, {1, 1, 2, 2, 5}, "a,a,b,c,d"},
      {{"m", "m", "m"}, {1, 2, 3}, "m,m,m"},
      {{"b", nullptr, "a"}, {1, 1, 2}, "-,a,b"},
  };
  for (const Case &c : cases) {
    ILIST *list = ILISTnew(1, 1, nullptr, nullptr);
    std::vector<int> results;
    intptr_t d = 1;
    for (const char *n : c.names) results.push_back(ILISTinsertSorted(list, n, d++));
    EXPECT_EQ(results, c.results) << c.order;
    EXPECT_EQ(names(list), c.order);
    ILISTdestroy(list);
  }
  // With a compare map the order is the mapped one and names that map
  // alike count as equal (arrival order kept); the names stay as given.
  const struct {
    // With the lower map b, A, a, B, c give 1, 1, 2, 4, 5: "a" goes behind "A" and "B" behind "b".
    // Without a map capitals come first, so "Fig" takes position 1 although "apple" is already
    // there.
    const unsigned char *map;
    std::vector<const char *> names;
    std::vector<int> results;
    const char *order;
  } mapped[] = {
      {STRlowerMap, {"b", "A", "a", "B", "c"}, {1, 1, 2, 4, 5}, "A,a,b,B,c"},
      {STRlowerMap, {"Kiwi", "apple", "Fig", "banana"}, {1, 1, 2, 2}, "apple,banana,Fig,Kiwi"},
      {nullptr, {"Kiwi", "apple", "Fig", "banana"}, {1, 2, 1, 4}, "Fig,Kiwi,apple,banana"},
  };
  for (const auto &c : mapped) {
    ILIST *list = ILISTnew(1, 1, c.map, nullptr);
    std::vector<int> results;
    for (const char *n : c.names) results.push_back(ILISTinsertSorted(list, n, 1));
    EXPECT_EQ(results, c.results) << c.order;
    EXPECT_EQ(names(list), c.order);
    ILISTdestroy(list);
  }
  // The second "b" follows the first.
  ILIST *list = ILISTnew(1, 1, nullptr, nullptr);
  // The names alone cannot tell the two "b" items apart, so their data words 1 and 3 show which
  // arrived first.
  ILISTinsertSorted(list, "b", 1);
  ILISTinsertSorted(list, "a", 2);
  ILISTinsertSorted(list, "b", 3);
  EXPECT_EQ(items(list), (std::vector<Item>{{"a", 2}, {"b", 1}, {"b", 3}}));
  // A sorted list takes no renames by position either.
  EXPECT_EQ(ILISTrenameAt(list, "z", 1), 0);
  // A name of the caller's choice could break the order: "z" on the first item would put it ahead
  // of both "b" items.
  EXPECT_EQ(ILISTrenameFirst(list, "z"), 0);
  EXPECT_EQ(ILISTrename(list, "z", "a"), 0);
  EXPECT_EQ(names(list), "a,b,b");
  ILISTdestroy(list);
}

// Removal by name or by data takes the first match from the head: removing "b" from a,b,c,b leaves
// a,c,b. A position or value that matches nothing returns 0 and leaves the list as it was.
TEST_F(IlistTest, RemovalsTakeTheRightItemAndNeverTheDataWord) {
  struct Case {
    const char *what;
    int (*call)(ILIST *);
    int result;
    const char *after;
  } const cases[] = {
      {"first", [](ILIST *l) { return ILISTremoveFirst(l); }, 1, "b,c,b"},
      {"last", [](ILIST *l) { return ILISTremoveLast(l); }, 1, "a,b,c"},
      {"at 2", [](ILIST *l) { return ILISTremoveAt(l, 2); }, 1, "a,c,b"},
      {"at -2", [](ILIST *l) { return ILISTremoveAt(l, -2); }, 1, "a,b,b"},
      {"at 0", [](ILIST *l) { return ILISTremoveAt(l, 0); }, 0, "a,b,c,b"},
      {"at 5", [](ILIST *l) { return ILISTremoveAt(l, 5); }, 0, "a,b,c,b"},
      {"data 3", [](ILIST *l) { return ILISTremoveData(l, 3); }, 1, "a,b,b"},
      {"data 7", [](ILIST *l) { return ILISTremoveData(l, 7); }, 0, "a,b,c,b"},
      {"name b", [](ILIST *l) { return ILISTremoveName(l, "b"); }, 1, "a,c,b"},
      {"name z", [](ILIST *l) { return ILISTremoveName(l, "z"); }, 0, "a,b,c,b"},
  };
  for (const Case &c : cases) {
    // Each case starts from a new list, so the data words are 1 to 4 again and "data 3" means the
    // item c.
    ILIST *list = make({"a", "b", "c", "b"});
    EXPECT_EQ(c.call(list), c.result) << c.what;
    EXPECT_EQ(names(list), c.after) << c.what;
    ILISTdestroy(list);
  }
  // Data words are the caller's: a heap block stays valid after removal.
  int *block = static_cast<int *>(OSmalloc(sizeof(int)));
  *block = 42;
  ILIST *list = make({});
  ILISTappend(list, "x", reinterpret_cast<intptr_t>(block));
  EXPECT_EQ(ILISTremoveData(list, reinterpret_cast<intptr_t>(block)), 1);
  // Reading the block after the removal shows that the list did not free it; the caller still owns
  // it and frees it on the next line.
  EXPECT_EQ(*block, 42);
  OSfree(block);
  EXPECT_EQ(ILISTremoveFirst(list), 0);
  EXPECT_EQ(ILISTremoveLast(list), 0);
  ILISTdestroy(list);
}

// A removed node goes to the list's spare chain, and a later insertion takes it from there before
// allocating. The checks compare node addresses to prove that it is the same node.
TEST_F(IlistTest, RemovedNodesAreReusedFromTheSpareChain) {
  ILIST *list = make({"a", "b"});
  IlistNode *first = list->head;
  ASSERT_EQ(ILISTremoveFirst(list), 1);
  EXPECT_EQ(list->spare, first);
  ASSERT_EQ(ILISTappend(list, "c", 3), 1);
  EXPECT_EQ(list->tail, first);
  // The one spare node went into the append, so the chain is empty again.
  EXPECT_EQ(list->spare, nullptr);
  ILISTremoveFirst(list);
  ILISTremoveFirst(list);
  EXPECT_NE(list->spare, nullptr);
  // Gives the spare nodes back to the allocator. The append below must then allocate a new node,
  // which shows that the list still works without spares.
  ILISTfreeSpare(list);
  EXPECT_EQ(list->spare, nullptr);
  EXPECT_EQ(ILISTappend(list, "d", 4), 1);
  EXPECT_EQ(names(list), "d");
  ILISTdestroy(list);
}

// ILISTstart places the cursor on an item, and ILISTnext returns that item and then steps on. A
// start of 0 or one outside the list leaves no item under the cursor, so the walk ends at once.
TEST_F(IlistTest, CursorWalksOnAndSurvivesRemovalOfItsItem) {
  struct Case {
    int start;
    const char *seen;
  } const cases[] = {{1, "a,b,c,d"}, {3, "c,d"}, {-1, "d"}, {-4, "a,b,c,d"}, {0, ""}, {5, ""}};
  ILIST *list = make({"a", "b", "c", "d"});
  for (const Case &c : cases) {
    ILISTstart(list, c.start);
    std::string seen;
    const char *name;
    intptr_t data;
    while (ILISTnext(list, &name, &data)) {
      // The names are unique here, so each one leads back to its own data word. The lookups run in
      // mid-walk, which also shows that they do not move the cursor.
      EXPECT_EQ(ILISTgetAt(list, ILISTfindPosition(list, name)), data);
      seen += seen.empty() ? name : std::string(",") + name;
    }
    EXPECT_EQ(seen, c.seen) << c.start;
    // A finished walk stays finished, and both output pointers may be null.
    EXPECT_EQ(ILISTnext(list, nullptr, nullptr), 0);
  }
  // Remove the item under the cursor: the walk goes on with the next one.
  ILISTstart(list, 2);
  ASSERT_EQ(ILISTremoveName(list, "b"), 1);
  const char *name = nullptr;
  ASSERT_EQ(ILISTnext(list, &name, nullptr), 1);
  EXPECT_STREQ(name, "c");
  // Returning c moved the cursor on to d. Removing d pushes the cursor past the tail, so the next
  // step returns 0 instead of reading a removed node.
  ASSERT_EQ(ILISTremoveLast(list), 1);  // d, now under the cursor
  EXPECT_EQ(ILISTnext(list, &name, nullptr), 0);
  ILISTdestroy(list);
}

// The rename cases run in order on one list and each builds on the names left by the one before,
// so rows cannot be reordered or dropped without changing the expected strings that follow.
TEST_F(IlistTest, SettersAndRenamesChangeOnlyExistingItems) {
  ILIST *list = make({"a", "b", "c"}, 0);
  EXPECT_EQ(ILISTsetFirst(list, 10), 1);
  EXPECT_EQ(ILISTsetLast(list, 30), 1);
  EXPECT_EQ(ILISTsetAt(list, 20, -2), 1);
  EXPECT_EQ(ILISTsetAt(list, 99, 4), 0);
  EXPECT_EQ(ILISTsetByName(list, "zz", 99), 0);
  // The new name comes before the old one in ILISTrename: ("y", "x") turns x into y. The list
  // refuses duplicates, but an item does not clash with itself, so renaming c to "c" succeeds.
  // Removing a name is allowed too.
  struct Case {
    const char *what;
    int (*call)(ILIST *);
    int result;
    const char *after;
  } const cases[] = {
      {"at 2", [](ILIST *l) { return ILISTrenameAt(l, "x", 2); }, 1, "a,x,c"},
      {"at 4", [](ILIST *l) { return ILISTrenameAt(l, "x", 4); }, 0, "a,x,c"},
      {"to a present name", [](ILIST *l) { return ILISTrenameAt(l, "a", 3); }, 0, "a,x,c"},
      {"to its own name", [](ILIST *l) { return ILISTrenameAt(l, "c", 3); }, 1, "a,x,c"},
      {"by name", [](ILIST *l) { return ILISTrename(l, "y", "x"); }, 1, "a,y,c"},
      {"missing old name", [](ILIST *l) { return ILISTrename(l, "q", "x"); }, 0, "a,y,c"},
      {"first", [](ILIST *l) { return ILISTrenameFirst(l, "f"); }, 1, "f,y,c"},
      {"first to present", [](ILIST *l) { return ILISTrenameFirst(l, "c"); }, 0, "f,y,c"},
      {"last", [](ILIST *l) { return ILISTrenameLast(l, "l"); }, 1, "f,y,l"},
      {"last unnamed", [](ILIST *l) { return ILISTrenameLast(l, nullptr); }, 1, "f,y,-"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.call(list), c.result) << c.what;
    EXPECT_EQ(names(list), c.after) << c.what;
  }
  // The data words set at the top are still in place: a rename replaces the name and nothing else.
  EXPECT_EQ(items(list), (std::vector<Item>{{"f", 10}, {"y", 20}, {std::nullopt, 30}}));
  ILISTdestroy(list);
  ILIST *empty = make({});
  EXPECT_EQ(ILISTrenameFirst(empty, "a"), 0);
  EXPECT_EQ(ILISTsetLast(empty, 1), 0);
  ILISTdestroy(empty);
}

// The size counts the terminating zero. "one, two, three" in 8 bytes is cut to the 7 characters
// "one, tw", and a size of 1 leaves just the terminator. Unnamed items add neither text nor
// separator, and a null separator joins the names directly.
TEST_F(IlistTest, JoinNamesSeparatesNamedItemsAndStaysInsideTheBuffer) {
  struct Case {
    std::vector<const char *> names;
    const char *separator;
    int size;
    const char *joined;
  } const cases[] = {
      {{"a", "b", "c"}, ", ", 100, "a, b, c"},
      {{"one", "two", "three"}, ", ", 8, "one, tw"},
      {{"a", "b", "c"}, ", ", 7, "a, b, "},
      {{"a", nullptr, "c"}, "/", 100, "a/c"},
      {{nullptr, "b"}, "/", 100, "b"},
      // The separator follows every named item that is not the last item of
      // the list, so an unnamed last item leaves one after the last name.
      {{"a", "b", nullptr}, "/", 100, "a/b/"},
      {{"a", "b"}, nullptr, 100, "ab"},
      {{"abc"}, ", ", 1, ""},
      {{}, ", ", 10, ""},
  };
  for (const Case &c : cases) {
    ILIST *list = make({});
    for (const char *n : c.names) ILISTappend(list, n, 1);
    char buffer[128];
    // The filler acts as a guard: the byte at index size must still be '#' afterwards. The largest
    // size in the table is 100, so that index stays inside the 128 bytes.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(ILISTjoinNames(list, buffer, c.size, c.separator), buffer);
    EXPECT_STREQ(buffer, c.joined) << c.joined;
    EXPECT_LT(static_cast<int>(std::strlen(buffer)), c.size);
    EXPECT_EQ(buffer[c.size], '#') << "wrote past size";
    ILISTdestroy(list);
  }
  EXPECT_TRUE(log.reports.empty());
  ILIST *list = make({"a"});
  EXPECT_EQ(ILISTjoinNames(list, nullptr, 10, ","), nullptr);
  EXPECT_EQ(numbers(), std::vector<int>{6402});
  ILISTdestroy(list);
}

// A separator follows b because b is not the list's tail, and then the chain ends. The text
// collected so far, "a,b,", is kept in the buffer and the mismatch is reported as 6408.
TEST_F(IlistTest, JoinNamesReportsAChainThatEndsBeforeTheTail) {
  ILIST *list = make({"a", "b", "c"});
  IlistNode *second = list->head->next;
  IlistNode *third = second->next;
  second->next = nullptr;  // damage: the chain stops at b
  char buffer[32];
  EXPECT_EQ(ILISTjoinNames(list, buffer, sizeof buffer, ","), buffer);
  EXPECT_STREQ(buffer, "a,b,");
  EXPECT_EQ(numbers(), std::vector<int>{6408});
  // Mended before the destroy, so that the walk reaches c again and frees it.
  second->next = third;
  ILISTdestroy(list);
}

// A null name compares as an empty string, which keeps null away from strcmp and puts unnamed
// items first.
int byName(void *, const char *a, intptr_t, const char *b, intptr_t) {
  return std::strcmp(a ? a : "", b ? b : "");
}

// The client pointer is a call counter. The two words are compared rather than subtracted, because
// a difference of two intptr_t values can overflow or lose bits in an int.
int byDataDescending(void *client, const char *, intptr_t a, const char *, intptr_t b) {
  ++*static_cast<int *>(client);
  return a < b ? 1 : (a > b ? -1 : 0);
}

// Both ends of the range are inclusive. A start below 1 becomes 1, and an end of 0 or beyond the
// count becomes the count, so -3..99 sorts all five. Sorting 2..4 of e,d,b,a,c gives e,a,b,d,c. A
// start behind the end is refused: 6..0 turns into 6..5.
TEST_F(IlistTest, SortOrdersTheRangeAndRelinksItIntoTheList) {
  struct Case {
    int from, to;
    int result;
    const char *after;
  } const cases[] = {
      {1, 5, 1, "a,b,c,d,e"},  {0, 0, 1, "a,b,c,d,e"},  {-3, 99, 1, "a,b,c,d,e"},
      {2, 4, 1, "e,a,b,d,c"},  {1, 2, 1, "d,e,b,a,c"},  {4, 5, 1, "e,d,b,a,c"},
      {3, 3, 1, "e,d,b,a,c"},  {4, 2, 0, "e,d,b,a,c"},  {6, 0, 0, "e,d,b,a,c"},
  };
  for (const Case &c : cases) {
    // Ranges at the head, in the middle and at the tail are all tried, because the sorted nodes
    // have to be joined to different neighbours in each case, and names() checks those joins.
    ILIST *list = make({"e", "d", "b", "a", "c"});
    EXPECT_EQ(ILISTsort(list, c.from, c.to, byName, nullptr), c.result) << c.from << ".." << c.to;
    EXPECT_EQ(names(list), c.after) << c.from << ".." << c.to;
    ILISTdestroy(list);
  }
  // The client data reaches the compare; data words travel with their names.
  ILIST *list = make({"a", "b", "c", "d"});
  int calls = 0;
  ASSERT_EQ(ILISTsort(list, 1, 0, byDataDescending, &calls), 1);
  EXPECT_GT(calls, 0);
  EXPECT_EQ(items(list), (std::vector<Item>{{"d", 4}, {"c", 3}, {"b", 2}, {"a", 1}}));
  // Without a compare function the sort returns 0 and does nothing.
  EXPECT_EQ(ILISTsort(list, 1, 0, nullptr, nullptr), 0);
  ILISTdestroy(list);
  ILIST *empty = make({});
  // An end of 0 means the count, which is 0 here, so the range 1..0 holds nothing and is refused.
  EXPECT_EQ(ILISTsort(empty, 1, 0, byName, nullptr), 0);
  ILISTdestroy(empty);
}

// A compare that tries to sort another list while the outer sort runs.
struct Nested {
  // Borrowed from the test, which destroys it. The results of the inner sorts are added up, so a
  // total of 0 means that each one was refused.
  ILIST *other;
  int innerResults = 0;
  int innerCalls = 0;
};

// Passes both names straight to strcmp, so it suits lists without unnamed items, such as the one
// sorted below.
int nestingCompare(void *client, const char *a, intptr_t, const char *b, intptr_t) {
  Nested *n = static_cast<Nested *>(client);
  n->innerCalls++;
  n->innerResults += ILISTsort(n->other, 1, 0, byName, nullptr);
  return std::strcmp(a, b);
}

TEST_F(IlistTest, SortStartedInsideACompareIsRefusedAndTheOuterSortCompletes) {
  ILIST *outer = make({"d", "a", "c", "b"});
  ILIST *other = make({"z", "y"});
  Nested nested{other};
  ASSERT_EQ(ILISTsort(outer, 1, 0, nestingCompare, &nested), 1);
  EXPECT_EQ(names(outer), "a,b,c,d");
  EXPECT_EQ(names(other), "z,y");
  EXPECT_EQ(nested.innerResults, 0);
  ASSERT_GT(nested.innerCalls, 0);
  // One report for each inner attempt: the refusal is repeated at every compare and does not stop
  // the outer sort.
  EXPECT_EQ(log.reports.size(), static_cast<size_t>(nested.innerCalls));
  for (const Report &r : log.reports) EXPECT_EQ(r.number, 6409);
  // Once the outer sort has ended, sorting works again.
  EXPECT_EQ(ILISTsort(other, 1, 0, byName, nullptr), 1);
  EXPECT_EQ(names(other), "y,z");
  ILISTdestroy(outer);
  ILISTdestroy(other);
}

// Destroy and clear look at the magic first and give up with two reports if it is wrong. The
// second one quotes it: at most 7 characters, ending at a zero byte, with an unprintable byte
// shown as "?". So \x01, A, zero, B is shown as "?A".
TEST_F(IlistTest, DamagedMagicIsReportedAndNothingIsTouched) {
  struct Case {
    const char magic[8];
    const char *shown;
  } const cases[] = {
      {{'I', 'L', 'F', 'R', 'E', 'E', 'D', '\0'}, "ILFREED"},
      {{'I', 'L', 'I', 'S', 'T', '*', '*', '!'}, "ILIST**"},  // no terminator
      {{'\x01', 'A', '\0', 'B', 'C', 'D', 'E', 'F'}, "?A"},
  };
  for (const Case &c : cases) {
    for (int call = 0; call < 2; call++) {
      log.reports.clear();
      // List and node live on the stack, so a call that freed either would hand the allocator
      // memory that it never gave out.
      ILIST fake{};
      IlistNode node{nullptr, nullptr, nullptr, 5};
      fake.head = fake.tail = &node;
      fake.count = 1;
      // memcpy, because one pattern has no terminator and another has a zero in the middle.
      std::memcpy(fake.magic, c.magic, sizeof fake.magic);
      if (call == 0)
        ILISTdestroy(&fake);
      else
        ILISTclear(&fake);
      ASSERT_EQ(numbers(), (std::vector<int>{8415, 8416})) << c.shown;
      EXPECT_NE(log.reports[1].text.find(std::string("\"") + c.shown + "\""), std::string::npos)
          << log.reports[1].text;
      EXPECT_EQ(fake.head, &node);
      EXPECT_EQ(fake.count, 1);
    }
  }
}

TEST_F(IlistTest, DestroyReportsBrokenLinksAndItemsLeftOver) {
  // A back link that points elsewhere: the walk stops at the break and only
  // the items before it are removed; the rest are counted as left over.
  {
    ILIST *list = make({"a", "b", "c"});
    // Kept before the destroy, since the list can no longer be asked for its tail afterwards.
    IlistNode *third = list->tail;
    third->prev = list->head;
    ILISTdestroy(list);
    EXPECT_EQ(numbers(), (std::vector<int>{8418, 8417}));
    EXPECT_NE(log.reports[1].text.find('1'), std::string::npos);
    // The destroy left c alone, so the test frees it. Name and node are separate blocks, and the
    // name goes first because its pointer is read from the node.
    OSfree(third->name);
    OSfree(third);
  }
  // A chain longer than its count.
  {
    log.reports.clear();
    ILIST *list = make({"a", "b", "c"});
    IlistNode *third = list->tail;
    // With a count of 2 the destroy removes a and b and stops there. Their links are sound, so c
    // is reported as left over and no broken link is.
    list->count = 2;
    ILISTdestroy(list);
    EXPECT_EQ(numbers(), std::vector<int>{8418});
    OSfree(third->name);
    OSfree(third);
  }
  // A sound list goes without a word; so does a null one.
  log.reports.clear();
  ILISTdestroy(make({"a", "b"}));
  ILISTdestroy(nullptr);
  EXPECT_TRUE(log.reports.empty());
}

TEST_F(IlistTest, ClearEmptiesTheListForReuse) {
  ILIST *list = make({"a", "b", "c"});
  // Puts the cursor on a, which the clear removes. The ILISTnext below must then find nothing
  // instead of following the old cursor.
  ILISTstart(list, 1);
  ILISTclear(list);
  EXPECT_EQ(names(list), "");
  EXPECT_EQ(ILISTnext(list, nullptr, nullptr), 0);
  EXPECT_EQ(ILISTappend(list, "d", 4), 1);
  EXPECT_EQ(names(list), "d");
  ILISTdestroy(list);
}

// OSfailAllocation(n) makes the nth allocation from that point fail, once. The numbers therefore
// depend on the order inside the calls: an insertion gets its node first and then the copy of the
// name.
TEST_F(IlistTest, AllocationFailuresLeaveTheListUnchanged) {
  // The node itself.
  ILIST *list = make({"a"});
  ILISTfreeSpare(list);
  OSfailAllocation(1);
  EXPECT_EQ(ILISTappend(list, "b", 2), 0);
  EXPECT_EQ(numbers(), std::vector<int>{6411});
  // The copy of the name: the node waits on the spare chain.
  log.reports.clear();
  // The first allocation, the node, succeeds and the second, the name copy, fails. The node is
  // kept as a spare, and the report quotes the name that could not be stored.
  OSfailAllocation(2);
  EXPECT_EQ(ILISTprepend(list, "b", 2), 0);
  ASSERT_EQ(numbers(), std::vector<int>{6412});
  EXPECT_NE(log.reports[0].text.find("\"b\""), std::string::npos);
  EXPECT_NE(list->spare, nullptr);
  // A rename whose copy fails keeps the old name.
  log.reports.clear();
  // A rename allocates nothing but the new copy, so failing the first allocation hits it. The old
  // name may go only after the copy exists.
  OSfailAllocation(1);
  EXPECT_EQ(ILISTrenameAt(list, "z", 1), 0);
  EXPECT_EQ(numbers(), std::vector<int>{6412});
  // Sorting needs a work array.
  ILISTappend(list, "0", 0);
  log.reports.clear();
  OSfailAllocation(1);
  EXPECT_EQ(ILISTsort(list, 1, 0, byName, nullptr), 0);
  EXPECT_EQ(numbers(), std::vector<int>{6006});
  OSfailAllocation(0);
  // "0" sorts ahead of "a", so this order shows that the failed sort moved nothing.
  EXPECT_EQ(names(list), "a,0");
  ILISTdestroy(list);

  // Every allocation of a whole session, failed in turn: each call either
  // does its work or leaves the list as it was, and nothing leaks.
  for (long nth = 1;; nth++) {
    log.reports.clear();
    // Each round moves the failure one allocation further into the same session.
    OSfailAllocation(nth);
    bool failed = false;
    ILIST *l = ILISTnew(1, 0, STRlowerMap, STRlowerMap);
    // The failure hit the creation itself, so there is no list to work on. Going on with the next
    // number also skips the end check at the bottom.
    if (!l) {
      OSfailAllocation(0);
      continue;
    }
    const char *words[] = {"pear", "Apple", "fig", "apple", "Kiwi"};
    std::string expected;
    std::vector<std::string> kept;
    for (const char *w : words) {
      std::string before = names(l);
      int r = ILISTinsertSorted(l, w, 1);
      // A 0 has two causes here: "apple" is refused silently once "Apple" is in, while a failed
      // allocation makes a report. Only the reported kind marks the round as failed; counting the
      // duplicate would keep the loop from ending.
      if (r == 0) {
        EXPECT_EQ(names(l), before) << nth;
        if (!log.reports.empty()) failed = true;
      }
    }
    OSfailAllocation(0);
    // The name map stored every name in lower case, so plain string order agrees with the order
    // under the compare map. No unnamed item is inserted, so both optionals hold a value.
    for (size_t i = 1; i < items(l).size(); i++)
      EXPECT_LE(*items(l)[i - 1].name, *items(l)[i].name);
    ILISTdestroy(l);
    // A round without a failure means that nth lies beyond the last allocation. The lower bound
    // makes the loop run at least 11 rounds.
    if (!failed && nth > 10) break;
  }
}

//----- random run against std::list

struct ModelItem {
  std::optional<std::string> name;
  // Unique within the model, because each new item takes a fresh number; the sort step relies on
  // this to find the cursor's item again.
  intptr_t data;
};

struct RandomRun {
  bool allowDuplicates;
  bool lowerMap;
};

class IlistModelTest : public IlistTest, public ::testing::WithParamInterface<RandomRun> {};

// Each step picks one of 14 operations, applies it to the list and to a std::list model, and
// compares the results. std::list fits because its iterators stay valid until their own element is
// erased, just as the cursor must survive changes elsewhere.
TEST_P(IlistModelTest, LongRandomSequenceMatchesStdList) {
  const RandomRun run = GetParam();
  const unsigned char *map = run.lowerMap ? STRlowerMap : nullptr;
  ILIST *list = ILISTnew(0, run.allowDuplicates, map, nullptr);
  ASSERT_NE(list, nullptr);
  std::list<ModelItem> model;
  // end() stands for no item under the cursor; inserting and erasing elements does not invalidate
  // it.
  auto cursor = model.end();
  // The seed is fixed, so a failure comes back at the step number that its message prints.
  std::mt19937 rng(20240611u);
  // Gives 0 to n-1. n must be positive, since the value is used as a divisor; callers add to the
  // model's size or test it first.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto randomName = [&]() -> std::optional<std::string> {
    // One name in eight is null. The others draw on 12 letters in both cases, with a second letter
    // in a third of them, so equal names and names that differ in case alone turn up often.
    if (pick(8) == 0) return std::nullopt;
    std::string s(1, static_cast<char>((pick(2) ? 'a' : 'A') + pick(12)));
    if (pick(3) == 0) s += static_cast<char>('a' + pick(3));
    return s;
  };
  auto same = [&](const std::optional<std::string> &a, const char *b) {
    // A null name equals nothing, not even another null. This gives the model the list's rules
    // that unnamed items are never duplicates and cannot be found by name.
    if (!a || !b) return false;
    if (!map) return *a == b;
    return STRcompareMapped(map, a->c_str(), b) == 0;
  };
  auto modelFind = [&](const char *name) {
    // Searches from the head, so of several equal names the first wins. With no match the pair is
    // end() and position 0, the value ILISTfindPosition returns.
    int pos = 1;
    for (auto it = model.begin(); it != model.end(); ++it, ++pos)
      if (same(it->name, name)) return std::make_pair(it, pos);
    return std::make_pair(model.end(), 0);
  };
  auto modelAt = [&](int p) {
    int n = static_cast<int>(model.size());
    // With n = 3, p = -1 gives 3 - 1 + 1 = 3 and p = -3 gives 1. Zero and anything beyond either
    // end give 0, which becomes end().
    int pos = p > 0 && p <= n ? p : (p < 0 && p >= -n ? n + p + 1 : 0);
    if (!pos) return model.end();
    auto it = model.begin();
    std::advance(it, pos - 1);
    return it;
  };
  auto modelErase = [&](std::list<ModelItem>::iterator it) {
    // Must come before the erase, which invalidates the iterator. It mirrors the list's rule that
    // removing the item under the cursor moves the cursor to the next one.
    if (cursor == it) ++cursor;
    model.erase(it);
  };
  auto cstr = [](const std::optional<std::string> &s) { return s ? s->c_str() : nullptr; };
  // Starts at 1 and goes up even when an insertion is refused, so no number is used twice and 0
  // remains the sign for no item.
  intptr_t nextData = 1;

  for (int step = 0; step < 20000; step++) {
    log.reports.clear();
    const int n = static_cast<int>(model.size());
    const int op = pick(14);
    auto name = randomName();
    const char *cname = cstr(name);
    // Worked out before the operation, while the name is not yet in the model. The rename step
    // does its own check, because there the item itself must not count.
    bool refused = !run.allowDuplicates && cname && modelFind(cname).second != 0;
    switch (op) {
      case 0:
      case 1: {  // append or prepend
        intptr_t d = nextData++;
        int r = op == 0 ? ILISTappend(list, cname, d) : ILISTprepend(list, cname, d);
        ASSERT_EQ(r, refused ? 0 : 1) << step;
        if (!refused) {
          if (op == 0)
            model.push_back({name, d});
          else
            model.push_front({name, d});
        }
        break;
      }
      case 2:
      case 3: {  // insert by position, some of them out of range
        // Runs from -(n + 2) to n + 2, so with three items from -5 to 5, two beyond each end.
        int p = pick(2 * n + 5) - (n + 2);
        intptr_t d = nextData++;
        auto at = modelAt(p);
        int expected = (p == 0 || at == model.end() || refused) ? 0 : 1;
        ASSERT_EQ(ILISTinsertAt(list, cname, d, p), expected) << step << " p=" << p;
        // A position out of range is reported even if the name is a duplicate as well. A duplicate
        // at a valid position and position 0 are refused in silence.
        if (p != 0 && at == model.end())
          ASSERT_EQ(numbers(), std::vector<int>{6407}) << step;
        else
          ASSERT_TRUE(log.reports.empty()) << step;
        // std::list inserts in front of the iterator, which suits both signs: the new item takes
        // position p, or stands before the item counted from the tail.
        if (expected) model.insert(at, {name, d});
        break;
      }
      case 4: {  // remove by position
        int p = pick(2 * n + 3) - (n + 1);
        auto at = modelAt(p);
        ASSERT_EQ(ILISTremoveAt(list, p), at != model.end() ? 1 : 0) << step;
        if (at != model.end()) modelErase(at);
        break;
      }
      case 5: {  // remove by name
        auto found = modelFind(cname);
        ASSERT_EQ(ILISTremoveName(list, cname), found.second ? 1 : 0) << step;
        if (found.second) modelErase(found.first);
        break;
      }
      case 6: {  // remove by data
        // Normally the data word of an existing item, or 1 if the list is empty. One time in four
        // it is negated, and since stored words are positive that must find nothing.
        intptr_t d = n ? modelAt(pick(n) + 1)->data : 1;
        if (pick(4) == 0) d = -d;
        auto it = std::find_if(model.begin(), model.end(), [&](const ModelItem &m) { return m.data == d; });
        ASSERT_EQ(ILISTremoveData(list, d), it != model.end() ? 1 : 0) << step;
        if (it != model.end()) modelErase(it);
        break;
      }
      case 7: {  // remove at either end
        bool first = pick(2);
        ASSERT_EQ(first ? ILISTremoveFirst(list) : ILISTremoveLast(list), n ? 1 : 0);
        if (n) modelErase(first ? model.begin() : std::prev(model.end()));
        break;
      }
      case 8: {  // lookups
        // A missing name gives position 0 and data 0, and so does a null one.
        auto found = modelFind(cname);
        ASSERT_EQ(ILISTfindPosition(list, cname), found.second) << step;
        ASSERT_EQ(ILISTfind(list, cname), found.second ? found.first->data : 0) << step;
        int p = pick(2 * n + 3) - (n + 1);
        auto at = modelAt(p);
        ASSERT_EQ(ILISTgetAt(list, p), at != model.end() ? at->data : 0) << step;
        ASSERT_EQ(ILISTposition(list, p), at != model.end() ? static_cast<int>(std::distance(model.begin(), at)) + 1 : 0);
        break;
      }
      case 9: {  // replace a data word or a name
        int p = pick(2 * n + 3) - (n + 1);
        auto at = modelAt(p);
        intptr_t d = nextData++;
        ASSERT_EQ(ILISTsetAt(list, d, p), at != model.end() ? 1 : 0);
        if (at != model.end()) at->data = d;
        // The data word is replaced first and the name second, on the same item, so a refused
        // rename still leaves the new data word in place.
        at = modelAt(p);
        bool taken = false;
        // Looks for another item with the name. The item at p is left out, so it can be given its
        // own name again or one that differs in case under the map.
        if (!run.allowDuplicates && cname)
          for (auto it = model.begin(); it != model.end(); ++it)
            if (it != at && same(it->name, cname)) taken = true;
        int expected = at != model.end() && !taken ? 1 : 0;
        ASSERT_EQ(ILISTrenameAt(list, cname, p), expected) << step;
        if (expected) at->name = name;
        break;
      }
      case 10: {  // put the cursor somewhere
        // Either 0 to n + 1 or -(n + 1) to 0, so the cursor is also sent to 0 and one beyond each
        // end, where modelAt gives end().
        int p = pick(n + 2) - (pick(2) ? 0 : n + 1);
        ILISTstart(list, p);
        cursor = modelAt(p);
        break;
      }
      case 11:
      case 12: {  // step the cursor
        const char *gotName = nullptr;
        intptr_t gotData = 0;
        int r = ILISTnext(list, &gotName, &gotData);
        ASSERT_EQ(r, cursor != model.end() ? 1 : 0) << step;
        if (r) {
          ASSERT_EQ(gotData, cursor->data) << step;
          ASSERT_EQ(gotName ? std::optional<std::string>(gotName) : std::nullopt, cursor->name);
          // ILISTnext returns the item under the cursor and then steps on, so the model advances
          // after the comparison.
          ++cursor;
        }
        break;
      }
      case 13: {  // sort a sub-range by name, then data
        // Sorts just one time in ten, so that the order built by the other operations is not
        // constantly wiped out.
        if (pick(10)) break;
        int from = pick(n + 2);
        int to = pick(n + 2);
        // The same clamping as in ILISTsort. An empty list gives f = 1 and t = 0, and so expects a
        // refusal.
        int f = from < 1 ? 1 : from;
        int t = (to <= 0 || to > n) ? n : to;
        int expected = f > t ? 0 : 1;
        auto cmp = [](void *, const char *a, intptr_t da, const char *b, intptr_t db) {
          // Equal names are ordered by their data words, which are unique. That leaves one
          // possible result, so neither sort needs to be stable for the two to agree.
          int c = std::strcmp(a ? a : "", b ? b : "");
          return c ? c : (da < db ? -1 : (da > db ? 1 : 0));
        };
        ASSERT_EQ(ILISTsort(list, from, to, cmp, nullptr), expected) << step;
        if (expected && f < t) {
          // Turns the inclusive positions f to t into a half-open range: 2 to 4 covers the indexes
          // 1, 2 and 3.
          std::vector<ModelItem> run2(std::next(model.begin(), f - 1), std::next(model.begin(), t));
          std::sort(run2.begin(), run2.end(), [](const ModelItem &a, const ModelItem &b) {
            std::string x = a.name.value_or(""), y = b.name.value_or("");
            return x != y ? x < y : a.data < b.data;
          });
          // Nodes move, the cursor stays with its item: rebuild the model and
          // find the cursor's item again by its (unique) data word.
          std::optional<intptr_t> cursorData;
          if (cursor != model.end()) cursorData = cursor->data;
          auto it = std::next(model.begin(), f - 1);
          for (const ModelItem &m : run2) *it++ = m;
          cursor = cursorData ? std::find_if(model.begin(), model.end(),
                                             [&](const ModelItem &m) { return m.data == *cursorData; })
                              : model.end();
        }
        break;
      }
    }
    // Comparing everything walks the whole list, so it is done every 97 steps, and at every step
    // while fewer than 4 items are left, where head, tail and empty cases are exercised.
    if (step % 97 == 0 || model.size() < 4) {
      std::vector<Item> got = items(list);
      std::vector<Item> want;
      for (const ModelItem &m : model) want.push_back({m.name, m.data});
      ASSERT_EQ(got, want) << "step " << step;
    }
    if (model.size() > 300) {  // keep the run busy at the edges too
      while (model.size() > 20) {
        // Goes through modelErase so that the model's cursor moves on exactly as the list's does
        // when its item is removed from the head.
        modelErase(model.begin());
        ILISTremoveFirst(list);
      }
    }
  }
  ILISTdestroy(list);
}

INSTANTIATE_TEST_SUITE_P(Runs, IlistModelTest,
                         ::testing::Values(RandomRun{true, false}, RandomRun{false, true},
                                           RandomRun{false, false}),
                         [](const ::testing::TestParamInfo<RandomRun> &run) {
                           // Gives names such as DuplicatesExact and UniqueFolded. gtest needs
                           // them to be unique and made of plain letters and digits, so another
                           // parameter set must not repeat a combination.
                           std::string n = run.param.allowDuplicates ? "Duplicates" : "Unique";
                           return n + (run.param.lowerMap ? "Folded" : "Exact");
                         });

}  // namespace
