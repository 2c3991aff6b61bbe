/*
** et_open_walk.cpp
** Compiled books: open time by book size, a full pre-order walk, random parent lookups.
*/
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "bookkit.h"
#include "et.h"

namespace {

std::string numbered(const char *prefix, long n) {
  std::string s(prefix);
  s += std::to_string(n);
  return s;
}

// A book of about n nodes: chapters of ten sections of paragraphs with text.
std::string makeBook(long n) {
  // The books are removed when the benchmark ends.
  static struct Made : std::map<long, std::string> {
    ~Made() {
      for (auto &[size, dir] : *this) std::filesystem::remove_all(dir);
    }
  } made;
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  char tmpl[] = "/tmp/et_bench_XXXXXX";
  std::string coll = mkdtemp(tmpl);
  std::string name = numbered("b", n);
  bookkit::Book b(name);
  int root = b.element(-1, "BOOK", "id=b");
  long count = 1;
  while (count < n) {
    int ch = b.element(root, "CHAPTER", numbered("id=c", count));
    count++;
    for (int s = 0; s < 10 && count < n; s++) {
      int sec = b.element(ch, "SECT");
      count++;
      for (int p = 0; p < 50 && count < n; p++) {
        int para = b.element(sec, "PARA");
        b.text(para, numbered("Some words of text in paragraph ", p));
        count += 2;
      }
    }
  }
  if (!b.write(bookkit::bookDir(coll, name))) abort();
  made[n] = coll;
  return coll;
}

void BM_Open(benchmark::State &state) {
  long n = state.range(0);
  std::string coll = makeBook(n);
  std::string name = numbered("b", n);
  for (auto _ : state) {
    BookHandle *h = ETopen(coll.c_str(), name.c_str());
    if (!h) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(h);
    ETclose(h);
  }
  // Opening reads the header and the whole tag file, nothing that grows
  // with the node count: the times should follow this, not the size.
  state.counters["tagBytes"] = static_cast<double>(
      std::filesystem::file_size(bookkit::bookDir(coll, name) + "/" + name + ".tag"));
  state.counters["edrBytes"] = static_cast<double>(
      std::filesystem::file_size(bookkit::bookDir(coll, name) + "/" + name + ".edr"));
}

void BM_Walk(benchmark::State &state) {
  long n = state.range(0);
  std::string coll = makeBook(n);
  BookHandle *h = ETopen(coll.c_str(), (numbered("b", n)).c_str());
  long nodes = 0;
  for (auto _ : state) {
    for (eid e = 1; e; e = ETnext(h, e)) nodes++;
  }
  state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
  ETclose(h);
}

void BM_Parent(benchmark::State &state) {
  long n = state.range(0);
  std::string coll = makeBook(n);
  BookHandle *h = ETopen(coll.c_str(), (numbered("b", n)).c_str());
  long count = ETsubtreeSize(h, 1);
  std::mt19937 rng(42);
  std::uniform_int_distribution<long> pick(1, count);
  long calls = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ETparent(h, static_cast<eid>(pick(rng))));
    calls++;
  }
  state.counters["calls/s"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
  ETclose(h);
}

}  // namespace

BENCHMARK(BM_Open)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Walk)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parent)->Arg(10000)->Arg(100000)->Arg(1000000);

BENCHMARK_MAIN();
