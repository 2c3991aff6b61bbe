/*
** strpool.cpp
** String pools: chained interned strings with one value word each, all in an arena.
*/
#include "strpool.h"

#include <cstring>

#include "err.h"
#include "falloc.h"
#include "os.h"
#include "strpool.msg"

namespace {

// Chain of a string: the sum of its bytes as signed characters, masked.
// The sum is kept in unsigned arithmetic, which has the same low bits as the
// signed sum and cannot overflow.
int _STPhash(const StringPool *pool, const char *s) {
  unsigned sum = 0;
  for (const char *p = s; *p; p++) sum += static_cast<unsigned>(static_cast<int>(static_cast<signed char>(*p)));
  return static_cast<int>(sum & static_cast<unsigned>(pool->bucketCount - 1));
}

bool _STPequal(const char *pooled, const char *s) {
  return pooled == s || (pooled[0] == s[0] && std::strcmp(pooled, s) == 0);
}

StpEntry *_STPfind(const StringPool *pool, const char *s, int bucket) {
  if (!pool->buckets) return nullptr;
  for (StpEntry *e = pool->buckets[bucket]; e; e = e->next)
    if (_STPequal(e->string, s)) return e;
  return nullptr;
}

// The chain heads, zeroed, from the arena. False when memory runs out.
bool _STPmakeBuckets(StringPool *pool) {
  pool->buckets = static_cast<StpEntry **>(
      FALLOCalloc(pool->arena, sizeof(StpEntry *) * static_cast<size_t>(pool->bucketCount), 1));
  return pool->buckets != nullptr;
}

// Links a new entry at the head of its chain; copy is the pooled string to
// share, or null to pool a fresh copy of s. Null when memory runs out.
StpEntry *_STPlink(StringPool *pool, const char *s, const char *copy, intptr_t value, int bucket) {
  if (!pool->buckets && !_STPmakeBuckets(pool)) return nullptr;
  StpEntry *e = static_cast<StpEntry *>(FALLOCalloc(pool->arena, sizeof(StpEntry), 0));
  if (!e) return nullptr;
  if (!copy) {
    copy = FALLOCstrdup(pool->arena, s);
    // The entry piece is abandoned in the arena; nothing is freed singly.
    if (!copy) return nullptr;
  }
  e->string = copy;
  e->value = value;
  e->next = pool->buckets[bucket];
  pool->buckets[bucket] = e;
  return e;
}

// Moves the cursor to the head of the first non-empty chain from bucket on.
void _STPseek(StringPool *pool, int bucket) {
  pool->iterEntry = nullptr;
  pool->iterBucket = bucket;
  if (!pool->buckets) return;
  for (; bucket < pool->bucketCount; bucket++) {
    if (pool->buckets[bucket]) {
      pool->iterEntry = pool->buckets[bucket];
      pool->iterBucket = bucket;
      return;
    }
  }
  pool->iterBucket = pool->bucketCount;
}

}  // namespace

/* New pool with 2^n chains (n clamped: below 1 gives 8, above 8 gives 256). */
StringPool *STPnew(int n) {
  int shift = n < 1 ? 3 : (n > 8 ? 8 : n);
  StringPool *pool = static_cast<StringPool *>(OScalloc(sizeof(StringPool)));
  if (!pool) {
    ERRreport<6006>(nullptr, "string pool");
    return nullptr;
  }
  pool->bucketCount = 1 << shift;
  pool->arena = FALLOCnew();  // reports its own failure
  if (!pool->arena || !_STPmakeBuckets(pool)) {
    FALLOCdestroy(pool->arena);
    OSfree(pool);
    return nullptr;
  }
  return pool;
}

