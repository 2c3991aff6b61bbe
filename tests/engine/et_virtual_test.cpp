/*
** et_virtual_test.cpp
** Virtual documents: numbering across sub-books, relations, content,
** tables of contents and failures that leave nothing open.
*/
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "etkit.h"
#include "str.h"

namespace {

// A book of 2 + 2 * sections nodes: BOOK, one PART, then SEC elements each
// holding a text. The PART and its sections are in the table of contents.
bookkit::Book makeBook(const std::string &name, int sections) {
  bookkit::Book b(name);
  int root = b.element(-1, "BOOK", bookkit::attr("doctype", "manual") + " " + bookkit::attr("name", name));
  int part = b.element(root, "PART", bookkit::attr("id", name));
  b.toc("toc", part, 1);
  for (int i = 1; i <= sections; i++) {
    int s = b.element(part, "SEC", bookkit::attr("n", std::to_string(i)));
    b.text(s, name + " section " + std::to_string(i));
    b.toc("toc", s, 2);
  }
  return b;
}

int openDescriptors() {
  int n = 0;
  DIR *d = opendir("/proc/self/fd");
  while (readdir(d)) n++;
  closedir(d);
  return n;
}

class VirtualTest : public etkit::BookTest {
 protected:
  void SetUp() override {
    etkit::BookTest::SetUp();
    std::string errors = kit::sourceDataDir() + "/config/C/errors.txt";
    ERRsetErrorFile(errors.c_str());
  }
  void TearDown() override {
    if (vh) ETclose(vh);
  }
  // Writes the books a (10 nodes) and b (20 nodes) and the virtual
  // document "set" over them; opens it.
  BookHandle *openSet() {
    a = makeBook("alpha", 4);
    b = makeBook("beta", 9);
    std::string error;
    EXPECT_TRUE(a.write(dir("alpha"), bookkit::Options(), &error)) << error;
    EXPECT_TRUE(b.write(dir("beta"), bookkit::Options(), &error)) << error;
    EXPECT_TRUE(bookkit::writeVirtual(coll(), "set", {{"alpha", ""}, {"beta", ""}}, &error)) << error;
    vh = ETopen(coll().c_str(), "set");
    return vh;
  }
  bookkit::Book a{"alpha"}, b{"beta"};
  BookHandle *vh = nullptr;
};

TEST_F(VirtualTest, NumbersTheSubBooksAfterTheVirtualRoot) {
  ASSERT_NE(openSet(), nullptr);
  EXPECT_EQ(a.nodeCount(), 10u);
  EXPECT_EQ(b.nodeCount(), 20u);
  EXPECT_EQ(ETopenMode(vh), 0);
  EXPECT_EQ(ETsubBookCount(vh), 2);
  EXPECT_EQ(ETsubtreeSize(vh, 1), 29);
  BookHandle *sub = nullptr;
  eid local = 0;
  ASSERT_EQ(ETvirtualToLocal(vh, 11, &sub, &local), 1);
  EXPECT_STREQ(ETbookName(sub, 0), "beta");
  EXPECT_EQ(local, 2u);
  ASSERT_EQ(ETvirtualToLocal(vh, 10, &sub, &local), 1);
  EXPECT_STREQ(ETbookName(sub, 0), "alpha");
  EXPECT_EQ(local, 10u);
  EXPECT_EQ(ETvirtualToLocal(vh, 1, &sub, &local), 0);
  EXPECT_EQ(ETvirtualToLocal(vh, 30, &sub, &local), 0);
  eid v = 0;
  EXPECT_EQ(ETlocalToVirtual(sub, 2, vh, &v), 1);
  EXPECT_EQ(v, 2u);
  EXPECT_EQ(ETlocalToVirtualByName(vh, &v, "beta", 20), 1);
  EXPECT_EQ(v, 29u);
  EXPECT_EQ(ETlocalToVirtualByName(vh, &v, "beta", 21), 0);
  EXPECT_EQ(ETlocalToVirtualByName(vh, &v, "gamma", 2), 0);
  EXPECT_EQ(ETlocalToVirtualByName(vh, &v, "BETA", 2), 0);  // names are exact
  BookHandle *handles[2];
  const char *names[2];
  ETsubBooks(vh, handles, nullptr, names);
  EXPECT_STREQ(names[0], "alpha");
  EXPECT_STREQ(names[1], "beta");
  EXPECT_EQ(ETopenMode(handles[1]), 2);
}

TEST_F(VirtualTest, TopElementsAreTheRootsChildrenAndSiblings) {
  ASSERT_NE(openSet(), nullptr);
  EXPECT_EQ(ETtype(vh, 1), 0);
  EXPECT_EQ(ETparent(vh, 1), 0u);
  EXPECT_EQ(ETfirstChild(vh, 1), 2u);
  EXPECT_EQ(ETnextSibling(vh, 2), 11u);
  EXPECT_EQ(ETprevSibling(vh, 11), 2u);
  EXPECT_EQ(ETprevSibling(vh, 2), 0u);
  EXPECT_EQ(ETnextSibling(vh, 11), 0u);
  EXPECT_EQ(ETparent(vh, 2), 1u);
  EXPECT_EQ(ETparent(vh, 11), 1u);
  // Node 1 answers with the first sub-book's root.
  char value[64];
  ASSERT_NE(ETgetAttr(vh, 1, "name", value, sizeof value, STRlowerMap), nullptr);
  EXPECT_STREQ(value, "alpha");
}

// Every virtual node answers as its sub-book's node, with relations
// renumbered.
TEST_F(VirtualTest, EveryNodeMapsToItsSubBook) {
  ASSERT_NE(openSet(), nullptr);
  for (eid v = 2; v <= 29; v++) {
    SCOPED_TRACE(v);
    BookHandle *sub;
    eid l;
    ASSERT_EQ(ETvirtualToLocal(vh, v, &sub, &l), 1);
    eid first = v - l + 2;
    auto renumber = [&](eid n) -> eid { return n == 0 ? 0 : n == 1 ? 1 : first + n - 2; };
    EXPECT_EQ(ETtype(vh, v), ETtype(sub, l));
    auto str = [](const char *t) { return std::string(t ? t : "(null)"); };
    std::string tag = str(ETtag(sub, l));
    EXPECT_EQ(str(ETtag(vh, v)), tag);
    std::string text = str(ETtext(sub, l));
    EXPECT_EQ(str(ETtext(vh, v)), text);
    EXPECT_EQ(ETparent(vh, v), renumber(ETparent(sub, l)));
    EXPECT_EQ(ETfirstChild(vh, v), renumber(ETfirstChild(sub, l)));
    if (l != 2) {
      EXPECT_EQ(ETnextSibling(vh, v), renumber(ETnextSibling(sub, l)));
      EXPECT_EQ(ETprevSibling(vh, v), renumber(ETprevSibling(sub, l)));
    }
  }
  // A walk over the whole virtual tree meets every node once, in order.
  std::vector<eid> seen;
  for (eid n = 1; n; n = ETnext(vh, n)) seen.push_back(n);
  ASSERT_EQ(seen.size(), 29u);
  for (size_t i = 0; i < seen.size(); i++) EXPECT_EQ(seen[i], i + 1);
}

TEST_F(VirtualTest, OutsideNodesAndPagesAreRefused) {
  ASSERT_NE(openSet(), nullptr);
  etkit::Reports log;
  EXPECT_EQ(ETtype(vh, 30), 0);
  EXPECT_TRUE(log.has(4191));
  EXPECT_EQ(ETpage(vh, 2, 0), 0);
  EXPECT_TRUE(log.has(4192));
}

TEST_F(VirtualTest, TableOfContentsRunsOnIntoTheNextSubBook) {
  ASSERT_NE(openSet(), nullptr);
  ASSERT_EQ(ETopenToc(vh, "toc"), 1);
  EXPECT_EQ(ETtocCount(vh), 5 + 10);
  // Filter 1: the top entries of both sub-books.
  ASSERT_EQ(ETtocSeekLevel(vh, 0, 1), 1);
  std::vector<std::pair<long, eid>> top;
  long index;
  eid node;
  int level;
  long count;
  while (ETtocNext(vh, &index, &node, &level, &count)) top.push_back({index, node});
  EXPECT_EQ(top, (std::vector<std::pair<long, eid>>{{0, 2}, {5, 11}}));
  // No filter: all fifteen entries, renumbered.
  ASSERT_EQ(ETtocSeek(vh, 0), 1);
  std::vector<eid> all;
  while (ETtocNext(vh, &index, &node, &level, &count)) all.push_back(node);
  ASSERT_EQ(all.size(), 15u);
  EXPECT_EQ(all[1], 3u);   // alpha's first section
  EXPECT_EQ(all[6], 12u);  // beta's first section
  ASSERT_EQ(ETtocEntry(vh, 6, &node, &level, &count), 1);
  EXPECT_EQ(node, 12u);
  EXPECT_EQ(level, 2);
  etkit::Reports log;
  EXPECT_EQ(ETtocEntry(vh, 15, &node, &level, &count), 0);
  EXPECT_TRUE(log.has(4193));
  // Seeking into the second sub-book reads on from there.
  ASSERT_EQ(ETtocSeek(vh, 7), 1);
  ASSERT_EQ(ETtocNext(vh, &index, &node, &level, &count), 1);
  EXPECT_EQ(index, 7);
  EXPECT_EQ(node, 14u);
  ETcloseToc(vh);
  EXPECT_EQ(ETtocCount(vh), 0);
}

// The data of the sub-books follow one another: a distance across the
// boundary counts all of the first sub-book's data after the start.
TEST_F(VirtualTest, DataDistancesAddTheSubBooksBetween) {
  ASSERT_NE(openSet(), nullptr);
  BookHandle *subs[2];
  ETsubBooks(vh, subs, nullptr, nullptr);
  long alphaSize = static_cast<long>(kit::readFile(dir("alpha") + "/alpha.dat").size());
  ASSERT_GT(alphaSize, 0);
  // From alpha's top element to beta's: the rest of alpha's data, then
  // beta's data up to its top element.
  EXPECT_EQ(ETdataDistance(vh, 2, 11),
            alphaSize - ETdataDistance(subs[0], 1, 2) + ETdataDistance(subs[1], 1, 2));
  EXPECT_EQ(ETdataDistance(vh, 11, 12), ETdataDistance(subs[1], 2, 3));
}

// A walk filtered below the top level ends with its sub-book's entries.
TEST_F(VirtualTest, ADeeperTocFilterStaysInItsSubBook) {
  ASSERT_NE(openSet(), nullptr);
  ASSERT_EQ(ETopenToc(vh, "toc"), 1);
  ASSERT_EQ(ETtocSeekLevel(vh, 0, 2), 1);
  long index;
  eid node;
  int level;
  long count;
  std::vector<eid> nodes;
  while (ETtocNext(vh, &index, &node, &level, &count)) nodes.push_back(node);
  ASSERT_FALSE(nodes.empty());
  for (eid n : nodes) EXPECT_LE(n, 10u) << "beta's entry " << n;
}

TEST_F(VirtualTest, SubBooksFromAnotherCollection) {
  bookkit::Book far = makeBook("far", 2);
  std::string error;
  ASSERT_TRUE(far.write(bookkit::bookDir(tmp.file("other"), "far"), bookkit::Options(), &error));
  bookkit::Book near = makeBook("near", 1);
  bookkit::Options seventh;
  seventh.revision = 7;
  ASSERT_TRUE(near.write(dir("near"), seventh, &error));
  ASSERT_TRUE(bookkit::writeVirtual(coll(), "mixed", {{"near", ""}, {"far", tmp.file("other")}}, &error));
  vh = ETopen(coll().c_str(), "mixed");
  ASSERT_NE(vh, nullptr);
  EXPECT_EQ(ETsubtreeSize(vh, 1), 1 + 3 + 5);
  const char *collections[2];
  ETsubBooks(vh, nullptr, collections, nullptr);
  EXPECT_EQ(std::string(collections[1]), tmp.file("other"));
  EXPECT_EQ(std::string(ETtext(vh, 9)), "far section 2");
  EXPECT_EQ(ETrevision(vh, 1), 7);  // the first sub-book's
}

TEST_F(VirtualTest, AMissingSubBookFailsAndLeavesNothingOpen) {
  bookkit::Book one = makeBook("one", 3);
  std::string error;
  ASSERT_TRUE(one.write(dir("one"), bookkit::Options(), &error));
  ASSERT_TRUE(bookkit::writeVirtual(coll(), "broken", {{"one", ""}, {"missing", ""}}, &error));
  int before = openDescriptors();
  etkit::Reports log;
  EXPECT_EQ(ETopen(coll().c_str(), "broken"), nullptr);
  EXPECT_TRUE(log.has(4195));
  EXPECT_EQ(openDescriptors(), before);
  // The sub-book that did open was closed: it opens again on its own.
  BookHandle *h = ETopen(coll().c_str(), "one");
  ASSERT_NE(h, nullptr);
  ETclose(h);
}

TEST_F(VirtualTest, ADescriptionWithoutSubBooksFails) {
  tmp.write("coll/books/empty/empty.vdd", "<VDOC><SUBDOC database=x></VDOC>\n");
  etkit::Reports log;
  EXPECT_EQ(ETopen(coll().c_str(), "empty"), nullptr);
  EXPECT_TRUE(log.has(4194));
}

}  // namespace
