/*
** et_text.cpp
** Node content: types, tags, attributes, text, SGML of subtrees, words and locators.
*/
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "err.h"
#include "etP.h"
#include "os.h"
#include "str.h"
#include "util_attr.h"
#include "util_huff.h"

#include "et.msg"

namespace {

// Process-wide result buffers: the next call of the same accessor
// overwrites them.
char qtagBuffer[ET_TAG_MAX + 1];
// ETgetAttr, ETattrCount and ETattrAt fill this too, since they go through ETattrs.
char attrBuffer[ET_ATTR_MAX + 1];
// Holds a text's bytes as stored. ETtext returns this buffer for plain books and textBuffer for
// compressed ones.
char rawBuffer[ET_TEXT_MAX + 1];
char textBuffer[ET_TEXT_MAX + 1];

constexpr int WORD_BREAK = STR_CLASS_SPACE | STR_CLASS_PUNCT;

// The terminator is no word character, so scans that use this stop at the end of the string.
bool isWordChar(unsigned char c) { return c && !(CharClassTable[c] & WORD_BREAK); }

// Copies s into buffer cut to size - 1 characters.
char *putText(char *buffer, int size, const std::string &s) {
  if (!buffer || size < 1) return buffer;
  // One byte is kept for the terminator: "<para>" with size 5 becomes "<par".
  size_t n = s.size() < static_cast<size_t>(size - 1) ? s.size() : static_cast<size_t>(size - 1);
  std::memcpy(buffer, s.data(), n);
  buffer[n] = '\0';
  return buffer;
}

// Byte offset of the start (or last character) of word k (1-based) of text.
long wordOffset(const char *text, long k, int wide, int toEnd) {
  const char *p = nullptr;
  // The first call passes the text and later ones null to carry on from there, so the scanners
  // keep their place between calls, and two scans with the same one must not be interleaved.
  for (long i = 0; i < k; i++) {
    p = wide ? UTLnextWordPunctWide2(i ? nullptr : text, nullptr, 0, nullptr, nullptr, 0)
             : UTLnextWord(i ? nullptr : text, nullptr, 0);
    // Fewer than k words. A k below 1 skips the loop and fails the next test.
    if (!p) return -1;
  }
  if (!p) return -1;
  if (toEnd) {
    // In wide text a byte with the high bit set starts a two-byte character that is a word by
    // itself, so its last byte is the next one.
    if (wide && (static_cast<unsigned char>(*p) & 0x80)) {
      p++;
    } else {
      // Moves to the word's last byte, stopping in wide text before a two-byte character. For "the
      // cat sat" and k = 2, p goes from offset 4 to 6.
      while (isWordChar(static_cast<unsigned char>(p[1])) &&
             !(wide && (static_cast<unsigned char>(p[1]) & 0x80)))
        p++;
    }
  }
  return p - text;
}

// The text pieces of a subtree, with the cut that keeps it below max.
struct TextBuilder {
  std::string out;
  size_t limit;
  bool cut = false;
  unsigned char firstDropped = 0;
  // Appends piece, or as much of it as fits; false once the text is full.
  bool add(const std::string &piece) {
    if (cut) return false;
    // out never grows beyond limit, so this can't wrap below zero.
    size_t room = limit - out.size();
    if (piece.size() <= room) {
      out += piece;
      return true;
    }
    // With limit 5 and "abc" in out, adding "defg" appends "de" and remembers 'f', which later
    // tells whether the cut split a word. A piece that fits exactly is no cut.
    out.append(piece, 0, room);
    firstDropped = static_cast<unsigned char>(piece[room]);
    cut = true;
    return false;
  }
};

}  // namespace

long _ETcountWords(const char *text, int wide) {
  if (!text) return 0;
  if (!wide) return UTLcountWords(text);
  long n = 0;
  for (const char *p = UTLnextWordPunctWide2(text, nullptr, 0, nullptr, nullptr, 0); p;
       p = UTLnextWordPunctWide2(nullptr, nullptr, 0, nullptr, nullptr, 0))
    n++;
  return n;
}

//----- types and tags

