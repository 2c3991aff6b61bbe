/*
** strpool_test.cpp
** String pools: chain counts and placement, the adding and interning calls,
** removal by zeroing, iteration order, clear, null arguments, allocation
** failures and a randomised run against a model of the chains.
*/
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "falloc.h"
#include "pool_capture.h"
#include "strpool.h"

namespace {

using poolkit::ReportTest;

struct Pool {
  explicit Pool(int n) : p(STPnew(n)) {}
  ~Pool() { STPdestroy(p); }
  StringPool *p;
};

// Every (string, value) the cursor meets, in order.
std::vector<std::pair<std::string, intptr_t>> walk(StringPool *pool) {
  std::vector<std::pair<std::string, intptr_t>> seen;
  STPfirst(pool);
  const char *s = nullptr;
  intptr_t v = 0;
  while (STPnext(pool, &s, &v)) seen.emplace_back(s, v);
  return seen;
}

using Seen = std::vector<std::pair<std::string, intptr_t>>;

TEST(StrPool, ChainCountIsAPowerOfTwoClamped) {
  const std::pair<int, int> cases[] = {{-3, 8}, {0, 8}, {1, 2}, {2, 4}, {4, 16}, {8, 256}, {9, 256}, {12, 256}};
  for (auto [n, count] : cases) {
    Pool pool(n);
    ASSERT_NE(pool.p, nullptr) << n;
    EXPECT_EQ(pool.p->bucketCount, count) << n;
  }
}

// The chain is the sum of the bytes as signed characters, masked; iteration
// runs through the chains in order, newest entry first within one.
TEST(StrPool, IterationFollowsTheChainsNewestFirst) {
  struct Case {
    int n;
    std::vector<std::string> added;  // value: position + 1
    std::vector<std::string> order;
  } cases[] = {
      // 256 chains: "a" 97, "b" 98, "ab" 195, "\xff" -1 -> 255, "\x80\x01" -127 -> 129.
      {8, {"\xff", "ab", "b", "\x80\x01", "a"}, {"a", "b", "\x80\x01", "ab", "\xff"}},
      // 2 chains: even sums in chain 0, odd ones ("\xff\xfe" is -3) in chain 1.
      {1, {"a", "b", "c", "\xff\xfe"}, {"b", "\xff\xfe", "c", "a"}},
      // 8 chains: "ab", "ba" (195) and "k" (107) share chain 3; "h" 0, "i" 1.
      {0, {"ab", "k", "i", "ba", "h"}, {"h", "i", "ba", "k", "ab"}},
  };
  for (const Case &c : cases) {
    Pool pool(c.n);
    std::map<std::string, intptr_t> values;
    for (size_t i = 0; i < c.added.size(); i++) {
      values[c.added[i]] = static_cast<intptr_t>(i + 1);
      ASSERT_NE(STPadd(pool.p, c.added[i].c_str(), static_cast<intptr_t>(i + 1)), nullptr);
    }
    Seen expected;
    for (const std::string &s : c.order) expected.emplace_back(s, values[s]);
    EXPECT_EQ(walk(pool.p), expected) << c.n;
  }
}

TEST(StrPool, AddKeepsTheFirstCopyAndUpdatesTheValue) {
  Pool pool(4);
  char first[] = "volume";
  char again[] = "volume";
  const char *copy = STPadd(pool.p, first, 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, first);
  EXPECT_STREQ(copy, "volume");
  first[0] = 'X';  // the pool holds its own copy
  EXPECT_EQ(STPadd(pool.p, again, 2), copy);
  EXPECT_EQ(STPadd(pool.p, copy, 3), copy);  // the pooled pointer itself
  EXPECT_EQ(STPget(pool.p, "volume"), 3);
  EXPECT_EQ(STPget(pool.p, "Volume"), 0);  // case matters
  EXPECT_EQ(STPget(pool.p, "volum"), 0);
  EXPECT_EQ(walk(pool.p), (Seen{{"volume", 3}}));
}

TEST(StrPool, DuplicatesShareTheCopyAndTheNewestAnswers) {
  Pool pool(1);
  const char *a = STPadd(pool.p, "link", 10);
  EXPECT_EQ(STPaddDuplicate(pool.p, "link", 20), a);
  const char *fresh = STPaddDuplicate(pool.p, "node", 30);  // absent: a copy of its own
  ASSERT_NE(fresh, nullptr);
  EXPECT_STREQ(fresh, "node");
  EXPECT_EQ(STPget(pool.p, "link"), 20);
  // "link" 427 and "node" 431 both odd: one chain, newest first.
  EXPECT_EQ(walk(pool.p), (Seen{{"node", 30}, {"link", 20}, {"link", 10}}));
  // Lookups stop at the newest entry: once it is removed the string reads
  // as absent, though the older entry still holds its value.
  EXPECT_EQ(STPremove(pool.p, "link"), a);
  EXPECT_EQ(STPget(pool.p, "link"), 0);
  EXPECT_EQ(STPremove(pool.p, "link"), nullptr);
  EXPECT_EQ(walk(pool.p), (Seen{{"node", 30}, {"link", 0}, {"link", 10}}));
}

TEST(StrPool, InternTable) {
  struct Case {
    intptr_t present;  // -1: absent
    intptr_t value;
    intptr_t previous;
    intptr_t after;
  } cases[] = {{-1, 7, 0, 7}, {0, 7, 0, 7}, {5, 7, 5, 5}, {5, 5, 5, 5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.present);
    Pool pool(3);
    const char *copy = nullptr;
    if (c.present >= 0) {
      copy = STPadd(pool.p, "entity", c.present);
    }
    intptr_t previous = -99;
    const char *got = STPintern(pool.p, "entity", c.value, &previous);
    ASSERT_NE(got, nullptr);
    if (copy) {
      EXPECT_EQ(got, copy);
    }
    EXPECT_EQ(previous, c.previous);
    EXPECT_EQ(STPget(pool.p, "entity"), c.after);
    EXPECT_EQ(walk(pool.p).size(), 1u);
    EXPECT_EQ(STPintern(pool.p, "entity", 1, nullptr), got);  // out pointer may be null
  }
}

TEST(StrPool, AddInternedStoresThePooledValueString) {
  Pool pool(4);
  STPadd(pool.p, "serif", 9);
  const char *key = STPaddInterned(pool.p, "font", "serif");
  ASSERT_NE(key, nullptr);
  EXPECT_STREQ(key, "font");
  const char *value = reinterpret_cast<const char *>(STPget(pool.p, "font"));
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "serif");
  EXPECT_EQ(STPadd(pool.p, "serif", 9), value);  // the pool's own copy
  EXPECT_EQ(STPget(pool.p, "serif"), 9);         // an interned string keeps its value

