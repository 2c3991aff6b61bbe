/*
** annot.cpp
** Annotation lists and their files.
*/
#include "annot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "err.h"
#include "falloc.h"
#include "hash.h"
#include "os.h"
#include "sgml.h"
#include "str.h"
#include "strpool.h"
#include "tok.h"
#include "util_attr.h"

// Keeps a list's links in a multi-value hash table keyed by element number, and reads and writes
// them as SGML text. Link records come from an arena and their strings from a pool; removed
// records go on a spare chain and are used again before the arena is asked for more. Lookups by
// position and the walks over links all move a cursor kept inside the table, so they affect one
// another. Loading collects the whole file before it adds a link, while saving walks the table and
// filters by element, owner and access.
struct AnnotLink {
  int access;
  long time;
  const char *owner;
  const char *title;
  const char *type;
  const char *targetType;
  const char *targetValue;
  // Next record on the list's spare chain; it has meaning only after the link has left the table.
  AnnotLink *spare;
};

struct AnnotList {
  ErrObject *err;
  StringPool *pool;      // 16 chains
  FallocArena *arena;    // the links
  HashTable *links;      // element -> links, 32 chains, newest first
  // The name, owner and book are pooled strings and not null once ANNnew has returned, so they are
  // compared and indexed without a check.
  const char *name;
  const char *owner;
  const char *book;
  // While this is 0, ANNload accepts a file of whatever revision.
  int revision;
  AnnotLink *spare;      // removed links, reused zeroed
};

#include "annot.msg"

namespace {

// Turns null into "" and also falls back to "" when the pool gives nothing, so callers can store
// the result without checking it.
const char *_ANNpool(AnnotList *list, const char *s) {
  const char *p = STPadd(list->pool, s ? s : "", 1);
  return p ? p : "";
}

AnnotLink *_ANNnewLink(AnnotList *list) {
  AnnotLink *l = list->spare;
  if (l) {
    list->spare = l->spare;
    // Wipes the old link's fields together with its chain pointer, which is why the chain head has
    // to be moved on first.
    std::memset(l, 0, sizeof *l);
    return l;
  }
  return static_cast<AnnotLink *>(FALLOCalloc(list->arena, sizeof(AnnotLink), 1));
}

// Only the spare field is written and no memory is freed. The link must also leave the table, or a
// later ANNaddLink would refill a record the table still points to.
void _ANNrelease(AnnotList *list, AnnotLink *l) {
  l->spare = list->spare;
  list->spare = l;
}

// The element's n-th link (1-based, newest first), or null.
AnnotLink *_ANNnth(AnnotList *list, long element, int n) {
  if (!list || n < 1) return nullptr;
  // Counting starts from the newest link: for n = 2 the first step gives i = 1 and is passed over,
  // the second matches. When n exceeds the number of links the loop runs out. The table's cursor
  // is moved, so a call in the middle of an ANNnextLink walk changes where that walk goes on.
  HSHfindMulti(list->links, element);
  intptr_t value;
  for (int i = 1; HSHnextMulti(list->links, nullptr, &value); i++)
    if (i == n) return reinterpret_cast<AnnotLink *>(value);
  return nullptr;
}

// Hands out the stored pointers themselves, not copies; the caller must not free them.
void _ANNgive(const AnnotLink *l, const char **title, const char **owner, int *access,
              long *time, const char **type, const char **targetType,
              const char **targetValue) {
  if (title) *title = l->title;
  if (owner) *owner = l->owner;
  if (access) *access = l->access;
  if (time) *time = l->time;
  if (type) *type = l->type;
  if (targetType) *targetType = l->targetType;
  if (targetValue) *targetValue = l->targetValue;
}

// A link of the list's owner passes with bit 1 << access or the all-bit;
// another owner's only with the all-bit. An access outside 0..30 cannot
// name a bit and passes only with the all-bit.
bool _ANNadmitted(const AnnotList *list, const AnnotLink *l, int mask) {
  if (mask & ANN_MASK_ALL) return true;
  // Owners are compared by exact text, case included, against the list's present owner, so
  // ANNsetOwner changes which links count as its own.
  if (std::strcmp(l->owner, list->owner) != 0) return false;
  if (l->access < 0 || l->access > 30) return false;
  // With mask 3 (bits 0 and 1) the owner's links of access 0 and 1 pass, and one of access 3 (bit
  // value 8) does not.
  return (mask & (1 << l->access)) != 0;
}

}  // namespace

//----- life and properties

