/*
** et_book.cpp
** Compiled books: opening and closing, the block pools, record pages, header values.
*/
#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cstring>

#include "bio.h"
#include "err.h"
#include "etP.h"
#include "falloc.h"
#include "hash.h"
#include "os.h"
#include "path.h"
#include "str.h"
#include "util_attr.h"

#include "et.msg"

namespace {

// Shared by every open book: .edr blocks start on record boundaries because
// 12288 is a multiple of 24 and the header is five records long.
BioPool *edrPool;
BioPool *datPool;
BioPool *tdrPool;
// Raised once per handle in ETopenBook, virtual documents included, and lowered in ETclose. The
// block pools live as long as this count is above zero.
int openBooks;
int nesting;  // opens in progress, nested through virtual documents

// Each magic is 12 characters plus the terminator. The .dat, .tag and .tdr checks compare 12
// bytes, but the .edr check runs on to the terminator, so an .edr file also needs a zero byte
// after its magic.
constexpr char EDR_MAGIC[] = "#EDIR EDIR#\n";
constexpr char DAT_MAGIC[] = "#EDIR DATA#\n";
constexpr char TAG_MAGIC[] = "#EDIR TAGS#\n";
constexpr char TDR_MAGIC[] = "#EDIR TDIR#\n";
constexpr int PATH_MAX_LEN = 1024;

// Header words are stored most significant byte first. Building them from single bytes gives the
// same value on any host and needs no alignment: 00 02 00 00 becomes 0x00020000.
uint32_t be32(const unsigned char *p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }
uint16_t swap16(uint16_t v) { return __builtin_bswap16(v); }

// Read hook of the .edr files on a little-endian host: converts every whole
// record of a block read from disk, once, leaving the header area alone.
void swapRecords(void *, char *block, long offset, int bytes) {
  // offset is the block's place in the file. In the first block conversion starts after the 120
  // header bytes; a block at 12288 has rel = (12288 - 120) % 24 = 0, so its first byte starts a
  // record.
  long first = offset < ET_EDR_HEADER ? ET_EDR_HEADER : offset;
  long rel = (first - ET_EDR_HEADER) % ET_RECORD_SIZE;
  if (rel) first += ET_RECORD_SIZE - rel;
  // A partial record at the end of the block is left unconverted.
  for (long at = first - offset; at + ET_RECORD_SIZE <= bytes; at += ET_RECORD_SIZE) {
    EtRecord r;
    // The record is copied out and back because a position in a char block need not be aligned for
    // EtRecord.
    std::memcpy(&r, block + at, sizeof r);
    r.next = swap32(r.next);
    r.data = swap32(r.data);
    r.tagWord = swap32(r.tagWord);
    r.counter = swap32(r.counter);
    r.prev = swap16(r.prev);
    r.parent = swap16(r.parent);
    r.dataLength = swap16(r.dataLength);
    r.tagLength = swap16(r.tagLength);
    std::memcpy(block + at, &r, sizeof r);
  }
}

void destroyPools() {
  BIOdestroyPool(edrPool);
  BIOdestroyPool(datPool);
  BIOdestroyPool(tdrPool);
  // Clearing edrPool matters most: makePools tests only that pointer, so the next open builds all
  // three pools again.
  edrPool = datPool = tdrPool = nullptr;
}

bool makePools(ErrObject *err) {
  // A set edrPool stands for all three pools, because a failure further down destroys the ones
  // already made and clears every pointer.
  if (edrPool) return true;
  edrPool = BIOnewPool(12288, 12);
  if (!edrPool) {
    ERRreport<8191>(err, "element records");
    return false;
  }
  datPool = BIOnewPool(4096, 12);
  if (!datPool) {
    destroyPools();
    ERRreport<8191>(err, "text data");
    return false;
  }
  tdrPool = BIOnewPool(256, 4);
  if (!tdrPool) {
    destroyPools();
    ERRreport<8191>(err, "tables of contents");
    return false;
  }
  return true;
}

// Reads the whole .tag file into memory; false after its report.
bool readTags(BookHandle *h, const char *path) {
  int fd = OSopen(path, O_RDONLY);
  if (fd < 0) {
    ERRreport<2000>(h->err, path);
    return false;
  }
  long size = static_cast<long>(OSlseek(fd, 0, SEEK_END));
  char magic[12];
  // A failed seek gives a negative size, which the first test catches along with files too short
  // for a magic.
  if (size < 12 || OSlseek(fd, 0, SEEK_SET) != 0 || OSread(fd, magic, 12) != 12 ||
      std::memcmp(magic, TAG_MAGIC, 12) != 0) {
    OSclose(fd);
    ERRreport<6190>(h->err, path);
    return false;
  }
  // One byte more than the file, for the terminator. The block does not come from the book's
  // arena, so ETclose has to free it separately.
  char *tags = static_cast<char *>(OSmalloc(static_cast<size_t>(size) + 1));
  if (!tags) {
    OSclose(fd);
    ERRreport<8000>(h->err, "element tags");
    return false;
  }
  long got = 0;
  // The file is read again from its start, magic included, because the tag offsets in the records
  // index this buffer directly from file position 0.
  if (OSlseek(fd, 0, SEEK_SET) != 0) got = -1;
  // Reads at most 32768 bytes at a time and accepts short reads: 70000 bytes take at least three
  // rounds, for instance 32768, 32768 and 4464. An error or an early end sets got to -1, which
  // can't equal size below.
  while (got >= 0 && got < size) {
    long want = size - got < 32768 ? size - got : 32768;
    long n = OSread(fd, tags + got, static_cast<size_t>(want));
    if (n <= 0) {
      got = -1;
      break;
    }
    got += n;
  }
  OSclose(fd);
  if (got != size) {
    OSfree(tags);
    ERRreport<6193>(h->err, "can't read tags");
    return false;
  }
  tags[size] = '\0';
  h->book.tags = tags;
  h->book.tagSize = size;
  return true;
}

// Reads the files of a real book into h; false after the failure's report.
bool readBook(BookHandle *h) {
  char path[PATH_MAX_LEN];
  EtBookData &b = h->book;
  if (!PATHbuild(path, sizeof path, 13, h->collection, h->bookName, h->bookName)) return false;
  b.dat = BIOopen(datPool, path, O_RDONLY, 0);
  if (!b.dat) {
    ERRreport<2000>(h->err, path);
    return false;
  }
  char magic[12];
  if (BIOread(b.dat, magic, 12) != 12 || std::memcmp(magic, DAT_MAGIC, 12) != 0) {
    ERRreport<6190>(h->err, path);
    return false;
  }
  // Seeking to the end yields the file size, which later bounds every _ETreadData call.
  long dataSize = BIOseek(b.dat, 0, 2);

  if (!PATHbuild(path, sizeof path, 12, h->collection, h->bookName, h->bookName)) return false;
  b.edr = BIOopen(edrPool, path, O_RDONLY, 0);
  if (!b.edr) {
    ERRreport<2000>(h->err, path);
    return false;
  }
  // The hook has to be in place before the first read from b.edr. The header read below loads a
  // block that also holds the first records, and a block is converted only when it comes from
  // disk.
  if constexpr (std::endian::native == std::endian::little) {
    BioHook hook{swapRecords, nullptr};
    BIOctl(b.edr, 0, &hook);
  }
  unsigned char hdr[ET_EDR_HEADER];
  if (BIOseek(b.edr, 0, 0) != 0 || BIOread(b.edr, hdr, ET_EDR_HEADER) != ET_EDR_HEADER ||
      std::strncmp(reinterpret_cast<char *>(hdr), EDR_MAGIC, 16) != 0) {
    ERRreport<6190>(h->err, path);
    return false;
  }
  // Words are converted from offset 32 on: magic and name are characters.
  if (be32(hdr + 32) != 0x00020000 || be32(hdr + 48) != ET_RECORD_SIZE) {
    ERRreport<6191>(h->err, path);
    return false;
  }
  uint32_t nodes = be32(hdr + 44);
  if (nodes < 2) {
    ERRreport<6192>(h->err, path);
    return false;
  }
  // The 16 name bytes may fill their field completely, so the terminator is added behind them.
  std::memcpy(h->headerName, hdr + 16, 16);
  h->headerName[16] = '\0';
  h->reserved40 = be32(hdr + 40);
  h->reserved56 = be32(hdr + 56);
  h->reserved60 = be32(hdr + 60);
  h->reserved72 = be32(hdr + 72);
  h->revision = be32(hdr + 64);
  h->flags = be32(hdr + 68);

  if (!PATHbuild(path, sizeof path, 14, h->collection, h->bookName, h->bookName)) return false;
  if (!readTags(h, path)) return false;

  b.parents = HSHnew(128);
  if (!b.parents) {
    ERRreport<8000>(h->err, "parent cache");
    return false;
  }
  h->nodeCount = nodes;
  h->dataSize = dataSize;
  b.pageFirst = 0;
  b.pageValid = 0;
  // A forced load of the first page makes an unreadable record file fail at open rather than at
  // the first lookup.
  return ETpage(h, 1, 1) != 0;
}

}  // namespace

