/*
** cfg_test.cpp
** Configuration reader: search order, keys, sections, includes; banner and
** notice file.
*/
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cfg.h"
#include "err.h"
#include "kit.h"
#include "os.h"

namespace {

// A file name that no fixed place of the search holds.
const char *const NAME = ".zoprc-orvex-test";

// One message as the error handler received it. The text is a copy, so it can be examined after
// the reporting call has returned.
struct Report {
  int number;
  std::string text;
};
std::vector<Report> reports;
// Appends in the order of arrival, which the tests rely on when they index reports or look at the
// last one. Calls without a module are left out of the record.
void collect(void *, const char *module, const char *text, int number) {
  if (module) reports.push_back({number, text});
}

// The program's own table, and keys of the other types.
struct Values {
  // Each key writes to an intptr_t, which holds a number, a character or a string pointer
  // according to the row's type.
  intptr_t xDir, bookDbase, dataDir, privateDir, publicDir, count, mode, level, name;
  // Eleven keys and the closing row with a null name. Tests refer to rows by index, 3 for DATA_DIR
  // and 10 for ALIAS, so a new row has to leave those in place or the tests must follow.
  ConfigKey table[12];
  // The rows hold addresses of this object's own members. A copied Values would still write into
  // the original, so each test makes its own and never copies it.
  Values() {
    ConfigKey rows[] = {
        {"X_DIR", CFG_STRING, &xDir, 0},
        {"BOOK_DBASE", CFG_LIST, &bookDbase, reinterpret_cast<intptr_t>("")},
        {"COLLECTION", CFG_LIST, &bookDbase, 0},
        {"DATA_DIR", CFG_STRING, &dataDir, reinterpret_cast<intptr_t>("")},
        {"PRIVATE_DIR", CFG_STRING, &privateDir, 0},
        {"PUBLIC_DIR", CFG_STRING, &publicDir, 0},
        {"COUNT", CFG_LONG, &count, -1},
        {"MODE", CFG_CHAR, &mode, 'n'},
        {"LEVEL", CFG_LONG, &level, 0},
        {"NAME", CFG_STRING, &name, 0},
        {"ALIAS", CFG_STRING, &name, 12345},  // alias: takes NAME's default
        {nullptr, 0, nullptr, 0},
    };
    for (int i = 0; i < 12; i++) table[i] = rows[i];
  }
  // Frees what the reader stored (strings other than the defaults).
  void release() {
    // An alias shares its destination with the row before it and is skipped, or the string would
    // be freed twice: COLLECTION after BOOK_DBASE, ALIAS after NAME. This works only while an
    // alias directly follows its key. Defaults are literals and are recognized by pointer. The
    // destinations are not reset, so they must not be used again until another read has filled
    // them.
    for (ConfigKey *row = table; row->name; row++)
      if (row->type >= CFG_STRING && *row->destination != row->defaultValue &&
          (row == table || row->destination != row[-1].destination))
        OSfree(reinterpret_cast<void *>(*row->destination));
  }
  // Meant for string and list keys only, since it takes the stored number for a pointer. Null
  // becomes "(null)" so that a comparison fails with a readable text instead of crashing.
  std::string str(intptr_t v) const { return v ? reinterpret_cast<const char *>(v) : "(null)"; }
};

class Cfg : public kit::SandboxTest {
 protected:
  void SetUp() override {
    kit::SandboxTest::SetUp();
    reports.clear();
    ERRsetHandler(nullptr, collect, nullptr);
  }
  void TearDown() override { ERRsetHandler(nullptr, nullptr, nullptr); }
  // Loads the shipped messages so that reports carry their texts.
  void withMessages() {
    kit::DataDirBuilder data(tmp.file("data"));
    data.versionFile().shippedMessages();
    // The builder is told to write its files before OSinit is given their directory.
    OSinit(data.root().c_str());
  }
};

TEST_F(Cfg, SearchOrder) {
  struct {
    const char *envValue;  // null: ZOPRC unset; "FILE": the ZOPRC file
    bool cwdFile;
    bool homeFile;
    bool homeSet;
    const char *found;  // DATA_DIR read, or null: none found
  } cases[] = {
      {"FILE", true, true, true, "env"},
      {"MISSING", true, true, true, nullptr},  // the variable wins even when its file is missing
      {"", true, true, true, nullptr},
      {nullptr, true, true, true, "cwd"},
      {nullptr, false, true, true, "home"},
      {nullptr, false, true, false, nullptr},  // no HOME: the home candidate fails
      {nullptr, false, false, true, nullptr},
  };
  int i = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(i);
    // A new directory for every case, so that no file of an earlier case can be found. Each file's
    // value names the place it lies in, which tells the candidates apart.
    kit::TempDir dir;
    std::string h = dir.mkdir("h"), w = dir.mkdir("w");
    std::string envFile = dir.write("env.rc", "DATA_DIR env\n");
    if (c.cwdFile) dir.write(std::string("w/") + NAME, "DATA_DIR cwd\n");
    if (c.homeFile) dir.write(std::string("h/") + NAME, "DATA_DIR home\n");
    env.chdir(w);
    if (c.homeSet)
      env.set("HOME", h);
    else
      env.unset("HOME");
    // Unset and empty are different cases. An unset variable lets the search go on to the working
    // directory and the home directory; an empty one counts as set and ends the search without a
    // file.
    if (!c.envValue)
      env.unset("ZOPRC");
    else if (std::string(c.envValue) == "FILE")
      env.set("ZOPRC", envFile);
    else if (std::string(c.envValue) == "MISSING")
      env.set("ZOPRC", dir.file("nothing.rc"));
    else
      env.set("ZOPRC", c.envValue);
    reports.clear();
    Values v;
    int r = CFGread(v.table, NAME, "ZOPRC", "test");
    if (c.found) {
      EXPECT_EQ(r, 1);
      EXPECT_EQ(v.str(v.dataDir), c.found);
      EXPECT_TRUE(reports.empty());
    } else {
      EXPECT_EQ(r, 0);
      // Pointers are compared here, not texts: the destination must hold the very default of the
      // row.
      EXPECT_EQ(v.dataDir, v.table[3].defaultValue);  // the default stays
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0].number, 0);
      // The message names the file looked for by default, even when the variable pointed to
      // another one.
      EXPECT_NE(reports[0].text.find(std::string("Can't find config file '") + NAME + "'"),
                std::string::npos)
          << reports[0].text;
    }
    v.release();
    i++;
  }
}

