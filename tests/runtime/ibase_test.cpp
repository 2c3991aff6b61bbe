/*
** ibase_test.cpp
** The keyed record file: format, lookups, both insertion modes, free space
** and damaged files.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bio.h"
#include "err.h"
#include "ibase.h"
#include "ilist.h"
#include "kit.h"
#include "os.h"

namespace {

time_t fixedClock(void) { return 0x12345678; }

uint32_t be32(const std::string &s, size_t at) {
  return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
         (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

void putBe32(std::string &s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) s[at + i] = char(v >> (24 - 8 * i));
}

std::string keyOf(int i) {
  // Keys with high bytes too, so that the hash's sign extension matters.
  char buf[32];
  std::snprintf(buf, sizeof buf, "k%06d", i);
  std::string k = buf;
  if (i % 3 == 0) k += "\xe9\x80";
  if (i % 5 == 0) k = "\xff" + k;
  return k;
}

std::string valueOf(int i) { return std::string(static_cast<size_t>(i % 37), char('A' + i % 26)) + std::to_string(i); }

class Ibase : public kit::SandboxTest {
 protected:
  void SetUp() override {
    kit::SandboxTest::SetUp();
    IBASEsetClock(fixedClock);
  }
  void TearDown() override { IBASEsetClock(nullptr); }

  std::string getString(IBASE *ib, const std::string &key, long *result = nullptr) {
    char *data = nullptr;
    long n = IBASEget(ib, key.data(), static_cast<int>(key.size()), &data, nullptr, nullptr);
    if (result) *result = n;
    std::string s = n >= 0 && data ? std::string(data, static_cast<size_t>(n)) : std::string("<none>");
    OSfree(data);
    return s;
  }

  // A small file with known keys: "alpha" -> "one", "beta" inline (5, 7),
  // "gamma" without data. Returns its path.
  std::string smallFile(long expected = 100) {
    std::string path = tmp.file("small.ib");
    IBASE *ib = IBASEcreate(path.c_str(), 1, expected, 1);
    EXPECT_NE(ib, nullptr);
    EXPECT_EQ(IBASEput(ib, "alpha", 0, "one", 3, 0, 0), 0);
    EXPECT_EQ(IBASEput(ib, "beta", 0, nullptr, 0, 5, 7), 0);
    EXPECT_EQ(IBASEput(ib, "gamma", 0, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(IBASEclose(ib), 0);
    return path;
  }
};

TEST_F(Ibase, KeyOrder) {
  struct {
    std::string a, b;
    int sign;
  } cases[] = {
      {"ab", "abc", -1}, {"abc", "ab", 1}, {"ab", "ab", 0}, {"", "a", -1}, {"", "", 0},
      {"\x80", "a", 1},  {"a\xff", "a\x01", 1}, {"b", "abc", 1},
  };
  for (const auto &c : cases) {
    int r = IBASEcompareKeys(c.a.data(), int(c.a.size()), c.b.data(), int(c.b.size()));
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

// Values worked out by hand from the hash's definition: the masked top byte
// is shifted down as an unsigned word. A sign-copying shift would give 16,
// 229 and 158 for the first three keys over 266 buckets.
TEST_F(Ibase, HashValues) {
  struct {
    std::string key;
    uint32_t b266, b16000, b2g;
  } cases[] = {
      {"", 15, 281, 281},
      {"a", 12, 10418, 11914418},
      {"abc", 235, 3179, 9891179},
      {"hello world", 258, 682, 57712682},
      {"\x80", 213, 1371, 2131781723},
      {"\xff\xfe", 97, 5699, 12341699},
      {"caf\xe9", 28, 956, 1772773308},
  };
  for (const auto &c : cases) {
    const char *k = c.key.data();
    int n = int(c.key.size());
    EXPECT_EQ(IBASEhash(k, n, 266, 1), c.b266) << c.key;
    EXPECT_EQ(IBASEhash(k, n, 16000, 1), c.b16000) << c.key;
    EXPECT_EQ(IBASEhash(k, n, 1u << 31, 1), c.b2g) << c.key;
    EXPECT_EQ(IBASEhash(k, n, 1, 1), 0u);
  }
  // The short variant looks at 16 bytes only.
  std::string a = "0123456789abcdefXXXX", b = "0123456789abcdefYY";
  EXPECT_EQ(IBASEhash(a.data(), int(a.size()), 1u << 31, IBASE_SHORT_HASH),
            IBASEhash(b.data(), int(b.size()), 1u << 31, IBASE_SHORT_HASH));
  EXPECT_NE(IBASEhash(a.data(), int(a.size()), 1u << 31, 1), IBASEhash(b.data(), int(b.size()), 1u << 31, 1));
}

TEST_F(Ibase, BucketCountFromTheExpectedCount) {
  struct {
    long expected;
    uint32_t buckets;
  } cases[] = {{100, 6}, {1000000, 16000}, {0, 266}, {-3, 266}, {14, 1}, {30, 2}, {240000, 16000}, {239999, 15999}};
  for (const auto &c : cases) {
    std::string path = tmp.file("b" + std::to_string(c.expected));
    IBASE *ib = IBASEcreate(path.c_str(), 1, c.expected, 1);
    ASSERT_NE(ib, nullptr);
    EXPECT_EQ(ib->bucketCount, c.buckets) << c.expected;
    ASSERT_EQ(IBASEclose(ib), 0);
    std::string file = kit::readFile(path);
    EXPECT_EQ(file.size(), 88u + 4 * c.buckets);
    EXPECT_EQ(be32(file, 16), c.buckets);
  }
}

TEST_F(Ibase, HeaderAndRecordBytes) {
  std::string path = smallFile(100);
  std::string f = kit::readFile(path);
  ASSERT_GE(f.size(), 88u + 24);
  EXPECT_EQ(f.substr(0, 8), "IBASE***");
  EXPECT_EQ(be32(f, 8), 0x00010604u);
  EXPECT_EQ(be32(f, 12), 0x12345678u);
  EXPECT_EQ(be32(f, 16), 6u);
  EXPECT_EQ(be32(f, 20), 3u);
  EXPECT_EQ(be32(f, 24), 5u);
  EXPECT_EQ(be32(f, 28), 1u);
  EXPECT_EQ(f.substr(32, 56), std::string(56, '\xa5'));
  // The first record follows the table: "alpha" with its data behind the key.
  size_t r = 88 + 4 * 6;
  EXPECT_EQ(be32(f, 88 + 4 * IBASEhash("alpha", 5, 6, 1)), r);
  EXPECT_EQ(be32(f, r), r + 20 + 5);
  EXPECT_EQ(be32(f, r + 4), 3u);
  EXPECT_EQ(be32(f, r + 8), 5u);
  EXPECT_EQ(f.substr(r + 20, 8), "alphaone");
  // "beta" holds B with the top bit set first, then A.
  size_t beta = r + 28;
  EXPECT_EQ(f.substr(beta + 20, 4), "beta");
  EXPECT_EQ(be32(f, beta), 0x80000007u);
  EXPECT_EQ(be32(f, beta + 4), 5u);
  // The same puts give the same bytes.
  EXPECT_EQ(kit::readFile(smallFile(100)), f);
}

TEST_F(Ibase, InlineNoDataAndMissingKeys) {
  IBASE *ib = IBASEopen(smallFile().c_str(), 1);
  ASSERT_NE(ib, nullptr);
  intptr_t a = -1, b = -1;
  char *data = reinterpret_cast<char *>(1);
  EXPECT_EQ(IBASEget(ib, "beta", 0, &data, &a, &b), -3);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 7);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(IBASEget(ib, "gamma", 0, &data, &a, &b), -4);
  EXPECT_EQ(IBASEget(ib, "delta", 0, &data, &a, &b), -1);
  EXPECT_EQ(IBASEgetError(), IBASE_ERR_NOT_FOUND);
  EXPECT_EQ(IBASEget(ib, "alph", 0, &data, &a, &b), -1);
  EXPECT_EQ(IBASEget(ib, "alphab", 0, &data, &a, &b), -1);
  long n = 0;
  EXPECT_EQ(getString(ib, "alpha", &n), "one");
  EXPECT_EQ(n, 3);
  EXPECT_EQ(IBASEput(ib, "x", 0, "y", 1, 0, 0), -1);
  EXPECT_EQ(IBASEgetError(), IBASE_ERR_NOT_WRITABLE);

  std::string dumped = tmp.file("dump.txt");
  FILE *out = std::fopen(dumped.c_str(), "w");
  EXPECT_EQ(IBASEdumpKeys(ib, out), 0);
  std::fclose(out);
  EXPECT_EQ(kit::readFile(dumped), "gamma\n");
  IBASEcloseReadOnly(ib);
}

TEST_F(Ibase, GetListInPiecesOf32767) {
  std::string path = tmp.file("big.ib");
  std::string big(70000, '\0');
  for (size_t i = 0; i < big.size(); i++) big[i] = char(i * 7 + i / 251);
  IBASE *w = IBASEcreate(path.c_str(), 1, 10, 1);
  ASSERT_EQ(IBASEput(w, "big", 0, big.data(), long(big.size()), 0, 0), 0);
  ASSERT_EQ(IBASEput(w, "inline", 0, nullptr, 0, 1, 2), 0);
  ASSERT_EQ(IBASEclose(w), 0);

  IBASE *ib = IBASEopen(path.c_str(), 1);
  ASSERT_NE(ib, nullptr);
  ILIST *list = ILISTnew(0, 1, nullptr, nullptr);
  EXPECT_EQ(IBASEgetList(ib, "big", 0, list, nullptr, nullptr), 70000);
  ASSERT_EQ(ILISTcount(list), 3);
  std::vector<int> lengths;
  std::string joined;
  for (int i = 1; i <= 3; i++) {
    auto *chunk = reinterpret_cast<IbaseChunk *>(ILISTgetAt(list, i));
    lengths.push_back(chunk->length);
    joined.append(chunk->data, size_t(chunk->length));
    OSfree(chunk);
  }
  ILISTclear(list);
  EXPECT_EQ(lengths, (std::vector<int>{32767, 32767, 4466}));
  EXPECT_TRUE(joined == big);
  intptr_t a = 0, b = 0;
  EXPECT_EQ(IBASEgetList(ib, "inline", 0, list, &a, &b), -3);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(IBASEgetList(ib, "none", 0, list, &a, &b), -1);
  EXPECT_EQ(IBASEgetList(ib, "big", 0, nullptr, &a, &b), -2);
  EXPECT_EQ(ILISTcount(list), 0);
  ILISTdestroy(list);
  IBASEcloseReadOnly(ib);
}

// 10,000 keys in each mode, in a one-bucket file (one deep tree per mode)
// and a many-bucket file, read back through a fresh open. One test per
// file, so that they can run side by side: the one-bucket appended file is
// a single chain of 10,000 records, and every lookup walks it.
struct RoundTripCase {
  const char *name;
  int insertMode;
  long expected;
};

class IbaseRoundTrip : public Ibase, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(IbaseRoundTrip, TenThousandKeys) {
  const int n = 10000;
  const RoundTripCase &c = GetParam();
  std::mt19937 rng(7);
  std::vector<std::string> keys;
  for (int i = 0; i < n; i++) keys.push_back(keyOf(i));
  if (c.insertMode == 0) {
    // Append mode is right only for ascending keys.
    std::sort(keys.begin(), keys.end(), [](const std::string &x, const std::string &y) {
      return IBASEcompareKeys(x.data(), int(x.size()), y.data(), int(y.size())) < 0;
    });
  } else {
    std::shuffle(keys.begin(), keys.end(), rng);
  }
  std::string path = tmp.file(c.name);
  IBASE *w = IBASEcreate(path.c_str(), 1, c.expected, c.insertMode);
  ASSERT_NE(w, nullptr);
  for (int i = 0; i < n; i++) {
    const std::string &k = keys[size_t(i)];
    if (i % 10 == 9) {
      ASSERT_EQ(IBASEput(w, k.data(), int(k.size()), nullptr, 0, i, i + 1), 0);
    } else {
      std::string v = valueOf(i);
      ASSERT_EQ(IBASEput(w, k.data(), int(k.size()), v.data(), long(v.size()), 0, 0), 0);
    }
  }
  ASSERT_EQ(IBASEclose(w), 0) << c.name;
  IBASE *r = IBASEopen(path.c_str(), 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->records, uint32_t(n));
  for (int i = 0; i < n; i++) {
    const std::string &k = keys[size_t(i)];
    if (i % 10 == 9) {
      intptr_t a = 0, b = 0;
      ASSERT_EQ(IBASEget(r, k.data(), int(k.size()), nullptr, &a, &b), -3) << c.name << " " << i;
      EXPECT_EQ(a, i);
      EXPECT_EQ(b, i + 1);
    } else {
      ASSERT_EQ(getString(r, k), valueOf(i)) << c.name << " " << i;
    }
  }
  EXPECT_EQ(getString(r, "k"), "<none>");
  EXPECT_EQ(getString(r, "k0000001"), "<none>");
  IBASEcloseReadOnly(r);
}

INSTANTIATE_TEST_SUITE_P(Modes, IbaseRoundTrip,
                         ::testing::Values(RoundTripCase{"replace_one", 1, 1}, RoundTripCase{"replace_many", 1, 150000},
                                           RoundTripCase{"append_one", 0, 1}, RoundTripCase{"append_many", 0, 150000}),
                         [](const ::testing::TestParamInfo<RoundTripCase> &p) { return std::string(p.param.name); });

TEST_F(Ibase, ReplaceModeReusesFreeSpace) {
  std::string path = tmp.file("free.ib");
  IBASE *w = IBASEcreate(path.c_str(), 1, 10, 1);
  ASSERT_NE(w, nullptr);
  std::string v100(100, '1'), v300(300, '3'), v60(60, '6'), v80(80, '8');
  ASSERT_EQ(IBASEput(w, "one", 0, v100.data(), 100, 0, 0), 0);
  ASSERT_EQ(IBASEput(w, "two", 0, v100.data(), 100, 0, 0), 0);
  long sizeBefore = w->bio->size;
  ASSERT_EQ(IBASEput(w, "one", 0, v300.data(), 300, 0, 0), 0);  // frees its 100 bytes, grows the file
  EXPECT_EQ(w->bio->size, sizeBefore + 300);
  long grown = w->bio->size;
  ASSERT_EQ(IBASEput(w, "two", 0, v60.data(), 60, 0, 0), 0);  // shrinks in place, 40 bytes freed
  EXPECT_EQ(w->bio->size, grown);
  // 80 bytes no longer fit in "two"'s 60: the first fitting free area, the
  // old 100 bytes of "one", takes them; the file does not grow.
  ASSERT_EQ(IBASEput(w, "two", 0, v80.data(), 80, 0, 0), 0);
  EXPECT_EQ(w->bio->size, grown);
  IbaseRecord rec;
  ASSERT_GT(IBASEfind(w, "two", 3, &rec), 0);
  EXPECT_EQ(rec.data, uint32_t(88 + 4 * 1 + 20 + 3));  // where "one" first kept its data
  // An inline value gives the area back; a later value of the same size fits.
  ASSERT_EQ(IBASEput(w, "one", 0, nullptr, 0, 9, 9), 0);
  ASSERT_EQ(IBASEput(w, "two", 0, v300.data(), 300, 0, 0), 0);
  EXPECT_EQ(w->bio->size, grown);
  EXPECT_EQ(w->records, 2u);
  ASSERT_EQ(IBASEclose(w), 0);
  IBASE *r = IBASEopen(path.c_str(), 1);
  EXPECT_EQ(getString(r, "two"), v300);
  intptr_t a = 0, b = 0;
  EXPECT_EQ(IBASEget(r, "one", 0, nullptr, &a, &b), -3);
  EXPECT_EQ(a, 9);
  IBASEcloseReadOnly(r);
}

TEST_F(Ibase, ReservedAreaGivesTheFileItsLength) {
  std::string path = tmp.file("res.ib");
  IBASE *w = IBASEcreate(path.c_str(), 1, 10, 1);
  ASSERT_EQ(IBASEput(w, "r", 0, nullptr, 5000, 0, 0), 0);
  ASSERT_EQ(IBASEclose(w), 0);
  EXPECT_EQ(kit::readFile(path).size(), 88u + 4 + 20 + 1 + 5000);
  IBASE *r = IBASEopen(path.c_str(), 1);
  long n = 0;
  EXPECT_EQ(getString(r, "r", &n), std::string(5000, '\0'));
  IBASEcloseReadOnly(r);
}

// Lays out one record by hand: its five words, then its key.
void putRecord(std::string &f, size_t at, uint32_t data, uint32_t length, const std::string &key,
               uint32_t left, uint32_t right) {
  if (f.size() < at + 20 + key.size()) f.resize(at + 20 + key.size(), '\0');
  putBe32(f, at, data);
  putBe32(f, at + 4, length);
  putBe32(f, at + 8, uint32_t(key.size()));
  putBe32(f, at + 12, left);
  putBe32(f, at + 16, right);
  f.replace(at + 20, key.size(), key);
}

std::string header(uint32_t version, uint32_t buckets, uint32_t records, uint32_t longest, uint32_t variant) {
  std::string f(88, '\xa5');
  f.replace(0, 8, "IBASE***");
  putBe32(f, 8, version);
  putBe32(f, 12, 0);
  putBe32(f, 16, buckets);
  putBe32(f, 20, records);
  putBe32(f, 24, longest);
  putBe32(f, 28, variant);
  return f;
}

// A file laid out by hand from the format, not by the writer: three buckets
// of the 16-byte hash variant, data stored apart from the records, trees
// with left and right links. The buckets were worked out by hand from the
// hash's definition. A reader that hashed the whole key would look for the
// two long keys in buckets 2 and 0, one that took bytes unsigned would look
// for "\xe9t\xe9" and "\xff\x80" in bucket 0.
TEST_F(Ibase, ReadsAFileLaidOutByHand) {
  const std::string tail1 = "0123456789abcdefTAIL1", tail2 = "0123456789abcdefTAIL2";
  std::string f = header(0x00010602, 3, 10, 21, IBASE_SHORT_HASH);
  f.resize(100, '\0');
  putBe32(f, 88, 124);  // bucket 0: pear < kiwi on its left
  putBe32(f, 92, 172);  // bucket 1: apple, tail1 on its left (tail2 right of it), zebra on its right
  putBe32(f, 96, 304);  // bucket 2: mango, fig on its left, \xe9t\xe9 right, then \xff\x80
  f += "apple data";              // 100..109
  f += "tail one";                // 110..117
  f += std::string("ab\0cd", 5);  // 118..122
  putRecord(f, 124, 0, 0, "pear", 148, 0);
  putRecord(f, 148, 0x80000007, 42, "kiwi", 0, 0);
  putRecord(f, 172, 100, 10, "apple", 222, 197);
  putRecord(f, 197, 0, 0, "zebra", 0, 0);
  putRecord(f, 222, 110, 8, tail1, 0, 263);
  putRecord(f, 263, 118, 5, tail2, 0, 0);
  putRecord(f, 304, 329, 4, "mango", 333, 356);
  f += "MANG";  // 329..332, behind mango's key
  putRecord(f, 333, 0xFFFFFFFF, 0x12345678, "fig", 0, 0);
  putRecord(f, 356, 0, 0, "\xe9t\xe9", 0, 379);
  putRecord(f, 379, 100, 10, "\xff\x80", 0, 0);
  ASSERT_EQ(f.size(), 401u);
  std::string path = tmp.write("hand.ib", f);

  IBASE *ib = IBASEopen(path.c_str(), 1);
  ASSERT_NE(ib, nullptr);
  EXPECT_EQ(ib->bucketCount, 3u);
  EXPECT_EQ(ib->variant, IBASE_SHORT_HASH);
  struct {
    std::string key;
    long result;
    std::string data;  // for a result of 0 or more
    intptr_t a, b;     // for -3
  } cases[] = {
      {"pear", -4, "", 0, 0},
      {"kiwi", -3, "", 42, 7},
      {"apple", 10, "apple data", 0, 0},
      {"zebra", -4, "", 0, 0},
      {tail1, 8, "tail one", 0, 0},
      {tail2, 5, std::string("ab\0cd", 5), 0, 0},
      {"mango", 4, "MANG", 0, 0},
      {"fig", -3, "", 0x12345678, 0x7FFFFFFF},
      {"\xe9t\xe9", -4, "", 0, 0},
      {"\xff\x80", 10, "apple data", 0, 0},
      // Misses along each tree: prefixes, extensions, and a key sharing
      // the hashed 16 bytes.
      {"pea", -1, "", 0, 0},
      {"kiwis", -1, "", 0, 0},
      {"appl", -1, "", 0, 0},
      {"0123456789abcdef", -1, "", 0, 0},
      {"0123456789abcdefTAIL3", -1, "", 0, 0},
      {"zz", -1, "", 0, 0},
      {"\xff", -1, "", 0, 0},
  };
  for (const auto &c : cases) {
    char *data = nullptr;
    intptr_t a = -7, b = -7;
    IBASEclearError();
    long r = IBASEget(ib, c.key.data(), int(c.key.size()), &data, &a, &b);
    EXPECT_EQ(r, c.result) << c.key;
    if (c.result >= 0) {
      ASSERT_NE(data, nullptr) << c.key;
      EXPECT_EQ(std::string(data, size_t(r)), c.data) << c.key;
    } else {
      EXPECT_EQ(data, nullptr) << c.key;
    }
    if (c.result == -3) {
      EXPECT_EQ(a, c.a) << c.key;
      EXPECT_EQ(b, c.b) << c.key;
    }
    if (c.result == -1) {
      EXPECT_EQ(IBASEgetError(), IBASE_ERR_NOT_FOUND) << c.key;
    }
    OSfree(data);
  }
  // Bucket by bucket, in key order within each: the keys without data.
  std::string dumped = tmp.file("hand.txt");
  FILE *out = std::fopen(dumped.c_str(), "w");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(IBASEdumpKeys(ib, out), 0);
  std::fclose(out);
  EXPECT_EQ(kit::readFile(dumped), "pear\nzebra\n\xe9t\xe9\n");
  IBASEcloseReadOnly(ib);
}

// The writer's bytes, worked out by hand: one bucket, so the tree alone
// decides where each record is linked; a replaced value that no longer fits
// moves to the end of the file (its old 2 bytes are too few to keep free).
TEST_F(Ibase, WritesTheBytesLaidOutByHand) {
  std::string path = tmp.file("w.ib");
  IBASE *w = IBASEcreate(path.c_str(), 1, 15, 1);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(IBASEput(w, "m", 1, "MM", 2, 0, 0), 0);
  ASSERT_EQ(IBASEput(w, "c", 1, nullptr, 0, 5, 6), 0);
  ASSERT_EQ(IBASEput(w, "t", 1, nullptr, 0, 0, 0), 0);
  ASSERT_EQ(IBASEput(w, "a", 1, "A", 1, 0, 0), 0);
  ASSERT_EQ(IBASEput(w, "m", 1, "XYZ", 3, 0, 0), 0);
  ASSERT_EQ(IBASEclose(w), 0);

  std::string want = header(0x00010604, 1, 4, 1, 1);
  putBe32(want, 12, 0x12345678);
  want.resize(92, '\0');
  putBe32(want, 88, 92);
  putRecord(want, 92, 179, 3, "m", 115, 136);  // first at 113 with 2 bytes "MM"
  want += "MM";                                 // 113..114, left behind
  putRecord(want, 115, 0x80000006, 5, "c", 157, 0);
  putRecord(want, 136, 0, 0, "t", 0, 0);
  putRecord(want, 157, 178, 1, "a", 0, 0);
  want += "A";    // 178
  want += "XYZ";  // 179..181
  EXPECT_EQ(kit::readFile(path), want);
}

TEST_F(Ibase, MagicAndVersionChecks) {
  std::string good = kit::readFile(smallFile());
  struct {
    const char *what;
    size_t at;
    uint32_t word;  // replaces the word at offset at
    int checked;    // code of a checked open, 0: opens
  } cases[] = {
      {"version 0x00010600", 8, 0x00010600, 0},  {"version 0x00010604", 8, 0x00010604, 0},
      {"version 0x00010605", 8, 0x00010605, 13}, {"version 0x00010704", 8, 0x00010704, 13},
      {"version 0x00020604", 8, 0x00020604, 13}, {"byte 8 not 0", 8, 0x01010604, 3},
      {"magic", 0, 0x58424153, 3},
  };
  for (const auto &c : cases) {
    std::string f = good;
    putBe32(f, c.at, c.word);
    std::string path = tmp.write("m.ib", f);
    IBASEclearError();
    IBASE *ib = IBASEopen(path.c_str(), 1);
    if (c.checked == 0) {
      ASSERT_NE(ib, nullptr) << c.what;
      IBASEcloseReadOnly(ib);
    } else {
      EXPECT_EQ(ib, nullptr) << c.what;
      EXPECT_EQ(IBASEgetError(), c.checked) << c.what;
    }
    IBASE *unchecked = IBASEopenNoCheck(path.c_str());
    ASSERT_NE(unchecked, nullptr) << c.what;
    EXPECT_EQ(getString(unchecked, "alpha"), "one");
    IBASEcloseReadOnly(unchecked);
  }
  EXPECT_EQ(IBASEopen("missing.ib", 1), nullptr);
  EXPECT_EQ(IBASEgetError(), IBASE_ERR_READ);
  EXPECT_EQ(IBASEcreate(tmp.file("x").c_str(), 2, 10, 1), nullptr);
  EXPECT_EQ(IBASEgetError(), IBASE_ERR_MODE);
  IBASE *viaCreate = IBASEcreate(tmp.write("m.ib", good).c_str(), 0, 10, 1);
  ASSERT_NE(viaCreate, nullptr);
  EXPECT_EQ(viaCreate->mode, 0);
  IBASEcloseReadOnly(viaCreate);
}

// Damaged files fail with code 5, never read outside the file, never take
// memory for lengths the file cannot hold and never loop.
TEST_F(Ibase, DamagedFilesFailCleanly) {
  std::string good = kit::readFile(smallFile(1));  // one bucket: every key in one tree
  const size_t table = 88, alpha = 92, beta = alpha + 28, gamma = beta + 24;
  ASSERT_EQ(be32(good, table), alpha);
  ASSERT_EQ(good.substr(gamma + 20, 5), "gamma");
  struct {
    const char *what;
    size_t cut;       // 0: keep the length
    size_t at;        // word to replace, 0: none
    uint32_t word;
    bool opens;
    const char *key;  // looked up when the file opens
    long result;      // of IBASEget
    int code;         // error code after the lookup
  } cases[] = {
      {"header cut", 40, 0, 0, false, nullptr, 0, 5},
      {"table cut", 90, 0, 0, false, nullptr, 0, 5},
      {"huge bucket count", 0, 16, 0x7FFFFFFF, false, nullptr, 0, 5},
      {"zero bucket count", 0, 16, 0, false, nullptr, 0, 5},
      {"inside the first record", alpha + 10, 0, 0, true, "alpha", -1, 5},
      {"inside the data", alpha + 26, 0, 0, true, "alpha", -2, 5},
      {"root beyond the end", 0, table, 0x00FFFFFF, true, "alpha", -1, 5},
      {"root inside the table", 0, table, 40, true, "alpha", -1, 5},
      {"huge data length", 0, alpha + 4, 0xFFFFFFF0, true, "alpha", -2, 5},
      {"huge data offset", 0, alpha, 0x7FFFFFF0, true, "alpha", -2, 5},
      // Only the bytes that decide the order are read: the key is not found.
      {"huge key length", 0, alpha + 8, 0xFFFFFFFF, true, "alpha", -1, 1},
      {"right link to itself", 0, alpha + 16, uint32_t(alpha), true, "beta", -1, 5},
      {"left link loops back", 0, gamma + 12, uint32_t(alpha), true, "gaa", -1, 5},
      {"record count 0", 0, 20, 0, true, "alpha", -1, 5},
  };
  for (const auto &c : cases) {
    std::string f = good;
    if (c.at) putBe32(f, c.at, c.word);
    if (c.cut) f.resize(c.cut);
    std::string path = tmp.write("bad.ib", f);
    IBASEclearError();
    IBASE *ib = IBASEopenNoCheck(path.c_str());
    if (!c.opens) {
      EXPECT_EQ(ib, nullptr) << c.what;
      EXPECT_EQ(IBASEgetError(), c.code) << c.what;
      continue;
    }
    ASSERT_NE(ib, nullptr) << c.what;
    char *data = nullptr;
    EXPECT_EQ(IBASEget(ib, c.key, 0, &data, nullptr, nullptr), c.result) << c.what;
    EXPECT_EQ(data, nullptr) << c.what;
    EXPECT_EQ(IBASEgetError(), c.code) << c.what;
    ILIST *list = ILISTnew(0, 1, nullptr, nullptr);
    EXPECT_EQ(IBASEgetList(ib, c.key, 0, list, nullptr, nullptr), c.result) << c.what;
    EXPECT_EQ(ILISTcount(list), 0) << c.what;
    ILISTdestroy(list);
    FILE *null = std::fopen("/dev/null", "w");
    IBASEdumpKeys(ib, null);  // must end, whatever it answers
    std::fclose(null);
    IBASEcloseReadOnly(ib);
  }
}

TEST_F(Ibase, LoopingTreeEndsTheDump) {
  std::string f = kit::readFile(smallFile(1));
  putBe32(f, 92 + 12, 92);  // alpha's left link points at alpha
  IBASE *ib = IBASEopenNoCheck(tmp.write("loop.ib", f).c_str());
  ASSERT_NE(ib, nullptr);
  FILE *null = std::fopen("/dev/null", "w");
  EXPECT_EQ(IBASEdumpKeys(ib, null), -1);
  std::fclose(null);
  EXPECT_EQ(IBASEgetError(), IBASE_ERR_READ);
  IBASEcloseReadOnly(ib);
}

TEST_F(Ibase, SharedPoolLivesWithTheOpenFiles) {
  std::string path = smallFile();
  IBASE *a = IBASEopen(path.c_str(), 1);
  IBASE *b = IBASEopen(path.c_str(), 1);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->bio->pool, b->bio->pool);
  EXPECT_EQ(a->bio->pool->blockSize, 4096);
  EXPECT_EQ(a->bio->pool->count, 24);
  IBASEcloseReadOnly(a);
  EXPECT_EQ(getString(b, "alpha"), "one");
  IBASEcloseReadOnly(b);
  EXPECT_EQ(BIOopenHandles(), 0);
}

TEST_F(Ibase, RemoveDeletesTheFile) {
  std::string path = smallFile();
  IBASE *ib = IBASEopen(path.c_str(), 1);
  EXPECT_EQ(IBASEremove(ib), 0);
  EXPECT_FALSE(kit::exists(path));
  EXPECT_EQ(IBASEremove(ib), -1);
  EXPECT_EQ(IBASEgetError(), IBASE_ERR_REMOVE);
  IBASEcloseReadOnly(ib);
}

// A file opened by a relative name is the one removed, wherever the
// working directory has gone since; a namesake there stays.
TEST_F(Ibase, RemoveAfterAChangeOfDirectory) {
  std::string good = kit::readFile(smallFile());
  std::string opened = tmp.write("work/rel.ib", good);
  ASSERT_EQ(opened, work + "/rel.ib");
  IBASE *ib = IBASEopen("rel.ib", 1);
  ASSERT_NE(ib, nullptr);
  std::string namesake = tmp.write("elsewhere/rel.ib", good);
  env.chdir(tmp.file("elsewhere"));
  EXPECT_EQ(IBASEremove(ib), 0);
  EXPECT_FALSE(kit::exists(opened));
  EXPECT_TRUE(kit::exists(namesake));
  IBASEcloseReadOnly(ib);
}

TEST_F(Ibase, MissingKeyBufferIsReported) {
  static std::vector<int> reported;
  ERRsetHandler(nullptr, [](void *, const char *, const char *, int number) {
    if (number) reported.push_back(number);
  }, nullptr);
  IBASE *ib = IBASEopen(smallFile().c_str(), 1);
  ASSERT_NE(ib, nullptr);
  OSfailAllocation(1);
  EXPECT_EQ(IBASEget(ib, "alpha", 0, nullptr, nullptr, nullptr), -1);
  OSfailAllocation(0);
  EXPECT_EQ(reported, std::vector<int>{8000});
  EXPECT_EQ(getString(ib, "alpha"), "one");
  IBASEcloseReadOnly(ib);
  ERRsetHandler(nullptr, nullptr, nullptr);
}

}  // namespace

namespace {

TEST_F(Ibase, ReservedPoolServesEveryKeyAndLastsWhileFilesAreOpen) {
  EXPECT_EQ(IBASEreservePool(100), -1);  // no file open: no pool
  std::string path = tmp.file("many.ib");
  IBASE *w = IBASEcreate(path.c_str(), 1, 3000, 1);
  ASSERT_NE(w, nullptr);
  for (int i = 0; i < 3000; i++) {
    std::string k = keyOf(i), v = valueOf(i);
    ASSERT_EQ(IBASEput(w, k.data(), static_cast<int>(k.size()), v.data(), static_cast<long>(v.size()), 0, 0), 0);
  }
  ASSERT_EQ(IBASEclose(w), 0);
  IBASE *ib = IBASEopen(path.c_str(), 1);
  ASSERT_NE(ib, nullptr);
  EXPECT_EQ(IBASEreservePool(64), 0);
  EXPECT_EQ(IBASEreservePool(10), 0);  // never shrinks
  for (int pass = 0; pass < 2; pass++)
    for (int i = 0; i < 3000; i += 7) ASSERT_EQ(getString(ib, keyOf(i)), valueOf(i)) << i;
  IBASEcloseReadOnly(ib);
  EXPECT_EQ(IBASEreservePool(100), -1);
}

}  // namespace