//----- shared helpers

bool _ETvalid(BookHandle *h, const char *call) {
  // ETopenBook sets the magic and ETclose clears it. A null handle has no error object, so its
  // report is made with a null one.
  if (h && h->magic == ET_MAGIC) return true;
  ERRreport<8011>(h ? h->err : nullptr, call);
  return false;
}

void _ETdamaged(BookHandle *h, eid e) { ERRreport<6196>(h->err, e, h->bookName); }

// Fetches record e of a real book through the one cached page, loading another page on a miss.
// Virtual handles are refused, so callers go through _ETlocal first. The record is copied to out,
// so it stays valid when a later lookup replaces the page.
bool _ETrecord(BookHandle *h, eid e, EtRecord *out) {
  if (e == 0 || e > h->nodeCount || h->isVirtual) return false;
  EtBookData &b = h->book;
  if (e < b.pageFirst || e >= b.pageFirst + ET_PAGE_RECORDS || !b.pageValid) {
    if (!ETpage(h, e, 0)) return false;
  }
  uint32_t i = e - b.pageFirst;
  if (i >= static_cast<uint32_t>(b.pageValid)) {
    _ETdamaged(h, e);  // the file ends before the record
    return false;
  }
  *out = b.page[i];
  return true;
}

// Replaces h and e in place with the real book and its own node number; a real handle passes
// unchanged. On 0 both keep their old values. Only one step is mapped: if the result were virtual
// too, _ETrecord would refuse it.
int _ETlocal(BookHandle *&h, eid &e) {
  if (!h->isVirtual) return 1;
  if (!h->vops || !h->vops->map) return 0;
  BookHandle *sub = nullptr;
  eid local = 0;
  if (!h->vops->map(h, e, &sub, &local) || !sub) return 0;
  h = sub;
  e = local;
  return 1;
}

