/*
** et_wide_test.cpp
** Books of more than 65,536 nodes: the wide parent and sibling encodings.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "etkit.h"

namespace {

class Wide : public etkit::BookTest {};

// DOC 1; F 2 with 65,533 children (3..65535); A 65536 (low half 0) with
// 70,000 children; then B, C and D, far from DOC and from one another.
TEST_F(Wide, FarParentsAndSiblings) {
  bookkit::Book b("wide");
  int root = b.element(-1, "DOC");
  int f = b.element(root, "F");
  for (int i = 0; i < 65533; i++) b.element(f, "X");
  int a = b.element(root, "A");
  for (int i = 0; i < 70000; i++) b.element(a, "Y");
  int bb = b.element(root, "B");
  int c = b.element(root, "C");
  b.text(c, "inside C");
  int d = b.element(root, "D");
  BookHandle *h = writeAndOpen(b);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(b.numberOf(a), 65536u);
  eid eb = b.numberOf(bb), ec = b.numberOf(c), ed = b.numberOf(d);
  ASSERT_GT(eb - b.numberOf(a), 65536u);
  struct Case {
    eid node, parent, prev, next;
  } cases[] = {
      {eb, 1, 65536, ec},
      {ec, 1, eb, ed},
      {ed, 1, ec, 0},
      {65536, 1, 2, eb},
      {ec + 1, ec, 0, 0},
      {65537, 65536, 0, 65538},
      {eb - 1, 65536, eb - 2, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.node);
    EXPECT_EQ(ETparent(h, k.node), k.parent);
    EXPECT_EQ(ETprevSibling(h, k.node), k.prev);
    EXPECT_EQ(ETnextSibling(h, k.node), k.next);
  }
  EXPECT_EQ(ETlastChild(h, 1), ed);
  EXPECT_EQ(ETnthChild(h, 1, -2), ec);
  EXPECT_EQ(ETsiblingIndex(h, ed, 0), 5);
  EXPECT_EQ(ETsubtreeSize(h, 65536), 70001);
  EXPECT_EQ(ETnextOutside(h, 1, eb - 1), eb);
  EXPECT_STREQ(ETtext(h, ec + 1), "inside C");
  // A backward walk over the top level crosses every far link.
  ElementWalker *w = ETgenNew(h, 1, ed, ET_LEAVE, -1, 0);
  std::vector<eid> seen;
  eid e;
  int state;
  while (ETgenNext(w, &e, &state)) seen.push_back(e);
  ETgenDestroy(w);
  EXPECT_EQ(seen, (std::vector<eid>{ed, ec, eb, 65536, 2, 1}));
  ETclose(h);
}

// Tens of thousands of far siblings that all take their parent from the
// previous sibling: the chain is followed without recursion.
TEST_F(Wide, LongParentChains) {
  bookkit::Book b("chain");
  int root = b.element(-1, "DOC");
  int g = b.element(root, "G");
  for (int i = 0; i < 65536; i++) b.element(g, "X");
  std::vector<int> far;
  for (int i = 0; i < 40000; i++) far.push_back(b.element(root, "S"));
  bookkit::Options o;
  o.pairWideParents = false;
  o.forceWideSibling = true;
  BookHandle *h = writeAndOpen(b, o);
  ASSERT_NE(h, nullptr);
  for (int i : {39999, 20000, 0, 39998, 1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ETparent(h, b.numberOf(far[i])), 1u);
    EXPECT_EQ(ETprevSibling(h, b.numberOf(far[i])), i ? b.numberOf(far[i - 1]) : 2u);
  }
  EXPECT_EQ(ETsiblingIndex(h, b.numberOf(far[39999]), 1), 40000);
  ETclose(h);
}

}  // namespace
