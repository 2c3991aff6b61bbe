/*
** hash.h
** Hash tables keyed by integer or pointer words, with a multi-valued variant.
**
** The chain count is fixed at creation: the smallest power of two not below
** the requested size. The chain of a key is (key AND mask) shifted right by
** 3, the mask being 8 x count - 8, so the three low bits of a key (zero in
** aligned pointers) never choose the chain. Every chain is sorted by key,
** ascending as signed words, so lookups stop at the first larger key and an
** iteration meets the chains in order and, within a chain, the keys in
** ascending order. The multi-valued operations keep several entries under
** one key, newest first.
**
** One cursor per table: an iteration nested in another over the same table
** saves and restores the outer one. Entries are plain allocations of their
** own; running out of memory reports 6006 ("hash table" or "hash entry").
*/
#ifndef ORVEX_HASH_H
#define ORVEX_HASH_H

#include <cstdint>

struct FallocArena;

/* One key with its value word. */
struct HshEntry {
  intptr_t key;
  intptr_t value;
  HshEntry *next;
};

/* A hash table. Plain memory from HSHnew; HSHdestroy frees it. */
struct HashTable {
  HshEntry **buckets;    // chain heads (plain allocation)
  int bucketCount;
  intptr_t mask;         // 8 x bucketCount - 8
  FallocArena *arena;    // created, cleared and freed with the table; entries do not use it
  HshEntry *iterEntry;   // cursor: the entry HSHnext returns next, null when done
  int iterBucket;        // chain of the cursor
  int multiActive;       // the cursor was placed by HSHfindMulti on multiKey
  intptr_t multiKey;
};

/* New empty table with at least size chains (a power of two). Null for a
** size below 1, above 2^30, or when out of memory (6006 "hash table"). The
** caller frees it with HSHdestroy. */
HashTable *HSHnew(int size);

/* Sets the value of key: 1 when an existing entry's value was replaced (the
** first of the key in a multi-valued table), 0 when a new entry was linked
** in key order, -1 on a null table or no memory (6006 "hash entry"). */
int HSHput(HashTable *table, intptr_t key, intptr_t value);

/* Unlinks and frees the (first) entry of key: 1, or 0 when absent. When the
** cursor stands on it, the cursor first moves on to the following entry. */
int HSHremove(HashTable *table, intptr_t key);

/* Value of key (the newest in a multi-valued table); 0 when absent. */
intptr_t HSHget(HashTable *table, intptr_t key);

/* Cursor on the first entry of the first non-empty chain. */
void HSHfirst(HashTable *table);

/* Cursor on the first entry of the first non-empty chain from bucket on (a
** negative bucket counts as 0; one beyond the last leaves the cursor empty). */
void HSHstartAt(HashTable *table, int bucket);

/* Gives the cursor entry's key and value (either out pointer may be null)
** and advances along the chain, then through the following chains. 1, or 0
** when the cursor is empty. */
int HSHnext(HashTable *table, intptr_t *key, intptr_t *value);

/* Saves the cursor (either out pointer may be null), so that a loop can nest
** another iteration over the table. */
void HSHsaveCursor(HashTable *table, HshEntry **entry, int *bucket);

/* Restores a cursor saved by HSHsaveCursor. The saved entry must still be
** in the table. */
void HSHrestoreCursor(HashTable *table, HshEntry *entry, int bucket);

/* Frees every entry, the chain heads, the arena and the table; null is ignored. */
void HSHdestroy(HashTable *table);

/* Frees every entry and empties the chains (and the arena); the cursor
** becomes empty. */
void HSHclear(HashTable *table);

/* Links a new entry before the first entry whose key is not smaller, so the
** entries of one key run newest first. 0, or -1 on a null table or no
** memory (6006 "hash entry"). */
int HSHaddMulti(HashTable *table, intptr_t key, intptr_t value);

/* Unlinks and frees the entry with exactly this key and value (the newest
** such one): 1, or 0 when there is none. The cursor moves on as for
** HSHremove. */
int HSHremoveMulti(HashTable *table, intptr_t key, intptr_t value);

/* Cursor on the first (newest) entry of key; empty when key is absent. */
void HSHfindMulti(HashTable *table, intptr_t key);

/* Gives the cursor entry's key and value (either out pointer may be null);
** the cursor advances only when the next entry of the chain has the same
** key, else it becomes empty. 1, or 0 when the cursor is empty. After
** HSHfindMulti it never yields an entry of another key. */
int HSHnextMulti(HashTable *table, intptr_t *key, intptr_t *value);

#endif
