/*
** list_tree.cpp
** Growth of item-list insertion and cursor walks and of tree insertion, lookup and lower bound.
**
** The list promises constant work at either end (positions near the tail
** are walked from the tail) and a linear walk for a position in the middle;
** the tree promises logarithmic lookups on random keys and cheap insertion
** in ascending order, the order in which the browser fills its display list.
*/
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "ilist.h"
#include "tree.h"

namespace {

ILIST *_filledList(int n) {
  ILIST *list = ILISTnew(0, 1, nullptr, nullptr);
  for (int i = 0; i < n; i++) ILISTappend(list, nullptr, i + 1);
  return list;
}

// One insertion and its removal on a list of n items, per iteration.
void BM_IlistAppend(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  ILIST *list = _filledList(n);
  for (auto _ : state) {
    ILISTappend(list, nullptr, 7);
    ILISTremoveLast(list);
  }
  state.SetComplexityN(n);
  ILISTdestroy(list);
}

void BM_IlistPrepend(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  ILIST *list = _filledList(n);
  for (auto _ : state) {
    ILISTprepend(list, nullptr, 7);
    ILISTremoveFirst(list);
  }
  state.SetComplexityN(n);
  ILISTdestroy(list);
}

// Insertion by position next to the end: before the last item, found from the tail.
void BM_IlistInsertAtEnd(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  ILIST *list = _filledList(n);
  for (auto _ : state) {
    ILISTinsertAt(list, nullptr, 7, -1);
    ILISTremoveAt(list, -2);
  }
  state.SetComplexityN(n);
  ILISTdestroy(list);
}

void BM_IlistInsertAtFront(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  ILIST *list = _filledList(n);
  for (auto _ : state) {
    ILISTinsertAt(list, nullptr, 7, 1);
    ILISTremoveAt(list, 1);
  }
  state.SetComplexityN(n);
  ILISTdestroy(list);
}

// The middle of a linked list is a linear walk away from either end.
void BM_IlistInsertAtMiddle(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  ILIST *list = _filledList(n);
  for (auto _ : state) {
    ILISTinsertAt(list, nullptr, 7, n / 2);
    ILISTremoveAt(list, n / 2);
  }
  state.SetComplexityN(n);
  ILISTdestroy(list);
}

// A whole walk with the cursor: linear in the items, constant per step.
void BM_IlistCursorWalk(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  ILIST *list = _filledList(n);
  for (auto _ : state) {
    intptr_t sum = 0, data;
    ILISTstart(list, 1);
    while (ILISTnext(list, nullptr, &data)) sum += data;
    benchmark::DoNotOptimize(sum);
  }
  state.SetComplexityN(n);
  ILISTdestroy(list);
}

int _byValue(intptr_t key, intptr_t item, void *) { return key < item ? -1 : (key > item ? 1 : 0); }

int _countingByValue(intptr_t key, intptr_t item, void *client) {
  ++*static_cast<long *>(client);
  return _byValue(key, item, nullptr);
}

std::vector<intptr_t> _shuffled(int n) {
  std::vector<intptr_t> keys(static_cast<size_t>(n));
  std::iota(keys.begin(), keys.end(), 1);
  std::mt19937 rng(12345u);
  std::shuffle(keys.begin(), keys.end(), rng);
  return keys;
}

// Building a tree of n items in random order (splaying every fifth).
void BM_TreeInsertRandom(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<intptr_t> keys = _shuffled(n);
  Tree *tree = TREEnew(0, _byValue, nullptr, nullptr);
  for (auto _ : state) {
    for (intptr_t k : keys) TREEinsert(tree, k);
    state.PauseTiming();
    TREEclear(tree);
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
  TREEdestroy(tree);
}

// Building a tree of n items in ascending order, as a display list is filled.
void BM_TreeInsertAscending(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  Tree *tree = TREEnew(0, _byValue, nullptr, nullptr);
  for (auto _ : state) {
    for (intptr_t k = 1; k <= n; k++) TREEinsert(tree, k);
    state.PauseTiming();
    TREEclear(tree);
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
  TREEdestroy(tree);
}

// One lookup of a random key in a tree of n items, per iteration.
template <intptr_t (*Lookup)(Tree *, intptr_t)>
void BM_TreeLookup(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<intptr_t> keys = _shuffled(n);
  Tree *tree = TREEnew(0, _byValue, nullptr, nullptr);
  for (intptr_t k : keys) TREEinsert(tree, 2 * k);  // even items, odd gaps
  std::mt19937 rng(99u);
  std::vector<intptr_t> probes(4096);
  for (intptr_t &p : probes) p = static_cast<intptr_t>(rng() % static_cast<unsigned>(2 * n)) + 1;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Lookup(tree, probes[i++ & 4095]));
  }
  // Compares per lookup, counted apart from the timed loop: the steps that
  // the structure promises, free of the cache misses of large trees.
  long compares = 0;
  TREEsetClientData(tree, &compares);
  tree->compare = _countingByValue;
  for (intptr_t p : probes) Lookup(tree, p);
  state.counters["compares"] = static_cast<double>(compares) / static_cast<double>(probes.size());
  state.SetComplexityN(n);
  TREEdestroy(tree);
}

}  // namespace

#define LIST_TREE_RANGE ->RangeMultiplier(10)->Range(1000, 1000000)

BENCHMARK(BM_IlistAppend) LIST_TREE_RANGE->Complexity(benchmark::o1);
BENCHMARK(BM_IlistPrepend) LIST_TREE_RANGE->Complexity(benchmark::o1);
BENCHMARK(BM_IlistInsertAtEnd) LIST_TREE_RANGE->Complexity(benchmark::o1);
BENCHMARK(BM_IlistInsertAtFront) LIST_TREE_RANGE->Complexity(benchmark::o1);
BENCHMARK(BM_IlistInsertAtMiddle) LIST_TREE_RANGE->Complexity(benchmark::oN);
BENCHMARK(BM_IlistCursorWalk) LIST_TREE_RANGE->Complexity(benchmark::oN);
BENCHMARK(BM_TreeInsertRandom) LIST_TREE_RANGE->Complexity(benchmark::oNLogN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeInsertAscending) LIST_TREE_RANGE->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_TreeLookup, TREEfind) LIST_TREE_RANGE->Complexity(benchmark::oLogN);
BENCHMARK_TEMPLATE(BM_TreeLookup, TREElowerBound) LIST_TREE_RANGE->Complexity(benchmark::oLogN);

BENCHMARK_MAIN();
