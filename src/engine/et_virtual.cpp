/*
** et_virtual.cpp
** Virtual documents: a book made of other books.
**
** The book directory holds a description "<book>.vdd" listing sub-books by
** name and collection. Every sub-book is opened sharing the virtual
** document's arena and error module, and their nodes are numbered into one
** tree: the virtual root 1, then each sub-book's nodes but its own root, in
** the order of the description. A sub-book's local node L (L >= 2) is the
** virtual node first + L - 2.
*/
#include <cstring>

#include "err.h"
#include "etP.h"
#include "falloc.h"
#include "os.h"
#include "path.h"
#include "sgml.h"
#include "str.h"
#include "tok.h"
#include "util_attr.h"

#include "et.msg"

namespace {

struct SubBook {
  BookHandle *handle;
  BookHandle *owner;   // the virtual document
  eid first;           // virtual number of local node 2
  eid count;           // nodes contributed: the sub-book's subtree size minus its root
  long tocBase;        // entries of the open TOC in the sub-books before this one
  long dataBase;       // .dat bytes of the sub-books before this one
  char collection[64];
  char name[64];
};

struct SubBookTable {
  int count;
  SubBook *entries;
};

constexpr int kNameSize = 64;  // "name" and "database": at most 63 characters

SubBookTable *table(BookHandle *h) { return static_cast<SubBookTable *>(h->subBooks); }

// The entry holding virtual node v (v >= 2), or null.
SubBook *entryOf(BookHandle *h, eid v) {
  SubBookTable *t = table(h);
  if (!t || v < 2) return nullptr;
  for (int i = 0; i < t->count; i++) {
    SubBook &s = t->entries[i];
    if (v >= s.first && v - s.first < s.count) return &s;
  }
  return nullptr;
}

eid toVirtual(const SubBook &s, eid local) {
  // The sub-book's root stands for the virtual root.
  return local < 2 ? 1 : s.first + local - 2;
}

//----- the node operations installed on a virtual handle

int vMap(BookHandle *h, eid node, BookHandle **sub, eid *local) {
  SubBookTable *t = table(h);
  if (!t || t->count == 0) return 0;
  if (node == 1) {
    *sub = t->entries[0].handle;
    *local = 1;
    return 1;
  }
  SubBook *s = entryOf(h, node);
  if (!s) {
    ERRreport<4191>(h->err, static_cast<unsigned>(node));
    return 0;
  }
  *sub = s->handle;
  *local = node - s->first + 2;
  return 1;
}

eid vParent(BookHandle *h, eid node) {
  if (node <= 1) return 0;
  SubBook *s = entryOf(h, node);
  if (!s) return 0;
  eid p = ETparent(s->handle, node - s->first + 2);
  if (p == 0) return 0;
  return p == ETroot(s->handle) ? 1 : toVirtual(*s, p);
}

eid vFirstChild(BookHandle *h, eid node) {
  if (node == 1) return table(h)->count > 0 ? 2 : 0;
  SubBook *s = entryOf(h, node);
  if (!s) return 0;
  eid c = ETfirstChild(s->handle, node - s->first + 2);
  return c ? toVirtual(*s, c) : 0;
}

eid vSibling(BookHandle *h, eid node, int step) {
  if (node <= 1) return 0;
  SubBook *s = entryOf(h, node);
  if (!s) return 0;
  eid local = node - s->first + 2;
  if (local == 2) {
    // The sub-books' top elements are the virtual root's children.
    SubBookTable *t = table(h);
    long i = (s - t->entries) + step;
    return i >= 0 && i < t->count ? t->entries[i].first : 0;
  }
  eid n = step > 0 ? ETnextSibling(s->handle, local) : ETprevSibling(s->handle, local);
  return n ? toVirtual(*s, n) : 0;
}

eid vNextSibling(BookHandle *h, eid node) { return vSibling(h, node, 1); }
eid vPrevSibling(BookHandle *h, eid node) { return vSibling(h, node, -1); }

long vDataOffset(BookHandle *h, eid node) {
  SubBookTable *t = table(h);
  if (!t || t->count == 0) return -1;
  const SubBook *s = node == 1 ? &t->entries[0] : entryOf(h, node);
  if (!s) return -1;
  long local = _ETdataOffset(s->handle, node == 1 ? 1 : node - s->first + 2);
  return local < 0 ? -1 : s->dataBase + local;
}

//----- tables of contents

// The sub-book that ETtocNext reads from, remembered by the seeks, and the
// level filter they were given (process-wide, as the filter itself).
BookHandle *tocVirtual;
int tocSub = -1;
int tocLevel;

int vOpenToc(BookHandle *h, const char *name) {
  SubBookTable *t = table(h);
  long total = 0;
  int opened = 0;
  for (int i = 0; i < t->count; i++) {
    SubBook &s = t->entries[i];
    s.tocBase = total;
    // A sub-book without this directory contributes no entries.
    if (ETopenToc(s.handle, name)) {
      opened++;
      total += ETtocCount(s.handle);
    }
  }
  h->tocCount = total;
  if (tocVirtual == h) tocSub = -1;
  return opened > 0 ? 1 : 0;
}

void vCloseToc(BookHandle *h) {
  SubBookTable *t = table(h);
  for (int i = 0; t && i < t->count; i++) {
    ETcloseToc(t->entries[i].handle);
    t->entries[i].tocBase = 0;
  }
  h->tocCount = 0;
  if (tocVirtual == h) tocSub = -1;
}

// The sub-book whose range of entries holds virtual entry i, or -1.
int subOfEntry(BookHandle *h, long i) {
  SubBookTable *t = table(h);
  if (i < 0) return -1;
  for (int k = 0; k < t->count; k++) {
    long n = ETtocCount(t->entries[k].handle);
    if (i >= t->entries[k].tocBase && i < t->entries[k].tocBase + n) return k;
  }
  return -1;
}

int vTocEntry(BookHandle *h, long i, eid *node, int *level, long *count) {
  int k = subOfEntry(h, i);
  if (k < 0) {
    ERRreport<4193>(h->err, i);
    return 0;
  }
  SubBook &s = table(h)->entries[k];
  eid n;
  int lv;
  long c;
  if (!ETtocEntry(s.handle, i - s.tocBase, &n, &lv, &c)) return 0;
  if (lv == 1 && c == 0) c = ETtocCount(s.handle) - 1;
  if (node) *node = toVirtual(s, n);
  if (level) *level = lv;
  if (count) *count = c;
  return 1;
}

int vTocSeek(BookHandle *h, long i, int level) {
  SubBookTable *t = table(h);
  int k = subOfEntry(h, i);
  if (k < 0 && i == h->tocCount) {
    // The end of the last directory.
    for (k = t->count - 1; k > 0 && ETtocCount(t->entries[k].handle) == 0; k--) {
    }
  }
  if (k < 0) {
    ERRreport<4193>(h->err, i);
    return 0;
  }
  tocVirtual = h;
  tocSub = k;
  tocLevel = level;
  SubBook &s = t->entries[k];
  return ETtocSeekLevel(s.handle, i - s.tocBase, level);
}

int vTocNext(BookHandle *h, long *index, eid *node, int *level, long *count) {
  SubBookTable *t = table(h);
  if (tocVirtual != h || tocSub < 0) return 0;
  for (;;) {
    SubBook &s = t->entries[tocSub];
    long i;
    eid n;
    int lv;
    long c;
    if (ETtocCount(s.handle) > 0 && ETtocNext(s.handle, &i, &n, &lv, &c)) {
      if (index) *index = s.tocBase + i;
      if (node) *node = toVirtual(s, n);
      if (level) *level = lv;
      if (count) *count = c;
      return 1;
    }
    // At the end of a sub-book's directory an unfiltered or top-level walk
    // goes on with the next sub-book.
    if (tocLevel > 1 || tocSub + 1 >= t->count) return 0;
    tocSub++;
    if (ETtocCount(t->entries[tocSub].handle) > 0)
      ETtocSeekLevel(t->entries[tocSub].handle, 0, tocLevel);
  }
}

void closeSubBooks(SubBookTable *t, int n) {
  for (int i = 0; i < n; i++) {
    if (t->entries[i].handle) ETclose(t->entries[i].handle);
    t->entries[i].handle = nullptr;
  }
}

void vClose(BookHandle *h) {
  SubBookTable *t = table(h);
  if (tocVirtual == h) {
    tocVirtual = nullptr;
    tocSub = -1;
  }
  if (t) closeSubBooks(t, t->count);
}

const EtVirtualOps virtualOps = {vMap,      vParent,    vFirstChild, vNextSibling, vPrevSibling,
                                 vDataOffset, vOpenToc, vCloseToc,   vTocEntry,    vTocSeek,
                                 vTocNext,  vClose};

// Reads the description: calls fn(name, database) for every SUBDOC start
// tag with a name. false when no tokenizer can be had or the file opened.
template <class Fn> bool readDescription(const char *path, Fn fn) {
  SgmlFileReader in;
  if (!in.open(path, 64, 64, 256)) return false;
  in.defineEmpty("SUBDOC");
  for (int code; (code = in.next()) != TOK_END;) {
    if ((code != TOK_START_TAG && code != TOK_EMPTY_TAG) || !in.is("SUBDOC")) continue;
    char name[kNameSize], database[kNameSize];
    if (!UTLgetAttr(in.attrs(), "name", name, sizeof name, STRlowerMap)) continue;
    UTLgetAttr(in.attrs(), "database", database, sizeof database, STRlowerMap);
    fn(name, database);
  }
  return true;
}

}  // namespace