TEST_F(Cfg, KeysValuesAndSections) {
  env.set("ORVEX_TEST_VAR", "/var/t");
  tmp.write(std::string("work/") + NAME,
            "# a comment\n"
            "data_dir   /data/one   \t\n"
            "DATA_DIR /data/two\n"
            "BOOK_DBASE /c1\r\n"
            "COLLECTION /c2\r"
            "book_dbase /c3\n"
            "\n"
            "X_DIR ~/x11\n"
            "PRIVATE_DIR $ORVEX_TEST_VAR/priv\n"
            "PUBLIC_DIR a\\b\\c\n"
            "#COUNT 99\n"
            "COUNT 42\n"
            "count 7\n"
            "MODE \xE9t\xE9\n"
            "ALIAS first\n"
            "NAME second\n"
            "UNKNOWN_KEY value\n"
            "[UNIX]\n"
            "X_DIR /ignored\n"
            "[OTHER]\n"
            "LEVEL 3\n"
            "  \n");
  Values v;
  // A lone carriage return ends a line too, so "/c2" and the "book_dbase" after it are separate
  // entries. The second X_DIR is dropped because the key already has a value, not because of its
  // section: LEVEL under [OTHER] is still taken.
  ASSERT_EQ(CFGread(v.table, NAME, "ZOPRC", "test"), 1);
  EXPECT_EQ(v.str(v.dataDir), "/data/one");          // lower-case key, blanks cut, first wins
  EXPECT_EQ(v.str(v.bookDbase), "/c1;/c2;/c3");      // the list and its alias append
  EXPECT_EQ(v.str(v.xDir), home + "/x11");           // ~/ is the home directory
  EXPECT_EQ(v.str(v.privateDir), "/var/t/priv");
  EXPECT_EQ(v.str(v.publicDir), "a/b/c");
  EXPECT_EQ(v.count, 42);
  // As a signed character 0xE9 is 233 - 256 = -23.
  EXPECT_EQ(v.mode, static_cast<intptr_t>(-23));     // 0xE9, sign-extended
  EXPECT_EQ(v.str(v.name), "first");                 // the alias took the value first
  EXPECT_EQ(v.table[10].defaultValue, 0);            // the alias row took NAME's default
  EXPECT_EQ(v.level, 3);                             // sections do not filter the top file
  // UNKNOWN_KEY was passed over without a report.
  EXPECT_TRUE(reports.empty());
  v.release();
}

TEST_F(Cfg, LongLinesAndValuesAreCut) {
  std::string longValue(600, 'v');
  std::string content = "DATA_DIR " + longValue + "\n";
  content += "X_DIR " + std::string(3000, 'x') + "\n";
  content += "PUBLIC_DIR ~/" + std::string(300, 'p') + "\n";
  tmp.write(std::string("work/") + NAME, content);
  Values v;
  // A null variable name leaves only the file places to search. PUBLIC_DIR comes after the
  // 3000-character line, so its value also shows that an overlong line does not upset the ones
  // behind it.
  ASSERT_EQ(CFGread(v.table, NAME, nullptr, "test"), 1);
  EXPECT_EQ(v.str(v.dataDir), std::string(255, 'v'));
  EXPECT_EQ(v.str(v.xDir), std::string(255, 'x'));
  std::string pub = v.str(v.publicDir);
  // The limit applies to the expanded value: the home directory, the slash and as many of the 300
  // letters as still fit make 255 together.
  EXPECT_EQ(pub.size(), 255u);
  EXPECT_EQ(pub.substr(0, home.size() + 1), home + "/");
  v.release();
}