int ETtype(BookHandle *h, eid node) {
  if (!_ETvalid(h, "ETtype") || node == 0) return 0;
  // The top node of a virtual document belongs to no sub-book, so it has no type.
  if (h->isVirtual && node == 1) return 0;
  if (!_ETlocal(h, node)) return 0;
  EtRecord r;
  if (!_ETrecord(h, node, &r)) return 0;
  if (r.tagWord & ET_F_LEAF) return (r.tagWord & ET_F_TEXT) ? ET_TEXT : ET_OTHER_LEAF;
  // Both entity kinds carry the same flag; only the tag name tells them apart. h and node are
  // already mapped here, so _ETtagIs reads the same record.
  if (r.tagWord & ET_F_ENTITY) return _ETtagIs(h, node, "#SDATA", nullptr) ? ET_SDATA : ET_ENTITY;
  return ET_ELEMENT;
}

int ETisText(BookHandle *h, eid node) { return (ETtype(h, node) & ET_TEXT_BIT) ? 1 : 0; }

namespace {
// The qualified tag of a record in the tag file; false for damage.
bool qtagSpan(BookHandle *h, eid node, const EtRecord &r, const char **text, long *length) {
  // The tag word holds the offset into the tag text in its mask bits, next to the flags. The span
  // is checked against tagSize because the record comes from the file.
  long offset = r.tagWord & ET_TAG_OFFSET_MASK;
  long n = r.tagLength > ET_TAG_MAX ? ET_TAG_MAX : r.tagLength;
  if (offset + n > h->book.tagSize) {
    _ETdamaged(h, node);
    return false;
  }
  *text = h->book.tags + offset;
  *length = n;
  return true;
}
}  // namespace

// The span points into the tag text held by the book, not into a copy. It has no terminator of its
// own and is valid until that book is closed.
bool _ETqtagSpan(BookHandle *h, eid e, const char **text, long *length) {
  if (!_ETvalid(h, "ETqtag") || e == 0 || !_ETlocal(h, e)) return false;
  EtRecord r;
  return _ETrecord(h, e, &r) && qtagSpan(h, e, r, text, length);
}

bool _ETtagIs(BookHandle *h, eid e, const char *name, const unsigned char *map) {
  if (!_ETvalid(h, "ETtag") || !name || e == 0 || !_ETlocal(h, e)) return false;
  EtRecord r;
  const char *q;
  long n;
  if (!_ETrecord(h, e, &r) || !qtagSpan(h, e, r, &q, &n)) return false;
  // Only the part after the last comma is the node's own name. In "BOOK,CHAP,TITLE" n is 15 and
  // start stops at 10, leaving the five characters of TITLE.
  long start = n;
  while (start > 0 && q[start - 1] != ',') start--;
  long own = n - start;
  // Comparing lengths first keeps a name from matching a longer tag that merely begins with it.
  if (static_cast<long>(std::strlen(name)) != own) return false;
  if (!map) return std::memcmp(q + start, name, static_cast<size_t>(own)) == 0;
  return STRncompareMapped(map, q + start, name, static_cast<int>(own)) == 0;
}

const char *ETqtag(BookHandle *h, eid node) {
  qtagBuffer[0] = '\0';
  if (!_ETvalid(h, "ETqtag") || node == 0 || !_ETlocal(h, node)) return qtagBuffer;
  EtRecord r;
  const char *q;
  long length;
  if (!_ETrecord(h, node, &r) || !qtagSpan(h, node, r, &q, &length)) return qtagBuffer;
  std::memcpy(qtagBuffer, q, static_cast<size_t>(length));
  qtagBuffer[length] = '\0';
  return qtagBuffer;
}

const char *ETtag(BookHandle *h, eid node) {
  const char *q = ETqtag(h, node);
  // The result points into the buffer of ETqtag, so the next call of either function changes it.
  const char *comma = std::strrchr(q, ',');
  return comma ? comma + 1 : q;
}

long ETgcNumber(BookHandle *h, eid node) {
  if (!(ETtype(h, node) & ET_ELEMENT) || !_ETlocal(h, node)) return 1;
  EtRecord r;
  // The counter field has two uses: in an element it is the number returned here, in a leaf the
  // word number that ETwordNumber returns.
  return _ETrecord(h, node, &r) ? static_cast<long>(r.counter) : 1;
}

