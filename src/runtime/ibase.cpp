/*
** ibase.cpp
** The keyed record file: header, bucket table, record trees, reader and writer.
*/
#include "ibase.h"

#include "bio.h"
#include "err.h"
#include "ibase.msg"
#include "ilist.h"
#include "os.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <vector>

namespace {

// Stores keyed records in one file: a header, a table of bucket offsets, then records that are
// nodes of one binary tree per bucket, each with its key right behind it. A lookup hashes the key
// to a bucket, descends from that bucket's offset in _IBsearch and then decodes or reads the
// value. A writer appends records or rewrites them in place, but changes the bucket table only in
// memory; IBASEclose puts it on disk, so new trees cannot be reached in the file before that. Open
// files share one block pool, one stock of free-area records and one pair of error variables.
constexpr int kPoolBlockSize = 4096;
constexpr int kPoolBuffers = 24;
constexpr int kFreeRecords = 16000;
constexpr int kMinFreeArea = 20;
// Top bit of a record's data word: set, the record carries two words itself; clear, the word is a
// file offset, or 0 for a key without a value.
constexpr uint32_t kInline = 0x80000000u;
constexpr uint32_t kMaxBuckets = 16000;
constexpr long kDefaultExpected = 4000;

BioPool *_ibPool = nullptr;
int _ibPoolBuffers = 0;              // buffers of the shared pool
int _ibOpenFiles = 0;
// The code and errno of the latest failure in any file. A successful call does not reset them, so
// they mean something only after a failed call or an IBASEclearError.
int _ibError = 0;
int _ibErrno = 0;
time_t (*_ibClock)(void) = nullptr;

IbaseFree *_ibFreePool = nullptr;   // the 16000 records, taken at once
IbaseFree *_ibFreeSpare = nullptr;  // unused ones, chained by next
// Makes the allocation of the free records a single attempt: after a failure later calls go on
// without free records instead of reporting the error again.
bool _ibFreeTried = false;

// Returns -1 so that a caller can record the failure and leave in one statement. An errno of 0
// goes with failures found by the checks here, such as damaged offsets, rather than by the system.
int _IBfail(int code, int savedErrno) {
  _ibError = code;
  _ibErrno = savedErrno;
  return -1;
}

// Words are stored high byte first whatever the machine: the bytes 00 00 01 02 read as 258.
uint32_t _IBget32(const unsigned char *p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void _IBput32(unsigned char *p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

long _IBsize(const IBASE *ib) { return ib->bio->size; }

/* First byte after the bucket table: no record lies below it. */
long _IBtableEnd(const IBASE *ib) {
  return IBASE_HEADER_SIZE + 4L * static_cast<long>(ib->bucketCount);
}

/* How many records a descent or walk may visit: no more than the header
** counts, nor than the file could hold. A damaged file cannot loop. */
long _IBvisitLimit(const IBASE *ib) {
  // Each record takes at least its fixed part of 20 bytes, so 2000 bytes behind the table hold at
  // most 100 records, even if the header claims more.
  long fit = (_IBsize(ib) - _IBtableEnd(ib)) / IBASE_RECORD_SIZE;
  if (fit < 0) fit = 0;
  return static_cast<long>(ib->records) < fit ? static_cast<long>(ib->records) : fit;
}

int _IBreadAt(IBASE *ib, long offset, void *buffer, long n) {
  // The range is checked before the seek, so an offset or length taken from a damaged file ends as
  // a read error with errno 0.
  if (offset < 0 || offset + n > _IBsize(ib)) return _IBfail(IBASE_ERR_READ, 0);
  if (BIOseek(ib->bio, offset, 0) != offset) return _IBfail(IBASE_ERR_SEEK, BIOgetErrno());
  if (BIOread(ib->bio, buffer, n) != n) return _IBfail(IBASE_ERR_READ, BIOgetErrno());
  return 0;
}

// Has no upper bound on the offset, unlike _IBreadAt: writing at or past the end is how the file
// grows.
int _IBwriteAt(IBASE *ib, long offset, const void *buffer, long n) {
  if (BIOseek(ib->bio, offset, 0) != offset) return _IBfail(IBASE_ERR_SEEK, BIOgetErrno());
  if (BIOwrite(ib->bio, buffer, n) != n) return _IBfail(IBASE_ERR_WRITE, BIOgetErrno());
  return 0;
}

void _IBdecodeRecord(const unsigned char *raw, IbaseRecord *r) {
  r->data = _IBget32(raw);
  r->length = _IBget32(raw + 4);
  r->keyLength = _IBget32(raw + 8);
  r->left = _IBget32(raw + 12);
  r->right = _IBget32(raw + 16);
}

int _IBreadRecord(IBASE *ib, uint32_t offset, IbaseRecord *r) {
  // Catches links that point into the header or the bucket table, whose bytes would otherwise be
  // decoded as a record.
  if (offset < _IBtableEnd(ib)) return _IBfail(IBASE_ERR_READ, 0);
  unsigned char raw[IBASE_RECORD_SIZE];
  if (_IBreadAt(ib, offset, raw, sizeof raw) != 0) return -1;
  _IBdecodeRecord(raw, r);
  return 0;
}

int _IBwriteRecord(IBASE *ib, uint32_t offset, const IbaseRecord *r) {
  unsigned char raw[IBASE_RECORD_SIZE];
  _IBput32(raw, r->data);
  _IBput32(raw + 4, r->length);
  _IBput32(raw + 8, r->keyLength);
  _IBput32(raw + 12, r->left);
  _IBput32(raw + 16, r->right);
  return _IBwriteAt(ib, offset, raw, sizeof raw);
}

/* The search of a key in its bucket. Returns 1 found (*at, *record), 0
** not found (*last: the last record visited, 0 for an empty bucket; *side:
** 0 left, 1 right), -1 on failure. Each record and the leading bytes of its
** key (at most length + 1 of them: enough to order the keys) come in one
** read. */
int _IBsearch(IBASE *ib, const unsigned char *key, int length, uint32_t bucket, uint32_t *at,
              IbaseRecord *record, uint32_t *last, int *side) {
  uint32_t offset = ib->buckets[bucket];
  *last = 0;
  *side = 0;
  if (offset == 0) return 0;
  // One byte more than the searched key is enough to see that a stored key is longer. For a key of
  // 5 bytes each read takes 20 + 5 + 1 = 26 bytes, however long the stored key is.
  const long want = IBASE_RECORD_SIZE + static_cast<long>(length) + 1;
  unsigned char *raw = static_cast<unsigned char *>(OSmalloc(static_cast<size_t>(want)));
  if (!raw) {
    ERRreport<8000>(nullptr, "IBASE temp key buffer");
    return _IBfail(IBASE_ERR_READ, ENOMEM);
  }
  // Taken once before the descent; the loop gives up when it is about to visit one record more
  // than this.
  long limit = _IBvisitLimit(ib);
  int result = -1;
  for (long visited = 0;; visited++) {
    if (visited >= limit) {
      _IBfail(IBASE_ERR_READ, 0);  // more records than there are: the links loop
      break;
    }
    if (offset < _IBtableEnd(ib)) {
      _IBfail(IBASE_ERR_READ, 0);
      break;
    }
    // A record near the end of the file is followed by fewer bytes.
    long n = _IBsize(ib) - static_cast<long>(offset);
    if (n > want) n = want;
    if (n < IBASE_RECORD_SIZE) {
      _IBfail(IBASE_ERR_READ, 0);
      break;
    }
    if (_IBreadAt(ib, offset, raw, n) != 0) break;
    // Only the key length and the links matter on the way down.
    const uint32_t keyLength = _IBget32(raw + 8);
    // Bytes of the stored key to compare. Searching "ab" at a stored "abcd" takes 3 bytes, and
    // "abc" against "ab" already orders as larger. The comparison with the unsigned key length
    // comes first, so a huge damaged value never reaches the cast to int.
    long take = keyLength < static_cast<uint32_t>(length) + 1 ? static_cast<long>(keyLength) : length + 1L;
    if (IBASE_RECORD_SIZE + take > n) {
      _IBfail(IBASE_ERR_READ, 0);  // the key runs past the end of the file
      break;
    }
    int c = IBASEcompareKeys(raw + IBASE_RECORD_SIZE, static_cast<int>(take), key, length);
    if (c == 0) {
      *at = offset;
      _IBdecodeRecord(raw, record);
      result = 1;
      break;
    }
    *last = offset;
    *side = c > 0 ? 0 : 1;
    // Follows the left link at byte 12 when the stored key is larger, else the right link at byte
    // 16. A zero link ends the search, and last and side then name the link where IBASEput hangs a
    // new record.
    offset = _IBget32(raw + (c > 0 ? 12 : 16));
    if (offset == 0) {
      result = 0;
      break;
    }
  }
  OSfree(raw);
  return result;
}

//----- the shared pool

int _IBretainPool(void) {
  // The pool is created for the first open file and counted per handle. Each successful call needs
  // one _IBreleasePool, also on the error paths of open and create.
  if (!_ibPool) {
    _ibPool = BIOnewPool(kPoolBlockSize, kPoolBuffers);
    if (!_ibPool) return _IBfail(IBASE_ERR_POOL, ENOMEM);
    _ibPoolBuffers = kPoolBuffers;
  }
  _ibOpenFiles++;
  return 0;
}

void _IBreleasePool(void) {
  // The last file to go takes the pool with it, so a file's bio must be closed before this call. A
  // size set by IBASEreservePool is lost too: the next pool starts with 24 buffers again.
  if (--_ibOpenFiles == 0 && _ibPool) {
    BIOdestroyPool(_ibPool);
    _ibPool = nullptr;
  }
}

IBASE *_IBnewHandle(const char *path) {
  // The zeroed handle matters: open and create test bio and buckets for null to learn how far they
  // got, and freeHead must start null.
  IBASE *ib = static_cast<IBASE *>(OScalloc(sizeof(IBASE)));
  if (!ib) return nullptr;
  size_t n = std::strlen(path);
  ib->path = static_cast<char *>(OSmalloc(n + 1));
  if (!ib->path) {
    OSfree(ib);
    return nullptr;
  }
  OSmemcpy(ib->path, path, n + 1);
  return ib;
}

void _IBfreeHandle(IBASE *ib) {
  OSfree(ib->buckets);
  OSfree(ib->path);
  OSfree(ib);
}

// Opens for reading and loads the whole bucket table into memory. The branches below only record
// their error and leave ok false; the single exit at the end then undoes the open, the handle and
// the pool count. Without check the magic and the version are not looked at, but the table must
// still fit in the file.
IBASE *_IBopen(const char *path, int check) {
  if (!path) {
    _IBfail(IBASE_ERR_READ, EINVAL);
    return nullptr;
  }
  if (_IBretainPool() != 0) return nullptr;
  IBASE *ib = _IBnewHandle(path);
  if (!ib) {
    _IBfail(IBASE_ERR_READ, ENOMEM);
    _IBreleasePool();
    return nullptr;
  }
  ib->bio = BIOopen(_ibPool, path, O_RDONLY, 0);
  unsigned char header[IBASE_HEADER_SIZE];
  bool ok = false;
  if (!ib->bio) {
    _IBfail(IBASE_ERR_READ, BIOgetErrno());
  } else if (_IBreadAt(ib, 0, header, sizeof header) == 0) {
    uint32_t version = _IBget32(header + 8);
    // Nine bytes include the literal's terminating zero, so the top byte of the version word that
    // follows the magic must be zero as well.
    if (check && std::memcmp(header, "IBASE***", 9) != 0) {
      _IBfail(IBASE_ERR_MAGIC, 0);
    } else if (check && (((version >> 16) & 0xFF) != 1 || ((version >> 8) & 0xFF) != 6 ||
                         (version & 0xFF) >= 5)) {
      _IBfail(IBASE_ERR_VERSION, 0);
    } else {
      ib->bucketCount = _IBget32(header + 16);
      ib->records = _IBget32(header + 20);
      ib->longestKey = _IBget32(header + 24);
      ib->variant = _IBget32(header + 28);
      // The table must lie inside the file before memory is taken for it.
      if (ib->bucketCount < 1 || _IBtableEnd(ib) > _IBsize(ib)) {
        _IBfail(IBASE_ERR_READ, 0);
      } else {
        size_t bytes = 4u * static_cast<size_t>(ib->bucketCount);
        unsigned char *raw = static_cast<unsigned char *>(OSmalloc(bytes));
        ib->buckets = static_cast<uint32_t *>(OSmalloc(bytes));
        if (!raw || !ib->buckets) {
          _IBfail(IBASE_ERR_READ, ENOMEM);
        } else if (_IBreadAt(ib, IBASE_HEADER_SIZE, raw, static_cast<long>(bytes)) == 0) {
          // Decoded into a second array because the table on disk is high byte first; lookups then
          // need no further reads to find a tree's root.
          for (uint32_t i = 0; i < ib->bucketCount; i++) ib->buckets[i] = _IBget32(raw + 4 * i);
          ok = true;
        }
        OSfree(raw);
      }
    }
  }
  if (!ok) {
    if (ib->bio) BIOclose(ib->bio);
    _IBfreeHandle(ib);
    _IBreleasePool();
    return nullptr;
  }
  return ib;
}

//----- free areas of a writer

IbaseFree *_IBtakeFreeRecord(void) {
  // Takes an entry from the stock shared by the writers, which is allocated on first need. Null
  // when the allocation failed or all 16000 are in use; the caller then simply does not track the
  // area.
  if (!_ibFreePool && !_ibFreeTried) {
    _ibFreeTried = true;
    _ibFreePool = static_cast<IbaseFree *>(OScalloc(sizeof(IbaseFree) * kFreeRecords));
    if (!_ibFreePool) {
      ERRreport<8000>(nullptr, "new struct _Free");
    } else {
      for (int i = 0; i < kFreeRecords; i++) {
        _ibFreePool[i].next = _ibFreeSpare;
        _ibFreeSpare = &_ibFreePool[i];
      }
      // Returns the stock at exit and clears the flags with it, so that no pointer into the freed
      // array remains here.
      OSatExit([] {
        OSfree(_ibFreePool);
        _ibFreePool = _ibFreeSpare = nullptr;
        _ibFreeTried = false;
      });
    }
  }
  IbaseFree *f = _ibFreeSpare;
  if (f) _ibFreeSpare = f->next;
  return f;
}

// Takes f out of the file's list and returns it to the shared stock. Its next link is overwritten,
// so a caller walking the list must read it beforehand or stop, as _IBtakeArea does.
void _IBunlinkFree(IBASE *ib, IbaseFree *f) {
  if (f->prev) f->prev->next = f->next; else ib->freeHead = f->next;
  if (f->next) f->next->prev = f->prev; else ib->freeTail = f->prev;
  f->next = _ibFreeSpare;
  f->prev = nullptr;
  _ibFreeSpare = f;
}

/* Gives an area back: kept sorted, merged with its neighbours; what stays
** shorter than 20 bytes (or finds no free record) is not kept. */
void _IBfreeArea(IBASE *ib, uint32_t offset, uint32_t length) {
  if (length == 0) return;
  IbaseFree *after = ib->freeHead;
  while (after && after->offset < offset) after = after->next;
  // With no area at or after the offset, the predecessor is the tail; both ends of the list are
  // kept for this.
  IbaseFree *before = after ? after->prev : ib->freeTail;
  // Joining comes before the length test, so even a short piece is kept when it touches a free
  // area. With 100..139 free, giving back 140..149 makes one area of 50 bytes; if another begins
  // at 150, it is absorbed as well and its entry freed.
  if (before && before->offset + before->length == offset) {
    before->length += length;
    if (after && before->offset + before->length == after->offset) {
      before->length += after->length;
      _IBunlinkFree(ib, after);
    }
    return;
  }
  // Only the following area touches: it is extended downwards in place, which keeps the list
  // sorted.
  if (after && offset + length == after->offset) {
    after->offset = offset;
    after->length += length;
    return;
  }
  if (length < kMinFreeArea) return;
  IbaseFree *f = _IBtakeFreeRecord();
  if (!f) return;
  f->offset = offset;
  f->length = length;
  f->prev = before;
  f->next = after;
  if (before) before->next = f; else ib->freeHead = f;
  if (after) after->prev = f; else ib->freeTail = f;
}

/* An area of length bytes: the first free one that fits (a remainder of 20
** bytes or more stays free), else the end of the file. */
uint32_t _IBtakeArea(IBASE *ib, uint32_t length) {
  for (IbaseFree *f = ib->freeHead; f; f = f->next) {
    if (f->length < length) continue;
    uint32_t offset = f->offset;
    uint32_t rest = f->length - length;
    // Taking 30 bytes from an area of 50 leaves 20, which stay listed. Taking 35 would leave 15,
    // so the whole entry goes and those 15 bytes are not used again.
    if (rest >= kMinFreeArea) {
      f->offset += length;
      f->length = rest;
    } else {
      _IBunlinkFree(ib, f);
    }
    return offset;
  }
  // Reserves nothing: the file only grows when the caller writes there, so that write must come
  // before anything else is placed at the end.
  return static_cast<uint32_t>(_IBsize(ib));
}

// Hands the entries back to the shared stock for other writers. The file has no place for the
// list, so areas still free at the close stay unused in it.
void _IBreleaseFreeList(IBASE *ib) {
  while (ib->freeHead) _IBunlinkFree(ib, ib->freeHead);
}

// Written twice: by IBASEcreate with an empty table, which fixes where records begin, and by
// IBASEclose with the final counts and roots. The bucket count must not change in between, or the
// table would run over the first records.
int _IBwriteHeader(IBASE *ib) {
  unsigned char header[IBASE_HEADER_SIZE];
  std::memcpy(header, "IBASE***", 8);
  _IBput32(header + 8, IBASE_VERSION);
  // A clock set through IBASEsetClock replaces the system time, which lets equal input give equal
  // header bytes.
  _IBput32(header + 12, static_cast<uint32_t>(_ibClock ? _ibClock() : OStime()));
  _IBput32(header + 16, ib->bucketCount);
  _IBput32(header + 20, ib->records);
  _IBput32(header + 24, ib->longestKey);
  _IBput32(header + 28, 1);
  std::memset(header + 32, 0xA5, IBASE_HEADER_SIZE - 32);
  if (_IBwriteAt(ib, 0, header, sizeof header) != 0) return -1;
  std::vector<unsigned char> table(4u * ib->bucketCount);
  for (uint32_t i = 0; i < ib->bucketCount; i++) _IBput32(&table[4 * i], ib->buckets[i]);
  return _IBwriteAt(ib, IBASE_HEADER_SIZE, table.data(), static_cast<long>(table.size()));
}

/* Writes the value of a put into its area, or reserves the area. */
int _IBwriteData(IBASE *ib, uint32_t offset, const void *data, uint32_t length) {
  if (length == 0) return 0;
  if (data) return _IBwriteAt(ib, offset, data, length);
  // Nothing to write: the area's last byte gives the file its full length.
  unsigned char zero = 0;
  // For an area at 5023 of 10 bytes this writes the byte at 5032. The other bytes are left alone,
  // so a reused area still shows its earlier content there.
  return _IBwriteAt(ib, static_cast<long>(offset) + length - 1, &zero, 1);
}

// A pending node of the tree walk in _IBASEwalk; record is filled only once expanded is set.
struct WalkFrame {
  uint32_t offset;
  IbaseRecord record;
  bool expanded;
};

}  // namespace

//----- keys

int IBASEcompareKeys(const void *a, int aLength, const void *b, int bLength) {
  int n = aLength < bLength ? aLength : bLength;
  int c = n > 0 ? std::memcmp(a, b, static_cast<size_t>(n)) : 0;  // memcmp compares unsigned bytes
  if (c != 0) return c;
  return aLength < bLength ? -1 : aLength > bLength ? 1 : 0;
}

/* The bytes are XORed in as signed characters sign-extended to 32 bits.
** The mixing step masks the top byte with 0xFF000000 before shifting it
** down: the masked word is unsigned, so the shifts bring in zero bits, the
** sign is not copied (files written by the compiler hash this way). */
uint32_t IBASEhash(const void *key, int length, uint32_t bucketCount, uint32_t variant) {
  if (bucketCount == 0) return 0;
  const signed char *p = static_cast<const signed char *>(key);
  int n = length;
  // In this variant keys with the same first 16 bytes share a bucket; the search still compares
  // them in full. Writer and reader must use the same variant, which is why it is kept in the
  // header.
  if (variant == IBASE_SHORT_HASH && n > 16) n = 16;
  uint32_t x = 0;
  for (int i = 0; i < n; i++) {
    uint32_t extended = static_cast<uint32_t>(static_cast<int32_t>(p[i]));
    // Four key bytes at a time fold into one word. Because of the sign extension a byte 0xE9 at
    // position 0 contributes 0xFFFFFFE9 and flips the three higher bytes too.
    x ^= extended << (8 * (i % 4));
  }
  uint32_t h = 0;
  for (int k = 0; k < 4; k++) {
    // Each round puts the top byte of x into a byte of h of its own, from the highest down to the
    // lowest, so the additions never carry.
    h += (x & 0xFF000000u) >> (8 * k);
    x = x * 31415821u + 1u;
  }
  return h % bucketCount;
}

//----- reading

IBASE *IBASEopen(const char *path, int check) { return _IBopen(path, check); }

IBASE *IBASEopenNoCheck(const char *path) { return _IBopen(path, 0); }

// Returns the record's file offset, which is above 0 because the header lies before it, or -1.
// Here a length of 0 means the empty key; only the get and put calls take it as a request to
// measure a string.
long IBASEfind(IBASE *ibase, const void *key, int keyLength, IbaseRecord *record) {
  if (!ibase || !key || keyLength < 0) return _IBfail(IBASE_ERR_NOT_FOUND, EINVAL);
  const unsigned char *k = static_cast<const unsigned char *>(key);
  uint32_t bucket = IBASEhash(k, keyLength, ibase->bucketCount, ibase->variant);
  uint32_t at = 0, last = 0;
  int side = 0;
  IbaseRecord r;
  int found = _IBsearch(ibase, k, keyLength, bucket, &at, &r, &last, &side);
  if (found < 0) return -1;
  if (found == 0) return _IBfail(IBASE_ERR_NOT_FOUND, 0);
  if (record) *record = r;
  return at;
}

namespace {

/* The record of a key for IBASEget and IBASEgetList: 0 with data to read
** (*offset, *length checked against the file), or the negative result. */
long _IBlookup(IBASE *ib, const void *key, int keyLength, intptr_t *wordA, intptr_t *wordB,
               uint32_t *offset, uint32_t *length) {
  // A length of 0 stands for a zero-terminated key, as in IBASEput.
  if (key && keyLength == 0) keyLength = static_cast<int>(std::strlen(static_cast<const char *>(key)));
  IbaseRecord r;
  if (IBASEfind(ib, key, keyLength, &r) < 0) return -1;
  // The results tell the kinds of record apart: -4 for a key without a value, -3 for two inline
  // words, -2 for an area that leaves the file, -1 when the search failed or found nothing.
  if (r.data == 0) return -4;
  if (r.data & kInline) {
    // The words come back as stored, zero-extended: A has 32 bits and B the 31 below the marker,
    // so a data word of 0x80000005 gives B = 5.
    if (wordA) *wordA = static_cast<intptr_t>(r.length);
    if (wordB) *wordB = static_cast<intptr_t>(r.data & ~kInline);
    return -3;
  }
  if (static_cast<long>(r.data) + static_cast<long>(r.length) > _IBsize(ib)) {
    _IBfail(IBASE_ERR_READ, 0);
    return -2;
  }
  *offset = r.data;
  *length = r.length;
  return 0;
}

}  // namespace

long IBASEget(IBASE *ibase, const void *key, int keyLength, char **data, intptr_t *wordA,
              intptr_t *wordB) {
  if (data) *data = nullptr;
  uint32_t offset = 0, length = 0;
  long r = _IBlookup(ibase, key, keyLength, wordA, wordB, &offset, &length);
  if (r != 0) return r;
  // Without a data pointer the call only tells the length; the value is not read.
  if (!data) return length;
  // The extra byte holds a terminating zero that the returned length does not count. On success
  // the buffer belongs to the caller.
  char *buffer = static_cast<char *>(OSmalloc(static_cast<size_t>(length) + 1));
  if (!buffer) {
    _IBfail(IBASE_ERR_READ, ENOMEM);
    return -2;
  }
  if (_IBreadAt(ibase, offset, buffer, length) != 0) {
    OSfree(buffer);
    return -2;
  }
  buffer[length] = 0;
  *data = buffer;
  return length;
}

// Reads the value in pieces of at most IBASE_CHUNK bytes, so that a large one needs no single
// large buffer. When a later piece fails, the chunks appended before it stay in the list and are
// the caller's to free. An empty value appends nothing and returns 0.
long IBASEgetList(IBASE *ibase, const void *key, int keyLength, ILIST *list, intptr_t *wordA,
                  intptr_t *wordB) {
  if (!list) return -2;
  uint32_t offset = 0, length = 0;
  long r = _IBlookup(ibase, key, keyLength, wordA, wordB, &offset, &length);
  if (r != 0) return r;
  uint32_t done = 0;
  while (done < length) {
    uint32_t piece = length - done < static_cast<uint32_t>(IBASE_CHUNK) ? length - done : IBASE_CHUNK;
    // Header and bytes share one allocation, with data pointing just behind the header, so freeing
    // the chunk frees both.
    IbaseChunk *chunk = static_cast<IbaseChunk *>(OSmalloc(sizeof(IbaseChunk) + piece));
    if (!chunk) {
      _IBfail(IBASE_ERR_READ, ENOMEM);
      return -2;
    }
    chunk->length = static_cast<int>(piece);
    chunk->data = reinterpret_cast<char *>(chunk + 1);
    if (_IBreadAt(ibase, static_cast<long>(offset) + done, chunk->data, piece) != 0 ||
        !ILISTappend(list, nullptr, reinterpret_cast<intptr_t>(chunk))) {
      if (_ibError == 0) _IBfail(IBASE_ERR_READ, ENOMEM);
      OSfree(chunk);
      return -2;
    }
    done += piece;
  }
  return length;
}

// Visits every bucket in table order and each tree in key order. A non-zero result of fn ends the
// walk and is returned as it is, so a negative one looks like a failure. The stack is explicit
// because a tree can be as deep as it has records, for instance when insertMode 0 chains them by
// left links.
int _IBASEwalk(IBASE *ibase, IbaseWalkFn fn, void *data) {
  if (!ibase || !fn) return _IBfail(IBASE_ERR_READ, EINVAL);
  long limit = _IBvisitLimit(ibase);
  long visited = 0;
  std::vector<WalkFrame> stack;
  std::vector<char> key;
  for (uint32_t b = 0; b < ibase->bucketCount; b++) {
    if (ibase->buckets[b] == 0) continue;
    stack.clear();
    stack.push_back({ibase->buckets[b], {}, false});
    // In-order: a frame is expanded (left pushed) once, visited when popped
    // the second time, then its right subtree follows.
    while (!stack.empty()) {
      WalkFrame &top = stack.back();
      if (!top.expanded) {
        // The count runs across all buckets, so it also catches trees that share records, not just
        // a loop within one.
        if (++visited > limit) return _IBfail(IBASE_ERR_READ, 0);
        if (_IBreadRecord(ibase, top.offset, &top.record) != 0) return -1;
        top.expanded = true;
        if (top.record.left) stack.push_back({top.record.left, {}, false});
        continue;
      }
      // A copy, because the pop and the later push end the life of what top refers to.
      WalkFrame f = top;
      stack.pop_back();
      // Checked before the resize, so that a damaged length cannot ask for gigabytes.
      if (f.record.keyLength > static_cast<uint32_t>(_IBsize(ibase))) return _IBfail(IBASE_ERR_READ, 0);
      key.resize(f.record.keyLength + 1);
      if (_IBreadAt(ibase, static_cast<long>(f.offset) + IBASE_RECORD_SIZE, key.data(), f.record.keyLength) != 0) return -1;
      key[f.record.keyLength] = 0;
      // The key buffer is reused for the next record, so fn must copy what it wants to keep. The
      // length is passed too, since a key may contain zero bytes.
      int stop = fn(data, key.data(), static_cast<int>(f.record.keyLength), &f.record);
      if (stop) return stop;
      if (f.record.right) stack.push_back({f.record.right, {}, false});
    }
  }
  return 0;
}

int IBASEdumpKeys(IBASE *ibase, FILE *stream) {
  if (!stream) return _IBfail(IBASE_ERR_READ, EINVAL);
  auto dump = [](void *s, const char *key, int keyLength, const IbaseRecord *r) -> int {
    // Lists only keys stored without a value; a record with an area or inline words is skipped.
    if (r->data != 0) return 0;
    FILE *out = static_cast<FILE *>(s);
    if (keyLength > 0) OSfwrite(out, key, static_cast<size_t>(keyLength));
    OSfwrite(out, "\n", 1);
    return 0;
  };
  return _IBASEwalk(ibase, dump, stream) < 0 ? -1 : 0;
}

// Writes no header and gives back no free areas, so a handle that has been written to must go
// through IBASEclose instead.
void IBASEcloseReadOnly(IBASE *ibase) {
  if (!ibase) return;
  if (BIOclose(ibase->bio) != 0) _IBfail(IBASE_ERR_WRITE, BIOgetErrno());
  _IBfreeHandle(ibase);
  _IBreleasePool();
}

//----- writing

IBASE *IBASEcreate(const char *path, int mode, long expected, int insertMode) {
  if (mode == 0) return IBASEopen(path, 1);
  if (mode != 1) {
    _IBfail(IBASE_ERR_MODE, 0);
    return nullptr;
  }
  if (!path) {
    _IBfail(IBASE_ERR_WRITE, EINVAL);
    return nullptr;
  }
  if (_IBretainPool() != 0) return nullptr;
  IBASE *ib = _IBnewHandle(path);
  if (!ib) {
    _IBfail(IBASE_ERR_WRITE, ENOMEM);
    _IBreleasePool();
    return nullptr;
  }
  // Aims at 15 records per bucket: 0 expected counts as 4000 and gives 266 buckets, 100 gives 6,
  // 10 is raised to 1, and from 240000 on it stays at 16000.
  long buckets = (expected < 1 ? kDefaultExpected : expected) / 15;
  if (buckets < 1) buckets = 1;
  if (buckets > static_cast<long>(kMaxBuckets)) buckets = kMaxBuckets;
  ib->bucketCount = static_cast<uint32_t>(buckets);
  ib->mode = 1;
  ib->insertMode = insertMode ? 1 : 0;
  ib->variant = 1;
  ib->buckets = static_cast<uint32_t *>(OScalloc(4u * static_cast<size_t>(buckets)));
  ib->bio = BIOopen(_ibPool, path, O_RDWR | O_CREAT | O_TRUNC, 0666);
  if (!ib->buckets || !ib->bio || _IBwriteHeader(ib) != 0) {
    if (!ib->buckets) _IBfail(IBASE_ERR_WRITE, ENOMEM);
    else if (!ib->bio) _IBfail(IBASE_ERR_WRITE, BIOgetErrno());
    if (ib->bio) BIOclose(ib->bio);
    _IBfreeHandle(ib);
    _IBreleasePool();
    return nullptr;
  }
  return ib;
}

// Adds a key with an area of data, with two inline words, or alone, depending on the arguments.
// New records are written completely before a link or bucket names them, so a failure on the way
// leaves the tree as it was.
int IBASEput(IBASE *ibase, const void *key, int keyLength, const void *data, long dataLength,
             intptr_t wordA, intptr_t wordB) {
  if (!ibase || !key || keyLength < 0) return _IBfail(IBASE_ERR_WRITE, EINVAL);
  if (ibase->mode != 1) return _IBfail(IBASE_ERR_NOT_WRITABLE, 0);
  if (keyLength == 0) keyLength = static_cast<int>(std::strlen(static_cast<const char *>(key)));
  if (dataLength < 0) dataLength = 0;
  const unsigned char *k = static_cast<const unsigned char *>(key);
  // Offsets are 32-bit: nothing may end beyond 4 GB.
  if (_IBsize(ibase) + IBASE_RECORD_SIZE + keyLength + 2 * dataLength > 0xFFFFFFFFL)
    return _IBfail(IBASE_ERR_WRITE, EFBIG);

  // A null data with a length reserves an area to be filled later, and a non-null data with length
  // 0 is an empty value, which differs from a key without one. When there is an area the two words
  // are ignored.
  bool hasArea = data != nullptr || dataLength > 0;
  uint32_t length = static_cast<uint32_t>(dataLength);
  IbaseRecord value = {0, 0, static_cast<uint32_t>(keyLength), 0, 0};
  if (!hasArea && (wordA != 0 || wordB != 0)) {
    // Inline: the first word holds B with the top bit set, the second A.
    value.data = (static_cast<uint32_t>(wordB) & ~kInline) | kInline;
    value.length = static_cast<uint32_t>(wordA);
  }
  uint32_t bucket = IBASEhash(k, keyLength, ibase->bucketCount, ibase->variant);
  // Taken before the first write, because each write at the end moves the size. With end at 5000
  // and a key of 3 bytes the record lies at 5000, the key at 5020 and the data at 5023.
  uint32_t end = static_cast<uint32_t>(_IBsize(ibase));

  if (ibase->insertMode == 1) {
    uint32_t at = 0, last = 0;
    int side = 0;
    IbaseRecord old;
    int found = _IBsearch(ibase, k, keyLength, bucket, &at, &old, &last, &side);
    if (found < 0) return -1;
    if (found == 1) {
      bool oldArea = old.data != 0 && !(old.data & kInline);
      // The record is rewritten at its old offset with its old links, so its parent and its
      // subtrees stay attached and the key behind it needs no write.
      value.left = old.left;
      value.right = old.right;
      if (hasArea) {
        if (oldArea && old.length >= length) {
          value.data = old.data;
          // A value that fits stays where it is and the tail is given back: 60 bytes over an old
          // 100 free the last 40.
          _IBfreeArea(ibase, old.data + length, old.length - length);
        } else {
          // Freed before the new area is sought, so that the old one, joined with free neighbours,
          // can serve the longer value.
          if (oldArea) _IBfreeArea(ibase, old.data, old.length);
          value.data = _IBtakeArea(ibase, length);
        }
        value.length = length;
      } else if (oldArea) {
        _IBfreeArea(ibase, old.data, old.length);
      }
      if (_IBwriteRecord(ibase, at, &value) != 0) return -1;
      if (hasArea && _IBwriteData(ibase, value.data, data, length) != 0) return -1;
      return 0;
    }
    if (hasArea) {
      value.data = end + IBASE_RECORD_SIZE + static_cast<uint32_t>(keyLength);
      value.length = length;
    }
    if (_IBwriteRecord(ibase, end, &value) != 0 || _IBwriteAt(ibase, end + IBASE_RECORD_SIZE, k, keyLength) != 0)
      return -1;
    if (hasArea && _IBwriteData(ibase, value.data, data, length) != 0) return -1;
    if (last == 0) {
      ibase->buckets[bucket] = end;
    } else {
      unsigned char word[4];
      _IBput32(word, end);
      // Patches only the one link of the parent that the search reported: byte 12 for left, 16 for
      // right. This comes last, when the new record is complete.
      if (_IBwriteAt(ibase, static_cast<long>(last) + (side ? 16 : 12), word, 4) != 0) return -1;
    }
  } else {
    if (hasArea) {
      value.data = end + IBASE_RECORD_SIZE + static_cast<uint32_t>(keyLength);
      value.length = length;
    }
    // The new record becomes the root with the former tree on its left, without a search. Lookups
    // therefore need the keys of a bucket to arrive in ascending order: after a, c, b the root is
    // b, and a search for c goes to its empty right side. Of equal keys the newest is found.
    value.left = ibase->buckets[bucket];
    if (_IBwriteRecord(ibase, end, &value) != 0 || _IBwriteAt(ibase, end + IBASE_RECORD_SIZE, k, keyLength) != 0)
      return -1;
    if (hasArea && _IBwriteData(ibase, value.data, data, length) != 0) return -1;
    ibase->buckets[bucket] = end;
  }
  // Reached only for new records; a replacement returns earlier. The count also bounds later
  // searches through _IBvisitLimit, so it must keep up with the links.
  ibase->records++;
  if (static_cast<uint32_t>(keyLength) > ibase->longestKey) ibase->longestKey = static_cast<uint32_t>(keyLength);
  return 0;
}

// For a writer this stores the final bucket table and counts. The handle is freed and the pool
// released even when a write fails, so it must not be used again whatever the result.
int IBASEclose(IBASE *ibase) {
  if (!ibase) return 0;
  int result = 0;
  if (ibase->mode == 1) {
    if (_IBwriteHeader(ibase) != 0) result = -1;
    _IBreleaseFreeList(ibase);
  }
  // The blocks still cached reach the disk here: a failure is the writer's.
  if (BIOclose(ibase->bio) != 0) result = _IBfail(IBASE_ERR_WRITE, BIOgetErrno());
  _IBfreeHandle(ibase);
  _IBreleasePool();
  return result;
}

// Removes the file by name but neither closes nor frees the handle; it has to be called before the
// close, which frees the path it reads.
int IBASEremove(IBASE *ibase) {
  if (!ibase) return _IBfail(IBASE_ERR_REMOVE, EINVAL);
  // The block file keeps the path made absolute at the open: a change of
  // the working directory since then must not remove another file.
  const char *path = ibase->bio ? ibase->bio->path : ibase->path;
  if (OSremove(path) != 0) return _IBfail(IBASE_ERR_REMOVE, errno);
  return 0;
}

void IBASEsetClock(time_t (*clock)(void)) { _ibClock = clock; }

int IBASEgetError(void) { return _ibError; }
int IBASEgetErrno(void) { return _ibErrno; }
void IBASEclearError(void) {
  _ibError = 0;
  _ibErrno = 0;
}

// Works only while a file is open, since the pool exists only then. It never shrinks the pool: a
// request up to the present size succeeds without a change, and one above 32768 counts as 32768.
int IBASEreservePool(int blocks) {
  if (!_ibPool) return -1;
  if (blocks > 32768) blocks = 32768;
  if (blocks <= _ibPoolBuffers) return 0;
  if (BIOresizePool(_ibPool, kPoolBlockSize, blocks) != 0) return -1;
  _ibPoolBuffers = blocks;
  return 0;
}
