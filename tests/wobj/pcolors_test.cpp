/*
** pcolors_test.cpp
** The colour manager on the test's own server: the name cache, long and
** unknown names, RGB names, monochrome luminance, the nearest cell of a
** full 8-bit colormap, and the private colormap with its tracked pixels.
*/
#include "wobjkit.h"

#include <X11/Xutil.h>

#include <string>
#include <vector>

#include "os.h"
#include "pcolors.h"
#include "strpool.h"

namespace {

using wobjkit::PgTest;

class PcolorsTest : public PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    if (HasFatalFailure()) return;
    makePg();
  }
};

TEST_F(PcolorsTest, NamesAreCachedAndAllocatedOnce) {
  Pcolors colors(pg.get());
  Pcolor *red = colors.lookup("red");
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->pixel, 0xFF0000u);
  EXPECT_STREQ(red->name, "red");
  unsigned long before = NextRequest(pg->display);
  EXPECT_EQ(colors.lookup("red"), red);
  EXPECT_EQ(NextRequest(pg->display), before);
  EXPECT_EQ(colors.lookup("#00ff80")->pixel, 0x00FF80u);
  EXPECT_EQ(colors.black()->pixel, BlackPixel(pg->display, pg->screen));
  EXPECT_EQ(colors.white()->pixel, WhitePixel(pg->display, pg->screen));
  EXPECT_TRUE(watch.reports.empty());
}

TEST_F(PcolorsTest, LongNamesAreCutToThirtyOneCharacters) {
  Pcolors colors(pg.get());
  // The first 31 characters name blue; the whole name names nothing.
  std::string name = "rgbi:0/0/1.00000000000000000000";
  ASSERT_EQ(name.size(), 32u - 1);
  name += "junkjunk0";
  ASSERT_EQ(name.size(), 40u);
  Pcolor *c = colors.lookup(name.c_str());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->pixel, 0x0000FFu);
  EXPECT_EQ(std::string(c->name), name.substr(0, 31));
  EXPECT_EQ(watch.numbers(), std::vector<int>{2100});
  watch.clearReports();
  EXPECT_EQ(colors.lookup(name.c_str()), c);
  EXPECT_TRUE(watch.reports.empty());
  // Exactly 31 characters is no cut.
  colors.lookup(name.substr(0, 31).c_str());
  EXPECT_TRUE(watch.reports.empty());
}

TEST_F(PcolorsTest, UnknownNamesAreBlack) {
  Pcolors colors(pg.get());
  for (const char *name : {"nosuchcolour", "#12345", "rgb:zz/00/00", ""}) {
    watch.clearReports();
    Pcolor *c = colors.lookup(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->pixel, BlackPixel(pg->display, pg->screen)) << name;
    EXPECT_EQ(watch.numbers(), std::vector<int>{2101}) << name;
  }
}

TEST_F(PcolorsTest, RgbComponentsAreClampedIntoTheName) {
  Pcolors colors(pg.get());
  struct {
    int r, g, b;
    const char *name;
    uint32_t pixel;
  } cases[] = {
      {300, 0, 0, "#ff0000", 0xFF0000},
      {-5, 300, 16, "#00ff10", 0x00FF10},
      {1, 2, 255, "#0102ff", 0x0102FF},
  };
  for (const auto &c : cases) {
    Pcolor *got = colors.lookupRgb(c.r, c.g, c.b);
    ASSERT_NE(got, nullptr) << c.name;
    EXPECT_EQ(reinterpret_cast<Pcolor *>(STPget(colors.cache, c.name)), got) << c.name;
    EXPECT_EQ(got->pixel, c.pixel) << c.name;
    EXPECT_EQ(colors.allocRgb(c.r, c.g, c.b), c.pixel) << c.name;
  }
  EXPECT_TRUE(watch.reports.empty());
}

TEST_F(PcolorsTest, HandleThatCannotBeAllocatedIsReported) {
  Pcolors colors(pg.get());
  OSfailAllocation(1);
  EXPECT_EQ(colors.lookup("red"), nullptr);
  OSfailAllocation(0);
  EXPECT_TRUE(watch.hasReport(8000));
  EXPECT_EQ(STPget(colors.cache, "red"), 0);
  EXPECT_NE(colors.lookup("red"), nullptr);
}

