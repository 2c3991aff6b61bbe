/*
** falloc_test.cpp
** Arenas: rounding, block and large-piece paths, clear and reset, block
** sizes changed between fills, bad magic words, allocation failures and a
** randomised fill-and-check run.
*/
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "falloc.h"
#include "pool_capture.h"

namespace {

using poolkit::ReportTest;

char *bytes(void *p) { return static_cast<char *>(p); }

struct Arena {
  Arena() : a(FALLOCnew()) {}
  ~Arena() { FALLOCdestroy(a); }
  FallocArena *a;
};

TEST(Falloc, NewArenaIsEmptyWithTheDefaultBlockSize) {
  Arena arena;
  ASSERT_NE(arena.a, nullptr);
  EXPECT_EQ(arena.a->magic, 47825);
  EXPECT_EQ(arena.a->blockSize, 4084);
  EXPECT_EQ(arena.a->current, -1);
  EXPECT_EQ(arena.a->blockCount, 0);
  EXPECT_EQ(arena.a->bytesLeft, 0);
  EXPECT_EQ(arena.a->total, 0);
}

TEST(Falloc, PiecesAreRoundedUpToEightBytes) {
  struct Case {
    size_t n;
    ptrdiff_t taken;
  } cases[] = {{0, 0}, {1, 8}, {7, 8}, {8, 8}, {9, 16}, {15, 16}, {100, 104}, {4064, 4064}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.n);
    Arena arena;
    char *first = bytes(FALLOCalloc(arena.a, 1, 0));
    char *piece = bytes(FALLOCalloc(arena.a, c.n, 0));
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece, first + 8);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(piece) % 8, 0u);
    EXPECT_EQ(arena.a->bytesLeft, 4084 - 8 - c.taken);
    EXPECT_EQ(bytes(FALLOCalloc(arena.a, 1, 0)), piece + c.taken);
  }
}

