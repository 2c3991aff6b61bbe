// Index files: opening, posting records, the WRAP adjustment, accent
// variants, the vocabulary search and hit-list merging.
#include <sys/stat.h>

#include <algorithm>
#include <random>

#include "ibase.h"
#include "indexP.h"
#include "indexkit.h"
#include "str.h"
#include "os.h"
#include "util_attr.h"

using bookkit::IndexRecord;
using bookkit::Posting;
using indexkit::hits;
using indexkit::key;
using indexkit::postings;
using indexkit::raw;
using indexkit::single;
using Hits = std::vector<std::vector<uint32_t>>;

namespace {

// Tests on this fixture mostly write index files from hand-built records and open them without a
// book. IndexBook further down is for tests that need a compiled book behind the index.
class IndexFile : public indexkit::IndexTest {};

// Builds the string byte by byte, so zero bytes stay inside it, and the cast lets values above 127
// such as 0xFF be written as plain ints.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

//----- posting records byte by byte

struct DecodeCase {
  // Serves as the record's key as well as the failure label, so each case needs a different name.
  const char *name;
  std::string record;
  // The expected return of the read: the number of entries, or -2 for a record that does not
  // parse.
  long result;
  // Stays empty for the -2 cases, so a damaged record must give no entries at all, not even those
  // decoded before the fault.
  Hits hits;
};

// A record is up to four groups, each a 4-byte big-endian count followed by its entries. It may
// end after any whole group, so one zero count and four zero counts are both valid and empty.
// Fifteen zeros are three counts and a 3-byte stub, which gives -2. In "group 0 entry" the count
// is 1, the element byte 0x2A is 42 and the word bytes 0, 5 are 5.
TEST_F(IndexFile, PostingRecordsDecodeByteByByte) {
  // The two oversized counts guard the length arithmetic: 0x7FFFFFFF entries of 3 bytes exceed 32
  // bits, and 0xFFFFFFFF is -1 when taken as a signed 32-bit number. Both must end in -2 and not
  // in a long read.
  const DecodeCase cases[] = {
      {"four zero counts", std::string(16, '\0'), 0, {}},
      {"one zero count", std::string(4, '\0'), 0, {}},
      {"fifteen zeros", std::string(15, '\0'), -2, {}},
      {"group 0 only", bytes({0, 0, 0, 1, 3, 0, 9}), 1, {{3, 9, 1}}},
      {"group 0 entry", bytes({0, 0, 0, 1, 0x2A, 0, 5}), 1, {{42, 5, 1}}},
      {"group 2 entry", bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 7}), 1,
       {{65536, 7, 1}}},
      {"every group",
       bytes({0, 0, 0, 1, 9, 0x80, 1,                 // g0: 9, 32769
              0, 0, 0, 1, 1, 2, 0, 3,                 // g1: 258, 3
              0, 0, 0, 1, 1, 0, 0, 0, 4,              // g2: 65536, 4
              0, 0, 0, 1, 1, 0, 0, 0, 0xFF, 0xFF}),   // g3: 2^24, 65535
       4,
       {{9, 32769, 1}, {258, 3, 1}, {65536, 4, 1}, {16777216, 65535, 1}}},
      {"absent groups after group 1", bytes({0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 2}), 1,
       {{256, 2, 1}}},
      {"one byte too many", bytes({0, 0, 0, 1, 3, 0, 9, 0}), -2, {}},
      {"entry cut short", bytes({0, 0, 0, 1, 3, 0}), -2, {}},
      {"count beyond the record", bytes({0x7F, 0xFF, 0xFF, 0xFF, 3, 0, 9}), -2, {}},
      {"huge count in group 3",
       bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), -2, {}},
      {"fewer than four bytes", bytes({0, 0}), -2, {}},
  };
  std::vector<IndexRecord> records;
  for (const DecodeCase &c : cases) records.push_back(raw(1, c.name, c.record));
  IndexHandle *h = openRecords(records);
  ASSERT_NE(h, nullptr);
  for (const DecodeCase &c : cases) {
    // A new log for each case, so a 6385 reported for an earlier record cannot satisfy the check
    // for this one.
    kit::ReportLog log;
    auto [n, got] = read(h, 1, c.name);
    EXPECT_EQ(n, c.result) << c.name;
    EXPECT_EQ(got, c.hits) << c.name;
    // Checked in both directions: a damaged record must report 6385, and a valid one, even an
    // empty one, must not.
    EXPECT_EQ(log.has(6385), c.result == -2) << c.name;
  }
  EXPECT_EQ(INDclose(h), 0);
}

// Separates the two empty-looking answers: -1 means there is no such key, 0 means the key exists
// but has no entries.
TEST_F(IndexFile, InlineAndMissingAndEmptyKeys) {
  IndexRecord none;
  none.key = key(1, "nothing");
  // The key goes into the index file but gets no line in the vocabulary, so the read below has to
  // find it without the vocabulary's help.
  none.inVocab = false;
  IndexHandle *h = openRecords({single(1, "once", 77, 1234), none, raw(3, "p", bytes({0, 0, 0, 0}))});
  ASSERT_NE(h, nullptr);
  // The count is written 1L because the pair's first member is a long and the pair types must
  // match for the comparison.
  EXPECT_EQ(read(h, 1, "once"), std::make_pair(1L, Hits{{77, 1234, 1}}));
  EXPECT_EQ(read(h, 1, "absent").first, -1);
  EXPECT_EQ(read(h, 1, "nothing").first, 0);   // a key without data
  EXPECT_EQ(read(h, 3, "once").first, -1);     // the kind is part of the key
  EXPECT_EQ(read(h, 3, "p").first, 0);
  // A text too long for a key is a text without one.
  EXPECT_EQ(read(h, 1, std::string(300, 'a')).first, -1);
  INDclose(h);
}

// Counted from the record's start, the first border at 32767 falls three bytes into a 4-byte
// entry, since (32767 - 8) % 4 is 3. The second at 65534 falls two bytes into a 5-byte entry,
// since (65534 - 36012) % 5 is 2.
TEST_F(IndexFile, RecordsLongerThanOneChunkStraddleTheBorders) {
  // 5-byte entries of group 2 and 4-byte ones of group 1: the chunks of
  // 32767 bytes cut through entries and through the group-2 count.
  std::vector<Posting> entries;
  // Elements 256 to 9255 need two bytes and so land in group 1. The second loop starts at 65536,
  // which needs three bytes and lands in group 2.
  for (uint32_t i = 0; i < 9000; i++) entries.push_back({256 + i, static_cast<uint16_t>(i)});
  for (uint32_t i = 0; i < 9000; i++)
    entries.push_back({65536 + 3 * i, static_cast<uint16_t>(40000 + i)});
  std::string record = bookkit::postingRecord(entries);
  ASSERT_GT(record.size(), 2u * 32767);
  // An empty group 0 still costs its 4-byte count, while the empty group 3 after the last entry is
  // left out: 4 + 4 + 36000 + 4 + 45000 = 81012 bytes.
  ASSERT_EQ(record.size(), 4u + 4u + 4 * 9000 + 4 + 5 * 9000);
  IndexHandle *h = openRecords({raw(1, "big", record)});
  ASSERT_NE(h, nullptr);
  auto [n, got] = read(h, 1, "big");
  ASSERT_EQ(n, 18000);
  // Compared one entry at a time and stopped at the first difference, so a failure names the index
  // where decoding went off instead of printing 18000 entries.
  for (size_t i = 0; i < entries.size(); i++) {
    ASSERT_EQ(got[i], (std::vector<uint32_t>{entries[i].element, entries[i].word, 1})) << i;
  }
  INDclose(h);
}