TEST(PcolorsNearest, SmallestSquaredDistanceOfHighBytesLowestPixelFirst) {
  auto cell = [](unsigned long pixel, unsigned r, unsigned g, unsigned b) {
    XColor c{};
    c.pixel = pixel;
    c.red = static_cast<unsigned short>(r);
    c.green = static_cast<unsigned short>(g);
    c.blue = static_cast<unsigned short>(b);
    return c;
  };
  std::vector<XColor> cells = {cell(0, 0, 0, 0), cell(1, 0xFFFF, 0xFFFF, 0xFFFF),
                               cell(2, 0x8200, 0x8000, 0x8000), cell(3, 0x8000, 0x7E00, 0x8000)};
  EXPECT_EQ(PCOLORSnearest(cells.data(), 4, 0x8000, 0x8000, 0x8000), 2);
  // Low bytes do not count.
  cells.push_back(cell(4, 0x80FF, 0x80FF, 0x80FF));
  EXPECT_EQ(PCOLORSnearest(cells.data(), 5, 0x8000, 0x8000, 0x8000), 4);
  EXPECT_EQ(PCOLORSnearest(cells.data(), 5, 0xF0F0, 0xFFFF, 0xFFFF), 1);
  EXPECT_EQ(PCOLORSnearest(cells.data(), 0, 0, 0, 0), -1);
}

//----- a monochrome screen

TEST_F(PcolorsTest, OnOneBitLuminanceAboveOneHalfIsWhite) {
  // The server cannot run at depth 1: the manager is told its screen is.
  Pcolors colors(pg.get());
  colors.depth = 1;
  unsigned long black = BlackPixel(pg->display, pg->screen), white = WhitePixel(pg->display, pg->screen);
  struct {
    const char *name;
    unsigned long pixel;
  } cases[] = {
      {"white", white}, {"black", black}, {"rgb:8000/8000/8000", white}, {"rgb:7fff/7fff/7fff", black},
      // Green weighs most: 0.587 alone is above one half, red's 0.299 is not.
      {"#00ff00", white}, {"#ff0000", black}, {"#ff00ff", black}, {"yellow", white},
  };
  for (const auto &c : cases) EXPECT_EQ(colors.lookup(c.name)->pixel, c.pixel) << c.name;
  // Nothing to allocate, nothing tracked, no private colormap.
  colors.preparePrivateColormap(nullptr);
  EXPECT_EQ(colors.pixels, nullptr);
  EXPECT_EQ(colors.privateMap, 0u);
}

//----- an 8-bit screen

class PcolorsDepth8 : public PcolorsTest {
 protected:
  int depth() const override { return 8; }

  // How many cells of the default colormap are still free, counted on a
  // connection of the test's own.
  int freeCells() {
    Display *d = driver->display();
    Colormap map = DefaultColormap(d, DefaultScreen(d));
    std::vector<unsigned long> got;
    unsigned long planes[1], pixel;
    while (XAllocColorCells(d, map, False, planes, 0, &pixel, 1)) got.push_back(pixel);
    if (!got.empty()) XFreeColors(d, map, got.data(), static_cast<int>(got.size()), 0);
    XSync(d, False);
    return static_cast<int>(got.size());
  }
};

TEST_F(PcolorsDepth8, FullColormapGivesTheNearestCell) {
  ASSERT_EQ(pg->depth, 8);
  Display *d = driver->display();
  Colormap map = DefaultColormap(d, DefaultScreen(d));
  // Another client takes every free cell, white but for three.
  std::vector<unsigned long> taken;
  unsigned long planes[1], pixel;
  while (XAllocColorCells(d, map, False, planes, 0, &pixel, 1)) taken.push_back(pixel);
  ASSERT_GT(taken.size(), 10u);
  for (unsigned long p : taken) {
    XColor c{};
    c.pixel = p;
    c.red = c.green = c.blue = 0xFFFF;
    c.flags = DoRed | DoGreen | DoBlue;
    XStoreColor(d, map, &c);
  }
  auto store = [&](size_t i, unsigned r, unsigned g, unsigned b) {
    XColor c{};
    c.pixel = taken[i];
    c.red = static_cast<unsigned short>(r);
    c.green = static_cast<unsigned short>(g);
    c.blue = static_cast<unsigned short>(b);
    c.flags = DoRed | DoGreen | DoBlue;
    XStoreColor(d, map, &c);
  };
  // Two cells at the same distance from #10f010; the lower pixel wins.
  store(7, 0x0E00, 0xF000, 0x1000);
  store(3, 0x1000, 0xF000, 0x1200);
  store(5, 0xF000, 0x1000, 0x8400);
  XSync(d, False);
  // No cell of anyone else's is as near (the read-only cells of the
  // toolkit's own colours included).
  std::vector<XColor> all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)].pixel = static_cast<unsigned long>(i);
  XQueryColors(d, map, all.data(), 256);
  for (const XColor &c : all) {
    if (c.pixel == taken[3] || c.pixel == taken[7] || c.pixel == taken[5]) continue;
    int dg = (c.green >> 8) - 0xF0, dr = (c.red >> 8) - 0x10, db = (c.blue >> 8) - 0x10;
    ASSERT_GT(dr * dr + dg * dg + db * db, 4) << c.pixel;
  }

  Pcolors colors(pg.get());
  EXPECT_EQ(colors.lookup("#10f010")->pixel, taken[3]);
  EXPECT_EQ(colors.lookup("#f01080")->pixel, taken[5]);
  // Nothing was allocated, so nothing is tracked.
  colors.preparePrivateColormap(nullptr);
  colors.lookup("#102030");
  EXPECT_EQ(colors.pixelCount, 0);
  EXPECT_TRUE(watch.reports.empty());
  XFreeColors(d, map, taken.data(), static_cast<int>(taken.size()), 0);
  XSync(d, False);
}

