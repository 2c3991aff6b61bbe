/*
** hash_test.cpp
** Hash tables: chain counts and placement, whole-word key order, put, get
** and remove, the cursor (removal under it, start points, save and restore),
** the multi-valued calls, null arguments, allocation failures and randomised
** runs against std::map and std::multimap.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "hash.h"
#include "pool_capture.h"

namespace {

using poolkit::ReportTest;
using Pairs = std::vector<std::pair<intptr_t, intptr_t>>;

struct Table {
  explicit Table(int size) : t(HSHnew(size)) {}
  ~Table() { HSHdestroy(t); }
  HashTable *t;
};

// What HSHnext yields from the cursor as it stands.
Pairs rest(HashTable *table) {
  Pairs seen;
  intptr_t k = 0, v = 0;
  while (HSHnext(table, &k, &v)) seen.emplace_back(k, v);
  return seen;
}

Pairs walk(HashTable *table) {
  HSHfirst(table);
  return rest(table);
}

Pairs multi(HashTable *table, intptr_t key) {
  HSHfindMulti(table, key);
  Pairs seen;
  intptr_t k = 0, v = 0;
  while (HSHnextMulti(table, &k, &v)) seen.emplace_back(k, v);
  return seen;
}

// The chain a key belongs to, computed independently of the table.
int chainOf(intptr_t key, int count) {
  uintptr_t word = static_cast<uintptr_t>(key);
  return static_cast<int>((word >> 3) % static_cast<uintptr_t>(count));
}

TEST(Hash, ChainCountIsTheNextPowerOfTwo) {
  const std::pair<int, int> cases[] = {{1, 1}, {2, 2}, {3, 4}, {5, 8}, {8, 8}, {9, 16}, {1000, 1024}, {4096, 4096}};
  for (auto [size, count] : cases) {
    Table table(size);
    ASSERT_NE(table.t, nullptr) << size;
    EXPECT_EQ(table.t->bucketCount, count) << size;
    EXPECT_EQ(table.t->mask, static_cast<intptr_t>(8 * count - 8)) << size;
    EXPECT_NE(table.t->arena, nullptr);
  }
  for (int size : {0, -1, INT_MIN, (1 << 30) + 1, INT_MAX}) EXPECT_EQ(HSHnew(size), nullptr) << size;
}

TEST(Hash, LowBitsNeverChooseTheChainAndChainsStaySorted) {
  Table table(5);  // 8 chains, mask 56
  for (intptr_t k : {72, 8, 15, 9, 0, 7, 64}) ASSERT_EQ(HSHput(table.t, k, k * 10), 0) << k;
  // Chain 0: 0, 7, 64; chain 1: 8, 9, 15, 72.
  EXPECT_EQ(walk(table.t), (Pairs{{0, 0}, {7, 70}, {64, 640}, {8, 80}, {9, 90}, {15, 150}, {72, 720}}));
}

// Keys are whole words ordered as signed words: keys that agree in their
// low 32 bits are different keys, and negative keys come first.
TEST(Hash, KeysAreWholeSignedWords) {
  Table table(8);
  const intptr_t high = static_cast<intptr_t>(INTPTR_MAX - 55);  // chain 1
  const intptr_t wide = (static_cast<intptr_t>(1) << 40) + 8;   // low 32 bits: 8
  const intptr_t keys[] = {wide, 72, 8, -56, INTPTR_MIN + 8, high};
  for (intptr_t k : keys) ASSERT_EQ(HSHput(table.t, k, k ^ 0x55), 0);
  for (intptr_t k : keys) EXPECT_EQ(HSHget(table.t, k), k ^ 0x55) << k;
  Pairs expected;
  for (intptr_t k : {INTPTR_MIN + 8, static_cast<intptr_t>(-56), static_cast<intptr_t>(8), static_cast<intptr_t>(72), wide, high})
    expected.emplace_back(k, k ^ 0x55);
  EXPECT_EQ(walk(table.t), expected);
  EXPECT_EQ(HSHget(table.t, 136), 0);  // absent, between present keys
  EXPECT_EQ(HSHget(table.t, (static_cast<intptr_t>(1) << 32) + 8), 0);
}

TEST(Hash, PutGetRemoveResults) {
  Table table(16);
  EXPECT_EQ(HSHput(table.t, 40, 1), 0);
  EXPECT_EQ(HSHput(table.t, 40, 2), 1);
  EXPECT_EQ(HSHput(table.t, 168, 3), 0);  // same chain, after 40
  EXPECT_EQ(HSHget(table.t, 40), 2);
  EXPECT_EQ(HSHget(table.t, 168), 3);
  EXPECT_EQ(HSHremove(table.t, 41), 0);
  EXPECT_EQ(HSHremove(table.t, 40), 1);
  EXPECT_EQ(HSHremove(table.t, 40), 0);
  EXPECT_EQ(HSHget(table.t, 40), 0);
  EXPECT_EQ(HSHget(table.t, 168), 3);
  HSHclear(table.t);
  EXPECT_TRUE(walk(table.t).empty());
  EXPECT_EQ(HSHput(table.t, 168, 4), 0);
  EXPECT_EQ(walk(table.t), (Pairs{{168, 4}}));
}

// Removing the entry the cursor stands on (the next one HSHnext would give)
// moves the cursor on: along its chain, or to the following chains.
TEST(Hash, RemovalUnderTheCursorLetsTheIterationContinue) {
  struct Case {
    intptr_t removed;
    Pairs after;  // what the iteration yields after the first entry
  } cases[] = {
      {16, {{80, 2}, {24, 3}}},    // middle of chain 2: on to its next entry
      {80, {{16, 1}, {24, 3}}},    // not under the cursor: nothing moves
      {0, {{16, 1}, {80, 2}, {24, 3}}},  // already returned
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.removed);
    Table table(4);
    HSHput(table.t, 0, 9);
    HSHput(table.t, 16, 1);
    HSHput(table.t, 80, 2);
    HSHput(table.t, 24, 3);
    HSHfirst(table.t);
    intptr_t k = -1;
    ASSERT_EQ(HSHnext(table.t, &k, nullptr), 1);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(HSHremove(table.t, c.removed), 1);
    EXPECT_EQ(rest(table.t), c.after);
  }
  // The last entry of a chain under the cursor: on to the next chain.
  Table table(4);
  HSHput(table.t, 8, 1);
  HSHput(table.t, 24, 3);
  HSHfirst(table.t);
  EXPECT_EQ(HSHremove(table.t, 8), 1);
  EXPECT_EQ(rest(table.t), (Pairs{{24, 3}}));
  // Removing every entry as it is met empties the table.
  for (intptr_t key = 0; key < 400; key += 8) HSHput(table.t, key, key);
  HSHfirst(table.t);
  intptr_t key = 0;
  int met = 0;
  while (HSHnext(table.t, &key, nullptr)) {
    met++;
    EXPECT_EQ(HSHremove(table.t, key), 1);
  }
  EXPECT_EQ(met, 50);
  EXPECT_TRUE(walk(table.t).empty());
}

// Clearing frees the entries: a cursor that stood on one must not be
// followed afterwards (the sanitizer catches a read of a freed entry), and
// an iteration after new entries sees only those.
TEST(Hash, ClearEmptiesAStandingCursor) {
  for (bool multi : {false, true}) {
    SCOPED_TRACE(multi);
    Table table(4);
    for (intptr_t k : {8, 16, 24, 88}) HSHput(table.t, k, k);
    if (multi) {
      HSHaddMulti(table.t, 16, 1);
      HSHfindMulti(table.t, 16);
    } else {
      HSHfirst(table.t);
    }
    ASSERT_EQ(multi ? HSHnextMulti(table.t, nullptr, nullptr) : HSHnext(table.t, nullptr, nullptr), 1);
    HSHclear(table.t);
    EXPECT_EQ(HSHnext(table.t, nullptr, nullptr), 0);
    EXPECT_EQ(HSHnextMulti(table.t, nullptr, nullptr), 0);
    EXPECT_EQ(HSHget(table.t, 16), 0);
    HSHput(table.t, 40, 5);
    EXPECT_EQ(walk(table.t), (Pairs{{40, 5}}));
  }
}

TEST(Hash, StartAtBeginsAtTheGivenChain) {
  Table table(4);
  HSHput(table.t, 8, 1);   // chain 1
  HSHput(table.t, 24, 3);  // chain 3
  const std::pair<int, Pairs> cases[] = {
      {-5, {{8, 1}, {24, 3}}}, {0, {{8, 1}, {24, 3}}}, {1, {{8, 1}, {24, 3}}},
      {2, {{24, 3}}},          {3, {{24, 3}}},          {4, {}},
      {100, {}},
  };
  for (const auto &[bucket, expected] : cases) {
    HSHstartAt(table.t, bucket);
    EXPECT_EQ(rest(table.t), expected) << bucket;
  }
}

TEST(Hash, SavedCursorsLetIterationsNest) {
  Table table(2);
  const intptr_t keys[] = {0, 8, 16, 24, 40};
  for (intptr_t k : keys) HSHput(table.t, k, k + 1);
  Pairs order = walk(table.t);
  ASSERT_EQ(order.size(), 5u);
  std::vector<std::pair<intptr_t, intptr_t>> pairs;
  HSHfirst(table.t);
  intptr_t outer = 0;
  while (HSHnext(table.t, &outer, nullptr)) {
    HshEntry *entry = nullptr;
    int bucket = -1;
    HSHsaveCursor(table.t, &entry, &bucket);
    HSHfirst(table.t);
    intptr_t inner = 0;
    while (HSHnext(table.t, &inner, nullptr)) pairs.emplace_back(outer, inner);
    HSHrestoreCursor(table.t, entry, bucket);
  }
  std::vector<std::pair<intptr_t, intptr_t>> expected;
  for (auto &o : order)
    for (auto &i : order) expected.emplace_back(o.first, i.first);
  EXPECT_EQ(pairs, expected);
}

TEST(Hash, MultiValuesRunNewestFirstWithinTheirKey) {
  Table table(4);
  HSHput(table.t, 40, 99);  // same chain (1), larger key
  HSHput(table.t, 0, 98);   // same chain, smaller key
  for (intptr_t v : {1, 2, 3}) EXPECT_EQ(HSHaddMulti(table.t, 8, v), 0);
  EXPECT_EQ(multi(table.t, 8), (Pairs{{8, 3}, {8, 2}, {8, 1}}));
  EXPECT_EQ(HSHnextMulti(table.t, nullptr, nullptr), 0);
  // Giving the last value of a key empties the cursor at once: it does not
  // stand on the next key of the chain (40) for HSHnext or a saved cursor.
  for (bool save : {false, true}) {
    HSHfindMulti(table.t, 8);
    for (int i = 0; i < 3; i++) ASSERT_EQ(HSHnextMulti(table.t, nullptr, nullptr), 1);
    if (save) {
      HshEntry *entry = reinterpret_cast<HshEntry *>(&table);
      HSHsaveCursor(table.t, &entry, nullptr);
      EXPECT_EQ(entry, nullptr);
    } else {
      EXPECT_EQ(HSHnext(table.t, nullptr, nullptr), 0);
    }
  }
  EXPECT_EQ(HSHget(table.t, 8), 3);
  EXPECT_TRUE(multi(table.t, 16).empty());
  EXPECT_EQ(walk(table.t), (Pairs{{0, 98}, {8, 3}, {8, 2}, {8, 1}, {40, 99}}));

  EXPECT_EQ(HSHremoveMulti(table.t, 8, 2), 1);
  EXPECT_EQ(HSHremoveMulti(table.t, 8, 2), 0);
  EXPECT_EQ(HSHremoveMulti(table.t, 40, 3), 0);
  EXPECT_EQ(multi(table.t, 8), (Pairs{{8, 3}, {8, 1}}));
  EXPECT_EQ(HSHput(table.t, 8, 7), 1);  // replaces the newest
  EXPECT_EQ(multi(table.t, 8), (Pairs{{8, 7}, {8, 1}}));
  EXPECT_EQ(HSHremove(table.t, 8), 1);  // removes the newest
  EXPECT_EQ(multi(table.t, 8), (Pairs{{8, 1}}));
}

// A multi-valued iteration whose next entry is removed never strays into
// the entries of another key.
TEST(Hash, MultiCursorStaysOnItsKeyWhenItsEntryIsRemoved) {
  Table table(4);
  HSHaddMulti(table.t, 8, 1);
  HSHaddMulti(table.t, 8, 2);
  HSHaddMulti(table.t, 40, 5);  // same chain, next key
  HSHfindMulti(table.t, 8);
  intptr_t v = 0;
  ASSERT_EQ(HSHnextMulti(table.t, nullptr, &v), 1);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(HSHremoveMulti(table.t, 8, 1), 1);  // the cursor's entry
  EXPECT_EQ(HSHnextMulti(table.t, nullptr, &v), 0);
  EXPECT_EQ(multi(table.t, 40), (Pairs{{40, 5}}));
}

TEST(Hash, NullTableAndNullOutPointers) {
  EXPECT_EQ(HSHput(nullptr, 1, 1), -1);
  EXPECT_EQ(HSHaddMulti(nullptr, 1, 1), -1);
  EXPECT_EQ(HSHget(nullptr, 1), 0);
  EXPECT_EQ(HSHremove(nullptr, 1), 0);
  EXPECT_EQ(HSHremoveMulti(nullptr, 1, 1), 0);
  EXPECT_EQ(HSHnext(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(HSHnextMulti(nullptr, nullptr, nullptr), 0);
  HSHfirst(nullptr);
  HSHstartAt(nullptr, 0);
  HSHfindMulti(nullptr, 0);
  HSHsaveCursor(nullptr, nullptr, nullptr);
  HSHrestoreCursor(nullptr, nullptr, 0);
  HSHclear(nullptr);
  HSHdestroy(nullptr);
  Table table(2);
  HSHput(table.t, 8, 1);
  HSHfirst(table.t);
  HSHsaveCursor(table.t, nullptr, nullptr);
  EXPECT_EQ(HSHnext(table.t, nullptr, nullptr), 1);
  EXPECT_EQ(HSHnext(table.t, nullptr, nullptr), 0);
  HSHfindMulti(table.t, 8);
  EXPECT_EQ(HSHnextMulti(table.t, nullptr, nullptr), 1);
}

class HashReports : public ReportTest {};

TEST_F(HashReports, FailuresAreReportedOnceAndLeaveTheTableIntact) {
  // The table, its chains, then the three allocations of its arena.
  const char *expected[] = {"6006 nomem hash table.", "6006 nomem hash table.", "6006 nomem memory block.",
                            "6006 nomem memory block.", "6006 nomem memory block."};
  for (long nth = 1; nth <= 5; nth++) {
    OSfailAllocation(nth);
    EXPECT_EQ(HSHnew(10), nullptr) << nth;
    OSfailAllocation(0);
    EXPECT_EQ(takeOne(), expected[nth - 1]) << nth;
  }
  Table table(8);
  ASSERT_NE(table.t, nullptr);
  for (intptr_t k = 0; k < 20; k++) HSHaddMulti(table.t, k * 8, k);
  Pairs before = walk(table.t);
  OSfailAllocation(1);
  EXPECT_EQ(HSHput(table.t, 1000, 1), -1);
  EXPECT_EQ(takeOne(), "6006 nomem hash entry.");
  OSfailAllocation(1);
  EXPECT_EQ(HSHaddMulti(table.t, 8, 1), -1);
  EXPECT_EQ(takeOne(), "6006 nomem hash entry.");
  OSfailAllocation(0);
  EXPECT_EQ(walk(table.t), before);
  EXPECT_EQ(HSHput(table.t, 1000, 1), 0);
  EXPECT_EQ(HSHget(table.t, 1000), 1);
  EXPECT_TRUE(reports.empty());
}

// Keys from small integers, aligned pointers, negative and wide words.
intptr_t randomKey(std::mt19937_64 &rng) {
  switch (rng() % 4) {
    case 0: return static_cast<intptr_t>(rng() % 64);
    case 1: return static_cast<intptr_t>(0x7f0000000000 + (rng() % 200) * 16);
    case 2: return -static_cast<intptr_t>(rng() % 300);
    default: return static_cast<intptr_t>((rng() % 8) << 33) + static_cast<intptr_t>(rng() % 40) * 8;
  }
}

TEST(Hash, RandomOperationsMatchAMap) {
  for (int size : {1, 8, 64}) {
    SCOPED_TRACE(size);
    std::mt19937_64 rng(static_cast<uint64_t>(97 + size));
    Table table(size);
    std::map<intptr_t, intptr_t> model;
    for (int step = 0; step < 20000; step++) {
      intptr_t key = randomKey(rng);
      intptr_t value = static_cast<intptr_t>(rng() % 1000) + 1;
      switch (rng() % 6) {
        case 0:
        case 1:
          EXPECT_EQ(HSHput(table.t, key, value), model.count(key) ? 1 : 0);
          model[key] = value;
          break;
        case 2:
          EXPECT_EQ(HSHremove(table.t, key), static_cast<int>(model.erase(key)));
          break;
        case 3:
        case 4: {
          auto it = model.find(key);
          EXPECT_EQ(HSHget(table.t, key), it == model.end() ? 0 : it->second);
          break;
        }
        case 5: {
          if (rng() % 20) break;
          if (rng() % 10 == 0) {
            HSHclear(table.t);
            model.clear();
            break;
          }
          // The iteration order: chain by chain, keys ascending within one.
          std::vector<std::pair<intptr_t, intptr_t>> expected(model.begin(), model.end());
          std::stable_sort(expected.begin(), expected.end(), [&](auto &a, auto &b) {
            return chainOf(a.first, table.t->bucketCount) < chainOf(b.first, table.t->bucketCount);
          });
          ASSERT_EQ(walk(table.t), expected) << "step " << step;
          break;
        }
      }
    }
  }
}

TEST(Hash, RandomMultiOperationsMatchAMultimap) {
  std::mt19937_64 rng(1234567);
  Table table(16);
  // std::multimap keeps equal keys in insertion order: the table's order
  // within a key is its reverse.
  std::multimap<intptr_t, intptr_t> model;
  auto newestFirst = [&](intptr_t key) {
    Pairs out;
    auto [lo, hi] = model.equal_range(key);
    for (auto it = lo; it != hi; ++it) out.emplace_back(it->first, it->second);
    std::reverse(out.begin(), out.end());
    return out;
  };
  for (int step = 0; step < 20000; step++) {
    intptr_t key = randomKey(rng) & ~static_cast<intptr_t>(0x3f0000000000);  // fewer, fuller keys
    intptr_t value = static_cast<intptr_t>(rng() % 4) + 1;
    switch (rng() % 5) {
      case 0:
      case 1:
        EXPECT_EQ(HSHaddMulti(table.t, key, value), 0);
        model.emplace(key, value);
        break;
      case 2: {
        Pairs entries = newestFirst(key);
        int expected = 0;
        auto [lo, hi] = model.equal_range(key);
        // The newest entry with this value goes: the last one in the multimap.
        for (auto it = hi; it != lo;) {
          --it;
          if (it->second == value) {
            model.erase(it);
            expected = 1;
            break;
          }
        }
        EXPECT_EQ(HSHremoveMulti(table.t, key, value), expected);
        break;
      }
      case 3: {
        Pairs entries = newestFirst(key);
        EXPECT_EQ(multi(table.t, key), entries);
        EXPECT_EQ(HSHget(table.t, key), entries.empty() ? 0 : entries[0].second);
        break;
      }
      case 4: {
        if (rng() % 20) break;
        std::vector<intptr_t> keys;
        for (auto &e : model)
          if (keys.empty() || keys.back() != e.first) keys.push_back(e.first);
        std::stable_sort(keys.begin(), keys.end(), [&](intptr_t a, intptr_t b) {
          return chainOf(a, table.t->bucketCount) < chainOf(b, table.t->bucketCount);
        });
        Pairs expected;
        for (intptr_t k : keys) {
          Pairs e = newestFirst(k);
          expected.insert(expected.end(), e.begin(), e.end());
        }
        ASSERT_EQ(walk(table.t), expected) << "step " << step;
        break;
      }
    }
  }
}

}  // namespace