TEST(Falloc, EmptyRequestOnAFreshArenaGivesARealAddress) {
  Arena arena;
  void *p = FALLOCalloc(arena.a, 0, 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(arena.a->current, 0);
  EXPECT_EQ(FALLOCalloc(arena.a, 8, 0), p);  // nothing was taken
}

// With block size 256: where a sequence of requests lands.
TEST(Falloc, BlockAndLargePiecePaths) {
  Arena arena;
  FALLOCsetBlockSize(arena.a, 256);
  char *a = bytes(FALLOCalloc(arena.a, 100, 0));  // block 0, 104 taken
  char *b = bytes(FALLOCalloc(arena.a, 100, 0));  // block 0, 208 taken
  EXPECT_EQ(b, a + 104);
  EXPECT_EQ(arena.a->bytesLeft, 48);

  // Larger than the block size: a piece of its own, the block untouched.
  char *big = bytes(FALLOCalloc(arena.a, 257, 0));
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(arena.a->largeCount, 1);
  EXPECT_EQ(arena.a->bytesLeft, 48);
  EXPECT_EQ(arena.a->current, 0);
  EXPECT_EQ(arena.a->total, 256 + 264);
  std::memset(big, 'x', 264);

  // Does not fit in the 48 left: next block, the rest abandoned.
  char *c = bytes(FALLOCalloc(arena.a, 56, 0));
  EXPECT_EQ(arena.a->current, 1);
  EXPECT_EQ(arena.a->bytesLeft, 200);
  EXPECT_TRUE(c < a || c >= a + 256);

  // Exactly the block size takes a whole fresh block.
  char *whole = bytes(FALLOCalloc(arena.a, 256, 0));
  EXPECT_EQ(arena.a->current, 2);
  EXPECT_EQ(arena.a->bytesLeft, 0);
  EXPECT_EQ(arena.a->blockCount, 3);
  EXPECT_EQ(arena.a->blocks[2].data, whole);
  std::memset(whole, 'y', 256);
  EXPECT_EQ(arena.a->total, 3 * 256 + 264);
}

TEST(Falloc, ClearHandsOutTheSameBlocksInTheSameOrder) {
  Arena arena;
  FALLOCsetBlockSize(arena.a, 64);
  const size_t sizes[] = {10, 30, 40, 64, 3, 200, 17, 64, 1};
  std::vector<void *> first, second;
  for (size_t n : sizes) first.push_back(FALLOCalloc(arena.a, n, 0));
  int blocks = arena.a->blockCount;
  FALLOCclear(arena.a);
  EXPECT_EQ(arena.a->current, -1);
  EXPECT_EQ(arena.a->largeCount, 0);
  EXPECT_EQ(arena.a->total, 0);
  for (size_t n : sizes) second.push_back(FALLOCalloc(arena.a, n, 0));
  EXPECT_EQ(arena.a->blockCount, blocks);
  EXPECT_EQ(arena.a->total, 200);  // only the large piece is new
  for (size_t i = 0; i < first.size(); i++) {
    if (sizes[i] > 64) continue;  // large pieces are allocated afresh
    EXPECT_EQ(second[i], first[i]) << i;
  }
  EXPECT_EQ(second[0], arena.a->blocks[0].data);
}

// A block size raised after a clear: a kept block is handed out again only
// for pieces that fit in it.
TEST(Falloc, KeptBlocksNeverOverflowAfterTheBlockSizeGrows) {
  Arena arena;
  FALLOCsetBlockSize(arena.a, 64);
  char *small0 = bytes(FALLOCalloc(arena.a, 64, 0));
  char *small1 = bytes(FALLOCalloc(arena.a, 64, 0));
  FALLOCclear(arena.a);
  FALLOCsetBlockSize(arena.a, 1024);

  // Fits in the kept 64-byte block: reused, with only its own bytes left.
  EXPECT_EQ(FALLOCalloc(arena.a, 40, 0), small0);
  EXPECT_EQ(arena.a->bytesLeft, 24);
  // Too big for the kept block 1: a new block of 1024 takes its place.
  char *p = bytes(FALLOCalloc(arena.a, 512, 0));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p, small1);
  std::memset(p, 'z', 512);  // the sanitizer catches an overflow here
  EXPECT_EQ(arena.a->blockCount, 2);
  EXPECT_EQ(arena.a->blocks[1].size, 1024);
  EXPECT_EQ(arena.a->bytesLeft, 512);
  char *q = bytes(FALLOCalloc(arena.a, 512, 0));
  EXPECT_EQ(q, p + 512);
  std::memset(q, 'z', 512);

  // Shrinking keeps the bigger blocks whole.
  FALLOCclear(arena.a);
  FALLOCsetBlockSize(arena.a, 16);
  EXPECT_EQ(FALLOCalloc(arena.a, 16, 0), small0);
  EXPECT_EQ(arena.a->bytesLeft, 48);
}

TEST(Falloc, ResetFreesEverythingAndStartsAgain) {
  Arena arena;
  FALLOCsetBlockSize(arena.a, 128);
  for (int i = 0; i < 10; i++) FALLOCalloc(arena.a, 100, 1);
  FALLOCalloc(arena.a, 1000, 1);
  FALLOCreset(arena.a);
  EXPECT_EQ(arena.a->blockCount, 0);
  EXPECT_EQ(arena.a->largeCount, 0);
  EXPECT_EQ(arena.a->current, -1);
  EXPECT_EQ(arena.a->total, 0);
  EXPECT_EQ(arena.a->blockSize, 128);
  char *p = bytes(FALLOCalloc(arena.a, 8, 0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(arena.a->blocks[0].data, p);
  EXPECT_EQ(arena.a->total, 128);
}

TEST(Falloc, ZeroFlagClearsTheWholeRoundedPiece) {
  Arena arena;
  char *dirty = bytes(FALLOCalloc(arena.a, 64, 0));
  std::memset(dirty, 0x5a, 64);
  FALLOCclear(arena.a);
  const size_t sizes[] = {5, 24, 3};
  for (size_t n : sizes) {
    char *p = bytes(FALLOCalloc(arena.a, n, 1));
    for (size_t i = 0; i < ((n + 7) & ~size_t{7}); i++) ASSERT_EQ(p[i], 0) << n << " at " << i;
  }
}

TEST(Falloc, StrdupCopiesIntoTheArena) {
  Arena arena;
  for (const char *t : {"", "a", "seven77", "exactly8"}) {
    char *copy = FALLOCstrdup(arena.a, t);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, t);
    EXPECT_STREQ(copy, t);
  }
  std::string longText(5000, 'q');
  char *copy = FALLOCstrdup(arena.a, longText.c_str());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy, longText);
  EXPECT_EQ(arena.a->largeCount, 1);
  EXPECT_EQ(FALLOCstrdup(arena.a, nullptr), nullptr);
}