AnnotList *ANNnew(const char *name, const char *book, int revision) {
  auto *list = static_cast<AnnotList *>(OScalloc(sizeof(AnnotList)));
  if (!list) return nullptr;
  list->err = ERRnew("Annot");
  list->pool = STPnew(4);
  list->arena = FALLOCnew();
  list->links = HSHnew(32);
  if (!list->err || !list->pool || !list->arena || !list->links) {
    // ANNdestroy tests each part before freeing it, so it can take a half-built list; this relies
    // on the record starting out zeroed.
    ANNdestroy(list);
    return nullptr;
  }
  list->name = _ANNpool(list, name);
  list->book = _ANNpool(list, book);
  list->owner = _ANNpool(list, OSgetUserName());
  list->revision = revision;
  return list;
}

// Links are not freed one by one: they go with the arena, and their strings with the pool.
void ANNdestroy(AnnotList *list) {
  if (!list) return;
  if (list->links) HSHdestroy(list->links);
  if (list->arena) FALLOCdestroy(list->arena);
  if (list->pool) STPdestroy(list->pool);
  if (list->err) ERRdestroy(list->err);
  OSfree(list);
}

void ANNsetName(AnnotList *list, const char *name) {
  if (list) list->name = _ANNpool(list, name);
}
const char *ANNname(AnnotList *list) { return list ? list->name : ""; }
void ANNsetBook(AnnotList *list, const char *book) {
  if (list) list->book = _ANNpool(list, book);
}
const char *ANNbook(AnnotList *list) { return list ? list->book : ""; }
// Links already in the list keep the owner they were added with; only later links added with a
// null owner take the new one.
void ANNsetOwner(AnnotList *list, const char *owner) {
  if (list) list->owner = _ANNpool(list, owner);
}
const char *ANNowner(AnnotList *list) { return list ? list->owner : ""; }
void ANNsetRevision(AnnotList *list, int revision) {
  if (list) list->revision = revision;
}
int ANNrevision(AnnotList *list) { return list ? list->revision : 0; }

//----- links

int ANNaddLink(AnnotList *list, long element, const char *title, const char *owner, int access,
               long time, const char *type, const char *targetType, const char *targetValue) {
  if (!list) return -1;
  AnnotLink *l = _ANNnewLink(list);
  if (!l) return -1;
  l->access = access;
  l->time = time;
  // Only a null owner stands for the list's; an empty string is stored as an empty owner.
  l->owner = owner ? _ANNpool(list, owner) : list->owner;
  l->title = _ANNpool(list, title);
  l->type = _ANNpool(list, type);
  l->targetType = _ANNpool(list, targetType);
  l->targetValue = _ANNpool(list, targetValue);
  if (HSHaddMulti(list->links, element, reinterpret_cast<intptr_t>(l)) != 0) {
    // The table did not take the link, so it goes to the spare chain for the next ANNaddLink.
    _ANNrelease(list, l);
    return -1;
  }
  return 0;
}

int ANNremoveLink(AnnotList *list, long element, int n) {
  AnnotLink *l = _ANNnth(list, element, n);
  if (!l) return 1;
  // The link's address picks out this one entry among the several that may share the element. It
  // is unlinked before the release, so the table does not keep a record that may be reused.
  HSHremoveMulti(list->links, element, reinterpret_cast<intptr_t>(l));
  _ANNrelease(list, l);
  return 0;
}

int ANNhasLinks(AnnotList *list, long element) {
  // Values in the table are link addresses, so 0 can only mean that the element has none.
  return list && HSHget(list->links, element) != 0 ? 1 : 0;
}

int ANNlinkSummary(AnnotList *list, long element, const char **type, int *count, int *access) {
  AnnotLink *newest = _ANNnth(list, element, 1);
  if (!newest) return 0;
  int n = 0;
  // _ANNnth has already stepped past the newest link, so the walk starts again to count them all.
  HSHfindMulti(list->links, element);
  while (HSHnextMulti(list->links, nullptr, nullptr)) n++;
  if (type) *type = newest->type;
  if (count) *count = n;
  if (access) *access = newest->access;
  return 1;
}

void ANNclear(AnnotList *list) {
  if (!list) return;
  // The table still holds the links while they are chained, which does no harm to the walk because
  // _ANNrelease writes only inside the link. Emptying the table afterwards drops the entries in
  // one go.
  HSHfirst(list->links);
  intptr_t value;
  while (HSHnext(list->links, nullptr, &value)) _ANNrelease(list, reinterpret_cast<AnnotLink *>(value));
  HSHclear(list->links);
}

int ANNgetLink(AnnotList *list, long element, int n, const char **title, const char **owner,
               int *access, long *time, const char **type, const char **targetType,
               const char **targetValue) {
  AnnotLink *l = _ANNnth(list, element, n);
  if (!l) return 0;
  _ANNgive(l, title, owner, access, time, type, targetType, targetValue);
  return 1;
}

int ANNseekElement(AnnotList *list, long element) {
  if (!list) return 0;
  HSHfindMulti(list->links, element);
  return HSHget(list->links, element) != 0 ? 1 : 0;
}

