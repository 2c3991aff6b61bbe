/*
** hist.cpp
** History lists and their files.
*/
#include "hist.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "err.h"
#include "falloc.h"
#include "ilist.h"
#include "os.h"
#include "sgml.h"
#include "str.h"
#include "strpool.h"
#include "tok.h"
#include "util_attr.h"

// Keeps lists of titled events, each naming a place in a book, and loads and saves them as tagged
// text. An event record comes from the list's spare chain or its arena, its strings go into the
// pool, and the record hangs as a data word on an ILIST item that carries the title. When a list
// outgrows its capacity, items are dropped from the front and their records return to the spare
// chain. Positions count from 1, while 0 means append in HISadd and no event elsewhere. Strings
// handed out belong to the list and end with HISdestroy.
struct HistEvent {
  int genre;
  const char *book;
  const char *vbook;
  const char *comment;
  int revision;
  const char *view;
  long root;
  long element;
  long time;
  // Links records on the spare chain only; it is null while the event is in the list.
  HistEvent *spare;
};

struct HistList {
  ErrObject *err;
  const char *name;
  StringPool *pool;   // 16 chains
  FallocArena *arena; // the events
  ILIST *items;       // titles as names, events as data words
  int capacity;
  HistEvent *spare;   // removed events, reused zeroed
  // Bit g admits genre g, so a mask of 5 admits genres 0 and 2.
  int genreMask;
};

#include "hist.msg"

namespace {

// Starting capacity of a new list, which HISsetCapacity can change.
constexpr int kCapacity = 64;
constexpr int kStringSize = 64;  // attributes of a file: at most 63 characters
constexpr int kTitleSize = 512;  // titles and comments of a file: at most 511

// Null stays null, so a string that was not given can be told from an empty one. Nothing here
// takes a string out of the pool again, so a replaced one stays until the list is destroyed.
const char *_HISpool(HistList *list, const char *s) {
  return s ? STPadd(list->pool, s, 1) : nullptr;
}

// Null means that there is no such event, and the getters and setters depend on that. Position 0
// is refused here because it names no item.
HistEvent *_HISat(HistList *list, int position) {
  if (!list || position == 0) return nullptr;
  return reinterpret_cast<HistEvent *>(ILISTgetAt(list->items, position));
}

HistEvent *_HISnewEvent(HistList *list) {
  HistEvent *e = list->spare;
  if (e) {
    // The link must be read before the memset below clears it.
    list->spare = e->spare;
    std::memset(e, 0, sizeof *e);
    return e;
  }
  return static_cast<HistEvent *>(FALLOCalloc(list->arena, sizeof(HistEvent), 1));
}

// Frees nothing, as the arena owns the record. The event must no longer be in the list, or the
// next _HISnewEvent would zero a record still in use.
void _HISrelease(HistList *list, HistEvent *e) {
  e->spare = list->spare;
  list->spare = e;
}

void _HISremoveFirst(HistList *list) {
  // The record is fetched first, since it cannot be reached through the list after the removal. It
  // is released only if the removal worked, which keeps it from being in the list and on the spare
  // chain together.
  auto *e = reinterpret_cast<HistEvent *>(ILISTfirst(list->items));
  if (ILISTremoveFirst(list->items) && e) _HISrelease(list, e);
}

// With capacity 3 and five items, positions 1 and 2 go and the old position 3 becomes 1.
void _HISfit(HistList *list) {
  while (ILISTcount(list->items) > list->capacity && ILISTcount(list->items) > 0)
    _HISremoveFirst(list);
}

}  // namespace

//----- life and properties

