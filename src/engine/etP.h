/*
** etP.h
** Private record layouts and helpers of the compiled-book module.
*/
#ifndef ORVEX_ETP_H
#define ORVEX_ETP_H

#include <cstdint>

#include "et.h"

struct BioId;
struct BioPool;
struct HashTable;

/* Magic word of an open handle. */
constexpr unsigned ET_MAGIC = 0xDADA;

/* File layout. */
constexpr long ET_EDR_HEADER = 120;
constexpr long ET_RECORD_SIZE = 24;
constexpr int ET_PAGE_RECORDS = 128;
constexpr long ET_TDR_HEADER = 28;
constexpr int ET_MAX_NESTING = 10;
constexpr int ET_ATTR_MAX = 512;
constexpr int ET_TAG_MAX = 2048;
constexpr int ET_TEXT_MAX = 2048;
constexpr int ET_TOC_NAME_MAX = 63;

/* Flag bits of the record word at offset 8 (its high byte holds the flags,
** its low 24 bits the tag offset). */
constexpr uint32_t ET_F_PARENT_ABSOLUTE = 1u << 24;
constexpr uint32_t ET_F_HAS_CHILDREN = 1u << 25;
constexpr uint32_t ET_F_LEAF = 1u << 26;
constexpr uint32_t ET_F_TEXT = 1u << 27;
constexpr uint32_t ET_F_PARENT_WIDE = 1u << 28;
constexpr uint32_t ET_F_PREV_WIDE = 1u << 29;
constexpr uint32_t ET_F_ENTITY = 1u << 30;
constexpr uint32_t ET_TAG_OFFSET_MASK = 0x00FFFFFFu;

/* Header flag bits. */
constexpr long ET_H_COMPRESSED = 1;
constexpr long ET_H_WIDE = 8;

/* One element record in host byte order: the same 24 bytes as in the file,
** converted once per block read by the .edr read hook. */
struct EtRecord {
  uint32_t next;        // next sibling, 0 when none
  uint32_t data;        // .dat offset of the node's data
  uint32_t tagWord;     // low 24 bits .tag offset, high 8 bits flags
  uint32_t counter;     // element counter, or a leaf's first word number
  uint16_t prev;        // distance back to the previous sibling (or its low 16 bits)
  uint16_t parent;      // distance back to the parent (or a half of it)
  uint16_t dataLength;
  uint16_t tagLength;
};
static_assert(sizeof(EtRecord) == 24, "records are 24 bytes");

/* Entry points of a virtual document; the virtual-document module installs
** them on the handles it opens. Node numbers are virtual. */
struct EtVirtualOps {
  /* Maps a node to the sub-book and local node that answer content
  ** questions (node 1: the first sub-book's root); 0 outside every sub-book. */
  int (*map)(BookHandle *h, eid node, BookHandle **sub, eid *local);
  eid (*parent)(BookHandle *h, eid node);
  eid (*firstChild)(BookHandle *h, eid node);
  eid (*nextSibling)(BookHandle *h, eid node);
  eid (*prevSibling)(BookHandle *h, eid node);
  /* Offset of a node's data counted over the sub-books' .dat files in order. */
  long (*dataOffset)(BookHandle *h, eid node);
  int (*openToc)(BookHandle *h, const char *name);
  void (*closeToc)(BookHandle *h);
  int (*tocEntry)(BookHandle *h, long i, eid *node, int *level, long *count);
  int (*tocSeek)(BookHandle *h, long i, int level);
  int (*tocNext)(BookHandle *h, long *index, eid *node, int *level, long *count);
  /* Closes the sub-books. */
  void (*close)(BookHandle *h);
};

/* The files and caches of a real book. */
struct EtBookData {
  eid pageFirst;                 // first node of the current page
  int pageValid;                 // records of the page actually read (0: none)
  EtRecord page[ET_PAGE_RECORDS];
  BioId *dat;
  BioId *edr;
  char *tags;                    // the whole .tag file, terminated (OSmalloc)
  long tagSize;
  char tocName[ET_TOC_NAME_MAX + 1];
  HashTable *parents;            // parent cache
  long parentCount;
  BioId *tdr;
  int tocEntrySize;
  long tocPosition;              // entry index that ETtocNext reads next
};

struct BookHandle {
  FallocArena *arena;
  ErrObject *err;
  unsigned magic;
  eid root;
  char *bookName;
  char *collection;
  int mode;                      // 0 virtual document, 1 book, 2 sub-book
  long revision;
  long flags;
  char headerName[17];
  uint32_t reserved40, reserved56, reserved60, reserved72;
  int depth;
  eid nodeCount;
  long dataSize;
  long tocCount;
  int isVirtual;
  int ownsArena;                 // not a sub-book: arena and error module are the handle's
  EtBookData book;
  void *subBooks;                // virtual documents: the sub-book table
  const EtVirtualOps *vops;      // virtual documents: their entry points
  unsigned long serial;          // this open's number in the process (ETserial)
};

//----- shared helpers of the module (et_book.cpp)

/* Copies the record of node e (its page loaded as needed) into *out. false
** for a node outside 1..node count and for a record the file does not hold
** (reported as damage). Real books only. */
bool _ETrecord(BookHandle *h, eid e, EtRecord *out);
/* Reports a damaged record of node e (message 6196). */
void _ETdamaged(BookHandle *h, eid e);
/* For content questions on a virtual document: replaces h and e by the
** sub-book and local node. 0 when the node maps nowhere. */
int _ETlocal(BookHandle *&h, eid &e);
/* True for an open handle (reports 8011 naming the call otherwise). */
bool _ETvalid(BookHandle *h, const char *call);
/* Reads length bytes of .dat data at offset into buffer; bytes read or -1
** (2001 "datafile"). Offsets outside the file are damage. */
long _ETreadData(BookHandle *h, eid e, long offset, long length, char *buffer);
/* Data offset of node e (virtual documents: over all sub-books); -1 when none. */
long _ETdataOffset(BookHandle *h, eid e);
/* The qualified tag of node e where it lies in the tag file (not
** terminated; at most 2048 characters), leaving the ETqtag buffer alone.
** false for no node and for damage. */
bool _ETqtagSpan(BookHandle *h, eid e, const char **text, long *length);
/* The node's own tag (after the last comma of its qualified tag) equals
** name through map; reads the tag file directly, leaving the ETqtag buffer
** alone. */
bool _ETtagIs(BookHandle *h, eid e, const char *name, const unsigned char *map);
/* Words of a text (two-byte characters when wide). */
long _ETcountWords(const char *text, int wide);

#endif