int ANNnextLink(AnnotList *list, const char **title, const char **owner, int *access,
                long *time, const char **type, const char **targetType,
                const char **targetValue) {
  intptr_t value;
  if (!list || !HSHnextMulti(list->links, nullptr, &value)) return 0;
  _ANNgive(reinterpret_cast<AnnotLink *>(value), title, owner, access, time, type, targetType,
           targetValue);
  return 1;
}

// Call this before the first ANNnextAny, which carries on from wherever the table's cursor stands.
void ANNrewind(AnnotList *list) {
  if (list) HSHfirst(list->links);
}

int ANNnextAny(AnnotList *list, long *element, const char **title, const char **owner,
               int *access, long *time, const char **type, const char **targetType,
               const char **targetValue) {
  intptr_t key, value;
  if (!list || !HSHnext(list->links, &key, &value)) return 0;
  if (element) *element = static_cast<long>(key);
  _ANNgive(reinterpret_cast<AnnotLink *>(value), title, owner, access, time, type, targetType,
           targetValue);
  return 1;
}

//----- files

namespace {

constexpr int kValueSize = 256;  // string attributes: at most 255 characters

// An attribute's value with its character references turned back into
// characters; "" when absent.
void _ANNattr(const char *attrs, const char *name, char *out) {
  char raw[kValueSize];
  UTLgetAttr(attrs, name, raw, sizeof raw, STRlowerMap);
  SGFdecodeReferences(raw, out, kValueSize);
}

// Gives 0 when the attribute is absent or does not start with a number; "12x" reads as 12.
long _ANNnumber(const char *attrs, const char *name) {
  char raw[kValueSize];
  long v = 0;
  if (UTLgetAttr(attrs, name, raw, sizeof raw, STRlowerMap)) std::sscanf(raw, "%ld", &v);
  return v;
}

long _ANNfileSize(const char *path) {
  FILE *f = OSfopen(path, "rb");
  if (!f) return -1;
  long size = OSfseek(f, 0, SEEK_END);
  OSfclose(f);
  return size;
}

// A link being gathered between its LINK start and end tags. It owns copies of its strings,
// because ANNload reuses one buffer for each attribute it reads.
struct PendingLink {
  bool open = false;
  long element = 0;
  int access = 0;
  long time = 0;
  std::string owner, title, type, targetType, targetValue;
};

}  // namespace

int ANNload(AnnotList *list, const char *path, const char *book, int revision, long offset) {
  if (!list) return ANN_UNREADABLE;
  SgmlFileReader in;
  if (!in.open(path, 256, 512, 256)) {
    // An empty file is an empty list, not an unreadable one.
    if (OSfileKind(path) == 1 && _ANNfileSize(path) == 0) return ANN_LOADED;
    ERRreport<6430>(list->err, path ? path : "");
    return ANN_UNREADABLE;
  }
  // SOURCE and TARGET are written without end tags, so the reader has to be told that they have no
  // content.
  in.defineEmpty("SOURCE");
  in.defineEmpty("TARGET");
  // Links met before an ANNOTLIST tag take the list's owner; later ones take the owner named in
  // the header.
  std::string fileOwner = list->owner;
  PendingLink link;
  // Links are added once the file is read, last first: each goes to the
  // front of its element's links, so the file's order (newest first) is kept.
  std::vector<PendingLink> links;
  char value[kValueSize];
  int code;
  while ((code = in.next()) != TOK_END) {
    if (code == TOK_END_TAG) {
      if (in.is("LINK") && link.open) {
        // Element 0 marks a link without a usable source, and such a link is dropped. The test
        // comes after the offset is added, so a source value of 5 with offset -5 is dropped as
        // well.
        if (link.element != 0) links.push_back(link);
        link = PendingLink();
      }
      continue;
    }
    if (code != TOK_START_TAG && code != TOK_EMPTY_TAG) continue;
    const char *attrs = in.attrs();
    if (in.is("ANNOTLIST")) {
      _ANNattr(attrs, "owner", value);
      fileOwner = value;
      char fileBook[kValueSize];
      _ANNattr(attrs, "book", fileBook);
      // Both header checks return before the name is set or a link is added, so a file refused
      // here leaves the list's contents as they were.
      if (STRcompareMapped(STRlowerMap, fileBook, book ? book : "") != 0) return ANN_OTHER_BOOK;
      int rev = static_cast<int>(_ANNnumber(attrs, "rev"));
      // With a list revision of 3 and revision 3 asked for, a file with rev 2 is refused; passing
      // -1 lets it through.
      if (list->revision != 0 && revision != -1 && rev != revision) return ANN_OTHER_REVISION;
      // A negative revision is reported, but loading goes on.
      if (rev < 0 || list->revision < 0) ERRreport<2430>(list->err, path, rev);
      _ANNattr(attrs, "name", value);
      // The file's name is taken only when the list has none yet.
      if (value[0] && !list->name[0]) ANNsetName(list, value);
    } else if (in.is("LINK")) {
      // A new LINK tag discards a link still open, as only the end tag puts one in the vector.
      link = PendingLink();
      link.open = true;
      link.owner = fileOwner;
      link.access = static_cast<int>(_ANNnumber(attrs, "access"));
      link.time = _ANNnumber(attrs, "time");
      _ANNattr(attrs, "title", value);
      link.title = value;
      _ANNattr(attrs, "type", value);
      link.type = value;
    } else if (in.is("SOURCE")) {
      if (link.open) link.element = _ANNnumber(attrs, "value") + offset;
    } else if (in.is("TARGET")) {
      if (link.open) {
        _ANNattr(attrs, "type", value);
        link.targetType = value;
        _ANNattr(attrs, "value", value);
        link.targetValue = value;
      }
    } else {
      ERRreport<4433>(list->err, in.keyword(), path);
      // Only a start tag has content to pass over; an empty tag is complete in itself.
      if (code == TOK_START_TAG) in.skipElement();
    }
  }
  for (auto l = links.rbegin(); l != links.rend(); ++l)
    ANNaddLink(list, l->element, l->title.c_str(), l->owner.c_str(), l->access, l->time,
               l->type.c_str(), l->targetType.c_str(), l->targetValue.c_str());
  return ANN_LOADED;
}