// Leaves carry word numbers, elements don't. An element therefore takes the number of the next
// leaf in document order, which may lie outside its subtree, and only when none follows that of
// the nearest leaf before it.
long ETwordNumber(BookHandle *h, eid node) {
  if (!_ETvalid(h, "ETwordNumber") || node == 0 || !_ETlocal(h, node)) return -1;
  EtRecord r;
  for (eid e = node; e; e = ETnext(h, e)) {
    if (!_ETrecord(h, e, &r)) break;
    if (r.tagWord & ET_F_LEAF) return r.counter;
  }
  for (eid e = ETprevious(h, node); e; e = ETprevious(h, e)) {
    if (!_ETrecord(h, e, &r)) break;
    if (r.tagWord & ET_F_LEAF) return r.counter;
  }
  return -1;
}

//----- attributes

const char *ETattrs(BookHandle *h, eid node) {
  if (!_ETvalid(h, "ETattrs") || node == 0 || !_ETlocal(h, node)) return nullptr;
  EtRecord r;
  // Leaves are refused because their data field points to text, not to attributes.
  if (!_ETrecord(h, node, &r) || (r.tagWord & ET_F_LEAF) || r.dataLength == 0) return nullptr;
  long length = r.dataLength > ET_ATTR_MAX ? ET_ATTR_MAX : r.dataLength;
  if (_ETreadData(h, node, r.data, length, attrBuffer) < 0) return nullptr;
  attrBuffer[length] = '\0';
  return attrBuffer;
}

char *ETgetAttr(BookHandle *h, eid node, const char *name, char *buffer, int size,
                const unsigned char *map) {
  // Emptied before anything can fail, so a caller that ignores the result still reads an empty
  // string.
  if (buffer && size > 0) buffer[0] = '\0';
  const char *attrs = ETattrs(h, node);
  if (!attrs || !name) return nullptr;
  return UTLgetAttr(attrs, name, buffer, size, map);
}

int ETattrCount(BookHandle *h, eid node) {
  const char *attrs = ETattrs(h, node);
  return attrs ? UTLcountAttrs(attrs) : 0;
}

char *ETattrAt(BookHandle *h, eid node, int i, char *nameBuffer, char *valueBuffer, int size) {
  const char *attrs = ETattrs(h, node);
  if (!attrs) return nullptr;
  return UTLgetAttrAt(attrs, i, nameBuffer, valueBuffer, size, nullptr);
}

//----- text and data

const char *ETtext(BookHandle *h, eid node) {
  if (!_ETvalid(h, "ETtext") || node == 0 || !_ETlocal(h, node)) return nullptr;
  EtRecord r;
  if (!_ETrecord(h, node, &r) || (r.tagWord & (ET_F_LEAF | ET_F_TEXT)) != (ET_F_LEAF | ET_F_TEXT))
    return nullptr;
  // A text leaf without data is reported and treated as a failure, so callers get null rather than
  // an empty string.
  if (r.dataLength == 0) {
    ERRreport<2194>(h->err, node);
    return nullptr;
  }
  long length = r.dataLength > ET_TEXT_MAX ? ET_TEXT_MAX : r.dataLength;
  if (_ETreadData(h, node, r.data, length, rawBuffer) < 0) return nullptr;
  // h was replaced by _ETlocal, so this is the flag of the book that holds the text, not of the
  // virtual document.
  if (h->flags & ET_H_COMPRESSED) {
    // The decoder is told where the coded bits end, so a damaged text cannot
    // lead it past them.
    int n = UTLhuffmanDecode(reinterpret_cast<unsigned char *>(rawBuffer), static_cast<int>(length),
                             textBuffer, ET_TEXT_MAX);
    if (n <= 0) return nullptr;
    return textBuffer;
  }
  // Reads are capped at ET_TEXT_MAX and the buffer is one byte longer, so the terminator fits even
  // behind the longest text.
  rawBuffer[length] = '\0';
  return rawBuffer;
}

// Gives the place of a leaf's stored bytes, so in a compressed book the length is the coded one.
// The returned file belongs to the book and is closed by ETclose. On failure offset is 0 and
// length -1.
BioId *ETdataLocation(BookHandle *h, eid node, long *offset, long *length) {
  if (offset) *offset = 0;
  if (length) *length = -1;
  if (!_ETvalid(h, "ETdataLocation") || node == 0 || !_ETlocal(h, node)) return nullptr;
  EtRecord r;
  if (!_ETrecord(h, node, &r) || !(r.tagWord & ET_F_LEAF)) return nullptr;
  if (static_cast<long>(r.data) + r.dataLength > h->dataSize) {
    _ETdamaged(h, node);
    return nullptr;
  }
  if (offset) *offset = r.data;
  if (length) *length = r.dataLength;
  return h->book.dat;
}