HistList *HISnew(const char *name) {
  // The memory must come zeroed: spare is not set here, and HISdestroy tells by null which members
  // of a half-built list exist.
  auto *list = static_cast<HistList *>(OScalloc(sizeof(HistList)));
  if (!list) return nullptr;
  list->err = ERRnew("Hist");
  list->pool = STPnew(4);
  list->arena = FALLOCnew();
  list->items = ILISTnew(0, 1, nullptr, nullptr);
  if (!list->err || !list->pool || !list->arena || !list->items) {
    HISdestroy(list);
    return nullptr;
  }
  list->name = _HISpool(list, name);
  list->capacity = kCapacity;
  list->genreMask = ~0;
  return list;
}

// Accepts a list that HISnew could not finish. Events and their strings are not freed one by one
// but go with the arena and the pool.
void HISdestroy(HistList *list) {
  if (!list) return;
  if (list->items) ILISTdestroy(list->items);
  if (list->arena) FALLOCdestroy(list->arena);
  if (list->pool) STPdestroy(list->pool);
  if (list->err) ERRdestroy(list->err);
  OSfree(list);
}

void HISsetName(HistList *list, const char *name) {
  if (list) list->name = _HISpool(list, name);
}
const char *HISname(HistList *list) { return list ? list->name : nullptr; }
int HIScount(HistList *list) { return list ? ILISTcount(list->items) : 0; }
int HIScapacity(HistList *list) { return list ? list->capacity : 0; }
// Hands out the live list. Changes made directly on it bypass the genre mask, the capacity and the
// reuse of records.
ILIST *HISitems(HistList *list) { return list ? list->items : nullptr; }

// The mask is tested by HISadd alone: events already in the list stay, and HISsetGenre and HISload
// do not consult it.
void HISsetGenreMask(HistList *list, int mask) {
  if (list) list->genreMask = mask;
}

// A negative capacity counts as 0, which empties the list.
void HISsetCapacity(HistList *list, int n) {
  if (!list) return;
  list->capacity = n < 0 ? 0 : n;
  _HISfit(list);
}

//----- events

int HISadd(HistList *list, int position, const char *title, int genre, const char *vbook,
           const char *book, int revision, const char *view, long root, long element,
           long time) {
  if (!list) return HIS_NO_MEMORY;
  int count = ILISTcount(list->items);
  long magnitude = position < 0 ? -static_cast<long>(position) : position;
  // With three events, positions 3 and -3 pass and 4 is refused. Position 1 is exempt so that an
  // empty list can take its first event there.
  if (magnitude > count && position != 1) return HIS_BAD_POSITION;
  // A genre outside the mask's bits cannot be accepted by any mask.
  if (genre < 0 || genre > 30 || !(list->genreMask & (1 << genre))) return HIS_GENRE_REFUSED;
  HistEvent *e = _HISnewEvent(list);
  if (!e) return HIS_NO_MEMORY;
  e->genre = genre;
  e->vbook = _HISpool(list, vbook);
  e->book = _HISpool(list, book);
  e->revision = revision;
  e->view = _HISpool(list, view);
  e->root = root;
  e->element = element;
  e->time = time;
  auto data = reinterpret_cast<intptr_t>(e);
  int ok;
  if (position == 0) ok = ILISTappend(list->items, title, data);
  else if (position == 1) ok = ILISTprepend(list->items, title, data);
  else ok = ILISTinsertAt(list->items, title, data, position);
  // The record goes back to the spare chain, so a failed insertion does not use up arena space.
  if (!ok) {
    _HISrelease(list, e);
    return HIS_NO_MEMORY;
  }
  // In a full list an append pushes out position 1, so the positions callers remember move down by
  // one.
  _HISfit(list);
  return HIS_OK;
}

int HISremove(HistList *list, int position) {
  HistEvent *e = _HISat(list, position);
  if (!e) return HIS_BAD_POSITION;
  // The record had to be looked up before this call, because afterwards the position may name the
  // following event.
  ILISTremoveAt(list->items, position);
  _HISrelease(list, e);
  return HIS_OK;
}

// Records go to the spare chain for reuse; name, capacity and mask are kept.
int HISclear(HistList *list) {
  if (!list) return HIS_OK;
  while (ILISTcount(list->items) > 0) _HISremoveFirst(list);
  return HIS_OK;
}

