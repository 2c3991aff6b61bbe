/*
** et_layout_test.cpp
** Compiled-book files byte by byte: a hand-made book read back, and the writer's bytes.
**
** The fixture below is written out field by field from the file layouts,
** without the book writer, so that a misreading of the format shared by the
** writer and the reader shows up here.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "etkit.h"
#include "util_huff.h"

namespace {

// Big-endian bytes.
struct Bytes {
  std::string s;
  Bytes &w32(uint32_t v) {
    for (int i = 3; i >= 0; i--) s.push_back(static_cast<char>(v >> (8 * i)));
    return *this;
  }
  Bytes &w16(uint32_t v) {
    s.push_back(static_cast<char>(v >> 8));
    s.push_back(static_cast<char>(v));
    return *this;
  }
  Bytes &raw(const std::string &t) {
    s += t;
    return *this;
  }
  Bytes &zeros(size_t n) {
    s.append(n, '\0');
    return *this;
  }
};

// The book "tiny":
//
//   1 DOC id=d            (children)
//   2   P                 (children)
//   3     text "Hi there"
//   4   SDATA name=amp
//   5   IMG, a leaf holding "AB"
//
// .tag: magic (12), "DOC" at 12, "DOC,P" at 15, "DOC,P,#PCDATA" at 20,
// "DOC,#SDATA" at 33, "DOC,IMG" at 43.
// .dat: magic (12), "id=d" at 12, "Hi there" at 16, "name=amp" at 24, "AB" at 32.
const char tagFile[] = "#EDIR TAGS#\nDOCDOC,PDOC,P,#PCDATADOC,#SDATADOC,IMG";
const char datFile[] = "#EDIR DATA#\nid=dHi therename=ampAB";

struct Record {
  uint32_t next, data, tagWord, counter;
  uint16_t prev, parent, dataLength, tagLength;
};
// tagWord: flags in the high byte (bit 25 children, 26 leaf, 27 text, 30
// entity reference), tag offset in the low 24 bits.
const Record records[] = {
    {0, 12, 0x02000000u | 12, 1, 0, 0, 4, 3},   // DOC: counter 1 (first DOC)
    {4, 16, 0x02000000u | 15, 1, 0, 1, 0, 5},   // P: no attributes
    {0, 16, 0x0C000000u | 20, 1, 0, 1, 8, 13},  // text: first word 1
    {5, 24, 0x40000000u | 33, 1, 2, 3, 8, 10},  // SDATA: counter 1
    {0, 32, 0x04000000u | 43, 3, 1, 4, 2, 7},   // IMG: next word 3
};

std::string edrFile(uint32_t flags = 0, const std::vector<Record> &recs = {std::begin(records),
                                                                          std::end(records)}) {
  Bytes b;
  b.raw("#EDIR EDIR#\n").zeros(4);  // magic, NUL padded to 16
  b.raw("tiny").zeros(12);          // name
  b.w32(0x00020000);                // 32 version 2.0
  b.w32(0);                         // 36
  b.w32(0x0A0B0C0D);                // 40 kept in the handle
  b.w32(static_cast<uint32_t>(recs.size()));  // 44 nodes
  b.w32(24);                        // 48 record size
  b.w32(0).w32(0).w32(0);           // 52, 56, 60
  b.w32(3);                         // 64 revision
  b.w32(flags);                     // 68 flags
  b.w32(0);                         // 72
  b.zeros(44);                      // 76 eleven words
  EXPECT_EQ(b.s.size(), 120u);
  b.zeros(24);                      // record 0: no node
  for (const Record &r : recs)
    b.w32(r.next).w32(r.data).w32(r.tagWord).w32(r.counter).w16(r.prev).w16(r.parent).w16(r.dataLength).w16(r.tagLength);
  return b.s;
}

// Table of contents: DOC at level 1 over two entries, P at level 2.
std::string tdrFile(int entrySize, uint32_t version = 0x00010000) {
  Bytes b;
  b.raw("#EDIR TDIR#\n").zeros(4);
  b.w32(version).w32(static_cast<uint32_t>(entrySize)).w32(0);
  if (entrySize == 8) {
    b.w32(1).w32(0x01000002);
    b.w32(2).w32(0x02000001);
  } else {
    b.w32(1).raw(std::string("\x01\x02", 2));
    b.w32(2).raw(std::string("\x02\x01", 2));
  }
  return b.s;
}

class Layout : public etkit::BookTest {
 protected:
  // Writes the hand-made files of "tiny" (edr content given).
  void writeTiny(const std::string &edr, const std::string &dat = datFile) {
    tmp.write("coll/books/tiny/zop/tiny.edr", edr);
    tmp.write("coll/books/tiny/zop/tiny.dat", dat);
    tmp.write("coll/books/tiny/zop/tiny.tag", tagFile);
    tmp.write("coll/books/tiny/zop/contents.tdr", tdrFile(6));
  }
  BookHandle *openTiny() {
    BookHandle *h = ETopen(coll().c_str(), "tiny");
    EXPECT_NE(h, nullptr);
    return h;
  }
};

struct NodeWant {
  eid node;
  int type;
  const char *qtag;
  eid parent, firstChild, next, prev;
  long counter;     // ETgcNumber
  long word;        // ETwordNumber
  const char *attrs;  // null: none
  const char *text;   // null: none
};
const NodeWant tinyNodes[] = {
    {1, ET_ELEMENT, "DOC", 0, 2, 0, 0, 1, 1, "id=d", nullptr},
    {2, ET_ELEMENT, "DOC,P", 1, 3, 4, 0, 1, 1, nullptr, nullptr},
    {3, ET_TEXT, "DOC,P,#PCDATA", 2, 0, 0, 0, 1, 1, nullptr, "Hi there"},
    {4, ET_SDATA, "DOC,#SDATA", 1, 0, 5, 2, 1, 3, "name=amp", nullptr},  // the word of leaf 5
    {5, ET_OTHER_LEAF, "DOC,IMG", 1, 0, 0, 4, 1, 3, nullptr, nullptr},
};

void expectTiny(BookHandle *h) {
  for (const NodeWant &w : tinyNodes) {
    SCOPED_TRACE(w.node);
    EXPECT_EQ(ETtype(h, w.node), w.type);
    EXPECT_STREQ(ETqtag(h, w.node), w.qtag);
    EXPECT_EQ(ETparent(h, w.node), w.parent);
    EXPECT_EQ(ETfirstChild(h, w.node), w.firstChild);
    EXPECT_EQ(ETnextSibling(h, w.node), w.next);
    EXPECT_EQ(ETprevSibling(h, w.node), w.prev);
    EXPECT_EQ(ETgcNumber(h, w.node), w.counter);
    EXPECT_EQ(ETwordNumber(h, w.node), w.word);
    const char *a = ETattrs(h, w.node);
    if (w.attrs) {
      EXPECT_STREQ(a, w.attrs);
    } else {
      EXPECT_EQ(a, nullptr);
    }
    const char *t = ETtext(h, w.node);
    if (w.text) {
      EXPECT_STREQ(t, w.text);
    } else {
      EXPECT_EQ(t, nullptr);
    }
  }
}

TEST_F(Layout, HandMadeBookReadsBack) {
  writeTiny(edrFile());
  BookHandle *h = openTiny();
  ASSERT_NE(h, nullptr);
  expectTiny(h);
  EXPECT_EQ(ETrevision(h, 0), 3);
  EXPECT_EQ(ETflags(h, 0), 0);
  EXPECT_STREQ(ETheaderName(h, 0), "tiny");
  EXPECT_EQ(ETsubtreeSize(h, 1), 5);
  EXPECT_EQ(ETsubtreeSize(h, 2), 2);
  long off = 0, len = 0;
  EXPECT_NE(ETdataLocation(h, 5, &off, &len), nullptr);
  EXPECT_EQ(off, 32);
  EXPECT_EQ(len, 2);
  EXPECT_EQ(ETwordCount(h, 3), 2);
  char buf[64];
  EXPECT_STREQ(ETstartTag(h, 4, buf, sizeof buf), "&amp;");
  // The table of contents, 6-byte entries.
  ASSERT_EQ(ETopenToc(h, "contents"), 1);
  EXPECT_EQ(ETtocCount(h), 2);
  eid node = 0;
  int level = 0;
  long count = 0;
  ASSERT_EQ(ETtocEntry(h, 0, &node, &level, &count), 1);
  EXPECT_EQ(node, 1u);
  EXPECT_EQ(level, 1);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(ETtocEntry(h, 1, &node, &level, &count), 1);
  EXPECT_EQ(node, 2u);
  EXPECT_EQ(level, 2);
  EXPECT_EQ(count, 1);
  ETclose(h);
}

// The table-of-contents header and both entry sizes by hand; a blank-padded
// magic is still the magic.
TEST_F(Layout, TocEntriesByHand) {
  writeTiny(edrFile());
  std::string blankPadded = tdrFile(6);
  blankPadded.replace(12, 4, "    ");
  struct Case {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"six", tdrFile(6)},
      {"eight", tdrFile(8, 0x00010003)},
      {"zero", tdrFile(0, 0x00010001)},
      {"blanks", blankPadded},
  };
  BookHandle *h = openTiny();
  ASSERT_NE(h, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    tmp.write(std::string("coll/books/tiny/zop/") + c.name + ".tdr", c.bytes);
    ASSERT_EQ(ETopenToc(h, c.name), 1);
    EXPECT_EQ(ETtocCount(h), 2);
    std::vector<std::string> got;
    ETtocSeek(h, 0);
    long i;
    eid node;
    int level;
    long count;
    while (ETtocNext(h, &i, &node, &level, &count))
      got.push_back(std::to_string(i) + ":" + std::to_string(node) + "/" + std::to_string(level) +
                    "/" + std::to_string(count));
    EXPECT_EQ(got, (std::vector<std::string>{"0:1/1/2", "1:2/2/1"}));
  }
  ETclose(h);
}

// The wide parent and previous-sibling forms written by hand into the same
// tree: the relations must not change.
TEST_F(Layout, WideFormsByHand) {
  constexpr uint32_t PARENT_ABSOLUTE = 1u << 24, PARENT_WIDE = 1u << 28, PREV_WIDE = 1u << 29;
  struct Case {
    const char *name;
    std::vector<Record> recs;
  };
  std::vector<Case> cases;
  {
    // SDATA 4 holds its parent absolute: low half 1 here, high half 0 in
    // the parent field of its next sibling 5, which takes the parent of
    // its previous sibling.
    std::vector<Record> r(std::begin(records), std::end(records));
    r[3].tagWord |= PARENT_WIDE | PARENT_ABSOLUTE;
    r[3].parent = 1;
    r[4].tagWord |= PARENT_WIDE;
    r[4].parent = 0;
    cases.push_back({"absolute", r});
  }
  {
    // 4 and 5 both take the parent of their previous sibling; the fields
    // hold nothing that a distance reading could use.
    std::vector<Record> r(std::begin(records), std::end(records));
    r[3].tagWord |= PARENT_WIDE;
    r[3].parent = 0x7777;
    r[4].tagWord |= PARENT_WIDE;
    r[4].parent = 0x7777;
    cases.push_back({"chained", r});
  }
  {
    // The previous sibling of 5 held as the low 16 bits of its number (4),
    // not as a distance (1).
    std::vector<Record> r(std::begin(records), std::end(records));
    r[4].tagWord |= PREV_WIDE;
    r[4].prev = 4;
    cases.push_back({"widePrevious", r});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    writeTiny(edrFile(0, c.recs));
    BookHandle *h = openTiny();
    ASSERT_NE(h, nullptr);
    expectTiny(h);
    ETclose(h);
  }
}

// Header flags: bit 0 Huffman-coded text, bit 3 two bytes a character.
TEST_F(Layout, HeaderFlagsByHand) {
  // The coded text goes after the plain data; record 3 points at it.
  unsigned char coded[64];
  int n = UTLhuffmanEncode("Hi there", coded, sizeof coded);
  ASSERT_GT(n, 0);
  std::vector<Record> r(std::begin(records), std::end(records));
  r[2].data = 34;
  r[2].dataLength = static_cast<uint16_t>(n);
  std::string dat = std::string(datFile) + std::string(reinterpret_cast<char *>(coded), static_cast<size_t>(n));
  struct Case {
    uint32_t flags;
    const char *text;
    int width;
  } cases[] = {
      {1, "Hi there", 1},
      {9, "Hi there", 2},
      {0, nullptr, 1},  // without bit 0 the coded bytes are not decoded
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags);
    writeTiny(edrFile(c.flags, r), dat);
    BookHandle *h = openTiny();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ETflags(h, 0), static_cast<long>(c.flags));
    EXPECT_EQ(ETcharWidth(h, 0), c.width);
    const char *t = ETtext(h, 3);
    ASSERT_NE(t, nullptr);
    if (c.text)
      EXPECT_STREQ(t, c.text);
    else
      EXPECT_STRNE(t, "Hi there");
    ETclose(h);
  }
}

// The writer lays the same book out byte for byte as the hand-made files.
TEST_F(Layout, WriterBytesMatchTheHandMadeFiles) {
  bookkit::Book b("tiny");
  int root = b.element(-1, "DOC", "id=d");
  int p = b.element(root, "P");
  b.text(p, "Hi there");
  b.sdata(root, "amp");
  b.leaf(root, "IMG", "AB");
  b.toc("contents", root, 1);
  b.toc("contents", p, 2);
  bookkit::Options o;
  o.revision = 3;
  o.reserved[0] = 0x0A0B0C0D;
  std::string error;
  ASSERT_TRUE(b.write(dir("tiny"), o, &error)) << error;
  struct Case {
    const char *file;
    std::string want;
  } cases[] = {
      {"tiny.edr", edrFile()},
      {"tiny.dat", datFile},
      {"tiny.tag", tagFile},
      {"contents.tdr", tdrFile(6)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    std::string got = kit::readFile(dir("tiny") + "/" + c.file);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); i++)
      ASSERT_EQ(static_cast<unsigned char>(got[i]), static_cast<unsigned char>(c.want[i]))
          << "byte " << i;
  }
  // A level that 8 bits cannot hold is refused, not wrapped.
  b.toc("deep", p, 300);
  EXPECT_FALSE(b.write(dir("tiny"), o, &error));
}

}  // namespace