  const char *key2 = STPaddInterned(pool.p, "face", "mono");
  ASSERT_NE(key2, nullptr);
  EXPECT_EQ(STPget(pool.p, "mono"), 0);  // interned with value 0
  EXPECT_STREQ(reinterpret_cast<const char *>(STPget(pool.p, "face")), "mono");
  EXPECT_EQ(walk(pool.p).size(), 4u);    // "mono" is in the pool
  // Re-pointing a key to another string.
  EXPECT_EQ(STPaddInterned(pool.p, "font", "mono"), key);
  EXPECT_EQ(STPget(pool.p, "font"), STPget(pool.p, "face"));
}

TEST(StrPool, RemoveZeroesTheValueAndKeepsTheEntry) {
  Pool pool(2);
  const char *copy = STPadd(pool.p, "gone", 4);
  STPadd(pool.p, "zero", 0);
  EXPECT_EQ(STPremove(pool.p, "gone"), copy);
  EXPECT_EQ(STPget(pool.p, "gone"), 0);
  EXPECT_EQ(STPremove(pool.p, "gone"), nullptr);    // already 0
  EXPECT_EQ(STPremove(pool.p, "zero"), nullptr);    // present with 0
  EXPECT_EQ(STPremove(pool.p, "absent"), nullptr);
  Seen seen = walk(pool.p);
  EXPECT_EQ(seen.size(), 2u);
  for (auto &[s, v] : seen) EXPECT_EQ(v, 0) << s;
  // Adding again revives the same entry.
  EXPECT_EQ(STPadd(pool.p, "gone", 6), copy);
  EXPECT_EQ(walk(pool.p).size(), 2u);
}

TEST(StrPool, RemoveValueZeroesTheFirstMatchOfEachChain) {
  Pool pool(1);
  // Chain 1 (odd sums): "a", "c", "e"; chain 0: "b", "d".
  for (const char *s : {"a", "b", "c", "d", "e"}) STPadd(pool.p, s, 7);
  STPadd(pool.p, "f", 8);  // chain 0, newest, other value
  STPremoveValue(pool.p, 7);
  EXPECT_EQ(walk(pool.p), (Seen{{"f", 8}, {"d", 0}, {"b", 7}, {"e", 0}, {"c", 7}, {"a", 7}}));
}

TEST(StrPool, ClearEmptiesAndReusesTheArena) {
  Pool pool(8);
  std::vector<std::string> names;
  for (int i = 0; i < 2000; i++) names.push_back("name" + std::to_string(i * 7919));
  for (auto &n : names) STPadd(pool.p, n.c_str(), 1);
  int blocks = pool.p->arena->blockCount;
  EXPECT_GT(blocks, 1);
  STPclear(pool.p);
  EXPECT_TRUE(walk(pool.p).empty());
  for (auto &n : names) EXPECT_EQ(STPget(pool.p, n.c_str()), 0);
  for (auto &n : names) STPadd(pool.p, n.c_str(), 2);
  EXPECT_EQ(pool.p->arena->blockCount, blocks);  // the same blocks again
  EXPECT_EQ(walk(pool.p).size(), names.size());
  for (auto &n : names) EXPECT_EQ(STPget(pool.p, n.c_str()), 2);
}

