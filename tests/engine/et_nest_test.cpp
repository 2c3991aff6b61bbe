/*
** et_nest_test.cpp
** Opens nested inside opens: at most ten, and a failed one undoes itself.
*/
#include <gtest/gtest.h>

#include <vector>

#include "bio.h"
#include "etkit.h"

namespace {
int levels;                        // nested opens still to make
std::vector<BookHandle *> opened;  // the inner handles, to close
}  // namespace

// Stands in for the virtual-document module: every open of a book opens
// the same book once more from inside, as a description of sub-books would.
int ETopenVirtual(BookHandle *, const char *collection, const char *book) {
  if (levels <= 0) return 0;
  levels--;
  BookHandle *inner = ETopen(collection, book);
  if (!inner) return -1;
  opened.push_back(inner);
  return 0;
}

namespace {

class Nesting : public etkit::BookTest {};

TEST_F(Nesting, TenOpensNestAndTheEleventhFails) {
  etkit::Sample s;
  ASSERT_TRUE(s.book.write(dir("sample")));
  struct Case {
    int inner;
    bool opens;
  } cases[] = {{9, true}, {10, false}, {0, true}, {9, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.inner);
    etkit::Reports reports;
    levels = c.inner;
    opened.clear();
    BookHandle *h = ETopen(coll().c_str(), "sample");
    EXPECT_EQ(h != nullptr, c.opens);
    EXPECT_EQ(reports.has(4190), !c.opens);
    if (c.opens) {
      EXPECT_EQ(opened.size(), static_cast<size_t>(c.inner));
      EXPECT_STREQ(ETtag(h, 2), "TITLE");
      ETclose(h);
    }
    for (BookHandle *b : opened) ETclose(b);
    EXPECT_EQ(BIOopenHandles(), 0);
  }
}

}  // namespace
