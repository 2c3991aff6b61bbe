/*
** samples_test.cpp
** The sample collection as the build made it: every book opens and its
** table of contents reads, the virtual document joins its two books, the
** books hold what the collection is for (four table models, footnotes,
** links that resolve within and across books, figures, equations, notes,
** launch elements, at least 2 MB of text), a query for every 50th word of
** each vocabulary finds the word exactly where a plain search of the
** source text finds it, and the collection's configuration file leads the
** reader to it.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cfg.h"
#include "cix.h"
#include "et.h"
#include "index.h"
#include "kit.h"
#include "os.h"
#include "reports.h"
#include "script.h"
#include "str.h"
#include "styles.h"

namespace {

const char *const kBooks[] = {"manual", "reference", "notes", "guide"};

std::string collection() { return ORVEX_SAMPLES; }

class Samples : public kit::SandboxTest {
 protected:
  void SetUp() override {
    kit::SandboxTest::SetUp();
    OSinit(kit::sourceDataDir().c_str());
    STRloadTables();
    ASSERT_TRUE(kit::exists(collection() + "/books/manual/zop/manual.edr"))
        << "the build makes the sample collection in " << collection();
  }
};

// What a walk over a book gathers.
struct Census {
  std::map<std::string, int> tags;                           // element counts
  std::set<std::string> ids;                                 // values of ID
  std::vector<std::pair<std::string, std::string>> links;    // (book, target); book "" within
  std::vector<std::string> graphics;                         // GRAPHIC files
  std::vector<eid> equations;
  long textBytes = 0;
};

Census census(BookHandle *h) {
  Census c;
  char value[1024];
  long n = ETsubtreeSize(h, 1);
  for (eid e = 1; e <= static_cast<eid>(n); e++) {
    int type = ETtype(h, e);
    if (type == ET_TEXT) {
      const char *t = ETtext(h, e);
      c.textBytes += t ? static_cast<long>(std::strlen(t)) : 0;
      continue;
    }
    if (type != ET_ELEMENT) continue;
    std::string tag = ETtag(h, e);
    c.tags[tag]++;
    if (ETgetAttr(h, e, "ID", value, sizeof value, nullptr)) c.ids.insert(value);
    if (tag == "LINK" || tag == "XREF") {
      std::string book = ETgetAttr(h, e, "BOOK", value, sizeof value, nullptr) ? value : "";
      std::string target = ETgetAttr(h, e, "TARGET", value, sizeof value, nullptr) ? value : "";
      c.links.emplace_back(book, target);
    }
    if (tag == "GRAPHIC" && ETgetAttr(h, e, "FILE", value, sizeof value, nullptr)) c.graphics.push_back(value);
    if (tag == "EQUATION") c.equations.push_back(e);
  }
  return c;
}

TEST_F(Samples, EveryBookOpensWithItsTableOfContents) {
  std::map<std::string, Census> all;
  long text = 0;
  for (const char *name : kBooks) {
    SCOPED_TRACE(name);
    BookHandle *h = ETopen(collection().c_str(), name);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(ETopenToc(h, "toc"), 1);
    long entries = ETtocCount(h);
    ASSERT_GT(entries, 10);
    // The walk with level filter 0 visits every entry; each entry is a
    // SECTION (the first the book itself) whose first child is its title.
    ASSERT_EQ(ETtocSeek(h, 0), 1);
    long index, count, seen = 0;
    eid node;
    int level, deepest = 0;
    while (ETtocNext(h, &index, &node, &level, &count)) {
      EXPECT_EQ(index, seen);
      EXPECT_STREQ(ETtag(h, node), seen == 0 ? "BOOK" : "SECTION");
      // The level is the section's depth: the commas of its qualified tag.
      std::string qtag = ETqtag(h, node);
      EXPECT_EQ(level, 1 + static_cast<int>(std::count(qtag.begin(), qtag.end(), ',')));
      EXPECT_STREQ(ETtag(h, ETfirstChild(h, node)), "TITLE");
      deepest = std::max(deepest, level);
      seen++;
    }
    EXPECT_EQ(seen, entries);
    if (std::strcmp(name, "manual") == 0) {
      EXPECT_GE(deepest, 5);
    }
    all[name] = census(h);
    text += all[name].textBytes;
    ETclose(h);
  }
  EXPECT_GE(text, 2000000);

  const Census &m = all["manual"];
  for (const char *tag : {"TBL", "TABLEROW", "TGROUP", "SPANSPEC", "TBLBODY", "FOOTNOTE", "XREF", "NOTE",
                          "LAUNCH", "EXAMPLE", "LIST"})
    EXPECT_GT(m.tags.count(tag) ? m.tags.at(tag) : 0, 0) << tag;
  EXPECT_EQ(m.equations.size(), 2u);
  EXPECT_EQ(m.graphics.size(), 5u);

  // Every link names a sample book and an ID in it.
  int across = 0;
  for (const auto &[name, c] : all) {
    for (const auto &[book, target] : c.links) {
      const std::string in = book.empty() ? name : book;
      ASSERT_TRUE(all.count(in)) << name << ": link to book " << book;
      EXPECT_TRUE(all.at(in).ids.count(target)) << name << ": link to " << in << " " << target;
      if (in != name) across++;
    }
  }
  EXPECT_GT(across, 100);
}

TEST_F(Samples, FiguresAndEquationsAreInTheBook) {
  BookHandle *h = ETopen(collection().c_str(), "manual");
  ASSERT_NE(h, nullptr);
  Census c = census(h);
  for (const std::string &file : c.graphics) {
    std::string bytes = kit::readFile(collection() + "/books/manual/figures/" + file);
    ASSERT_GT(bytes.size(), 16u) << file;
    EXPECT_TRUE(bytes.rfind("GIF8", 0) == 0 || bytes.rfind("P4\n", 0) == 0 || bytes.rfind("P5\n", 0) == 0)
        << file;
  }
  // The DVI data of each equation: the commands that the sample's
  // equations use, each with its length, from the preamble to the end.
  for (eid e : c.equations) {
    long offset = 0, length = 0;
    ASSERT_NE(ETinlineData(h, e, &offset, &length), nullptr);
    std::string dat = kit::readFile(collection() + "/books/manual/zop/manual.dat");
    ASSERT_LE(offset + length, static_cast<long>(dat.size()));
    std::string dvi = dat.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
    ASSERT_GT(dvi.size(), 40u);
    EXPECT_EQ(dvi.substr(0, 2), "\xf7\x02");
    EXPECT_EQ(dvi.substr(dvi.size() - 4), "\xdf\xdf\xdf\xdf");
    auto word = [&](size_t at) {
      return static_cast<long>(static_cast<unsigned char>(dvi[at]) << 24 | static_cast<unsigned char>(dvi[at + 1]) << 16 |
                               static_cast<unsigned char>(dvi[at + 2]) << 8 | static_cast<unsigned char>(dvi[at + 3]));
    };
    size_t at = 15 + static_cast<unsigned char>(dvi[14]);  // behind the preamble's comment
    long bop = -1, post = -1;
    int chars = 0;
    while (at < dvi.size() && post < 0) {
      int op = static_cast<unsigned char>(dvi[at]);
      if (op < 128) {
        chars++, at++;  // set_char
      } else if (op == 139) {
        bop = static_cast<long>(at), at += 45;
      } else if (op == 140 || (op >= 171 && op <= 234)) {
        at++;  // eop, fnt_num
      } else if (op == 146 || op == 160) {
        at += 5;  // right4, down4
      } else if (op == 243) {
        at += 15 + static_cast<unsigned char>(dvi[at + 14]) + static_cast<unsigned char>(dvi[at + 15]) + 1;
      } else if (op == 248) {
        post = static_cast<long>(at);
      } else {
        ADD_FAILURE() << "DVI command " << op << " at " << at;
        break;
      }
    }
    ASSERT_GT(post, 0);
    EXPECT_GT(chars, 5);
    EXPECT_EQ(word(static_cast<size_t>(post) + 1), bop);          // the last page
    // post_post: its pointer to post and the format 2 before the padding.
    size_t end = dvi.size();
    while (end > 0 && static_cast<unsigned char>(dvi[end - 1]) == 223) end--;
    ASSERT_GT(end, 6u);
    EXPECT_EQ(dvi[end - 1], 2);
    EXPECT_EQ(static_cast<unsigned char>(dvi[end - 6]), 249);
    EXPECT_EQ(word(end - 5), post);
  }
  ETclose(h);
}

TEST_F(Samples, VirtualDocumentJoinsManualAndReference) {
  BookHandle *v = ETopen(collection().c_str(), "t40");
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(ETsubBookCount(v), 2);
  const char *names[2];
  ETsubBooks(v, nullptr, nullptr, names);
  EXPECT_STREQ(names[0], "manual");
  EXPECT_STREQ(names[1], "reference");
  long size = 1;
  long tocs = 0;
  for (const char *name : {"manual", "reference"}) {
    BookHandle *h = ETopen(collection().c_str(), name);
    ASSERT_NE(h, nullptr);
    size += ETsubtreeSize(h, 1) - 1;
    ASSERT_EQ(ETopenToc(h, "toc"), 1);
    tocs += ETtocCount(h);
    ETclose(h);
  }
  EXPECT_EQ(ETsubtreeSize(v, 1), size);
  ASSERT_EQ(ETopenToc(v, "toc"), 1);
  EXPECT_EQ(ETtocCount(v), tocs);

  // A query on the virtual document finds what the two books' own
  // indexes find, numbered into the virtual document.
  long own = 0;
  for (const char *name : {"manual", "reference"}) {
    BookHandle *h = ETopen(collection().c_str(), name);
    ASSERT_NE(h, nullptr);
    std::string dir = collection() + "/books/" + name + "/index";
    IndexHandle *x = INDopen(kit::sourceDataDir().c_str(), dir.c_str(), IND_MODE_READ, h);
    ASSERT_NE(x, nullptr);
    HitList *hits = INDquery(x, "lamp and window", nullptr);
    own += INDhitCount(hits);
    if (hits) INDfreeHits(hits);
    INDclose(x);
    ETclose(h);
  }
  std::string dir = collection() + "/books/t40/index";
  IndexHandle *vx = INDopen(kit::sourceDataDir().c_str(), dir.c_str(), IND_MODE_VIRTUAL, v);
  ASSERT_NE(vx, nullptr);
  HitList *hits = INDquery(vx, "lamp and window", nullptr);
  ASSERT_NE(hits, nullptr);
  EXPECT_GT(own, 0);
  EXPECT_EQ(INDhitCount(hits), own);
  for (long k = 0; k < INDhitCount(hits); k++) {
    BookHandle *sub = nullptr;
    eid local = 0;
    ASSERT_EQ(ETvirtualToLocal(v, INDentry(hits, k).element, &sub, &local), 1);
    EXPECT_EQ(ETtype(sub, local), ET_TEXT);
  }
  INDfreeHits(hits);
  INDclose(vx);
  ETclose(v);
  EXPECT_TRUE(kit::exists(collection() + "/books/t40/styles/fulltext.v"));
}

// Every element of every book has a style of its own in the text view's
// sheet and resolves without a report; the sheets load without one; and
// the values that the reader's scripts, lists and tables depend on come
// out as the sheets mean them.
TEST_F(Samples, EveryElementResolvesItsStyle) {
  int links = 0, cells = 0, items = 0;
  for (const char *name : kBooks) {
    SCOPED_TRACE(name);
    std::string dir = collection() + "/books/" + name + "/styles/";
    kit::ReportLog log;
    Styles *text = Styles::load(collection().c_str(), (dir + "fulltext.v").c_str());
    Styles *toc = Styles::load(collection().c_str(), (dir + "toc.tv").c_str());
    Styles *print = Styles::load(collection().c_str(), (dir + "fulltext.pv").c_str());
    ASSERT_TRUE(text && toc && print);
    EXPECT_EQ(log.numbers(), std::vector<int>{});
    BookHandle *h = ETopen(collection().c_str(), name);
    ASSERT_NE(h, nullptr);
    long n = ETsubtreeSize(h, 1);
    for (eid e = 1; e <= static_cast<eid>(n); e++) {
      if (ETtype(h, e) != ET_ELEMENT) continue;
      std::string qtag = ETqtag(h, e), tag = ETtag(h, e);
      ASSERT_NE(text->findStyle(qtag.c_str()), nullptr) << qtag;
      StyleValues *v = text->resolve(nullptr, h, e);
      ASSERT_NE(v, nullptr) << qtag;
      ASSERT_NE(print->resolve(nullptr, h, e), nullptr) << qtag;
      if (tag == "LINK") {
        EXPECT_STREQ(v->string(STYLE_FOREGROUND), "blue");
        char book[64], target[64];
        std::string want = std::string("zop-link book=") +
                           (ETgetAttr(h, e, "BOOK", book, sizeof book, nullptr) ? book : "") +
                           " tname=id tvalue=" + ETgetAttr(h, e, "TARGET", target, sizeof target, nullptr) +
                           " window=a";
        EXPECT_EQ(std::string(SCRevalForElement(h, nullptr, nullptr, e, v->string(STYLE_SCRIPT))), want);
        links++;
      }
      if (tag == "ITEM" && ETsiblingIndex(h, e, 1) == 2) {
        char type[16];
        ETgetAttr(h, ETparent(h, e), "TYPE", type, sizeof type, nullptr);
        EXPECT_STREQ(v->string(STYLE_TEXT_BEFORE), std::strcmp(type, "NUMBER") == 0 ? "2. " : "* ");
        items++;
      }
      if (tag == "C") {
        // AAP: five columns of 200 thousandths, the gutter 8.
        int column = ETsiblingIndex(h, e, 1);
        eid row = ETparent(h, e);
        int count = 0;
        for (eid c = ETfirstChild(h, row); c; c = ETnextSibling(h, c)) count++;
        int width = 1000 / count;
        EXPECT_EQ(v->points(STYLE_WIDTH), width - 8) << qtag;
        EXPECT_EQ(v->points(STYLE_LEFT_INDENT), std::max(1, (column - 1) * width + 4)) << qtag;
        cells++;
      }
      char span[16];
      if (tag == "ENTRY" && !ETgetAttr(h, e, "SPANNAME", span, sizeof span, nullptr)) {
        EXPECT_EQ(v->code(STYLE_JUSTIFICATION), ETsiblingIndex(h, e, 1) == 1 ? 'l' : 'c') << qtag;
      }
      if (tag == "BOOK" || tag == "SECTION") {
        StyleValues *t = toc->resolve(nullptr, h, e);
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t->string(STYLE_TITLE_TAG), "TITLE");
      }
      text->checkCache();
      print->checkCache();
      toc->checkCache();
    }
    EXPECT_EQ(log.numbers(), std::vector<int>{});
    ETclose(h);
    Styles::destroy(text);
    Styles::destroy(toc);
    Styles::destroy(print);
  }
  EXPECT_GT(links, 100);
  EXPECT_GT(cells, 50);
  EXPECT_GT(items, 100);
}

// The character data of a source: tags, the prolog and entity references
// taken out (the character entities stand for punctuation).
std::string sourceText(const std::string &sgml) {
  std::string s = sgml.substr(sgml.find("<book"));
  s = std::regex_replace(s, std::regex("<[^>]*>"), " ");
  s = std::regex_replace(s, std::regex("&[A-Za-z0-9.-]+;"), " ");
  return s;
}

// Occurrences of word (lower case) as a whole word of letters and digits.
long plainCount(const std::string &text, const std::string &word) {
  long n = 0;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !std::isalnum(static_cast<unsigned char>(text[i]))) i++;
    size_t j = i;
    while (j < text.size() && std::isalnum(static_cast<unsigned char>(text[j]))) j++;
    if (j > i && j - i == word.size()) {
      bool same = true;
      for (size_t k = 0; k < word.size() && same; k++)
        same = std::tolower(static_cast<unsigned char>(text[i + k])) == word[k];
      if (same) n++;
    }
    i = j;
  }
  return n;
}

TEST_F(Samples, QueryForEveryFiftiethWordFindsItWhereThePlainSearchDoes) {
  int checked = 0;
  for (const char *name : kBooks) {
    SCOPED_TRACE(name);
    std::string text = sourceText(kit::readFile(std::string(ORVEX_SAMPLES_WORK) + "/" + name + ".sgm"));
    ASSERT_GT(text.size(), 10000u);
    BookHandle *h = ETopen(collection().c_str(), name);
    ASSERT_NE(h, nullptr);
    std::string dir = collection() + "/books/" + name + "/index";
    IndexHandle *x = INDopen(kit::sourceDataDir().c_str(), dir.c_str(), 0, h);
    ASSERT_NE(x, nullptr);
    std::vector<std::string> words;
    ASSERT_EQ(INDvocabSeek(x, 1, nullptr), 0);
    char word[1100];
    long count;
    for (long i = 0; INDvocabNext(x, word, &count); i++)
      if (i % 50 == 0) words.push_back(word);
    ASSERT_GT(words.size(), 3u);
    for (const std::string &w : words) {
      SCOPED_TRACE(w);
      // A word that is a keyword of the query language is asked as a phrase.
      std::string query = INDkeyword(w.c_str(), nullptr) ? "\"" + w + "\"" : w;
      int flags = 0;
      HitList *hits = INDquery(x, query.c_str(), &flags);
      long expected = plainCount(text, w);
      ASSERT_GT(expected, 0);
      ASSERT_NE(hits, nullptr) << "flags " << flags;
      EXPECT_EQ(INDhitCount(hits), expected);
      // Each hit names a text node and the number of a word that is w.
      for (long k = 0; k < INDhitCount(hits); k++) {
        HitEntry &e = INDentry(hits, k);
        ASSERT_EQ(ETtype(h, e.element), ET_TEXT);
        long first = ETwordNumber(h, e.element);
        eid node;
        long index, offset;
        ASSERT_GT(ETlocateWord(h, e.element, static_cast<long>(e.word) - first + 1, &node, &index, &offset, 0), 0);
        std::string t = ETtext(h, node);
        std::string found = t.substr(static_cast<size_t>(offset), w.size());
        for (char &ch : found) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        ASSERT_EQ(found, w) << "hit " << k << " element " << e.element << " word " << e.word;
      }
      INDfreeHits(hits);
      checked++;
    }
    INDclose(x);
    ETclose(h);
  }
  EXPECT_GT(checked, 20);
}

// The collection index counts, book by book, what each book's own index
// finds: occurrences at the book level, text pieces at the element level.
TEST_F(Samples, CollectionIndexAgreesWithEveryBooksIndex) {
  std::string dir = collection() + "/libidx";
  CixIndex *cix = CIXopen(dir.c_str(), 0);
  ASSERT_NE(cix, nullptr);
  std::map<std::string, BookHandle *> books;
  std::map<std::string, IndexHandle *> indexes;
  for (const char *name : kBooks) {
    books[name] = ETopen(collection().c_str(), name);
    ASSERT_NE(books[name], nullptr);
    std::string idx = collection() + "/books/" + name + "/index";
    indexes[name] = INDopen(kit::sourceDataDir().c_str(), idx.c_str(), 0, books[name]);
    ASSERT_NE(indexes[name], nullptr);
  }
  // Words from the guide's vocabulary: some occur in every book, some
  // only in the guide.
  std::vector<std::string> words;
  ASSERT_EQ(INDvocabSeek(indexes["guide"], 1, nullptr), 0);
  char word[1100];
  long count;
  for (long i = 0; INDvocabNext(indexes["guide"], word, &count); i++)
    if (i % 25 == 0 && !INDkeyword(word, nullptr)) words.push_back(word);
  ASSERT_GT(words.size(), 5u);
  int absent = 0;
  for (const std::string &w : words) {
    SCOPED_TRACE(w);
    int flags = 0;
    CixResult *byBook = CIXquery(cix, w.c_str(), 0, &flags);
    ASSERT_NE(byBook, nullptr) << flags;
    CixResult *byElement = CIXquery(cix, w.c_str(), 1, &flags);
    ASSERT_NE(byElement, nullptr) << flags;
    for (const char *name : kBooks) {
      SCOPED_TRACE(name);
      HitList *own = INDquery(indexes[name], w.c_str(), &flags);
      std::set<eid> pieces;
      for (long k = 0; k < INDhitCount(own); k++) pieces.insert(INDentry(own, k).element);
      long n = -1;
      int code = CIXbookHits(cix, byBook, 0, name, &n);
      if (!own) {
        EXPECT_EQ(code, 2);
        absent++;
      } else {
        EXPECT_EQ(code, 1);
        EXPECT_EQ(n, INDhitCount(own));
        EXPECT_EQ(CIXbookHits(cix, byElement, 0, name, &n), 1);
        EXPECT_EQ(n, static_cast<long>(pieces.size()));
      }
      if (own) INDfreeHits(own);
    }
    CIXfreeResult(byBook);
    CIXfreeResult(byElement);
  }
  EXPECT_GT(absent, 0);
  char text[256];
  ASSERT_EQ(CIXinsideQuery(cix, "manual", "lamp", "table", text), 1);
  EXPECT_STREQ(text, "lamp inside (<tbl> or <table> or <tblbody>)");
  long none = 0;
  CixResult *r = CIXquery(cix, "lamp", 0, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(CIXbookHits(cix, r, 0, "t40", &none), 3);  // the virtual document has no index of its own
  CIXfreeResult(r);
  for (const char *name : kBooks) {
    INDclose(indexes[name]);
    ETclose(books[name]);
  }
  CIXclose(cix);
}

// The configuration file of the collection, with the checkout and the
// build tree named by ORVEX and ORVEX_BUILD.
TEST_F(Samples, ConfigurationFileLeadsToTheCollection) {
  env.set("ORVEX", kit::sourceDir());
  env.set("ORVEX_BUILD", kit::binaryDir());
  intptr_t xdir = 0, books = 0, data = 0, priv = 0, pub = 0;
  ConfigKey table[] = {{"X_DIR", CFG_STRING, &xdir, 0},
                       {"BOOK_DBASE", CFG_LIST, &books, reinterpret_cast<intptr_t>("")},
                       {"COLLECTION", CFG_LIST, &books, reinterpret_cast<intptr_t>("")},
                       {"DATA_DIR", CFG_STRING, &data, reinterpret_cast<intptr_t>("")},
                       {"PRIVATE_DIR", CFG_STRING, &priv, 0},
                       {"PUBLIC_DIR", CFG_STRING, &pub, 0},
                       {nullptr, 0, nullptr, 0}};
  std::string file = kit::sourceDir() + "/samples/zoprc";
  env.set("ZOPRC", file);
  ASSERT_EQ(CFGread(table, ".zoprc", "ZOPRC", "test"), 1);
  const char *d = reinterpret_cast<const char *>(data);
  const char *b = reinterpret_cast<const char *>(books);
  ASSERT_TRUE(d && b && priv && pub);
  EXPECT_TRUE(kit::exists(std::string(d) + "/config/C/v20.txt")) << d;
  EXPECT_EQ(std::string(b), collection());
  BookHandle *h = ETopen(b, "manual");
  EXPECT_NE(h, nullptr);
  if (h) ETclose(h);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(priv)), home + "/.orvex");
  // The longest path the reader builds from these stays within its bound.
  EXPECT_LT(std::strlen(b) + std::strlen("/books/reference/zop/reference.edr"), 127u);
  for (intptr_t *p : {&xdir, &books, &data, &priv, &pub})
    if (*p) OSfree(reinterpret_cast<void *>(*p));
}

}  // namespace
