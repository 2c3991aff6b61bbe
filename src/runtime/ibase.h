/*
** ibase.h
** The keyed record file: a disk hash of byte-string keys to data.
**
** File layout (every number 32-bit big-endian):
**   header, 88 bytes: "IBASE***", version 0x00010604, time of writing,
**     bucket count, record count, longest key length, hash variant
**     (0xA5A5A5A5: only the first 16 key bytes are hashed; anything else,
**     1 as written: the whole key), 56 reserved bytes 0xA5;
**   bucket table at 88: per bucket the offset of its root record, 0 if none;
**   records, 20 bytes each followed by the key bytes: data offset (top bit
**     set: an inline value, the low 31 bits), data length (for an inline
**     value the second word), key length, left and right record offsets
**     (keys sorting before and after; 0 when none). A first word of 0 is a
**     record without data.
**
** Every bucket is a binary search tree in the order of IBASEcompareKeys.
** All files share one block pool (4096-byte blocks x 24), created on the
** first open and destroyed after the last close.
**
** The reader does not trust the file: every offset and length is checked
** against the file size before it is read or allocated for, and a descent
** cannot visit more records than the file can hold; a damaged file answers
** code 5 (read failed).
**
** Failures return -1 (or null, or IBASEget's negative codes) and set the
** process-wide code (IBASEgetError) with the errno saved; only the missing
** key buffer ("IBASE temp key buffer") and free-record pool ("new struct
** _Free") are reported, as 8000, without an error module.
*/
#ifndef ORVEX_IBASE_H
#define ORVEX_IBASE_H

#include <cstdint>
#include <cstdio>
#include <ctime>

struct BioId;
struct ILIST;

/* Error codes of IBASEgetError. */
enum {
  IBASE_ERR_NOT_FOUND = 1,
  IBASE_ERR_NOT_WRITABLE = 2,
  IBASE_ERR_MAGIC = 3,
  IBASE_ERR_READ = 5,       // also: the file is damaged
  IBASE_ERR_SEEK = 6,
  IBASE_ERR_WRITE = 7,
  IBASE_ERR_POOL = 8,
  IBASE_ERR_REMOVE = 10,
  IBASE_ERR_MODE = 12,
  IBASE_ERR_VERSION = 13
};

constexpr int IBASE_HEADER_SIZE = 88;
constexpr int IBASE_RECORD_SIZE = 20;
constexpr uint32_t IBASE_VERSION = 0x00010604;
constexpr uint32_t IBASE_SHORT_HASH = 0xA5A5A5A5;  // hash variant: first 16 bytes only
constexpr int IBASE_CHUNK = 32767;                 // piece size of IBASEgetList

/* One record as it is on disk, in host order. */
struct IbaseRecord {
  uint32_t data;       // data offset; top bit: inline value; 0: no data
  uint32_t length;     // data length, or the second inline word
  uint32_t keyLength;
  uint32_t left;
  uint32_t right;
};

/* A free area of a file being written. */
struct IbaseFree {
  uint32_t offset;
  uint32_t length;
  IbaseFree *next;
  IbaseFree *prev;
};

/* A piece of data from IBASEgetList: one OSmalloc block, the bytes
** following the header (data points there). Free it with OSfree. */
struct IbaseChunk {
  int length;
  char *data;
};

/* An open keyed record file. */
struct IBASE {
  BioId *bio;
  char *path;              // copy
  uint32_t bucketCount;
  uint32_t *buckets;       // root offsets, in memory
  uint32_t variant;
  int mode;                // 1 writable, 0 read-only
  uint32_t records;
  uint32_t longestKey;
  int insertMode;          // 1 replace, 0 append
  IbaseFree *freeHead;     // sorted by offset
  IbaseFree *freeTail;
};

//----- keys

/* Unsigned byte order; a key that is a prefix of the other sorts first.
** Negative, 0 or positive. */
int IBASEcompareKeys(const void *a, int aLength, const void *b, int bLength);

/* Bucket of a key over its first length bytes (16 at most when variant is
** 0xA5A5A5A5), 0..bucketCount - 1 (0 when bucketCount is 0). Bytes are
** taken as signed characters, so bytes 128-255 spread their sign over the
** higher bits. */
uint32_t IBASEhash(const void *key, int length, uint32_t bucketCount, uint32_t variant);

//----- reading