const char *HIStitle(HistList *list, int position) {
  // The title is kept by the ILIST item and not by the event, so the event lookup serves only to
  // check the position.
  return _HISat(list, position) ? ILISTnameAt(list->items, position) : nullptr;
}
const char *HIScomment(HistList *list, int position) {
  HistEvent *e = _HISat(list, position);
  return e ? e->comment : nullptr;
}
// A missing event also gives 0, which is a valid genre, so the result alone does not show whether
// the position exists.
int HISgenre(HistList *list, int position) {
  HistEvent *e = _HISat(list, position);
  return e ? e->genre : 0;
}
const char *HISbook(HistList *list, int position, int *revision) {
  HistEvent *e = _HISat(list, position);
  // The revision is set to 0 for a missing event, so the caller's variable is not left unset.
  if (revision) *revision = e ? e->revision : 0;
  return e ? e->book : nullptr;
}
const char *HISvbook(HistList *list, int position) {
  HistEvent *e = _HISat(list, position);
  return e ? e->vbook : nullptr;
}
const char *HISview(HistList *list, int position, long *root) {
  HistEvent *e = _HISat(list, position);
  if (root) *root = e ? e->root : 0;
  return e ? e->view : nullptr;
}
long HISelement(HistList *list, int position) {
  HistEvent *e = _HISat(list, position);
  return e ? e->element : 0;
}
long HIStime(HistList *list, int position) {
  HistEvent *e = _HISat(list, position);
  // A missing event gives -1 because 0 is the time of an event loaded without a time attribute.
  return e ? e->time : -1;
}

int HISsetTitle(HistList *list, int position, const char *title) {
  if (!_HISat(list, position)) return HIS_BAD_POSITION;
  // Renaming can run out of memory since the new title is stored by the ILIST, unlike the other
  // strings, which go through the pool.
  return ILISTrenameAt(list->items, title, position) ? HIS_OK : HIS_NO_MEMORY;
}
int HISsetComment(HistList *list, int position, const char *comment) {
  HistEvent *e = _HISat(list, position);
  if (!e) return HIS_BAD_POSITION;
  e->comment = _HISpool(list, comment);
  return HIS_OK;
}
int HISsetGenre(HistList *list, int position, int genre) {
  HistEvent *e = _HISat(list, position);
  if (!e) return HIS_BAD_POSITION;
  e->genre = genre;
  return HIS_OK;
}
int HISsetBook(HistList *list, int position, const char *book, int revision) {
  HistEvent *e = _HISat(list, position);
  if (!e) return HIS_BAD_POSITION;
  e->book = _HISpool(list, book);
  e->revision = revision;
  return HIS_OK;
}
int HISsetVbook(HistList *list, int position, const char *vbook) {
  HistEvent *e = _HISat(list, position);
  if (!e) return HIS_BAD_POSITION;
  e->vbook = _HISpool(list, vbook);
  return HIS_OK;
}
int HISsetView(HistList *list, int position, const char *view, long root) {
  HistEvent *e = _HISat(list, position);
  if (!e) return HIS_BAD_POSITION;
  e->view = _HISpool(list, view);
  e->root = root;
  return HIS_OK;
}
int HISsetElement(HistList *list, int position, long element) {
  HistEvent *e = _HISat(list, position);
  if (!e) return HIS_BAD_POSITION;
  e->element = element;
  return HIS_OK;
}
int HISsetTime(HistList *list, int position, long time) {
  HistEvent *e = _HISat(list, position);
  if (!e) return HIS_BAD_POSITION;
  e->time = time;
  return HIS_OK;
}

// The cursor lives in the ILIST, one for each list, so two walks over the same list disturb each
// other.
void HISseek(HistList *list, int position) {
  if (list) ILISTstart(list->items, position);
}

