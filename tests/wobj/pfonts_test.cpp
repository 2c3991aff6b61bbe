/*
** pfonts_test.cpp
** The font manager on fixture fonts: every step of the fall-back order,
** aliases of the font map, translation tables, the cache and its shared X
** fonts, extents and font lists, bounded patterns, and the shipped map
** against the core fonts of the standard font path.
*/
#include "wobjkit.h"

#include <X11/Xatom.h>
#include <Xm/Label.h>

#include <cstring>
#include <string>
#include <vector>

#include "err.h"
#include "fontkit.h"
#include "os.h"
#include "pfonts.h"
#include "str.h"
#include "strpool.h"

namespace {

using fontkit::xlfd;

// What every fall-back test finds on the server: the fixture fonts alone,
// then the built-in fonts that hold "fixed".
const std::vector<fontkit::Font> kFonts = {
    {xlfd("tfam", "bold", 'i', 120)},
    {xlfd("tfam", "medium", 'r', 120)},
    {xlfd("tobl", "medium", 'o', 120)},
    {xlfd("tobl", "medium", 'i', 140)},
    {xlfd("tslant", "medium", 'r', 120)},
    {xlfd("tsym", "medium", 'r', 120)},
    {xlfd("tsize", "medium", 'i', 100)},
    {xlfd("tsize", "medium", 'i', 140)},
    {xlfd("tnear", "medium", 'o', 110)},
    {xlfd("tnear", "medium", 'i', 130)},
    {xlfd("tnear", "medium", 'i', 100)},
    {xlfd("tweight", "bold", 'r', 120)},
    {xlfd("tsmall", "medium", 'r', 20)},
    {xlfd("tsymreal", "medium", 'r', 120, "adobe-fontspecific")},
};

// The built-in font "fixed" as the server names it.
const char kFixedName[] = "-Misc-Fixed-Medium-R-SemiCondensed--13-120-75-75-C-60-ISO8859-1";

// Runs the font manager against a server whose font path holds small fixture fonts, and checks
// which font was opened, under which key, with which translation and with which reports. SetUp
// prepares the server but makes no manager: the manager reads the font map when it is built, so a
// test first writes its map or tables and then calls makeFonts(). After a query, nameOf() tells
// what the server really opened and texts() what was reported. Reports pile up, so tests clear
// them before the step they judge.
class PfontsTest : public wobjkit::PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    if (HasFatalFailure()) return;
    fontDir = tmp.file("fonts");
    ASSERT_TRUE(fontkit::makeFontDir(
        fontDir, kFonts,
        // A listed name that is not the font it opens.
        {xlfd("talias", "medium", 'r', 120) + " " +
             xlfd("tsymreal", "medium", 'r', 120, "adobe-fontspecific"),
         xlfd("tlisted", "medium", 'r', 120, "other-set") + " " + xlfd("tfam", "medium", 'r', 120)}));
    makePg();
    // The fixture directory comes first; "built-ins" supplies "fixed", the last resort of the
    // fall-back. With ":unscaled" the server does not scale a bitmap font to a size that is
    // missing.
    ASSERT_TRUE(fontkit::setFontPath(driver->display(), {fontDir + ":unscaled", "built-ins"}));
  }
  void TearDown() override {
    // The handles hold X fonts of pg's display, so they are released while it is still open.
    fonts.reset();
    PgTest::TearDown();
  }
  Pfonts *makeFonts() {
    // The new manager is built before the old one is destroyed. A test that must not have both at
    // once resets fonts first.
    fonts = std::make_unique<Pfonts>(pg.get());
    return fonts.get();
  }
  // Asks for the name of the loaded font, not the pattern kept in the handle. A null handle gives
  // an empty name, so the comparison fails instead of crashing.
  std::string nameOf(Pfont *f) { return f ? fontkit::loadedName(pg->display, f->font) : ""; }
  // The reports of number since the last clear, as "found | asked".
  std::vector<std::string> texts(int number) {
    std::vector<std::string> out;
    for (const auto &r : watch.reports)
      if (r.number == number) out.push_back(r.text);
    return out;
  }

  std::string fontDir;
  std::unique_ptr<Pfonts> fonts;
};

