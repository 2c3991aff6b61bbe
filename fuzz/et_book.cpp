/*
** et_book.cpp
** Fuzz target: the input as the four files of a compiled book, opened, walked, read and closed.
**
** Input layout: four little-endian 16-bit lengths (element records, text
** data, tags, table of contents), then the four parts in that order, each cut
** to what the input holds; bytes after the last part are a locator for the
** resolver. The parts are written as "fuzz.edr", "fuzz.dat", "fuzz.tag" and
** "toc.tdr" of book "fuzz" in a private collection, so every reader of the
** module meets them exactly as a damaged book from outside.
*/
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bio.h"
#include "et.h"
#include "fuzz_kit.h"
#include "os.h"

namespace {

// Walks and per-node reads stop after so many nodes: a damaged header may
// claim billions, and the expensive reads grow with the subtree.
constexpr long kStepBudget = 4096;
constexpr long kNodeBudget = 256;

uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

struct Parts {
  std::string edr, dat, tag, tdr, locator;
};

Parts split(const uint8_t *data, size_t size) {
  Parts p;
  size_t at = size < 8 ? size : 8;
  std::string *parts[4] = {&p.edr, &p.dat, &p.tag, &p.tdr};
  for (int i = 0; i < 4; i++) {
    size_t want = size >= 8 ? le16(data + 2 * i) : 0;
    size_t n = want < size - at ? want : size - at;
    parts[i]->assign(reinterpret_cast<const char *>(data) + at, n);
    at += n;
  }
  p.locator.assign(reinterpret_cast<const char *>(data) + at, size - at);
  p.locator = p.locator.substr(0, p.locator.find('\0'));
  return p;
}

void writePart(const std::string &dir, const char *name, const std::string &bytes) {
  std::string path = dir + "/" + name;
  FILE *f = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(f != nullptr);
  if (!bytes.empty()) FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
  FUZZ_CHECK(std::fclose(f) == 0);
}

// A text handed out in a buffer of the module: terminated within its limit.
void checkText(const char *s, size_t max) {
  if (s) FUZZ_CHECK(std::strlen(s) <= max);
}

// Relations must point the way the numbering promises: a damaged link that
// did not would let callers walk in circles.
void relations(BookHandle *h, eid e) {
  eid p = ETparent(h, e);
  FUZZ_CHECK(p < e);
  eid c = ETfirstChild(h, e);
  FUZZ_CHECK(c == 0 || c == e + 1);
  eid n = ETnextSibling(h, e);
  FUZZ_CHECK(n == 0 || n > e);
  eid v = ETprevSibling(h, e);
  FUZZ_CHECK(v < e);
  ETlastChild(h, e);
  ETnthChild(h, e, 2);
  ETnthChild(h, e, -2);
  ETnthChildWithTag(h, e, "PARA", 1);
  ETchildWithAttr(h, e, "ID", "s1");
  ETchildWithAttr(h, e, nullptr, "x");
  eid last = ETlastDescendant(h, e);
  FUZZ_CHECK(last == 0 || last >= e);
  eid next = ETnext(h, e);
  FUZZ_CHECK(next == 0 || next > e);
  eid prev = ETprevious(h, e);
  FUZZ_CHECK(prev < e);
  ETinSubtree(h, e, 1);
  ETelementAncestor(h, e);
  ETancestorWithTag(h, e, "SECT");
  FUZZ_CHECK(ETsiblingIndex(h, e, 0) >= 0);
  FUZZ_CHECK(ETsiblingIndex(h, e, 1) >= 0);
  ETfindPath(h, e, "TITLE,PARA");
}

void content(BookHandle *h, eid e) {
  int type = ETtype(h, e);
  FUZZ_CHECK(type == 0 || type == ET_ELEMENT || type == ET_ENTITY || type == ET_SDATA ||
             type == ET_TEXT || type == ET_OTHER_LEAF);
  checkText(ETqtag(h, e), 2048);
  checkText(ETtag(h, e), 2048);
  ETgcNumber(h, e);
  ETwordNumber(h, e);
  checkText(ETattrs(h, e), 512);
  char value[16], name[16];
  ETgetAttr(h, e, "id", value, sizeof value, nullptr);
  checkText(value, sizeof value - 1);
  int count = ETattrCount(h, e);
  FUZZ_CHECK(count >= 0);
  for (int i = 1; i <= count && i <= 4; i++) ETattrAt(h, e, i, name, value, sizeof value);
  const char *text = ETtext(h, e);
  checkText(text, 2048);
  if (text) FUZZ_CHECK(ETisText(h, e));
  long offset = 0, length = 0;
  if (ETdataLocation(h, e, &offset, &length)) FUZZ_CHECK(offset >= 0 && length >= 0);
  ETdataLength(h, e);
  ETleafRun(h, e, ET_TEXT, &offset, &length);
  ETinlineData(h, e, &offset, &length);
  ETdataDistance(h, 1, e);
  ETpositionFraction(h, 1, e);

  // Small buffers: every result is cut to size - 1 and terminated.
  for (int size : {1, 2, 7, 65}) {
    char buffer[65];
    std::memset(buffer, 'x', sizeof buffer);
    FUZZ_CHECK(ETstartTag(h, e, buffer, size) == buffer);
    FUZZ_CHECK(std::strlen(buffer) < static_cast<size_t>(size));
    ETstartTagName(h, e, buffer, size);
    FUZZ_CHECK(std::strlen(buffer) < static_cast<size_t>(size));
    ETendTag(h, e, buffer, size);
    FUZZ_CHECK(std::strlen(buffer) < static_cast<size_t>(size));
    ETentityText(h, e, buffer, size, size & 1);
    FUZZ_CHECK(std::strlen(buffer) < static_cast<size_t>(size));
  }
  for (int max : {1, 5, 40, 300}) {
    char *s = ETsubtreeText(h, e, max, max & 1);
    if (s) FUZZ_CHECK(std::strlen(s) < static_cast<size_t>(max));
    OSfree(s);
    s = ETcontent(h, e, max);
    if (s) {
      FUZZ_CHECK(std::strlen(s) < static_cast<size_t>(max));
      FUZZ_CHECK(std::strpbrk(s, "\n\t\f\v") == nullptr);
    }
    OSfree(s);
    s = ETsgml(h, e, max);
    if (s) FUZZ_CHECK(std::strlen(s) < static_cast<size_t>(max));
    OSfree(s);
  }

  long words = ETwordCount(h, e);
  FUZZ_CHECK(words >= -1);
  for (long n : {1L, 2L, 5L}) {
    for (int toEnd = 0; toEnd < 2; toEnd++) {
      eid at = 0;
      long index = 0, off = 0;
      long got = ETlocateWord(h, e, n, &at, &index, &off, toEnd);
      FUZZ_CHECK(got == -1 || got >= 1);
      if (got >= 1) {
        FUZZ_CHECK(index == got && at >= e && ETisText(h, at));
        const char *t = ETtext(h, at);
        if (t && off >= 0) FUZZ_CHECK(static_cast<size_t>(off) < std::strlen(t) + 1);
      }
    }
  }
}

// Forward and backward over the whole book, step by step and by walkers.
void walks(BookHandle *h, long *nodesSeen) {
  long steps = 0;
  eid last = 1;
  for (eid e = 1; e && steps < kStepBudget; e = ETnext(h, e), steps++) {
    FUZZ_CHECK(ETinSubtree(h, e, 1));  // the root's subtree is the whole book
    last = e;
  }
  steps = 0;
  for (eid e = last; e && steps < kStepBudget; e = ETprevious(h, e), steps++) {
  }
  for (int direction : {1, -1}) {
    int first = direction > 0 ? ET_ENTER : ET_LEAVE;
    ElementWalker *w = ETgenNew(h, 1, 1, first, direction, 1);
    if (!w) continue;
    eid e;
    int state;
    for (steps = 0; steps < kStepBudget && ETgenNext(w, &e, &state); steps++) {
      FUZZ_CHECK(state == ET_ENTER || state == ET_LEAVE);
      FUZZ_CHECK(e >= 1);
      if (direction > 0 && state == ET_ENTER && *nodesSeen < kNodeBudget) {
        ++*nodesSeen;
        relations(h, e);
        content(h, e);
      }
    }
    // A sound walk takes at most two steps a node and then finishes.
    if (steps < kStepBudget) FUZZ_CHECK(!ETgenNext(w, nullptr, nullptr));
    ETgenDestroy(w);
  }
  ElementWalker *w = ETgenNew(h, 1, last, ET_ENTER, 1, 0);
  if (w) {
    ETgenSeek(w, 1, ET_ENTER);
    for (steps = 0; steps < kStepBudget && ETgenNext(w, nullptr, nullptr); steps++) {
    }
    ETgenDestroy(w);
  }
}

int visit(eid, const char *qtag) {
  FUZZ_CHECK(std::strlen(qtag) < 2048);
  return 1;
}

void toc(BookHandle *h) {
  if (!ETopenToc(h, "toc")) return;
  FUZZ_CHECK(ETopenToc(h, "toc") == 1);
  long count = ETtocCount(h);
  FUZZ_CHECK(count >= 0);
  for (long i = 0; i < count && i < 64; i++) {
    eid node;
    int level;
    long c;
    FUZZ_CHECK(ETtocEntry(h, i, &node, &level, &c) == 1);
    FUZZ_CHECK(level >= 0 && level <= 255 && c >= 0);
  }
  FUZZ_CHECK(ETtocEntry(h, count, nullptr, nullptr, nullptr) == 0);
  for (int filter : {0, 1, 2}) {
    FUZZ_CHECK((filter ? ETtocSeekLevel(h, 0, filter) : ETtocSeek(h, 0)) == 1);
    long index = -1, previous = -1, c;
    eid node;
    int level;
    for (long steps = 0; steps < kStepBudget && ETtocNext(h, &index, &node, &level, &c); steps++) {
      FUZZ_CHECK(index > previous && index < count);
      if (filter) FUZZ_CHECK(level <= filter);
      previous = index;
    }
  }
  ETtocSeek(h, 0);
  ETcloseToc(h);
  FUZZ_CHECK(ETtocCount(h) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzkit::quietRuntime();
  const Parts parts = split(data, size);
  const std::string coll = fuzzkit::tempPath("coll");
  const std::string dir = coll + "/books/fuzz/zop";
  static const bool made = [&] {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    FUZZ_CHECK(!ec);
    return true;
  }();
  (void)made;
  writePart(dir, "fuzz.edr", parts.edr);
  writePart(dir, "fuzz.dat", parts.dat);
  writePart(dir, "fuzz.tag", parts.tag);
  writePart(dir, "toc.tdr", parts.tdr);

  BookHandle *h = ETopen(coll.c_str(), "fuzz");
  if (!h) {
    FUZZ_CHECK(BIOopenHandles() == 0);  // a failed open leaves nothing open
    return 0;
  }
  FUZZ_CHECK(ETroot(h) == 1);
  // The root's subtree spans every node the header counts, up to the
  // largest count it can hold.
  const uint32_t nodes = (uint32_t(uint8_t(parts.edr[44])) << 24) |
                         (uint32_t(uint8_t(parts.edr[45])) << 16) |
                         (uint32_t(uint8_t(parts.edr[46])) << 8) | uint8_t(parts.edr[47]);
  FUZZ_CHECK(ETsubtreeSize(h, 1) == static_cast<long>(nodes));
  FUZZ_CHECK(ETlastDescendant(h, 1) == nodes);
  checkText(ETheaderName(h, 0), 16);
  checkText(ETdoctype(h), 63);
  FUZZ_CHECK(ETcharWidth(h, 0) == 1 || ETcharWidth(h, 0) == 2);

  long nodesSeen = 0;
  walks(h, &nodesSeen);
  ETtraverse(h, 1, visit, visit);
  ETtraverseReverse(h, 1, visit, visit);
  ETtraverseFrom(h, 1, 2, visit, nullptr);
  ETtraverseFromReverse(h, 1, 2, nullptr, visit);
  ETforEach(h, 1, visit);

  for (const char *locator : {"PATH 1/2", "TPATH SECT=2/PARA=1", "HREF id=s2", "REF x",
                              "PATH -1/0 REF", parts.locator.c_str()}) {
    eid got = ETteiLocate(h, 1, locator);
    FUZZ_CHECK(got >= 1);
  }
  toc(h);
  ETclose(h);
  FUZZ_CHECK(BIOopenHandles() == 0);
  return 0;
}