// Null may be passed for values that are not wanted. The comment is not among them and has to be
// read with HIScomment.
int HISnext(HistList *list, const char **title, int *genre, const char **vbook,
            const char **book, int *revision, const char **view, long *root, long *element,
            long *time) {
  const char *name;
  intptr_t data;
  if (!list || !ILISTnext(list->items, &name, &data)) return 0;
  auto *e = reinterpret_cast<HistEvent *>(data);
  if (title) *title = name;
  if (genre) *genre = e->genre;
  if (vbook) *vbook = e->vbook;
  if (book) *book = e->book;
  if (revision) *revision = e->revision;
  if (view) *view = e->view;
  if (root) *root = e->root;
  if (element) *element = e->element;
  if (time) *time = e->time;
  return 1;
}

//----- files

namespace {

// Collects the parts of one event until its end tag, so an event cut off by the end of the file
// does not reach the list. The open flag tells whether a TITLE or COMMENT has an event to belong
// to.
struct PendingEvent {
  bool open = false;
  int genre = 0;
  long time = 0;
  std::string title, comment, vbook, book, view;
  int revision = 0;
  long root = 0, element = 0;
};

// Relies on UTLgetAttr leaving a terminated string in raw even when the attribute is missing, as
// its result is not tested. References are decoded after the attribute is cut out, so an encoded
// quote does not end the value early.
std::string _HISattr(const char *attrs, const char *name) {
  char raw[kStringSize], value[kStringSize];
  UTLgetAttr(attrs, name, raw, sizeof raw, STRlowerMap);
  SGFdecodeReferences(raw, value, sizeof value);
  return value;
}

// Gives 0 when the attribute is missing or does not start with a number, since sscanf then leaves
// v alone; "12x" gives 12.
long _HISnumber(const char *attrs, const char *name) {
  char raw[kStringSize];
  long v = 0;
  if (UTLgetAttr(attrs, name, raw, sizeof raw, STRlowerMap)) std::sscanf(raw, "%ld", &v);
  return v;
}

std::string _HIStext(SgmlFileReader &in) {
  std::string s = in.contentText();
  if (s.size() > kTitleSize - 1) s.resize(kTitleSize - 1);
  return s;
}

}  // namespace