TEST_F(Cfg, IncludesReadOnlyTheirUnixSectionOneLevelDeep) {
  // Without the shipped messages the reports would lack the texts in which the file names are
  // looked for below.
  withMessages();
  std::string nested = tmp.write("inc/nested.rc", "[UNIX]\nPUBLIC_DIR /from-nested\n");
  // The nested file is named twice, but the second time under [UNIX2], which is not read. Only the
  // first mention can cause a refusal, so three reports are expected in all, not four.
  std::string inc1 = tmp.write("inc/one.rc",
                               "X_DIR /outside-section\n"
                               "[unix]\n"
                               "X_DIR /from-unix\n"
                               "COLLECTION /inc-coll\n"
                               "SYSCONFIG " + nested + "\n"
                               "[UNIX2]\n"
                               "DATA_DIR /from-other-section\n"
                               "SYSCONFIG " + nested + "\n");
  tmp.write("inc/two.rc", "[UNIX]\nPRIVATE_DIR /from-two\n");
  env.set("INCDIR", tmp.file("inc"));
  std::string missing = tmp.file("inc/missing.rc");
  // The value is a list split at semicolons. $INCDIR is expanded, the empty entry between the two
  // semicolons is passed over without a report, and a bad entry does not stop the rest.
  tmp.write(std::string("work/") + NAME,
            "BOOK_DBASE /top\n"
            "SYSCONFIG " + inc1 + ";$INCDIR/two.rc;;" + missing + ";" + tmp.file("inc") + "\n"
            "LEVEL 5\n");
  Values v;
  ASSERT_EQ(CFGread(v.table, NAME, "ZOPRC", "test"), 1);
  EXPECT_EQ(v.str(v.xDir), "/from-unix");
  EXPECT_EQ(v.str(v.bookDbase), "/top;/inc-coll");
  EXPECT_EQ(v.str(v.privateDir), "/from-two");
  EXPECT_EQ(v.str(v.dataDir), "");               // outside the UNIX section
  EXPECT_EQ(v.publicDir, 0);                      // the include of an include is refused
  EXPECT_EQ(v.level, 5);                          // the including file goes on
  // One refusal for the nested include, one for the missing file, one for
  // the directory; each names its file.
  std::vector<std::string> named;
  for (const Report &r : reports) {
    EXPECT_EQ(r.number, 2000) << r.text;
    named.push_back(r.text);
  }
  // Reports come in reading order: the nested include while one.rc is being read, then the missing
  // file, then the directory.
  ASSERT_EQ(named.size(), 3u);
  EXPECT_NE(named[0].find(nested), std::string::npos) << named[0];
  EXPECT_NE(named[1].find(missing), std::string::npos) << named[1];
  EXPECT_NE(named[2].find(tmp.file("inc")), std::string::npos) << named[2];
  v.release();
}

TEST_F(Cfg, IncludeKeyAndSectionNamesMatchInAnyCase) {
  std::string inc = tmp.write("inc.rc", "[Unix]\nX_DIR /from-include\n");
  for (const char *key : {"SYSCONFIG", "sysconfig", "SysConfig"}) {
    SCOPED_TRACE(key);
    reports.clear();
    tmp.write(std::string("work/") + NAME, std::string(key) + " " + inc + "\n");
    Values v;
    ASSERT_EQ(CFGread(v.table, NAME, "ZOPRC", "test"), 1);
    EXPECT_EQ(v.str(v.xDir), "/from-include");
    EXPECT_TRUE(reports.empty());
    v.release();
  }
}

TEST_F(Cfg, LaterCallWithoutNameReadsTheSameFileAgain) {
  std::string path = tmp.write(std::string("home/") + NAME, "DATA_DIR first\n");
  Values v;
  ASSERT_EQ(CFGread(v.table, NAME, "ZOPRC", "test"), 1);
  EXPECT_EQ(v.str(v.dataDir), "first");
  v.release();
  tmp.write(std::string("home/") + NAME, "DATA_DIR again\n");
  // With no name given, the one from the first call is used. No handle passes between the calls,
  // so the remembered name outlasts a test; every test here that reads a file begins with the same
  // NAME. The changed contents show that the file is read anew, and that the value left from the
  // first read does not count as already set.
  ASSERT_EQ(CFGread(v.table, nullptr, "ZOPRC", "test"), 1);
  EXPECT_EQ(v.str(v.dataDir), "again");
  v.release();
  // A later name is used for its call only; the first one is remembered.
  tmp.write("home/other.rc", "DATA_DIR other\n");
  ASSERT_EQ(CFGread(v.table, "other.rc", "ZOPRC", "test"), 1);
  EXPECT_EQ(v.str(v.dataDir), "other");
  v.release();
  ASSERT_EQ(CFGread(v.table, nullptr, "ZOPRC", "test"), 1);
  EXPECT_EQ(v.str(v.dataDir), "again");
  v.release();
}