/* Sets or adds s with value; the pooled copy, or null. */
const char *STPadd(StringPool *pool, const char *s, intptr_t value) {
  if (!pool || !s) return nullptr;
  int bucket = _STPhash(pool, s);
  if (StpEntry *e = _STPfind(pool, s, bucket)) {
    e->value = value;
    return e->string;
  }
  StpEntry *e = _STPlink(pool, s, nullptr, value, bucket);
  return e ? e->string : nullptr;
}

/* Adds a further entry for s, sharing its pooled copy. */
const char *STPaddDuplicate(StringPool *pool, const char *s, intptr_t value) {
  if (!pool || !s) return nullptr;
  int bucket = _STPhash(pool, s);
  StpEntry *present = _STPfind(pool, s, bucket);
  StpEntry *e = _STPlink(pool, s, present ? present->string : nullptr, value, bucket);
  return e ? e->string : nullptr;
}

/* Interns valueString and stores its pooled copy as key's value. */
const char *STPaddInterned(StringPool *pool, const char *key, const char *valueString) {
  if (!pool || !key || !valueString) return nullptr;
  const char *pooledValue = STPintern(pool, valueString, 0, nullptr);
  if (!pooledValue) return nullptr;
  return STPadd(pool, key, reinterpret_cast<intptr_t>(pooledValue));
}

/* Zeroes the value of s when it is non-zero; the pooled copy, or null. */
const char *STPremove(StringPool *pool, const char *s) {
  if (!pool || !s) return nullptr;
  StpEntry *e = _STPfind(pool, s, _STPhash(pool, s));
  if (!e || !e->value) return nullptr;
  e->value = 0;
  return e->string;
}

/* Adds s, or gives the value it already holds in *previous. */
const char *STPintern(StringPool *pool, const char *s, intptr_t value, intptr_t *previous) {
  if (previous) *previous = 0;
  if (!pool || !s) return nullptr;
  int bucket = _STPhash(pool, s);
  if (StpEntry *e = _STPfind(pool, s, bucket)) {
    if (e->value) {
      if (previous) *previous = e->value;
    } else {
      e->value = value;
    }
    return e->string;
  }
  StpEntry *e = _STPlink(pool, s, nullptr, value, bucket);
  return e ? e->string : nullptr;
}

/* Value of s, 0 when absent. */
intptr_t STPget(StringPool *pool, const char *s) {
  if (!pool || !s) return 0;
  StpEntry *e = _STPfind(pool, s, _STPhash(pool, s));
  return e ? e->value : 0;
}

/* Empties the pool, keeping the arena's blocks. */
void STPclear(StringPool *pool) {
  if (!pool) return;
  FALLOCclear(pool->arena);
  pool->iterEntry = nullptr;
  pool->iterBucket = 0;
  // Should the fresh chain heads not be had, the next addition retries.
  _STPmakeBuckets(pool);
}

/* Frees everything the pool holds, and the pool. */
void STPdestroy(StringPool *pool) {
  if (!pool) return;
  FALLOCdestroy(pool->arena);
  OSfree(pool);
}

/* Cursor on the first entry of the first non-empty chain. */
void STPfirst(StringPool *pool) {
  if (!pool) return;
  _STPseek(pool, 0);
}

/* The cursor entry; 1, or 0 when the cursor is empty. */
int STPnext(StringPool *pool, const char **s, intptr_t *value) {
  if (!pool || !pool->iterEntry) return 0;
  StpEntry *e = pool->iterEntry;
  if (s) *s = e->string;
  if (value) *value = e->value;
  if (e->next) {
    pool->iterEntry = e->next;
  } else {
    _STPseek(pool, pool->iterBucket + 1);
  }
  return 1;
}

/* Zeroes, in every chain, the first entry holding value. */
void STPremoveValue(StringPool *pool, intptr_t value) {
  if (!pool || !pool->buckets) return;
  for (int b = 0; b < pool->bucketCount; b++) {
    for (StpEntry *e = pool->buckets[b]; e; e = e->next) {
      if (e->value == value) {
        e->value = 0;
        break;
      }
    }
  }
}
