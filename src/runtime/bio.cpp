/*
** bio.cpp
** Buffered block files: the block pool, virtual descriptors, read and write.
*/
#include "bio.h"

#include "err.h"
#include "falloc.h"
#include "os.h"
#include "bio.msg"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace {

constexpr int kDefaultBlockSize = 4096;
constexpr int kDefaultCount = 4;
constexpr int kArenaBlockSize = 18000;
constexpr int kCwdSize = 256;

BioPool *_bioDefaultPool = nullptr;
int _bioHandles = 0;       // handles open in the process
int _bioDescriptors = 0;   // real descriptors held by them
int _bioLimit = 0;         // 0 until the first open (or a test) sets it
BioId *_bioOldest = nullptr;  // descriptor list, least recently used first
BioId *_bioNewest = nullptr;
int _bioError = 0;
int _bioErrno = 0;

int _BIOfail(int code) {
  _bioError = code;
  _bioErrno = (code >= BIO_ERR_SEEK) ? errno : 0;
  return -1;
}

/* Bucket of a block. The hash is shifted as a signed 32-bit number (the
** sign copied), then taken unsigned modulo the bucket count. */
unsigned _BIOhash(const BioPool *pool, long device, long inode, long offset) {
  uint32_t x = static_cast<uint32_t>(device ^ inode ^ offset);
  uint32_t h = x * 31415821u + 1u;
  int32_t shifted = static_cast<int32_t>(h) >> 16;
  return static_cast<uint32_t>(shifted) % static_cast<uint32_t>(pool->bucketCount);
}

//----- pool lists

void _BIOunlinkList(BioPool *pool, BioBuffer *b) {
  if (b->listPrev) b->listPrev->listNext = b->listNext; else pool->head = b->listNext;
  if (b->listNext) b->listNext->listPrev = b->listPrev; else pool->tail = b->listPrev;
  b->listNext = b->listPrev = nullptr;
}

void _BIOpushHead(BioPool *pool, BioBuffer *b) {
  b->listPrev = nullptr;
  b->listNext = pool->head;
  if (pool->head) pool->head->listPrev = b; else pool->tail = b;
  pool->head = b;
}

void _BIOpushTail(BioPool *pool, BioBuffer *b) {
  b->listNext = nullptr;
  b->listPrev = pool->tail;
  if (pool->tail) pool->tail->listNext = b; else pool->head = b;
  pool->tail = b;
}

void _BIOhashIn(BioPool *pool, BioBuffer *b) {
  unsigned k = _BIOhash(pool, b->device, b->inode, b->offset);
  b->bucket = k;
  b->hashPrev = nullptr;
  b->hashNext = pool->buckets[k];
  if (b->hashNext) b->hashNext->hashPrev = b;
  pool->buckets[k] = b;
  b->hashed = 1;
}

void _BIOhashOut(BioPool *pool, BioBuffer *b) {
  if (!b->hashed) return;
  if (b->hashPrev) b->hashPrev->hashNext = b->hashNext; else pool->buckets[b->bucket] = b->hashNext;
  if (b->hashNext) b->hashNext->hashPrev = b->hashPrev;
  b->hashNext = b->hashPrev = nullptr;
  b->hashed = 0;
}

//----- descriptors

void _BIOlistRemove(BioId *id) {
  if (!id->onList) return;
  if (id->older) id->older->newer = id->newer; else _bioOldest = id->newer;
  if (id->newer) id->newer->older = id->older; else _bioNewest = id->older;
  id->older = id->newer = nullptr;
  id->onList = 0;
}

void _BIOlistAppend(BioId *id) {
  id->newer = nullptr;
  id->older = _bioNewest;
  if (_bioNewest) _bioNewest->newer = id; else _bioOldest = id;
  _bioNewest = id;
  id->onList = 1;
}

/* Closes the least recently used real descriptor other than keep's. */
int _BIOreleaseOne(const BioId *keep) {
  for (BioId *p = _bioOldest; p; p = p->newer) {
    if (p != keep && p->fd >= 0) {
      OSclose(p->fd);
      p->fd = -1;
      _bioDescriptors--;
      return 0;
    }
  }
  errno = EMFILE;
  return _BIOfail(BIO_ERR_NO_DESCRIPTOR);
}