long ETdataLength(BookHandle *h, eid node) {
  long length = -1;
  ETdataLocation(h, node, nullptr, &length);
  return length;
}

// Joins the leading children that have all the mask bits into one stretch and stops at the first
// that doesn't. Two children of 100 and 50 bytes, the first at 2000, give offset 2000 and length
// 150. This relies on their data lying one after another.
BioId *ETleafRun(BookHandle *h, eid node, int mask, long *offset, long *length) {
  if (offset) *offset = 0;
  if (length) *length = 0;
  BioId *dat = nullptr;
  long first = 0, sum = 0;
  for (eid c = ETfirstChild(h, node); c && (ETtype(h, c) & mask) == mask; c = ETnextSibling(h, c)) {
    long off = 0, len = 0;
    BioId *d = ETdataLocation(h, c, &off, &len);
    if (!d) break;
    if (!dat) {
      dat = d;
      first = off;
    }
    sum += len;
  }
  if (!dat || sum == 0) return nullptr;
  if (offset) *offset = first;
  if (length) *length = sum;
  return dat;
}

BioId *ETinlineData(BookHandle *h, eid node, long *offset, long *length) {
  return ETleafRun(h, node, ET_OTHER_BIT, offset, length);
}

long ETdataDistance(BookHandle *h, eid a, eid b) {
  if (!_ETvalid(h, "ETdataDistance")) return 0;
  long oa = _ETdataOffset(h, a), ob = _ETdataOffset(h, b);
  // Negative when b's data comes before a's. A node without an offset also gives 0, so 0 alone
  // doesn't prove that both start at the same place.
  return oa < 0 || ob < 0 ? 0 : ob - oa;
}

namespace {
// Bytes of data that top's subtree spans.
long extentOf(BookHandle *h, eid top) {
  long start = _ETdataOffset(h, top);
  if (start < 0) return 0;
  // The node after the subtree, in long so that one past the last node
  // stays past it.
  long after = static_cast<long>(top) + ETsubtreeSize(h, top);
  // A subtree's data ends where the next node's begins, or at the end of the file when it holds
  // the last node. Top 5 with three nodes gives after = 8; in a book of 7 nodes the end is
  // dataSize.
  long end = after <= static_cast<long>(h->nodeCount) ? _ETdataOffset(h, static_cast<eid>(after))
                                                      : h->dataSize;
  return end > start ? end - start : 0;
}
}  // namespace

double ETdataFraction(BookHandle *h, eid top, eid a, eid b) {
  if (!_ETvalid(h, "ETdataFraction")) return 0.0;
  long extent = extentOf(h, top);
  // An empty or unknown extent gives 0.0 instead of a division by zero.
  return extent ? static_cast<double>(ETdataDistance(h, a, b)) / static_cast<double>(extent) : 0.0;
}

double ETpositionFraction(BookHandle *h, eid top, eid node) {
  return ETdataFraction(h, top, top, node);
}

//----- SGML of nodes

char *ETstartTag(BookHandle *h, eid node, char *buffer, int size) {
  int type = ETtype(h, node);
  std::string s;
  if (type == ET_SDATA) {
    char name[ET_ATTR_MAX + 1];
    if (!ETgetAttr(h, node, "name", name, sizeof name, STRlowerMap)) name[0] = '\0';
    s = std::string("&") + name + ";";
  } else if (type && !(type & ET_TEXT_BIT)) {
    // ETtag and ETattrs return shared buffers, so each result is copied into s before another
    // accessor is called.
    s = std::string("<") + ETtag(h, node);
    const char *attrs = ETattrs(h, node);
    if (attrs) s += std::string(" ") + attrs;
    s += ">";
  }
  return putText(buffer, size, s);
}

char *ETstartTagName(BookHandle *h, eid node, char *buffer, int size) {
  int type = ETtype(h, node);
  std::string s;
  if (type && !(type & ET_TEXT_BIT)) s = std::string("<") + ETtag(h, node) + ">";
  return putText(buffer, size, s);
}

