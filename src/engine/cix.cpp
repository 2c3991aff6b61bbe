/*
** cix.cpp
** The collection-level index.
*/
#include "cix.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ibase.h"
#include "ilist.h"
#include "os.h"
#include "path.h"
#include "str.h"

namespace {

// The copy comes from OSmalloc and includes the terminator; the caller checks for null and
// releases it with OSfree.
char *copyText(const char *s) {
  size_t n = strlen(s);
  auto *c = static_cast<char *>(OSmalloc(n + 1));
  if (c) memcpy(c, s, n + 1);
  return c;
}

// Maps byte by byte; the unsigned cast keeps bytes above 127 from becoming negative indexes into
// the map.
std::string lowered(const std::string &s) {
  std::string r(s);
  for (char &c : r) c = static_cast<char>(STRlowerMap[static_cast<unsigned char>(c)]);
  return r;
}

// The data of key in the book list; false when absent.
bool lookup(CixIndex *index, const std::string &key, std::string &data) {
  if (!index || !index->books || key.empty()) return false;
  char *d = nullptr;
  long n = IBASEget(index->books, key.data(), static_cast<int>(key.size()), &d, nullptr, nullptr);
  // A result of -4 counts as found with empty data, while other negative results mean absent. The
  // buffer is released on either path.
  if (n < 0 || !d) {
    OSfree(d);
    return n == -4 ? (data.clear(), true) : false;
  }
  // The length comes from the record, not from a terminator, because a unit range is binary and
  // may contain zero bytes.
  data.assign(d, static_cast<size_t>(n));
  OSfree(d);
  return true;
}

// Reads the high byte first: 00 00 01 02 gives 258. There is no bounds check here, so the caller
// must ensure that at + 4 bytes exist.
uint32_t word32(const std::string &s, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; i++) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

IndexHandle *openIndex(const std::string &dir) {
  return OSfileKind(dir.c_str()) == 2 ? INDopen(nullptr, dir.c_str(), IND_MODE_READ, nullptr)
                                      : nullptr;
}

// Fills name and count from the hit under the result's cursor.
int answer(CixIndex *index, CixResult *result, char *name, int size, long *count) {
  // In "freqs" the position field carries the word's occurrences in the book, so it is the count.
  // It is written even if the name lookup then fails.
  if (count) *count = static_cast<long>(result->cursor->position);
  return CIXbookName(index, static_cast<long>(result->cursor->startElement), 0, name, size);
}

// Creates the cursor on first use and rewinds the hit list with it, so that both start together.
// An existing cursor keeps its place, which lets successive next and previous calls continue from
// one another.
bool ensureCursor(CixResult *result) {
  if (result->cursor) return true;
  result->cursor = static_cast<HitPosition *>(OScalloc(sizeof(HitPosition)));
  if (!result->cursor) return false;
  if (result->hits) result->hits->cursor = -1;
  return true;
}

}  // namespace

CixIndex *CIXopen(const char *dir, int mode) {
  if (!dir) return nullptr;
  auto *x = static_cast<CixIndex *>(OScalloc(sizeof(CixIndex)));
  if (!x) return nullptr;
  x->dir = copyText(dir);
  if (!x->dir) {
    OSfree(x);
    return nullptr;
  }
  // The zeroed allocation leaves all three handles null, so in this mode lookups find nothing and
  // CIXquery returns null.
  if (mode == 1) return x;
  std::string d(dir);
  std::string list = d + "/books.lst";
  // The older name is tried both when "books.lst" is missing and when it fails to open.
  x->books = OSfileKind(list.c_str()) == 1 ? IBASEopen(list.c_str(), 1) : nullptr;
  if (!x->books) {
    std::string old = d + "/books";
    if (OSfileKind(old.c_str()) == 1) x->books = IBASEopen(old.c_str(), 1);
  }
  if (x->books) {
    x->freqs = openIndex(d + "/freqs");
    if (x->freqs) INDsetElementLevel(x->freqs, 1);
    x->elems = openIndex(d + "/elems");
  }
  if (!x->books || (!x->freqs && !x->elems)) {
    CIXclose(x);
    return nullptr;
  }
  return x;
}

