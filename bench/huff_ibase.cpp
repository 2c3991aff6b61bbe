/*
** huff_ibase.cpp
** Benchmarks: Huffman decoding of book text and keyed-record lookups.
*/
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bio.h"
#include "ibase.h"
#include "os.h"
#include "util_huff.h"

namespace {

//----- Huffman

// Text nodes of a book: runs of words up to 2047 characters, with markup
// punctuation and digits now and then.
struct CodedTexts {
  std::vector<std::vector<unsigned char>> coded;
  // Adds up the decoded lengths plus one for each text, so throughput is reported in text produced
  // and not in coded bytes read.
  long textBytes = 0;
};

// The static is filled on the first call, before the caller's timed loop, and both decoders then
// run over the same streams because the seed is fixed.
const CodedTexts &codedTexts() {
  static CodedTexts texts = [] {
    CodedTexts t;
    const char *words[] = {"the", "of", "and", "to", "a", "in", "is", "that", "for", "it",
                           "with", "as", "was", "on", "be", "by", "this", "are", "or", "from",
                           "Reader", "section", "figure", "Table", "1994,", "value.", "(see", "page)",
                           "<link>", "element", "attribute", "index", "query", "document"};
    std::mt19937 rng(42);
    for (int n = 0; n < 2000; n++) {
      std::string s;
      // Lengths run from 40 to 2039, so each text still fits the 2048-byte output buffer of the
      // decode benchmark.
      size_t len = 40 + rng() % 2000;
      while (s.size() < len) {
        s += words[rng() % (sizeof words / sizeof *words)];
        s += rng() % 12 ? ' ' : '\n';
      }
      // The last word usually runs past len; cutting here gives the exact length, possibly in
      // mid-word.
      s.resize(len);
      std::vector<unsigned char> out(s.size() * 3 + 8);
      int used = UTLhuffmanEncode(s.c_str(), out.data(), static_cast<int>(out.size()));
      out.resize(static_cast<size_t>(used));
      t.coded.push_back(out);
      t.textBytes += static_cast<long>(s.size()) + 1;
    }
    return t;
  }();
  return texts;
}

// The decoder is a template argument, so both variants share one loop and differ only in the
// function called.
template <int (*Decode)(const unsigned char *, int, char *, int)>
void BM_HuffmanDecode(benchmark::State &state) {
  const CodedTexts &t = codedTexts();
  std::vector<char> out(2048);
  for (auto _ : state) {
    for (const auto &c : t.coded) {
      int n = Decode(c.data(), static_cast<int>(c.size()), out.data(), static_cast<int>(out.size()));
      benchmark::DoNotOptimize(n);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * t.textBytes);
}
BENCHMARK_TEMPLATE(BM_HuffmanDecode, UTLhuffmanDecode)->Name("HuffmanDecode/table");
BENCHMARK_TEMPLATE(BM_HuffmanDecode, _UTLhuffmanDecodeWalk)->Name("HuffmanDecode/bitwalk");

//----- keyed record file

constexpr int kKeys = 1000000;

// 7919 shares no factor with kKeys, so indices 0 to kKeys - 1 give distinct keys in scattered
// order: 1 gives word0007919, and 127 gives 1005713 % 1000000, word0005713. The product is taken
// as long because it passes the 32-bit range for large i.
std::string keyOf(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "word%07ld", (i * 7919L) % kKeys);
  return buf;
}

// The million-key file, built once per run in the temporary directory.
const std::string &millionKeyFile() {
  static std::string path = [] {
    const char *dir = std::getenv("TMPDIR");
    // The process id keeps runs that go on at the same time from sharing a file.
    std::string p = std::string(dir && *dir ? dir : "/tmp") + "/orvex-bench-" +
                    std::to_string(::getpid()) + ".ib";
    IBASE *w = IBASEcreate(p.c_str(), 1, kKeys, 1);
    if (!w) std::abort();
    // Writing goes faster through a large pool; lookups below use the
    // files' own small pool again.
    BIOresizePool(w->bio->pool, 4096, 32768);
    for (int i = 0; i < kKeys; i++) {
      std::string k = keyOf(i);
      // One key in four is stored with a null value and i passed as a number; the others carry i
      // as decimal text, so lookups meet both kinds.
      if (i % 4 == 0) {
        IBASEput(w, k.c_str(), 0, nullptr, 0, i, 1);
      } else {
        char value[16];
        int n = std::snprintf(value, sizeof value, "%d", i);
        IBASEput(w, k.c_str(), 0, value, n, 0, 0);
      }
    }
    if (IBASEclose(w) != 0) std::abort();
    std::atexit([] { ::unlink(path.c_str()); });
    return p;
  }();
  return path;
}

void BM_IbaseRandomLookup(benchmark::State &state) {
  const std::string &path = millionKeyFile();
  IBASE *ib = IBASEopen(path.c_str(), 1);
  if (!ib) {
    state.SkipWithError("cannot open the file");
    return;
  }
  BioPool *pool = ib->bio->pool;
  std::mt19937 rng(1);
  std::vector<std::string> keys;
  // The keys are formatted ahead, so the timed loop does not pay for snprintf. Each index is below
  // kKeys, so each key was put in the file.
  for (int i = 0; i < 65536; i++) keys.push_back(keyOf(static_cast<int>(rng() % kKeys)));
  size_t next = 0;
  long found = 0;
  // Cleared after the open, so the hit rate covers the lookups alone.
  pool->hits = pool->misses = 0;
  for (auto _ : state) {
    // The mask wraps the index from 65535 back to 0, which works because the number of keys is a
    // power of two.
    const std::string &k = keys[next++ & 65535];
    char *data = nullptr;
    intptr_t a, b;
    long r = IBASEget(ib, k.data(), static_cast<int>(k.size()), &data, &a, &b);
    found += r >= 0 || r == -3;
    OSfree(data);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  double requests = static_cast<double>(pool->hits + pool->misses);
  state.counters["pool_hit_rate"] = requests > 0 ? static_cast<double>(pool->hits) / requests : 0;
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  state.counters["pool_buffers"] = pool->count;
  IBASEcloseReadOnly(ib);
}
BENCHMARK(BM_IbaseRandomLookup);

}  // namespace

BENCHMARK_MAIN();