char *ETendTag(BookHandle *h, eid node, char *buffer, int size) {
  std::string s;
  if (ETtype(h, node) == ET_ELEMENT) s = std::string("</") + ETtag(h, node) + ">";
  return putText(buffer, size, s);
}

char *ETentityText(BookHandle *h, eid node, char *buffer, int size, int brackets) {
  std::string s;
  char name[ET_ATTR_MAX + 1];
  if (ETtype(h, node) == ET_SDATA && ETgetAttr(h, node, "name", name, sizeof name, STRlowerMap))
    s = brackets ? std::string("[") + name + "]" : std::string("&") + name + ";";
  return putText(buffer, size, s);
}

// Walks the subtree, gathering text and, on request, tags, and returns a string from OSmalloc that
// the caller owns. A result over max - 1 characters is cut back to a word boundary: "hello world"
// with max 8 is first cut to "hello w" and, as the dropped 'o' belongs to the same word, ends up
// as "hello ".
char *ETsubtreeText(BookHandle *h, eid node, int max, int withSgml) {
  if (max <= 0 || !_ETvalid(h, "ETsubtreeText") || node == 0) return nullptr;
  TextBuilder t;
  // One of the max characters is kept for the terminator.
  t.limit = static_cast<size_t>(max - 1);
  ElementWalker *w = ETgenNew(h, node, node, ET_ENTER, 1, 1);
  if (!w) return nullptr;
  eid e;
  int state;
  char tag[ET_TAG_MAX + 8];
  while (!t.cut && ETgenNext(w, &e, &state)) {
    int type = ETtype(h, e);
    if (state == ET_ENTER) {
      // A line break separates a node from the sibling before it. The start node gets none, since
      // its siblings lie outside the requested subtree.
      if (e != node && ETprevSibling(h, e) && !t.add("\n")) break;
      if (type & ET_TEXT_BIT) {
        const char *text = ETtext(h, e);
        if (text && !t.add(text)) break;
      } else if (withSgml && type != ET_SDATA && !(type & ET_LEAF_BIT)) {
        ETstartTag(h, e, tag, 65);  // a start tag counts 64 characters at most
        if (!t.add(tag)) break;
      }
    } else if (withSgml && type == ET_ELEMENT) {
      ETendTag(h, e, tag, sizeof tag);
      if (!t.add(std::string(tag) + "\n")) break;
    }
  }
  ETgenDestroy(w);
  // A cut text ends at a word boundary: a word that the cut split is
  // dropped, a word that ended right at the cut is kept.
  if (t.cut && isWordChar(t.firstDropped)) {
    while (!t.out.empty() && isWordChar(static_cast<unsigned char>(t.out.back()))) t.out.pop_back();
  }
  char *result = static_cast<char *>(OSmalloc(t.out.size() + 1));
  if (!result) {
    ERRreport<8000>(h->err, "subtree text");
    return nullptr;
  }
  std::memcpy(result, t.out.c_str(), t.out.size() + 1);
  return result;
}

char *ETcontent(BookHandle *h, eid node, int max) {
  char *s = ETsubtreeText(h, node, max, 0);
  if (s)
    for (char *p = s; *p; p++)
      if (*p == '\n' || *p == '\t' || *p == '\f' || *p == '\v') *p = ' ';
  return s;
}

char *ETsgml(BookHandle *h, eid node, int max) { return ETsubtreeText(h, node, max, 1); }

//----- words

long ETwordCount(BookHandle *h, eid node) {
  const char *text = ETtext(h, node);
  if (!text) return -1;
  return _ETcountWords(text, ETcharWidth(h, node) == 2);
}