/* Opens path for a handle: releases descriptors down below the limit first
** and once more after a too-many-open-files failure. -1 with errno set
** (the caller sets the error code) or -2 when nothing could be released. */
int _BIOopenDescriptor(const char *path, int flags, const BioId *keep) {
  while (_bioDescriptors >= _bioLimit) {
    if (_BIOreleaseOne(keep) != 0) return -2;
  }
  int fd = OSopen(path, flags);
  if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
    if (_BIOreleaseOne(keep) != 0) return -2;
    fd = OSopen(path, flags);
  }
  if (fd >= 0) _bioDescriptors++;
  return fd;
}

/* Makes the handle the most recently used and gives it a real descriptor,
** reopening the file with its kept flags when it was released. */
int _BIOavailable(BioId *id) {
  _BIOlistRemove(id);
  _BIOlistAppend(id);
  if (id->fd >= 0) return 0;
  int fd = _BIOopenDescriptor(id->path, id->flags, id);
  if (fd == -2) errno = EMFILE;  // no descriptor could be released for it
  if (fd < 0) return _BIOfail(BIO_ERR_REOPEN);
  id->fd = fd;
  return 0;
}

//----- disk transfers

int _BIOwriteBack(BioBuffer *b) {
  if (!b->dirty) return 0;
  BioId *owner = b->owner;
  if (!owner) {
    errno = EBADF;
    return _BIOfail(BIO_ERR_WRITE);
  }
  if (_BIOavailable(owner) != 0) return -1;
  if (OSlseek(owner->fd, b->offset, SEEK_SET) != b->offset) return _BIOfail(BIO_ERR_SEEK);
  long done = 0;
  while (done < b->valid) {
    long w = OSwrite(owner->fd, b->data + done, static_cast<size_t>(b->valid - done));
    if (w <= 0) {
      if (w < 0 && errno == EINTR) continue;
      if (w == 0) errno = EIO;
      return _BIOfail(BIO_ERR_WRITE);
    }
    done += w;
  }
  b->dirty = 0;
  return 0;
}

/* The shared size of a file: every handle on it in the same pool learns of
** growth, so that the handles of one file see each other's unflushed writes
** whole. A handle in another pool cannot see those blocks before they reach
** the disk; grown, it would take the missing bytes for a zero-filled gap. */
void _BIOgrowSize(BioId *id, long end) {
  if (end <= id->size) return;
  for (BioId *p = _bioOldest; p; p = p->newer) {
    if (p->pool == id->pool && p->device == id->device && p->inode == id->inode && p->size < end)
      p->size = end;
  }
  if (id->size < end) id->size = end;
}

/* The block at offset (a multiple of the block size) for id, from the cache
** or the disk; whole: the caller overwrites it entirely, nothing is read.
** Null on failure, error code set. */
BioBuffer *_BIOgetBlock(BioId *id, long offset, bool whole) {
  BioPool *pool = id->pool;
  unsigned k = _BIOhash(pool, id->device, id->inode, offset);
  for (BioBuffer *b = pool->buckets[k]; b; b = b->hashNext) {
    if (b->offset == offset && b->inode == id->inode && b->device == id->device) {
      pool->hits++;
      return b;
    }
  }
  pool->misses++;
  BioBuffer *b = pool->tail;
  if (!b) {
    errno = ENOMEM;
    _BIOfail(BIO_ERR_READ);
    return nullptr;
  }
  // A failed write-back keeps the block cached and dirty: its data is not
  // given up, the caller sees the failure.
  if (b->hashed && b->dirty && _BIOwriteBack(b) != 0) return nullptr;
  _BIOhashOut(pool, b);
  _BIOunlinkList(pool, b);
  _BIOpushHead(pool, b);
  b->device = id->device;
  b->inode = id->inode;
  b->offset = offset;
  b->owner = id;
  b->dirty = 0;
  b->valid = 0;
  if (!whole) {
    if (_BIOavailable(id) != 0) return nullptr;
    // One system call per block: the read says where.
    int got = 0;
    while (got < pool->blockSize) {
      long r = OSpread(id->fd, b->data + got, static_cast<size_t>(pool->blockSize - got),
                       offset + got);
      if (r < 0) {
        if (errno == EINTR) continue;
        _BIOfail(BIO_ERR_READ);
        return nullptr;
      }
      if (r == 0) break;
      got += static_cast<int>(r);
    }
    b->valid = got;
    if (id->hook) id->hook(id->hookData, b->data, offset, got);
    // Bytes below the file's size that the disk does not hold yet lie in a
    // gap that a write beyond them left: they read as zeros.
    long known = id->size - offset;
    if (known > pool->blockSize) known = pool->blockSize;
    if (known > b->valid) {
      OSmemset(b->data + b->valid, 0, static_cast<size_t>(known - b->valid));
      b->valid = static_cast<int>(known);
    }
  }
  _BIOhashIn(pool, b);
  return b;
}

