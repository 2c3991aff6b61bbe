/*
** tok_find_test.cpp
** File resolution: the search order, the public-identifier map with its
** prefix matching, the book's files, stylesheet directories, variable
** substitution, and external entities of the tokenizer found through them.
*/
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "os.h"
#include "tokkit.h"

namespace {

class TokFind : public tokkit::TokTest {
 protected:
  void SetUp() override {
    tokkit::TokTest::SetUp();
    data = tmp.mkdir("data");
    tmp.mkdir("data/ents");
    coll = tmp.mkdir("coll");
    tmp.mkdir("coll/ents");
    bookDir = tmp.mkdir("coll/books/bk");
  }
  // Resolves for a file with the fixture's directories; "" when none.
  std::string find(const char *sys, const char *pub, int report = 0) {
    char out[UTL_PATH_SIZE] = "garbage";
    char *r = UTLfindEntityFile(data.c_str(), coll.c_str(), "bk", sys, pub, out, report);
    EXPECT_EQ(r == nullptr, out[0] == '\0');
    return r ? r : "";
  }
  std::string data, coll, bookDir;
};

TEST_F(TokFind, SearchOrder) {
  // The same name in every place; removing the winner each time shows the order.
  const std::string places[] = {work, home, bookDir, coll + "/ents", data + "/ents"};
  for (const std::string &dir : places) tmp.write(dir.substr(tmp.path().size() + 1) + "/x.ent", dir);
  for (const std::string &dir : places) {
    SCOPED_TRACE(dir);
    std::string found = find("x.ent", nullptr);
    EXPECT_EQ(found, (dir == work ? std::string("x.ent") : dir + "/x.ent"));
    EXPECT_EQ(kit::readFile(found), dir);
    std::remove((dir + "/x.ent").c_str());
  }
  EXPECT_EQ(find("x.ent", nullptr), "");
}

TEST_F(TokFind, AbsoluteSystemIdentifierWithoutTheMap) {
  std::string file = tmp.write("elsewhere/a.dtd", "x");
  // The map names another existing file: the system identifier wins.
  tmp.write("work/map.txt", "-//X//A//EN  " + tmp.write("other.dtd", "o") + "\n");
  EXPECT_EQ(find(file.c_str(), "-//X//A//EN"), file);
  // The map's absolute name comes before the search directories, where a
  // relative system identifier would be found.
  tmp.write("home/b.dtd", "home");
  EXPECT_EQ(find("b.dtd", "-//X//A//EN"), tmp.path() + "/other.dtd");
  EXPECT_EQ(find("b.dtd", nullptr), home + "/b.dtd");
}

TEST_F(TokFind, RelativeMappedNameSearchedBeforeTheWorkingDirectory) {
  tmp.write("data/ents/map.txt", "-//X//M//EN   m.ent\n");
  tmp.write("work/m.ent", "work");
  tmp.write("coll/ents/m.ent", "coll");
  EXPECT_EQ(find(nullptr, "-//X//M//EN"), coll + "/ents/m.ent");
  std::remove((coll + "/ents/m.ent").c_str());
  EXPECT_EQ(find(nullptr, "-//X//M//EN"), "m.ent");  // last: the working directory
}

TEST_F(TokFind, MapFileSearchOrder) {
  char out[UTL_PATH_SIZE];
  EXPECT_EQ(UTLfindMapFile(data.c_str(), coll.c_str(), "bk", out), nullptr);
  const std::string places[] = {data + "/ents", coll + "/ents", bookDir, home, work};
  std::string expected;
  for (const std::string &dir : places) {
    tmp.write(dir.substr(tmp.path().size() + 1) + "/map.txt", "");
    ASSERT_NE(UTLfindMapFile(data.c_str(), coll.c_str(), "bk", out), nullptr);
    EXPECT_EQ(std::string(out), dir == work ? std::string("map.txt") : dir + "/map.txt");
  }
}

TEST_F(TokFind, MapLines) {
  tmp.write("work/map.txt",
            "# a comment line\n"
            "\n"
            "-//X//Long Name//EN   long.ent\n"
            "-//x//LONG//EN        upper.ent  \n"
            "-//X//LONG//EN        second.ent\n"
            "-//X//SHORT//EN\n"
            "-//X//Vars//EN        $DATA$(DS)#BOOK$DS$NOSUCHVARIABLEX7.ent\n"
            "-//X//Locale//EN      /l/$LOCALE/f.ent\n"
            "-//X//Platform//EN    $PLATFORM.ent\n"
            "-//X//Wide//EN        " + std::string(80, 'w') + "\n");
  char out[UTL_PATH_SIZE];
  struct Case {
    const char *id, *mapped;
  };
  const Case cases[] = {
      {"-//X//Long Name//EN", "long.ent"},  // blanks inside the identifier
      {"-//X//LONG//EN", "upper.ent"},      // case-insensitive, the first line wins
      {"-//X//Long", "Name//EN   long.ent"},  // a prefix: the longer identifier's line matches
      {"-//X//SHORT//EN", nullptr},          // no file name
      {"-//X//ABSENT//EN", nullptr},
      {"-//X//Locale//EN", "/l/C/f.ent"},    // $LOCALE survives to the path expansion
      {"-//X//Platform//EN", "unix.ent"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    char *r = UTLlookupPublicId(data.c_str(), coll.c_str(), "bk", c.id, out);
    if (c.mapped) {
      ASSERT_NE(r, nullptr);
      EXPECT_STREQ(out, c.mapped);
    } else {
      EXPECT_EQ(r, nullptr);
      EXPECT_STREQ(out, "");
    }
  }
  ASSERT_NE(UTLlookupPublicId(data.c_str(), coll.c_str(), "bk", "-//X//Vars//EN", out), nullptr);
  EXPECT_EQ(std::string(out), data + "/(bk)/.ent");
  ASSERT_NE(UTLlookupPublicId(data.c_str(), coll.c_str(), "bk", "-//X//Wide//EN", out), nullptr);
  EXPECT_EQ(std::string(out), std::string(63, 'w'));
}

// The map is read once and kept while it stays the same file; every kind of
// change between two look-ups is seen at the second.
TEST_F(TokFind, MapReadAgainAfterEveryChange) {
  const std::string map = work + "/map.txt";
  auto lookup = [&](const char *id) {
    char out[UTL_PATH_SIZE];
    char *r = UTLlookupPublicId(data.c_str(), coll.c_str(), "bk", id, out);
    return std::string(r ? r : "(none)");
  };
  // Let a look-up come well after the last change, so that what it read is
  // kept for the next one.
  auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
  tmp.write("work/map.txt", "-//X//A//EN  a1.ent\n");
  settle();
  EXPECT_EQ(lookup("-//X//A//EN"), "a1.ent");
  EXPECT_EQ(lookup("-//X//A//EN"), "a1.ent");
  struct stat before;
  ASSERT_EQ(stat(map.c_str(), &before), 0);

  // Rewritten in place with the same size.
  tmp.write("work/map.txt", "-//X//A//EN  a2.ent\n");
  EXPECT_EQ(lookup("-//X//A//EN"), "a2.ent");
  settle();
  EXPECT_EQ(lookup("-//X//A//EN"), "a2.ent");

  // Grown, with its modification time put back as it was.
  tmp.write("work/map.txt", "-//X//B//EN  b.ent\n-//X//A//EN  a3.ent\n");
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, map.c_str(), times, 0), 0);
  EXPECT_EQ(lookup("-//X//A//EN"), "a3.ent");
  settle();
  EXPECT_EQ(lookup("-//X//B//EN"), "b.ent");

