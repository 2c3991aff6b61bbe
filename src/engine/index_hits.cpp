/*
** index_hits.cpp
** Hit lists in pages of 4096 entries, and their ordered merge.
*/
#include <algorithm>
#include <cstring>

#include "err.h"
#include "falloc.h"
#include "indexP.h"
#include "os.h"

namespace {

// Pages of lists freed lately, kept for the next lists: a query makes and
// frees list after list, and memory fresh from the system costs a fault
// per 4 KB on its first use.
constexpr int KEPT_PAGES = 32;
HitEntry *keptPages[KEPT_PAGES];
// Slots 0 to keptCount - 1 hold free pages. The array works as a stack shared by all lists, so the
// page freed last goes out first.
int keptCount;

// A kept page still holds its old entries and nothing clears it, so a caller must write an entry
// before reading it. Null when the allocation fails.
HitEntry *takePage() {
  if (keptCount > 0) return keptPages[--keptCount];
  return static_cast<HitEntry *>(OSmalloc(sizeof(HitEntry) * IND_PAGE_ENTRIES));
}

// Null is accepted because page tables have slots that were never filled.
void givePage(HitEntry *page) {
  if (!page) return;
  if (keptCount < KEPT_PAGES) keptPages[keptCount++] = page;
  else OSfree(page);
}

}  // namespace

HitList *INDnewHits(IndexHandle *h) {
  auto *list = static_cast<HitList *>(OScalloc(sizeof(HitList)));
  if (!list) {
    ERRreport<6006>(_INDerr(), "hit list");
    return nullptr;
  }
  list->index = h;
  list->largest = 1;
  return list;
}

// Reserves up to want entries at the end of the list, within one page, and returns where they
// start. They count as part of the list at once, so the caller must fill all *got of them. With
// 4090 entries and want 10, the first call gives 6 and a second call gives 4 at the start of the
// next page.
HitEntry *_INDappendRun(HitList *list, long want, long *got) {
  long page = list->count / IND_PAGE_ENTRIES;
  long slot = list->count % IND_PAGE_ENTRIES;
  // Only the first slot of a page can lack its page; at any other slot an earlier entry has
  // already brought it in.
  if (slot == 0) {
    if (page >= list->pageSlots) {
      long slots = list->pageSlots ? list->pageSlots * 2 : 4;
      while (slots <= page) slots *= 2;
      auto *pages = static_cast<HitEntry **>(
          list->pages ? OSrealloc(list->pages, sizeof(HitEntry *) * slots)
                      : OSmalloc(sizeof(HitEntry *) * slots));
      if (!pages) {
        ERRreport<6006>(_INDerr(), "hit page table");
        return nullptr;
      }
      // Null marks a slot without a page, both for the test below and for the loops that free the
      // whole table.
      for (long i = list->pageSlots; i < slots; i++) pages[i] = nullptr;
      list->pages = pages;
      list->pageSlots = slots;
    }
    if (!list->pages[page]) {
      list->pages[page] = takePage();
      if (!list->pages[page]) {
        ERRreport<6006>(_INDerr(), "hit page");
        return nullptr;
      }
    }
  }
  long n = std::min(want, static_cast<long>(IND_PAGE_ENTRIES) - slot);
  *got = n;
  list->count += n;
  return list->pages[page] + slot;
}

// Entries are stored in the order of the calls. The binary searches and the merge need ascending
// element, then word, so the caller must add them in that order.
int INDappendHit(HitList *list, uint32_t element, uint32_t word, uint16_t length) {
  long got;
  HitEntry *e = _INDappendRun(list, 1, &got);
  if (!e) return -1;
  e->element = element;
  e->word = word;
  e->length = length;
  return 0;
}

// Copies n entries starting at index from, cut at the page borders of both lists. From index 4000,
// 200 entries go over as 96 and then 104, and each part is cut again where the target page fills
// up. On failure the entries already copied stay in the list.
int _INDappendEntries(HitList *list, const HitEntry *const *pages, long from, long n) {
  while (n > 0) {
    long slot = from % IND_PAGE_ENTRIES;
    long take = std::min(n, static_cast<long>(IND_PAGE_ENTRIES) - slot);
    const HitEntry *src = pages[from / IND_PAGE_ENTRIES] + slot;
    while (take > 0) {
      long got;
      HitEntry *dst = _INDappendRun(list, take, &got);
      if (!dst) return -1;
      memcpy(dst, src, sizeof(HitEntry) * static_cast<size_t>(got));
      src += got;
      take -= got;
      from += got;
      n -= got;
    }
  }
  return 0;
}

void INDtruncateHits(HitList *list, long n) {
  if (!list || n < 0 || n >= list->count) return;
  list->count = n;
  // Rounds up to whole pages: 4096 entries keep one page, 4097 keep two, 0 keep none.
  long used = (n + IND_PAGE_ENTRIES - 1) / IND_PAGE_ENTRIES;
  for (long i = used; i < list->pageSlots; i++) {
    givePage(list->pages[i]);
    list->pages[i] = nullptr;
  }
  // Keeps the cursor on a hit that still exists, or at 0 in an emptied list.
  if (list->cursor >= n) list->cursor = n ? n - 1 : 0;
}

