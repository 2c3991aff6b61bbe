/*
** os_alloc.cpp
** Allocation wrappers over the C library, with fault injection for tests.
*/
#include "os.h"

#include <cstdlib>
#include <cstring>

namespace {

// Allocations still to go before the injected failure; 0 when none is armed.
// The arenas allocate through these wrappers, so they fail the same way.
long _osFailCountdown = 0;

// True when the allocation about to be made is the one chosen to fail.
bool _OSshouldFail() {
  if (_osFailCountdown <= 0) return false;
  return --_osFailCountdown == 0;
}

}  // namespace

/* Fault injection: the nth allocation from now fails once (1 = the next);
** 0 or a negative count switches it off. */
void OSfailAllocation(long nth) { _osFailCountdown = nth > 0 ? nth : 0; }

/* malloc; null when memory is exhausted (or a failure was injected).
** The caller frees with OSfree. */
void *OSmalloc(size_t n) {
  if (_OSshouldFail()) return nullptr;
  return std::malloc(n);
}

/* n zeroed bytes; null on failure. The caller frees with OSfree. */
void *OScalloc(size_t n) {
  if (_OSshouldFail()) return nullptr;
  // calloc(0, ...) may give null; one byte keeps "success" distinguishable.
  return std::calloc(n ? n : 1, 1);
}

/* realloc; a null pointer gives null and allocates nothing. On failure the
** old block is kept and null returned. */
void *OSrealloc(void *p, size_t n) {
  if (!p) return nullptr;
  if (_OSshouldFail()) return nullptr;
  return std::realloc(p, n ? n : 1);
}

/* free; null is ignored. */
void OSfree(void *p) {
  if (p) std::free(p);
}

/* Copy that is correct for overlapping ranges. */
void OSmemmove(void *dst, const void *src, size_t n) {
  if (n) std::memmove(dst, src, n);
}

void OSmemcpy(void *dst, const void *src, size_t n) {
  if (n) std::memcpy(dst, src, n);
}

/* Compares as unsigned bytes, like memcmp. */
int OSmemcmp(const void *a, const void *b, size_t n) { return n ? std::memcmp(a, b, n) : 0; }

void OSmemset(void *p, int c, size_t n) {
  if (n) std::memset(p, c, n);
}