// The progress callback comes once per 200 steps, so a record of 1000 entries is certain to reach
// it, and the read must end with -3 after that first call.
TEST_F(IndexFile, InterruptStopsAReadWithinTheCountdown) {
  std::vector<Posting> entries;
  for (uint32_t i = 1; i <= 1000; i++) entries.push_back({i, 1});
  IndexHandle *h = openRecords({postings(1, "w", entries)});
  ASSERT_NE(h, nullptr);
  struct Seen {
    int calls = 0;
  } seen;
  // The captureless lambda converts to a plain function pointer, so its state has to travel
  // through the void pointer. That makes seen outlive every read made with this callback.
  INDsetProgress(h, [](IndexHandle *ih, void *a) {
    static_cast<Seen *>(a)->calls++;
    INDinterrupt(ih);
  }, &seen);
  // Starts a full countdown of 200 and clears any earlier interrupt, so the number of calls below
  // does not depend on what the handle did before.
  INDresetProgress(h);
  EXPECT_EQ(read(h, 1, "w").first, -3);
  EXPECT_EQ(seen.calls, 1);
  // A reset clears the flag, and a read without progress callback finishes.
  INDsetProgress(h, nullptr, nullptr);
  INDresetProgress(h);
  EXPECT_EQ(read(h, 1, "w").first, 1000);
  INDclose(h);
}

