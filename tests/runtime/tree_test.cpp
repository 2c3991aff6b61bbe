/*
** tree_test.cpp
** Trees: splaying on every fifth insertion, lower bound, the cursor through
** deletions, arena-backed nodes, allocation failures and a random run
** against std::multiset.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "err.h"
#include "falloc.h"
#include "os.h"
#include "reports.h"
#include "tree.h"

namespace {

class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
  }
  void TearDown() override { OSfailAllocation(0); }
  kit::ReportLog log;
};

// Items are small integers (never 0) compared by value.
int byValue(intptr_t key, intptr_t item, void *) { return key < item ? -1 : (key > item ? 1 : 0); }

// A compare that answers with large magnitudes instead of -1 and 1.
int byValueWide(intptr_t key, intptr_t item, void *) {
  return key < item ? -1000 : (key > item ? 77 : 0);
}

// Checks order, parent links and the count; returns the items in order.
std::vector<intptr_t> inOrder(const Tree *tree) {
  std::vector<intptr_t> out;
  if (tree->root) {
    EXPECT_EQ(tree->root->parent, nullptr);
  }
  // Iterative walk through the parent links.
  const TreeNode *node = tree->root;
  while (node && node->left) node = node->left;
  while (node) {
    if (node->left) {
      EXPECT_EQ(node->left->parent, node);
    }
    if (node->right) {
      EXPECT_EQ(node->right->parent, node);
    }
    if (!out.empty()) {
      EXPECT_LT(tree->compare(out.back(), node->item, tree->clientData), 0);
    }
    out.push_back(node->item);
    if (node->right) {
      node = node->right;
      while (node->left) node = node->left;
    } else {
      while (node->parent && node->parent->right == node) node = node->parent;
      node = node->parent;
    }
  }
  EXPECT_EQ(tree->count, static_cast<int>(out.size()));
  return out;
}

Tree *makeTree(std::initializer_list<intptr_t> items, TreeCompareFn cmp = byValue) {
  Tree *tree = TREEnew(0, cmp, nullptr, nullptr);
  EXPECT_NE(tree, nullptr);
  for (intptr_t i : items) EXPECT_EQ(TREEinsert(tree, i), i);
  return tree;
}

TEST_F(TreeTest, SplaysOnlyWhenTheCountBeforeInsertionIsAMultipleOfFive) {
  // Ascending, descending and scattered insertions: the root changes exactly
  // at the 6th, 11th, 16th ... insertion, and then holds the new item.
  const std::vector<std::vector<intptr_t>> orders = {
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21},
      {21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
      {11, 3, 17, 8, 20, 1, 14, 6, 19, 2, 12, 9, 4, 16, 21, 5, 10, 13, 18, 7, 15},
  };
  for (const auto &order : orders) {
    Tree *tree = TREEnew(0, byValue, nullptr, nullptr);
    for (size_t i = 0; i < order.size(); i++) {
      intptr_t rootBefore = tree->root ? tree->root->item : 0;
      ASSERT_EQ(TREEinsert(tree, order[i]), order[i]);
      if (i == 0 || i % 5 != 0)
        EXPECT_EQ(tree->root->item, i == 0 ? order[0] : rootBefore) << "insertion " << i + 1;
      else
        EXPECT_EQ(tree->root->item, order[i]) << "insertion " << i + 1;
      EXPECT_EQ(tree->lastNode->item, order[i]);
    }
    std::vector<intptr_t> sorted(order);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(inOrder(tree), sorted);
    TREEdestroy(tree);
  }
}

// The rule is the count before the insertion, not the number of calls:
// deletions and items found present shift the insertions that splay.
TEST_F(TreeTest, SplayFollowsTheCountBeforeTheInsertion) {
  struct Case {
    const char *what;
    std::vector<intptr_t> inserted;
    std::vector<intptr_t> deleted;
    intptr_t next;   // inserted afterwards
    bool splayed;    // next is at the root afterwards
  } const cases[] = {
      {"count 5 after two deletions", {1, 2, 3, 4, 5, 6, 7}, {2, 3}, 8, true},
      {"count 6 after a deletion", {1, 2, 3, 4, 5, 6, 7}, {2}, 8, false},
      {"count 10 after deletions", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}, {10, 20}, 5, true},
      {"count 4 with found items between", {1, 2, 3, 2, 3, 4, 1}, {}, 9, false},
      {"count 5 with found items between", {1, 2, 3, 2, 3, 4, 1, 5}, {}, 9, true},
      {"count 5 reached by deleting from 6", {50, 40, 30, 20, 10, 60}, {60}, 25, true},
  };
  for (const Case &c : cases) {
    Tree *tree = TREEnew(0, byValue, nullptr, nullptr);
    for (intptr_t i : c.inserted) TREEinsert(tree, i);
    for (intptr_t d : c.deleted) ASSERT_EQ(TREEdelete(tree, d), d) << c.what;
    intptr_t rootBefore = tree->root->item;
    ASSERT_EQ(TREEinsert(tree, c.next), c.next) << c.what;
    EXPECT_EQ(tree->root->item, c.splayed ? c.next : rootBefore) << c.what;
    inOrder(tree);
    TREEdestroy(tree);
  }
}

TEST_F(TreeTest, SplayRotationsGiveTheExpectedShape) {
  // 50, 30, 70, 20, 40 then 35 (count 5 before it): 35 is 40's left child,
  // a zig-zag under 30 and then a zig at the root.
  Tree *tree = makeTree({50, 30, 70, 20, 40, 35});
  const TreeNode *r = tree->root;
  ASSERT_EQ(r->item, 35);
  ASSERT_NE(r->left, nullptr);
  ASSERT_NE(r->right, nullptr);
  EXPECT_EQ(r->left->item, 30);
  EXPECT_EQ(r->left->left->item, 20);
  EXPECT_EQ(r->left->right, nullptr);
  EXPECT_EQ(r->right->item, 50);
  EXPECT_EQ(r->right->left->item, 40);
  EXPECT_EQ(r->right->right->item, 70);
  TREEdestroy(tree);

  // Ascending 1..6: 6 hangs at the end of a right chain 1-2-3-4-5; two
  // zig-zigs (over 5 and 4, then over 3 and 2) and a zig over 1 lift it.
  tree = makeTree({1, 2, 3, 4, 5, 6});
  r = tree->root;
  ASSERT_EQ(r->item, 6);
  EXPECT_EQ(r->right, nullptr);
  ASSERT_EQ(r->left->item, 1);
  EXPECT_EQ(r->left->left, nullptr);
  const TreeNode *three = r->left->right;
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->item, 3);
  EXPECT_EQ(three->left->item, 2);
  EXPECT_EQ(three->right->item, 5);
  EXPECT_EQ(three->right->left->item, 4);
  EXPECT_EQ(three->right->right, nullptr);
  TREEdestroy(tree);
}

TEST_F(TreeTest, EqualItemIsReturnedAndNeitherInsertedNorSplayed) {
  struct Rec {
    int key;
    int serial;
  };
  auto byKey = [](intptr_t a, intptr_t b, void *) {
    int x = reinterpret_cast<const Rec *>(a)->key, y = reinterpret_cast<const Rec *>(b)->key;
    return x < y ? -1 : (x > y ? 1 : 0);
  };
  Rec recs[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {2, 1}, {2, 2}};
  Tree *tree = TREEnew(0, byKey, nullptr, nullptr);
  for (int i = 0; i < 5; i++) TREEinsert(tree, reinterpret_cast<intptr_t>(&recs[i]));
  intptr_t rootBefore = tree->root->item;
  // Count 5, but the item is present: no new node, no splay.
  EXPECT_EQ(TREEinsert(tree, reinterpret_cast<intptr_t>(&recs[5])), reinterpret_cast<intptr_t>(&recs[1]));
  EXPECT_EQ(tree->count, 5);
  EXPECT_EQ(tree->root->item, rootBefore);
  // The found node is the last one: replace its item.
  EXPECT_EQ(TREEreplaceLast(tree, reinterpret_cast<intptr_t>(&recs[5])), reinterpret_cast<intptr_t>(&recs[1]));
  Rec probe{2, 9};
  EXPECT_EQ(TREEfind(tree, reinterpret_cast<intptr_t>(&probe)), reinterpret_cast<intptr_t>(&recs[5]));
  // The next new item (count still 5) is splayed.
  Rec six{6, 0};
  TREEinsert(tree, reinterpret_cast<intptr_t>(&six));
  EXPECT_EQ(tree->root->item, reinterpret_cast<intptr_t>(&six));
  // Once its node is deleted there is no last node to replace.
  TREEdelete(tree, reinterpret_cast<intptr_t>(&six));
  EXPECT_EQ(TREEreplaceLast(tree, reinterpret_cast<intptr_t>(&recs[6])), 0);
  TREEdestroy(tree);
}

TEST_F(TreeTest, LowerBoundAndFindOverTheKeys) {
  struct Case {
    intptr_t key;
    intptr_t lower;
    intptr_t found;
  } const cases[] = {{5, 10, 0},   {10, 10, 10}, {11, 15, 0}, {16, 20, 0}, {25, 30, 0}, {30, 30, 30},
                     {49, 50, 0},  {50, 50, 50}, {51, 0, 0},  {99, 0, 0}, {-7, 10, 0}};
  for (TreeCompareFn cmp : {byValue, byValueWide}) {
    // Several shapes of the same set, splayed and not.
    for (auto order : {std::vector<intptr_t>{30, 10, 50, 20, 40, 45, 15, 35},
                       std::vector<intptr_t>{10, 15, 20, 30, 35, 40, 45, 50},
                       std::vector<intptr_t>{50, 45, 40, 35, 30, 20, 15, 10}}) {
      Tree *tree = TREEnew(0, cmp, nullptr, nullptr);
      for (intptr_t i : order) TREEinsert(tree, i);
      for (const Case &c : cases) {
        EXPECT_EQ(TREElowerBound(tree, c.key), c.lower) << c.key;
        EXPECT_EQ(TREEfind(tree, c.key), c.found) << c.key;
      }
      EXPECT_EQ(inOrder(tree), (std::vector<intptr_t>{10, 15, 20, 30, 35, 40, 45, 50}));
      TREEdestroy(tree);
    }
  }
  Tree *empty = makeTree({});
  EXPECT_EQ(TREElowerBound(empty, 1), 0);
  EXPECT_EQ(TREEdelete(empty, 1), 0);
  TREEseek(empty, 0);
  EXPECT_EQ(TREEnext(empty, nullptr), 0);
  EXPECT_EQ(TREEcount(empty), 0);
  EXPECT_EQ(TREEcount(nullptr), 0);
  TREEdestroy(empty);
}

TEST_F(TreeTest, SeekAndNextVisitInAscendingOrder) {
  Tree *tree = makeTree({40, 10, 30, 20, 50, 60, 5});
  struct Case {
    intptr_t key;
    std::vector<intptr_t> seen;
  } const cases[] = {
      {0, {5, 10, 20, 30, 40, 50, 60}}, {25, {30, 40, 50, 60}}, {60, {60}}, {61, {}}, {1, {5, 10, 20, 30, 40, 50, 60}}};
  for (const Case &c : cases) {
    TREEseek(tree, c.key);
    std::vector<intptr_t> seen;
    intptr_t item;
    while (TREEnext(tree, &item)) seen.push_back(item);
    EXPECT_EQ(seen, c.seen) << c.key;
  }
  TREEdestroy(tree);
}

TEST_F(TreeTest, DeleteKeepsTheCursorOnTheItemsStillToCome) {
  // Below five items no splay happens, so the shape is that of the order:
  // 30 at the root, 20 left of it with 25 on its right, 40 on the right.
  struct Case {
    const char *what;
    intptr_t seek;      // cursor put here, then one TREEnext per entry of skip
    int skip;
    intptr_t removed;
    std::vector<intptr_t> rest;  // what TREEnext gives afterwards
  } const cases[] = {
      {"cursor on the deleted item", 30, 0, 30, {40}},
      {"cursor on the predecessor that moves", 25, 0, 30, {25, 40}},
      {"cursor before both", 20, 0, 30, {20, 25, 40}},
      {"cursor on a leaf deleted", 25, 0, 25, {30, 40}},
      {"cursor on a node without left subtree", 40, 0, 40, {}},
      {"cursor after the deleted item", 40, 0, 20, {40}},
      {"cursor at the end", 40, 1, 40, {}},
  };
  for (const Case &c : cases) {
    Tree *tree = makeTree({30, 20, 40, 25});
    TREEseek(tree, c.seek);
    for (int i = 0; i < c.skip; i++) TREEnext(tree, nullptr);
    EXPECT_EQ(TREEdelete(tree, c.removed), c.removed) << c.what;
    std::vector<intptr_t> rest;
    intptr_t item;
    while (TREEnext(tree, &item)) rest.push_back(item);
    EXPECT_EQ(rest, c.rest) << c.what;
    inOrder(tree);
    EXPECT_EQ(TREEcount(tree), 3) << c.what;
    EXPECT_EQ(TREEdelete(tree, c.removed), 0) << c.what;
    TREEdestroy(tree);
  }
}

TEST_F(TreeTest, ClearAndDestroyHandleLongPaths) {
  // Ascending insertions make long left paths between splays; every walk
  // must be iterative.
  Tree *tree = TREEnew(0, byValue, nullptr, nullptr);
  const int n = 200000;
  for (intptr_t i = 1; i <= n; i++) ASSERT_EQ(TREEinsert(tree, i), i);
  EXPECT_EQ(TREEcount(tree), n);
  TREEseek(tree, 0);
  intptr_t item, expect = 1;
  while (TREEnext(tree, &item)) ASSERT_EQ(item, expect++);
  EXPECT_EQ(expect, n + 1);
  // The cursor stands inside the tree when it is cleared: it must not be
  // followed into the freed nodes.
  TREEseek(tree, n / 2);
  ASSERT_EQ(TREEnext(tree, &item), 1);
  EXPECT_EQ(TREEclear(tree), 1);
  EXPECT_EQ(TREEnext(tree, &item), 0);
  EXPECT_EQ(TREEreplaceLast(tree, 1), 0);
  EXPECT_EQ(TREEcount(tree), 0);
  EXPECT_EQ(tree->root, nullptr);
  EXPECT_EQ(TREEfind(tree, 5), 0);
  EXPECT_EQ(TREEinsert(tree, 5), 5);
  for (intptr_t i = n; i >= 1; i--) TREEinsert(tree, i);
  EXPECT_EQ(TREEcount(tree), n);
  TREEdestroy(tree);
  TREEdestroy(nullptr);
}

TEST_F(TreeTest, ArenaBackedNodesAreLeftToTheArena) {
  FallocArena *arena = FALLOCnew();
  ASSERT_NE(arena, nullptr);
  Tree *tree = TREEnew(0, byValue, nullptr, arena);
  for (intptr_t i = 1; i <= 1000; i++) TREEinsert(tree, (i * 7919) % 1000 + 1);
  for (intptr_t i = 1; i <= 1000; i += 2) EXPECT_EQ(TREEdelete(tree, i), i);
  EXPECT_EQ(TREEcount(tree), 500);
  std::vector<intptr_t> evens;
  for (intptr_t i = 2; i <= 1000; i += 2) evens.push_back(i);
  EXPECT_EQ(inOrder(tree), evens);
  EXPECT_EQ(TREEclear(tree), 1);
  EXPECT_EQ(TREEinsert(tree, 3), 3);
  // Freeing singly would hand arena pieces to free(): the sanitizer catches it.
  TREEdestroy(tree);
  FALLOCdestroy(arena);
  EXPECT_TRUE(log.reports.empty());
}

TEST_F(TreeTest, AllocationFailureLeavesTheTreeAsItWas) {
  OSfailAllocation(1);
  EXPECT_EQ(TREEnew(0, byValue, nullptr, nullptr), nullptr);
  EXPECT_EQ(log.numbers(), std::vector<int>{6006});
  EXPECT_EQ(TREEnew(0, nullptr, nullptr, nullptr), nullptr);

  for (long nth = 1; nth <= 12; nth++) {
    log.clear();
    Tree *tree = makeTree({});
    for (intptr_t i = 1; i <= 4; i++) TREEinsert(tree, i * 10);
    OSfailAllocation(nth);
    std::vector<intptr_t> model = {10, 20, 30, 40};
    for (intptr_t k : {5, 15, 25, 35, 45, 55, 65, 75, 85, 95}) {
      intptr_t r = TREEinsert(tree, k);
      if (r == k) {
        model.insert(std::lower_bound(model.begin(), model.end(), k), k);
      } else {
        EXPECT_EQ(r, 0);
      }
    }
    OSfailAllocation(0);
    EXPECT_EQ(inOrder(tree), model) << nth;
    EXPECT_EQ(log.reports.size(), nth <= 10 ? 1u : 0u) << nth;
    TREEdestroy(tree);
  }

  // An arena-backed tree: the arena reports, the tree stays sound.
  FallocArena *arena = FALLOCnew();
  FALLOCsetBlockSize(arena, 64);
  Tree *tree = TREEnew(0, byValue, nullptr, arena);
  TREEinsert(tree, 1);
  TREEinsert(tree, 2);
  log.clear();
  OSfailAllocation(1);
  intptr_t r = 0;
  for (intptr_t k = 3; k < 10 && log.reports.empty(); k++) r = TREEinsert(tree, k);
  OSfailAllocation(0);
  EXPECT_EQ(r, 0);
  EXPECT_FALSE(log.reports.empty());
  EXPECT_EQ(TREEcount(tree), static_cast<int>(inOrder(tree).size()));
  TREEdestroy(tree);
  FALLOCdestroy(arena);
}

//----- random run against std::multiset

// Records of which many share a key: the tree orders them by key, then by
// serial, so it holds a multiset of keys; a probe with serial 0 finds the
// first record of its key.
struct Rec {
  int key;
  int serial;
};

int byKeyThenSerial(intptr_t a, intptr_t b, void *client) {
  ++*static_cast<long *>(client);
  const Rec *x = reinterpret_cast<const Rec *>(a);
  const Rec *y = reinterpret_cast<const Rec *>(b);
  if (x->key != y->key) return x->key < y->key ? -1 : 1;
  if (x->serial != y->serial) return x->serial < y->serial ? -1 : 1;
  return 0;
}

TEST_F(TreeTest, LongRandomSequenceMatchesStdMultiset) {
  long compares = 0;
  Tree *tree = TREEnew(0, byKeyThenSerial, nullptr, nullptr);
  TREEsetClientData(tree, &compares);
  std::multiset<int> keys;                     // the multiset of keys
  std::set<std::pair<int, int>> model;         // its records, in tree order
  std::vector<std::unique_ptr<Rec>> records;   // owner of every record
  auto cursor = model.end();
  std::mt19937 rng(777u);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto word = [](const Rec *r) { return reinterpret_cast<intptr_t>(r); };
  auto recOf = [&](const std::pair<int, int> &p) -> const Rec * {
    return records[static_cast<size_t>(p.second - 1)].get();
  };
  int serial = 0;

  for (int step = 0; step < 60000; step++) {
    const int op = pick(10);
    const int key = pick(400);
    if (op <= 3) {  // insert a new record, or an existing one again
      if (op == 3 && !model.empty()) {
        auto it = model.lower_bound({key, 0});
        if (it == model.end()) it = model.begin();
        Rec again = *recOf(*it);
        ASSERT_EQ(TREEinsert(tree, word(&again)), word(recOf(*it))) << step;
      } else {
        records.push_back(std::make_unique<Rec>(Rec{key, ++serial}));
        const Rec *r = records.back().get();
        const int countBefore = TREEcount(tree);
        const intptr_t rootBefore = tree->root ? tree->root->item : 0;
        ASSERT_EQ(TREEinsert(tree, word(r)), word(r)) << step;
        // Splayed to the root exactly when the count before was 5, 10, ...
        if (countBefore > 0 && countBefore % 5 == 0) {
          ASSERT_EQ(tree->root->item, word(r)) << step;
        } else if (countBefore > 0) {
          ASSERT_EQ(tree->root->item, rootBefore) << step;
        }
        model.insert({key, serial});
        keys.insert(key);
      }
    } else if (op <= 5) {  // delete the first record of a key, if any
      Rec probe{key, 0};
      intptr_t lb = TREElowerBound(tree, word(&probe));
      auto it = model.lower_bound({key, 0});
      ASSERT_EQ(lb, it == model.end() ? 0 : word(recOf(*it))) << step;
      if (it != model.end() && it->first == key) {
        ASSERT_EQ(TREEdelete(tree, lb), lb) << step;
        if (cursor == it) ++cursor;
        model.erase(it);
        keys.erase(keys.find(key));
      } else {
        ASSERT_EQ(TREEdelete(tree, word(&probe)), 0) << step;
      }
    } else if (op == 6) {  // lower bound and find
      Rec probe{key, 0};
      auto it = model.lower_bound({key, 0});
      ASSERT_EQ(TREElowerBound(tree, word(&probe)), it == model.end() ? 0 : word(recOf(*it)));
      ASSERT_EQ(it != model.end() && it->first == key, keys.count(key) > 0);
      ASSERT_EQ(TREEfind(tree, word(&probe)), 0);  // serial 0 is never stored
    } else if (op == 7) {  // seek
      if (pick(5) == 0) {
        TREEseek(tree, 0);
        cursor = model.begin();
      } else {
        Rec probe{key, 0};
        TREEseek(tree, word(&probe));
        cursor = model.lower_bound({key, 0});
      }
    } else {  // step the cursor
      intptr_t item = 0;
      int r = TREEnext(tree, &item);
      ASSERT_EQ(r, cursor != model.end() ? 1 : 0) << step;
      if (r) {
        ASSERT_EQ(item, word(recOf(*cursor))) << step;
        ++cursor;
      }
    }
    ASSERT_EQ(TREEcount(tree), static_cast<int>(keys.size()));
    if (step % 2000 == 0) {
      std::vector<intptr_t> want;
      for (const auto &p : model) want.push_back(word(recOf(p)));
      ASSERT_EQ(inOrder(tree), want) << step;
    }
  }
  // A full walk agrees with the multiset of keys.
  std::vector<int> walked;
  TREEseek(tree, 0);
  intptr_t item;
  while (TREEnext(tree, &item)) walked.push_back(reinterpret_cast<const Rec *>(item)->key);
  EXPECT_EQ(walked, std::vector<int>(keys.begin(), keys.end()));
  EXPECT_GT(compares, 0);
  TREEdestroy(tree);
}

}  // namespace