int ETopenVirtual(BookHandle *h, const char *collection, const char *book) {
  if (!h || !collection || !book) return 0;
  char path[1024];
  if (!PATHbuild(path, sizeof path, 9, collection, book, book)) return 0;
  if (OSfileKind(path) != 1) return 0;
  int n = 0;
  if (!readDescription(path, [&](const char *, const char *) { n++; })) return 0;
  auto *t = static_cast<SubBookTable *>(FALLOCalloc(h->arena, sizeof(SubBookTable), 1));
  if (!t) return -1;
  if (n == 0) {
    ERRreport<4194>(h->err, path);
    return -1;
  }
  t->entries = static_cast<SubBook *>(FALLOCalloc(h->arena, sizeof(SubBook) * n, 1));
  if (!t->entries) return -1;
  int opened = 0;
  bool failed = false;
  eid next = 2;
  long dataBase = 0;
  bool read = readDescription(path, [&](const char *name, const char *database) {
    if (failed || opened >= n) return;
    SubBook &s = t->entries[opened];
    std::snprintf(s.name, sizeof s.name, "%s", name);
    std::snprintf(s.collection, sizeof s.collection, "%s", database[0] ? database : collection);
    s.handle = ETopenBook(h->arena, h->err, 2, s.collection, s.name, h->depth + 1);
    if (!s.handle) {
      ERRreport<4195>(h->err, s.name, s.collection);
      failed = true;
      return;
    }
    s.owner = h;
    long size = ETsubtreeSize(s.handle, ETroot(s.handle));
    s.count = size > 1 ? static_cast<eid>(size - 1) : 0;
    s.first = next;
    s.dataBase = dataBase;
    next += s.count;
    dataBase += s.handle->dataSize;
    opened++;
  });
  if (!read || failed || opened == 0) {
    closeSubBooks(t, opened);
    if (!read) ERRreport<4195>(h->err, book, collection);
    return -1;
  }
  t->count = opened;
  h->subBooks = t;
  h->vops = &virtualOps;
  BookHandle *first = t->entries[0].handle;
  h->root = 1;
  h->revision = first->revision;
  h->flags = first->flags;
  std::memcpy(h->headerName, first->headerName, sizeof h->headerName);
  h->reserved40 = first->reserved40;
  h->reserved56 = first->reserved56;
  h->reserved60 = first->reserved60;
  h->reserved72 = first->reserved72;
  h->nodeCount = next - 1;
  h->dataSize = dataBase;
  h->tocCount = 0;
  return 1;
}