//----- the fall-back order

struct Step {
  const char *what;
  const char *family;
  const char *charset;
  // Weight and slant are letters such as 'b' and 'i', with 0 for any; the size is in points, and
  // font names carry ten times that.
  int weight, slant, size;
  std::string found;  // the font the server opened
  bool substituted;   // 2111 reported
};

TEST_F(PfontsTest, EachFallBackStepFindsItsFont) {
  // At 12 points "tsize" exists only in 10 and 14, and the smaller one wins. "tnear" has an
  // oblique 11, an italic 10 and an italic 13: the oblique 11 wins, so both slants are tried at
  // one size before the next. "tsmall" has only 2 points and is not reached from 1.
  const Step steps[] = {
      {"1 as asked", "tfam", "iso8859", 'b', 'i', 12, xlfd("tfam", "bold", 'i', 120), false},
      {"2 the other slant", "tobl", "iso8859", 'm', 'i', 12, xlfd("tobl", "medium", 'o', 120), false},
      {"3 any slant", "tslant", "iso8859", 'm', 'i', 12, xlfd("tslant", "medium", 'r', 120), false},
      {"4 any charset", "tsym", "symbol", 'm', 'r', 12, xlfd("tsym", "medium", 'r', 120), false},
      {"5 a smaller size", "tsize", "iso8859", 'm', 'i', 12, xlfd("tsize", "medium", 'i', 100), true},
      {"5 the other slant before a larger size", "tnear", "iso8859", 'm', 'i', 12,
       xlfd("tnear", "medium", 'o', 110), true},
      {"6 any weight", "tweight", "iso8859", 'm', 'r', 12, xlfd("tweight", "bold", 'r', 120), true},
      {"7 fixed", "nosuch", "iso8859", 'm', 'r', 12, kFixedName, true},
      {"size 1 skips the sizes", "tsmall", "iso8859", 'm', 'r', 1, kFixedName, true},
  };
  makeFonts();
  for (const Step &s : steps) {
    // Without this, a 2111 from an earlier step would count for this one.
    watch.clearReports();
    Pfont *f = fonts->query(s.family, s.charset, s.weight, s.slant, s.size);
    ASSERT_NE(f, nullptr) << s.what;
    EXPECT_EQ(nameOf(f), s.found) << s.what;
    // Another slant or charset is taken silently; another size or weight, or "fixed", is reported.
    EXPECT_EQ(watch.hasReport(2111), s.substituted) << s.what;
  }
}

TEST_F(PfontsTest, FirstPatternIsTheTemplateFilledIn) {
  makeFonts();
  Pfont *f = fonts->query("tfam", "iso8859", 'b', 'i', 12);
  ASSERT_NE(f, nullptr);
  // 12 points become 120 tenths, and "iso8859" is completed to "iso8859-1".
  EXPECT_STREQ(f->name, "-*-tfam-bold-i-*-*-*-120-*-*-*-*-iso8859-1");
  // Absent parts are wild; symbol and other charsets name their registry.
  struct {
    const char *family, *charset;
    int weight, slant, size;
    const char *key;
  } cases[] = {
      {nullptr, nullptr, 0, 0, 0, "-*-*-*-*-*-*-*-*-*-*-*-*-*-*"},
      {"tsymreal", "symbol", 'm', 'r', 12, "-*-tsymreal-medium-r-*-*-*-120-*-*-*-*-adobe-fontspecific"},
      {"tfam", "iso8859-1", 'd', 'r', 12, "-*-tfam-demibold-r-*-*-*-120-*-*-*-*-iso8859-1"},
      {"tfam", "iso8859", 'x', 'i', 12, "-*-tfam-*-i-*-*-*-120-*-*-*-*-iso8859-1"},
  };
  for (const auto &c : cases) {
    Pfont *g = fonts->query(c.family, c.charset, c.weight, c.slant, c.size);
    ASSERT_NE(g, nullptr) << c.key;
    // The handle keeps the request's own pattern even when another font was opened: there is no
    // demibold "tfam", yet the key says demibold. An unknown weight letter such as 'x' becomes a
    // star.
    EXPECT_STREQ(g->name, c.key);
  }
}

