// Script built-ins over the full-text index: QUERY, SEARCH, IDMATCH and
// QUERYEXACT.
#include "indexkit.h"
#include "script.h"

namespace {

// Builds a small book and its index: a SECT with id S1 holding the title "Cat and dog" and two
// paragraphs, "  cat  " and "a cat, a dog". Ids handed out by the builder are not node numbers;
// n() translates them for the expected texts.
class ScriptQuery : public kit::SandboxTest {
 protected:
  std::string coll() const { return tmp.file("coll"); }
  bookkit::Book b{"q"};
  int sect = 0, title = 0, tt = 0, p1 = 0, p2 = 0, t2 = 0;
  BookHandle *book = nullptr;
  IndexHandle *index = nullptr;

  void SetUp() override {
    kit::SandboxTest::SetUp();
    int root = b.element(-1, "BOOK");
    sect = b.element(root, "SECT", bookkit::attr("id", "S1"));
    title = b.element(sect, "TITLE");
    tt = b.text(title, "Cat and dog");
    p1 = b.element(sect, "P", bookkit::attr("n", "7"));
    b.text(p1, "  cat  ");
    p2 = b.element(sect, "P");
    t2 = b.text(p2, "a cat, a dog");
    std::string error;
    ASSERT_TRUE(b.write(bookkit::bookDir(coll(), "q"), bookkit::Options(), &error)) << error;
    ASSERT_TRUE(b.writeIndex(bookkit::indexDir(coll(), "q"), bookkit::IndexOptions(), &error));
    book = ETopen(coll().c_str(), "q");
    ASSERT_NE(book, nullptr);
    // The index is opened against the book, so the book comes first here, and TearDown closes the
    // two in reverse order.
    index = INDopen(nullptr, bookkit::indexDir(coll(), "q").c_str(), 0, book);
    ASSERT_NE(index, nullptr);
  }
  void TearDown() override {
    INDclose(index);
    ETclose(book);
  }
  // The flags take the index or the second book handle out of the context, for the cases that must
  // answer 0 without them.
  std::string eval(const std::string &text, bool withIndex = true, bool target = true) {
    return SCRevalInContext(book, target ? book : nullptr, withIndex ? index : nullptr, nullptr,
                            b.numberOf(p1), text.c_str());
  }
  std::string n(int node) const { return std::to_string(b.numberOf(node)); }
};

// The answer is the node number of the first hit, which for a bare word is the text node and not
// its element, or 0 if nothing matches. IDMATCH compares case, so s2 finds nothing, and takes an
// attribute name as an optional first argument.
TEST_F(ScriptQuery, FirstHitOfAQuery) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"QUERY(cat)", n(tt)},
      {"SEARCH(<p> cont dog)", n(p2)},
      {"QUERY(unicorn)", "0"},
      {"QUERY(cat cont <p>)", "0"},
      // The call splits its arguments at commas; they are joined again.
      {"QUERY(<sect,p> cont cat)", n(p1)},
      {"IDMATCH(S1)", n(sect)},
      {"IDMATCH(n,7)", n(p1)},
      {"IDMATCH(s2)", "0"},
  };
  for (const Case &c : cases) EXPECT_EQ(eval(c.text), c.want) << c.text;
  EXPECT_EQ(eval("QUERY(cat)", false), "0");
}

// A third argument of 1 moves the answer one level up, from the title to its section. The phrase
// may be quoted and matches in either case.
TEST_F(ScriptQuery, ExactContent) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"QUERYEXACT(title,Cat and dog)", n(title)},
      {"QUERYEXACT(title, 'CAT AND DOG')", n(title)},
      {"QUERYEXACT(title,Cat and dog,1)", n(sect)},
      // Hits, but no element whose content is the phrase.
      {"QUERYEXACT(title,cat)", "00"},
      // Surrounding blanks of the content do not count; punctuation of the
      // phrase is blanked for the query only.
      {"QUERYEXACT(p,cat)", n(p1)},
      {"QUERYEXACT(p,a cat; a dog)", "00"},
      {"QUERYEXACT(p,unicorn)", "0"},
  };
  for (const Case &c : cases) EXPECT_EQ(eval(c.text), c.want) << c.text;
  EXPECT_EQ(eval("QUERYEXACT(title,Cat and dog)", true, false), "0");
  EXPECT_EQ(eval("QUERYEXACT(title,Cat and dog)", false), "0");
}

}  // namespace
