// The collection-level index: opening, book-level and element-level
// queries, counts per book, cursor navigation, class restrictions and the
// element names.
#include "cix.h"
#include "ilist.h"
#include "indexkit.h"

namespace {

// Builds two small books with their own indexes, then a collection index over both, and checks the
// answers against word counts that can be read off the texts in SetUp. A test writes the
// collection index with the options it needs, opens it, runs a query and asks about the result by
// book name or by cursor. The same query gives different counts at book level, which adds up
// occurrences, and at element level, which counts matching elements. Results and lists are
// released before the index they came from is closed.
class Cix : public kit::SandboxTest {
 protected:
  std::string coll() const { return tmp.file("coll"); }
  std::string libidx() const { return coll() + "/libidx"; }
  // The variable beta is the book called "manual" in the queries and file names.
  bookkit::Book alpha{"alpha"}, beta{"manual"};
  int betaText = 0;

  // The base class sets up first, before any path below tmp is used. Both the books and their own
  // indexes are written, because CIXcountInBook goes back to a single book's index.
  void SetUp() override {
    kit::SandboxTest::SetUp();
    int r = alpha.element(-1, "BOOK");
    int p = alpha.element(r, "P");
    // Two occurrences of cat in a single text leaf: the book-level count is 2 and the
    // element-level count 1.
    alpha.text(p, "cat dog cat");
    int t = alpha.element(r, "TITLE");
    alpha.text(t, "dog");
    r = beta.element(-1, "BOOK");
    p = beta.element(r, "P");
    betaText = beta.text(p, "cat");
    int q = beta.element(r, "P");
    beta.text(q, "cat owl");
    for (bookkit::Book *b : {&alpha, &beta}) {
      std::string error;
      ASSERT_TRUE(b->write(bookkit::bookDir(coll(), b->name()), bookkit::Options(), &error)) << error;
      ASSERT_TRUE(b->writeIndex(bookkit::indexDir(coll(), b->name()), bookkit::IndexOptions(), &error));
    }
  }
  // Returns void because ASSERT needs it. A failure leaves just this helper, so tests also assert
  // that the opened index is not null. The order alpha, beta makes alpha book number 1.
  void writeIndex(const bookkit::CollectionIndexOptions &o = bookkit::CollectionIndexOptions()) {
    std::string error;
    ASSERT_TRUE(bookkit::writeCollectionIndex(libidx(), {&alpha, &beta}, o, &error)) << error;
  }
  // A plain key applies to any book, and a key with a number sign to the book named after it. In
  // the values the same sign separates alternatives. Upper and lower case are mixed to show that
  // lookup ignores them.
  bookkit::CollectionIndexOptions classes() {
    bookkit::CollectionIndexOptions o;
    o.classes["Heading"] = "title#head";
    o.classes["heading#MANUAL"] = "p";
    return o;
  }
};

TEST_F(Cix, OpensWithEitherBookListAndOneIndex) {
  writeIndex();
  CixIndex *x = CIXopen(libidx().c_str(), 0);
  ASSERT_NE(x, nullptr);
  EXPECT_NE(x->freqs, nullptr);
  EXPECT_NE(x->elems, nullptr);
  EXPECT_EQ(INDisElementLevel(x->freqs), 1);
  CIXclose(x);
  // Only "books" and "elems".
  kit::TempDir other;
  bookkit::CollectionIndexOptions o;
  o.oldListName = true;
  o.freqs = false;
  std::string error;
  ASSERT_TRUE(bookkit::writeCollectionIndex(other.file("libidx"), {&alpha}, o, &error));
  x = CIXopen(other.file("libidx").c_str(), 0);
  ASSERT_NE(x, nullptr);
  // The element index alone is enough to open the collection, so callers must expect freqs to be
  // null.
  EXPECT_EQ(x->freqs, nullptr);
  CIXclose(x);
  // Neither book list; a book list without indexes.
  remove(other.file("libidx/books").c_str());
  EXPECT_EQ(CIXopen(other.file("libidx").c_str(), 0), nullptr);
  kit::TempDir bare;
  // Starting from fresh options also brings back the newer list name. Here the list exists, but
  // there is no index to go with it.
  o = bookkit::CollectionIndexOptions();
  o.freqs = o.elems = false;
  ASSERT_TRUE(bookkit::writeCollectionIndex(bare.file("libidx"), {&alpha}, o, &error));
  EXPECT_EQ(CIXopen(bare.file("libidx").c_str(), 0), nullptr);
  // Mode 1 keeps the directory only.
  x = CIXopen(bare.file("libidx").c_str(), 1);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->books, nullptr);
  ILIST *names = ILISTnew(0, 1, nullptr, nullptr);
  EXPECT_EQ(CIXlistElementNames(x, names), 7);
  ILISTdestroy(names);
  CIXclose(x);
}