// A record written group by group: entries of group g take g + 1 element
// bytes and two word bytes.
std::string encodeGroups(const std::vector<std::vector<Posting>> &groups) {
  // Writes a count for each group in the vector, empty ones included, so the vector's length
  // decides how many groups the record has. Each element must fit its group's g + 1 bytes, because
  // higher bytes are dropped without notice.
  std::string r;
  // Writes the low n bytes of v, highest first: put(258, 2) appends 1 and then 2.
  auto put = [&r](uint32_t v, int n) {
    for (int i = n - 1; i >= 0; i--) r.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  for (size_t g = 0; g < groups.size(); g++) {
    put(static_cast<uint32_t>(groups[g].size()), 4);
    for (const Posting &p : groups[g]) {
      put(p.element, static_cast<int>(g) + 1);
      put(p.word, 2);
    }
  }
  return r;
}

TEST_F(IndexFile, RandomRecordsDecodeEntryForEntryAcrossChunkBorders) {
  // Records of one to four groups, many longer than a chunk, with group
  // sizes that put the chunk borders at every offset inside an entry and
  // inside a count. Every read steps the countdown once for the record
  // and once per entry: the callback count tells.
  std::mt19937 rng(14);
  std::vector<IndexRecord> records;
  std::vector<Hits> expected;
  for (int r = 0; r < 40; r++) {
    int groups = 1 + static_cast<int>(rng() % 4);
    std::vector<std::vector<Posting>> g(static_cast<size_t>(groups));
    Hits want;
    for (int k = 0; k < groups; k++) {
      // Every third record has 0 to 4 entries per group, which brings in empty groups and tiny
      // records. The others have 2000 to 16999 per group, enough to run over chunk borders.
      long n = r % 3 == 0 ? static_cast<long>(rng() % 5) : 2000 + static_cast<long>(rng() % 15000);
      // The largest element of k + 1 bytes: 0xFF, 0xFFFF, 0xFFFFFF. Group 3 is handled apart
      // because shifting a 32-bit value by 32 is undefined.
      uint32_t limit = k == 3 ? 0xFFFFFFFFu : (1u << (8 * (k + 1))) - 1;
      for (long i = 0; i < n; i++) {
        // The mask sets only an upper limit, so a small element such as 5 can stand in group 2.
        // The decoder must take the width from the group and not from the value.
        Posting p{static_cast<uint32_t>(rng()) & limit, static_cast<uint16_t>(rng())};
        g[static_cast<size_t>(k)].push_back(p);
        want.push_back({p.element, p.word, 1});
      }
    }
    records.push_back(raw(1, "r" + std::to_string(r), encodeGroups(g)));
    // Filled group by group in the order the bytes are written, because a read gives entries in
    // record order and does not sort them.
    expected.push_back(want);
  }
  IndexHandle *h = openRecords(records);
  ASSERT_NE(h, nullptr);
  // Runs on across all the reads, as the countdown does. Resetting either between records would
  // break the sums below.
  long calls = 0;
  INDsetProgress(h, [](IndexHandle *, void *a) { ++*static_cast<long *>(a); }, &calls);
  INDresetProgress(h);
  long steps = 0;
  for (size_t r = 0; r < records.size(); r++) {
    auto [n, got] = read(h, 1, "r" + std::to_string(r));
    ASSERT_EQ(n, static_cast<long>(expected[r].size())) << r;
    ASSERT_EQ(got, expected[r]) << r;
    // One step for the record itself, so even an empty record moves the countdown.
    steps += 1 + n;
    // With 450 steps taken there have been two calls and the countdown stands at 150. At exactly
    // 400 it is back at 200, so it is refilled at the call and not at the next step.
    ASSERT_EQ(calls, steps / 200) << r;
    ASSERT_EQ(h->countdown, 200 - steps % 200) << r;
  }
  INDclose(h);
}

// The longest case, k = 150, starts with a countdown of 50 and needs 50 + 149 * 200 = 29850 steps,
// which the record's 30000 entries still cover.
TEST_F(IndexFile, AnInterruptStopsTheDecodeAtTheStepOfTheCallback) {
  // Interrupts from the k-th call: the read stops at that very step, with
  // nothing decoded after it, wherever the call falls in the record.
  std::vector<Posting> entries;
  for (uint32_t i = 0; i < 30000; i++) entries.push_back({1 + i, static_cast<uint16_t>(i)});
  IndexHandle *h = openRecords({postings(1, "w", entries)});
  ASSERT_NE(h, nullptr);
  struct State {
    int calls = 0, stopAt = 0;
  } st;
  INDsetProgress(h, [](IndexHandle *ih, void *a) {
    auto *s = static_cast<State *>(a);
    if (++s->calls == s->stopAt) INDinterrupt(ih);
  }, &st);
  for (int k : {1, 2, 7, 60, 150}) {
    // Assigned in place because the callback keeps a pointer to this same object.
    st = State{0, k};
    // Must come before the countdown is set by hand, since the reset puts it back to 200. It also
    // clears the interrupt left by the previous round, which would otherwise still be pending.
    INDresetProgress(h);
    // Steps already taken before the read move the calls within the record.
    h->countdown = 200 - 37 * k % 200;
    EXPECT_EQ(read(h, 1, "w").first, -3) << k;
    EXPECT_EQ(st.calls, k);
    EXPECT_EQ(h->countdown, 200) << k;  // no step after the interrupting call
  }
  INDclose(h);
}

//----- opening and closing

TEST_F(IndexFile, OpenNeedsADirectoryAndBothFiles) {
  kit::ReportLog log;
  EXPECT_EQ(INDopen(nullptr, tmp.file("missing").c_str(), 0, nullptr), nullptr);
  tmp.write("plain", "x");
  EXPECT_EQ(INDopen(nullptr, tmp.file("plain").c_str(), 0, nullptr), nullptr);
  tmp.mkdir("empty");
  EXPECT_EQ(INDopen(nullptr, tmp.file("empty").c_str(), 0, nullptr), nullptr);
  // Both index files are in place from here on, so absent files cannot be the reason the open with
  // mode 3 fails.
  ASSERT_TRUE(bookkit::writeIndexFiles(dir(), {single(1, "a", 2, 1)}));
  EXPECT_EQ(INDopen(nullptr, dir().c_str(), 3, nullptr), nullptr);
  // Takes away only the vocabulary, which shows that the other index file is not enough for an
  // open.
  remove((dir() + "/vocab.dat").c_str());
  EXPECT_EQ(INDopen(nullptr, dir().c_str(), 0, nullptr), nullptr);
  // Every failed open gave its keyword use back.
  int uses = -1;
  // The lookup also writes the current number of uses. Starting from -1 proves that the 0 was
  // written and not just left over.
  INDkeyword("or", &uses);
  EXPECT_EQ(uses, 0);
}

TEST_F(IndexFile, CloseChecksTheMagicFirst) {
  kit::ReportLog log;
  EXPECT_EQ(INDclose(nullptr), -1);
  IndexHandle *h = openRecords({single(1, "a", 2, 1)});
  ASSERT_NE(h, nullptr);
  // Kept so the handle can be made valid again. A close that fails the magic check does nothing,
  // so without the restore the handle would stay open.
  char saved = h->magic[0];
  h->magic[0] = 'X';
  EXPECT_EQ(INDclose(h), -1);
  EXPECT_TRUE(log.has(6383));
  EXPECT_NE(h->ibase, nullptr);  // nothing was closed or freed
  h->magic[0] = saved;
  EXPECT_EQ(INDclose(h), 0);
}

TEST_F(IndexFile, KeywordUsesFollowTheOpenHandles) {
  ASSERT_TRUE(bookkit::writeIndexFiles(dir(), {single(1, "a", 2, 1)}));
  IndexHandle *a = INDopen(nullptr, dir().c_str(), 0, nullptr);
  IndexHandle *b = INDopen(nullptr, dir().c_str(), 0, nullptr);
  ASSERT_TRUE(a && b);
  int uses = 0;
  // The lookup ignores case, and its use count is shared: it equals the number of handles open at
  // that moment, here two.
  EXPECT_EQ(INDkeyword("AND", &uses), IND_TOK_AND);
  EXPECT_EQ(uses, 2);
  INDclose(a);
  INDkeyword("and", &uses);
  EXPECT_EQ(uses, 1);
  INDclose(b);
  INDkeyword("and", &uses);
  EXPECT_EQ(uses, 0);
}

TEST_F(IndexFile, SettingsAndTheirBounds) {
  IndexHandle *h = openRecords({single(1, "a", 2, 1)});
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(INDwindow(h), 20);
  // Sizes from 1 to 200 are taken, and anything else gives the default of 20. Since 0 follows 200,
  // the check shows that a bad size falls back to the default and does not keep the previous
  // setting.
  for (auto [n, want] : std::vector<std::pair<int, int>>{{1, 1}, {200, 200}, {0, 20}, {201, 20},
                                                         {-5, 20}, {57, 57}}) {
    INDsetWindow(h, n);
    EXPECT_EQ(INDwindow(h), want) << n;
  }
  EXPECT_EQ(h->skipPlain, 0);
  EXPECT_EQ(h->skipAccented, 1);
  // Nonzero options are stored as 1, so the 5 comes back as 1. The two values are also the reverse
  // of the defaults checked just above.
  INDsetAccentOptions(h, 5, 0);
  EXPECT_EQ(h->skipPlain, 1);
  EXPECT_EQ(h->skipAccented, 0);
  INDsetElementLevel(h, 1);
  EXPECT_EQ(INDisElementLevel(h), 1);
  EXPECT_EQ(INDfoldingMap(h), nullptr);  // no "STRING" record
  EXPECT_EQ(INDclear(h), -1);            // read mode
  INDclose(h);
}

// A temporary handle works from an arena instead of an index file, so ibase stays null and a read
// finds 0 entries where an absent key in a file gives -1.
TEST_F(IndexFile, TemporaryModeOpensNoFileAndClearsTheDirectory) {
  tmp.write("tmpidx/index.tmp", "x");
  tmp.write("tmpidx/vocab.1", "y");
  tmp.write("tmpidx/.keep", "z");
  STRloadAllTables(kit::sourceDataDir().c_str());
  // Without this, the comparison with INDfoldingMap below would also pass if both pointers were
  // null.
  ASSERT_NE(STRfindMap("accents"), nullptr);
  IndexHandle *h = INDopen(nullptr, tmp.file("tmpidx").c_str(), IND_MODE_TEMPORARY, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->ibase, nullptr);
  EXPECT_NE(h->arena, nullptr);
  EXPECT_EQ(INDfoldingMap(h), STRfindMap("accents"));
  HitList *l = nullptr;
  EXPECT_EQ(INDreadRecord(h, 1, "a", &l), 0);
  // Clearing works here, while in read mode it returns -1. It removes the ordinary files from the
  // directory but leaves the dot file.
  EXPECT_EQ(INDclear(h), 0);
  EXPECT_FALSE(kit::exists(tmp.file("tmpidx/index.tmp")));
  EXPECT_FALSE(kit::exists(tmp.file("tmpidx/vocab.1")));
  EXPECT_TRUE(kit::exists(tmp.file("tmpidx/.keep")));
  EXPECT_EQ(INDclose(h), 0);
}

// A virtual document's handle lists its sub-books' index directories and
// opens nothing; it holds a keyword use until it is closed.
TEST_F(IndexFile, VirtualDocumentHandleListsTheSubIndexes) {
  std::string coll = tmp.file("coll");
  for (const char *name : {"one", "two"}) {
    bookkit::Book b(name);
    int root = b.element(-1, "BOOK");
    b.text(b.element(root, "P"), std::string("text of ") + name);
    std::string error;
    ASSERT_TRUE(b.write(bookkit::bookDir(coll, name), bookkit::Options(), &error)) << error;
  }
  std::string error;
  ASSERT_TRUE(bookkit::writeVirtual(coll, "set", {{"one", ""}, {"two", ""}}, &error)) << error;
  BookHandle *set = ETopen(coll.c_str(), "set");
  ASSERT_NE(set, nullptr);
  // The sub-indexes come from the book handle given here, so set stays open until the index handle
  // is closed.
  IndexHandle *h = INDopen(nullptr, (coll + "/books/set/index").c_str(), IND_MODE_VIRTUAL, set);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->subCount, 2);
  // The sub-indexes keep the order in which the virtual document names its books, and each path is
  // the sub-book's own index directory.
  EXPECT_EQ(std::string(h->subs[0].path), coll + "/books/one/index");
  EXPECT_EQ(std::string(h->subs[1].path), coll + "/books/two/index");
  EXPECT_STREQ(ETbookName(h->subs[1].book, 0), "two");
  EXPECT_EQ(h->ibase, nullptr);
  int uses = -1;
  INDkeyword("or", &uses);
  EXPECT_EQ(uses, 1);
  EXPECT_EQ(INDclose(h), 0);
  INDkeyword("or", &uses);
  EXPECT_EQ(uses, 0);
  // A plain book has no sub-books to list.
  BookHandle *one = ETopen(coll.c_str(), "one");
  // Fails because of the kind of book, and the use count read next shows that the failed open gave
  // its keyword use back.
  EXPECT_EQ(INDopen(nullptr, dir().c_str(), IND_MODE_VIRTUAL, one), nullptr);
  INDkeyword("or", &uses);
  EXPECT_EQ(uses, 0);
  ETclose(one);
  ETclose(set);
}

