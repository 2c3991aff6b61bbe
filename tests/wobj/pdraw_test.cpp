/*
** pdraw_test.cpp
** The drawing context's state and shapes, read back pixel by pixel:
** stipples, dashes, the corner conventions of every operation, xor and the
** other raster modes, clipping, polygons, arcs, text through a translation
** table, bitmaps, copies between depths and sharing.
*/
#include "pdrawkit.h"

#include <functional>
#include <string>
#include <vector>

#include "fontkit.h"
#include "os.h"
#include "pcolors.h"
#include "pfonts.h"
#include "str.h"

namespace {

using pdrawkit::colour;
using pdrawkit::PdrawTest;

// Draws with Pdraw on off-screen pixmaps and on a mapped window, then reads the pixels back and
// compares them with small character pictures. A test takes a context from target(), blanks it
// with whiten() between cases, sets the state it needs and draws. That state lives in the context,
// so pattern, line style, draw mode and clip stay in force until a test changes them. PdrawText
// adds a font manager and a translation table on top of the same helpers.
class PdrawShapes : public PdrawTest {
 protected:
  // A white off-screen target of the screen's depth.
  std::unique_ptr<Pdraw> target(int w, int h) {
    return std::make_unique<Pdraw>(pg.get(), w, h, pg->depth, nullptr);
  }
  // Blanks the target through its own GC, so the foreground, fill style and function are saved
  // first and put back through Xlib. Clip, background and line style are not saved, and a clip in
  // force would limit the whitening.
  void whiten(Pdraw &d) {
    Pcolor white = colour(WhitePixel(pg->display, pg->screen));
    XGCValues saved;
    XGetGCValues(pg->display, d.gc, GCForeground | GCFillStyle | GCFunction, &saved);
    d.setFillPattern(PDRAW_SOLID);
    d.setDrawMode(0);
    d.setForeground(&white);
    // Corners are inclusive, hence the - 1: an 8 by 8 target is covered by (0, 0)-(7, 7).
    d.fillRect(0, 0, d.width - 1, d.height - 1);
    XChangeGC(pg->display, d.gc, GCForeground | GCFillStyle | GCFunction, &saved);
  }
};

TEST_F(PdrawShapes, FillPatternsAreTheStipplesOfTheTable) {
  const std::vector<std::vector<std::string>> patterns = {
      {"#.#.", ".#.#", "#.#.", ".#.#"}, {"####", "####", "....", "...."},
      {"..##", "..##", "..##", "..##"}, {"...#", "..#.", ".#..", "#..."},
      {"#...", ".#..", "..#.", "...#"}, {"####", "#..#", "#..#", "####"},
      {"#..#", ".##.", ".##.", "#..#"},
  };
  auto draw = target(8, 8);
  for (int p = 0; p < 7; ++p) {
    whiten(*draw);
    draw->setFillPattern(p);
    draw->fillRect(0, 0, 7, 7);
    std::vector<std::string> want;
    // The 4 by 4 tile repeats across and down: pattern 1 gives "########" in rows 0, 1, 4 and 5
    // and white in the others.
    for (int r = 0; r < 8; ++r) want.push_back(patterns[p][r % 4] + patterns[p][r % 4]);
    EXPECT_EQ(picture(draw->pixmap, 0, 0, 8, 8), want) << "pattern " << p;
  }
  // The seven tiles are numbered 0 to 6; a number past them on either side fills solid. No
  // whitening is needed, since solid ink has to cover the holes that pattern 6 left.
  for (int solid : {7, 8, -1}) {
    draw->setFillPattern(solid);
    draw->fillRect(0, 0, 7, 7);
    EXPECT_EQ(picture(draw->pixmap, 0, 0, 8, 8), std::vector<std::string>(8, "########")) << solid;
  }
}

TEST_F(PdrawShapes, LineStylesDashAsTheTable) {
  const char *rows[] = {
      "########################",  // solid
      "#####..#####..#####..###",  // 5 on, 2 off
      "#..#..#..#..#..#..#..#..",  // 1 on, 2 off
      "#####..#..#####..#..####",  // 5, 2, 1, 2
      "#####..#..#..#####..#..#",  // 5, 2, 1, 2, 1, 2
      "########################",  // any other: solid
  };
  auto draw = target(24, 3);
  for (int style = 0; style <= 5; ++style) {
    whiten(*draw);
    // The last turn passes 7, a style with no dashes of its own, and compares it with row 5.
    draw->setLineStyle(style == 5 ? 7 : style);
    // Both end points are drawn, so 0 to 23 makes 24 pixels. Style 1 repeats every 7 pixels: three
    // periods take 21, and the row ends with three more of ink.
    draw->drawLine(0, 1, 23, 1);
    EXPECT_EQ(picture(draw->pixmap, 0, 1, 24, 1)[0], rows[style]) << "style " << style;
  }
}

TEST_F(PdrawShapes, CornersInAnyOrderByTheConventionOfEachOperation) {
  struct Case {
    const char *what;
    std::function<void(Pdraw &)> draw;
    // The expected ink as x1, y1, x2, y2, both corners included.
    std::vector<int> box;
  } cases[] = {
      {"fillRect", [](Pdraw &d) { d.fillRect(10, 10, 5, 5); }, {5, 5, 10, 10}},
      {"drawRect", [](Pdraw &d) { d.drawRect(10, 5, 5, 10); }, {5, 5, 10, 10}},
      {"drawEllipse", [](Pdraw &d) { d.drawEllipse(30, 20, 5, 5); }, {5, 5, 30, 20}},
      {"fillEllipse", [](Pdraw &d) { d.fillEllipse(30, 20, 5, 5); }, {5, 5, 30, 20}},
      {"drawArc", [](Pdraw &d) { d.drawArc(5, 20, 30, 5, 0, 360); }, {5, 5, 30, 20}},
      {"fillPieSlice", [](Pdraw &d) { d.fillPieSlice(30, 5, 5, 20, 0, 360); }, {5, 5, 30, 20}},
      {"fillChord", [](Pdraw &d) { d.fillChord(30, 20, 5, 5, 0, 360); }, {5, 5, 30, 20}},
  };
  // The target is larger than the shapes, so ink past the far corner would widen the box instead
  // of being cut off at the edge.
  auto draw = target(40, 30);
  for (const Case &c : cases) {
    whiten(*draw);
    c.draw(*draw);
    // fillRect from (10, 10) to (5, 5) must ink columns and rows 5 to 10, six pixels each way; a
    // width taken as 10 - 5 would lose one.
    EXPECT_EQ(inkBox(draw->pixmap, 40, 30), c.box) << c.what;
  }
  // The outline is hollow, the fill is not.
  whiten(*draw);
  draw->drawRect(10, 10, 5, 5);
  EXPECT_EQ(picture(draw->pixmap, 5, 5, 6, 6),
            (std::vector<std::string>{"######", "#....#", "#....#", "#....#", "#....#", "######"}));
}

TEST_F(PdrawShapes, ArcAnglesInDegreesAndArcModes) {
  auto draw = target(41, 41);
  struct {
    const char *what;
    std::function<void(Pdraw &)> draw;
    std::string atCorner, nearCentre, farQuadrant;
  } cases[] = {
      // The first quadrant of the box (0, 0)-(40, 40): up and to the right.
      {"pie", [](Pdraw &d) { d.fillPieSlice(0, 0, 40, 40, 0, 90); }, "#", "#", "."},
      {"chord", [](Pdraw &d) { d.fillChord(0, 0, 40, 40, 0, 90); }, "#", ".", "."},
      {"pie of -90", [](Pdraw &d) { d.fillPieSlice(0, 0, 40, 40, 0, -90); }, ".", ".", "#"},
  };
  // The circle has its centre at (20, 20) and radius 20. Angles run counterclockwise from three
  // o'clock, so 0 to 90 is the upper right quarter and -90 the lower right one.
  for (const auto &c : cases) {
    whiten(*draw);
    c.draw(*draw);
    // (32, 8) lies 12 right and 12 up of the centre: about 17 away, so inside the circle, and
    // beyond the chord from (40, 20) to (20, 0), so both fills reach it.
    EXPECT_EQ(picture(draw->pixmap, 32, 8, 1, 1)[0], c.atCorner) << c.what;
    // (23, 17) is only 3 right and 3 up, between the centre and the chord: the pie covers it, the
    // chord does not.
    EXPECT_EQ(picture(draw->pixmap, 23, 17, 1, 1)[0], c.nearCentre) << c.what;
    // (30, 30) is in the lower right quarter, which only the negative sweep fills.
    EXPECT_EQ(picture(draw->pixmap, 30, 30, 1, 1)[0], c.farQuadrant) << c.what;
  }
}

TEST_F(PdrawShapes, PolygonFillModes) {
  // A five-pointed star drawn in one stroke: its centre is inside by the
  // winding rule, outside by the even-odd rule.
  const int16_t star[] = {20, 0, 32, 38, 1, 14, 39, 14, 8, 38};
  struct {
    int mode;
    char centre;
  } cases[] = {{1, '.'}, {2, '.'}, {3, '#'}};
  auto draw = target(40, 40);
  for (const auto &c : cases) {
    whiten(*draw);
    // The mode is a plain field that the next fillPolygon goes by. Modes 1 and 2 leave the centre
    // white, as even-odd does; 3 fills it by winding.
    draw->fillMode = c.mode;
    // The count is of points, not of array entries: ten numbers make five points.
    draw->fillPolygon(star, 5);
    EXPECT_EQ(picture(draw->pixmap, 20, 20, 1, 1)[0][0], c.centre) << c.mode;
    // Just below the top point the outline goes round only once, so the pixel is inside by either
    // rule.
    EXPECT_EQ(picture(draw->pixmap, 20, 3, 1, 1)[0][0], '#') << c.mode;
  }
  whiten(*draw);
  draw->drawPolygon(star, 5);
  EXPECT_EQ(picture(draw->pixmap, 8, 38, 1, 1)[0][0], '#');
  // The closing edge from the last point back to the first.
  EXPECT_EQ(picture(draw->pixmap, 14, 19, 1, 1)[0][0], '#');
  // The polygon's closing edge must be wiped first. (14, 19) is the midpoint between (8, 38) and
  // (20, 0), and no other edge passes there, so it tells the open line from the closed one.
  whiten(*draw);
  draw->drawPolyline(star, 5);
  EXPECT_EQ(picture(draw->pixmap, 14, 19, 1, 1)[0][0], '.');
}

TEST_F(PdrawShapes, XorOutlineIsVisibleOnTrueColourAndGoesAwayWhenRepeated) {
  WObj *obj = canvas(40, 30);
  // The context is a local, so it is gone before TearDown destroys the widget it draws on.
  Pdraw draw(pg.get(), obj, nullptr);
  Pcolor grey = colour(0x808080);
  draw.setForeground(&grey);
  draw.fillRect(20, 0, 39, 29);
  std::vector<std::string> before = picture(draw.drawable(), 0, 0, 40, 30);
  draw.drawXorRect(30, 25, 5, 5);
  // Every plane flips: white turns black, grey its complement.
  EXPECT_EQ(pixel(draw.drawable(), 5, 5), BlackPixel(pg->display, pg->screen));
  EXPECT_EQ(pixel(draw.drawable(), 5, 25), BlackPixel(pg->display, pg->screen));
  // The lower right corner lies on the grey half: 0xFFFFFF ^ 0x808080 is 0x7F7F7F.
  EXPECT_EQ(pixel(draw.drawable(), 30, 25), 0x7F7F7Fu);
  EXPECT_EQ(pixel(draw.drawable(), 10, 10), WhitePixel(pg->display, pg->screen));
  // The function and foreground are back.
  XGCValues v;
  XGetGCValues(pg->display, draw.gc, GCFunction | GCForeground, &v);
  EXPECT_EQ(v.function, GXcopy);
  EXPECT_EQ(v.foreground, 0x808080u);
  // The same outline with its corners exchanged has to hit exactly the same pixels, or parts of
  // the first one would stay behind.
  draw.drawXorRect(5, 5, 30, 25);
  EXPECT_EQ(picture(draw.drawable(), 0, 0, 40, 30), before);

  // The xor mode draws visibly too.
  draw.setDrawMode(1);
  // The foreground is still grey, and a plain xor with it would turn white into 0x7F7F7F. Black is
  // expected, so this mode flips every plane too.
  draw.fillRect(0, 0, 9, 9);
  EXPECT_EQ(pixel(draw.drawable(), 3, 3), BlackPixel(pg->display, pg->screen));
  draw.fillRect(0, 0, 9, 9);
  EXPECT_EQ(pixel(draw.drawable(), 3, 3), WhitePixel(pg->display, pg->screen));
}

TEST_F(PdrawShapes, RasterModesClippingAndSwappedColours) {
  auto draw = target(10, 10);
  draw->setDrawMode(2);  // invert: white becomes black whatever the foreground
  Pcolor grey = colour(0x808080);
  draw->setForeground(&grey);
  draw->fillRect(0, 0, 4, 9);
  draw->setDrawMode(3);  // clear: pixel 0, black on this screen
  draw->fillRect(5, 0, 9, 9);
  draw->setDrawMode(0);
  // Columns 0 to 4 were inverted and 5 to 9 cleared. Neither half shows the grey foreground, which
  // would read as '?'.
  EXPECT_EQ(picture(draw->pixmap, 0, 0, 10, 1)[0], "##########");
  draw->setDrawMode(9);  // copy
  Pcolor white = colour(WhitePixel(pg->display, pg->screen));
  draw->setForeground(&white);
  // A clip is given as x, y, width and height, unlike the corner pairs of the shapes: this one
  // leaves columns 2 to 4 of rows 3 and 4 open.
  draw->setClipRect(2, 3, 3, 2);
  draw->fillRect(0, 0, 9, 9);
  EXPECT_EQ(picture(draw->pixmap, 0, 2, 6, 4),
            (std::vector<std::string>{"######", "##...#", "##...#", "######"}));
  // A width of 0 lifts the clip; the last fill of this test reaches all 100 pixels only because of
  // that.
  draw->setClipRect(0, 0, 0, 5);
  draw->swapColors();  // foreground white <-> background white: set black first
  // No colour means the default black. The second swap then moves this black to the background and
  // brings the white back to the front.
  draw->setForeground(nullptr);
  draw->swapColors();
  XGCValues v;
  XGetGCValues(pg->display, draw->gc, GCForeground | GCBackground, &v);
  EXPECT_EQ(v.foreground, WhitePixel(pg->display, pg->screen));
  EXPECT_EQ(v.background, BlackPixel(pg->display, pg->screen));
  draw->fillRect(0, 0, 9, 9);
  EXPECT_EQ(picture(draw->pixmap, 0, 0, 10, 10), std::vector<std::string>(10, ".........."));
}

TEST_F(PdrawShapes, NothingIsDrawnBeforeTheWindowExists) {
  // The shell is never realized, so its drawing area has a widget but no X window.
  Widget shell = XtVaAppCreateShell("later", "Orvex", topLevelShellWidgetClass, pg->display, nullptr);
  Widget w = XtVaCreateManagedWidget("area", xmDrawingAreaWidgetClass, shell, XtNwidth, 20,
                                     XtNheight, 20, nullptr);
  WObj *obj = new WObj(pg.get(), w);
  {
    Pdraw draw(pg.get(), obj, nullptr);
    EXPECT_EQ(draw.drawable(), 0u);
    draw.fillRect(0, 0, 5, 5);
    draw.drawText("A", 1, 0, 10);
    draw.exchangeColors(0, 0, 5, 5, false);
    draw.clear();
    unsigned char *bits = nullptr;
    EXPECT_FALSE(draw.readBitmap(&bits, nullptr, 0, 0, 4, 4));
    EXPECT_FALSE(draw.ownSelection(0, 0, nullptr, nullptr, nullptr));
    // X errors come back asynchronously; the sync makes one caused by the calls above arrive here,
    // while the context still exists.
    XSync(pg->display, False);
  }
  XtDestroyWidget(shell);
}

TEST_F(PdrawShapes, SharersUseTheOwnersGcAndStipples) {
  auto owner = target(8, 8);
  {
    // The last argument is the context to share with. The inner block ends this sharer first, so
    // that the owner can be tried on its own afterwards.
    Pdraw sharer(pg.get(), 8, 8, pg->depth, owner.get());
    EXPECT_EQ(sharer.shared, 1);
    EXPECT_EQ(sharer.gc, owner->gc);
    // A pattern the owner never made goes into the shared table.
    sharer.setFillPattern(1);
    EXPECT_NE(owner->stipples[1], 0u);
    sharer.fillRect(0, 0, 7, 7);
    EXPECT_EQ(picture(sharer.pixmap, 0, 0, 4, 4),
              (std::vector<std::string>{"####", "####", "....", "...."}));
  }
  // The GC outlives the sharer.
  owner->setFillPattern(7);
  owner->fillRect(0, 0, 7, 7);
  EXPECT_EQ(picture(owner->pixmap, 0, 0, 8, 1)[0], "########");
  // Another depth shares nothing.
  Pdraw other(pg.get(), 8, 8, 1, owner.get());
  EXPECT_EQ(other.shared, 0);
  EXPECT_NE(other.gc, owner->gc);
}

TEST_F(PdrawShapes, BitmapsCopiesAcrossDepthsAndContrast) {
  tmp.write("DataRoot/bitmaps/mark.bm", wobjkit::xbm("mark", 4, 2, {"#..#", ".##."}));
  PgBitmap *b = nullptr;
  ASSERT_TRUE(pg->bitmap("mark", nullptr, &b, 0, 0));
  auto draw = target(8, 4);
  Pcolor grey = colour(0x808080);
  draw->setBackground(&grey);
  // The whole 4 by 2 mark lands at (1, 1). Set bits take the black foreground and clear ones the
  // grey background, read as '?', so nothing shows through.
  EXPECT_TRUE(draw->drawBitmap(b, 0, 0, 1, 1, 0, 0));
  EXPECT_EQ(picture(draw->pixmap, 0, 0, 6, 4),
            (std::vector<std::string>{"......", ".#??#.", ".?##?.", "......"}));

  // A 1-bit target copied into a deep one goes through its plane 1.
  Pdraw mono(pg.get(), 4, 1, 1, nullptr);
  Pcolor zero = colour(0), one = colour(1);
  mono.setForeground(&zero);  // black on this screen
  // Bits 0 and 1 become 0; bits 2 and 3 are left at 1.
  mono.fillRect(0, 0, 1, 0);
  draw->setBackground(nullptr);
  // In the copy a 1 bit takes the deep target's foreground and a 0 bit its background, so the row
  // reads "..##", the reverse of how picture() shows a 1-bit pixmap.
  draw->copyArea(&mono, 0, 0, 2, 3, 4, 1);
  EXPECT_EQ(picture(draw->pixmap, 2, 3, 4, 1)[0], "..##");

  // On one bit, a colour equal to the background turns to the other one.
  Pcolors colors(pg.get());
  mono.setBackground(&one);
  const Pcolor *c = mono.contrastColor(&colors, &one);
  EXPECT_EQ(c->pixel, BlackPixel(pg->display, pg->screen));
  mono.setBackground(&zero);
  EXPECT_EQ(mono.contrastColor(&colors, &zero)->pixel, WhitePixel(pg->display, pg->screen));
  // A colour that already differs from the background comes back as the caller's own handle, hence
  // the comparison of pointers.
  EXPECT_EQ(mono.contrastColor(&colors, &one), &one);
  EXPECT_EQ(draw->contrastColor(&colors, &grey), &grey);
}

//----- text

class PdrawText : public PdrawShapes {
 protected:
  // A failed assertion in the base only leaves the base's SetUp, so it is checked for here before
  // its display is used. Font path and table are in place before the manager is made.
  void SetUp() override {
    PdrawShapes::SetUp();
    if (HasFatalFailure()) return;
    std::string dir = tmp.file("fonts");
    ASSERT_TRUE(fontkit::makeFontDir(dir, {{fontkit::xlfd("tsym", "medium", 'r', 120)}}));
    ASSERT_TRUE(fontkit::setFontPath(driver->display(), {dir + ":unscaled", "built-ins"}));
    kit::DataDirBuilder(data).file("config/C/symbol-iso8859-1.x", "#name symbol-iso8859-1\n0x61 'A'\n");
    STRloadAllTables(data.c_str());
    fonts = std::make_unique<Pfonts>(pg.get());
  }
  void TearDown() override {
    // The manager was built on pg and must go before the base takes that down.
    fonts.reset();
    PdrawShapes::TearDown();
  }
  std::unique_ptr<Pfonts> fonts;
};

TEST_F(PdrawText, TextGoesThroughTheFontsTranslationTable) {
  // The fixture has "tsym" in iso8859-1 only. Asked for as symbol it gets a translation table,
  // asked for as iso8859 it needs none.
  Pfont *symbol = fonts->query("tsym", "symbol", 'm', 'r', 12);
  Pfont *plain = fonts->query("tsym", "iso8859", 'm', 'r', 12);
  ASSERT_TRUE(symbol && plain);
  ASSERT_NE(symbol->translation, nullptr);
  ASSERT_EQ(plain->translation, nullptr);
  auto draw = target(20, 12);
  struct {
    Pfont *font;
    int imageText;
    std::string row;
    int width;
  } cases[] = {
      // "a" is an empty glyph of 3; through the table it is "A", 8 of ink.
      {plain, 0, "....................", 3},
      {symbol, 0, "########............", 8},
      // Image text paints the glyph's box in the background.
      {plain, 1, "???.................", 3},
  };
  for (const auto &c : cases) {
    whiten(*draw);
    Pcolor grey = colour(0x808080);
    draw->setBackground(&grey);
    draw->setFont(c.font);
    draw->imageText = c.imageText;
    draw->drawText("a", 1, 0, 10);
    // The baseline is at 10 and the ascent is 10, so row 5 cuts through the middle of the glyph.
    EXPECT_EQ(picture(draw->pixmap, 0, 5, 20, 1)[0], c.row) << c.imageText;
    int width = 0, ascent = 0, height = 0;
    draw->textExtents(c.font, "a", 1, &ascent, nullptr, &width, &height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(ascent, 10);
    EXPECT_EQ(height, 12);
  }
  // The caller's text is left as it was.
  char text[] = "aa";
  draw->setFont(symbol);
  draw->drawText(text, 2, 0, 10);
  EXPECT_STREQ(text, "aa");
}

}  // namespace