TEST_F(Cix, BookLevelCountsAndCursor) {
  writeIndex();
  CixIndex *x = CIXopen(libidx().c_str(), 0);
  ASSERT_NE(x, nullptr);
  int flags = 0;
  // The third argument chooses the level: 0 asks for books, 1 for elements.
  CixResult *r = CIXquery(x, "cat", 0, &flags);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->query, "cat");
  long count = -1;
  EXPECT_EQ(CIXbookHits(x, r, 0, "alpha", &count), 1);
  EXPECT_EQ(count, 2);
  // Stored as written, found in mixed case through the lower-case retry.
  EXPECT_EQ(CIXbookHits(x, r, 0, "Manual", &count), 1);
  EXPECT_EQ(count, 2);
  // The answers differ: 1 for hits, 2 for a known book without any, and 3 for a book the
  // collection does not list.
  EXPECT_EQ(CIXbookHits(x, r, 0, "gamma", &count), 3);
  CIXfreeResult(r);
  // "owl" is only in the second book: the first has none, and a book after
  // every hit is not answered with the last hit.
  r = CIXquery(x, "owl", 0, &flags);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(CIXbookHits(x, r, 0, "alpha", &count), 2);
  EXPECT_EQ(CIXbookHits(x, r, 0, "manual", &count), 1);
  EXPECT_EQ(count, 1);
  CIXfreeResult(r);
  // "title" is an element name in alpha but not a word in either text.
  r = CIXquery(x, "title", 0, &flags);  // no such word: null, flag 4
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(flags & IND_EMPTY, IND_EMPTY);
  // The unclosed parenthesis makes the query malformed, which also gives null.
  EXPECT_EQ(CIXquery(x, "cat (", 0, &flags), nullptr);
  // Stepping through the books.
  r = CIXquery(x, "cat or dog", 0, &flags);
  ASSERT_NE(r, nullptr);
  char name[64];
  // Puts the cursor before the first book, so the next step yields alpha.
  ASSERT_EQ(CIXresetCursor(x, r), 1);
  ASSERT_EQ(CIXnextBook(x, r, 0, name, sizeof name, &count), 1);
  EXPECT_STREQ(name, "alpha");
  EXPECT_EQ(count, 4);  // 2 cats and 2 dogs, summed by the element-level merge
  ASSERT_EQ(CIXnextBook(x, r, 0, name, sizeof name, &count), 1);
  EXPECT_STREQ(name, "manual");
  // Running off the end answers 4 and leaves the cursor on the last book. That is why the step
  // back gives alpha and not "manual" again.
  EXPECT_EQ(CIXnextBook(x, r, 0, name, sizeof name, &count), 4);
  ASSERT_EQ(CIXprevBook(x, r, 0, name, sizeof name, &count), 1);
  EXPECT_STREQ(name, "alpha");
  EXPECT_EQ(CIXprevBook(x, r, 0, name, sizeof name, &count), 4);
  CIXfreeResult(r);
  // Book numbers start at 1, and an unknown number gives 0.
  EXPECT_EQ(CIXbookName(x, 1, 0, name, sizeof name), 1);
  EXPECT_STREQ(name, "alpha");
  EXPECT_EQ(CIXbookName(x, 999, 0, name, sizeof name), 0);
  CIXclose(x);
}

