/*
** pool_hash.cpp
** Benchmarks of string-pool and hash-table insertion and lookup as they grow.
**
** A string pool has at most 256 chains, so its chains lengthen with the
** number of strings: a lookup costs O(n / 256) and filling a pool O(n^2 / 256).
** A hash table sized for its keys keeps chains of about one entry: lookups
** are O(1) and filling it O(n). The fitted complexities show both.
*/
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "hash.h"
#include "strpool.h"

namespace {

// Names of the kind the pools hold: short mixed texts.
std::vector<std::string> names(size_t n) {
  std::mt19937_64 rng(42);
  std::vector<std::string> out;
  out.reserve(n);
  char buf[32];
  for (size_t i = 0; i < n; i++) {
    std::snprintf(buf, sizeof buf, "%llx.%zu", static_cast<unsigned long long>(rng() >> 24), i);
    out.emplace_back(buf);
  }
  return out;
}

// Keys of the kind the tables hold: 8-byte aligned addresses, so that every
// chain is in use (16-byte aligned ones would leave every odd chain empty).
std::vector<intptr_t> keys(size_t n) {
  std::mt19937_64 rng(7);
  std::vector<intptr_t> out;
  out.reserve(n);
  for (size_t i = 0; i < n; i++) out.push_back(static_cast<intptr_t>(0x7f0000000000 + ((rng() >> 20) << 3)));
  return out;
}

// A pool of n names, built once per size: filling a pool of a million names
// takes minutes (see above), and the benchmark runs its body more than once.
StringPool *filledPool(size_t n, const std::vector<std::string> &all) {
  static std::map<size_t, StringPool *> built;
  StringPool *&pool = built[n];
  if (!pool) {
    pool = STPnew(8);
    for (size_t i = 0; i < n; i++) STPadd(pool, all[i].c_str(), static_cast<intptr_t>(i + 1));
  }
  return pool;
}

void BM_PoolLookup(benchmark::State &state) {
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<std::string> all = names(n);
  StringPool *pool = filledPool(n, all);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(STPget(pool, all[i].c_str()));
    i = (i + 7919) % n;
  }
  state.SetComplexityN(state.range(0));
}

void BM_PoolInsert(benchmark::State &state) {
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<std::string> all = names(n);
  for (auto _ : state) {
    StringPool *pool = STPnew(8);
    for (size_t i = 0; i < n; i++) benchmark::DoNotOptimize(STPadd(pool, all[i].c_str(), 1));
    STPdestroy(pool);
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Length of the longest chain: stays small when the table is sized for its
// keys, so any growth of the cost per key beyond that is the memory's.
double longestChain(const HashTable *table) {
  int longest = 0;
  for (int b = 0; b < table->bucketCount; b++) {
    int length = 0;
    for (const HshEntry *e = table->buckets[b]; e; e = e->next) length++;
    if (length > longest) longest = length;
  }
  return longest;
}

void BM_HashInsert(benchmark::State &state) {
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<intptr_t> all = keys(n);
  for (auto _ : state) {
    HashTable *table = HSHnew(static_cast<int>(n));
    for (size_t i = 0; i < n; i++) benchmark::DoNotOptimize(HSHput(table, all[i], 1));
    state.PauseTiming();
    state.counters["longest_chain"] = longestChain(table);
    HSHdestroy(table);
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_HashLookup(benchmark::State &state) {
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<intptr_t> all = keys(n);
  HashTable *table = HSHnew(static_cast<int>(n));
  for (size_t i = 0; i < n; i++) HSHput(table, all[i], static_cast<intptr_t>(i + 1));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(HSHget(table, all[i]));
    i = (i + 7919) % n;
  }
  HSHdestroy(table);
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_PoolLookup)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity();
BENCHMARK(BM_PoolInsert)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashInsert)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashLookup)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity();

BENCHMARK_MAIN();