/* Drops every cached block of the file from pool; keep: write dirty ones
** back first. -1 when a write-back failed. */
int _BIOforgetFile(BioPool *pool, long device, long inode, bool keep) {
  int result = 0;
  for (BioBuffer *b = pool->head; b; b = b->listNext) {
    if (!b->hashed || b->device != device || b->inode != inode) continue;
    if (keep && b->dirty && _BIOwriteBack(b) != 0) result = -1;
    _BIOhashOut(pool, b);
    b->dirty = 0;
    b->valid = 0;
    b->owner = nullptr;
  }
  return result;
}

BioBuffer *_BIOnewBuffer(BioPool *pool) {
  BioBuffer *b = static_cast<BioBuffer *>(FALLOCalloc(pool->arena, sizeof(BioBuffer), 1));
  if (!b) return nullptr;
  b->data = static_cast<char *>(FALLOCalloc(pool->arena, static_cast<size_t>(pool->blockSize), 0));
  return b->data ? b : nullptr;
}

}  // namespace

//----- pools

BioPool *BIOnewPool(int blockSize, int count) {
  if (blockSize < 1 || count < 1) {
    _BIOfail(BIO_ERR_ARGUMENT);
    return nullptr;
  }
  BioPool *pool = static_cast<BioPool *>(OScalloc(sizeof(BioPool)));
  if (pool) {
    pool->arena = FALLOCnew();
    pool->buckets = static_cast<BioBuffer **>(OScalloc(sizeof(BioBuffer *) * 2 * static_cast<size_t>(count)));
  }
  if (!pool || !pool->arena || !pool->buckets) {
    if (pool) {
      FALLOCdestroy(pool->arena);
      OSfree(pool->buckets);
      OSfree(pool);
    }
    ERRreport<8000>(nullptr, "new buffer pool");
    return nullptr;
  }
  FALLOCsetBlockSize(pool->arena, kArenaBlockSize);
  pool->blockSize = blockSize;
  pool->bucketCount = 2 * count;
  for (int i = 0; i < count; i++) {
    BioBuffer *b = _BIOnewBuffer(pool);
    if (!b) {
      FALLOCdestroy(pool->arena);
      OSfree(pool->buckets);
      OSfree(pool);
      ERRreport<8000>(nullptr, "new buffer pool");
      return nullptr;
    }
    _BIOpushTail(pool, b);
  }
  pool->count = count;
  return pool;
}

int BIOresizePool(BioPool *pool, int blockSize, int count) {
  if (blockSize < 1 || count < 1) return _BIOfail(BIO_ERR_ARGUMENT);
  if (!pool) {
    if (!_bioDefaultPool) {
      _bioDefaultPool = BIOnewPool(blockSize, count);
      return _bioDefaultPool ? 0 : -1;
    }
    pool = _bioDefaultPool;
  }
  if (pool->blockSize == blockSize && pool->count == count && pool->buckets) return 0;
  BioBuffer **buckets = static_cast<BioBuffer **>(OScalloc(sizeof(BioBuffer *) * 2 * static_cast<size_t>(count)));
  if (!buckets) {
    ERRreport<8000>(nullptr, "new buffer pool");
    return -1;
  }
  if (!pool->arena) {
    pool->arena = FALLOCnew();
    if (!pool->arena) {
      OSfree(buckets);
      ERRreport<8000>(nullptr, "new buffer pool");
      return -1;
    }
    FALLOCsetBlockSize(pool->arena, kArenaBlockSize);
  }
  int result = 0;
  if (pool->blockSize != blockSize) {
    for (BioBuffer *b = pool->head; b; b = b->listNext) {
      if (b->hashed && _BIOwriteBack(b) != 0) result = -1;
    }
    FALLOCclear(pool->arena);
    pool->head = pool->tail = nullptr;
    pool->count = 0;
    pool->blockSize = blockSize;
  }
  while (pool->count > count) {
    BioBuffer *b = pool->tail;
    if (b->hashed && _BIOwriteBack(b) != 0) result = -1;
    _BIOunlinkList(pool, b);
    pool->count--;
  }
  while (pool->count < count) {
    BioBuffer *b = _BIOnewBuffer(pool);
    if (!b) {
      ERRreport<8000>(nullptr, "new buffer pool");
      result = -1;
      break;
    }
    _BIOpushTail(pool, b);
    pool->count++;
  }
  OSfree(pool->buckets);
  pool->buckets = buckets;
  pool->bucketCount = 2 * count;
  for (BioBuffer *b = pool->head; b; b = b->listNext) {
    if (b->hashed) {
      b->hashed = 0;
      _BIOhashIn(pool, b);
    }
  }
  return result;
}