//----- WRAP and punctuation

TEST_F(IndexFile, WrapListAdjustsWordPositions) {
  IndexHandle *h = openRecords({
      postings(4, "WRAP", {{9, 0}}),
      postings(1, "cat", {{4, 100}, {9, 30000}, {9, 12}, {12, 5}}),
  });
  ASSERT_NE(h, nullptr);
  // Within the wrapping element 9, an offset of 16384 or more belongs before the wrap and a lower
  // one after it. So 30000 stays as it is, while 12 becomes 12 + 32768 = 32780. Element 12 lies
  // past the wrap, so its 5 becomes 32773.
  EXPECT_EQ(read(h, 1, "cat", true).second,
            (Hits{{4, 100, 1}, {9, 30000, 1}, {9, 32780, 1}, {12, 32773, 1}}));
  // INDreadRecord gives the stored offsets.
  EXPECT_EQ(read(h, 1, "cat").second,
            (Hits{{4, 100, 1}, {9, 30000, 1}, {9, 12, 1}, {12, 5, 1}}));
  INDclose(h);
}

TEST_F(IndexFile, WrapCursorStopsAtTheEndOfTheList) {
  // Hits beyond the last WRAP element: the cursor must stop at the count
  // and never read past the list.
  IndexHandle *h = openRecords({
      postings(4, "WRAP", {{3, 0}, {5, 0}}),
      postings(1, "w", {{3, 20000}, {3, 7}, {4, 9}, {5, 8}, {80, 1}, {90, 30000}}),
  });
  ASSERT_NE(h, nullptr);
  // The cursor starts at 0. {3, 7} moves it to 1 and gives 32775, element 4 keeps it there, and
  // {5, 8} moves it to 2 and gives 8 + 65536 = 65544. Elements 80 and 90 find no more entries and
  // stay at two wraps, so 30000 becomes 95536.
  EXPECT_EQ(read(h, 1, "w", true).second,
            (Hits{{3, 20000, 1}, {3, 32775, 1}, {4, 32777, 1}, {5, 65544, 1}, {80, 65537, 1},
                  {90, 95536, 1}}));
  INDclose(h);
}

TEST_F(IndexFile, WrapAdjustmentOfLongRecordsFollowsTheCursorRule) {
  // Records over several hit pages against WRAP lists with repeated,
  // sparse and trailing elements; the expected positions follow the
  // cursor rule step by step.
  std::mt19937 rng(1414);
  for (int round = 0; round < 6; round++) {
    std::vector<Posting> wrap, hits;
    uint32_t element = 1;
    for (int i = 0; i < 9000 + round * 1500; i++) {
      // The element moves on in about one step out of three, so several hits share an element and
      // the cursor is tried within one element as well as between them.
      element += rng() % 3 == 0 ? 1 + rng() % 4 : 0;
      hits.push_back({element, static_cast<uint16_t>(rng() % 32768)});
    }
    // Low offsets sort first within an element, so once a low one has taken the cursor past a WRAP
    // entry, the higher offsets of the same element get that wrap too.
    std::sort(hits.begin(), hits.end(), [](const Posting &a, const Posting &b) {
      return a.element != b.element ? a.element < b.element : a.word < b.word;
    });
    for (int i = 0; i < 3 + round * 5; i++) {
      // Can go up to five past the last hit's element, which gives WRAP entries the cursor does
      // not reach.
      uint32_t e = 1 + static_cast<uint32_t>(rng() % (element + 5));
      wrap.push_back({e, 0});
      if (rng() % 4 == 0) wrap.push_back({e, 0});  // an element that wrapped twice
    }
    std::sort(wrap.begin(), wrap.end(),
              [](const Posting &a, const Posting &b) { return a.element < b.element; });
    Hits want;
    // Number of wraps passed so far. It is declared outside the loop because the cursor carries
    // over from hit to hit and does not go back.
    size_t k = 0;
    for (const Posting &p : hits) {
      while (k < wrap.size() && wrap[k].element < p.element) k++;
      // A hit moves past at most one entry of its own element. With the element listed twice and
      // offsets 3 and 8, the first hit gives 32771 and the second, after another step, 65544.
      if (k < wrap.size() && wrap[k].element == p.element && p.word < 16384) k++;
      want.push_back({p.element, p.word + 32768u * static_cast<uint32_t>(k), 1});
    }
    IndexHandle *h = openRecords({postings(4, "WRAP", wrap), postings(1, "w", hits)});
    ASSERT_NE(h, nullptr);
    auto [n, got] = read(h, 1, "w", true);
    ASSERT_EQ(n, static_cast<long>(hits.size()));
    EXPECT_EQ(got, want) << round;
    INDclose(h);
  }
}

// Kinds 8 and 9 have punctuation records of their own. When there is none, the adjusted read tries
// the same text as a word of kind 1, and only if that fails too is the answer -1.
TEST_F(IndexFile, PunctuationFallsBackToWords) {
  IndexHandle *h = openRecords({postings(8, "(", {{3, 4}}), postings(1, "%", {{6, 2}, {7, 1}})});
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(read(h, 8, "(", true).second, (Hits{{3, 4, 1}}));
  EXPECT_EQ(read(h, 9, "%", true).second, (Hits{{6, 2, 1}, {7, 1, 1}}));
  EXPECT_EQ(read(h, 9, "%").first, -1);  // the plain reader does not fall back
  EXPECT_EQ(read(h, 8, "#", true).first, -1);
  INDclose(h);
}

//----- writer-made books

class IndexBook : public indexkit::IndexTest {
 protected:
  std::string coll() const { return tmp.file("coll"); }
  BookHandle *book = nullptr;
  IndexHandle *index = nullptr;
  // Writes the book, then its index, then opens both, because the index handle is given the open
  // book. An ASSERT that fails here leaves only this helper, not the test, and the pointers not
  // yet set stay null.
  void open(bookkit::Book &b, const bookkit::IndexOptions &io = bookkit::IndexOptions(),
            const bookkit::Options &bo = bookkit::Options()) {
    std::string error;
    ASSERT_TRUE(b.write(bookkit::bookDir(coll(), b.name()), bo, &error)) << error;
    ASSERT_TRUE(b.writeIndex(bookkit::indexDir(coll(), b.name()), io, &error)) << error;
    book = ETopen(coll().c_str(), b.name().c_str());
    ASSERT_NE(book, nullptr);
    index = INDopen(nullptr, bookkit::indexDir(coll(), b.name()).c_str(), 0, book);
    ASSERT_NE(index, nullptr);
  }
  // Closes the index first, since it was opened with the book and may refer to it.
  void TearDown() override {
    INDclose(index);
    ETclose(book);
  }
};