int ETvirtualToLocal(BookHandle *h, eid node, BookHandle **sub, eid *local) {
  if (!_ETvalid(h, "ETvirtualToLocal") || !h->isVirtual || node <= 1) return 0;
  SubBook *s = entryOf(h, node);
  if (!s) return 0;
  if (sub) *sub = s->handle;
  if (local) *local = node - s->first + 2;
  return 1;
}

int ETlocalToVirtual(BookHandle *sub, eid local, BookHandle *h, eid *node) {
  if (!_ETvalid(h, "ETlocalToVirtual") || !h->isVirtual || !sub) return 0;
  SubBookTable *t = table(h);
  for (int i = 0; i < t->count; i++) {
    const SubBook &s = t->entries[i];
    if (s.handle != sub) continue;
    if (local >= 2 && local - 2 >= s.count) return 0;
    if (node) *node = toVirtual(s, local);
    return 1;
  }
  return 0;
}

int ETlocalToVirtualByName(BookHandle *h, eid *node, const char *name, eid local) {
  if (!_ETvalid(h, "ETlocalToVirtualByName") || !h->isVirtual || !name) return 0;
  SubBookTable *t = table(h);
  for (int i = 0; i < t->count; i++)
    if (std::strcmp(t->entries[i].name, name) == 0)
      return ETlocalToVirtual(t->entries[i].handle, local, h, node);
  return 0;
}

int ETsubBookCount(BookHandle *h) {
  if (!_ETvalid(h, "ETsubBookCount") || !h->isVirtual) return 0;
  return table(h)->count;
}

void ETsubBooks(BookHandle *h, BookHandle **handles, const char **collections,
                const char **names) {
  if (!_ETvalid(h, "ETsubBooks") || !h->isVirtual) return;
  SubBookTable *t = table(h);
  for (int i = 0; i < t->count; i++) {
    if (handles) handles[i] = t->entries[i].handle;
    if (collections) collections[i] = t->entries[i].collection;
    if (names) names[i] = t->entries[i].name;
  }
}
