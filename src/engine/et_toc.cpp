/*
** et_toc.cpp
** Table-of-contents directories: entries, seeking and the level filter.
*/
#include "bio.h"
#include "err.h"
#include "etP.h"

#include "et.msg"

namespace {

// The level filter of ETtocNext, process-wide: 0 or below shows every entry.
int levelFilter;

// Reads four bytes with the highest first, so 00 00 01 02 gives 258. Each byte is widened to
// uint32_t before its shift, since a byte of 0x80 or more moved up by 24 would not fit a signed
// int.
uint32_t be32(const unsigned char *p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The open directory of a real book, or null after report 6195.
BioId *openDirectory(BookHandle *h, const char *call) {
  if (!h->book.tdr) {
    ERRreport<6195>(h->err, call);
    return nullptr;
  }
  return h->book.tdr;
}

bool readEntry(BookHandle *h, BioId *t, long i, eid *node, int *level, long *count) {
  // An index outside the directory fails without a report, because ETtocNext ends its walk this
  // way.
  if (i < 0 || i >= h->tocCount) return false;
  int size = h->book.tocEntrySize;
  unsigned char e[8];
  long at = ET_TDR_HEADER + i * size;
  if (BIOseek(t, at, 0) != at || BIOread(t, e, size) != size) {
    ERRreport<2001>(h->err, "datafile");
    return false;
  }
  eid n = be32(e);
  int lv;
  long c;
  // In an 8-byte entry the second word packs the level into its top byte and the count into the
  // low 24 bits: 0x02000005 is level 2, count 5. Otherwise each has one byte, so a count stops at
  // 255.
  if (size == 8) {
    uint32_t w = be32(e + 4);
    lv = static_cast<int>(w >> 24);
    c = static_cast<long>(w & 0xFFFFFF);
  } else {
    lv = e[4];
    c = e[5];
  }
  if (node) *node = n;
  if (level) *level = lv;
  if (count) *count = c;
  return true;
}

}  // namespace

int ETtocEntry(BookHandle *h, long i, eid *node, int *level, long *count) {
  if (!_ETvalid(h, "ETtocEntry")) return 0;
  if (h->isVirtual)
    return h->vops && h->vops->tocEntry ? h->vops->tocEntry(h, i, node, level, count) : 0;
  BioId *t = openDirectory(h, "ETtocEntry");
  return t && readEntry(h, t, i, node, level, count) ? 1 : 0;
}

namespace {
int seek(BookHandle *h, long i, int level, const char *call) {
  if (!_ETvalid(h, call)) return 0;
  levelFilter = level;
  if (h->isVirtual) return h->vops && h->vops->tocSeek ? h->vops->tocSeek(h, i, level) : 0;
  if (!openDirectory(h, call)) return 0;
  // A position equal to the count is accepted: it stands after the last entry, and the next read
  // from there ends at once.
  if (i < 0 || i > h->tocCount) return 0;
  h->book.tocPosition = i;
  return 1;
}
}  // namespace

// Level 0 also removes a filter that an earlier ETtocSeekLevel left behind.
int ETtocSeek(BookHandle *h, long i) { return seek(h, i, 0, "ETtocSeek"); }

int ETtocSeekLevel(BookHandle *h, long i, int level) {
  return seek(h, i, level, "ETtocSeekLevel");
}

int ETtocNext(BookHandle *h, long *index, eid *node, int *level, long *count) {
  if (!_ETvalid(h, "ETtocNext")) return 0;
  if (h->isVirtual)
    return h->vops && h->vops->tocNext ? h->vops->tocNext(h, index, node, level, count) : 0;
  BioId *t = openDirectory(h, "ETtocNext");
  if (!t) return 0;
  for (;;) {
    long i = h->book.tocPosition;
    eid n;
    int lv;
    long c;
    if (!readEntry(h, t, i, &n, &lv, &c)) return 0;
    h->book.tocPosition = i + 1;
    // With filter 1, a level 2 entry at 4 with count 3 moves the position to 7, and entries 5 and
    // 6 are not read.
    if (levelFilter > 0 && lv > levelFilter) {
      // Skip the entry's subtree; a count of 0 still moves past the entry.
      h->book.tocPosition = i + (c < 1 ? 1 : c);
      continue;
    }
    if (index) *index = i;
    if (node) *node = n;
    if (level) *level = lv;
    if (count) *count = c;
    return 1;
  }
}