// Returns 0 for success and 1 if the file cannot be read. Loaded events are appended to those
// already present. Unknown or misplaced elements are reported and passed over without failing the
// load.
int HISload(HistList *list, const char *path) {
  if (!list) return 1;
  if (OSfileKind(path) != 1) {
    ERRreport<2000>(list->err, path ? path : "");
    return 1;
  }
  SgmlFileReader in;
  if (!in.open(path, 256, 512, 256)) {
    ERRreport<6430>(list->err, path);
    return 1;
  }
  // HISsave writes LOCATION without an end tag, so the reader has to know that it has no content.
  in.defineEmpty("LOCATION");
  PendingEvent ev;
  for (int code; (code = in.next()) != TOK_END;) {
    if (code == TOK_END_TAG) {
      if (in.is("EVENT") && ev.open) {
        HistEvent *e = _HISnewEvent(list);
        if (e) {
          e->genre = ev.genre;
          e->time = ev.time;
          // These strings are never null, so an attribute absent from the file becomes an empty
          // string, where HISadd would have kept a null.
          e->vbook = _HISpool(list, ev.vbook.c_str());
          e->book = _HISpool(list, ev.book.c_str());
          e->view = _HISpool(list, ev.view.c_str());
          e->comment = _HISpool(list, ev.comment.c_str());
          e->revision = ev.revision;
          e->root = ev.root;
          e->element = ev.element;
          if (!ILISTappend(list->items, ev.title.c_str(), reinterpret_cast<intptr_t>(e)))
            _HISrelease(list, e);
        }
        // Closes the pending event, so a stray end tag after it adds nothing.
        ev = PendingEvent();
      }
      continue;
    }
    if (code != TOK_START_TAG && code != TOK_EMPTY_TAG) continue;
    const char *attrs = in.attrs();
    if (in.is("EVENTLIST")) {
      HISsetName(list, _HISattr(attrs, "name").c_str());
    } else if (in.is("EVENT")) {
      ev = PendingEvent();
      ev.open = true;
      ev.genre = static_cast<int>(_HISnumber(attrs, "genre"));
      ev.time = _HISnumber(attrs, "time");
    } else if (in.is("TITLE") || in.is("COMMENT")) {
      bool title = in.is("TITLE");
      if (!ev.open) {
        ERRreport<4431>(list->err, in.text(), path);
        // Only a start tag has content to pass over; after an empty tag the reader already stands
        // at the next element.
        if (code == TOK_START_TAG) in.skipElement();
        continue;
      }
      // Character references in content arrive as characters already.
      (title ? ev.title : ev.comment) = code == TOK_START_TAG ? _HIStext(in) : std::string();
    } else if (in.is("LOCATION")) {
      ev.book = _HISattr(attrs, "book");
      ev.vbook = _HISattr(attrs, "vbook");
      ev.revision = static_cast<int>(_HISnumber(attrs, "rev"));
      ev.view = _HISattr(attrs, "view");
      ev.root = _HISnumber(attrs, "root");
      ev.element = _HISnumber(attrs, "element");
    } else {
      ERRreport<4430>(list->err, in.text(), path);
      if (code == TOK_START_TAG) in.skipElement();
    }
  }
  // The file ended inside an event, which is reported by its title and not added.
  if (ev.open) ERRreport<4432>(list->err, ev.title.c_str(), path);
  // The appends above ignore the limit, and setting the same capacity again applies it. Loading 70
  // events into an empty list of capacity 64 keeps the last 64.
  HISsetCapacity(list, list->capacity);
  return 0;
}

// The text goes to the stream from OSreplaceBegin, and the save counts as done only when
// OSreplaceCommit returns 0.
int HISsave(HistList *list, const char *path) {
  if (!list) return 1;
  OsReplacement r;
  FILE *f = OSreplaceBegin(path, &r);
  if (!f) {
    ERRreport<2000>(list->err, path ? path : "");
    return 1;
  }
  // Names, titles and pooled strings may be null, and are written as empty text.
  auto s = [](const char *v) { return v ? v : ""; };
  std::fprintf(f, "<EVENTLIST name=\"%s\">\n", SGFencodeAttr(s(list->name), '"').c_str());
  // Walk by position: the list's cursor belongs to HISseek / HISnext.
  int count = ILISTcount(list->items);
  for (int p = 1; p <= count; p++) {
    auto *e = reinterpret_cast<const HistEvent *>(ILISTgetAt(list->items, p));
    const char *title = ILISTnameAt(list->items, p);
    std::fprintf(f, "\t<EVENT genre=%d time=%ld>\n", e->genre, e->time);
    // The short form </> is SGML's empty end tag and closes the element opened last. Encoding the
    // title keeps a "<" in it from being read as a tag.
    std::fprintf(f, "\t\t<TITLE>%s</>\n", SGFencodeContent(s(title)).c_str());
    std::fprintf(f, "\t\t<COMMENT>%s</>\n", SGFencodeContent(s(e->comment)).c_str());
    std::fprintf(f,
                 "\t\t<LOCATION vbook=\"%s\" book=\"%s\" rev=%d view=\"%s\" root=%ld "
                 "element=%ld>\n",
                 SGFencodeAttr(s(e->vbook), '"').c_str(), SGFencodeAttr(s(e->book), '"').c_str(),
                 e->revision, SGFencodeAttr(s(e->view), '"').c_str(), e->root, e->element);
    std::fputs("\t</EVENT>\n", f);
  }
  std::fputs("</EVENTLIST>\n", f);
  if (OSreplaceCommit(&r) != 0) {
    ERRreport<2000>(list->err, path);
    return 1;
  }
  return 0;
}
