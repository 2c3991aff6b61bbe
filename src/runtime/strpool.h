/*
** strpool.h
** String pools: interned strings, each carrying one value word.
**
** The general string-keyed dictionary of the system. A pool has 2^n chains
** (n from 1 to 8); a string's chain is the sum of its bytes taken as signed
** characters, masked with the chain count - 1, and new entries go to the head
** of their chain. Strings compare case-sensitively. Everything a pool holds
** (entries, pooled copies, the chain heads) lives in its own arena, so the
** pooled strings it hands out stay valid until STPclear or STPdestroy and
** belong to the pool.
**
** A value of 0 means "absent" to STPget and STPremove: callers store
** non-zero values. Entries are never unlinked; STPremove only zeroes the
** value, so iteration still meets removed strings (with value 0).
**
** A null pool or string makes every operation do nothing and give 0 or null.
** Running out of memory is reported by the arena (6006 "memory block");
** the operation then gives null and the pool stays usable.
*/
#ifndef ORVEX_STRPOOL_H
#define ORVEX_STRPOOL_H

#include <cstdint>

struct FallocArena;

/* One pooled string with its value word. */
struct StpEntry {
  const char *string;  // the pooled copy (possibly shared by duplicates)
  intptr_t value;
  StpEntry *next;
};

/* A string pool. Plain memory from STPnew; STPdestroy frees it. */
struct StringPool {
  FallocArena *arena;   // entries, pooled strings and the chain heads
  int bucketCount;      // 2^n, 2 to 256
  StpEntry **buckets;   // null only after a failed STPclear (rebuilt on the next addition)
  int iterBucket;       // cursor of STPfirst / STPnext: chain of iterEntry
  StpEntry *iterEntry;  // next entry STPnext returns; null when done
};

/* New empty pool with 2^n chains: n below 1 gives 8 chains, n above 8 gives
** 256. Null when out of memory (6006). The caller frees it with STPdestroy. */
StringPool *STPnew(int n);

/* When s is present, sets its value; when absent, adds a pooled copy with
** the value. Returns the pooled copy (the first one for a string already
** present), or null when out of memory. */
const char *STPadd(StringPool *pool, const char *s, intptr_t value);

/* Always adds a new entry with the value at the head of the chain; the
** pooled copy of s is shared when s is already present. Returns the pooled
** copy, or null when out of memory. */
const char *STPaddDuplicate(StringPool *pool, const char *s, intptr_t value);

/* Interns valueString (added with value 0 when absent, its value untouched
** when present) and stores its pooled copy as the value of key (as STPadd).
** Returns the pooled key; null for a null key or value string, or when out
** of memory. */
const char *STPaddInterned(StringPool *pool, const char *key, const char *valueString);

/* When s is present with a non-zero value, sets the value to 0 and returns
** the pooled copy; otherwise null. The entry itself stays. */
const char *STPremove(StringPool *pool, const char *s);

/* When s is absent, adds it with the value (*previous = 0); when present
** with value 0, sets the value (*previous = 0); when present with a non-zero
** value, leaves it and gives that value in *previous. previous may be null.
** Returns the pooled copy, or null when out of memory (*previous = 0). */
const char *STPintern(StringPool *pool, const char *s, intptr_t value, intptr_t *previous);

/* Value of s; 0 when absent. */
intptr_t STPget(StringPool *pool, const char *s);

/* Forgets every string: the arena is emptied (its blocks kept for reuse)
** and the chains start empty. Pooled strings handed out before are no
** longer valid. */
void STPclear(StringPool *pool);

/* Frees the arena with every pooled string, and the pool; null is ignored. */
void STPdestroy(StringPool *pool);

/* Puts the cursor on the head of the first non-empty chain. */
void STPfirst(StringPool *pool);

/* Gives the cursor entry's pooled string and value (either out pointer may
** be null) and moves on along the chain, then to the next non-empty chain.
** 1, or 0 when the cursor is empty. The pool has one cursor. */
int STPnext(StringPool *pool, const char **s, intptr_t *value);

/* In every chain, sets to 0 the value of the first entry whose value equals
** the given one. */
void STPremoveValue(StringPool *pool, intptr_t value);

#endif