class FallocReports : public ReportTest {};

// A destroyed arena (its magic complemented) and foreign memory alike are
// refused, named by the call; reset names the clear.
TEST_F(FallocReports, BadMagicIsReportedNamingTheCall) {
  for (int magic : {~47825, 0, 47824}) {
    SCOPED_TRACE(magic);
    FallocArena fake{};
    fake.magic = magic;
    fake.current = 7;
    fake.blockCount = 3;  // nothing behind it: freeing would crash
    EXPECT_EQ(FALLOCalloc(&fake, 8, 1), nullptr);
    EXPECT_EQ(takeOne(), "8011 magic FALLOCalloc.");
    FALLOCclear(&fake);
    EXPECT_EQ(takeOne(), "8011 magic FALLOCclear.");
    FALLOCreset(&fake);
    EXPECT_EQ(takeOne(), "8011 magic FALLOCclear.");
    FALLOCdestroy(&fake);
    EXPECT_EQ(takeOne(), "8011 magic FALLOCdestroy.");
    EXPECT_EQ(FALLOCstrdup(&fake, "x"), nullptr);
    EXPECT_EQ(takeOne(), "8011 magic FALLOCalloc.");
    EXPECT_EQ(fake.current, 7);
    EXPECT_EQ(fake.magic, magic);
  }
  EXPECT_EQ(FALLOCalloc(nullptr, 8, 0), nullptr);
  EXPECT_EQ(takeOne(), "8011 magic FALLOCalloc.");
  FALLOCdestroy(nullptr);
  EXPECT_TRUE(reports.empty());
}

TEST_F(FallocReports, DestroyLeavesTheComplementedMagic) {
  // The arena's memory is gone after destroy; a copy of its header shows
  // the word it left and that a later call is refused.
  FallocArena *arena = FALLOCnew();
  ASSERT_NE(arena, nullptr);
  FallocArena header = *arena;
  header.magic = ~FALLOC_MAGIC;
  EXPECT_EQ(header.magic, -47826);
  FALLOCdestroy(arena);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(FALLOCalloc(&header, 1, 0), nullptr);
  EXPECT_EQ(takeOne(), "8011 magic FALLOCalloc.");
}