TEST_F(Cix, ElementLevelCountsPerBook) {
  writeIndex();
  CixIndex *x = CIXopen(libidx().c_str(), 0);
  ASSERT_NE(x, nullptr);
  int flags = 0;
  CixResult *r = CIXquery(x, "cat", 1, &flags);
  ASSERT_NE(r, nullptr);
  long count = 0;
  EXPECT_EQ(CIXbookHits(x, r, 0, "alpha", &count), 1);
  EXPECT_EQ(count, 1);  // one text leaf
  EXPECT_EQ(CIXbookHits(x, r, 0, "manual", &count), 1);
  EXPECT_EQ(count, 2);
  CIXfreeResult(r);
  // Angle brackets ask for elements by name. The book "manual" has no title, so it answers 2.
  r = CIXquery(x, "<title>", 1, &flags);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(CIXbookHits(x, r, 0, "manual", &count), 2);
  // The query again in a book's own index.
  EXPECT_EQ(CIXcountInBook(r, coll().c_str(), "alpha", &count), 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(CIXcountInBook(r, coll().c_str(), "gamma", &count), 0);
  CIXfreeResult(r);
  ILIST *names = ILISTnew(0, 1, nullptr, nullptr);
  EXPECT_EQ(CIXlistElementNames(x, names), 1);
  std::vector<std::string> got;
  for (IlistNode *n = names->head; n; n = n->next) got.push_back(n->name);
  // Names come in lower case and sorted, single elements together with parent and child pairs. An
  // entry such as "p" appears once although both books contain it.
  EXPECT_EQ(got, (std::vector<std::string>{"book", "book,p", "book,title", "p", "title"}));
  ILISTdestroy(names);
  CIXclose(x);
}

TEST_F(Cix, NamesNeedTheElementIndex) {
  bookkit::CollectionIndexOptions o;
  o.elems = false;
  writeIndex(o);
  CixIndex *x = CIXopen(libidx().c_str(), 0);
  ASSERT_NE(x, nullptr);
  ILIST *names = ILISTnew(0, 1, nullptr, nullptr);
  // The index is open but has no element part, which gives 6, unlike the 7 for an index opened in
  // mode 1. The caller's list stays empty.
  EXPECT_EQ(CIXlistElementNames(x, names), 6);
  EXPECT_EQ(ILISTcount(names), 0);
  ILISTdestroy(names);
  CIXclose(x);
}

TEST_F(Cix, InsideQueries) {
  bookkit::CollectionIndexOptions o = classes();
  std::string many;
  // The forty tags take 270 characters in brackets, ten of six and thirty of seven, so they pass
  // the limit of 248 even before the words between them.
  for (int i = 0; i < 40; i++) many += (i ? "#" : "") + std::string("tag") + std::to_string(i);
  o.classes["wide"] = many;
  o.classes["edge"] = "abc";
  writeIndex(o);
  CixIndex *x = CIXopen(libidx().c_str(), 0);
  ASSERT_NE(x, nullptr);
  // No size is passed to CIXinsideQuery, so the buffer must hold the longest answer of 248
  // characters and its terminator.
  char out[512];
  // The class of any book: two alternatives.
  ASSERT_EQ(CIXinsideQuery(x, "alpha", "cat", "heading", out), 1);
  EXPECT_STREQ(out, "cat inside (<title> or <head>)");
  // The book's own alternatives come first.
  ASSERT_EQ(CIXinsideQuery(x, "Manual", "cat", "HEADING", out), 1);
  // The entry for this book replaces the general one: neither title nor head appears.
  EXPECT_STREQ(out, "cat inside (<p>)");
  EXPECT_EQ(CIXinsideQuery(x, "alpha", "cat", "none", out), 0);
  // Passing 248 characters gives nothing.
  EXPECT_EQ(CIXinsideQuery(x, "alpha", "cat", "wide", out), 0);
  // The buffer is emptied on overflow, so a truncated query cannot be mistaken for a usable one.
  EXPECT_STREQ(out, "");
  // Exactly 248 characters fit; one more does not.
  std::string q(248 - std::string(" inside (<abc>)").size(), 'q');
  ASSERT_EQ(CIXinsideQuery(x, "alpha", q.c_str(), "edge", out), 1);
  EXPECT_EQ(strlen(out), 248u);
  q += "q";
  EXPECT_EQ(CIXinsideQuery(x, "alpha", q.c_str(), "edge", out), 0);
  CIXclose(x);
}

}  // namespace
