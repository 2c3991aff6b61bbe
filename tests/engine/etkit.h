/*
** etkit.h
** Fixtures of the element-tree tests: writer-made books and captured reports.
*/
#ifndef ORVEX_ETKIT_H
#define ORVEX_ETKIT_H

#include <fstream>
#include <string>
#include <vector>

#include "bookkit.h"
#include "err.h"
#include "et.h"
#include "kit.h"
#include "reports.h"

namespace etkit {

// Collects every report made while it lives.
using Reports = kit::ReportLog;

// Overwrites the big-endian word or half-word at offset of a file.
inline void patch(const std::string &path, long offset, uint32_t value, int bytes = 4) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(offset);
  for (int i = bytes - 1; i >= 0; i--) f.put(static_cast<char>(value >> (8 * i)));
}

inline uint32_t peek(const std::string &path, long offset, int bytes = 4) {
  std::ifstream f(path, std::ios::binary);
  f.seekg(offset);
  uint32_t v = 0;
  for (int i = 0; i < bytes; i++) v = (v << 8) | static_cast<unsigned char>(f.get());
  return v;
}

// Record field offsets within the .edr file.
inline long recordAt(uint32_t e) { return 120 + 24 * static_cast<long>(e); }

// A sandbox with a collection directory that books are written into.
class BookTest : public kit::SandboxTest {
 public:
  std::string coll() const { return tmp.file("coll"); }
  std::string dir(const std::string &book) const { return bookkit::bookDir(coll(), book); }
  std::string file(const std::string &book, const char *ext) const {
    return dir(book) + "/" + book + ext;
  }
  // Writes the book and opens it; the test fails when either does not work.
  BookHandle *writeAndOpen(bookkit::Book &b, const bookkit::Options &o = bookkit::Options()) {
    std::string error;
    EXPECT_TRUE(b.write(dir(b.name()), o, &error)) << error;
    BookHandle *h = ETopen(coll().c_str(), b.name().c_str());
    EXPECT_NE(h, nullptr);
    return h;
  }
};

// The sample book of most tests:
//
// BOOK doctype=manual
//   TITLE "The Manual"
//   SECT id=s1
//     TITLE "Intro"
//     PARA "Hello world, this is text."
//     PARA "Second para" &mdash; "tail end"
//   SECT id=s2 role=x
//     TITLE "More"
//     LIST
//       ITEM "one"  ITEM "two"  ITEM "three"
//   OBJ (leaf, raw data)
struct Sample {
  bookkit::Book book{"sample"};
  int root, title, s1, s1title, s1titleText, p1, p1text, p2, p2text, mdash, p2tail, s2, s2title, list, item1,
      item2, item3, item3text, obj;
  Sample() {
    using bookkit::attr;
    root = book.element(-1, "BOOK", attr("doctype", "manual"));
    title = book.element(root, "TITLE");
    book.text(title, "The Manual");
    s1 = book.element(root, "SECT", attr("id", "s1"));
    s1title = book.element(s1, "TITLE");
    s1titleText = book.text(s1title, "Intro");
    p1 = book.element(s1, "PARA");
    p1text = book.text(p1, "Hello world, this is text.");
    p2 = book.element(s1, "PARA");
    p2text = book.text(p2, "Second para");
    mdash = book.sdata(p2, "mdash");
    p2tail = book.text(p2, "tail end");
    s2 = book.element(root, "SECT", attr("id", "s2") + " " + attr("role", "x"));
    s2title = book.element(s2, "TITLE");
    book.text(s2title, "More");
    list = book.element(s2, "LIST");
    item1 = book.element(list, "ITEM");
    book.text(item1, "one");
    item2 = book.element(list, "ITEM");
    book.text(item2, "two");
    item3 = book.element(list, "ITEM");
    item3text = book.text(item3, "three");
    obj = book.leaf(root, "OBJ", std::string("\x01\x02RAW", 5));
    book.toc("toc", root, 1);
    book.toc("toc", s1, 2);
    book.toc("toc", s2, 2);
    book.toc("toc", list, 3);
  }
  uint32_t n(int node) const { return book.numberOf(node); }
};

}  // namespace etkit

#endif