TEST_F(PfontsTest, NearestSizeReportNamesThePatternFoundAndTheRequest) {
  makeFonts();
  watch.clearReports();
  // With only 10 and 14 points there, the report has to name both the 100 pattern that was found
  // and the 120 one that was asked for.
  ASSERT_NE(fonts->query("tsize", "iso8859", 'm', 'i', 12), nullptr);
  std::vector<std::string> got = texts(2111);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].find("-*-tsize-medium-i-*-*-*-100-*-*-*-*-iso8859-1"), std::string::npos) << got[0];
  EXPECT_NE(got[0].find("-*-tsize-medium-i-*-*-*-120-*-*-*-*-iso8859-1"), std::string::npos) << got[0];
  // Attempts 5 and 6 report without a module, "fixed" through "Pfonts".
  EXPECT_EQ(watch.reports.back().module, "Error");
  watch.clearReports();
  // Without a charset the last two fields of the pattern stay wild, as the final check shows.
  ASSERT_NE(fonts->query("nosuch", nullptr, 'b', 'r', 12), nullptr);
  got = texts(2111);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(watch.reports.back().module, "Pfonts");
  // The last pattern tried: any weight.
  EXPECT_NE(got[0].find("fixed"), std::string::npos);
  EXPECT_NE(got[0].find("-*-nosuch-*-r-*-*-*-120-*-*-*-*-*-*"), std::string::npos) << got[0];
}

TEST_F(PfontsTest, RepeatedRequestComesFromTheCacheWithoutAServerRequest) {
  makeFonts();
  // "tfam" is found as asked, the others only by falling back; the outcome of a fall-back has to
  // be remembered as well.
  for (const char *family : {"tfam", "tsize", "nosuch"}) {
    Pfont *first = fonts->query(family, "iso8859", 'b', 'i', 12);
    ASSERT_NE(first, nullptr);
    watch.clearReports();
    // NextRequest is the serial number Xlib will give to its next request, and reading it sends
    // nothing. If it is unchanged after the query, the server was not asked.
    unsigned long before = NextRequest(pg->display);
    EXPECT_EQ(fonts->query(family, "iso8859", 'b', 'i', 12), first) << family;
    EXPECT_EQ(NextRequest(pg->display), before) << family;
    EXPECT_TRUE(watch.reports.empty()) << family;
  }
}

//----- character sets

TEST_F(PfontsTest, FontInAnotherCharsetGetsItsTranslationTable) {
  kit::DataDirBuilder(data).file("config/C/symbol-iso8859-1.x", "#name symbol-iso8859-1\n0x61 'A'\n");
  // The table has to be loaded before the query, which looks it up while the handle is made.
  STRloadAllTables(data.c_str());
  makeFonts();
  watch.clearReports();
  Pfont *f = fonts->query("tsym", "symbol", 'm', 'r', 12);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->translation, nullptr);
  // The handle points at the loaded table itself, not at a copy.
  EXPECT_EQ(f->translation, STRfindMap("symbol-iso8859-1"));
  EXPECT_EQ(f->translation['a'], 'A');
  EXPECT_TRUE(watch.reports.empty());

  // Another charset without a table: 4111, used untranslated.
  Pfont *g = fonts->query("tsym", "koi8-r", 'm', 'r', 12);
  // The same X font name as before, but a second handle: the translation depends on the charset
  // asked for, so the two requests cannot share one.
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(nameOf(g), xlfd("tsym", "medium", 'r', 120));
  EXPECT_EQ(g->translation, nullptr);
  std::vector<std::string> missing = texts(4111);
  ASSERT_EQ(missing.size(), 1u);
  // The table is looked for under the charset asked for, a hyphen and the charset found.
  EXPECT_NE(missing[0].find("koi8-r-iso8859-1"), std::string::npos);
}