// Finds the n-th word, counted from 1, of top's subtree. Returns its position within its text
// node, also stored in index, or -1. node, index and offset may each be null and are left
// untouched on failure.
long ETlocateWord(BookHandle *h, eid top, long n, eid *node, long *index, long *offset, int toEnd) {
  long base = ETwordNumber(h, top);
  if (base < 0) return -1;
  // Turns n into a book-wide word number: if top starts at word 100, its fifth word is 104.
  long target = base - 1 + n;
  ElementWalker *w = ETgenNew(h, top, top, ET_ENTER, 1, 1);
  if (!w) return -1;
  eid kept = 0, e;
  long keptFirst = 0, keptCount = 0;
  int state;
  while (ETgenNext(w, &e, &state)) {
    if (state != ET_ENTER || !ETisText(h, e)) continue;
    long first = ETwordNumber(h, e);
    // Word numbers rise in document order, so the text kept last is the one that can hold the
    // target.
    if (first > target) break;
    long count = ETwordCount(h, e);
    kept = e;
    keptFirst = first;
    keptCount = count;
    // A text without words shares its number with the text that follows,
    // which may hold the word: only a text with words ends the search.
    if (first == target && count > 0) break;
  }
  ETgenDestroy(w);
  // Fails when no text was kept, when its words couldn't be counted, or when the target lies
  // behind its last word.
  if (!kept || keptCount < 0 || target >= keptFirst + keptCount) return -1;
  // Back to a position counted from 1: target 104 in a text that starts at 101 is its word 4.
  long i = target - keptFirst + 1;
  if (node) *node = kept;
  if (index) *index = i;
  if (offset) {
    const char *text = ETtext(h, kept);
    *offset = text ? wordOffset(text, i, ETcharWidth(h, kept) == 2, toEnd) : -1;
  }
  return i;
}

//----- locators

namespace {

// Splits s at sep.
std::vector<std::string> splitAt(const std::string &s, char sep) {
  // Empty pieces are kept: "a//b" yields three, and an empty string yields one.
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  return out;
}

// Applies one keyword of a locator to cur and returns the node reached, or 0. Paths are all or
// nothing: if any part finds no node, the whole step fails.
eid locateStep(BookHandle *h, eid cur, const std::string &key, const std::string &arg) {
  if (key == "REF") return ETchildWithAttr(h, cur, nullptr, arg.c_str());
  if (key == "PATH") {
    // Each number picks a child of the node found so far: "2/1" asks for child 2 of cur, then for
    // child 1 of that node. A piece that isn't a number is passed as 0.
    for (const std::string &n : splitAt(arg, '/')) {
      cur = ETnthChild(h, cur, std::atoi(n.c_str()));
      if (!cur) return 0;
    }
    return cur;
  }
  if (key == "TPATH" || key == "HREF") {
    for (const std::string &pair : splitAt(arg, '/')) {
      size_t eq = pair.find('=');
      if (eq == std::string::npos) return 0;
      std::string name = pair.substr(0, eq);
      std::string value = pair.substr(eq + 1);
      // Only the name is raised to upper case; the value is passed on as written.
      STRtranslate(STRupperMap, &name[0]);
      // Both keywords take name=value pairs: in TPATH the name is a tag and the value a child
      // number, in HREF they are an attribute and its value.
      cur = key == "TPATH" ? ETnthChildWithTag(h, cur, name.c_str(), std::atoi(value.c_str()))
                           : ETchildWithAttr(h, cur, name.c_str(), value.c_str());
      if (!cur) return 0;
    }
    return cur;
  }
  return 0;  // ID, PATTERN, TOKENS, BYTES and unknown keywords
}

}  // namespace

// Reads the locator as keyword and argument pairs and applies them in turn, each from the node the
// last successful one reached.
eid ETteiLocate(BookHandle *h, eid start, const char *locator) {
  if (!locator) return start;
  std::vector<std::string> tokens;
  for (const char *p = locator; *p;) {
    while (*p == ' ' || *p == '\t' || *p == '\n') p++;
    const char *q = p;
    while (*q && *q != ' ' && *q != '\t' && *q != '\n') q++;
    // Tokens are cut to 255 characters, but p still moves past the whole token, so the rest isn't
    // taken for another one.
    if (q > p) tokens.emplace_back(p, static_cast<size_t>(q - p > 255 ? 255 : q - p));
    p = q;
  }
  eid cur = start;
  // A last keyword without an argument is ignored: of three tokens only the first pair is used.
  for (size_t i = 0; i + 1 < tokens.size(); i += 2) {
    std::string key = tokens[i];
    STRtranslate(STRupperMap, &key[0]);
    eid next = locateStep(h, cur, key, tokens[i + 1]);
    // A step that finds nothing leaves cur alone and the next pair goes on from there, so a
    // locator that fails completely returns start.
    if (next) cur = next;
  }
  return cur;
}