// Frees the pages, the table and the list, but leaves the list's arena alone; INDfreeHits is the
// one that destroys it too.
void INDdropHits(HitList *list) {
  if (!list) return;
  for (long i = 0; i < list->pageSlots; i++) givePage(list->pages[i]);
  OSfree(list->pages);
  OSfree(list);
}

void INDfreeHits(HitList *list) {
  if (!list) return;
  FallocArena *arena = list->arena;
  INDdropHits(list);
  if (arena) FALLOCdestroy(arena);
}

long INDhitCount(HitList *list) { return list ? list->count : 0; }

namespace {

inline const HitEntry &at(const HitEntry *const *pages, long i) {
  return pages[i / IND_PAGE_ENTRIES][i % IND_PAGE_ENTRIES];
}

// The first index from k below n whose entry is not before y, by galloping.
long firstNotBefore(const HitEntry *const *pages, long k, long n, const HitEntry &y, bool byElement) {
  auto before = [&](long m) {
    const HitEntry &e = at(pages, m);
    return e.element < y.element || (!byElement && e.element == y.element && e.word < y.word);
  };
  if (k >= n || !before(k)) return k;
  // Probes k+1, k+2, k+4 and so on until an entry is not before y, then bisects the last gap. If
  // the answer is k+5, the probes stop at k+8 and the search goes on between k+5 and k+8.
  long step = 1, lo = k, hi = k + 1;
  while (hi < n && before(hi)) {
    lo = hi;
    step *= 2;
    hi = k + step;
  }
  if (hi > n) hi = n;
  lo++;
  while (lo < hi) {
    long mid = lo + (hi - lo) / 2;
    if (before(mid)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

}  // namespace

// Both inputs must be sorted, and they stay with the caller. Returns the number of merged hits, or
// -2 with *out null when memory runs out. When _INDtick returns nonzero the loop ends early, and
// the hits merged so far are returned as the result.
long INDmerge(IndexHandle *h, const HitEntry *const *a, long na, const HitEntry *const *b, long nb,
              HitList **out) {
  *out = nullptr;
  HitList *r = INDnewHits(h);
  if (!r) {
    ERRreport<6006>(_INDerr(), "merged index record");
    return -2;
  }
  const bool byElement = h && h->elementLevel;
  long i = 0, j = 0;
  auto fail = [&]() {
    INDdropHits(r);
    ERRreport<6006>(_INDerr(), "merged index record");
    return -2L;
  };
  while (i < na || j < nb) {
    if (h && _INDtick(h)) break;
    int c;
    if (i >= na) {
      c = 1;
    } else if (j >= nb) {
      c = -1;
    } else {
      const HitEntry &x = at(a, i), &y = at(b, j);
      if (x.element != y.element) c = x.element < y.element ? -1 : 1;
      else if (byElement || x.word == y.word) c = 0;
      else c = x.word < y.word ? -1 : 1;
    }
    if (c != 0) {
      // The entries of one side before the other side's next one go over
      // as a run; the countdown steps once for each of them, and the run
      // ends before the step that calls back.
      const HitEntry *const *src = c < 0 ? a : b;
      // A reference, so moving k on moves i or j itself.
      long &k = c < 0 ? i : j;
      long n = c < 0 ? na : nb;
      bool otherLeft = c < 0 ? j < nb : i < na;
      long limit = otherLeft ? firstNotBefore(src, k, n, c < 0 ? at(b, j) : at(a, i), byElement) : n;
      long extra = limit - k - 1;
      if (h) extra = std::min<long>(extra, h->countdown - 1);
      // The run has at least one entry even when the countdown is used up; otherwise the loop
      // would not move on.
      if (extra < 0) extra = 0;
      if (h) h->countdown -= static_cast<int>(extra);
      if (_INDappendEntries(r, src, k, extra + 1)) return fail();
      k += extra + 1;
    } else {
      const HitEntry &x = at(a, i++), &y = at(b, j++);
      // At element level, hits on the same element become one and their word fields are added: 2
      // and 3 give 5. Otherwise the two entries have the same word and it is kept.
      uint32_t word = byElement ? x.word + y.word : x.word;
      if (INDappendHit(r, x.element, word, x.length)) return fail();
    }
  }
  *out = r;
  return r->count;
}

long INDmergeLists(IndexHandle *h, HitList *a, HitList *b, HitList **out) {
  // Stands in for the page table of an empty list, which may be null; with a count of 0 it is not
  // read.
  static const HitEntry *const none[1] = {nullptr};
  return INDmerge(h, a && a->count ? a->pages : none, a ? a->count : 0,
                  b && b->count ? b->pages : none, b ? b->count : 0, out);
}

// Takes over both lists, which must be two different ones, and frees them even when the merge
// fails. If one is empty the other is handed on without copying, so *out may be null when both are
// missing.
int _INDmergeTake(IndexHandle *h, HitList *a, HitList *b, HitList **out) {
  if (!a || !a->count) {
    INDdropHits(a);
    *out = b;
    return 0;
  }
  if (!b || !b->count) {
    INDdropHits(b);
    *out = a;
    return 0;
  }
  long n = INDmergeLists(h, a, b, out);
  INDdropHits(a);
  INDdropHits(b);
  return n < 0 ? -2 : 0;
}