TEST_F(PfontsTest, CharsetIsThatOfTheFontOpenedNotOfTheNameListed) {
  // talias is listed as iso8859-1 but opens a symbol font: asking for
  // symbol needs no table, whatever the listing says.
  kit::DataDirBuilder(data).file("config/C/symbol-iso8859-1.x", "#name symbol-iso8859-1\n0x61 'A'\n");
  // With the table loaded, a manager that trusted the listed name would attach it here; the null
  // translation below therefore proves something.
  STRloadAllTables(data.c_str());
  makeFonts();
  int count = 0;
  char **listed = XListFonts(driver->display(), "-*-talias-*-*-*-*-*-*-*-*-*-*-*-*", 5, &count);
  // Makes sure that the server lists the alias under its own name, and that listed[0] may be read.
  ASSERT_EQ(count, 1);
  EXPECT_NE(std::strstr(listed[0], "iso8859-1"), nullptr);
  XFreeFontNames(listed);
  watch.clearReports();
  Pfont *f = fonts->query("talias", "symbol", 'm', 'r', 12);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(nameOf(f), xlfd("tsymreal", "medium", 'r', 120, "adobe-fontspecific"));
  EXPECT_EQ(f->translation, nullptr);
  EXPECT_TRUE(watch.reports.empty());
  // Listed in another set, opened in the one asked for: no table either.
  Pfont *g = fonts->query("tlisted", "iso8859", 'm', 'r', 12);
  ASSERT_NE(g, nullptr);
  // The reverse case: the listing says "other-set", the opened font is iso8859-1 as requested.
  EXPECT_EQ(nameOf(g), xlfd("tfam", "medium", 'r', 120));
  EXPECT_EQ(g->translation, nullptr);
  EXPECT_TRUE(watch.reports.empty());
}