int ANNloadFile(AnnotList *list, const char *path) {
  if (!list) return ANN_UNREADABLE;
  return ANNload(list, path, list->book, list->revision, 0);
}

int ANNsave(AnnotList *list, const char *path, int mask, const char *book, int revision,
            long first, long last, long offset) {
  if (!list) return 1;
  OsReplacement r;
  FILE *f = OSreplaceBegin(path, &r);
  if (!f) {
    ERRreport<2000>(list->err, path ? path : "");
    return 1;
  }
  // Each value is encoded for the quote that will enclose it: double quotes here and in LINK,
  // apostrophes in TARGET. The two must be changed together.
  std::string name = SGFencodeAttr(list->name, '"');
  std::string owner = SGFencodeAttr(list->owner, '"');
  std::string bookText = SGFencodeAttr(book ? book : list->book, '"');
  std::fprintf(f, "<ANNOTLIST name=\"%s\" owner=\"%s\" book=\"%s\" rev=\"%d\">\n", name.c_str(),
               owner.c_str(), bookText.c_str(), revision);
  HshEntry *savedEntry;
  int savedBucket;
  // Saving walks the whole table, so the cursor is put back afterwards and a caller in the middle
  // of its own walk can go on from the same place.
  HSHsaveCursor(list->links, &savedEntry, &savedBucket);
  HSHfirst(list->links);
  intptr_t key, value;
  // The walk gives an element's links newest first, the order ANNload counts on when it adds them
  // in reverse.
  while (HSHnext(list->links, &key, &value)) {
    auto *l = reinterpret_cast<const AnnotLink *>(value);
    long element = static_cast<long>(key);
    // The range is tested on the element before the offset is added: with first 10, last 20 and
    // offset 100, element 15 is written as 115. Loading with offset -100 brings it back to 15.
    if (first >= 0 && (element < first || element > last)) continue;
    if (!_ANNadmitted(list, l, mask)) continue;
    // No owner is written per link; on loading, each takes the one in the ANNOTLIST header.
    std::fprintf(f, "<LINK type=\"%s\" access=\"%d\" time=\"%ld\" title=\"%s\" comment=\"\">\n",
                 SGFencodeAttr(l->type, '"').c_str(), l->access, l->time,
                 SGFencodeAttr(l->title, '"').c_str());
    std::fprintf(f, "\t<SOURCE value=\"%ld\" type=\"eid\" handler=\"zop\">\n", element + offset);
    std::fprintf(f, "\t<TARGET value='%s' type='%s' handler=\"zop\">\n",
                 SGFencodeAttr(l->targetValue, '\'').c_str(),
                 SGFencodeAttr(l->targetType, '\'').c_str());
    std::fputs("</LINK>\n", f);
  }
  HSHrestoreCursor(list->links, savedEntry, savedBucket);
  std::fputs("</ANNOTLIST>\n", f);
  // The new text takes the place of the file at path only here, so success cannot be reported
  // earlier.
  if (OSreplaceCommit(&r) != 0) {
    ERRreport<2000>(list->err, path);
    return 1;
  }
  return 0;
}

int ANNsaveFile(AnnotList *list, const char *path, int mask) {
  if (!list) return 1;
  // A first of -1 switches the range test off, so the value of last is not looked at.
  return ANNsave(list, path, mask, list->book, list->revision, -1, -1, 0);
}