TEST_F(IndexBook, WordsPunctuationElementsAndAttributes) {
  bookkit::Book b("b");
  int root = b.element(-1, "BOOK");
  int sect = b.element(root, "SECT", bookkit::attr("ID", "S1") + " " + bookkit::attr("lang", "En"));
  int title = b.element(sect, "TITLE");
  b.text(title, "Cat, dog");
  int p = b.element(sect, "P");
  b.text(p, "The (cat) sat.");
  open(b);
  // An element's text leaf is numbered directly after the element, hence the + 1. Words are
  // numbered through the whole book: Cat 1, dog 2, The 3, cat 4, sat 5.
  uint32_t t1 = b.numberOf(title) + 1, t2 = b.numberOf(p) + 1;
  // Words are lower-cased; positions are the book's word numbers.
  EXPECT_EQ(read(index, 1, "cat", true).second, (Hits{{t1, 1, 1}, {t2, 4, 1}}));
  EXPECT_EQ(read(index, 1, "Cat", true).first, -1);
  // Single postings are inline, and read the same.
  auto *ib = static_cast<IBASE *>(index->ibase);
  IbaseRecord rec;
  std::string k = key(1, "dog");
  ASSERT_GE(IBASEfind(ib, k.data(), static_cast<int>(k.size()), &rec), 0);
  // The top bit of the data field marks a value stored in the key's own entry instead of a
  // separate posting record.
  EXPECT_NE(rec.data & 0x80000000u, 0u);
  EXPECT_EQ(read(index, 1, "dog", true).second, (Hits{{t1, 2, 1}}));
  // Closing marks take the position of the word before them and opening marks that of the word
  // after, so the comma stands at 1 and the opening bracket at 4.
  EXPECT_EQ(read(index, 9, ",", true).second, (Hits{{t1, 1, 1}}));
  EXPECT_EQ(read(index, 8, "(", true).second, (Hits{{t2, 4, 1}}));
  // Each mark is indexed alone, so the pair has no key although both of its marks do.
  EXPECT_EQ(read(index, 9, ").", true).first, -1);
  EXPECT_EQ(read(index, 9, ")", true).second, (Hits{{t2, 4, 1}}));
  EXPECT_EQ(read(index, 9, ".", true).second, (Hits{{t2, 5, 1}}));
  // Elements by tag and by every qualified tail, with subtree lengths.
  uint32_t s = b.numberOf(sect), ti = b.numberOf(title), pp = b.numberOf(p);
  // For elements the second number is the subtree length and not a word position. The title and
  // its text make 2, and the section with two children and their texts makes 5.
  EXPECT_EQ(read(index, 3, "title").second, (Hits{{ti, 2, 1}}));
  EXPECT_EQ(read(index, 3, "sect,title").second, (Hits{{ti, 2, 1}}));
  EXPECT_EQ(read(index, 3, "book,sect,title").second, (Hits{{ti, 2, 1}}));
  // A qualified name has to be an unbroken run of ancestors, so leaving out the section gives no
  // key.
  EXPECT_EQ(read(index, 3, "book,title").first, -1);
  EXPECT_EQ(read(index, 3, "sect").second, (Hits{{s, 5, 1}}));
  // Attribute names lower-cased, values as written.
  EXPECT_EQ(read(index, 2, "id=S1").second, (Hits{{s, 5, 1}}));
  EXPECT_EQ(read(index, 2, "lang=En").second, (Hits{{s, 5, 1}}));
  EXPECT_EQ(read(index, 2, "lang=en").first, -1);
  (void)pp;
}

TEST_F(IndexBook, BooksOverTheWrapKeepTrueWordPositions) {
  // 70,000 words in texts of about 1000 words: two wraps. Every word's
  // adjusted position must be its word number in the compiled book.
  bookkit::Book b("big");
  int root = b.element(-1, "BOOK");
  std::vector<int> paras;
  int word = 0;
  for (int i = 0; i < 70; i++) {
    std::string t;
    // A word is "seven0" when its number divides by both 7 and 3, that is every 21st word, or 3334
    // of the 70,000. This is why more than 3000 hits are expected below.
    for (int j = 0; j < 1000; j++, word++) t += (word % 7 == 0 ? "seven" : "w") + std::to_string(word % 3) + " ";
    paras.push_back(b.text(b.element(root, "P"), t));
  }
  open(b);
  ASSERT_TRUE(index->ibase);
  HitList *w = nullptr;
  // The counter passes 32768 and 65536 within 70,000 words, so the list must hold exactly two
  // entries.
  ASSERT_EQ(INDreadRecord(index, 4, "WRAP", &w), 2);
  INDdropHits(w);
  HitList *list = nullptr;
  long n = INDreadWord(index, 1, "seven0", &list, 1);
  ASSERT_GT(n, 3000);
  long checked = 0;
  for (long i = 0; i < n; i++) {
    const HitEntry &e = INDentry(list, i);
    long first = ETwordNumber(book, e.element);
    // A rough band first, which catches an adjustment off by a whole 32768. The walk through the
    // text below then checks the exact word.
    ASSERT_GE(e.word, static_cast<uint32_t>(first)) << i;
    ASSERT_LT(e.word, static_cast<uint32_t>(first + 2000)) << i;
    // The word at that offset of the leaf is the one asked for.
    const char *text = ETtext(book, e.element);
    ASSERT_NE(text, nullptr);
    std::string s(text);
    // Takes the text on the first call and null to go on from there, so s must stay alive and
    // unchanged until the walk is over.
    const char *p = UTLnextWord(s.c_str(), nullptr, 0);
    for (long k = first; k < static_cast<long>(e.word) && p; k++) p = UTLnextWord(nullptr, nullptr, 0);
    ASSERT_NE(p, nullptr);
    // p points into the running text and is not cut off after the word, so only the six characters
    // of the word are compared.
    ASSERT_EQ(std::string(p, 6), "seven0") << "hit " << i << " at word " << e.word;
    checked++;
  }
  EXPECT_EQ(checked, n);
  // The last hit has to lie beyond the second wrap, or the test would pass without the second
  // 32768 ever being added.
  EXPECT_GT(INDentry(list, n - 1).word, 65536u);
  INDdropHits(list);
}

// Word numbers run over both paragraphs: cafe 1, caf\xE9 2, x 3, then the capitalised form 4, y 5
// and caf\xE8 6. The expected lists follow from these.
TEST_F(IndexBook, AccentVariantsFollowTheFlags) {
  bookkit::Book b("acc");
  int root = b.element(-1, "BOOK");
  b.text(b.element(root, "P"), "cafe caf\xE9 x");
  b.text(b.element(root, "P"), "CAF\xC9 y caf\xE8");
  STRloadAllTables(kit::sourceDataDir().c_str());
  bookkit::IndexOptions io;
  io.writeFold = true;
  const unsigned char *accents = STRfindMap("accents");
  ASSERT_NE(accents, nullptr);
  // Strips the accent and then lower-cases. The next loop sets the ASCII half back to itself and
  // so has to run second; only codes from 128 up are folded.
  for (int i = 0; i < 256; i++) io.fold[i] = STRlowerMap[accents[i]];
  for (int i = 0; i < 128; i++) io.fold[i] = static_cast<unsigned char>(i);
  open(b, io);
  ASSERT_NE(INDfoldingMap(index), nullptr);
  // The second paragraph element comes directly after the first text leaf and its own text after
  // that, hence the + 2.
  uint32_t p1 = b.numberOf(b.firstChild(b.firstChild(root))), p2 = p1 + 2;
  auto plain = Hits{{p1, 1, 1}};
  auto acute = Hits{{p1, 2, 1}, {p2, 4, 1}};  // "CAFÉ" is lower-cased to "café"
  auto all = Hits{{p1, 1, 1}, {p1, 2, 1}, {p2, 4, 1}, {p2, 6, 1}};
  // With the last argument false, a word without accents gathers its accented forms, merged in
  // position order. With true, it gives only its own hits.
  EXPECT_EQ(read(index, 1, "cafe", true, false).second, all);
  EXPECT_EQ(read(index, 1, "cafe", true, true).second, plain);
  EXPECT_EQ(read(index, 1, "caf\xE9", true, false).second, acute);  // accented: skipped
  // Swaps the defaults: now the unaccented word stands alone, and an accented one brings in every
  // form that folds to the same letters.
  INDsetAccentOptions(index, 1, 0);
  EXPECT_EQ(read(index, 1, "cafe", true, false).second, plain);
  EXPECT_EQ(read(index, 1, "caf\xE9", true, false).second, all);
  EXPECT_EQ(read(index, 1, "caf\xE8", true, false).second, all);
}