// A clear hands the arena's blocks out again: a cursor left standing would
// read whatever the next additions wrote there. After a clear the cursor is
// empty, and a new iteration meets only what was added since.
TEST(StrPool, ClearEmptiesAStandingCursor) {
  Pool pool(1);
  for (const char *s : {"a", "b", "c", "d"}) STPadd(pool.p, s, 1);
  STPfirst(pool.p);
  ASSERT_EQ(STPnext(pool.p, nullptr, nullptr), 1);
  STPclear(pool.p);
  EXPECT_EQ(STPnext(pool.p, nullptr, nullptr), 0);
  STPadd(pool.p, "x", 2);
  STPadd(pool.p, "y", 3);
  EXPECT_EQ(STPnext(pool.p, nullptr, nullptr), 0);  // not until STPfirst
  // "x" 120 in chain 0, "y" 121 in chain 1.
  EXPECT_EQ(walk(pool.p), (Seen{{"x", 2}, {"y", 3}}));
}

TEST(StrPool, PooledStringsStayValidWhileThePoolGrows) {
  Pool pool(8);
  std::vector<std::pair<std::string, const char *>> kept;
  for (int i = 0; i < 5000; i++) {
    std::string s = std::string(static_cast<size_t>(i % 300), 'x') + std::to_string(i);
    kept.emplace_back(s, STPadd(pool.p, s.c_str(), i + 1));
  }
  for (size_t i = 0; i < kept.size(); i++) {
    ASSERT_NE(kept[i].second, nullptr);
    EXPECT_EQ(kept[i].first, kept[i].second);
    EXPECT_EQ(STPget(pool.p, kept[i].first.c_str()), static_cast<intptr_t>(i + 1));
  }
}

TEST(StrPool, NullPoolOrStringDoesNothing) {
  Pool pool(4);
  STPadd(pool.p, "x", 1);
  intptr_t previous = 5;
  EXPECT_EQ(STPadd(nullptr, "x", 1), nullptr);
  EXPECT_EQ(STPadd(pool.p, nullptr, 1), nullptr);
  EXPECT_EQ(STPaddDuplicate(pool.p, nullptr, 1), nullptr);
  EXPECT_EQ(STPaddInterned(pool.p, nullptr, "y"), nullptr);
  EXPECT_EQ(STPaddInterned(pool.p, "y", nullptr), nullptr);
  EXPECT_EQ(STPremove(pool.p, nullptr), nullptr);
  EXPECT_EQ(STPintern(nullptr, "x", 1, &previous), nullptr);
  EXPECT_EQ(previous, 0);
  EXPECT_EQ(STPget(pool.p, nullptr), 0);
  EXPECT_EQ(STPget(nullptr, "x"), 0);
  EXPECT_EQ(STPnext(nullptr, nullptr, nullptr), 0);
  STPfirst(nullptr);
  STPclear(nullptr);
  STPremoveValue(nullptr, 1);
  STPdestroy(nullptr);
  EXPECT_EQ(walk(pool.p), (Seen{{"x", 1}}));
  // The cursor's out pointers may be null.
  STPfirst(pool.p);
  EXPECT_EQ(STPnext(pool.p, nullptr, nullptr), 1);
  EXPECT_EQ(STPnext(pool.p, nullptr, nullptr), 0);
}

class StrPoolReports : public ReportTest {};

// The nth allocation fails while a pool is made and filled: each failure is
// reported once, only the call that met it fails, and everything else stays.
TEST_F(StrPoolReports, FailuresAreReportedOnceAndThePoolStaysUsable) {
  std::vector<std::string> names;
  for (int i = 0; i < 600; i++) names.push_back(std::string(static_cast<size_t>((i * 37) % 5000), 'k') + std::to_string(i));
  for (long nth = 1; nth <= 60; nth++) {
    SCOPED_TRACE(nth);
    OSfailAllocation(nth);
    StringPool *pool = STPnew(5);
    if (!pool) {
      OSfailAllocation(0);
      EXPECT_EQ(reports.size(), 1u);
      reports.clear();
      continue;
    }
    std::set<std::string> failed;
    for (size_t i = 0; i < names.size(); i++)
      if (!STPadd(pool, names[i].c_str(), static_cast<intptr_t>(i + 1))) failed.insert(names[i]);
    OSfailAllocation(0);
    EXPECT_EQ(failed.size(), 1u);
    ASSERT_EQ(reports.size(), failed.size());
    EXPECT_EQ(reports[0].number, 6006);
    reports.clear();
    for (size_t i = 0; i < names.size(); i++) {
      EXPECT_EQ(STPget(pool, names[i].c_str()), failed.count(names[i]) ? 0 : static_cast<intptr_t>(i + 1));
    }
    EXPECT_EQ(walk(pool).size(), names.size() - failed.size());
    for (const std::string &f : failed) EXPECT_NE(STPadd(pool, f.c_str(), 1), nullptr);
    EXPECT_EQ(walk(pool).size(), names.size());
    EXPECT_TRUE(reports.empty());
    STPdestroy(pool);
  }
}

