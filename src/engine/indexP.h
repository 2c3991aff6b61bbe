/*
** indexP.h
** The index module's private layout: the index handle and the helpers that
** its source files share.
*/
#ifndef ORVEX_INDEXP_H
#define ORVEX_INDEXP_H

#include "index.h"

struct BioId;
struct BioPool;
struct ErrObject;
struct FallocArena;
struct IBASE;
struct StringPool;

constexpr char IND_MAGIC[8] = "INDEX**";
constexpr int IND_COUNTDOWN = 200;
constexpr int IND_TEXT_MAX = 254;     // longest text of a lookup key
constexpr int IND_VOCAB_TEXT = 1024;  // longest vocabulary key read

/* One sub-book of a virtual document. */
struct IndexSub {
  BookHandle *book;
  char *path;  // its index directory
};

struct IndexHandle {
  IndexSub *subs;
  int subCount;
  IBASE *ibase;               // index.dat
  BioId *vocab;               // vocab.dat
  int mode;
  char magic[8];
  char *dir;                  // copy
  unsigned char *fold;        // folding map, or null (mode 0: its own copy)
  FallocArena *arena;         // temporary mode only
  StringPool *pools[2];
  BookHandle *book;
  int window;
  unsigned char skipPlain;
  unsigned char skipAccented;
  int vocabKind;
  char *dataDir;              // copy, or null
  HitList *wrap;              // cached WRAP list (null: none)
  int wrapRead;               // 1 once the WRAP list was read
  IndProgressFn progress;
  void *progressArgument;
  int countdown;
  int interrupted;
  int elementLevel;
  void *elementCache;         // element lists of plain names, kept for later queries
};

/* Frees the handle's cached element lists (INDclose). */
void _INDdropElementCache(IndexHandle *h);

/* The module's error module "Index" (lives while a keyword use is held;
** null otherwise, when reports go without a module). */
ErrObject *_INDerr(void);

/* Merges two lists that the caller gives up (either may be null) into *out
** (null when both were empty). 0, or -2 when memory runs out (6006 "merged
** index record"; both are freed). */
int _INDmergeTake(IndexHandle *h, HitList *a, HitList *b, HitList **out);

/* INDstep with its common case (no call due) inline. */
inline int _INDtick(IndexHandle *h) {
  if (h->countdown > 1) {
    h->countdown--;
    return h->interrupted;
  }
  return INDstep(h);
}

/* Room for up to want entries at the end of the list, within one page:
** the count grows by *got (1 to want) and the caller fills those entries.
** Null when a page cannot be had (6006). */
HitEntry *_INDappendRun(HitList *list, long want, long *got);
/* Appends entries from..from+n-1 of a paged list; 0, or -1 (6006). */
int _INDappendEntries(HitList *list, const HitEntry *const *pages, long from, long n);

/* The parser arena (made on demand). */
FallocArena *_INDparserArena(int reset);
/* Hands the parser arena, with the tree of the last parse, to the caller;
** the next parse makes a new one. */
FallocArena *_INDtakeParserArena(void);
void _INDdestroyParserArena(void);

#endif