// The range may end exactly at the end of the data: with dataSize 100, offset 90 takes length 10
// but not 11. The buffer gets no terminator, so callers that need a string leave room and add it.
long _ETreadData(BookHandle *h, eid e, long offset, long length, char *buffer) {
  if (offset < 0 || length < 0 || offset + length > h->dataSize) {
    _ETdamaged(h, e);
    return -1;
  }
  if (BIOseek(h->book.dat, offset, 0) != offset ||
      BIOread(h->book.dat, buffer, length) != length) {
    ERRreport<2001>(h->err, "datafile");
    return -1;
  }
  return length;
}

long _ETdataOffset(BookHandle *h, eid e) {
  if (h->isVirtual) return h->vops && h->vops->dataOffset ? h->vops->dataOffset(h, e) : -1;
  EtRecord r;
  if (!_ETrecord(h, e, &r)) return -1;
  return r.data;
}

//----- opening and closing

BookHandle *ETopen(const char *collection, const char *book) {
  if (!collection || !book) return nullptr;
  return ETopenBook(nullptr, nullptr, 1, collection, book, 0);
}

// In mode 2 the handle borrows the caller's arena and error object, and ETclose leaves them alone.
// In any other mode both arguments are replaced by new objects that the handle owns.
BookHandle *ETopenBook(FallocArena *arena, ErrObject *err, int mode, const char *collection,
                       const char *book, int depth) {
  if (!collection || !book) return nullptr;
  // Opening a virtual document can come back here for its parts. The destructor lowers the count
  // on every return path, so a failed open can't use up a level for good.
  struct Nesting {
    Nesting() { nesting++; }
    ~Nesting() { nesting--; }
  } nested;
  if (nesting > ET_MAX_NESTING) {
    ERRreport<4190>(nullptr, book);
    return nullptr;
  }
  bool owns = mode != 2;
  if (owns) {
    arena = FALLOCnew();
    if (!arena) return nullptr;
    err = ERRnew("Et");
  } else if (!arena) {
    return nullptr;
  }
  BookHandle *h = static_cast<BookHandle *>(FALLOCalloc(arena, sizeof(BookHandle), 1));
  // The handle isn't counted in openBooks yet, so this failure is cleaned up by hand; ETclose
  // would lower a count that was never raised.
  if (!h || !makePools(err)) {
    if (owns) {
      ERRdestroy(err);
      FALLOCdestroy(arena);
    }
    return nullptr;
  }
  // From here on failures go through ETclose, which undoes this step.
  openBooks++;
  static unsigned long opens = 0;
  // Serials start at 1, so the 0 that ETserial returns for an invalid handle matches no book.
  h->serial = ++opens;
  h->arena = arena;
  h->err = err;
  h->ownsArena = owns;
  // Must be set before the first possible ETclose, which does nothing for a handle without the
  // magic.
  h->magic = ET_MAGIC;
  h->root = 1;
  h->mode = mode;
  h->depth = depth;
  h->bookName = FALLOCstrdup(arena, book);
  h->collection = FALLOCstrdup(arena, collection);
  if (!h->bookName || !h->collection) {
    ETclose(h);
    return nullptr;
  }
  // Positive means a virtual document was opened, 0 that the name is to be read as a real book,
  // and negative that the open failed.
  int v = ETopenVirtual(h, collection, book);
  if (v > 0) {
    h->mode = 0;
    h->isVirtual = 1;
    return h;
  }
  if (v < 0 || !readBook(h)) {
    ETclose(h);
    return nullptr;
  }
  return h;
}