int BIOdestroyPool(BioPool *pool) {
  if (!pool) return 0;
  int result = 0;
  for (BioBuffer *b = pool->head; b; b = b->listNext) {
    if (b->hashed && _BIOwriteBack(b) != 0) result = -1;
  }
  // Handles left on the pool must not keep owning its buffers' memory.
  for (BioBuffer *b = pool->head; b; b = b->listNext) b->owner = nullptr;
  FALLOCdestroy(pool->arena);
  OSfree(pool->buckets);
  if (pool == _bioDefaultPool) _bioDefaultPool = nullptr;
  OSfree(pool);
  return result;
}

//----- handles

int BIOdescriptorLimitFor(long systemLimit) {
  long limit = systemLimit * 3 / 4;
  if (limit < 1) limit = 10;
  if (limit > 40) limit = 40;
  return static_cast<int>(limit);
}

void BIOsetDescriptorLimit(int limit) { _bioLimit = limit < 1 ? 1 : limit; }

int BIOopenDescriptors(void) { return _bioDescriptors; }
int BIOopenHandles(void) { return _bioHandles; }

BioId *BIOopen(BioPool *pool, const char *path, int flags, int /*mode*/) {
  if (!path || !*path) {
    _BIOfail(BIO_ERR_ARGUMENT);
    return nullptr;
  }
  if (_bioLimit == 0) _bioLimit = BIOdescriptorLimitFor(OSmaxOpenFiles());
  if (!_bioDefaultPool) {
    _bioDefaultPool = BIOnewPool(kDefaultBlockSize, kDefaultCount);
    if (!_bioDefaultPool) return nullptr;
  }
  if (!pool) pool = _bioDefaultPool;
  if (pool->blockSize == 0 || pool->count == 0) {
    if (BIOresizePool(pool, kDefaultBlockSize, kDefaultCount) != 0) return nullptr;
  }

  // The absolute path, kept for reopening after the working directory moves.
  size_t pathLength = std::strlen(path);
  char cwd[kCwdSize];
  size_t cwdLength = 0;
  if (!OSisAbsolute(path)) {
    if (!OSgetcwd(cwd, sizeof cwd)) {
      _BIOfail(BIO_ERR_OPEN);
      return nullptr;
    }
    cwdLength = std::strlen(cwd);
  }
  BioId *id = static_cast<BioId *>(OScalloc(sizeof(BioId) + cwdLength + 1 + pathLength));
  if (!id) {
    ERRreport<8000>(nullptr, "new BioId");
    return nullptr;
  }
  if (cwdLength) {
    OSmemcpy(id->path, cwd, cwdLength);
    id->path[cwdLength] = '/';
    OSmemcpy(id->path + cwdLength + 1, path, pathLength + 1);
  } else {
    OSmemcpy(id->path, path, pathLength + 1);
  }

  bool append = (flags & O_APPEND) != 0;
  bool truncate = (flags & O_TRUNC) != 0;
  flags &= ~O_APPEND;
  if ((flags & O_ACCMODE) == O_WRONLY) flags = (flags & ~O_ACCMODE) | O_RDWR;

  int fd = _BIOopenDescriptor(id->path, flags, nullptr);
  if (fd < 0) {
    if (fd == -1) _BIOfail(BIO_ERR_OPEN);
    OSfree(id);
    return nullptr;
  }
  if (OSfileKind(id->path) == 0) {
    _BIOfail(BIO_ERR_STAT);
    OSclose(fd);
    _bioDescriptors--;
    OSfree(id);
    return nullptr;
  }
  id->fd = fd;
  id->device = OSdevice(id->path);
  id->inode = OSinode(id->path);
  id->size = OSdiskSize(id->path);
  if (id->size < 0) id->size = 0;
  id->pool = pool;
  id->flags = flags & ~(O_CREAT | O_TRUNC);
  id->position = append ? id->size : 0;

  if (truncate) {
    // What was cached of the old contents is gone with them, in this pool
    // and in the pools of the file's other handles.
    _BIOforgetFile(pool, id->device, id->inode, false);
    for (BioId *p = _bioOldest; p; p = p->newer) {
      if (p->device == id->device && p->inode == id->inode) {
        if (p->pool != pool) _BIOforgetFile(p->pool, id->device, id->inode, false);
        p->size = id->size;
      }
    }
  }
  _bioError = 0;
  _bioErrno = 0;
  _BIOlistAppend(id);
  _bioHandles++;
  return id;
}