// Random operations against a model that keeps every entry with its age:
// the chain of a string is computed here from its signed bytes, and the
// model's iteration order is (chain, newest first).
TEST(StrPool, RandomOperationsMatchTheModel) {
  struct Entry {
    std::string s;
    intptr_t value;
    long age;
  };
  for (int n : {1, 3, 8}) {
    SCOPED_TRACE(n);
    std::mt19937 rng(static_cast<unsigned>(4711 + n));
    Pool pool(n);
    const int chains = pool.p->bucketCount;
    auto chainOf = [chains](const std::string &s) {
      long sum = 0;
      for (char c : s) sum += static_cast<signed char>(c);
      return static_cast<int>(((sum % chains) + chains) % chains);
    };
    std::vector<Entry> model;            // every entry ever added
    std::map<std::string, const char *> copies;  // first pooled copy of each string
    long age = 0;
    auto newest = [&](const std::string &s) -> Entry * {
      Entry *best = nullptr;
      for (Entry &e : model)
        if (e.s == s && (!best || e.age > best->age)) best = &e;
      return best;
    };
    auto randomString = [&]() {
      static const char alphabet[] = "abcXYZ\x80\xc3\xff-";
      std::string s;
      size_t len = 1 + rng() % 4;
      for (size_t i = 0; i < len; i++) s += alphabet[rng() % (sizeof alphabet - 1)];
      return s;
    };
    for (int step = 0; step < 6000; step++) {
      std::string s = randomString();
      intptr_t v = static_cast<intptr_t>(rng() % 5);  // 0 now and then
      Entry *e = newest(s);
      switch (rng() % 8) {
        case 0:
        case 1: {
          const char *got = STPadd(pool.p, s.c_str(), v);
          if (e) {
            e->value = v;
            EXPECT_EQ(got, copies[s]);
          } else {
            model.push_back({s, v, age++});
            copies[s] = got;
          }
          break;
        }
        case 2: {
          const char *got = STPaddDuplicate(pool.p, s.c_str(), v);
          if (e) {
            EXPECT_EQ(got, copies[s]);
          } else {
            copies[s] = got;
          }
          model.push_back({s, v, age++});
          break;
        }
        case 3: {
          intptr_t previous = -1;
          const char *got = STPintern(pool.p, s.c_str(), v, &previous);
          if (!e) {
            model.push_back({s, v, age++});
            copies[s] = got;
            EXPECT_EQ(previous, 0);
          } else {
            EXPECT_EQ(got, copies[s]);
            EXPECT_EQ(previous, e->value);
            if (!e->value) e->value = v;
          }
          break;
        }
        case 4: {
          const char *got = STPremove(pool.p, s.c_str());
          if (e && e->value) {
            EXPECT_EQ(got, copies[s]);
            e->value = 0;
          } else {
            EXPECT_EQ(got, nullptr);
          }
          break;
        }
        case 5:
          EXPECT_EQ(STPget(pool.p, s.c_str()), e ? e->value : 0) << s;
          break;
        case 6: {
          if (rng() % 4) break;
          STPremoveValue(pool.p, v);
          std::map<int, Entry *> first;  // chain -> newest entry holding v
          for (Entry &m : model) {
            if (m.value != v) continue;
            Entry *&f = first[chainOf(m.s)];
            if (!f || m.age > f->age) f = &m;
          }
          for (auto &[chain, m] : first) m->value = 0;
          break;
        }
        case 7: {
          if (rng() % 50 == 0) {
            STPclear(pool.p);
            model.clear();
            copies.clear();
            break;
          }
          std::vector<const Entry *> order;
          for (const Entry &m : model) order.push_back(&m);
          std::sort(order.begin(), order.end(), [&](const Entry *a, const Entry *b) {
            int ca = chainOf(a->s), cb = chainOf(b->s);
            return ca != cb ? ca < cb : a->age > b->age;
          });
          Seen expected;
          for (const Entry *m : order) expected.emplace_back(m->s, m->value);
          ASSERT_EQ(walk(pool.p), expected) << "step " << step;
          break;
        }
      }
    }
  }
}

}  // namespace