TEST_F(IndexFile, AccentVariantsStandAsideWhenAFormIsMissing) {
  unsigned char fold[256];
  for (int i = 0; i < 256; i++) fold[i] = static_cast<unsigned char>(i);
  fold[0xE9] = 'e';
  IndexRecord map = raw(4, "STRING", std::string(reinterpret_cast<char *>(fold), 256));
  // A kind 11 record is keyed by the folded word and holds its forms run together, each as long as
  // the word. For "re" the value splits into r\xE9, re and a leftover x, and for "te" into t\xE9
  // and tz.
  IndexHandle *h = openRecords({map, raw(11, "re", "r\xE9rex"), raw(11, "te", "t\xE9tz"),
                                postings(1, "re", {{2, 1}}), postings(1, "r\xE9", {{3, 1}}),
                                postings(1, "te", {{4, 1}}), postings(1, "t\xE9", {{5, 1}})});
  ASSERT_NE(h, nullptr);
  // The remainder "x" shorter than the word is no form.
  EXPECT_EQ(read(h, 1, "re", true, false).second, (Hits{{2, 1, 1}, {3, 1, 1}}));
  // "tz" has no key: the word's own hits stand alone.
  EXPECT_EQ(read(h, 1, "te", true, false).second, (Hits{{4, 1, 1}}));
  INDclose(h);
  // A map shorter than 256 bytes is not taken.
  IndexHandle *g = openRecords({raw(4, "STRING", "abc"), single(1, "a", 1, 1)});
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(INDfoldingMap(g), nullptr);
  INDclose(g);
}

//----- vocabulary

// The records a seek must find: the first key not below the search key.
std::vector<std::string> linearFrom(const std::vector<std::string> &sorted, const std::string &k) {
  // The slow but plain answer that the search is compared with: all keys of the same kind that are
  // not below k. The list must be sorted by IBASEcompareKeys, and no string may be empty because
  // the first byte is the kind.
  std::vector<std::string> out;
  for (const std::string &s : sorted)
    if (IBASEcompareKeys(s.data(), static_cast<int>(s.size()), k.data(),
                         static_cast<int>(k.size())) >= 0 &&
        s[0] == k[0])
      out.push_back(s);
  return out;
}

// Collects what remains of the current kind after a seek. INDvocabNext gives only the text, so the
// kind byte is put back in front from the handle to match the form of the keys.
std::vector<std::string> walk(IndexHandle *h) {
  std::vector<std::string> out;
  char text[1100];
  long count;
  while (INDvocabNext(h, text, &count)) out.push_back(std::string(1, static_cast<char>(h->vocabKind)) + text);
  return out;
}

TEST_F(IndexFile, VocabularySeekEqualsALinearScan) {
  std::mt19937 rng(1234);
  // Mixes control bytes, a space and a byte above 127 with letters, so a key order based on signed
  // characters or on text collation would show up.
  const char alphabet[] = "abc\t\v z\x01\xE9";
  for (int round = 0; round < 60; round++) {
    // Twenty rounds go to vocabularies of one and two records, the smallest ranges a search has to
    // end on correctly. The rest hold 3 to 202.
    int size = round < 10 ? 1 : round < 20 ? 2 : static_cast<int>(rng() % 200) + 3;
    std::vector<std::string> keys;
    while (static_cast<int>(keys.size()) < size) {
      int kind = rng() % 3 == 0 ? 3 : 1;
      std::string k(1, static_cast<char>(kind));
      // Mostly 1 to 12 characters, and about one key in eight has 100 to 111, so record lengths
      // differ widely within one file.
      int len = static_cast<int>(rng() % 12) + (rng() % 8 == 0 ? 100 : 1);
      for (int i = 0; i < len; i++) k += alphabet[rng() % (sizeof alphabet - 1)];
      // Keys must be distinct, or the linear reference would count an entry twice.
      if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
    }
    std::vector<IndexRecord> records;
    for (auto &k : keys) {
      IndexRecord r;
      r.key = k;
      r.inlineValue = true;
      r.a = 1;
      r.b = 1;
      r.count = static_cast<long>(rng() % 100000);
      records.push_back(r);
    }
    // Only the reference list is sorted. The records were built before this and go to the writer
    // in random order, so the file's order is the writer's work.
    std::sort(keys.begin(), keys.end(), [](const std::string &a, const std::string &b) {
      return IBASEcompareKeys(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size())) < 0;
    });
    IndexHandle *h = openRecords(records);
    ASSERT_NE(h, nullptr);
    // Every key, every key cut short or lengthened, and random probes.
    std::vector<std::string> probes;
    for (auto &k : keys) {
      probes.push_back(k);
      probes.push_back(k.substr(0, std::max<size_t>(1, k.size() / 2)));
      // A key with one more letter should start the walk just behind that key, and one with its
      // last byte lowered at or before it. These are the places where a search is easily off by
      // one.
      probes.push_back(k + "a");
      std::string lowered = k;
      lowered.back() = static_cast<char>(lowered.back() - 1);
      // A last byte lowered to zero would end the C string early and seek for a different key than
      // the reference uses.
      if (lowered.back() != 0 && lowered.size() > 1) probes.push_back(lowered);
    }
    for (int i = 0; i < 30; i++) {
      std::string p(1, static_cast<char>(rng() % 2 ? 1 : 3));
      for (int j = 0, n = static_cast<int>(rng() % 4); j < n; j++) p += alphabet[rng() % (sizeof alphabet - 1)];
      probes.push_back(p);
    }
    // The kind byte alone is an empty text, which must give every key of that kind.
    probes.push_back(std::string(1, '\x01'));
    probes.push_back(std::string(1, '\x03') + "\xFF\xFF");
    for (const std::string &p : probes) {
      ASSERT_EQ(INDvocabSeek(h, static_cast<unsigned char>(p[0]), p.c_str() + 1), 0);
      // Comparing the whole walk checks the starting record, the order after it and the stop at
      // the end of the kind together.
      ASSERT_EQ(walk(h), linearFrom(keys, p)) << "round " << round << " probe size " << p.size();
    }
    INDclose(h);
  }
}