// Each allocation a request may need fails in turn: one report, a null
// result, and the arena goes on working.
TEST_F(FallocReports, FailedAllocationsReportOnceAndLeaveTheArenaUsable) {
  struct Case {
    const char *what;
    size_t prefill;  // taken before the failure is armed
    size_t n;
    long nth;
  } cases[] = {
      {"first block", 0, 8, 1},
      {"block array growth", 4080, 8, 1},
      {"second block", 4080, 8, 2},
      {"large piece", 0, 5000, 1},
      {"large piece array growth", 5000, 5000, 1},
      {"second large piece", 5000, 5000, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FallocArena *arena = FALLOCnew();
    ASSERT_NE(arena, nullptr);
    if (c.prefill) {
      ASSERT_NE(FALLOCalloc(arena, c.prefill, 0), nullptr);
    }
    FallocArena before = *arena;
    OSfailAllocation(c.nth);
    EXPECT_EQ(FALLOCalloc(arena, c.n, 0), nullptr);
    OSfailAllocation(0);
    EXPECT_EQ(takeOne(), "6006 nomem memory block.");
    EXPECT_EQ(arena->current, before.current);
    EXPECT_EQ(arena->blockCount, before.blockCount);
    EXPECT_EQ(arena->largeCount, before.largeCount);
    EXPECT_EQ(arena->total, before.total);
    char *p = bytes(FALLOCalloc(arena, c.n, 1));
    ASSERT_NE(p, nullptr);
    std::memset(p, 1, c.n);
    EXPECT_TRUE(reports.empty());
    FALLOCdestroy(arena);
  }
  // An arena that cannot be made at all, at each of its allocations.
  for (long nth = 1; nth <= 3; nth++) {
    OSfailAllocation(nth);
    EXPECT_EQ(FALLOCnew(), nullptr) << nth;
    OSfailAllocation(0);
    EXPECT_EQ(takeOne(), "6006 nomem memory block.") << nth;
  }
  // A request too large for any block counter.
  Arena arena;
  EXPECT_EQ(FALLOCalloc(arena.a, SIZE_MAX - 3, 0), nullptr);
  EXPECT_EQ(takeOne(), "6006 nomem memory block.");
}

TEST_F(FallocReports, ResetWhoseArraysCannotBeRemadeStillWorks) {
  Arena arena;
  FALLOCalloc(arena.a, 100, 0);
  FALLOCalloc(arena.a, 9000, 0);
  OSfailAllocation(1);
  FALLOCreset(arena.a);
  OSfailAllocation(0);
  EXPECT_EQ(takeOne(), "6006 nomem memory block.");
  for (size_t n : {size_t{8}, size_t{5000}, size_t{4084}, size_t{16}}) {
    char *p = bytes(FALLOCalloc(arena.a, n, 1));
    ASSERT_NE(p, nullptr) << n;
    std::memset(p, 2, n);
  }
  EXPECT_TRUE(reports.empty());
}

// Random requests, clears and block-size changes: every piece is aligned,
// zeroed when asked, inside memory it may write and overlapping no other live
// piece; what was written stays until the next clear.
TEST(Falloc, RandomFillsKeepPiecesApartAndIntact) {
  std::mt19937 rng(20240611);
  Arena arena;
  struct Piece {
    size_t n;
    unsigned char fill;
  };
  std::map<char *, Piece> live;
  for (int step = 0; step < 20000; step++) {
    unsigned op = rng() % 100;
    if (op == 0) {
      FALLOCclear(arena.a);
      live.clear();
      continue;
    }
    if (op == 1) {
      FALLOCreset(arena.a);
      live.clear();
      continue;
    }
    if (op == 2) {
      const int sizes[] = {64, 256, 4084, 1000, 8};
      FALLOCsetBlockSize(arena.a, sizes[rng() % 5]);
      continue;
    }
    size_t n = rng() % 10 == 0 ? rng() % 6000 : rng() % 80;
    int zero = static_cast<int>(rng() % 2);
    char *p = bytes(FALLOCalloc(arena.a, n, zero));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    if (zero) {
      for (size_t i = 0; i < n; i++) ASSERT_EQ(p[i], 0);
    }
    if (n == 0) continue;
    auto after = live.lower_bound(p);
    if (after != live.end()) {
      ASSERT_GE(after->first, p + n) << "overlaps the next piece";
    }
    if (after != live.begin()) {
      auto before = std::prev(after);
      ASSERT_LE(before->first + before->second.n, p) << "overlaps the previous piece";
    }
    unsigned char fill = static_cast<unsigned char>(rng());
    std::memset(p, fill, n);
    live[p] = {n, fill};
  }
  for (const auto &[p, piece] : live) {
    for (size_t i = 0; i < piece.n; i++) ASSERT_EQ(static_cast<unsigned char>(p[i]), piece.fill);
  }
}

}  // namespace
