/*
** bio.h
** Buffered block files: files with a position, read and written through a
** shared pool of cached fixed-size blocks.
**
** A pool's buffers are keyed by device, inode and block offset, so every
** handle on one file in a pool shares its cached blocks, its size and the
** others' writes before they reach the disk (a handle in another pool sees
** only the disk). Buffers are recycled in the order they were
** filled (a cache hit does not move a buffer); a dirty buffer is written
** back when it is recycled, when its file is closed or when its pool is
** destroyed. The last handle that wrote into a buffer owns it and writes it
** back.
**
** Handles are virtual: each keeps its absolute path and open flags and
** holds a real descriptor only while it is among the most recently used;
** when the process-wide descriptor limit is reached the least recently used
** descriptor is released and reopened on demand.
**
** Failures return -1 or null and set the process-wide error code
** (BIOgetError) and the errno saved with it; the handle and the pool stay
** usable. Allocation failures report 8000 ("new buffer pool", "a string",
** "new BioId") without an error module.
*/
#ifndef ORVEX_BIO_H
#define ORVEX_BIO_H

#include <cstdint>

struct FallocArena;
struct BioId;

/* Error codes of BIOgetError. */
enum {
  BIO_ERR_EOF = 1,          // end of the data
  BIO_ERR_SCAN_OUTSIDE = 2, // a scan stepped outside the file
  BIO_ERR_ARGUMENT = 3,     // bad argument
  BIO_ERR_NEGATIVE = 4,     // negative position
  BIO_ERR_SEEK = 5,         // seek failed
  BIO_ERR_WRITE = 6,        // write failed
  BIO_ERR_READ = 7,         // read failed
  BIO_ERR_OPEN = 8,         // open failed
  BIO_ERR_STAT = 9,         // stat failed
  BIO_ERR_NO_DESCRIPTOR = 10, // no descriptor can be released
  BIO_ERR_REOPEN = 12       // reopening a released descriptor failed
};

/* Called for every block read from disk: hook data, the block's data, its
** file offset and the bytes read. The hook may change the data in place
** (a decoding layer, for instance). */
typedef void (*BioReadHook)(void *data, char *block, long offset, int bytes);

/* The two-word argument of BIOctl command 0. */
struct BioHook {
  BioReadHook fn;
  void *data;
};

/* One cached block. Header and data live in the pool's arena. */
struct BioBuffer {
  BioBuffer *listNext;   // towards the tail (older fills)
  BioBuffer *listPrev;   // towards the head (newer fills)
  BioBuffer *hashNext;
  BioBuffer *hashPrev;
  unsigned bucket;       // bucket index while hashed
  long device;
  long inode;
  long offset;           // file offset of the block, a multiple of the block size
  int valid;             // bytes of data that hold file contents
  BioId *owner;          // handle that loaded or last wrote the block
  unsigned char dirty;
  unsigned char hashed;
  char *data;
};

/* A pool of block buffers shared by its handles. */
struct BioPool {
  BioBuffer *head;       // most recently filled
  BioBuffer *tail;       // next to recycle
  int blockSize;         // at least 1
  int count;             // buffers, at least 1
  int bucketCount;       // 2 x count
  BioBuffer **buckets;   // heads of the hash chains
  FallocArena *arena;    // block size 18000, holds the buffers
  long hits;             // block requests served from the cache
  long misses;           // and those that took a buffer
};

/* A virtual file handle. */
struct BioId {
  long device;
  long inode;
  int fd;                // -1 while released
  long position;
  long size;             // file size, grown by writes
  BioPool *pool;
  BioReadHook hook;
  void *hookData;
  BioId *older;          // descriptor list, least recently used first
  BioId *newer;
  unsigned char onList;  // in the descriptor list
  int flags;             // as opened, without O_CREAT, O_TRUNC and O_APPEND
  char path[1];          // absolute path, allocated inline
};

//----- pools

/* New pool of count buffers of blockSize bytes. Null when either is below
** 1 (error 3) or when out of memory (8000 "new buffer pool"). Destroy it
** with BIOdestroyPool after its handles are closed. */
BioPool *BIOnewPool(int blockSize, int count);

/* Changes the block size or the buffer count of pool (null: the default
** pool, created when missing). Dirty buffers are written back first when
** the block size changes and when buffers are dropped. 0, or -1: an
** argument below 1 (error 3), a failed write-back (error 5 or 6; the resize
** still completes) or no memory (8000 "new buffer pool"). */
int BIOresizePool(BioPool *pool, int blockSize, int count);