int BIOclose(BioId *id) {
  if (!id) return 0;
  int result = _BIOforgetFile(id->pool, id->device, id->inode, true);
  for (BioBuffer *b = id->pool->head; b; b = b->listNext) {
    if (b->owner == id) b->owner = nullptr;
  }
  if (id->fd >= 0) {
    OSclose(id->fd);
    _bioDescriptors--;
  }
  _BIOlistRemove(id);
  OSfree(id);
  if (--_bioHandles == 0 && _bioDefaultPool) {
    if (BIOdestroyPool(_bioDefaultPool) != 0) result = -1;
  }
  return result;
}

// Copies up to n bytes from the handle's position, block by block; with a
// delimiter (0..255) it stops after the first byte equal to it, with -1 it
// copies all n. A short block (the end of the file) ends the copy.
static long _BIOcopyOut(BioId *id, void *buffer, long n, int delimiter) {
  if (!id || (!buffer && n > 0) || n < 0) return _BIOfail(BIO_ERR_ARGUMENT);
  if (id->position < 0) return _BIOfail(BIO_ERR_NEGATIVE);
  const long bs = id->pool->blockSize;
  char *out = static_cast<char *>(buffer);
  long p = id->position;
  long copied = 0;
  while (copied < n) {
    long offset = p - p % bs;
    BioBuffer *b = _BIOgetBlock(id, offset, false);
    if (!b) {
      if (copied == 0) return -1;
      break;
    }
    long start = p - offset;
    if (b->valid <= start) break;
    long take = b->valid - start;
    if (take > n - copied) take = n - copied;
    bool found = false;
    if (delimiter >= 0) {
      const void *hit = std::memchr(b->data + start, delimiter, static_cast<size_t>(take));
      found = hit != nullptr;
      if (found) take = static_cast<const char *>(hit) - (b->data + start) + 1;
    }
    OSmemcpy(out + copied, b->data + start, static_cast<size_t>(take));
    copied += take;
    p += take;
    if (found || b->valid < bs) break;
  }
  id->position = p;
  return copied;
}

long BIOread(BioId *id, void *buffer, long n) { return _BIOcopyOut(id, buffer, n, -1); }

long BIOwrite(BioId *id, const void *buffer, long n) {
  if (!id || (!buffer && n > 0) || n < 0) return _BIOfail(BIO_ERR_ARGUMENT);
  if (id->position < 0) return _BIOfail(BIO_ERR_NEGATIVE);
  if ((id->flags & O_ACCMODE) == O_RDONLY) {
    // Accepted here, such a write could only fail at write-back, long after
    // the caller was told it succeeded.
    errno = EBADF;
    return _BIOfail(BIO_ERR_WRITE);
  }
  const long bs = id->pool->blockSize;
  const char *in = static_cast<const char *>(buffer);
  long p = id->position;
  const long end = p + n;
  long done = 0;
  while (p < end) {
    long offset = p - p % bs;
    long start = p - offset;
    long stop = end - offset < bs ? end - offset : bs;
    bool whole = start == 0 && stop == bs;
    BioBuffer *b = _BIOgetBlock(id, offset, whole);
    if (!b) {
      if (done == 0) return -1;
      break;
    }
    if (b->valid < start) OSmemset(b->data + b->valid, 0, static_cast<size_t>(start - b->valid));
    OSmemcpy(b->data + start, in + done, static_cast<size_t>(stop - start));
    if (b->valid < stop) b->valid = static_cast<int>(stop);
    b->dirty = 1;
    b->owner = id;  // the last writer writes the block back
    done += stop - start;
    p += stop - start;
  }
  id->position = p;
  _BIOgrowSize(id, p);
  return done;
}

