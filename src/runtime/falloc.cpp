/*
** falloc.cpp
** Arenas: pointer-bump allocation from kept blocks, large pieces on their own.
*/
#include "falloc.h"

#include <climits>
#include <cstring>

#include "err.h"
#include "falloc.msg"
#include "os.h"

namespace {

// Largest request whose rounded size still fits the arena's int counters.
constexpr size_t kLargestPiece = static_cast<size_t>(INT_MAX) - 7;

bool _FALLOCalive(const FallocArena *arena) { return arena && arena->magic == FALLOC_MAGIC; }

// Grows an array of entries of the given size so that it holds at least
// want entries. The capacity doubles, so that an arena of many blocks does
// not copy its arrays once per block. False when memory runs out (the old
// array stays).
bool _FALLOCgrow(void **array, int *capacity, int want, size_t entry) {
  if (want <= *capacity) return true;
  if (want > INT_MAX / 2) return false;
  int wanted = *capacity > 0 ? *capacity : 1;
  while (wanted < want) wanted *= 2;
  // OSrealloc gives nothing for a null array (after a failed reset).
  void *grown = *array ? OSrealloc(*array, static_cast<size_t>(wanted) * entry)
                       : OSmalloc(static_cast<size_t>(wanted) * entry);
  if (!grown) return false;
  *array = grown;
  *capacity = wanted;
  return true;
}

// The one-entry arrays of a fresh (or reset) arena. False when one of them
// cannot be taken; the arena then grows them on first use.
bool _FALLOCstartArrays(FallocArena *arena) {
  arena->blocks = static_cast<FallocBlock *>(OSmalloc(sizeof(FallocBlock)));
  arena->blockCapacity = arena->blocks ? 1 : 0;
  arena->large = static_cast<void **>(OSmalloc(sizeof(void *)));
  arena->largeCapacity = arena->large ? 1 : 0;
  return arena->blocks && arena->large;
}

void _FALLOCfreeLarge(FallocArena *arena) {
  for (int i = 0; i < arena->largeCount; i++) OSfree(arena->large[i]);
  arena->largeCount = 0;
}

void _FALLOCfreeBlocks(FallocArena *arena) {
  for (int i = 0; i < arena->blockCount; i++) OSfree(arena->blocks[i].data);
  arena->blockCount = 0;
}

// Moves the arena to its next block for a piece of r bytes (r at most the
// block size). A block kept by a clear is handed out again when the piece
// fits in it; one too small for it (the block size grew since it was
// taken) is replaced in its place by a block of the current size, so that
// the order of the blocks stays that of their first use. False when memory
// runs out; the arena is unchanged then.
bool _FALLOCnextBlock(FallocArena *arena, int r) {
  int index = arena->current + 1;
  if (index < arena->blockCount && arena->blocks[index].size >= r) {
    FallocBlock &kept = arena->blocks[index];
    arena->current = index;
    arena->nextFree = kept.data + r;
    arena->bytesLeft = kept.size - r;
    return true;
  }
  if (index >= arena->blockCount &&
      !_FALLOCgrow(reinterpret_cast<void **>(&arena->blocks), &arena->blockCapacity, index + 1,
                   sizeof(FallocBlock)))
    return false;
  char *data = static_cast<char *>(OSmalloc(static_cast<size_t>(arena->blockSize)));
  if (!data) return false;
  if (index < arena->blockCount) {
    OSfree(arena->blocks[index].data);
  } else {
    arena->blockCount = index + 1;
  }
  arena->blocks[index] = {data, arena->blockSize};
  arena->total += arena->blockSize;
  arena->current = index;
  arena->nextFree = data + r;
  arena->bytesLeft = arena->blockSize - r;
  return true;
}

// A separate allocation for a piece larger than the block size.
char *_FALLOClargePiece(FallocArena *arena, size_t r) {
  if (!_FALLOCgrow(reinterpret_cast<void **>(&arena->large), &arena->largeCapacity,
                   arena->largeCount + 1, sizeof(void *)))
    return nullptr;
  char *piece = static_cast<char *>(OSmalloc(r));
  if (!piece) return nullptr;
  arena->large[arena->largeCount++] = piece;
  arena->total += static_cast<long>(r);
  return piece;
}

}  // namespace