TEST_F(PcolorsDepth8, PrivateColormapKeepsThePixelsHandedOut) {
  int initiallyFree = freeCells();
  ASSERT_GT(initiallyFree, 10);
  Pcolors colors(pg.get());
  Pcolor *before = colors.lookup("#fe8001");  // not tracked: before preparing
  colors.preparePrivateColormap(nullptr);
  ASSERT_NE(colors.privateMap, 0u);
  EXPECT_EQ(colors.current, DefaultColormap(pg->display, pg->screen));
  Pcolor *red = colors.lookup("#ff0102");
  Pcolor *green = colors.lookup("#01ff03");
  colors.lookup("#ff0000x");  // unparsable: black, not tracked
  ASSERT_TRUE(red && green && before);
  EXPECT_EQ(colors.pixelCount, 2);
  XSync(pg->display, False);
  EXPECT_EQ(freeCells(), initiallyFree - 3);

  // Another manager shares the colormap of this one.
  Pcolors other(pg.get());
  other.preparePrivateColormap(&colors);
  EXPECT_EQ(other.current, colors.current);
  EXPECT_EQ(other.allocationMap, colors.current);

  colors.usePrivateColormap();
  EXPECT_EQ(colors.current, colors.privateMap);
  EXPECT_EQ(colors.pixelCount, 0);
  XSync(pg->display, False);
  // The tracked colours went back to the default colormap.
  EXPECT_EQ(freeCells(), initiallyFree - 1);
  // Every pixel handed out shows its colour in the private colormap.
  for (Pcolor *c : {before, red, green}) {
    XColor cell{};
    cell.pixel = c->pixel;
    XQueryColor(driver->display(), colors.privateMap, &cell);
    XColor wanted{};
    XParseColor(driver->display(), colors.privateMap, c->name, &wanted);
    XAllocColor(driver->display(), DefaultColormap(driver->display(), DefaultScreen(driver->display())), &wanted);
    EXPECT_EQ(cell.red >> 8, wanted.red >> 8) << c->name;
    EXPECT_EQ(cell.green >> 8, wanted.green >> 8) << c->name;
    EXPECT_EQ(cell.blue >> 8, wanted.blue >> 8) << c->name;
  }
}

TEST_F(PcolorsDepth8, TrackedColoursAreFreedWithTheManager) {
  int initiallyFree = freeCells();
  {
    Pcolors colors(pg.get());
    colors.preparePrivateColormap(nullptr);
    for (const char *n : {"#010203", "#040506", "#070809", "#010203"}) colors.lookup(n);
    EXPECT_EQ(colors.pixelCount, 3);
    XSync(pg->display, False);
    EXPECT_EQ(freeCells(), initiallyFree - 3);
    // Preparing again frees what was tracked and starts afresh.
    colors.preparePrivateColormap(nullptr);
    EXPECT_EQ(colors.pixelCount, 0);
    XSync(pg->display, False);
    EXPECT_EQ(freeCells(), initiallyFree);
    colors.lookup("#0a0b0c");
    EXPECT_EQ(colors.pixelCount, 1);
  }
  XSync(pg->display, False);
  EXPECT_EQ(freeCells(), initiallyFree);
}

}  // namespace