TEST_F(IndexFile, VocabularyCountsAndEnds) {
  IndexHandle *h = openRecords({postings(1, "apple", {{1, 1}, {2, 2}}), single(1, "pear", 3, 1),
                                single(3, "p", 4, 2), single(9, ".", 5, 5)});
  ASSERT_NE(h, nullptr);
  char text[1100];
  long count = 0;
  // A null text puts the seek at the first record of the kind.
  ASSERT_EQ(INDvocabSeek(h, 1, nullptr), 0);
  ASSERT_EQ(INDvocabNext(h, text, &count), 1);
  EXPECT_STREQ(text, "apple");
  EXPECT_EQ(count, 2);
  ASSERT_EQ(INDvocabNext(h, text, &count), 1);
  EXPECT_STREQ(text, "pear");
  EXPECT_EQ(INDvocabNext(h, text, &count), 0);  // kind 3 follows
  // Finding nothing is not an error: the seek still returns 0, and the next call reports the end.
  ASSERT_EQ(INDvocabSeek(h, 9, "zzz"), 0);      // above every record
  EXPECT_EQ(INDvocabNext(h, text, &count), 0);
  ASSERT_EQ(INDvocabSeek(h, 3, "p"), 0);
  ASSERT_EQ(INDvocabNext(h, text, &count), 1);
  EXPECT_STREQ(text, "p");
  INDclose(h);
}

TEST_F(IndexFile, EmptyAndDamagedVocabulariesFail) {
  // Opened once only to have a valid pair of index files written. The cases then replace just the
  // vocabulary.
  IndexHandle *h = openRecords({single(1, "a", 1, 1)});
  ASSERT_NE(h, nullptr);
  INDclose(h);
  struct Case {
    std::string vocab;
    int seek;
    int message;
  };
  // The explicit length of 7 keeps the zero byte in the last string. The literals are split so
  // that \x01 does not take the following a or b as hex digits and \0 does not take the 1 as an
  // octal one.
  const Case cases[] = {
      {"", -1, 6384},
      {"\n", -1, 6384},
      {"\x01" "abc", -1, 6390},                                // no zero byte
      {std::string("\x01" "a\0" "1\n\x01" "b", 7), -1, 2001},  // last record without its zero
  };
  for (const Case &c : cases) {
    kit::ReportLog log;
    tmp.write("idx/vocab.dat", c.vocab);
    IndexHandle *g = INDopen(nullptr, dir().c_str(), 0, nullptr);
    // Damage in the vocabulary does not stop the open; it comes out only when a seek has to search
    // the file.
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(INDvocabSeek(g, 1, "z"), c.seek);
    EXPECT_TRUE(log.has(c.message)) << c.message;
    if (c.message == 2001) {
      // A failed search leaves the remembered kind as the last seek set it.
      ASSERT_EQ(INDvocabSeek(g, 1, nullptr), 0);
      EXPECT_EQ(INDvocabSeek(g, 3, "z"), -1);
      EXPECT_EQ(g->vocabKind, 1);
    }
    INDclose(g);
  }
}

//----- merging

TEST(IndexMerge, UnionKeepsTheFirstOperandsEntries) {
  HitList *a = INDnewHits(nullptr), *b = INDnewHits(nullptr);
  for (auto [e, w, l] : std::vector<std::tuple<uint32_t, uint32_t, uint16_t>>{{1, 5, 1}, {3, 1, 2}, {9, 9, 1}})
    INDappendHit(a, e, w, l);
  for (auto [e, w, l] : std::vector<std::tuple<uint32_t, uint32_t, uint16_t>>{{1, 2, 1}, {3, 1, 7}, {4, 0, 1}, {10, 0, 1}})
    INDappendHit(b, e, w, l);
  HitList *r = nullptr;
  EXPECT_EQ(INDmergeLists(nullptr, a, b, &r), 6);
  EXPECT_EQ(hits(r), (Hits{{1, 2, 1}, {1, 5, 1}, {3, 1, 2}, {4, 0, 1}, {9, 9, 1}, {10, 0, 1}}));
  INDdropHits(r);
  // A null operand counts as an empty list. The result is a list of its own, so it is dropped
  // separately from b.
  EXPECT_EQ(INDmergeLists(nullptr, nullptr, b, &r), 4);
  EXPECT_EQ(hits(r), hits(b));
  INDdropHits(r);
  INDdropHits(a);
  INDdropHits(b);
}

// At element level, entries match on the element alone and their word fields add up: element 2 has
// 3 in one list and 4 in the other and comes out once with 7.
TEST_F(IndexFile, ElementLevelMergeSumsTheWordFields) {
  IndexHandle *h = openRecords({single(1, "a", 1, 1)});
  ASSERT_NE(h, nullptr);
  INDsetElementLevel(h, 1);
  HitList *a = INDnewHits(h), *b = INDnewHits(h);
  INDappendHit(a, 2, 3, 1);
  INDappendHit(a, 5, 1, 1);
  INDappendHit(b, 2, 4, 1);
  INDappendHit(b, 6, 2, 1);
  HitList *r = nullptr;
  EXPECT_EQ(INDmergeLists(h, a, b, &r), 3);
  EXPECT_EQ(hits(r), (Hits{{2, 7, 1}, {5, 1, 1}, {6, 2, 1}}));
  INDdropHits(r);
  INDdropHits(a);
  INDdropHits(b);
  INDclose(h);
}

TEST(IndexHits, PagesHoldManyEntriesAndShrink) {
  HitList *l = INDnewHits(nullptr);
  for (uint32_t i = 0; i < 3 * IND_PAGE_ENTRIES + 5; i++) ASSERT_EQ(INDappendHit(l, i, i * 2, 1), 0);
  EXPECT_EQ(INDhitCount(l), 3 * IND_PAGE_ENTRIES + 5);
  EXPECT_EQ(INDentry(l, 2 * IND_PAGE_ENTRIES + 7).word, 2u * (2 * IND_PAGE_ENTRIES + 7));
  // One entry more than a page, so pages 0 and 1 stay while pages 2 and 3 are given up and their
  // pointers set to null.
  INDtruncateHits(l, IND_PAGE_ENTRIES + 1);
  EXPECT_EQ(l->pages[2], nullptr);
  EXPECT_EQ(l->pages[3], nullptr);
  EXPECT_NE(l->pages[1], nullptr);
  // The next append goes right behind the cut, into slot 1 of page 1, where an older entry stood
  // before.
  ASSERT_EQ(INDappendHit(l, 99, 1, 1), 0);
  EXPECT_EQ(INDentry(l, IND_PAGE_ENTRIES + 1).element, 99u);
  EXPECT_EQ(INDhitCount(nullptr), 0);
  INDdropHits(l);
}

}  // namespace