void ETclose(BookHandle *h) {
  if (!h) return;
  if (!_ETvalid(h, "ETclose")) return;
  if (h->isVirtual) {
    if (h->vops && h->vops->close) h->vops->close(h);
  } else {
    EtBookData &b = h->book;
    // Needs a valid handle, so it has to run before the magic is cleared.
    ETcloseToc(h);
    BIOclose(b.dat);
    BIOclose(b.edr);
    b.dat = b.edr = nullptr;
    OSfree(b.tags);
    b.tags = nullptr;
    HSHdestroy(b.parents);
    b.parents = nullptr;
  }
  // The pools go only after this book's files are closed, since those files were opened on them.
  if (--openBooks == 0) destroyPools();
  h->magic = 0;
  if (h->ownsArena) {
    // h itself lies in the arena, so both pointers are taken out before the arena is destroyed.
    ErrObject *err = h->err;
    FallocArena *arena = h->arena;
    ERRdestroy(err);
    FALLOCdestroy(arena);
  }
}

// Loads the page of records that holds node, unless it is already there and force is 0. Returns 1
// even when the file ends inside the page; _ETrecord checks against pageValid for that.
int ETpage(BookHandle *h, eid node, int force) {
  if (!_ETvalid(h, "ETpage")) return 0;
  if (h->isVirtual) {
    ERRreport<4192>(h->err, "_ETpage");
    return 0;
  }
  EtBookData &b = h->book;
  // Rounds down to the first node of the page, which works only while ET_PAGE_RECORDS is a power
  // of two. With 64 records a page, node 130 would give 128.
  eid first = node & ~static_cast<eid>(ET_PAGE_RECORDS - 1);
  if (!force && b.pageValid && first == b.pageFirst) return 1;
  // Node numbers index the file directly, with slot 0 right after the header: record 128 starts at
  // 120 + 24 * 128 = 3192.
  long at = ET_EDR_HEADER + ET_RECORD_SIZE * static_cast<long>(first);
  long n = -1;
  if (BIOseek(b.edr, at, 0) == at) n = BIOread(b.edr, b.page, sizeof b.page);
  // n is still -1 when the seek failed. The old page is given up, because the read may have
  // overwritten part of it.
  if (n < 0) {
    b.pageValid = 0;
    ERRreport<2001>(h->err, "datafile");
    return 0;
  }
  b.pageFirst = first;
  b.pageValid = static_cast<int>(n / ET_RECORD_SIZE);
  return 1;
}

//----- tables of contents: opening

int ETopenToc(BookHandle *h, const char *name) {
  if (!_ETvalid(h, "ETopenToc") || !name) return 0;
  if (h->isVirtual) return h->vops && h->vops->openToc ? h->vops->openToc(h, name) : 0;
  EtBookData &b = h->book;
  // Asking for the table already open keeps it and its position. A name longer than
  // ET_TOC_NAME_MAX was stored cut, so it never matches and is opened anew.
  if (b.tdr && std::strcmp(b.tocName, name) == 0) return 1;
  char path[PATH_MAX_LEN];
  if (!PATHbuild(path, sizeof path, 15, h->collection, h->bookName, name)) return 0;
  BioId *t = BIOopen(tdrPool, path, O_RDONLY, 0);
  if (!t) {
    ERRreport<2000>(h->err, path);
    return 0;
  }
  unsigned char hdr[ET_TDR_HEADER];
  // The 12-character magic decides; the padding after it is the writer's.
  bool good = BIOseek(t, 0, 0) == 0 && BIOread(t, hdr, ET_TDR_HEADER) == ET_TDR_HEADER &&
              std::memcmp(hdr, TDR_MAGIC, 12) == 0;
  uint32_t version = good ? be32(hdr + 16) : 0;
  uint32_t size = good ? be32(hdr + 20) : 0;
  // Only 6- and 8-byte entries exist; any other size would misread every entry.
  if (!good || (version >> 16) != 1 || (version & 0xFFFF) > 3 ||
      (size != 0 && size != 6 && size != 8)) {
    BIOclose(t);
    ERRreport<6190>(h->err, path);
    return 0;
  }
  // The old table stays open until the new one has passed its checks. This call must come before
  // the assignments below, because it closes b.tdr and resets the fields they fill.
  ETcloseToc(h);
  b.tdr = t;
  b.tocEntrySize = size ? static_cast<int>(size) : 6;
  long fileSize = BIOseek(t, 0, 2);
  // Division drops an incomplete last entry: 45 bytes of 6-byte entries count as 7.
  h->tocCount = fileSize > ET_TDR_HEADER ? (fileSize - ET_TDR_HEADER) / b.tocEntrySize : 0;
  std::strncpy(b.tocName, name, ET_TOC_NAME_MAX);
  b.tocName[ET_TOC_NAME_MAX] = '\0';
  b.tocPosition = 0;
  return 1;
}