/* Writes back the dirty buffers and frees the pool. Null is ignored. 0, or
** -1 when a write-back failed (error 5, 6 or 12). */
int BIOdestroyPool(BioPool *pool);

//----- handles

/* Opens path (made absolute with the working directory) with the open(2)
** flags; files are created with mode 0666 (mode is not used). Write-only
** becomes read-write; O_APPEND is emulated by starting at the file size.
** pool null: the default pool (4096-byte blocks, 4 buffers); a pool of
** block size or count 0 is set up as 4096 x 4. Opening with O_TRUNC
** forgets the file's cached blocks. Null on failure: error 8 (open), 9
** (stat), 10 (no descriptor to release), 3 (null path), 8000 "a string" or
** "new BioId". Close with BIOclose. */
BioId *BIOopen(BioPool *pool, const char *path, int flags, int mode);

/* Writes back and forgets every cached block of the file, closes the
** descriptor and frees the handle; after the last handle of the process the
** default pool is destroyed. Null is ignored (result 0). Returns 0, or -1
** when a write-back failed (error 5, 6 or 12): the handle is freed anyway. */
int BIOclose(BioId *id);

/* Reads at most n bytes at the position into buffer and advances. Returns
** the bytes read (fewer at the end of the data, 0 there), or -1: error 4
** (negative position), 5 or 7 (seek, read), 12 (reopen), 3 (bad argument). */
long BIOread(BioId *id, void *buffer, long n);

/* Writes n bytes at the position and advances; the file grows as needed
** (a gap is zero-filled). Returns n, or -1: error 4, 5, 6 (also for a
** handle opened read-only), 7, 12, 3. */
long BIOwrite(BioId *id, const void *buffer, long n);

/* Reads count items of itemSize bytes; returns the number of whole items
** read, or -1 when BIOread fails. */
long BIOfread(BioId *id, void *buffer, long itemSize, long count);

/* The byte at the position (0..255) and advances, or -1: error 1 at the
** end of the data, or the errors of BIOread. */
int BIOgetc(BioId *id);

/* Writes one byte (taken modulo 256) and advances; the byte (0..255) or -1. */
int BIOputc(BioId *id, int byte);

/* Reads at most n bytes, stopping after the first byte equal to delimiter
** (kept in buffer); no terminator is added; advances. Returns the count, 0
** at the end of the data, -1 on a read failure. */
long BIOreadUntil(BioId *id, void *buffer, long n, int delimiter);

/* Looks for byte from a start and in a direction set by whence: 0 from
** position 0 forward; 1 from the position forward (direction 0) or
** backward (direction 1); 2 from size - 1 backward. The start itself is
** examined first. The position becomes the byte's position, which is
** returned; -1: error 2 (stepped outside 0..size - 1), 3 (bad whence or
** direction), or a read error. */
long BIOscan(BioId *id, int byte, int whence, int direction);

/* Sets the position: whence 0 from the start, 1 from the position, 2 from
** the size. Returns the new position; another whence gives error 3 and -1;
** a negative result gives error 4, keeps the position and is returned as
** it is (callers test for a negative result). */
long BIOseek(BioId *id, long offset, int whence);

/* The position (-1 for null, error 3). */
long BIOtell(BioId *id);

/* Command 0 installs the read hook from argument (a BioHook), or clears it
** when argument is null. 0, or -1 with error 3 for another command. */
int BIOctl(BioId *id, int command, void *argument);

/* The code of the last failure (0: none) and the errno saved with it. */
int BIOgetError(void);
int BIOgetErrno(void);
/* Clears the code and the saved errno. */
void BIOclearError(void);

//----- descriptors

/* The descriptor limit for a system open-file limit: three quarters of it,
** 10 when that is below 1, at most 40. */
int BIOdescriptorLimitFor(long systemLimit);

/* Sets the process-wide descriptor limit (at least 1; tests use it). The
** first open of the process sets it from OSmaxOpenFiles unless it was set
** before. Open descriptors above a lowered limit are released on the next
** open or reopen. */
void BIOsetDescriptorLimit(int limit);

/* Real descriptors held now, and handles open now. */
int BIOopenDescriptors(void);
int BIOopenHandles(void);

#endif
