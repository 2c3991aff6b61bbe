/*
** falloc.h
** Arenas: bump allocation of small 8-byte pieces from kept blocks, freed whole.
**
** Composite objects take their many small pieces from an arena and free (or
** empty) it in one call; pieces are never freed one by one. A piece is the
** request taken up to the next multiple of 8, cut from the current block; a
** request larger than the block size gets a separate allocation of its own
** (a large piece). Blocks survive FALLOCclear and are handed out again in
** the same order, so an arena that is cleared and refilled allocates nothing
** new. All memory comes through the allocation wrappers of os.h, so their
** fault injection reaches the arenas too.
**
** Failures are reported without an error module: 8011 naming the call for an
** arena whose magic word is wrong (destroyed or foreign), 6006 "memory
** block" when memory runs out. The arena stays usable after a failure.
*/
#ifndef ORVEX_FALLOC_H
#define ORVEX_FALLOC_H

#include <cstddef>

/* Magic word of a live arena; FALLOCdestroy leaves its complement. */
constexpr int FALLOC_MAGIC = 47825;
constexpr int FALLOC_DEFAULT_BLOCK_SIZE = 4084;

/* One block of an arena with the size it was allocated with, so that a kept
** block is only handed out again for pieces that fit in it. */
struct FallocBlock {
  char *data;
  int size;
};

/* An arena. Taken with OScalloc by FALLOCnew; FALLOCdestroy frees it. */
struct FallocArena {
  int bytesLeft;           // free bytes in the current block
  char *nextFree;          // inside the current block; null before the first piece
  int current;             // current block index, -1 before the first block
  int blockCount;          // blocks allocated so far (kept across a clear)
  int blockCapacity;       // entries of blocks
  FallocBlock *blocks;
  void **large;            // pieces bigger than the block size
  int largeCount;
  int largeCapacity;       // entries of large
  int magic;               // FALLOC_MAGIC while alive, ~FALLOC_MAGIC once destroyed
  int blockSize;           // size of blocks allocated from now on
  long total;              // bytes of blocks and large pieces obtained since the last clear
};

/* New empty arena with block size 4084. Null when out of memory (6006
** "memory block"). The caller frees it with FALLOCdestroy. */
FallocArena *FALLOCnew(void);

/* Sets the size of the blocks allocated from now on; blocks already taken
** keep their own size. A null or dead arena is ignored. */
void FALLOCsetBlockSize(FallocArena *arena, int size);

/* A piece of n bytes taken up to the next multiple of 8, 8-byte aligned,
** zeroed when zero is non-zero. The piece belongs to the arena. Null on a bad
** magic (8011 "FALLOCalloc", also for a null arena) or when memory runs out
** (6006 "memory block"). Zero bytes give the next free byte (a valid
** pointer into the current block, nothing taken). */
void *FALLOCalloc(FallocArena *arena, size_t n, int zero);

/* Copy of s in the arena (not zeroed beyond its terminator). Null for a null
** string or on the failures of FALLOCalloc. */
char *FALLOCstrdup(FallocArena *arena, const char *s);

/* Forgets every piece: the blocks are kept for reuse and handed out again
** in the same order, the large pieces are freed. Bad magic: 8011
** "FALLOCclear", nothing changes. */
void FALLOCclear(FallocArena *arena);

/* Frees every block and large piece and restarts the arena empty (block
** size kept). Bad magic: 8011 "FALLOCclear", nothing changes. */
void FALLOCreset(FallocArena *arena);

/* Frees the arena and everything taken from it; null is ignored. Bad magic:
** 8011 "FALLOCdestroy", nothing is freed. */
void FALLOCdestroy(FallocArena *arena);

#endif