void CIXclose(CixIndex *index) {
  if (!index) return;
  if (index->books) IBASEcloseReadOnly(index->books);
  INDclose(index->freqs);
  INDclose(index->elems);
  OSfree(index->dir);
  OSfree(index);
}

void CIXsetAccentOptions(CixIndex *index, int skipPlain, int skipAccented) {
  if (index && index->freqs) INDsetAccentOptions(index->freqs, skipPlain, skipAccented);
}

CixResult *CIXquery(CixIndex *index, const char *text, int level, int *flags) {
  int local = 0;
  if (!flags) flags = &local;
  *flags = 0;
  if (!index || !text) return nullptr;
  // Any level other than 0 selects "elems"; the result stores it as 1, so later tests see just two
  // values.
  IndexHandle *h = level == 0 ? index->freqs : index->elems;
  if (!h) return nullptr;
  HitList *hits = INDquery(h, text, flags);
  // A hit list can come back together with a failure flag, so it is released here too.
  if (!hits || (*flags & (IND_SYNTAX | IND_EMPTY | IND_NO_MEMORY))) {
    INDfreeHits(hits);
    return nullptr;
  }
  auto *r = static_cast<CixResult *>(OScalloc(sizeof(CixResult)));
  if (!r) {
    INDfreeHits(hits);
    *flags |= IND_NO_MEMORY;
    return nullptr;
  }
  r->level = level == 0 ? 0 : 1;
  r->hits = hits;
  // Keeps at most CIX_QUERY_MAX characters; CIXcountInBook runs this copy again on a single book.
  snprintf(r->query, sizeof r->query, "%s", text);
  return r;
}

void CIXfreeResult(CixResult *result) {
  if (!result) return;
  OSfree(result->cursor);
  INDfreeHits(result->hits);
  OSfree(result);
}

// Seeks with the result's own cursor and leaves it moved, so a caller that is stepping through
// books must call CIXresetCursor to start over.
int CIXbookHits(CixIndex *index, CixResult *result, int, const char *book, long *count) {
  if (count) *count = 0;
  if (!index || !result || !book) return 3;
  std::string data;
  // The name is tried as given first, then in lower case.
  if (!lookup(index, book, data) && !lookup(index, lowered(book), data)) return 3;
  if (data.size() < 8) return 3;
  uint32_t first = word32(data, 0), last = word32(data, 4);
  if (!ensureCursor(result)) return 2;
  *result->cursor = HitPosition{first, 0, 0, 0, 0, 0};
  // The first hit at or after the book's first unit: a list whose hits all
  // lie before it answers its last hit, which is not the book's.
  if (INDfirstHit(result->hits, result->cursor) != 0 || result->cursor->startElement < first)
    return 2;
  long n = 0;
  // In "freqs" a book is a single unit, so the hit must be exactly on it and its position field is
  // already the total.
  if (result->level == 0) {
    if (result->cursor->startElement != first) return 2;
    n = static_cast<long>(result->cursor->position);
  } else {
    // In "elems" the hits within the book's run are counted one by one. With units 10 to 14 and
    // hits at 8, 11, 13 and 20, the seek lands on 11, the loop counts 11 and 13, and 20 ends it
    // with 2.
    if (result->cursor->startElement > last) return 2;
    do n++;
    while (INDnextHit(result->hits, result->cursor) == 0 && result->cursor->startElement <= last);
  }
  if (count) *count = n;
  return 1;
}

