/*
** mkbook_test.cpp
** The book compiler: books made from SGML documents read back with the
** element tree, the documents Debian ships compared with the reference
** parser's ESIS, refusals that leave no book behind, virtual documents and
** the command line.
*/
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "catalogmap.h"
#include "cix.h"
#include "et.h"
#include "kit.h"
#include "mkbookkit.h"

namespace {

namespace fs = std::filesystem;
using mkbookkit::quote;

// A small DTD of our own, found through map.txt beside the document.
const char kDtd[] =
    "<!ELEMENT doc - - (title, sec+)>\n"
    "<!ATTLIST doc id ID #IMPLIED lang CDATA \"en\">\n"
    "<!ELEMENT sec - O (title, (p|sec)*)>\n"
    "<!ELEMENT title - O (#PCDATA)>\n"
    "<!ELEMENT p - O (#PCDATA|em|eq)*>\n"
    "<!ELEMENT em - - (#PCDATA)>\n"
    "<!ELEMENT eq - - (#PCDATA)>\n"
    "<!NOTATION dvi SYSTEM \"dvi\">\n"
    "<!ENTITY eqone SYSTEM \"one.dvi\" NDATA dvi>\n"
    "<!ENTITY copy SDATA \"[copy  ]\">\n";

const char kDoc[] =
    "<!DOCTYPE doc PUBLIC \"-//T//DTD Test//EN\">\n"
    "<doc id=d1>\n"
    "<title>Test book\n"
    "<sec><title>One\n"
    "<p>Some <em>text</em> here, &copy; and\n"
    "a second line.\n"
    "<p>Eq <eq>&eqone;</eq>\n"
    "<sec><title>Inner\n"
    "<p>deep\n"
    "</sec>\n"
    "</sec>\n"
    "<sec><title>Two\n"
    "<p>end\n"
    "</doc>\n";

class Mkbook : public kit::SandboxTest {
 protected:
  void SetUp() override {
    kit::SandboxTest::SetUp();
    ASSERT_TRUE(kit::exists(mkbookkit::mkbookPath())) << mkbookkit::mkbookPath();
    src = tmp.mkdir("src");
    coll = tmp.file("coll");
    tmp.write("src/t.dtd", kDtd);
    tmp.write("src/map.txt", "# the test's DTD\n-//T//DTD Test//EN  t.dtd\n");
    tmp.write("src/one.dvi", std::string("AB\0CD", 5));
  }
  mkbookkit::Result make(const std::string &doc, const std::string &book,
                         const std::string &options = "-t sec") {
    tmp.write("src/" + book + ".sgm", doc);
    return mkbookkit::mkbook(src, options + " " + book + ".sgm " + quote(coll) + " " + book);
  }
  // Everything below the collection: a failed run must leave it as it was.
  std::vector<std::string> tree() {
    std::vector<std::string> out;
    if (!kit::exists(coll)) return out;
    for (auto &e : fs::recursive_directory_iterator(coll))
      out.push_back(fs::relative(e.path(), coll).string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string src, coll;
};

TEST_F(Mkbook, CompilesTreeTocIndexStylesAndFigures) {
  tmp.write("src/a.v", "<sheet></sheet>\n");
  tmp.write("src/pic.pgm", "P5\n1 1\n255\n\x7f");
  mkbookkit::Result r = make(kDoc, "tb", "-t sec -s a.v -f pic.pgm");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(tree(), (std::vector<std::string>{
                        "books", "books/tb", "books/tb/figures", "books/tb/figures/pic.pgm",
                        "books/tb/index", "books/tb/index/index.dat", "books/tb/index/vocab.dat",
                        "books/tb/styles", "books/tb/styles/a.v", "books/tb/zop", "books/tb/zop/tb.dat",
                        "books/tb/zop/tb.edr", "books/tb/zop/tb.tag", "books/tb/zop/toc.tdr"}));
  EXPECT_EQ(kit::readFile(coll + "/books/tb/figures/pic.pgm"), kit::readFile(src + "/pic.pgm"));

  BookHandle *h = ETopen(coll.c_str(), "tb");
  ASSERT_NE(h, nullptr);
  // Defaulted attributes are held, implied ones not; data keeps its words;
  // the data entity's bytes (a NUL among them) are an inline object.
  std::vector<std::string> want = {
      "(DOC", " ID=D1", " LANG=en", "(TITLE", "-Test book", ")TITLE", "(SEC", "(TITLE", "-One",
      ")TITLE", "(P", "-Some", "(EM", "-text", ")EM", "-here,", "&copy", "-and a second line.", ")P",
      "(P", "-Eq", "(EQ", "&#NDATA", ")EQ", ")P", "(SEC", "(TITLE", "-Inner", ")TITLE", "(P",
      "-deep", ")P", ")SEC", ")SEC", "(SEC", "(TITLE", "-Two", ")TITLE", "(P", "-end", ")P", ")SEC",
      ")DOC"};
  EXPECT_EQ(mkbookkit::difference(mkbookkit::walkBook(h), want), "");
  eid eq = 0;
  for (eid n = 1; n <= static_cast<eid>(ETsubtreeSize(h, 1)); n++)
    if (ETtype(h, n) == ET_OTHER_LEAF) eq = ETparent(h, n);
  ASSERT_NE(eq, 0u);
  EXPECT_STREQ(ETtag(h, eq), "EQ");
  long offset = 0, length = 0;
  ASSERT_NE(ETinlineData(h, eq, &offset, &length), nullptr);
  EXPECT_EQ(length, 5);

  // The document element and every section, nested by level.
  ASSERT_EQ(ETopenToc(h, "toc"), 1);
  ASSERT_EQ(ETtocCount(h), 4);
  std::vector<std::pair<std::string, int>> toc;
  for (long i = 0; i < 4; i++) {
    eid node;
    int level;
    long count;
    ASSERT_EQ(ETtocEntry(h, i, &node, &level, &count), 1);
    char title[64];
    std::string t = ETtag(h, node);
    eid first = ETfirstChild(h, ETfirstChild(h, node));
    const char *text = first ? ETtext(h, first) : nullptr;
    std::snprintf(title, sizeof title, "%s %s", t.c_str(), text ? text : "");
    toc.emplace_back(mkbookkit::collapse(title), level * 10 + static_cast<int>(count));
  }
  EXPECT_EQ(toc, (std::vector<std::pair<std::string, int>>{
                     {"DOC Test book", 14}, {"SEC One", 22}, {"SEC Inner", 31}, {"SEC Two", 21}}));
  ETclose(h);
}

// Huffman-coded text reads back as the plain book's.
TEST_F(Mkbook, CompressedTextReadsTheSame) {
  ASSERT_EQ(make(kDoc, "plain").status, 0);
  ASSERT_EQ(make(kDoc, "packed", "-t sec -z").status, 0);
  BookHandle *plain = ETopen(coll.c_str(), "plain");
  BookHandle *packed = ETopen(coll.c_str(), "packed");
  ASSERT_TRUE(plain && packed);
  EXPECT_EQ(ETflags(plain, 1) & 1, 0);
  EXPECT_EQ(ETflags(packed, 1) & 1, 1);
  std::vector<std::string> a = mkbookkit::walkBook(plain), b = mkbookkit::walkBook(packed);
  EXPECT_GT(a.size(), 40u);
  EXPECT_EQ(mkbookkit::difference(b, a), "");
  ETclose(plain);
  ETclose(packed);
}

// Every form of DOCTYPE finds its DTD, and an internal subset is read
// before the DTD, so that its entities win over the DTD's.
TEST_F(Mkbook, DoctypeFormsFindTheirDtd) {
  std::string body = std::string(kDoc).substr(std::string(kDoc).find('\n') + 1);
  tmp.write("src/t2.dtd", std::string(kDtd) + "<!ENTITY who \"the DTD\">\n");
  tmp.write("src/map.txt", "-//T//DTD Test Two//EN  t2.dtd\n-//T//DTD Test//EN  t.dtd\n");
  const std::pair<const char *, const char *> forms[] = {
      {"<!DOCTYPE doc PUBLIC \"-//T//DTD Test Two//EN\">", "the DTD"},
      {"<!DOCTYPE doc SYSTEM \"t2.dtd\">", "the DTD"},
      {"<!doctype doc public '-//T//DTD Test//EN' \"t2.dtd\"\n>", "the DTD"},  // the system id first
      {"<!DOCTYPE doc SYSTEM \"t2.dtd\" [ <!-- ] in a comment --> <!ENTITY who \"the subset\"> ]>",
       "the subset"},
      {"<!DOCTYPE doc SYSTEM 't2.dtd' [\n<!ENTITY who 'the subset'>\n%nothing;\n]>", ""},
  };
  int k = 0;
  for (const auto &[doctype, who] : forms) {
    SCOPED_TRACE(doctype);
    std::string doc = std::string(doctype) + "\n" + std::regex_replace(body, std::regex("deep"), "by &who;");
    std::string book = "f" + std::to_string(++k);
    mkbookkit::Result r = make(doc, book);
    if (!*who) {
      // An undefined parameter entity in the subset is an error of the
      // subset's line, which the DTD's reference leaves where it was.
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(std::regex_search(r.err, std::regex(book + "\\.sgm:3: "))) << r.err;
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    BookHandle *h = ETopen(coll.c_str(), book.c_str());
    ASSERT_NE(h, nullptr);
    std::vector<std::string> events = mkbookkit::walkBook(h);
    EXPECT_NE(std::find(events.begin(), events.end(), std::string("-by ") + who), events.end());
    ETclose(h);
  }
}

// Two runs a few seconds apart (the keyed record files carry a time).
TEST_F(Mkbook, SameInputSameBytes) {
  ASSERT_EQ(make(kDoc, "tb").status, 0);
  std::string first = coll + ".first";
  fs::rename(coll, first);
  sleep(2);
  ASSERT_EQ(make(kDoc, "tb").status, 0);
  int files = 0;
  for (auto &e : fs::recursive_directory_iterator(coll)) {
    if (!e.is_regular_file()) continue;
    std::string rel = fs::relative(e.path(), coll).string();
    EXPECT_EQ(kit::readFile(e.path().string()), kit::readFile(first + "/" + rel)) << rel;
    files++;
  }
  EXPECT_EQ(files, 6);
  // The time the index files carry is the one asked for.
  env.set("SOURCE_DATE_EPOCH", "1000");
  ASSERT_EQ(make(kDoc, "tb").status, 0);
  std::string dat = kit::readFile(coll + "/books/tb/index/index.dat");
  ASSERT_GT(dat.size(), 16u);
  EXPECT_EQ(dat.substr(12, 4), std::string("\0\0\x03\xe8", 4));
}

// Bad input: a message naming the file and line, status 1, and the
// collection left as it was (a book made before stays whole).
TEST_F(Mkbook, RefusesBadInputAndLeavesNoBook) {
  ASSERT_EQ(make(kDoc, "tb").status, 0);
  std::vector<std::string> before = tree();
  std::string edr = kit::readFile(coll + "/books/tb/zop/tb.edr");
  struct Case {
    const char *what;
    std::string doc;
    std::string dtd;  // replaces the DTD when not empty
    std::string message;  // a regular expression the report must match
  };
  std::string doc = kDoc;
  const Case cases[] = {
      {"undeclared entity", std::regex_replace(doc, std::regex("deep"), "&nosuch;"), "",
       "tb\\.sgm:9: \\[[0-9]+\\] Tok"},
      {"DTD not in the map", std::regex_replace(doc, std::regex("-//T//DTD Test//EN"), "-//T//DTD None//EN"),
       "", "tb\\.sgm:1: the DTD of DOC \\(-//T//DTD None//EN\\) is not found"},
      {"missing end tag of the document element", doc.substr(0, doc.find("</doc>")), "",
       "tb\\.sgm:14: the document ends before the end tag of DOC"},
      {"second document element", doc + "<doc><title>x<sec><title>y</doc>\n", "",
       "tb\\.sgm:15: a second document element DOC"},
      {"text outside the document element", doc + "stray words\n", "",
       "tb\\.sgm:15: character data outside the document element"},
      {"error in the DTD", doc, std::string(kDtd) + "<!ELEMENT bad - - (#PCDATA|>\n",
       "t\\.dtd:11: \\[[0-9]+\\] Tok"},
      {"missing data entity file", doc, std::regex_replace(std::string(kDtd), std::regex("one.dvi"), "two.dvi"),
       "tb\\.sgm:7: the file of data entity eqone \\(two.dvi\\) is not found"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    tmp.write("src/t.dtd", c.dtd.empty() ? std::string(kDtd) : c.dtd);
    mkbookkit::Result r = make(c.doc, "tb");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::regex_search(r.err, std::regex(c.message))) << r.err;
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(kit::readFile(coll + "/books/tb/zop/tb.edr"), edr);
  }
  // A new book that fails leaves nothing of itself.
  tmp.write("src/t.dtd", kDtd);
  EXPECT_EQ(make(doc + "stray\n", "fresh").status, 1);
  EXPECT_EQ(tree(), before);
}

// What a run killed before its end left behind goes with the next run for
// that book; a run still going keeps its own.
TEST_F(Mkbook, ScratchOfAKilledRunIsRemoved) {
  std::string dead = tmp.write("coll/.mkbook-tb.999999999/books/tb/zop/tb.edr", "half");
  std::string alive = tmp.write("coll/.mkbook-tb." + std::to_string(getpid()) + "/books/tb/zop/tb.edr", "half");
  std::string other = tmp.write("coll/.mkbook-other.999999999/books/other/zop/other.edr", "half");
  ASSERT_EQ(make(kDoc, "tb").status, 0);
  EXPECT_FALSE(kit::exists(dead));
  EXPECT_FALSE(kit::exists(coll + "/.mkbook-tb.999999999"));
  EXPECT_TRUE(kit::exists(alive));
  EXPECT_TRUE(kit::exists(other));
}

// A warning of the tokenizer is shown with its place and the book is made.
TEST_F(Mkbook, WarningsAreShownAndTheBookMade) {
  std::string doc = std::regex_replace(std::string(kDoc), std::regex("<doc id=d1>"), "<doc id=\"d>1\">");
  mkbookkit::Result r = make(doc, "tb");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_search(r.err, std::regex("tb\\.sgm:2: \\[2525\\] Tok Warning: "))) << r.err;
  BookHandle *h = ETopen(coll.c_str(), "tb");
  ASSERT_NE(h, nullptr);
  char id[16];
  EXPECT_STREQ(ETgetAttr(h, 1, "ID", id, sizeof id, nullptr), "D>1");
  ETclose(h);
}

TEST_F(Mkbook, VirtualDocumentOverCompiledBooks) {
  ASSERT_EQ(make(kDoc, "one").status, 0);
  ASSERT_EQ(make(kDoc, "two").status, 0);
  tmp.write("src/both.vdd", "<VDOC>\n<SUBDOC name=one>\n<SUBDOC name=\"two\">\n</VDOC>\n");
  mkbookkit::Result r = mkbookkit::mkbook(src, "-v both.vdd " + quote(coll) + " both");
  ASSERT_EQ(r.status, 0) << r.err;
  BookHandle *h = ETopen(coll.c_str(), "both");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ETsubBookCount(h), 2);
  BookHandle *one = ETopen(coll.c_str(), "one");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(ETsubtreeSize(h, 1), 1 + 2 * (ETsubtreeSize(one, 1) - 1));
  ETclose(one);
  ASSERT_EQ(ETopenToc(h, "toc"), 1);
  EXPECT_EQ(ETtocCount(h), 8);
  ETclose(h);

  // A sub-book that is not compiled is named with the description's line.
  std::vector<std::string> before = tree();
  tmp.write("src/bad.vdd", "<VDOC>\n<SUBDOC name=one>\n<SUBDOC name=three>\n</VDOC>\n");
  r = mkbookkit::mkbook(src, "-v bad.vdd " + quote(coll) + " bad");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(std::regex_search(r.err, std::regex("bad\\.vdd:3: sub-book three cannot be opened"))) << r.err;
  tmp.write("src/none.vdd", "<VDOC>\n<SUBDOC database=x>\n</VDOC>\n");
  r = mkbookkit::mkbook(src, "-v none.vdd " + quote(coll) + " none");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(std::regex_search(r.err, std::regex("none\\.vdd:2: a SUBDOC element without a name"))) << r.err;
  EXPECT_EQ(tree(), before);
}

// With -x the collection index is made over every compiled book of the
// collection, the one just made included; virtual documents have none.
TEST_F(Mkbook, CollectionIndexOverTheCollection) {
  ASSERT_EQ(make(kDoc, "one").status, 0);
  tmp.write("src/both.vdd", "<VDOC><SUBDOC name=one></VDOC>\n");
  ASSERT_EQ(mkbookkit::mkbook(src, "-v both.vdd " + quote(coll) + " both").status, 0);
  std::string two = std::regex_replace(std::string(kDoc), std::regex("deep"), "deep deep lamp");
  mkbookkit::Result r = make(two, "two", "-t sec -x -C sec=sec#p -C 'title#two=title'");
  ASSERT_EQ(r.status, 0) << r.err;
  CixIndex *cix = CIXopen((coll + "/libidx").c_str(), 0);
  ASSERT_NE(cix, nullptr);
  char name[64];
  ASSERT_EQ(CIXbookName(cix, 1, 0, name, sizeof name), 1);
  EXPECT_STREQ(name, "one");
  std::vector<std::pair<std::string, long>> counts;
  CixResult *res = CIXquery(cix, "deep", 0, nullptr);
  ASSERT_NE(res, nullptr);
  for (const char *book : {"one", "two", "both"}) {
    long n = -1;
    int code = CIXbookHits(cix, res, 0, book, &n);
    counts.emplace_back(book, code == 1 ? n : -code);
  }
  CIXfreeResult(res);
  EXPECT_EQ(counts, (std::vector<std::pair<std::string, long>>{{"one", 1}, {"two", 2}, {"both", -3}}));
  char text[256];
  ASSERT_EQ(CIXinsideQuery(cix, "one", "deep", "sec", text), 1);
  EXPECT_STREQ(text, "deep inside (<sec> or <p>)");
  ASSERT_EQ(CIXinsideQuery(cix, "two", "deep", "title", text), 1);
  EXPECT_STREQ(text, "deep inside (<title>)");
  EXPECT_EQ(CIXinsideQuery(cix, "one", "deep", "title", text), 0);
  CIXclose(cix);
}

TEST_F(Mkbook, CommandLine) {
  mkbookkit::Result r = mkbookkit::mkbook(work, "--help");
  EXPECT_EQ(r.status, 0);
  for (const char *opt : {"SOURCE COLLECTION_DIR BOOK", "-t TAG", "-s FILE", "-f FILE", "-z", "-v", "-x",
                          "-C CLASS=ALTS", "-D DIR"})
    EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
  const char *bad[] = {"", "a b", "a b c d", "-q a b c", "-t", "a b .hidden", "a b 'x/y'", "-t , a b c",
                       "-C x a b c", "-C =y a b c", "-C x= a b c"};
  for (const char *args : bad) {
    r = mkbookkit::mkbook(work, args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("usage: mkbook"), std::string::npos) << args;
  }
  r = mkbookkit::mkbook(work, "missing.sgm c b");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing.sgm: no such file"), std::string::npos) << r.err;
}

// The DocBook SGML documents that Debian ships (the examples of the DocBook
// DTDs, and man-db's manual page example with its internal subset) read
// by mkbook and walked back must give the events the reference parser
// gives for them.
TEST_F(Mkbook, ShippedDocbookDocumentsMatchTheReferenceParser) {
  ASSERT_FALSE(mkbookkit::run("command -v onsgmls 2>/dev/null").empty())
      << "onsgmls is missing: install the Debian package opensp";
  const std::vector<std::string> documents = {"/usr/share/doc/man-db/examples/manpage.example.sgml"};
  std::ofstream(src + "/map.txt") << catalogmap::mapFromCatalogs(src);
  int compared = 0;
  for (const std::string &path : documents) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(kit::exists(path)) << "install the Debian packages docbook and man-db";
    std::string name = fs::path(path).stem().string();
    std::string book = std::regex_replace(name, std::regex("[^A-Za-z0-9]"), "");
    fs::copy_file(path, src + "/" + name + ".sgml");
    mkbookkit::Result r = mkbookkit::mkbook(
        src, "-t chapter,refsect1 " + name + ".sgml " + quote(coll) + " " + book);
    ASSERT_EQ(r.status, 0) << r.err;
    int status = -1;
    std::string esis = mkbookkit::run("cd " + quote(src) + " && SP_CHARSET_FIXED=1 onsgmls -wno-valid " +
                                          name + ".sgml 2>/dev/null",
                                      &status);
    ASSERT_EQ(status, 0);
    BookHandle *h = ETopen(coll.c_str(), book.c_str());
    ASSERT_NE(h, nullptr);
    std::vector<std::string> got = mkbookkit::walkBook(h), want = mkbookkit::esisEvents(esis);
    ETclose(h);
    // The manual page: some hundred elements, attributes and runs of data.
    ASSERT_GE(want.size(), 300u);
    std::string diff = mkbookkit::difference(got, want);
    EXPECT_EQ(diff, "");
    if (diff.empty()) compared++;
  }
  EXPECT_EQ(compared, 1);
}

// The examples of the DocBook DTDs hold an empty document element: the
// whole DTD is read, and the book is refused, since a compiled book holds
// a node below its root.
TEST_F(Mkbook, EmptyDocumentElementIsRefusedAfterTheWholeDtd) {
  std::ofstream(src + "/map.txt") << catalogmap::mapFromCatalogs(src);
  for (const char *name : {"docbk42", "docbk43", "docbk44", "docbk45"}) {
    SCOPED_TRACE(name);
    std::string path = std::string("/usr/share/doc/docbook/examples/") + name + ".sgml";
    ASSERT_TRUE(kit::exists(path)) << "install the Debian package docbook";
    fs::copy_file(path, src + "/" + name + ".sgml");
    mkbookkit::Result r =
        mkbookkit::mkbook(src, std::string(name) + ".sgml " + quote(coll) + " " + name);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(name) + ".sgml:2: the document element BOOK is empty: a book holds at "
                     "least one node below it\n");
    EXPECT_EQ(tree(), std::vector<std::string>{"books"});
  }
}

}  // namespace
