/*
** bio_test.cpp
** Buffered block files: sharing, recycling, write-back and virtual descriptors.
*/
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bio.h"
#include "kit.h"

namespace {

class Bio : public kit::SandboxTest {
 protected:
  std::string content(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += static_cast<char>('a' + i % 26);
    return s;
  }
  std::string readAll(BioId *id) {
    BIOseek(id, 0, 0);
    std::string s(static_cast<size_t>(id->size) + 16, '?');
    long n = BIOread(id, s.data(), static_cast<long>(s.size()));
    s.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return s;
  }
};

// Counts disk reads by offset through the read hook.
struct HookLog {
  std::vector<long> offsets;
  std::vector<int> bytes;
};
void logRead(void *data, char *, long offset, int bytes) {
  auto *log = static_cast<HookLog *>(data);
  log->offsets.push_back(offset);
  log->bytes.push_back(bytes);
}

TEST_F(Bio, ReadsAcrossBlocksAndStopsAtTheEnd) {
  std::string text = content(10000);
  std::string path = tmp.write("f", text);
  BioPool *pool = BIOnewPool(64, 3);
  ASSERT_NE(pool, nullptr);
  BioId *id = BIOopen(pool, path.c_str(), O_RDONLY, 0);
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(id->size, 10000);
  struct {
    long position;
    long n;
    long expected;
  } cases[] = {
      {0, 10, 10}, {60, 10, 10}, {9996, 10, 4}, {10000, 5, 0}, {12000, 5, 0}, {1, 9999, 9999}, {5000, 0, 0},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(BIOseek(id, c.position, 0), c.position);
    std::string buf(static_cast<size_t>(c.n), '\0');
    ASSERT_EQ(BIOread(id, buf.data(), c.n), c.expected) << c.position;
    EXPECT_EQ(buf.substr(0, static_cast<size_t>(c.expected)),
              text.substr(std::min<size_t>(c.position, text.size()), static_cast<size_t>(c.expected)));
    EXPECT_EQ(BIOtell(id), c.position + c.expected) << c.position;
  }
  EXPECT_EQ(BIOclose(id), 0);
  EXPECT_EQ(BIOdestroyPool(pool), 0);
}

TEST_F(Bio, SeekWhenceAndNegativeResults) {
  BioId *id = BIOopen(nullptr, tmp.write("f", content(100)).c_str(), O_RDONLY, 0);
  ASSERT_NE(id, nullptr);
  struct {
    long offset;
    int whence;
    long result;
    long positionAfter;
    int error;  // 0: no error expected
  } cases[] = {
      {10, 0, 10, 10, 0},  {5, 1, 15, 15, 0},   {-1, 2, 99, 99, 0},  {-200, 1, -101, 99, 4},
      {-101, 2, -1, 99, 4}, {0, 3, -1, 99, 3},  {20, 2, 120, 120, 0}, {-120, 1, 0, 0, 0},
  };
  for (const auto &c : cases) {
    BIOclearError();
    EXPECT_EQ(BIOseek(id, c.offset, c.whence), c.result) << c.offset << "/" << c.whence;
    EXPECT_EQ(BIOtell(id), c.positionAfter);
    EXPECT_EQ(BIOgetError(), c.error);
  }
  BIOclose(id);
}

TEST_F(Bio, GetcPutcAndFread) {
  BioId *id = BIOopen(nullptr, tmp.file("g").c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_NE(id, nullptr);
  for (int b : {0x00, 0x7F, 0x80, 0xFF, 0x141}) EXPECT_EQ(BIOputc(id, b), b & 0xFF);
  BIOseek(id, 0, 0);
  for (int b : {0x00, 0x7F, 0x80, 0xFF, 0x41}) EXPECT_EQ(BIOgetc(id), b);
  BIOclearError();
  EXPECT_EQ(BIOgetc(id), -1);
  EXPECT_EQ(BIOgetError(), 1);
  BIOseek(id, 0, 0);
  char items[6];
  EXPECT_EQ(BIOfread(id, items, 2, 3), 2);  // 5 bytes: two whole items
  BIOclose(id);
}

TEST_F(Bio, ReadUntilKeepsTheDelimiterAcrossBlocks) {
  std::string text = std::string(100, 'x') + "\n" + std::string(30, 'y') + "\nlast";
  std::string path = tmp.write("lines", text);
  BioPool *pool = BIOnewPool(16, 2);
  BioId *id = BIOopen(pool, path.c_str(), O_RDONLY, 0);
  ASSERT_NE(id, nullptr);
  char buf[256];
  struct {
    long n;
    std::string expected;
  } steps[] = {{256, std::string(100, 'x') + "\n"}, {10, std::string(10, 'y')},
               {256, std::string(20, 'y') + "\n"},  {256, "last"},
               {256, ""}};
  for (const auto &s : steps) {
    long got = BIOreadUntil(id, buf, s.n, '\n');
    ASSERT_EQ(got, static_cast<long>(s.expected.size()));
    EXPECT_EQ(std::string(buf, static_cast<size_t>(got)), s.expected);
  }
  EXPECT_EQ(BIOtell(id), static_cast<long>(text.size()));
  BIOclose(id);
  BIOdestroyPool(pool);
}

TEST_F(Bio, ScanFromEachStartInEachDirection) {
  //            0123456789
  std::string text = "ab\ncd\nefg\n";
  BioPool *pool = BIOnewPool(4, 2);  // scans cross blocks
  BioId *id = BIOopen(pool, tmp.write("s", text).c_str(), O_RDONLY, 0);
  ASSERT_NE(id, nullptr);
  struct {
    long start;
    int byte, whence, direction;
    long result;
    int error;
  } cases[] = {
      {7, '\n', 0, 0, 2, 0},  {3, '\n', 1, 0, 5, 0},  {5, '\n', 1, 0, 5, 0},   {4, '\n', 1, 1, 2, 0},
      {0, '\n', 2, 1, 9, 0},  {0, 'a', 1, 1, 0, 0},   {0, 'b', 1, 1, -1, 2},   {6, 'a', 1, 0, -1, 2},
      {0, 'z', 0, 0, -1, 2},  {0, 'a', 3, 0, -1, 3},  {0, 'a', 1, 2, -1, 3},
  };
  for (const auto &c : cases) {
    BIOseek(id, c.start, 0);
    BIOclearError();
    EXPECT_EQ(BIOscan(id, c.byte, c.whence, c.direction), c.result)
        << "from " << c.start << " whence " << c.whence << " dir " << c.direction;
    EXPECT_EQ(BIOgetError(), c.error);
    EXPECT_EQ(BIOtell(id), c.result >= 0 ? c.result : c.start);
  }
  BIOclose(id);
  BIOdestroyPool(pool);
}

TEST_F(Bio, SparseWriteReadsBackZerosBeforeAndAfterTheFlush) {
  std::string path = tmp.file("sparse");
  BioId *id = BIOopen(nullptr, path.c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_NE(id, nullptr);
  ASSERT_EQ(BIOseek(id, 10000, 0), 10000);
  ASSERT_EQ(BIOputc(id, 'Z'), 'Z');
  EXPECT_EQ(id->size, 10001);
  std::string back = readAll(id);
  ASSERT_EQ(back.size(), 10001u);
  EXPECT_EQ(back.substr(0, 10000), std::string(10000, '\0'));
  EXPECT_EQ(back[10000], 'Z');
  EXPECT_EQ(BIOclose(id), 0);
  std::string disk = kit::readFile(path);
  ASSERT_EQ(disk.size(), 10001u);
  EXPECT_EQ(disk.substr(8192, 1808), std::string(1808, '\0'));
  EXPECT_EQ(disk.substr(0, 10000), std::string(10000, '\0'));
}

// The gap before a write past the end is zeros even when the buffer that
// takes the block last held another file's bytes.
TEST_F(Bio, SparseWriteIntoARecycledBufferZeroesTheGap) {
  BioPool *pool = BIOnewPool(64, 1);
  ASSERT_NE(pool, nullptr);
  std::string full = tmp.write("full", content(64));
  std::string path = tmp.write("empty", "");
  BioId *r = BIOopen(pool, full.c_str(), O_RDONLY, 0);
  BioId *w = BIOopen(pool, path.c_str(), O_RDWR, 0);
  ASSERT_TRUE(r && w);
  char buf[64];
  ASSERT_EQ(BIOread(r, buf, 64), 64);  // the only buffer now holds "abc..."
  ASSERT_EQ(BIOseek(w, 20, 0), 20);
  ASSERT_EQ(BIOwrite(w, "Z", 1), 1);
  std::string expect = std::string(20, '\0') + "Z";
  EXPECT_EQ(readAll(w), expect);
  EXPECT_EQ(BIOclose(w), 0);
  EXPECT_EQ(kit::readFile(path), expect);
  EXPECT_EQ(BIOclose(r), 0);
  EXPECT_EQ(BIOdestroyPool(pool), 0);
}

TEST_F(Bio, TwoHandlesShareUnflushedWrites) {
  std::string path = tmp.write("shared", content(5000));
  BioId *a = BIOopen(nullptr, path.c_str(), O_RDWR, 0);
  BioId *b = BIOopen(nullptr, path.c_str(), O_RDONLY, 0);
  ASSERT_TRUE(a && b);
  BIOseek(a, 4998, 0);
  ASSERT_EQ(BIOwrite(a, "HELLO", 5), 5);  // grows the file
  BIOseek(a, 4090, 0);
  ASSERT_EQ(BIOwrite(a, "0123456789", 10), 10);  // crosses the block boundary
  EXPECT_EQ(kit::readFile(path), content(5000));  // nothing on disk yet
  EXPECT_EQ(BIOseek(b, 0, 2), 5003);              // b knows the new size
  std::string expect = content(5000);
  expect.replace(4998, 2, "HELLO");
  expect.replace(4090, 10, "0123456789");
  EXPECT_EQ(readAll(b), expect);
  EXPECT_EQ(BIOclose(b), 0);  // flushes the file's blocks through their writer
  EXPECT_EQ(kit::readFile(path), expect);
  EXPECT_EQ(BIOclose(a), 0);
  EXPECT_EQ(kit::readFile(path), expect);
}

// A block cached through a read-only handle and changed through a writable
// one is written back by its writer, whichever handle closes first.
TEST_F(Bio, TheLastWriterOwnsTheBlock) {
  for (int readerFirst = 0; readerFirst < 2; readerFirst++) {
    std::string path = tmp.write("own" + std::to_string(readerFirst), content(300));
    BioId *r = BIOopen(nullptr, path.c_str(), O_RDONLY, 0);
    char buf[16];
    ASSERT_EQ(BIOread(r, buf, 16), 16);  // block 0 cached, loaded by r
    BioId *w = BIOopen(nullptr, path.c_str(), O_WRONLY, 0);
    ASSERT_NE(w, nullptr);
    BIOseek(w, 100, 0);
    ASSERT_EQ(BIOwrite(w, "WRITTEN", 7), 7);
    EXPECT_EQ(BIOclose(readerFirst ? r : w), 0);
    EXPECT_EQ(BIOclose(readerFirst ? w : r), 0);
    EXPECT_EQ(kit::readFile(path).substr(100, 7), "WRITTEN") << readerFirst;
  }
}

TEST_F(Bio, ReadOnlyHandlesRefuseWrites) {
  std::string path = tmp.write("ro", "abc");
  BioId *r = BIOopen(nullptr, path.c_str(), O_RDONLY, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(BIOwrite(r, "x", 1), -1);
  EXPECT_EQ(BIOgetError(), 6);
  EXPECT_EQ(BIOputc(r, 'x'), -1);
  EXPECT_EQ(BIOclose(r), 0);
  EXPECT_EQ(kit::readFile(path), "abc");
}

TEST_F(Bio, CloseReportsAFailedWriteBack) {
  BioId *id = BIOopen(nullptr, "/dev/full", O_WRONLY, 0);
  if (!id) GTEST_SKIP() << "no /dev/full";
  ASSERT_EQ(BIOwrite(id, "data", 4), 4);  // cached, not yet written
  EXPECT_EQ(BIOclose(id), -1);
  EXPECT_EQ(BIOgetError(), 6);
  EXPECT_NE(BIOgetErrno(), 0);
  EXPECT_EQ(BIOopenHandles(), 0);
}

// A dirty block whose write-back fails when its buffer is wanted again is
// not given up: the request fails, the block stays cached with its data, and
// the close reports the failure once more.
TEST_F(Bio, AFailedWriteBackKeepsTheBlock) {
  BioPool *pool = BIOnewPool(16, 1);
  BioId *id = BIOopen(pool, "/dev/full", O_WRONLY, 0);
  if (!id) {
    BIOdestroyPool(pool);
    GTEST_SKIP() << "no /dev/full";
  }
  ASSERT_EQ(BIOwrite(id, "data", 4), 4);
  BIOseek(id, 16, 0);
  char buf[8] = {};
  BIOclearError();
  EXPECT_EQ(BIOread(id, buf, 4), -1);  // block 16 needs the only buffer
  EXPECT_EQ(BIOgetError(), 6);
  EXPECT_EQ(BIOtell(id), 16);
  BIOseek(id, 0, 0);
  // The device reads as zeros: the block was filled before the write.
  ASSERT_EQ(BIOread(id, buf, 8), 8);
  EXPECT_EQ(std::string(buf, 8), std::string("data\0\0\0\0", 8));
  EXPECT_EQ(pool->head->dirty, 1);
  EXPECT_EQ(BIOclose(id), -1);
  EXPECT_EQ(BIOgetError(), 6);
  EXPECT_EQ(BIOdestroyPool(pool), 0);
}

// A handle released for another one is reopened with its flags less
// O_CREAT: a file removed meanwhile is not made again, the read fails.
TEST_F(Bio, ReopeningARemovedFileFails) {
  BIOsetDescriptorLimit(1);
  std::string path = tmp.write("gone", "contents");
  BioId *a = BIOopen(nullptr, path.c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_NE(a, nullptr);
  BioId *b = BIOopen(nullptr, tmp.write("other", "x").c_str(), O_RDONLY, 0);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(a->fd, -1);
  ASSERT_EQ(std::remove(path.c_str()), 0);
  char buf[8];
  BIOclearError();
  EXPECT_EQ(BIOread(a, buf, 8), -1);
  EXPECT_EQ(BIOgetError(), 12);
  EXPECT_NE(BIOgetErrno(), 0);
  EXPECT_FALSE(kit::exists(path));
  EXPECT_EQ(BIOclose(a), 0);
  EXPECT_EQ(BIOclose(b), 0);
}

// Handles of one file in different pools do not share blocks: one cannot
// see what the other has not written back yet, and must not take it for a
// gap of zeros either.
TEST_F(Bio, OtherPoolsSeeOnlyTheDisk) {
  std::string path = tmp.write("two-pools", "");
  BioPool *p1 = BIOnewPool(64, 2), *p2 = BIOnewPool(64, 2);
  BioId *a = BIOopen(p1, path.c_str(), O_RDWR, 0);
  BioId *b = BIOopen(p2, path.c_str(), O_RDONLY, 0);
  BioId *a2 = BIOopen(p1, path.c_str(), O_RDONLY, 0);
  ASSERT_TRUE(a && b && a2);
  ASSERT_EQ(BIOwrite(a, "hello", 5), 5);
  char buf[8] = {};
  EXPECT_EQ(BIOread(b, buf, 8), 0);
  EXPECT_EQ(BIOseek(b, 0, 2), 0);
  ASSERT_EQ(BIOread(a2, buf, 8), 5);  // the same pool sees it
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(BIOclose(a2), 0);
  EXPECT_EQ(BIOclose(a), 0);  // written back now
  EXPECT_EQ(BIOclose(b), 0);  // and what b cached of the file is forgotten
  BioId *c = BIOopen(p2, path.c_str(), O_RDONLY, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(readAll(c), "hello");
  EXPECT_EQ(BIOclose(c), 0);
  EXPECT_EQ(BIOdestroyPool(p1), 0);
  EXPECT_EQ(BIOdestroyPool(p2), 0);
}

// Buffers are recycled in the order they were filled: a cache hit does not
// save its buffer from being the next one reused.
TEST_F(Bio, HitsDoNotMoveBuffers) {
  std::string path = tmp.write("r", content(400));
  BioPool *pool = BIOnewPool(100, 2);
  BioId *id = BIOopen(pool, path.c_str(), O_RDONLY, 0);
  HookLog log;
  BioHook hook = {logRead, &log};
  ASSERT_EQ(BIOctl(id, 0, &hook), 0);
  char c;
  for (long at : {0L, 100L, 0L, 200L, 100L, 0L}) {
    BIOseek(id, at, 0);
    ASSERT_EQ(BIOread(id, &c, 1), 1);
  }
  // 0 and 100 filled; 0 hit; 200 recycles the buffer of 0 (filled first);
  // 100 still cached; 0 must come from disk again.
  EXPECT_EQ(log.offsets, (std::vector<long>{0, 100, 200, 0}));
  EXPECT_EQ(log.bytes, (std::vector<int>{100, 100, 100, 100}));
  ASSERT_EQ(BIOctl(id, 0, nullptr), 0);
  BIOseek(id, 300, 0);
  BIOread(id, &c, 1);
  EXPECT_EQ(log.offsets.size(), 4u);
  EXPECT_EQ(BIOctl(id, 1, &hook), -1);
  EXPECT_EQ(BIOgetError(), 3);
  BIOclose(id);
  BIOdestroyPool(pool);
}

TEST_F(Bio, WholeBlockOverwritesReadNothing) {
  std::string path = tmp.write("w", content(300));
  BioPool *pool = BIOnewPool(100, 4);
  BioId *id = BIOopen(pool, path.c_str(), O_RDWR, 0);
  HookLog log;
  BioHook hook = {logRead, &log};
  BIOctl(id, 0, &hook);
  BIOseek(id, 50, 0);
  ASSERT_EQ(BIOwrite(id, std::string(200, '#').data(), 200), 200);  // 50..249: blocks 0,1,2
  EXPECT_EQ(log.offsets, (std::vector<long>{0, 200}));               // block 100 is overwritten whole
  EXPECT_EQ(BIOclose(id), 0);
  std::string expect = content(300);
  expect.replace(50, 200, std::string(200, '#'));
  EXPECT_EQ(kit::readFile(path), expect);
  BIOdestroyPool(pool);
}

TEST_F(Bio, TruncatingOpenForgetsCachedBlocks) {
  std::string path = tmp.write("t", "old contents");
  BioId *a = BIOopen(nullptr, path.c_str(), O_RDONLY, 0);
  char buf[32];
  ASSERT_EQ(BIOread(a, buf, 32), 12);
  BioId *b = BIOopen(nullptr, path.c_str(), O_RDWR | O_TRUNC, 0);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(BIOwrite(b, "new", 3), 3);
  EXPECT_EQ(readAll(a), "new");
  EXPECT_EQ(BIOclose(b), 0);
  EXPECT_EQ(BIOclose(a), 0);
  EXPECT_EQ(kit::readFile(path), "new");
}

TEST_F(Bio, AppendStartsAtTheSizeAndWriteOnlyKeepsOtherBytes) {
  std::string path = tmp.write("ap", "0123456789");
  BioId *a = BIOopen(nullptr, path.c_str(), O_WRONLY | O_APPEND, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(BIOtell(a), 10);
  ASSERT_EQ(BIOwrite(a, "AB", 2), 2);
  BIOseek(a, 3, 0);
  ASSERT_EQ(BIOwrite(a, "x", 1), 1);  // a partial block over old bytes
  EXPECT_EQ(BIOclose(a), 0);
  EXPECT_EQ(kit::readFile(path), "012x456789AB");
}

TEST_F(Bio, ReopensUnderADescriptorLimitOfTwo) {
  BIOsetDescriptorLimit(2);
  std::vector<std::string> paths;
  std::vector<BioId *> ids;
  for (int i = 0; i < 3; i++) {
    paths.push_back(tmp.write("d" + std::to_string(i), "file " + std::to_string(i)));
    ids.push_back(BIOopen(nullptr, paths[i].c_str(), O_RDWR, 0));
    ASSERT_NE(ids[i], nullptr);
    EXPECT_LE(BIOopenDescriptors(), 2);
  }
  EXPECT_EQ(ids[0]->fd, -1);  // released for the third
  // The first read of the released handle reopens it; the writes reach
  // the disk at the closes, each through a descriptor got back on demand.
  for (int round = 0; round < 3; round++) {
    for (int i = 0; i < 3; i++) {
      BIOseek(ids[i], 0, 0);
      char buf[16] = {};
      ASSERT_EQ(BIOread(ids[i], buf, 6), 6) << i;
      EXPECT_EQ(std::string(buf, 6), "file " + std::to_string(i));
      BIOseek(ids[i], 6, 0);
      ASSERT_EQ(BIOputc(ids[i], '!'), '!');
      BIOseek(ids[i], -1, 1);
      EXPECT_LE(BIOopenDescriptors(), 2);
    }
  }
  // Opening a fourth file while every descriptor is taken releases one too.
  BioId *fourth = BIOopen(nullptr, paths[1].c_str(), O_RDONLY, 0);
  ASSERT_NE(fourth, nullptr);
  EXPECT_LE(BIOopenDescriptors(), 2);
  std::vector<int> fds;
  for (BioId *id : {fourth, ids[0], ids[1], ids[2]})
    if (id->fd >= 0) fds.push_back(id->fd);
  EXPECT_EQ(fds.size(), 2u);
  EXPECT_EQ(BIOclose(fourth), 0);
  for (int i = 0; i < 3; i++) EXPECT_EQ(BIOclose(ids[i]), 0);
  EXPECT_EQ(BIOopenDescriptors(), 0);
  // The closes gave the real descriptors back to the system, including
  // those taken on demand.
  for (int fd : fds) EXPECT_EQ(fcntl(fd, F_GETFD), -1) << fd;
  for (int i = 0; i < 3; i++) EXPECT_EQ(kit::readFile(paths[i]), "file " + std::to_string(i) + "!");
}

// A handle opened to create and truncate must not truncate again when it
// is reopened: the first block below is already on disk then.
TEST_F(Bio, ReopeningDropsCreateAndTruncate) {
  BIOsetDescriptorLimit(1);
  std::string path = tmp.file("ct");
  BioPool *pool = BIOnewPool(16, 1);
  BioId *a = BIOopen(pool, path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  ASSERT_NE(a, nullptr);
  std::string text = content(32);
  ASSERT_EQ(BIOwrite(a, text.data(), 32), 32);  // block 0 reaches the disk when block 1 takes its buffer
  BioId *b = BIOopen(nullptr, tmp.write("other", "x").c_str(), O_RDONLY, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->fd, -1);
  EXPECT_EQ(readAll(a), text);  // writes block 1 back through a reopened descriptor
  EXPECT_EQ(BIOclose(a), 0);
  EXPECT_EQ(BIOclose(b), 0);
  EXPECT_EQ(kit::readFile(path), text);
  BIOdestroyPool(pool);
}

TEST_F(Bio, DescriptorLimitFromTheSystemLimit) {
  struct {
    long system;
    int limit;
  } cases[] = {{64, 40}, {20, 15}, {54, 40}, {53, 39}, {4, 3}, {1, 10}, {0, 10}, {-1, 10}, {100000, 40}};
  for (const auto &c : cases) EXPECT_EQ(BIOdescriptorLimitFor(c.system), c.limit) << c.system;
}

TEST_F(Bio, ResizingKeepsDirtyData) {
  std::string path = tmp.write("rz", content(1000));
  BioPool *pool = BIOnewPool(64, 2);
  BioId *id = BIOopen(pool, path.c_str(), O_RDWR, 0);
  BIOseek(id, 10, 0);
  ASSERT_EQ(BIOwrite(id, "dirty", 5), 5);
  struct {
    int blockSize, count;
  } steps[] = {{64, 8}, {64, 1}, {128, 3}, {16, 2}};
  for (const auto &s : steps) {
    ASSERT_EQ(BIOresizePool(pool, s.blockSize, s.count), 0);
    EXPECT_EQ(pool->blockSize, s.blockSize);
    EXPECT_EQ(pool->count, s.count);
    EXPECT_EQ(pool->bucketCount, 2 * s.count);
    std::string expect = content(1000);
    expect.replace(10, 5, "dirty");
    EXPECT_EQ(readAll(id), expect) << s.blockSize << "x" << s.count;
  }
  EXPECT_EQ(BIOresizePool(pool, 0, 2), -1);
  EXPECT_EQ(BIOgetError(), 3);
  EXPECT_EQ(BIOclose(id), 0);
  EXPECT_EQ(BIOdestroyPool(pool), 0);
}

TEST_F(Bio, OpenFailuresAndBadArguments) {
  EXPECT_EQ(BIOopen(nullptr, "missing/file", O_RDONLY, 0), nullptr);
  EXPECT_EQ(BIOgetError(), 8);
  EXPECT_NE(BIOgetErrno(), 0);
  BIOclearError();
  EXPECT_EQ(BIOgetErrno(), 0);
  EXPECT_EQ(BIOnewPool(0, 4), nullptr);
  EXPECT_EQ(BIOgetError(), 3);
  EXPECT_EQ(BIOnewPool(16, 0), nullptr);
  // A relative path is kept absolute: the handle survives a change of the
  // working directory when it has to reopen.
  tmp.write("work/rel", "relative");
  BIOsetDescriptorLimit(1);
  BioId *rel = BIOopen(nullptr, "rel", O_RDONLY, 0);
  ASSERT_NE(rel, nullptr);
  EXPECT_EQ(std::string(rel->path), work + "/rel");
  env.chdir(home);
  BioId *other = BIOopen(nullptr, tmp.write("o", "o").c_str(), O_RDONLY, 0);
  ASSERT_NE(other, nullptr);
  char buf[8];
  EXPECT_EQ(BIOread(rel, buf, 8), 8);
  BIOclose(other);
  BIOclose(rel);
  EXPECT_EQ(BIOopenHandles(), 0);
}

}  // namespace