namespace {

TEST_F(IndexFile, MergeStopsOnInterruptWithWhatItMerged) {
  IndexHandle *h = openRecords({single(1, "a", 1, 1)});
  ASSERT_NE(h, nullptr);
  HitList *a = INDnewHits(h), *b = INDnewHits(h);
  // Even elements in one list and odd ones in the other make the merge change sides at every step,
  // and entry i of the result has element i.
  for (uint32_t i = 0; i < 1000; i++) {
    INDappendHit(a, 2 * i, 0, 1);
    INDappendHit(b, 2 * i + 1, 0, 1);
  }
  INDsetProgress(h, [](IndexHandle *ih, void *) { INDinterrupt(ih); }, nullptr);
  INDresetProgress(h);
  HitList *r = nullptr;
  long n = INDmergeLists(h, a, b, &r);
  EXPECT_EQ(n, 199);  // the 200th step called back and was not taken
  // Unlike an interrupted read, which returns -3, an interrupted merge hands out what it has, and
  // the caller has to drop it.
  ASSERT_NE(r, nullptr);
  for (long i = 0; i < n; i++) EXPECT_EQ(INDentry(r, i).element, static_cast<uint32_t>(i));
  INDdropHits(r);
  INDdropHits(a);
  INDdropHits(b);
  INDclose(h);
}

// Of the 5000 words, every third from 0 on is plain, 1667 in all, and the other 3333 are accented.
// So the count tells whether the variants were merged in.
TEST_F(IndexBook, AllocationFailuresGiveMinusTwoAndLeakNothing) {
  bookkit::Book b("mem");
  int root = b.element(-1, "BOOK");
  std::string t;
  for (int i = 0; i < 5000; i++) t += (i % 3 ? "caf\xE9 " : "cafe ");
  b.text(b.element(root, "P"), t);
  bookkit::IndexOptions io;
  io.writeFold = true;
  io.fold[0xE9] = 'e';
  open(b, io);
  kit::ReportLog log;
  HitList *whole = nullptr;
  long full = INDreadWord(index, 1, "cafe", &whole, 0);
  ASSERT_EQ(full, 5000);
  INDdropHits(whole);
  for (long nth = 1; nth < 40; nth++) {
    HitList *l = nullptr;
    // Makes the nth allocation from here fail. Once nth is beyond what the read needs, the read
    // gives the full answer.
    OSfailAllocation(nth);
    long n = INDreadWord(index, 1, "cafe", &l, 0);
    // Turned off before the checks, so the failure cannot hit an allocation that is not part of
    // the read.
    OSfailAllocation(0);
    // Either the whole answer, the plain word alone (a variant read that
    // failed stands aside) or out of memory with nothing handed out.
    EXPECT_TRUE(n == full || n == 1667 || n == -2) << nth << ": " << n;
    if (n == -2) {
      EXPECT_EQ(l, nullptr) << nth;
    }
    // Runs after failed reads too, where l is null.
    INDdropHits(l);
  }
  EXPECT_TRUE(log.has(6006));
}

}  // namespace

namespace {

TEST_F(IndexFile, MergedRunsStepOncePerEntryAndStopWhereTheyWould) {
  // Lists that alternate in long runs, with shared entries: the merge is
  // the ordered union (element level: one entry per element, the word
  // fields summed), it takes one step per entry it gives, and an
  // interrupt from the k-th call leaves exactly the 200k - 1 entries
  // before that step.
  IndexHandle *h = openRecords({single(1, "a", 1, 1)});
  ASSERT_NE(h, nullptr);
  std::mt19937 rng(77);
  for (int level = 0; level < 2; level++) {
    INDsetElementLevel(h, level);
    for (int round = 0; round < 4; round++) {
      HitList *a = INDnewHits(h), *b = INDnewHits(h);
      // An ordered map does the union by simple means: its key order is the expected output order,
      // and an entry found in both lists falls on one key.
      std::map<std::pair<uint32_t, uint32_t>, uint32_t> want;
      uint32_t element = 1;
      for (int block = 0; block < 60; block++) {
        HitList *side = rng() % 2 ? a : b;
        // Two blocks in three can have up to 700 entries and the third at most 3, so the merge
        // meets long runs from one side as well as quick changes.
        int n = 1 + static_cast<int>(rng() % (block % 3 ? 700 : 3));
        for (int i = 0; i < n; i++) {
          // Grows by at least one each time, so both lists stay in ascending order whichever side
          // an entry goes to.
          element += 1 + rng() % 2;
          uint32_t word = 1 + rng() % 50;
          INDappendHit(side, element, word, 1);
          if (rng() % 10 == 0) INDappendHit(side == a ? b : a, element, word, 1);  // shared
        }
      }
      for (HitList *l : {a, b})
        for (long i = 0; i < l->count; i++) {
          const HitEntry &e = INDentry(l, i);
          // The word part of the key is fixed at 0, so entries of one element meet there and their
          // words are summed. At word level an equal pair is simply written twice with the same
          // value.
          if (level) want[{e.element, 0}] += e.word;
          else want[{e.element, e.word}] = e.word;
        }
      Hits expected;
      for (auto &[k, w] : want) expected.push_back({k.first, w, 1});
      long calls = 0;
      INDsetProgress(h, [](IndexHandle *, void *c) { ++*static_cast<long *>(c); }, &calls);
      INDresetProgress(h);
      HitList *r = nullptr;
      long n = INDmergeLists(h, a, b, &r);
      ASSERT_EQ(n, static_cast<long>(expected.size()));
      EXPECT_EQ(hits(r), expected) << level << " " << round;
      // A shared entry costs one step and not two, so the calls follow from the size of the result
      // and not from the sizes of the inputs.
      EXPECT_EQ(calls, n / 200);
      EXPECT_EQ(h->countdown, 200 - n % 200);
      INDdropHits(r);
      struct Stop {
        int calls = 0, at = 0;
      } stop{0, 1 + round * 3};
      // The rounds stop at calls 1, 4, 7 and 10. For the fourth call the merge must leave 799
      // entries, exactly the first 799 of the full result.
      INDsetProgress(h, [](IndexHandle *ih, void *s) {
        auto *st = static_cast<Stop *>(s);
        if (++st->calls == st->at) INDinterrupt(ih);
      }, &stop);
      INDresetProgress(h);
      n = INDmergeLists(h, a, b, &r);
      ASSERT_EQ(n, 200L * stop.at - 1);
      Hits got = hits(r);
      EXPECT_EQ(got, Hits(expected.begin(), expected.begin() + n));
      INDdropHits(r);
      INDdropHits(a);
      INDdropHits(b);
    }
  }
  // Clears the interrupt flag that the last stopped merge left on the handle.
  INDresetProgress(h);
  INDclose(h);
}

}  // namespace

namespace {

TEST(IndexHits, ListsMadeFromFreedPagesHoldOnlyTheirOwnEntries) {
  // Lists freed, cut and made again in turns, more of them than pages are
  // kept: every list keeps its own entries, none shares a page with
  // another.
  std::mt19937 rng(5);
  std::vector<std::pair<HitList *, uint32_t>> live;
  // Each entry holds its list's tag and its own index, so an entry from another list or a page in
  // the wrong place shows up. The loop goes by the current count and therefore works on shortened
  // lists too.
  auto check = [](HitList *l, uint32_t tag) {
    for (long i = 0; i < l->count; i++) {
      const HitEntry &e = INDentry(l, i);
      if (e.element != tag || e.word != static_cast<uint32_t>(i)) return false;
    }
    return true;
  };
  for (uint32_t tag = 1; tag <= 120; tag++) {
    HitList *l = INDnewHits(nullptr);
    long n = 1 + static_cast<long>(rng() % (3 * IND_PAGE_ENTRIES));
    for (long i = 0; i < n; i++) ASSERT_EQ(INDappendHit(l, tag, static_cast<uint32_t>(i), 1), 0);
    live.push_back({l, tag});
    // Cuts about a third of the lists to half, which frees whole pages while the list itself lives
    // on. With n = 1 the list becomes empty.
    if (rng() % 3 == 0) INDtruncateHits(l, n / 2);
    // Drops one list in about half of the turns, so the number of live lists keeps growing while
    // freed pages become available to new ones.
    if (rng() % 2 == 0) {
      size_t k = rng() % live.size();
      ASSERT_TRUE(check(live[k].first, live[k].second)) << live[k].second;
      INDdropHits(live[k].first);
      live.erase(live.begin() + static_cast<long>(k));
    }
  }
  for (auto &[l, tag] : live) {
    EXPECT_TRUE(check(l, tag)) << tag;
    INDdropHits(l);
  }
}

}  // namespace