long BIOfread(BioId *id, void *buffer, long itemSize, long count) {
  if (itemSize < 1 || count < 0) return _BIOfail(BIO_ERR_ARGUMENT);
  long r = BIOread(id, buffer, itemSize * count);
  return r < 0 ? -1 : r / itemSize;
}

int BIOgetc(BioId *id) {
  unsigned char c;
  long r = BIOread(id, &c, 1);
  if (r < 0) return -1;
  if (r == 0) return _BIOfail(BIO_ERR_EOF);
  return c;
}

int BIOputc(BioId *id, int byte) {
  unsigned char c = static_cast<unsigned char>(byte);
  return BIOwrite(id, &c, 1) == 1 ? c : -1;
}

long BIOreadUntil(BioId *id, void *buffer, long n, int delimiter) {
  return _BIOcopyOut(id, buffer, n, static_cast<unsigned char>(delimiter));
}

long BIOscan(BioId *id, int byte, int whence, int direction) {
  if (!id) return _BIOfail(BIO_ERR_ARGUMENT);
  long p;
  int step;
  switch (whence) {
    case 0: p = 0; step = 1; break;
    case 1:
      if (direction != 0 && direction != 1) return _BIOfail(BIO_ERR_ARGUMENT);
      p = id->position;
      step = direction == 0 ? 1 : -1;
      break;
    case 2: p = id->size - 1; step = -1; break;
    default: return _BIOfail(BIO_ERR_ARGUMENT);
  }
  const long bs = id->pool->blockSize;
  const char want = static_cast<char>(byte);
  for (;;) {
    if (p < 0 || p >= id->size) return _BIOfail(BIO_ERR_SCAN_OUTSIDE);
    long offset = p - p % bs;
    BioBuffer *b = _BIOgetBlock(id, offset, false);
    if (!b) return -1;
    long i = p - offset;
    // The block ends before the file's size: the rest is not there.
    if (i >= b->valid) return _BIOfail(BIO_ERR_SCAN_OUTSIDE);
    // The block's bytes in the scan's direction, without a lookup each.
    for (; i >= 0 && i < b->valid && p >= 0 && p < id->size; i += step, p += step) {
      if (b->data[i] == want) {
        id->position = p;
        return p;
      }
    }
  }
}

long BIOseek(BioId *id, long offset, int whence) {
  if (!id) return _BIOfail(BIO_ERR_ARGUMENT);
  long p;
  switch (whence) {
    case 0: p = offset; break;
    case 1: p = id->position + offset; break;
    case 2: p = id->size + offset; break;
    default: return _BIOfail(BIO_ERR_ARGUMENT);
  }
  if (p < 0) {
    _BIOfail(BIO_ERR_NEGATIVE);
    return p;
  }
  id->position = p;
  return p;
}

long BIOtell(BioId *id) {
  if (!id) return _BIOfail(BIO_ERR_ARGUMENT);
  return id->position;
}

int BIOctl(BioId *id, int command, void *argument) {
  if (!id || command != 0) return _BIOfail(BIO_ERR_ARGUMENT);
  if (argument) {
    const BioHook *hook = static_cast<const BioHook *>(argument);
    id->hook = hook->fn;
    id->hookData = hook->data;
  } else {
    id->hook = nullptr;
    id->hookData = nullptr;
  }
  return 0;
}

int BIOgetError(void) { return _bioError; }
int BIOgetErrno(void) { return _bioErrno; }
void BIOclearError(void) {
  _bioError = 0;
  _bioErrno = 0;
}
