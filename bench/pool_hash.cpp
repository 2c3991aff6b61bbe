/*
** pool_hash.cpp
** Benchmarks of string-pool and hash-table insertion and lookup as they grow.
**
** A string pool has at most 256 chains, so beyond 256 names its chains
** lengthen with the number of strings: a lookup walks about n / 256 entries
** and grows linearly with n, and filling a pool costs O(n^2 / 256). That
** linear growth per lookup is what the pool promises, not a fault: it is
** the general dictionary of small name sets. A hash table sized for its
** keys keeps chains of about one entry: lookups are O(1) and filling it
** O(n). The fitted complexities show both.
*/
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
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

// Chain of a name in a pool of 256 chains: the sum of its bytes as signed
// characters, masked (the pool's own hash, so that names can be grouped).
unsigned chainOf(const std::string &s) {
  unsigned sum = 0;
  for (char c : s) sum += static_cast<unsigned>(static_cast<int>(static_cast<signed char>(c)));
  return sum & 255u;
}

// A pool of n names with 256 chains, built once per size and process and
// kept for every run of the lookup benchmark. Every addition first walks the
// whole chain of its name, so filling a million names in random order takes
// several minutes, each step a cache miss. The names are therefore added
// chain by chain: the chains come out exactly as long as in any other order
// (the same names, the same hash), only each chain's entries lie together
// in memory while it is being filled. The fill then takes seconds.
StringPool *filledPool(size_t n, const std::vector<std::string> &all) {
  static std::map<size_t, StringPool *> built;
  StringPool *&pool = built[n];
  if (!pool) {
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; i++) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return chainOf(all[a]) < chainOf(all[b]); });
    pool = STPnew(8);
    for (size_t i : order) STPadd(pool, all[i].c_str(), static_cast<intptr_t>(i + 1));
  }
  return pool;
}

// Entries a lookup of each probed name compares, on average: its place in
// its chain. The count of steps the pool promises, apart from what the
// memory adds to their time: n / 512 with even chains, somewhat more as the
// byte sums of real names fill the chains unevenly.
double entriesPerLookup(const StringPool *pool, const std::vector<std::string> &all, size_t probes) {
  std::map<const char *, long, std::less<>> place;  // pooled copy -> place in its chain
  for (int b = 0; b < pool->bucketCount; b++) {
    long k = 0;
    for (const StpEntry *e = pool->buckets[b]; e; e = e->next) place.emplace(e->string, ++k);
  }
  std::map<std::string, long> byName;
  for (const auto &[copy, k] : place) byName.emplace(copy, k);
  size_t n = all.size(), i = 0;
  double sum = 0;
  for (size_t p = 0; p < probes; p++) {
    sum += static_cast<double>(byName[all[i]]);
    i = (i + 7919) % n;
  }
  return sum / static_cast<double>(probes);
}

// One lookup of a present name per iteration, on pools of 10^3 to 10^6 names.
void BM_PoolLookup(benchmark::State &state) {
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<std::string> all = names(n);
  StringPool *pool = filledPool(n, all);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(STPget(pool, all[i].c_str()));
    i = (i + 7919) % n;
  }
  state.counters["entries_per_lookup"] = entriesPerLookup(pool, all, 4096);
  state.SetComplexityN(state.range(0));
}

// Filling a pool of n names in random order, duplicate check and all. Up to
// 10^5 names only: the fill is quadratic (see above), and 10^6 names would
// take minutes for each run.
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

BENCHMARK(BM_PoolLookup)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oN);
BENCHMARK(BM_PoolInsert)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oNSquared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashInsert)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashLookup)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::o1);

BENCHMARK_MAIN();
