/*
** hash.cpp
** Hash tables: sorted chains of word keys, one cursor, multi-valued entries.
*/
#include "hash.h"

#include "err.h"
#include "falloc.h"
#include "hash.msg"
#include "os.h"

namespace {

constexpr int kLargestTable = 1 << 30;

int _HSHbucket(const HashTable *table, intptr_t key) {
  return static_cast<int>((key & table->mask) >> 3);
}

// Moves the cursor to the first entry of the first non-empty chain from
// bucket on; empty when there is none.
void _HSHseek(HashTable *table, int bucket) {
  table->iterEntry = nullptr;
  if (bucket < 0) bucket = 0;
  for (; bucket < table->bucketCount; bucket++) {
    if (table->buckets[bucket]) {
      table->iterEntry = table->buckets[bucket];
      table->iterBucket = bucket;
      return;
    }
  }
  table->iterBucket = table->bucketCount;
}

// Moves the cursor past its entry: along the chain, then to the following chains.
void _HSHadvance(HashTable *table) {
  HshEntry *e = table->iterEntry;
  if (!e) return;
  if (e->next) {
    table->iterEntry = e->next;
  } else {
    _HSHseek(table, table->iterBucket + 1);
  }
}

// Unlinks *link (its entry e), moving the cursor off it first, and frees it.
void _HSHunlink(HashTable *table, HshEntry **link) {
  HshEntry *e = *link;
  if (table->iterEntry == e) _HSHadvance(table);
  *link = e->next;
  OSfree(e);
}

HshEntry *_HSHnewEntry(intptr_t key, intptr_t value, HshEntry *next) {
  HshEntry *e = static_cast<HshEntry *>(OSmalloc(sizeof(HshEntry)));
  if (!e) {
    ERRreport<6006>(nullptr, "hash entry");
    return nullptr;
  }
  e->key = key;
  e->value = value;
  e->next = next;
  return e;
}

void _HSHfreeEntries(HashTable *table) {
  for (int b = 0; b < table->bucketCount; b++) {
    HshEntry *e = table->buckets[b];
    while (e) {
      HshEntry *next = e->next;
      OSfree(e);
      e = next;
    }
    table->buckets[b] = nullptr;
  }
  table->iterEntry = nullptr;
  table->iterBucket = 0;
  table->multiActive = 0;
}

}  // namespace

/* New table of the smallest power of two chains not below size. */
HashTable *HSHnew(int size) {
  if (size < 1 || size > kLargestTable) return nullptr;
  int count = 1;
  while (count < size) count *= 2;
  HashTable *table = static_cast<HashTable *>(OScalloc(sizeof(HashTable)));
  if (!table) {
    ERRreport<6006>(nullptr, "hash table");
    return nullptr;
  }
  table->buckets = static_cast<HshEntry **>(OScalloc(sizeof(HshEntry *) * static_cast<size_t>(count)));
  if (!table->buckets) {
    OSfree(table);
    ERRreport<6006>(nullptr, "hash table");
    return nullptr;
  }
  table->arena = FALLOCnew();  // reports its own failure
  if (!table->arena) {
    OSfree(table->buckets);
    OSfree(table);
    return nullptr;
  }
  table->bucketCount = count;
  table->mask = static_cast<intptr_t>(count) * 8 - 8;
  return table;
}

/* Replaces (1) or links in key order (0); -1 on failure. */
int HSHput(HashTable *table, intptr_t key, intptr_t value) {
  if (!table) return -1;
  HshEntry **link = &table->buckets[_HSHbucket(table, key)];
  while (*link && (*link)->key < key) link = &(*link)->next;
  if (*link && (*link)->key == key) {
    (*link)->value = value;
    return 1;
  }
  HshEntry *e = _HSHnewEntry(key, value, *link);
  if (!e) return -1;
  *link = e;
  return 0;
}