TEST_F(PfontsTest, CharsetFieldsOfNames) {
  char out[64];
  struct {
    const char *name;
    bool ok;
    const char *charset;
  } cases[] = {
      {"-adobe-symbol-medium-r-normal--12-120-75-75-p-74-adobe-fontspecific", true, "symbol"},
      {kFixedName, true, "iso8859-1"},
      {"-b&h-lucida-medium-r-normal-sans-12-120-75-75-p-71-iso10646-1", true, "iso10646-1"},
      {"fixed", false, ""},
      {"-a-b-c-d-e-f-g-h-i-j-k-l-m", false, ""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(PFONTScharsetOf(c.name, out, sizeof out), c.ok) << c.name;
    // The charset is the last two fields joined, with "adobe-fontspecific" read as "symbol". A
    // name without all 14 fields, such as the one from a to m with 13, fails and leaves an empty
    // text.
    EXPECT_STREQ(out, c.charset) << c.name;
  }
}

//----- the font map

TEST_F(PfontsTest, AliasesOfTheFontMapReplaceFamilyWeightAndSlant) {
  // Aliases are split at a colon unless SEP names another character; tag and attribute names match
  // in any case, and a value may go without quotes.
  kit::DataDirBuilder(data).file(
      "config/C/font.map",
      "<!-- fixture map -->\n"
      "<FONT name=\"tfam\" aliases=\"Times:TimesRoman\" weight=\"m\" slant=\"r\">\n"
      "<font NAME=tobl ALIASES='Oblique;Slanted' SEP=';'>\n"
      "<FONT name=\"*ignored\" aliases=\"Starred\" weight=\"b\">\n"
      "<FONT name=\"tweight\" aliases=\"Later\">\n"
      "<FONT name=\"tfam\" aliases=\"Later\" weight=\"b\" slant=\"i\">\n"
      "<OTHER name=\"tsize\" aliases=\"NotAFont\">\n");
  // The map is read while the manager is built, so the file has to exist by now.
  makeFonts();
  ASSERT_NE(fonts->aliases, nullptr);
  struct {
    const char *family;
    int weight, slant;
    std::string found;
  } cases[] = {
      {"TimesRoman", 'b', 'i', xlfd("tfam", "medium", 'r', 120)},
      {"Times", 'b', 'i', xlfd("tfam", "medium", 'r', 120)},
      {"Slanted", 'm', 'o', xlfd("tobl", "medium", 'o', 120)},
      {"Later", 'm', 'r', xlfd("tfam", "bold", 'i', 120)},
  };
  for (const auto &c : cases) {
    watch.clearReports();
    // Weight and slant given in the map replace those of the request: "Times" in bold italic opens
    // the medium roman. Where the map gives none, as for "Slanted", the request's stay. "Later" is
    // mapped twice and the second entry wins.
    Pfont *f = fonts->query(c.family, "iso8859", c.weight, c.slant, 12);
    EXPECT_EQ(nameOf(f), c.found) << c.family;
    EXPECT_FALSE(watch.hasReport(2111)) << c.family;
  }
  // A starred name changes nothing: the request goes on as "Starred".
  EXPECT_STREQ(reinterpret_cast<const char *>(STPget(fonts->aliases, "Starred")), "*ignored,b,*");
  watch.clearReports();
  Pfont *f = fonts->query("Starred", "iso8859", 'm', 'r', 12);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(watch.hasReport(2111));
  // Only FONT tags make aliases, and a name that is not in the pool gives 0.
  EXPECT_EQ(STPget(fonts->aliases, "NotAFont"), 0);
}

TEST_F(PfontsTest, MissingOrBrokenFontMapLeavesNoAliases) {
  makeFonts();
  EXPECT_EQ(fonts->aliases, nullptr);
  EXPECT_FALSE(fonts->readFontMap((data + "/config/C/none.map").c_str()));
  kit::DataDirBuilder(data).file("config/C/font.map", "not sgml at all\n");
  // Drops the first manager, so the next one starts without any state from it.
  fonts.reset();
  watch.clearReports();
  makeFonts();
  // A file without a single FONT tag gives no aliases, and queries by real family names go on
  // working.
  EXPECT_EQ(STPget(fonts->aliases, "Times"), 0);
  EXPECT_NE(fonts->query("tfam", "iso8859", 'b', 'i', 12), nullptr);
}

TEST_F(PfontsTest, ShippedMapNamesFamiliesTheCoreFontsHave) {
  // Replaces the fixture path, since the shipped map names real families that the fixture does not
  // have.
  ASSERT_TRUE(fontkit::setFontPath(driver->display(), kit::Xvfb::fontPath()));
  makeFonts();
  ASSERT_TRUE(fonts->readFontMap((kit::sourceDataDir() + "/config/C/font.map").c_str()));
  STPfirst(fonts->aliases);
  const char *alias;
  intptr_t value;
  int checked = 0;
  while (STPnext(fonts->aliases, &alias, &value)) {
    if (!value) continue;  // an interned value text
    std::string mapped = reinterpret_cast<const char *>(value);
    // The value reads family, weight, slant, with one character each for the last two. Cutting
    // four characters turns "times,*,*" into "times".
    std::string family = mapped.substr(0, mapped.size() - 4);
    watch.clearReports();
    Pfont *f = fonts->query(alias, family == "symbol" ? "symbol" : "iso8859", 0, 0, 12);
    ASSERT_NE(f, nullptr) << alias;
    std::string name = nameOf(f);
    // Servers may spell names with capitals, as in "-Misc-Fixed-". The cast keeps a negative char
    // from indexing before the table.
    for (char &c : name) c = static_cast<char>(STRlowerMap[static_cast<unsigned char>(c)]);
    // The hyphens on both sides keep "lucida" from matching "lucidabright".
    EXPECT_NE(name.find("-" + family + "-"), std::string::npos) << alias << " -> " << name;
    EXPECT_FALSE(watch.hasReport(2111)) << alias << " -> " << name;
    ++checked;
  }
  for (const char *f : {"times", "helvetica", "courier", "new century schoolbook", "symbol",
                        "lucida", "lucidabright", "lucidatypewriter", "charter", "fixed"})
    EXPECT_NE(STPget(fonts->aliases, f), 0) << f;
  // Keeps the test from passing on a map that was read but left the loop with next to nothing to
  // check.
  EXPECT_GT(checked, 10);
}

//----- loading by name, failures

TEST_F(PfontsTest, LoadFontFallsBackToFixedOnce) {
  makeFonts();
  Pfont *f = fonts->loadFont(xlfd("tfam", "medium", 'r', 120).c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(nameOf(f), xlfd("tfam", "medium", 'r', 120));
  watch.clearReports();
  Pfont *g = fonts->loadFont("-orvex-nosuch-*");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(texts(2111).size(), 1u);
  EXPECT_EQ(nameOf(g), kFixedName);
  watch.clearReports();
  // The failed name is remembered together with its replacement: the same handle comes back, and
  // the substitution is not reported again.
  EXPECT_EQ(fonts->loadFont("-orvex-nosuch-*"), g);
  EXPECT_TRUE(watch.reports.empty());
}

TEST_F(PfontsTest, WithoutFixedRequestsFailWith6110) {
  // Without "built-ins" there is no "fixed" anywhere on the path.
  ASSERT_TRUE(fontkit::setFontPath(driver->display(), {fontDir + ":unscaled"}));
  makeFonts();
  // The manager already looks for "fixed" while it is built, so the first report comes before any
  // query.
  EXPECT_TRUE(watch.hasReport(6110));
  watch.clearReports();
  // With neither the family nor "fixed" there is no handle at all, so callers have to expect null.
  EXPECT_EQ(fonts->query("nosuch", "iso8859", 'm', 'r', 12), nullptr);
  EXPECT_EQ(texts(6110).size(), 1u);
  EXPECT_NE(texts(6110)[0].find("fixed"), std::string::npos);
  watch.clearReports();
  EXPECT_EQ(fonts->loadFont("nosuch"), nullptr);
  EXPECT_TRUE(watch.hasReport(2111));
  EXPECT_TRUE(watch.hasReport(6110));
  // What is there still loads.
  EXPECT_NE(fonts->query("tfam", "iso8859", 'b', 'i', 12), nullptr);
  // The font path belongs to the server and not to this manager, so it is put back for whoever
  // uses the server next.
  fontkit::setFontPath(driver->display(), {fontDir + ":unscaled", "built-ins"});
}

TEST_F(PfontsTest, FamiliesThatCannotMakeAPatternGoToFixed) {
  makeFonts();
  std::string longFamily(300, 't');
  // 300 letters are more than the 255 characters an X font name may have. The other two contain
  // "tfam", which exists in this weight, slant and size, so getting "fixed" shows that the slashes
  // are not simply stripped.
  for (const std::string &family : {longFamily, std::string("../../tfam"), std::string("t/fam")}) {
    watch.clearReports();
    Pfont *f = fonts->query(family.c_str(), "iso8859", 'b', 'i', 12);
    ASSERT_NE(f, nullptr) << family;
    EXPECT_EQ(nameOf(f), kFixedName);
    EXPECT_TRUE(watch.hasReport(2111));
  }
}

TEST_F(PfontsTest, HandleThatCannotBeAllocatedIsReported) {
  makeFonts();
  OSfailAllocation(1);
  Pfont *f = fonts->loadFont(xlfd("tfam", "medium", 'r', 120).c_str());
  // Switched off before the checks, so that nothing they allocate can be hit.
  OSfailAllocation(0);
  EXPECT_TRUE(watch.hasReport(8000));
  bool named = false;
  // The number alone would fit other allocations too; the text has to say which structure was
  // meant.
  for (const auto &r : watch.reports) named |= r.text.find("Pfont structure") != std::string::npos;
  EXPECT_TRUE(named);
  // The name gets "fixed" in its place, as for any font that does not load.
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(nameOf(f), kFixedName);
}

//----- shared X fonts

TEST_F(PfontsTest, SharersOfSharersLeaveTheFontToItsOwner) {
  // Second is made from first's pattern, third from second's key: a chain
  // of three handles over one X font.
  kit::DataDirBuilder(data).file("config/C/font.map",
                                 "<FONT name=\"tfam\" aliases=\"Second\">\n"
                                 "<FONT name=\"Second\" aliases=\"Third\">\n");
  makeFonts();
  Pfont *first = fonts->query("tfam", "iso8859", 'b', 'i', 12);
  // The order of the three queries builds the chain: "Second" maps to the pattern that is first's
  // key, and "Third" to the one that is second's key, so each finds its predecessor in the cache.
  Pfont *second = fonts->query("Second", "iso8859", 'b', 'i', 12);
  Pfont *third = fonts->query("Third", "iso8859", 'b', 'i', 12);
  ASSERT_TRUE(first && second && third);
  EXPECT_NE(first, second);
  EXPECT_NE(second, third);
  EXPECT_EQ(second->font, first->font);
  EXPECT_EQ(third->font, first->font);
  // Only the handle that loaded the X font lacks the flag. The other two borrow it and must leave
  // freeing it to the first.
  EXPECT_EQ(first->flags & PFONT_SHARED, 0);
  EXPECT_NE(second->flags & PFONT_SHARED, 0);
  EXPECT_NE(third->flags & PFONT_SHARED, 0);
  EXPECT_EQ(third->lineHeight, first->lineHeight);
  // Font lists of sharers go before the font; AddressSanitizer sees any
  // second free of the font structure.
  EXPECT_NE(third->fontList(), nullptr);
  EXPECT_NE(first->fontList(), nullptr);
  fonts.reset();
  // An X error from unloading the font twice would arrive here, inside the test that caused it.
  XSync(pg->display, False);
}

//----- extents and font lists

TEST_F(PfontsTest, ExtentsAndLineHeight) {
  fontkit::Font tall{xlfd("ttall", "medium", 'r', 120), 14, 5};
  ASSERT_TRUE(fontkit::makeFontDir(tmp.file("tall"), {tall}));
  ASSERT_TRUE(fontkit::setFontPath(driver->display(), {tmp.file("tall") + ":unscaled", "built-ins"}));
  makeFonts();
  Pfont *f = fonts->query("ttall", "iso8859", 'm', 'r', 12);
  ASSERT_NE(f, nullptr);
  // The line height is ascent plus descent: 14 + 5.
  EXPECT_EQ(f->lineHeight, 19);
  int ascent = -1, descent = -1, width = -1, height = -1;
  f->textExtents("AAn", 3, &ascent, &descent, &width, &height);
  EXPECT_EQ(ascent, 14);
  EXPECT_EQ(descent, 5);
  // In the fixture font "A" is 8 wide and "n" is 6.
  EXPECT_EQ(width, 8 + 8 + 6);
  EXPECT_EQ(height, 19);
  // Results that the caller does not want may be passed as null.
  f->textExtents("a", 1, nullptr, nullptr, &width, nullptr);
  EXPECT_EQ(width, 3);
}

TEST_F(PfontsTest, FontListIsMadeOnceAndServesALabel) {
  // Motif's own default fonts come from the standard path.
  std::vector<std::string> path = {fontDir + ":unscaled"};
  // The standard path is added behind the fixture directory, which stays first.
  for (const std::string &e : kit::Xvfb::fontPath()) path.push_back(e);
  ASSERT_TRUE(fontkit::setFontPath(driver->display(), path));
  makeFonts();
  Pfont *f = fonts->query("tfam", "iso8859", 'm', 'r', 12);
  ASSERT_NE(f, nullptr);
  XmFontList list = f->fontList();
  ASSERT_NE(list, nullptr);
  // The list is kept in the handle, so a second call gives the same one and the caller does not
  // free it.
  EXPECT_EQ(f->fontList(), list);
  XmString text = XmStringCreateLocalized(const_cast<char *>("AAA"));
  // Margins, shadow and highlight are all 0, so the label is exactly as wide as its text.
  Widget label = XtVaCreateWidget("label", xmLabelWidgetClass, pg->shell, XmNfontList, list,
                                  XmNlabelString, text, XmNmarginWidth, 0, XmNmarginHeight, 0,
                                  XmNshadowThickness, 0, XmNhighlightThickness, 0, nullptr);
  // The label has its own copy of the string, so this one can go at once.
  XmStringFree(text);
  Dimension width = 0;
  XtVaGetValues(label, XmNwidth, &width, nullptr);
  EXPECT_EQ(width, 24);  // three 8-pixel glyphs of the fixture font
  // The label uses the handle's font list and has to go before TearDown frees the handles.
  XtDestroyWidget(label);
}

}  // namespace
