/*
** et_tree_test.cpp
** Element tree on writer-made books: relations, tags, content, words, locators.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "etkit.h"
#include "os.h"
#include "str.h"

using bookkit::Options;
using etkit::Sample;

namespace {

// Every encoding the writer can choose must read back as the same tree.
struct Variant {
  const char *name;
  // Each flag is copied into the writer option it stands for. The pair flag is off only in
  // wideParentChained, which otherwise asks for the same encoding as wideParent.
  bool compress, wideParent, wideSibling, pair;
};
const Variant variants[] = {
    {"plain", false, false, false, true},
    {"compressed", true, false, false, true},
    {"wideParent", false, true, false, true},
    {"wideParentChained", false, true, false, false},
    {"wideSibling", false, false, true, true},
    {"allWide", true, true, true, true},
};

// Each TEST_P below runs once for every entry of variants, with that entry returned by GetParam().
class Relations : public etkit::BookTest, public ::testing::WithParamInterface<Variant> {};

// The writer's own tree is the reference: the same book is written in the chosen encoding, opened
// through the reader, and every relation compared node by node.
TEST_P(Relations, MatchTheWrittenTree) {
  Sample s;
  Options o;
  o.compress = GetParam().compress;
  o.forceWideParent = GetParam().wideParent;
  o.forceWideSibling = GetParam().wideSibling;
  o.pairWideParents = GetParam().pair;
  BookHandle *h = writeAndOpen(s.book, o);
  ASSERT_NE(h, nullptr);
  const bookkit::Book &b = s.book;
  ASSERT_EQ(ETsubtreeSize(h, 1), static_cast<long>(b.nodeCount()));
  // The loop runs over the writer's node indexes, which start at 0. numberOf turns an index into
  // the eid that the reader uses.
  for (int node = 0; node < b.size(); node++) {
    SCOPED_TRACE(node);
    eid e = b.numberOf(node);
    // The previous sibling is found by walking from the parent's first child up to the node. It
    // stays -1 for a first child and for the root, and numberOf has to turn such a negative index
    // into 0, the reader's "none".
    int prev = -1;
    if (b.parent(node) >= 0)
      for (int c = b.firstChild(b.parent(node)); c != node; c = b.nextSibling(c)) prev = c;
    EXPECT_EQ(ETparent(h, e), b.numberOf(b.parent(node)));
    EXPECT_EQ(ETfirstChild(h, e), b.numberOf(b.firstChild(node)));
    EXPECT_EQ(ETnextSibling(h, e), b.numberOf(b.nextSibling(node)));
    EXPECT_EQ(ETprevSibling(h, e), b.numberOf(prev));
    // Indexed by the numeric value of the writer's Kind, so the order here must follow the order
    // of that enumeration.
    const int types[] = {ET_ELEMENT, ET_TEXT, ET_SDATA, ET_ENTITY, ET_OTHER_LEAF};
    EXPECT_EQ(ETtype(h, e), types[static_cast<int>(b.kind(node))]);
    EXPECT_STREQ(ETtag(h, e), b.tag(node).c_str());
    if (b.kind(node) == bookkit::Kind::Text) {
      EXPECT_STREQ(ETtext(h, e), b.payload(node).c_str());
    }
    if (b.kind(node) == bookkit::Kind::Element) {
      const char *a = ETattrs(h, e);
      // The reader returns null for an element without attributes while the writer holds an empty
      // string, so null is folded to empty before comparing.
      EXPECT_EQ(a ? std::string(a) : std::string(), b.payload(node));
    }
  }
  // Pre-order steps visit 1..N forwards and backwards.
  eid e = 1, count = 1;
  while ((e = ETnext(h, e)) != 0) EXPECT_EQ(e, ++count);
  // The loop above checks only the steps it takes. A walk that ends too early is caught here.
  EXPECT_EQ(count, b.nodeCount());
  // Stops at 2, because node 1 has no node before it.
  for (eid back = b.nodeCount(); back > 1; back--) EXPECT_EQ(ETprevious(h, back), back - 1);
  ETclose(h);
}

INSTANTIATE_TEST_SUITE_P(Encodings, Relations, ::testing::ValuesIn(variants),
                         [](const ::testing::TestParamInfo<Variant> &p) {
                           // Googletest needs suffixes that are unique and free of blanks and
                           // punctuation, so new entries in variants must be named accordingly.
                           return std::string(p.param.name);
                         });

class Tree : public etkit::BookTest {
 protected:
  // Writes and opens a fresh copy of the sample for each test. A fatal failure here keeps the test
  // body from running, so the tests can use h without checking it.
  void SetUp() override {
    etkit::BookTest::SetUp();
    h = writeAndOpen(s.book);
    ASSERT_NE(h, nullptr);
  }
  void TearDown() override { ETclose(h); }
  // Holds the writer's indexes of the sample nodes. Its n() gives the eid for an index, and 0 for
  // -1, which is how the tables below express "no node".
  Sample s;
  BookHandle *h = nullptr;
};

TEST_F(Tree, ChildSelection) {
  // Children count from 1 at the front and from -1 at the back. With three items in the list, 3
  // and -1 both give item3, -3 gives item1, and 0, 4 and -4 give nothing.
  struct Case {
    int parent;
    int n;
    int want;  // writer node, -1 none
  } cases[] = {
      {s.list, 0, -1},     {s.list, 1, s.item1},  {s.list, 3, s.item3}, {s.list, 4, -1},
      {s.list, -1, s.item3}, {s.list, -3, s.item1}, {s.list, -4, -1},   {s.root, -1, s.obj},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ETnthChild(h, s.n(c.parent), c.n), s.n(c.want)) << c.parent << " " << c.n;
  EXPECT_EQ(ETlastChild(h, s.n(s.list)), s.n(s.item3));
  // Tag names match without regard to case, and n counts only children with that tag. In the first
  // section PARA 2 is therefore p2, although p2 is the third child.
  EXPECT_EQ(ETnthChildWithTag(h, s.n(s.root), "sect", 2), s.n(s.s2));
  EXPECT_EQ(ETnthChildWithTag(h, s.n(s.root), "SECT", 3), 0u);
  EXPECT_EQ(ETnthChildWithTag(h, s.n(s.s1), "PARA", 2), s.n(s.p2));
  EXPECT_EQ(ETchildWithAttr(h, s.n(s.root), "ID", "s2"), s.n(s.s2));
  EXPECT_EQ(ETchildWithAttr(h, s.n(s.root), "role", "x"), s.n(s.s2));
  EXPECT_EQ(ETchildWithAttr(h, s.n(s.root), "id", "S2"), 0u);  // values compare exactly
  // A null name accepts the value under any attribute: "x" is found although it belongs to role,
  // the second attribute of s2.
  EXPECT_EQ(ETchildWithAttr(h, s.n(s.root), nullptr, "x"), s.n(s.s2));
  EXPECT_EQ(ETchildWithAttr(h, s.n(s.root), nullptr, "nothing"), 0u);
}

TEST_F(Tree, SiblingIndexAncestorsAndPaths) {
  // With 0 as last argument all siblings count, with 1 only those of the same tag. The index
  // starts at 1, so the root's 0 means it has no siblings to be counted among.
  EXPECT_EQ(ETsiblingIndex(h, s.n(s.p2), 0), 3);
  EXPECT_EQ(ETsiblingIndex(h, s.n(s.p2), 1), 2);  // one of its two earlier siblings is a PARA
  EXPECT_EQ(ETsiblingIndex(h, 1, 0), 0);
  EXPECT_EQ(ETsiblingIndex(h, s.n(s.s2), 1), 2);
  EXPECT_EQ(ETancestorWithTag(h, s.n(s.item2), "sect"), s.n(s.s2));
  EXPECT_EQ(ETancestorWithTag(h, s.n(s.s2), "SECT"), 0u);  // proper ancestors only
  // Unlike the tag search above, this one may return the node itself: a text gives its enclosing
  // element, an element gives itself.
  EXPECT_EQ(ETelementAncestor(h, s.n(s.p1text)), s.n(s.p1));
  EXPECT_EQ(ETelementAncestor(h, s.n(s.p1)), s.n(s.p1));
  EXPECT_EQ(ETfindPath(h, 1, "SECT,TITLE"), s.n(s.s1title));
  EXPECT_EQ(ETfindPath(h, 1, "book,sect,para"), 0u);  // steps are children of the node
  // All three items fit this path, and the first in order is the one returned.
  EXPECT_EQ(ETfindPath(h, s.n(s.s2), "LIST,ITEM"), s.n(s.item1));
  EXPECT_EQ(ETfindPath(h, s.n(s.s2), "list"), s.n(s.list));  // the tail of "BOOK,SECT,LIST"
  EXPECT_EQ(ETfindPath(h, s.n(s.s2), "IST"), 0u);            // only whole names
  EXPECT_EQ(ETfindPath(h, s.n(s.s2), "SECT,LIST"), 0u);      // every name is one step down
  EXPECT_EQ(ETinSubtree(h, s.n(s.item3), s.n(s.s2)), 1);
  EXPECT_EQ(ETinSubtree(h, s.n(s.obj), s.n(s.s2)), 0);
  EXPECT_EQ(ETinSubtree(h, s.n(s.s2), s.n(s.list)), 0);
  EXPECT_EQ(ETlastDescendant(h, s.n(s.s1)), s.n(s.p2tail));
  // Gives the node that follows the third argument, but only while it lies inside the second.
  // After p2tail comes s2, which is outside s1 and so gives 0, yet inside the root.
  EXPECT_EQ(ETnextOutside(h, s.n(s.s1), s.n(s.p2tail)), 0u);
  EXPECT_EQ(ETnextOutside(h, 1, s.n(s.p2tail)), s.n(s.s2));
  // Tag questions leave the caller's qualified tag where it is.
  const char *q = ETqtag(h, s.n(s.item2));
  EXPECT_EQ(ETsiblingIndex(h, s.n(s.p2), 1), 2);
  EXPECT_EQ(ETfindPath(h, 1, "SECT,TITLE"), s.n(s.s1title));
  EXPECT_EQ(ETancestorWithTag(h, s.n(s.item2), "SECT"), s.n(s.s2));
  EXPECT_EQ(ETnthChildWithTag(h, 1, "SECT", 1), s.n(s.s1));
  EXPECT_EQ(ETtype(h, s.n(s.mdash)), ET_SDATA);
  // The pointer was taken before the calls above, which look at the tags of other nodes. If they
  // decoded into the same storage, another tag would show here.
  EXPECT_STREQ(q, "BOOK,SECT,LIST,ITEM");
}

TEST_F(Tree, TagsAndMarkup) {
  EXPECT_STREQ(ETqtag(h, s.n(s.p1)), "BOOK,SECT,PARA");
  EXPECT_STREQ(ETqtag(h, s.n(s.p1text)), "BOOK,SECT,PARA,#PCDATA");
  // Node 0, and below a number past the last node, give an empty string and not null, so the
  // result can be used as a string directly.
  EXPECT_STREQ(ETqtag(h, 0), "");
  EXPECT_STREQ(ETtag(h, s.n(s.mdash)), "#SDATA");
  EXPECT_STREQ(ETqtag(h, s.book.nodeCount() + 1), "");
  // Only elements have an end tag. An SDATA node starts as an entity reference, a text has no
  // markup at all, and another leaf has a start tag alone.
  struct Case {
    int node;
    const char *start, *name, *end;
  } cases[] = {
      {s.s2, "<SECT id=s2 role=x>", "<SECT>", "</SECT>"},
      {s.p1, "<PARA>", "<PARA>", "</PARA>"},
      {s.mdash, "&mdash;", "<#SDATA>", ""},
      {s.p1text, "", "", ""},
      {s.obj, "<OBJ>", "<OBJ>", ""},
  };
  char buf[80];
  for (const Case &c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_STREQ(ETstartTag(h, s.n(c.node), buf, sizeof buf), c.start);
    EXPECT_STREQ(ETstartTagName(h, s.n(c.node), buf, sizeof buf), c.name);
    EXPECT_STREQ(ETendTag(h, s.n(c.node), buf, sizeof buf), c.end);
  }
  // The size includes the terminating NUL: 6 bytes leave room for five characters, and the rest of
  // the tag is dropped.
  EXPECT_STREQ(ETstartTag(h, s.n(s.s2), buf, 6), "<SECT");
  // The last argument picks the form, 0 for the reference and 1 for the bracketed name. A node
  // that is no entity gives an empty string in the buffer.
  EXPECT_STREQ(ETentityText(h, s.n(s.mdash), buf, sizeof buf, 0), "&mdash;");
  EXPECT_STREQ(ETentityText(h, s.n(s.mdash), buf, sizeof buf, 1), "[mdash]");
  EXPECT_STREQ(ETentityText(h, s.n(s.p1), buf, sizeof buf, 1), "");
  EXPECT_STREQ(ETdoctype(h), "manual");
}

TEST_F(Tree, AttributesAndData) {
  char name[64], value[64];
  EXPECT_EQ(ETattrCount(h, s.n(s.s2)), 2);
  // Attributes count from 1. The one size passed covers both buffers, so name and value must be
  // equally long.
  ASSERT_NE(ETattrAt(h, s.n(s.s2), 2, name, value, sizeof name), nullptr);
  EXPECT_STREQ(name, "role");
  EXPECT_STREQ(value, "x");
  // The map folds case in the attribute name only. With a null map the name must match exactly, so
  // ROLE misses role.
  EXPECT_STREQ(ETgetAttr(h, s.n(s.s2), "ROLE", value, sizeof value, STRupperMap), "x");
  EXPECT_EQ(ETgetAttr(h, s.n(s.s2), "ROLE", value, sizeof value, nullptr), nullptr);
  EXPECT_EQ(ETattrs(h, s.n(s.p1)), nullptr);
  EXPECT_EQ(ETattrs(h, s.n(s.p1text)), nullptr);
  EXPECT_EQ(ETtext(h, s.n(s.p1)), nullptr);
  // Leaves carry their data; elements none.
  long off = 0, len = 0;
  EXPECT_NE(ETdataLocation(h, s.n(s.obj), &off, &len), nullptr);
  EXPECT_EQ(len, 5);
  EXPECT_EQ(ETdataLength(h, s.n(s.p1text)), 26);
  // For an element the length is set to -1, replacing the 5 left by the call above.
  EXPECT_EQ(ETdataLocation(h, s.n(s.p1), &off, &len), nullptr);
  EXPECT_EQ(len, -1);
  EXPECT_EQ(ETinlineData(h, 1, &off, &len), nullptr);  // the first child is no object
  // Distances over the data: the first section spans its texts exactly.
  long s1Extent = ETdataDistance(h, s.n(s.s1), s.n(s.s2));
  EXPECT_EQ(s1Extent, 5 + 5 + 26 + 11 + 10 + 8);  // "id=s1", texts, the SDATA's "name=mdash"
  // The extent is 65. PARA p1 begins after "id=s1" and "Intro", so at 10 of 65. From p1 to p2 are
  // the 26 characters of its text, which is 26 of 65 in the section but the whole of p1 itself.
  EXPECT_DOUBLE_EQ(ETpositionFraction(h, s.n(s.s1), s.n(s.p1)), 10.0 / s1Extent);
  EXPECT_DOUBLE_EQ(ETdataFraction(h, s.n(s.s1), s.n(s.p1), s.n(s.p2)), 26.0 / s1Extent);
  EXPECT_DOUBLE_EQ(ETdataFraction(h, s.n(s.p1), s.n(s.p1), s.n(s.p2)), 1.0);
}

TEST_F(Tree, CountersAndWordNumbers) {
  EXPECT_EQ(ETgcNumber(h, s.n(s.s2)), 2);    // second SECT
  EXPECT_EQ(ETgcNumber(h, s.n(s.item3)), 3);
  EXPECT_EQ(ETgcNumber(h, s.n(s.p1text)), 1);
  // Only a text has a word count; other nodes give -1. Their word number is that of the next word
  // in reading order, so mdash shares 11 with the text after it, and obj, after the last word 16,
  // gives 17.
  struct Case {
    int node;
    long first, words;
  } cases[] = {
      // "The Manual" 1-2, "Intro" 3, "Hello world, this is text." 4-8,
      // "Second para" 9-10, "tail end" 11-12, "More" 13, one two three 14-16.
      {s.root, 1, -1}, {s.s1, 3, -1},  {s.p1text, 4, 5},  {s.p2text, 9, 2},
      {s.mdash, 11, -1}, {s.p2tail, 11, 2}, {s.item3, 16, -1}, {s.obj, 17, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.node);
    EXPECT_EQ(ETwordNumber(h, s.n(c.node)), c.first);
    EXPECT_EQ(ETwordCount(h, s.n(c.node)), c.words);
  }
}

TEST_F(Tree, LocateWord) {
  // Here n counts from 1 within top, and index counts within the text node found. Offsets are
  // inclusive and leave punctuation out: word 3 of s1 is "world" at 6 to 10, without its comma.
  // The section holds ten words, so word 11 must fail and not run on into "More".
  struct Case {
    int top;
    long n;
    int node;  // -1: not found
    long index, start, end;
  } cases[] = {
      {s.s1, 1, s.s1titleText, 1, 0, 4},  {s.s1, 2, s.p1text, 1, 0, 4},
      {s.s1, 3, s.p1text, 2, 6, 10},  {s.s1, 6, s.p1text, 5, 21, 24},
      {s.s1, 7, s.p2text, 1, 0, 5},   {s.s1, 10, s.p2tail, 2, 5, 7},
      {s.s1, 11, -1, 0, 0, 0},        {s.p2, 3, s.p2tail, 1, 0, 3},
      {s.root, 16, s.item3text, 1, 0, 4}, {s.root, 17, -1, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.top << " word " << c.n);
    eid node = 0;
    // The -9 cannot be a real offset, so an output that is left unwritten does not pass for 0.
    long index = 0, start = -9, end = -9;
    long r = ETlocateWord(h, s.n(c.top), c.n, &node, &index, &start, 0);
    if (c.node < 0) {
      EXPECT_EQ(r, -1);
      continue;
    }
    EXPECT_EQ(r, c.index);
    EXPECT_EQ(node, s.n(c.node));
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(start, c.start);
    // The last argument selects the end of the word where the call above asked for its start.
    // Outputs that are not wanted may be null.
    ETlocateWord(h, s.n(c.top), c.n, nullptr, nullptr, &end, 1);
    EXPECT_EQ(end, c.end);
  }
}

TEST_F(Tree, Locators) {
  // A failing step gives up its whole keyword: "PATH 2/9" returns to the root, not to the s1
  // reached by the 2. Keywords such as ID or UNKNOWN are passed over with their argument. If "ID
  // s1" moved, the PATH 1 after it would give s1title and not the book's title.
  struct Case {
    int start;
    const char *locator;
    int want;
  } cases[] = {
      {s.root, "", s.root},
      {s.root, "PATH 2/1", s.s1title},
      {s.root, "path 3/2/-1", s.item3},
      {s.list, "PATH 9", s.list},  // a step that finds nothing stays
      {s.root, "PATH 2/9", s.root},
      {s.root, "TPATH SECT=2/LIST=1/ITEM=2", s.item2},
      {s.root, "HREF ROLE=x", s.s2},
      {s.root, "HREF id=s1/nosuch=1", s.root},
      {s.root, "REF s2 PATH 1", s.s2title},
      {s.root, "ID s1 PATTERN x TOKENS 3 BYTES 4 PATH 1", s.title},
      {s.root, "UNKNOWN 4 PATH 4", s.obj},
      {s.root, "PATH", s.root},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ETteiLocate(h, s.n(c.start), c.locator), s.n(c.want)) << c.locator;
}

TEST_F(Tree, SubtreeTextAndSgml) {
  // The string belongs to the caller and is released with OSfree, as are the results of ETcontent
  // and ETsubtreeText.
  char *sgml = ETsgml(h, s.n(s.s1), 1000);
  ASSERT_NE(sgml, nullptr);
  EXPECT_STREQ(sgml,
               "<SECT id=s1><TITLE>Intro</TITLE>\n\n"
               "<PARA>Hello world, this is text.</PARA>\n\n"
               "<PARA>Second para\n\ntail end</PARA>\n</SECT>\n");
  OSfree(sgml);
  char *content = ETcontent(h, s.n(s.s1), 1000);
  ASSERT_NE(content, nullptr);
  // Separators are blanks here where the marked-up form has newlines. The SDATA adds no text but
  // leaves a separator on both sides, hence the two blanks before "tail".
  EXPECT_STREQ(content, "Intro Hello world, this is text. Second para  tail end");
  OSfree(content);
  // A limit of 0 has no room even for the NUL and gives null. A limit of 1 holds just the NUL and
  // gives an empty string that still has to be freed.
  EXPECT_EQ(ETsubtreeText(h, s.n(s.s1), 0, 0), nullptr);
  char *empty = ETsubtreeText(h, s.n(s.s1), 1, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  OSfree(empty);
}

TEST_F(Tree, SubtreeTextCutsAtWordBoundaries) {
  // max includes the NUL. With 16, fifteen characters would end in "wor", so the text falls back
  // to the blank after "Hello". With 26, only the final period is lost, and no word is broken.
  struct Case {
    int node;
    int max;
    const char *want;
  } cases[] = {
      {s.s1, 20, "Intro\nHello world, "},      // "this" would be cut inside
      {s.s1, 16, "Intro\nHello "},
      {s.p1, 27, "Hello world, this is text."},  // exactly fits: nothing lost
      {s.p1, 26, "Hello world, this is text"},  // the cut falls after a whole word
      {s.p1, 25, "Hello world, this is "},
      {s.p2, 12, "Second para"},                 // the cut falls on the separator
  };
  for (const Case &c : cases) {
    char *t = ETsubtreeText(h, s.n(c.node), c.max, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, c.want) << c.max;
    EXPECT_LE(std::strlen(t), static_cast<size_t>(c.max - 1));
    OSfree(t);
  }
}

// Long texts become several text nodes; compressed ones decode back.
TEST_F(Tree, LongTextsSplitAndCompress) {
  for (bool compress : {false, true}) {
    bookkit::Book b(compress ? "longz" : "long");
    int root = b.element(-1, "DOC");
    std::string text;
    // The numbering makes each word identify itself: counted from 1, word n reads "word" followed
    // by n - 1. The loop ends with 889 words, enough for the search for word 800 below.
    for (int i = 0; text.size() < 7000; i++) text += "word" + std::to_string(i) + " ";
    int t = b.text(root, text);
    Options o;
    o.compress = compress;
    BookHandle *lh = writeAndOpen(b, o);
    ASSERT_NE(lh, nullptr);
    std::string joined;
    int pieces = 0;
    for (eid c = ETfirstChild(lh, 1); c; c = ETnextSibling(lh, c), pieces++) {
      ASSERT_TRUE(ETisText(lh, c));
      EXPECT_LE(ETdataLength(lh, c), 2048);
      const char *piece = ETtext(lh, c);
      ASSERT_NE(piece, nullptr);
      joined += piece;
    }
    EXPECT_EQ(joined, text);
    EXPECT_GE(pieces, 3);
    // A split text has several eids, and numberOf gives the first of them, right after the root.
    EXPECT_EQ(b.numberOf(t), 2u);
    // Word numbers run on across the pieces.
    eid node = 0;
    long index = 0, off = 0;
    // EXPECT_EQ takes index by reference and compares after the call has returned, so the returned
    // value is checked against the index just written.
    EXPECT_EQ(ETlocateWord(lh, 1, 800, &node, &index, &off, 0), index);
    EXPECT_GT(node, 2u);
    const char *in = ETtext(lh, node);
    ASSERT_NE(in, nullptr);
    // The offset is relative to the piece that was found, not to the whole text.
    EXPECT_EQ(std::string(in).substr(static_cast<size_t>(off), 8), "word799 ");
    ETclose(lh);
  }
}

// A text without words shares its word number with the text after it.
TEST_F(Tree, LocateWordSkipsTextsWithoutWords) {
  bookkit::Book b("blank");
  int root = b.element(-1, "DOC");
  int e1 = b.element(root, "P");
  b.text(e1, "alpha");
  b.text(root, " \n ");
  int e2 = b.element(root, "P");
  int t2 = b.text(e2, "beta gamma");
  BookHandle *bh = writeAndOpen(b);
  ASSERT_NE(bh, nullptr);
  eid node = 0;
  long index = 0;
  // Word 2 is "beta". The blank text also carries word number 2, so a search that settled for the
  // first text with a fitting number would end there without a word.
  EXPECT_EQ(ETlocateWord(bh, 1, 2, &node, &index, nullptr, 0), 1);
  EXPECT_EQ(node, b.numberOf(t2));
  EXPECT_EQ(ETlocateWord(bh, 1, 3, &node, &index, nullptr, 0), 2);
  ETclose(bh);
}

TEST_F(Tree, PagesReloadAcrossTheirBoundary) {
  bookkit::Book b("pages");
  int root = b.element(-1, "DOC");
  std::vector<int> items;
  for (int i = 0; i < 300; i++) items.push_back(b.element(root, "I" + std::to_string(i)));
  BookHandle *bh = writeAndOpen(b);
  ASSERT_NE(bh, nullptr);
  for (int round = 0; round < 3; round++) {
    EXPECT_STREQ(ETtag(bh, 1), "DOC");
    // The numbers lie on both sides of 128 and 256, then jump back to 2 and on to the last node,
    // 301. Each round starts again at node 1, so records read earlier are asked for again after
    // distant ones.
    for (eid e : {127u, 128u, 255u, 256u, 2u, 301u}) {
      // The root is node 1 and I0 is node 2, so node e carries the tag I(e - 2).
      EXPECT_EQ(ETtag(bh, e), "I" + std::to_string(e - 2));
      EXPECT_EQ(ETparent(bh, e), 1u);
    }
  }
  EXPECT_EQ(ETpage(bh, 200, 1), 1);
  // After a request for the page of node 200, a node near the start must still read correctly.
  EXPECT_EQ(ETparent(bh, 2), 1u);
  EXPECT_STREQ(ETtag(bh, 2), "I0");
  EXPECT_EQ(ETtype(bh, 302), 0);  // beyond the node count
  ETclose(bh);
}

}  // namespace

namespace {

// Books with two-byte characters: every such character is a word of its
// own, and a word's last character is the second byte of its pair.
TEST_F(Tree, TwoByteCharacterWords) {
  bookkit::Book b("wide2");
  int root = b.element(-1, "DOC");
  // The bytes are "ab" at 0, two pairs at 3 and 5, and "cd" at 8: four words. The blank before
  // "cd" also ends the hex escape, which would otherwise take in c and d as digits.
  int t1 = b.text(root, "ab \xA4\xA2\xA4\xA4 cd");
  int t2 = b.text(root, "\xB0\xA1x");
  Options o;
  o.wideChars = true;
  BookHandle *wh = writeAndOpen(b, o);
  ASSERT_NE(wh, nullptr);
  EXPECT_EQ(ETcharWidth(wh, 0), 2);
  EXPECT_EQ(ETwordCount(wh, b.numberOf(t1)), 4);
  EXPECT_EQ(ETwordCount(wh, b.numberOf(t2)), 2);
  EXPECT_EQ(ETwordNumber(wh, b.numberOf(t2)), 5);
  // The end offset shows the width: a pair ends one byte after its start, as in 3 to 4, while the
  // single-byte "x" starts and ends at 2. Words 5 and 6 fall in the second text, whose index
  // starts again at 1.
  struct Case {
    long n;
    int node;
    long index, start, end;
  } cases[] = {
      {1, t1, 1, 0, 1}, {2, t1, 2, 3, 4}, {3, t1, 3, 5, 6},
      {4, t1, 4, 8, 9}, {5, t2, 1, 0, 1}, {6, t2, 2, 2, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.n);
    eid node = 0;
    long index = 0, start = -9, end = -9;
    EXPECT_EQ(ETlocateWord(wh, 1, c.n, &node, &index, &start, 0), c.index);
    EXPECT_EQ(node, b.numberOf(c.node));
    EXPECT_EQ(start, c.start);
    ETlocateWord(wh, 1, c.n, nullptr, nullptr, &end, 1);
    EXPECT_EQ(end, c.end);
  }
  // The two texts hold 4 + 2 words, so 7 is the first number past the end.
  EXPECT_EQ(ETlocateWord(wh, 1, 7, nullptr, nullptr, nullptr, 0), -1);
  ETclose(wh);
}

}  // namespace