/* Unlinks the first entry of key; 1 or 0. */
int HSHremove(HashTable *table, intptr_t key) {
  if (!table) return 0;
  HshEntry **link = &table->buckets[_HSHbucket(table, key)];
  while (*link && (*link)->key < key) link = &(*link)->next;
  if (!*link || (*link)->key != key) return 0;
  _HSHunlink(table, link);
  return 1;
}

/* Value of key, 0 when absent. */
intptr_t HSHget(HashTable *table, intptr_t key) {
  if (!table) return 0;
  for (HshEntry *e = table->buckets[_HSHbucket(table, key)]; e && e->key <= key; e = e->next)
    if (e->key == key) return e->value;
  return 0;
}

void HSHfirst(HashTable *table) { HSHstartAt(table, 0); }

void HSHstartAt(HashTable *table, int bucket) {
  if (!table) return;
  table->multiActive = 0;
  _HSHseek(table, bucket);
}

/* The cursor entry; 1, or 0 when the cursor is empty. */
int HSHnext(HashTable *table, intptr_t *key, intptr_t *value) {
  if (!table || !table->iterEntry) return 0;
  HshEntry *e = table->iterEntry;
  if (key) *key = e->key;
  if (value) *value = e->value;
  _HSHadvance(table);
  return 1;
}

void HSHsaveCursor(HashTable *table, HshEntry **entry, int *bucket) {
  if (!table) return;
  if (entry) *entry = table->iterEntry;
  if (bucket) *bucket = table->iterBucket;
}

void HSHrestoreCursor(HashTable *table, HshEntry *entry, int bucket) {
  if (!table) return;
  table->iterEntry = entry;
  table->iterBucket = bucket;
  table->multiActive = 0;
}

/* Frees the entries, the chains, the arena and the table. */
void HSHdestroy(HashTable *table) {
  if (!table) return;
  _HSHfreeEntries(table);
  OSfree(table->buckets);
  FALLOCdestroy(table->arena);
  OSfree(table);
}

/* Frees every entry; the chains start empty. */
void HSHclear(HashTable *table) {
  if (!table) return;
  _HSHfreeEntries(table);
  FALLOCclear(table->arena);
}

/* Links a new entry before the first not-smaller key; 0 or -1. */
int HSHaddMulti(HashTable *table, intptr_t key, intptr_t value) {
  if (!table) return -1;
  HshEntry **link = &table->buckets[_HSHbucket(table, key)];
  while (*link && (*link)->key < key) link = &(*link)->next;
  HshEntry *e = _HSHnewEntry(key, value, *link);
  if (!e) return -1;
  *link = e;
  return 0;
}

/* Unlinks the entry with this key and value; 1 or 0. */
int HSHremoveMulti(HashTable *table, intptr_t key, intptr_t value) {
  if (!table) return 0;
  HshEntry **link = &table->buckets[_HSHbucket(table, key)];
  while (*link && (*link)->key < key) link = &(*link)->next;
  for (; *link && (*link)->key == key; link = &(*link)->next) {
    if ((*link)->value == value) {
      _HSHunlink(table, link);
      return 1;
    }
  }
  return 0;
}

/* Cursor on the newest entry of key. */
void HSHfindMulti(HashTable *table, intptr_t key) {
  if (!table) return;
  int bucket = _HSHbucket(table, key);
  HshEntry *e = table->buckets[bucket];
  while (e && e->key < key) e = e->next;
  table->iterEntry = (e && e->key == key) ? e : nullptr;
  table->iterBucket = bucket;
  table->multiActive = 1;
  table->multiKey = key;
}

/* The cursor entry; the cursor stays within one key. */
int HSHnextMulti(HashTable *table, intptr_t *key, intptr_t *value) {
  if (!table || !table->iterEntry) return 0;
  HshEntry *e = table->iterEntry;
  // A removal under the cursor may have moved it onto another key.
  if (table->multiActive && e->key != table->multiKey) {
    table->iterEntry = nullptr;
    return 0;
  }
  if (key) *key = e->key;
  if (value) *value = e->value;
  table->iterEntry = (e->next && e->next->key == e->key) ? e->next : nullptr;
  return 1;
}