/* New empty arena; null with 6006 when out of memory. Caller destroys. */
FallocArena *FALLOCnew(void) {
  FallocArena *arena = static_cast<FallocArena *>(OScalloc(sizeof(FallocArena)));
  if (!arena) {
    ERRreport<6006>(nullptr, "memory block");
    return nullptr;
  }
  if (!_FALLOCstartArrays(arena)) {
    OSfree(arena->blocks);
    OSfree(arena->large);
    OSfree(arena);
    ERRreport<6006>(nullptr, "memory block");
    return nullptr;
  }
  arena->current = -1;
  arena->magic = FALLOC_MAGIC;
  arena->blockSize = FALLOC_DEFAULT_BLOCK_SIZE;
  return arena;
}

/* Block size of the blocks allocated from now on. */
void FALLOCsetBlockSize(FallocArena *arena, int size) {
  if (!_FALLOCalive(arena)) return;
  arena->blockSize = size;
}

/* Piece of n bytes rounded up to 8; null with 8011 or 6006. */
void *FALLOCalloc(FallocArena *arena, size_t n, int zero) {
  if (!_FALLOCalive(arena)) {
    ERRreport<8011>(nullptr, "FALLOCalloc");
    return nullptr;
  }
  if (n > kLargestPiece) {
    ERRreport<6006>(nullptr, "memory block");
    return nullptr;
  }
  size_t r = (n + 7) & ~static_cast<size_t>(7);
  char *piece;
  // Before the first piece (and after a clear) there is no current block:
  // even an empty request moves to one, so that it gets a real address.
  if (arena->nextFree && r <= static_cast<size_t>(arena->bytesLeft)) {
    piece = arena->nextFree;
    arena->nextFree += r;
    arena->bytesLeft -= static_cast<int>(r);
  } else if (arena->blockSize >= 0 && r <= static_cast<size_t>(arena->blockSize)) {
    if (!_FALLOCnextBlock(arena, static_cast<int>(r))) {
      ERRreport<6006>(nullptr, "memory block");
      return nullptr;
    }
    piece = arena->nextFree - r;
  } else {
    piece = _FALLOClargePiece(arena, r);
    if (!piece) {
      ERRreport<6006>(nullptr, "memory block");
      return nullptr;
    }
  }
  if (zero) OSmemset(piece, 0, r);
  return piece;
}

/* Copy of s in the arena; null for a null s or on failure. */
char *FALLOCstrdup(FallocArena *arena, const char *s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s) + 1;
  char *copy = static_cast<char *>(FALLOCalloc(arena, n, 0));
  if (copy) OSmemcpy(copy, s, n);
  return copy;
}

/* Forgets every piece, keeps the blocks, frees the large pieces. */
void FALLOCclear(FallocArena *arena) {
  if (!_FALLOCalive(arena)) {
    ERRreport<8011>(nullptr, "FALLOCclear");
    return;
  }
  arena->current = -1;
  arena->bytesLeft = 0;
  arena->nextFree = nullptr;
  _FALLOCfreeLarge(arena);
  arena->total = 0;
}

/* Frees everything and restarts the arena empty. The message names
** FALLOCclear, as the callers' logs have always shown it. */
void FALLOCreset(FallocArena *arena) {
  if (!_FALLOCalive(arena)) {
    ERRreport<8011>(nullptr, "FALLOCclear");
    return;
  }
  _FALLOCfreeBlocks(arena);
  _FALLOCfreeLarge(arena);
  OSfree(arena->blocks);
  OSfree(arena->large);
  // Arrays that cannot be taken again are grown on the next use instead.
  if (!_FALLOCstartArrays(arena)) ERRreport<6006>(nullptr, "memory block");
  arena->bytesLeft = 0;
  arena->nextFree = nullptr;
  arena->total = 0;
  arena->current = -1;
}

/* Frees the arena with all its blocks and pieces. */
void FALLOCdestroy(FallocArena *arena) {
  if (!arena) return;
  if (arena->magic != FALLOC_MAGIC) {
    ERRreport<8011>(nullptr, "FALLOCdestroy");
    return;
  }
  arena->magic = ~FALLOC_MAGIC;
  _FALLOCfreeBlocks(arena);
  _FALLOCfreeLarge(arena);
  OSfree(arena->blocks);
  OSfree(arena->large);
  OSfree(arena);
}