void ETcloseToc(BookHandle *h) {
  if (!_ETvalid(h, "ETcloseToc")) return;
  if (h->isVirtual) {
    if (h->vops && h->vops->closeToc) h->vops->closeToc(h);
    return;
  }
  EtBookData &b = h->book;
  if (b.tdr) BIOclose(b.tdr);
  b.tdr = nullptr;
  b.tocName[0] = '\0';
  b.tocEntrySize = 0;
  b.tocPosition = 0;
  h->tocCount = 0;
}

long ETtocCount(BookHandle *h) { return _ETvalid(h, "ETtocCount") ? h->tocCount : 0; }

//----- header values

namespace {
// The handle whose header answers for node (a sub-book's on a virtual document).
BookHandle *headerOf(BookHandle *h, eid node) {
  // Node 0 asks for the virtual document's own header. A node that can't be mapped falls back to
  // it too.
  if (h->isVirtual && node) {
    BookHandle *sub = h;
    eid local = node;
    if (_ETlocal(sub, local)) return sub;
  }
  return h;
}
}  // namespace

eid ETroot(BookHandle *h) { return _ETvalid(h, "ETroot") ? h->root : 0; }

long ETrevision(BookHandle *h, eid node) {
  return _ETvalid(h, "ETrevision") ? headerOf(h, node)->revision : 0;
}

long ETflags(BookHandle *h, eid node) {
  return _ETvalid(h, "ETflags") ? headerOf(h, node)->flags : 0;
}

const char *ETheaderName(BookHandle *h, eid node) {
  return _ETvalid(h, "ETheaderName") ? headerOf(h, node)->headerName : "";
}

const char *ETbookName(BookHandle *h, eid node) {
  return _ETvalid(h, "ETbookName") ? headerOf(h, node)->bookName : "";
}

const char *ETcollection(BookHandle *h, eid node) {
  return _ETvalid(h, "ETcollection") ? headerOf(h, node)->collection : "";
}

int ETcharWidth(BookHandle *h, eid node) {
  if (!_ETvalid(h, "ETcharWidth")) return 1;
  return (headerOf(h, node)->flags & ET_H_WIDE) ? 2 : 1;
}

int ETopenMode(BookHandle *h) { return _ETvalid(h, "ETopenMode") ? h->mode : 1; }

unsigned long ETserial(BookHandle *h) { return _ETvalid(h, "ETserial") ? h->serial : 0; }

const char *ETdoctype(BookHandle *h) {
  static char doctype[64];
  // The static result is emptied first, so a failed lookup never shows the previous book's
  // doctype.
  doctype[0] = '\0';
  if (!_ETvalid(h, "ETdoctype")) return doctype;
  // Node 1 of a virtual document has no record of its own, as ETtype shows, so the attribute is
  // read from node 2.
  if (!ETgetAttr(h, h->isVirtual ? 2 : 1, "doctype", doctype, sizeof doctype, STRlowerMap))
    doctype[0] = '\0';
  return doctype;
}

long ETsubtreeSize(BookHandle *h, eid node) {
  if (!_ETvalid(h, "ETsubtreeSize") || node == 0 || node > h->nodeCount) return 0;
  // Counted in long: a header may claim the largest count a node number
  // holds, and one past it must not wrap to 0.
  eid after = ETnextOutside(h, h->root, node);
  // With no node after the subtree it runs to the last node: for nodeCount 10 and node 7, end is
  // 11 and the size 4, nodes 7 to 10.
  long end = after ? static_cast<long>(after) : static_cast<long>(h->nodeCount) + 1;
  return end - static_cast<long>(node);
}