TEST_F(Cfg, OutOfMemoryEndsTheReadCleanly) {
  tmp.write(std::string("work/") + NAME, "DATA_DIR /d\nBOOK_DBASE /a\nCOLLECTION /b\nX_DIR /x\n");
  bool sawFailure = false, sawSuccess = false;
  // Each round makes a later allocation fail. Low numbers hit the read at its successive
  // allocations; once nth exceeds the number it needs, the read succeeds. Should the reader come
  // to need 39 or more, the bound has to grow for a success to be seen.
  for (long nth = 1; nth < 40; nth++) {
    reports.clear();
    Values v;
    OSfailAllocation(nth);
    int r = CFGread(v.table, NAME, nullptr, "test");
    // Zero switches the failure off before the test itself goes on, so a count not yet used up
    // cannot strike later.
    OSfailAllocation(0);
    bool reported6006 = !reports.empty() && reports.back().number == 6006;
    if (reported6006) {
      sawFailure = true;
      EXPECT_EQ(r, 0);
    }
    if (r == 1 && v.str(v.xDir) == "/x" && v.str(v.bookDbase) == "/a;/b") sawSuccess = true;
    // Runs after failed reads as well, so whatever was stored up to the failure must be either a
    // default or a string that OSfree accepts.
    v.release();
  }
  // Both outcomes must have occurred, otherwise the loop would have passed without testing one of
  // them.
  EXPECT_TRUE(sawFailure);
  EXPECT_TRUE(sawSuccess);
}

// Splits at newlines and drops them. A closing newline adds no empty line, but a blank line
// counts: "a\n\n" gives "a" and "", while "a\n" gives only "a". An unfinished last line is kept.
std::vector<std::string> lines(const std::string &s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(s.substr(start, nl - start));
  if (start < s.size()) out.push_back(s.substr(start));
  return out;
}

TEST(CfgBanner, WritesFiveLinesToStandardError) {
  struct {
    const char *date;
    const char *first;
  } cases[] = {
      {"May 1 2024", "orvex 2.0, May 1 2024. Copyright (C) the orvex developers."},
      {"", "orvex 2.0, Apr 21 1994. Copyright (C) the orvex developers."},
      {nullptr, "orvex 2.0, Copyright (C) the orvex developers."},
  };
  // A null date leaves the date out, while an empty one is replaced by a fixed date. The empty
  // fifth line is a real blank line at the end of the banner.
  for (const auto &c : cases) {
    testing::internal::CaptureStderr();
    CFGprintBanner("orvex", "2.0", c.date);
    std::vector<std::string> got = lines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], c.first);
    EXPECT_EQ(got[1], "Issue #476");
    EXPECT_FALSE(got[2].empty());
    EXPECT_FALSE(got[3].empty());
    EXPECT_EQ(got[4], "");
  }
  testing::internal::CaptureStderr();
  CFGprintBanner("100%s", "%d", nullptr);  // texts are never formats
  EXPECT_EQ(lines(testing::internal::GetCapturedStderr())[0],
            "100%s %d, Copyright (C) the orvex developers.");
}

TEST_F(Cfg, NoticeIsCopiedAsPlainText) {
  kit::DataDirBuilder data(tmp.file("data"));
  std::string longLine(300, 'n');
  // The text covers the copying rules at once: percent signs stay as they are, a carriage return
  // before a newline goes, 300 letters break into 255 and 45, and the unfinished last line is
  // followed by two newlines.
  data.notice("orvex", "Line with %s and %d\r\nsecond\n\n" + longLine + "\nlast");
  struct {
    const char *name;
    std::string expected;
  } cases[] = {
      {"orvex", "Line with %s and %d\nsecond\n\n" + std::string(255, 'n') + "\n" +
                    std::string(45, 'n') + "\nlast\n\n"},
      {"absent", ""},
  };
  for (const auto &c : cases) {
    testing::internal::CaptureStderr();
    CFGprintNotice(data.root().c_str(), c.name);
    // For a notice that does not exist nothing is written, not even the closing newlines.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << c.name;
  }
  // A null directory stands for "": the notice is looked for under /config.
  testing::internal::CaptureStderr();
  CFGprintNotice(nullptr, "orvex-test-absent");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