  // Replaced by another file of the same size and times.
  tmp.write("work/new.txt", "-//X//B//EN  c.ent\n-//X//A//EN  a4.ent\n");
  struct stat old;
  ASSERT_EQ(stat(map.c_str(), &old), 0);
  struct timespec same[2] = {old.st_atim, old.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, (work + "/new.txt").c_str(), same, 0), 0);
  ASSERT_EQ(std::rename((work + "/new.txt").c_str(), map.c_str()), 0);
  EXPECT_EQ(lookup("-//X//A//EN"), "a4.ent");
  EXPECT_EQ(lookup("-//X//B//EN"), "c.ent");

  // Gone: no match; a map found elsewhere instead is read.
  std::remove(map.c_str());
  EXPECT_EQ(lookup("-//X//A//EN"), "(none)");
  tmp.write("home/map.txt", "-//X//A//EN  home.ent\n");
  EXPECT_EQ(lookup("-//X//A//EN"), "home.ent");
}

// The same relative map path names another file once the working
// directory changes.
TEST_F(TokFind, MapOfTheSameNameInAnotherDirectory) {
  tmp.write("work/map.txt", "-//X//A//EN  first.ent\n");
  tmp.write("other/map.txt", "-//X//A//EN  other.ent\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  char out[UTL_PATH_SIZE];
  ASSERT_NE(UTLlookupPublicId(data.c_str(), coll.c_str(), "bk", "-//X//A//EN", out), nullptr);
  EXPECT_STREQ(out, "first.ent");
  env.chdir(tmp.path() + "/other");
  ASSERT_NE(UTLlookupPublicId(data.c_str(), coll.c_str(), "bk", "-//X//A//EN", out), nullptr);
  EXPECT_STREQ(out, "other.ent");
}

TEST_F(TokFind, ShippedMapNamesTheGenericIdentifiersExactly) {
  std::string shipped = kit::readFile(kit::sourceDataDir() + "/ents/map.txt");
  ASSERT_FALSE(shipped.empty());
  tmp.write("data/ents/map.txt", shipped);
  tmp.mkdir("data/config/C/styles");
  char out[UTL_PATH_SIZE];
  for (const char *id : {UTL_GENERIC_DTD, UTL_GENERIC_CTL, UTL_GENERIC_QRS, UTL_GENERIC_STYLES})
    EXPECT_NE(UTLlookupPublicId(data.c_str(), coll.c_str(), "bk", id, out), nullptr) << id;
  EXPECT_STREQ(UTL_GENERIC_DTD, "-//ZOP/GENERIC DTD//EN");
  // The DTD identifier has one slash after the maker's word: two do not match.
  EXPECT_EQ(UTLlookupPublicId(data.c_str(), coll.c_str(), "bk", "-//ZOP//GENERIC DTD//EN", out), nullptr);
  // The generic styles directory is the locale's.
  int how = -1;
  ASSERT_NE(UTLfindStylesDir(data.c_str(), coll.c_str(), "bk", out, &how), nullptr);
  EXPECT_EQ(std::string(out), data + "/config/C/styles");
  EXPECT_EQ(how, 4);
}

TEST_F(TokFind, BookFiles) {
  tmp.write("data/ents/map.txt", std::string(UTL_GENERIC_QRS) + "  generic.qrs\n" + UTL_GENERIC_DTD +
                                     "  generic.dtd\n" + UTL_GENERIC_CTL + " generic.ctl\n");
  std::string genericQrs = tmp.write("data/ents/generic.qrs", "g");
  tmp.write("data/ents/generic.dtd", "g");
  char out[UTL_PATH_SIZE];
  // Without files of its own a book finds the generic ones.
  ASSERT_NE(UTLfindQrsFile(data.c_str(), coll.c_str(), "bk", "unused", out), nullptr);
  EXPECT_EQ(std::string(out), genericQrs);
  ASSERT_NE(UTLfindDtdFile(data.c_str(), coll.c_str(), "bk", nullptr, nullptr, out), nullptr);
  EXPECT_EQ(std::string(out), data + "/ents/generic.dtd");
  EXPECT_EQ(UTLfindCtlFile(data.c_str(), coll.c_str(), "bk", out), nullptr);
  // Its own files win.
  std::string own = tmp.write("coll/books/bk/bk.qrs", "own");
  tmp.write("coll/books/bk/bk.dtd", "own");
  tmp.write("coll/books/bk/bk.ctl", "own");
  ASSERT_NE(UTLfindQrsFile(data.c_str(), coll.c_str(), "bk", nullptr, out), nullptr);
  EXPECT_EQ(std::string(out), own);
  ASSERT_NE(UTLfindDtdFile(data.c_str(), coll.c_str(), "bk", nullptr, nullptr, out), nullptr);
  EXPECT_EQ(std::string(out), bookDir + "/bk.dtd");
  ASSERT_NE(UTLfindCtlFile(data.c_str(), coll.c_str(), "bk", out), nullptr);
  EXPECT_EQ(std::string(out), bookDir + "/bk.ctl");
  // A DTD named by the caller's system identifier.
  tmp.write("home/special.dtd", "s");
  std::remove((bookDir + "/bk.dtd").c_str());
  ASSERT_NE(UTLfindDtdFile(data.c_str(), coll.c_str(), "bk", "special.dtd", nullptr, out), nullptr);
  EXPECT_EQ(std::string(out), home + "/special.dtd");
}

TEST_F(TokFind, StylesDirectory) {
  char out[UTL_PATH_SIZE];
  int how = -1;
  EXPECT_EQ(UTLfindStylesDir(data.c_str(), coll.c_str(), "bk", out, &how), nullptr);
  EXPECT_EQ(how, 0);
  // The identifiers of "styles.ent".
  std::string shared = tmp.mkdir("data/ents/shared-styles");
  tmp.write("coll/books/bk/styles.ent", "<!ENTITY styles PUBLIC \"-//X//S//EN\" \"shared-styles\">\n");
  ASSERT_NE(UTLfindStylesDir(data.c_str(), coll.c_str(), "bk", out, &how), nullptr);
  EXPECT_EQ(std::string(out), shared);
  EXPECT_EQ(how, 4);
  // The book's own directory.
  std::string own = tmp.mkdir("coll/books/bk/styles");
  ASSERT_NE(UTLfindStylesDir(data.c_str(), coll.c_str(), "bk", out, &how), nullptr);
  EXPECT_EQ(std::string(out), own);
  EXPECT_EQ(how, 1);
  // A file found is not a directory.
  EXPECT_EQ(UTLresolveEntityFile(data.c_str(), coll.c_str(), "bk", (bookDir + "/styles.ent").c_str(),
                                 nullptr, out, UTL_WANT_DIRECTORY, 0),
            nullptr);
}

TEST_F(TokFind, ReportsEveryCandidate) {
  tmp.write("work/map.txt", "-//X//R//EN  r.ent\n");
  EXPECT_EQ(find("s.ent", "-//X//R//EN", 1), "");
  // s.ent and r.ent in four directories, s.ent in the working directory,
  // r.ent last in the working directory.
  EXPECT_EQ(count(6511), 10);
  log.clear();
  EXPECT_EQ(find("s.ent", "-//X//R//EN", 0), "");
  EXPECT_TRUE(reported().empty());
  // Empty search directories are not tried: no path from the root.
  env.unset("HOME");
  log.clear();
  EXPECT_EQ(UTLfindEntityFile(nullptr, nullptr, nullptr, "etc-nothing", nullptr,
                              std::string(UTL_PATH_SIZE, '\0').data(), 1),
            nullptr);
  EXPECT_EQ(count(6511), 1);
}

TEST_F(TokFind, ExpandVars) {
  env.set("ORVEX_TEST_VAR", "val");
  auto lookup = [](void *, const char *name) -> const char * {
    std::string n = name;
    if (n == "DS") return "/";
    if (n == "BOOK") return "bk";
    if (n == "LONG") return "0123456789";
    return OSgetenv(name);
  };
  struct Case {
    const char *input;
    int size;
    const char *output;
  };
  const Case cases[] = {
      {"a$DS.b", 64, "a/.b"},
      {"#BOOK.x", 64, "(bk).x"},
      {"$(BOOK)x", 64, "bkx"},
      {"$NOTSETANYWHEREORVEX9/x", 64, "/x"},
      {"\\$DS and \\#BOOK", 64, "$DS and #BOOK"},
      {"back\\\\slash", 64, "back\\slash"},
      {"$ORVEX_TEST_VAR_tail", 64, "_TEST_VAR_tail"},  // an underscore ends the name: ORVEX
      {"$(ORVEX_TEST_VAR)_tail", 64, "val_tail"},
      {"cost: 5$ and # sign", 64, "cost: 5$ and # sign"},
      {"$(open", 64, "$(open"},
      {"ab$LONG", 8, "ab"},      // a value that does not fit is left out whole
      {"ab#BOOK.c", 7, "ab(bk)"},
      {"ab#BOOKcd", 64, "ab"},  // the name is every letter and digit
      {"abcdefgh", 4, "abc"},
      {"", 4, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    std::string out(static_cast<size_t>(c.size), 'Z');
    EXPECT_EQ(UTLexpandVars(lookup, nullptr, c.input, out.data(), c.size), out.data());
    EXPECT_STREQ(out.c_str(), c.output);
  }
}

TEST_F(TokFind, ExternalEntitiesThroughTheMap) {
  tmp.write("coll/ents/map.txt", "-//X//Part//EN   part.sgm\n");
  tmp.write("coll/ents/part.sgm", "public part");
  make();
  ASSERT_EQ(TOKsetSearchDirs(tok, data.c_str(), coll.c_str(), "bk"), 1);
  ASSERT_TRUE(open("<a>&p;</a>"));
  ASSERT_EQ(_TOK_ENTdefine(tok, "p", nullptr, "-//X//Part//EN", "", TOK_RN_PUBLIC, 'G'), 1);
  for (int i = 0; i < 3; ++i) _TOKnext(tok);
  enter("A");
  std::string buf(256, '\0');
  int kind = 0;
  EXPECT_EQ(_TOKgrabData(tok, buf.data(), 256, &kind), TOK_D_ETAGO);
  EXPECT_STREQ(buf.c_str(), "public part");
  EXPECT_TRUE(reported().empty());
}

}  // namespace
