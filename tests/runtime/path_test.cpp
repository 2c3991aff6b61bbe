/*
** path_test.cpp
** Path templates: the table, locale expansion, bounds and refusals.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "err.h"
#include "kit.h"
#include "os.h"
#include "path.h"

namespace {

// One expected table entry, read by two tests: the first compares it with what PATHtemplate
// returns, the second fills format and compares that with what PATHbuild writes.
struct Row {
  int kind;
  const char *format;
  // Nonzero where $LOCALE and "~" must be replaced in the built path. With 0 a tilde in an
  // argument has to come through as it is.
  int expand;
};

// Every kind with its template and expand flag, as the files of the data
// directory, the collections and the users are laid out.
const Row kRows[] = {
    {0, "%s/%s", 0},
    {1, "%s/books", 0},
    {2, "%s/libidx", 0},
    {3, "%s/books/%s", 0},
    {4, "%s/books/%s/zop", 0},
    {5, "/tmp", 0},
    {6, "%s/booklist.txt", 0},
    {7, "%s/booklist.tmp", 0},
    {8, "%s/books/%s/%s.sgm", 0},
    {9, "%s/books/%s/%s.vdd", 0},
    {10, "%s/books/%s/%s.emp", 0},
    {11, "%s/books/%s/zop/%s.lok", 0},
    {12, "%s/books/%s/zop/%s.edr", 0},
    {13, "%s/books/%s/zop/%s.dat", 0},
    {14, "%s/books/%s/zop/%s.tag", 0},
    {15, "%s/books/%s/zop/%s.tdr", 0},
    {16, ".tdr", 0},
    {17, "%s/index/%s.stp", 0},
    {18, "%s/index/%s.go", 0},
    {19, "%s/books/%s/index", 0},
    {20, "%s/vocab.dat", 0},
    {21, "%s/vocab.%d", 0},
    {22, "%s/vocab.bwd", 0},
    {23, "%s/vocab.a", 0},
    {24, "%s/index.dat", 0},
    {25, "%s/index.%d", 0},
    {26, "%s/index.tmp", 0},
    {27, "%s/index.log", 0},
    {28, "%s/AUTOSAVE", 0},
    {29, "%s/BACKUP", 0},
    {30, "%s/config/$LOCALE/styles/default.tv", 1},
    {31, "%s/config/$LOCALE/styles/default.v", 1},
    {32, "%s/config/$LOCALE/styles/default.rev", 1},
    {33, "%s/config/$LOCALE/styles/default.pv", 1},
    {34, "%s/books/%s/figures", 0},
    {35, "%s/books/%s/figures/%s", 0},
    {36, "%s/%s.%d", 0},
    {37, "%s/bitmaps/%s.ab", 0},
    {38, "%s/bitmaps/%s.bm", 0},
    {39, "%s/config/$LOCALE/font.map", 1},
    {40, "%s/icons/%s.bm", 0},
    {41, "%s/tex/inputs/%s.tex", 0},
    {42, "%s/icons/default.bm", 0},
    {43, "%s/icons", 0},
    {44, "%s/ps", 0},
    {45, "%s/help/$LOCALE", 1},
    {46, "%s/help/C", 0},
    {47, "%s/dtds", 0},
    {48, "%s/ents", 0},
    {49, "default", 0},
    {50, "%s/config/rgb.txt", 0},
    {51, "%s/config/$LOCALE/v20.txt", 1},
    {52, "%s/config/$LOCALE/errors.txt", 1},
    {53, "%s/config/$LOCALE/msgs.txt", 1},
    {54, "%s/config/$LOCALE/query.txt", 1},
    {55, "%s/config/$LOCALE/%s.txt", 1},
    {56, "%s/config/$LOCALE/notices/%s.txt", 1},
    {57, "%s/config/$LOCALE/%s.x", 1},
    {58, "%s/config/$LOCALE/%s.i", 1},
    {59, "%s/config/$LOCALE", 1},
    {60, "%s/config/$LOCALE/%s/%s.rc", 1},
    {61, "map.txt", 0},
    {62, "%s/books/%s/styles", 0},
    {63, "%s/styles", 0},
    {64, ".v", 0},
    {65, ".tv", 0},
    {66, ".pv", 0},
    {67, "%s/%s", 0},
    {68, "%s/%s.v", 0},
    {69, "%s/%s.tv", 0},
    {70, "%s/%s.pv", 0},
    {71, "%s/paths", 0},
    {72, "%s/paths", 0},
    {73, "%s.%d", 0},
    {74, "%s/annots", 0},
    {75, "%s/annots/%s/%s", 0},
    {76, "%s/annots/%s/%s", 0},
    {77, "%s/annots/%s/%s/index.cat", 0},
    {78, "%s/annots/%s/%s/index.cat", 0},
    {79, "%s/words", 0},
    {80, "%s/words", 0},
    {81, "%s/exports", 0},
    {82, "%s/filters", 0},
    {83, "%s/filters", 0},
    {84, "%s/%s", 0},
    {85, "footnote", 0},
    {86, "table", 0},
    {87, "annot", 0},
    {88, "#toc-annot", 0},
    {89, "#annot", 0},
    {90, "#tags", 0},
    {91, "#text-before", 0},
    {92, "#text-after", 0},
    {93, "#query", 0},
    {94, "#header", 0},
    {95, "#footer", 0},
    {96, ".zoprc", 0},
};

// The search resumes behind the inserted text, so a replacement that itself contains from is not
// expanded again. An empty from must not be passed: it matches at every position and the loop
// would not end.
std::string replaceAll(std::string s, const std::string &from, const std::string &to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// The template's conversions in order: 's' or 'd'.
std::string conversions(const char *format) {
  // The increment inside the loop steps onto the conversion letter, and the loop's own increment
  // then passes it. "%s/vocab.%d" gives "sd", and a template without conversions gives an empty
  // string.
  std::string sig;
  for (const char *p = format; *p; ++p)
    if (*p == '%' && (p[1] == 's' || p[1] == 'd')) sig += *++p;
  return sig;
}

// Builds kind with the arguments "d~" for the first string, "n" for the
// others and 5 for numbers; expected is the template filled the same way.
char *buildWithSample(char *buf, size_t size, int kind, const std::string &sig) {
  // PATHbuild takes variable arguments, so their number and types have to match the template of
  // the kind. The signature picks the matching call; a template with a new combination of
  // conversions needs a line here and otherwise ends in the failure below.
  if (sig == "") return PATHbuild(buf, size, kind);
  if (sig == "s") return PATHbuild(buf, size, kind, "d~");
  if (sig == "ss") return PATHbuild(buf, size, kind, "d~", "n");
  if (sig == "sss") return PATHbuild(buf, size, kind, "d~", "n", "n");
  if (sig == "sd") return PATHbuild(buf, size, kind, "d~", 5);
  if (sig == "ssd") return PATHbuild(buf, size, kind, "d~", "n", 5);
  ADD_FAILURE() << "no sample for the arguments " << sig;
  return nullptr;
}

// Mirrors the arguments of buildWithSample without calling PATHbuild. Only the first string
// carries a tilde, so "%s/books/%s/%s.sgm" becomes "d~/books/n/n.sgm". $LOCALE and the tilde are
// left for the caller to replace.
std::string fillSample(const char *format) {
  std::string out;
  bool first = true;
  for (const char *p = format; *p; ++p) {
    // The comma operators make this one statement: the text is chosen while first still holds its
    // old value, then first is cleared and the conversion letter skipped.
    if (*p == '%' && p[1] == 's') out += first ? "d~" : "n", first = false, ++p;
    else if (*p == '%' && p[1] == 'd') out += "5", ++p;
    else out += *p;
  }
  return out;
}

// Gives each test an initialised data directory and a temporary file that receives the error
// reports, so that a test can check both the path and what was said about it.
class PathTest : public kit::SandboxTest {
 protected:
  void SetUp() override {
    // The base fixture goes first because the data directory is placed below its tmp path. The
    // directory must in turn be filled before OSinit is given its name.
    kit::SandboxTest::SetUp();
    data = tmp.path() + "/data";
    kit::DataDirBuilder(data).versionFile().shippedMessages();
    ASSERT_EQ(OSinit(data.c_str()), 0);
    stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    ERRsetStream(nullptr, stream);
  }
  void TearDown() override {
    // The reports are detached before the file is closed, so the error module is not left with a
    // closed stream.
    ERRsetStream(nullptr, nullptr);
    std::fclose(stream);
  }
  // Returns what was reported since the previous call and empties the file, so each call sees only
  // new text.
  std::string reported() {
    std::fflush(stream);
    std::string s;
    std::rewind(stream);
    for (int c; (c = std::fgetc(stream)) != EOF;) s += static_cast<char>(c);
    // Going back to the start before truncating makes the next report begin at offset 0. Otherwise
    // it would be written at the old position, behind a gap of zero bytes.
    std::rewind(stream);
    EXPECT_EQ(ftruncate(fileno(stream), 0), 0);
    return s;
  }
  std::string data;
  FILE *stream = nullptr;
};

TEST_F(PathTest, EveryKindHasItsTemplate) {
  // A change of PATH_KINDS fails here until kRows has been brought to the same length.
  ASSERT_EQ(std::size(kRows), static_cast<size_t>(PATH_KINDS));
  for (const Row &row : kRows) {
    SCOPED_TRACE(row.kind);
    // A nonzero start value shows that PATHtemplate really stores 0 through the pointer. The call
    // with nullptr below shows that the pointer may be omitted.
    int word = 7;
    EXPECT_STREQ(PATHtemplate(row.kind, &word), row.format);
    EXPECT_EQ(word, 0);
    EXPECT_STREQ(PATHtemplate(row.kind, nullptr), row.format);
  }
}

TEST_F(PathTest, ExpandedKindsTakeTheLocaleAndHome) {
  // An empty entry stands for LANG unset, where "C" is expected. LANG changes within one process,
  // so PATHbuild has to follow the value in force at each call.
  for (const char *lang : {"", "fr"}) {
    SCOPED_TRACE(std::string("LANG=") + lang);
    if (*lang) env.set("LANG", lang);
    else env.unset("LANG");
    const std::string locale = *lang ? lang : "C";
    for (const Row &row : kRows) {
      SCOPED_TRACE(row.kind);
      std::string expected = fillSample(row.format);
      // Expansion applies to the filled path, arguments included, and to a tilde in any position.
      // For kind 59 under "fr", "d~/config/$LOCALE" becomes "d", the home directory and
      // "/config/fr".
      if (row.expand) expected = replaceAll(replaceAll(expected, "$LOCALE", locale), "~", home);
      char buf[256];
      char *result = buildWithSample(buf, sizeof buf, row.kind, conversions(row.format));
      // A refused build returns null, so the test stops here before buf is compared.
      ASSERT_EQ(result, buf);
      EXPECT_EQ(std::string(buf), expected);
    }
  }
  EXPECT_EQ(reported(), "");
}

TEST_F(PathTest, MessageFilesOfTheLocale) {
  struct Case {
    const char *lang;  // null: unset
    int kind;
    std::string path;
  } cases[] = {
      {nullptr, 52, data + "/config/C/errors.txt"},
      {"", 53, data + "/config/C/msgs.txt"},
      {"fr", 52, data + "/config/fr/errors.txt"},
      {"de_DE", 30, data + "/config/de_DE/styles/default.tv"},
      {"C", 51, data + "/config/C/v20.txt"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    // Here an empty string is really set as LANG, unlike in the test above. It must select "C"
    // just as an unset variable does.
    if (c.lang) env.set("LANG", c.lang);
    else env.unset("LANG");
    char buf[128];
    ASSERT_EQ(PATHbuild(buf, sizeof buf, c.kind, data.c_str()), buf);
    EXPECT_EQ(std::string(buf), c.path);
  }
}

TEST_F(PathTest, CompiledBookFile) {
  char buf[64];
  ASSERT_EQ(PATHbuild(buf, sizeof buf, 12, "/coll", "manual", "manual"), buf);
  EXPECT_STREQ(buf, "/coll/books/manual/zop/manual.edr");
  ASSERT_EQ(PATHbuild(buf, sizeof buf, 36, "/u/log", "orvex", 4242), buf);
  EXPECT_STREQ(buf, "/u/log/orvex.4242");
}

TEST_F(PathTest, KindsOutsideTheTableLeaveTheBuffer) {
  // The last kind is 96, so -1 and 97 are the nearest values outside the table on either side.
  for (int kind : {-1, 97, 1000, INT32_MIN}) {
    SCOPED_TRACE(kind);
    char buf[16] = "untouched";
    const char *result = PATHbuild(buf, sizeof buf, kind, "x");
    // An unknown kind yields an empty string that is not the caller's buffer, whereas a null
    // buffer or a path that does not fit yields null. Neither an unknown kind nor a null buffer is
    // reported.
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result, "");
    EXPECT_STREQ(buf, "untouched");
    int word = 7;
    EXPECT_STREQ(PATHtemplate(kind, &word), "");
    EXPECT_EQ(word, 0);
  }
  EXPECT_EQ(PATHbuild(nullptr, 16, 0, "a", "b"), nullptr);
  EXPECT_EQ(reported(), "");
}

TEST_F(PathTest, PathsThatDoNotFitAreReportedAndRefused) {
  const std::string longName(120, 'x');
  const std::string longHome = "/h" + std::string(110, 'h');
  struct Case {
    const char *name;
    size_t size;
    int kind;
    const char *arg;
    const char *home;  // null: the sandbox's
    bool fits;
    // Characters available without the terminator: size minus one, but no more than 127 for an
    // expanded kind. A size of 16 leaves 15, and a size of 256 still leaves 127 for kind 59.
    int room;  // in the report
  } cases[] = {
      {"exactly fits", 8, 0, "abc", nullptr, true, 0},  // "abc/abc"
      {"one short", 7, 0, "abc", nullptr, false, 6},
      {"long plain path in a big buffer", 256, 0, longName.c_str(), nullptr, true, 0},
      {"expanded kind over 127 before expanding", 256, 59, longName.c_str(), nullptr, false, 127},
      {"expanded kind that grows to 127", 256, 59, "~/a/b/c", longHome.c_str(), true, 0},
      {"expanded kind that grows to 128", 256, 59, "~/a/b/cd", longHome.c_str(), false, 127},
      {"expanded kind shorter than its template", 12, 59, "/d", nullptr, true, 0},
      {"expanded kind in a small buffer", 16, 59, "/data12", nullptr, false, 15},
      {"expanded kind filling a small buffer", 16, 59, "/data1", nullptr, true, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // HOME is set again for every case, so a long home from one case does not reach the next.
    if (c.home) env.set("HOME", c.home);
    else env.set("HOME", home);
    char buf[256];
    // The filler keeps leftover zero bytes from passing for a terminator written by PATHbuild.
    std::memset(buf, '#', sizeof buf);
    // Kind 0 uses both strings. Kind 59 has one conversion, and the surplus argument is ignored.
    char *result = PATHbuild(buf, c.size, c.kind, c.arg, c.arg);
    // Read in both branches' favour before the result is judged, which also empties the file for
    // the next case.
    std::string said = reported();
    if (c.fits) {
      EXPECT_EQ(result, buf);
      EXPECT_LT(std::strlen(buf), c.size);
      EXPECT_EQ(said, "");
    } else {
      EXPECT_EQ(result, nullptr);
      EXPECT_STREQ(buf, "") << "no cut path is left behind";
      EXPECT_EQ(said, "Error Severe error: A file name of path kind " + std::to_string(c.kind) +
                          " does not fit in " + std::to_string(c.room) + " characters.\n");
    }
  }
}

}  // namespace

namespace {

// The kit's data-directory layout and the templates agree: every directory
// a data-directory kind names exists in a laid-out data directory, for the
// locale in force.
TEST_F(PathTest, LaidOutDataDirectoryHoldsTheTemplatesDirectories) {
  for (const char *locale : {"C", "fr"}) {
    SCOPED_TRACE(locale);
    env.set("LANG", locale);
    std::string root = tmp.path() + "/laid-" + locale;
    kit::DataDirBuilder(root, locale).layout();
    struct Dir {
      int kind;
      const char *name;  // the file name a directory kind is used with, or null
    } dirs[] = {{30, nullptr}, {37, "x"}, {40, "x"}, {43, nullptr}, {44, nullptr}, {45, nullptr},
                {46, nullptr}, {47, nullptr}, {48, nullptr}, {56, "x"}, {59, nullptr}};
    for (const Dir &d : dirs) {
      char buf[256];
      // Kinds with a second conversion need the name; the others take the root alone.
      const char *p = d.name ? PATHbuild(buf, sizeof buf, d.kind, root.c_str(), d.name)
                             : PATHbuild(buf, sizeof buf, d.kind, root.c_str());
      // The check must precede the std::string below, which cannot be built from a null pointer.
      ASSERT_NE(p, nullptr) << d.kind;
      std::string path = p;
      // A file kind names its directory; a directory kind names itself.
      if (d.name || d.kind == 30) path = path.substr(0, path.rfind('/'));
      EXPECT_EQ(OSfileKind(path.c_str()), 2) << "kind " << d.kind << ": " << path;
    }
  }
}

}  // namespace