/* Opens path read-only; with check, the magic (code 3; nine bytes, the
** byte after "IBASE***" must be 0) and the version (code 13: must be
** 0x00010600..0x00010604) are checked. Null on failure: code 5 (cannot
** open, short or damaged header or bucket table), 8 (no pool), 3, 13.
** Close with IBASEcloseReadOnly (or IBASEclose). */
IBASE *IBASEopen(const char *path, int check);
/* IBASEopen without the magic and version checks. */
IBASE *IBASEopenNoCheck(const char *path);

/* Looks key up; *record (may be null) receives its record. Returns the
** record's offset, or -1: code 1 (no such key), 5 (short read or damaged
** file), 6 (seek failed), or no key buffer (8000 "IBASE temp key buffer"). */
long IBASEfind(IBASE *ibase, const void *key, int keyLength, IbaseRecord *record);

/* Looks key up (keyLength 0: its string length). Returns the data length
** with *data an OSmalloc'd copy terminated by an extra 0 byte (the caller
** frees it; data may be null to skip reading); -3 for an inline value with
** *wordA = the record's second word and *wordB = its first word without the
** top bit; -4 for a record without data; -1 when the search fails; -2 when
** the buffer cannot be taken or the data cannot be read (code 5; also for a
** length beyond the file). Out pointers may be null. */
long IBASEget(IBASE *ibase, const void *key, int keyLength, char **data, intptr_t *wordA,
              intptr_t *wordB);

/* As IBASEget, but appends the data to list as unnamed items whose data
** words are IbaseChunk pointers of at most 32767 bytes each (the caller
** frees each chunk with OSfree). Returns the total length, or IBASEget's
** codes; -2 for a null list or when memory runs out (the chunks appended
** so far stay on the list). */
long IBASEgetList(IBASE *ibase, const void *key, int keyLength, ILIST *list, intptr_t *wordA,
                  intptr_t *wordB);

/* Writes, bucket by bucket and in key order within a bucket, the keys of
** the records without data, one a line. 0, or -1 on a damaged file. */
int IBASEdumpKeys(IBASE *ibase, FILE *stream);

/* Grows the shared block pool of the open files to at least blocks
** buffers (at most 32768, 128 MB); it shrinks back to the default when the
** last file closes. 0, or -1 when no file is open or memory runs out (the
** pool keeps its size then). */
int IBASEreservePool(int blocks);

/* Closes the file and frees the handle; the shared pool goes after the
** last file. Null is ignored. */
void IBASEcloseReadOnly(IBASE *ibase);

//----- writing

/* mode 0: IBASEopen(path, 1). mode 1: creates path (truncating) with
** expected / 15 buckets (4000 / 15 = 266 when expected is below 1; at
** least 1, at most 16000), writes a header and an empty bucket table.
** insertMode 1 replaces the data of a key put again; 0 appends every put
** as the new root of its bucket (lookups stay right only when keys come in
** ascending order). Null on failure: code 12 (another mode), 5 or 7 (the
** file cannot be made or written), 8. */
IBASE *IBASEcreate(const char *path, int mode, long expected, int insertMode);

/* Puts key (keyLength 0: its string length). With data: dataLength bytes
** of data. Without data (null): a positive dataLength reserves an area of
** that many zero bytes; otherwise the record holds the inline value (word
** A, the low 31 bits of word B) when either word is non-zero, else no data.
** 0, or -1: code 2 (read-only), 5, 6, 7. */
int IBASEput(IBASE *ibase, const void *key, int keyLength, const void *data, long dataLength,
             intptr_t wordA, intptr_t wordB);

/* For a writable file writes the header and the bucket table and releases
** the free list; then as IBASEcloseReadOnly. Returns 0, or -1 (code 7)
** when the header, table or a cached block could not be written. Null: 0. */
int IBASEclose(IBASE *ibase);

/* Removes the file of an open handle (the handle stays open), by the
** absolute path it was opened with. 0, or -1 with code 10. */
int IBASEremove(IBASE *ibase);

/* The clock of the header's time field (null: the system clock), so that
** written files can be reproduced byte for byte. */
void IBASEsetClock(time_t (*clock)(void));

/* The code of the last failure (0: none) and the errno saved with it. */
int IBASEgetError(void);
int IBASEgetErrno(void);
void IBASEclearError(void);

//----- for tools

/* Calls fn for every record, bucket by bucket in key order, with the key
** (followed by a 0 byte) and its record. Returns 0 when the walk finished,
** fn's result when fn returned non-zero (that ends the walk), -1 on a
** damaged file (code 5). */
typedef int (*IbaseWalkFn)(void *data, const char *key, int keyLength, const IbaseRecord *record);
int _IBASEwalk(IBASE *ibase, IbaseWalkFn fn, void *data);

#endif