int CIXcountInBook(CixResult *result, const char *collection, const char *book, long *count) {
  if (count) *count = 0;
  if (!result || !collection || !book) return 0;
  BookHandle *b = ETopen(collection, book);
  if (!b) return 0;
  char dir[PATH_EXPANDED_MAX + 1];
  PATHbuild(dir, sizeof dir, 19, collection, book);
  // An empty path means none was built, and is handled like an index that does not open.
  IndexHandle *h = dir[0]
                       ? INDopen(nullptr, dir, IND_MODE_READ, b)
                       : nullptr;
  if (!h) {
    ETclose(b);
    return 0;
  }
  int flags = 0;
  HitList *hits = INDquery(h, result->query, &flags);
  if (count) *count = INDhitCount(hits);
  // Released in reverse order of creation: the index was opened with the book handle, so the book
  // is closed last.
  INDfreeHits(hits);
  INDclose(h);
  ETclose(b);
  return 1;
}

int CIXinsideQuery(CixIndex *index, const char *book, const char *text, const char *className,
                   char *out) {
  if (out) out[0] = '\0';
  if (!index || !book || !text || !className || !out) return 0;
  std::string data;
  // For class "Title" and book "Guide" the first key is byte 1 and "title#guide"; if that is
  // absent, byte 1 and "title" gives the alternatives for any book.
  std::string cls = std::string(1, '\1') + className;
  if (!lookup(index, lowered(cls + "#" + book), data) && !lookup(index, lowered(cls), data))
    return 0;
  // Each "#" in the data closes one tag and opens the next: text "cat" with data "h1#h2" becomes
  // "cat inside (<h1> or <h2>)".
  std::string whole = std::string(text) + " inside (<";
  for (char c : data) {
    if (c == '#') whole += "> or <";
    else whole.push_back(c);
  }
  whole += ">)";
  // The text may not grow past 248 characters.
  if (whole.size() > 248) return 0;
  // Copies the terminator as well, hence the 249 bytes required of out.
  memcpy(out, whole.c_str(), whole.size() + 1);
  return 1;
}

int CIXlistElementNames(CixIndex *index, ILIST *list) {
  if (!index || (!index->elems && !index->freqs)) return 7;
  if (!index->elems) return 6;
  // When the seek fails, the list is left as it was and the call still returns 1.
  if (INDvocabSeek(index->elems, IND_KIND_ELEMENT, nullptr) != 0) return 1;
  char text[1024 + 2];  // the longest vocabulary text and more
  long count;
  while (INDvocabNext(index->elems, text, &count) == 1) ILISTappend(list, text, 0);
  return 1;
}

// The decimal form of the number is the key. A null name or a size of 0 just tests whether the
// number exists; a longer name is cut to size - 1 characters.
int CIXbookName(CixIndex *index, long number, int, char *name, int size) {
  if (name && size > 0) name[0] = '\0';
  std::string data;
  if (!lookup(index, std::to_string(number), data)) return 0;
  if (name && size > 0) snprintf(name, static_cast<size_t>(size), "%s", data.c_str());
  return 1;
}

int CIXresetCursor(CixIndex *index, CixResult *result) {
  if (!index || !result) return 0;
  if (!ensureCursor(result)) return 0;
  *result->cursor = HitPosition{};
  // Needed for a cursor that already existed, since ensureCursor rewinds the list only when it
  // creates one.
  if (result->hits) result->hits->cursor = -1;
  return 1;
}

// A new result needs no reset first, because ensureCursor starts it before the first hit. On 4,
// name and count are left untouched.
int CIXnextBook(CixIndex *index, CixResult *result, int, char *name, int size, long *count) {
  if (!index || !result || !ensureCursor(result)) return 0;
  if (INDnextHit(result->hits, result->cursor) != 0) return 4;
  return answer(index, result, name, size, count);
}

// Shares the cursor with CIXnextBook, so the two can be mixed to step back and forth.
int CIXprevBook(CixIndex *index, CixResult *result, int, char *name, int size, long *count) {
  if (!index || !result || !ensureCursor(result)) return 0;
  if (INDprevHit(result->hits, result->cursor) != 0) return 4;
  return answer(index, result, name, size, count);
}
