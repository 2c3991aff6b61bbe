/*
** pdraw_image_test.cpp
** The drawing context's images: client pixels in their byte and bit
** orders, bitmaps read back, the exchange of background and highlight
** colours, and the coverage scaler.
*/
#include "pdrawkit.h"

#include <string>
#include <vector>

#include "os.h"

namespace {

using pdrawkit::colour;
using pdrawkit::PdrawTest;

// 32-bit client pixels of a picture ('#' black, '.' white, 'r' red), bytes
// least significant first.
std::vector<unsigned char> pixels32(const std::vector<std::string> &rows) {
  // Each pixel takes four bytes, the last one zero: 'r' is 0xFF0000 and goes out as 00 00 FF 00.
  // Rows follow each other without padding.
  std::vector<unsigned char> out;
  for (const std::string &row : rows)
    for (char c : row) {
      unsigned long p = c == '#' ? 0x000000 : c == 'r' ? 0xFF0000 : 0xFFFFFF;
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(p >> (8 * i)));
    }
  return out;
}

// 1-bit rows, most significant bit leftmost, '#' set.
std::vector<unsigned char> bits(const std::vector<std::string> &rows) {
  std::vector<unsigned char> out;
  for (const std::string &row : rows) {
    // Rounded up to whole bytes, so each row starts on a byte: 13 columns take 2 bytes, and the
    // last 3 bits stay clear.
    size_t bytes = (row.size() + 7) / 8;
    for (size_t b = 0; b < bytes; ++b) {
      int v = 0;
      for (size_t i = 0; i < 8 && b * 8 + i < row.size(); ++i)
        if (row[b * 8 + i] == '#') v |= 0x80 >> i;
      out.push_back(static_cast<unsigned char>(v));
    }
  }
  return out;
}

// The inverse of bits(). The width must be given, because the padding bits of a row cannot be told
// from clear pixels. For x = 9 the second byte of the row is tested with 0x40.
std::vector<std::string> unbits(const unsigned char *data, int w, int h) {
  std::vector<std::string> rows;
  int bytes = (w + 7) / 8;
  for (int y = 0; y < h; ++y) {
    std::string row;
    for (int x = 0; x < w; ++x) row += (data[y * bytes + x / 8] & (0x80 >> (x % 8))) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// Thirteen columns are no multiple of 8, so the 1-bit forms of this picture have padded rows, and
// a wrong row stride would shear it.
const std::vector<std::string> kPattern = {
    "#.##..#...###",
    ".#..##.#.#..#",
    "##...#.##...#",
    "..#.#..#.####",
    "#...#..#...#.",
};

class PdrawImages : public PdrawTest {};

TEST_F(PdrawImages, ClientPixelsAreLeastSignificantByteFirst) {
  // The raw bytes below are laid out for 32 bits per pixel; at another size putImage would refuse
  // them.
  ASSERT_EQ(pg->bitsPerPixel(), 32);
  Pdraw draw(pg.get(), 4, 1, pg->depth, nullptr);
  // Read with the least significant byte first, these four bytes are 0x00F02010.
  std::vector<unsigned char> data = {0x10, 0x20, 0xF0, 0x00};
  draw.putImage(0, data.data(), 1, 1, 32, 0, 0, 2, 0, 1, 1);
  EXPECT_EQ(pixel(draw.pixmap, 2, 0), 0xF02010u);
  EXPECT_EQ(pixel(draw.pixmap, 1, 0), WhitePixel(pg->display, pg->screen));
}

TEST_F(PdrawImages, PutThenReadBackGivesTheBlackPixels) {
  Pdraw draw(pg.get(), 20, 8, pg->depth, nullptr);
  std::vector<unsigned char> data = pixels32(kPattern);
  // The middle of the picture, one pixel in from every side.
  draw.putImage(0, data.data(), 13, 5, 32, 1, 1, 3, 2, 11, 3);
  unsigned char *out = nullptr;
  int depth = 0;
  // readBitmap allocates the buffer itself; the caller gives it back with OSfree after each
  // successful read.
  ASSERT_TRUE(draw.readBitmap(&out, &depth, 3, 2, 11, 3));
  EXPECT_EQ(depth, 1);
  // Rows 1 to 3 and columns 1 to 11 of kPattern: ".#..##.#.#..#" loses its first and last
  // character and becomes "#..##.#.#..".
  EXPECT_EQ(unbits(out, 11, 3),
            (std::vector<std::string>{"#..##.#.#..", "#...#.##...", ".#.#..#.###"}));
  OSfree(out);
  // Everything around it is still white.
  ASSERT_TRUE(draw.readBitmap(&out, nullptr, 0, 0, 20, 8));
  std::vector<std::string> all = unbits(out, 20, 8);
  OSfree(out);
  // The copy covers x 3..13 and y 2..4, so row 1 lies just above it, and in row 2 columns 0..2 and
  // 14..19 lie beside it.
  EXPECT_EQ(all[1], "....................");
  EXPECT_EQ(all[2].substr(0, 3), "...");
  EXPECT_EQ(all[2].substr(14), "......");
  // A window reads back the same way.
  WObj *obj = canvas(20, 8);
  Pdraw win(pg.get(), obj, nullptr);
  win.putImage(0, data.data(), 13, 5, 32, 0, 0, 0, 0, 13, 5);
  ASSERT_TRUE(win.readBitmap(&out, nullptr, 0, 0, 13, 5));
  EXPECT_EQ(unbits(out, 13, 5), kPattern);
  OSfree(out);
}

TEST_F(PdrawImages, OneBitTargetsTakeTheirBitsMostSignificantFirst) {
  Pdraw mono(pg.get(), 13, 5, 1, nullptr);
  std::vector<unsigned char> data = bits(kPattern);
  mono.putImage(0, data.data(), 13, 5, 1, 0, 0, 0, 0, 13, 5);
  // Set bits are pixel 1, which is white on this screen; black is read back.
  std::vector<std::string> inverse;
  for (std::string row : kPattern) {
    for (char &c : row) c = c == '#' ? '.' : '#';
    inverse.push_back(row);
  }
  EXPECT_EQ(picture(mono.pixmap, 0, 0, 13, 5), inverse);
  unsigned char *out = nullptr;
  ASSERT_TRUE(mono.readBitmap(&out, nullptr, 0, 0, 13, 5));
  EXPECT_EQ(unbits(out, 13, 5), inverse);
  OSfree(out);

  // On a deep target a 1-bit image is drawn in the foreground and background.
  Pdraw deep(pg.get(), 13, 5, pg->depth, nullptr);
  // The red Pcolor is a local that the context is given by address, so it is kept alive until the
  // drawing is done.
  Pcolor red = colour(0xFF0000);
  deep.setForeground(&red);
  deep.putImage(0, data.data(), 13, 5, 1, 0, 0, 0, 0, 13, 5);
  std::vector<std::string> inRed = kPattern;
  for (std::string &row : inRed)
    for (char &c : row) c = c == '#' ? 'r' : c;
  EXPECT_EQ(picture(deep.pixmap, 0, 0, 13, 5), inRed);
}

TEST_F(PdrawImages, PixelSizesTheServerDoesNotUseAreRefused) {
  Pdraw draw(pg.get(), 4, 4, pg->depth, nullptr);
  // 64 bytes are enough for 4x4 pixels even at 32 bits. Zero pixels would show as black, so a
  // picture that is still white proves that nothing was drawn.
  std::vector<unsigned char> data(64, 0);
  for (int bpp : {8, 16, 24}) draw.putImage(0, data.data(), 4, 4, bpp, 0, 0, 0, 0, 4, 4);
  EXPECT_EQ(picture(draw.pixmap, 0, 0, 4, 4), std::vector<std::string>(4, "...."));
}

//----- exchanging colours

TEST_F(PdrawImages, ExchangingTwiceRestoresAndThirdColoursStay) {
  Pdraw draw(pg.get(), 12, 6, pg->depth, nullptr);
  std::vector<std::string> start = {"#..r..#..r..", "..##..rr..##", "r.#.#.r.#.#.",
                                    "............", "############", "rrrrrrrrrrrr"};
  std::vector<unsigned char> data = pixels32(start);
  draw.putImage(0, data.data(), 12, 6, 32, 0, 0, 0, 0, 12, 6);
  // With the application defaults the highlight is LightSteelBlue.
  unsigned long highlight = draw.highlightPixel();
  EXPECT_EQ(highlight, 0xB0C4DEu);
  // The background of an off-screen target is white.
  draw.exchangeColors(10, 5, 2, 1, false);  // x 2..9, y 1..4
  std::vector<std::string> once = picture(draw.pixmap, 0, 0, 12, 6);
  // '?' stands for a pixel that is neither black, white nor red, here the highlight. Inside the
  // rectangle white has become highlight, while black and red are unchanged. In row 1 only x 4, 5,
  // 8 and 9 change, since the others are black, red or outside.
  std::vector<std::string> want = {"#..r..#..r..", "..##??rr??##", "r.#?#?r?#?#.",
                                   "..????????..", "############", "rrrrrrrrrrrr"};
  EXPECT_EQ(once, want);
  EXPECT_EQ(pixel(draw.pixmap, 4, 1), highlight);
  // The same rectangle with its corners in the opposite order, which must make no difference.
  draw.exchangeColors(2, 1, 10, 5, true);
  EXPECT_EQ(picture(draw.pixmap, 0, 0, 12, 6), start);
  // The GC is as it was.
  XGCValues v;
  // Later drawing uses the same GC, so an exchange must put back the function, fill style and
  // foreground it changed.
  XGetGCValues(pg->display, draw.gc, GCFunction | GCFillStyle | GCForeground, &v);
  EXPECT_EQ(v.function, GXcopy);
  EXPECT_EQ(v.fill_style, FillSolid);
  EXPECT_EQ(v.foreground, BlackPixel(pg->display, pg->screen));
  // Empty rectangles exchange nothing (and cause no X error).
  draw.exchangeColors(3, 3, 3, 5, false);
  draw.exchangeColors(3, 3, 7, 3, false);
  EXPECT_EQ(picture(draw.pixmap, 0, 0, 12, 6), start);
}

TEST_F(PdrawImages, ExchangingKeepsAStippleSetBefore) {
  Pdraw draw(pg.get(), 8, 8, pg->depth, nullptr);
  // The stipple set here must survive the exchange. The exchange touches rows 0..3 only, so the
  // picture is taken from rows 4..7: two black rows and two white ones show that the fill was
  // still stippled.
  draw.setFillPattern(1);
  draw.exchangeColors(0, 0, 4, 4, false);
  draw.fillRect(0, 0, 7, 7);
  EXPECT_EQ(picture(draw.pixmap, 0, 4, 8, 4),
            (std::vector<std::string>{"########", "########", "........", "........"}));
}

class PdrawNoDefaults : public PdrawTest {
 protected:
  // Points the application at an empty directory, so no defaults are found and selectColor is
  // unset. The path is held in a member because the returned pointer has to outlive this call.
  const char *xDir() override {
    noDefaults = tmp.mkdir("bare");
    return noDefaults.c_str();
  }
  std::string noDefaults;
};

TEST_F(PdrawNoDefaults, HighlightIsBlackWithoutThePreferenceAndOnceComputed) {
  Pdraw draw(pg.get(), 2, 2, pg->depth, nullptr);
  // The first question fixes the answer for this context. Setting the resource afterwards changes
  // what a new context gives, but draw still answers black at the end.
  EXPECT_EQ(draw.highlightPixel(), BlackPixel(pg->display, pg->screen));
  pg->setResource("selectColor", "red");
  Pdraw other(pg.get(), 2, 2, pg->depth, nullptr);
  EXPECT_EQ(other.highlightPixel(), 0xFF0000u);
  EXPECT_EQ(draw.highlightPixel(), BlackPixel(pg->display, pg->screen));
  // A name that cannot be parsed gives the same black as a missing preference.
  pg->setResource("selectColor", "no such colour");
  Pdraw third(pg.get(), 2, 2, pg->depth, nullptr);
  EXPECT_EQ(third.highlightPixel(), BlackPixel(pg->display, pg->screen));
}

//----- an 8-bit screen

class PdrawImages8 : public PdrawTest {
 protected:
  int depth() const override { return 8; }
};

TEST_F(PdrawImages8, EightBitPixelsRoundTripAndColoursExchange) {
  ASSERT_EQ(pg->bitsPerPixel(), 8);
  // Pixels are colormap indices at this depth, so black and white are asked of the screen and not
  // assumed to be 0 and 1.
  unsigned char black = static_cast<unsigned char>(BlackPixel(pg->display, pg->screen));
  unsigned char white = static_cast<unsigned char>(WhitePixel(pg->display, pg->screen));
  XColor red{};
  red.red = 0xFFFF;
  // XAllocColor fills in red.pixel, the index that stands for red in the default colormap.
  ASSERT_TRUE(XAllocColor(pg->display, DefaultColormap(pg->display, pg->screen), &red));
  // Rows of 13 bytes: no padding at this depth.
  std::vector<unsigned char> data;
  for (const std::string &row : kPattern)
    for (char c : row) data.push_back(c == '#' ? black : white);
  // Column 1 of row 0 is '.' in kPattern. Making it red leaves the bitmap unchanged, because
  // readBitmap sets bits for black pixels only, so kPattern is still what must come back.
  data[1] = static_cast<unsigned char>(red.pixel);
  Pdraw draw(pg.get(), 16, 8, pg->depth, nullptr);
  draw.putImage(0, data.data(), 13, 5, 8, 0, 0, 1, 1, 13, 5);
  unsigned char *out = nullptr;
  ASSERT_TRUE(draw.readBitmap(&out, nullptr, 1, 1, 13, 5));
  std::vector<std::string> want = kPattern;
  EXPECT_EQ(unbits(out, 13, 5), want);
  OSfree(out);
  // Source column 1, put at x offset 1 and y offset 1, lands at (2, 1).
  EXPECT_EQ(pixel(draw.pixmap, 2, 1), red.pixel);

  // Every plane of the indexed pixels takes part in the masks.
  std::vector<std::string> before = picture(draw.pixmap, 0, 0, 16, 8);
  unsigned long highlight = draw.highlightPixel();
  draw.exchangeColors(0, 0, 16, 8, false);
  std::vector<std::string> once = picture(draw.pixmap, 0, 0, 16, 8);
  EXPECT_NE(once, before);
  // (0, 0) lies outside the image and was white, so it now has the highlight. (2, 1) is the red
  // pixel and (1, 1) a black one, and neither may change.
  EXPECT_EQ(pixel(draw.pixmap, 0, 0), highlight);
  EXPECT_EQ(pixel(draw.pixmap, 2, 1), red.pixel);
  EXPECT_EQ(pixel(draw.pixmap, 1, 1), black);
  draw.exchangeColors(0, 0, 16, 8, false);
  EXPECT_EQ(picture(draw.pixmap, 0, 0, 16, 8), before);
}

//----- the coverage scaler

struct ScaleCase {
  // Names the case in failure messages.
  const char *what;
  std::vector<std::string> source;  // '#' pixel 1
  // The result has dstHeight rows of dstWidth characters each.
  int dstWidth, dstHeight;
  PdrawScaleOptions options;
  std::vector<std::string> result;  // '#' foreground (black), '.' background
};

class PdrawScaler : public PdrawTest {
 protected:
  // A 1-bit source whose '#' pixels are 1.
  std::unique_ptr<Pdraw> bitonal(const std::vector<std::string> &rows) {
    // The width comes from the first row, so the picture needs at least one row and all rows must
    // be equally long.
    int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
    auto d = std::make_unique<Pdraw>(pg.get(), w, h, 1, nullptr);
    Pcolor zero = colour(0), one = colour(1);
    d->setForeground(&zero);
    // The corners given to fillRect are both inclusive, so w - 1 and h - 1 cover the whole pixmap,
    // and equal corners below fill a single pixel.
    d->fillRect(0, 0, w - 1, h - 1);
    d->setForeground(&one);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (rows[y][x] == '#') d->fillRect(x, y, x, y);
    return d;
  }
};

TEST_F(PdrawScaler, CoverageAboveTheThresholdSetsThePixel) {
  // The fourth value is the threshold that coverage has to exceed; the last one turns dithering
  // on.
  const PdrawScaleOptions view{1, 0xFFFFFF, 0, 0.25f, 0};
  const PdrawScaleOptions half{0, 0, 1, 0.5f, 0};
  const PdrawScaleOptions dither{0, 0, 1, 0.5f, 1};
  // Scaled to 4x4, every result pixel covers a 2x2 block. The blocks on the diagonal have coverage
  // 0.25, 0.5, 0.5 and 1, the others 0. Above 0.25 the last three are set; above 0.5 only the last
  // one is.
  const std::vector<std::string> eight = {"#.......", "........", "..##....", "........",
                                          "....#...", "....#...", "......##", "......##"};
  // In "3 to 2" each result pixel covers 1.5 x 1.5 source pixels, an area of 2.25. Top left, row 0
  // gives 1.5 and half of row 1 gives 0.5, so 2 / 2.25 is above one half. Bottom left only the 0.5
  // remains, about 0.22. When dithering, 0.5 exceeds 0 and 0.25 but not 0.5 or 1, which leaves the
  // diagonal.
  const ScaleCase cases[] = {
      {"one pixel in a block is 0.25, not above it", {"#.......", "........", "........", "........",
                                                       "........", "........", "........", "........"},
       4, 4, view, {"....", "....", "....", "...."}},
      {"8x8 to 4x4", eight, 4, 4, view, {"....", ".#..", "..#.", "...#"}},
      {"the same at the default threshold", eight, 4, 4, half, {"....", "....", "....", "...#"}},
      // Thirds: pixel 1 of a row of three covers a third of both halves.
      {"3 to 2", {"###", "#.#", "..."}, 2, 2, half, {"##", ".."}},
      {"1 to 3", {"#"}, 3, 3, half, {"###", "###", "###"}},
      // Coverage 0.5 everywhere against the matrix 0, 0.5 / 1, 0.25.
      {"dither", {"#.#.", "#.#.", "#.#.", "#.#."}, 2, 2, dither, {"#.", ".#"}},
  };
  for (const ScaleCase &c : cases) {
    auto src = bitonal(c.source);
    int sw = static_cast<int>(c.source[0].size()), sh = static_cast<int>(c.source.size());
    // One pixel is added on each side of the destination. It is filled with grey, which picture()
    // shows as '?', so drawing beyond the rectangle or a result pixel left unwritten would be
    // seen.
    Pdraw dst(pg.get(), c.dstWidth + 2, c.dstHeight + 2, pg->depth, nullptr);
    Pcolor grey = colour(0x808080);
    dst.setForeground(&grey);
    dst.fillRect(0, 0, c.dstWidth + 1, c.dstHeight + 1);
    // Back to the default black foreground, which the scaler draws set pixels with through the GC.
    dst.setForeground(nullptr);
    EXPECT_EQ(PDRAWcoverageScale(pg->display, src->pixmap, dst.pixmap, 0, 0, sw, sh, 1, 1, 1,
                                 c.dstWidth, c.dstHeight, dst.depth, dst.gc, &c.options),
              0)
        << c.what;
    std::vector<std::string> got = picture(dst.pixmap, 1, 1, c.dstWidth, c.dstHeight);
    EXPECT_EQ(got, c.result) << c.what;
    // Nothing outside the destination rectangle.
    EXPECT_EQ(picture(dst.pixmap, 0, 0, 1, 1)[0], "?") << c.what;
  }
}

TEST_F(PdrawScaler, StretchCopyScalesBitonalPicturesForTheView) {
  auto src = bitonal({"#.......", "........", "..##....", "........",
                      "........", "........", "......#.", "......#."});
  Pdraw dst(pg.get(), 4, 4, pg->depth, nullptr);
  // Gives the result of the 0.25 threshold: the lone corner pixel, a coverage of exactly 0.25, is
  // dropped, while the two blocks at 0.5 are set.
  dst.stretchCopy(src.get(), 0, 0, 8, 8, 0, 0, 4, 4);
  EXPECT_EQ(picture(dst.pixmap, 0, 0, 4, 4),
            (std::vector<std::string>{"....", ".#..", "....", "...#"}));
}

TEST_F(PdrawScaler, DeepSourcesKeepThePixelOfTheLargestPiece) {
  Pdraw src(pg.get(), 4, 4, pg->depth, nullptr);
  std::vector<unsigned char> data = pixels32({".r#.", "rr..", "#...", "...r"});
  src.putImage(0, data.data(), 4, 4, 32, 0, 0, 0, 0, 4, 4);
  Pdraw dst(pg.get(), 2, 2, pg->depth, nullptr);
  Pcolor grey = colour(0x808080);
  dst.setForeground(&grey);
  // Grey occurs nowhere in the source, so each of the four pixels checked below must have been
  // written by the scaler.
  dst.fillRect(0, 0, 1, 1);
  PdrawScaleOptions skip{1, 0xFFFFFF, 0, 0.25f, 0};
  ASSERT_EQ(PDRAWcoverageScale(pg->display, src.pixmap, dst.pixmap, 0, 0, 4, 4, 24, 0, 0, 2, 2, 24,
                               dst.gc, &skip),
            0);
  // Equal pieces: the first in column order that is not background; a
  // block of background alone keeps the background.
  EXPECT_EQ(pixel(dst.pixmap, 0, 0), 0xFF0000u);
  EXPECT_EQ(pixel(dst.pixmap, 1, 0), 0x000000u);
  EXPECT_EQ(pixel(dst.pixmap, 0, 1), 0x000000u);
  EXPECT_EQ(pixel(dst.pixmap, 1, 1), 0xFF0000u);
  // With the first option off, background counts like any other colour. The top left block then
  // gives white, its first pixel in column order, although its other three pixels are red: pieces
  // of one colour are not added up. The top right block starts with black, so it gives the same
  // either way.
  PdrawScaleOptions keep{0, 0xFFFFFF, 0, 0.25f, 0};
  ASSERT_EQ(PDRAWcoverageScale(pg->display, src.pixmap, dst.pixmap, 0, 0, 4, 4, 24, 0, 0, 2, 2, 24,
                               dst.gc, &keep),
            0);
  EXPECT_EQ(pixel(dst.pixmap, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(pixel(dst.pixmap, 1, 0), 0x000000u);
}

TEST_F(PdrawScaler, ResultCodes) {
  auto src = bitonal({"##", "##"});
  Pdraw dst(pg.get(), 10, 10, pg->depth, nullptr);
  // An empty source or destination, here a source width of 0 and then a destination height of 0,
  // gives 4 before anything is drawn.
  EXPECT_EQ(PDRAWcoverageScale(pg->display, src->pixmap, dst.pixmap, 0, 0, 0, 2, 1, 0, 0, 2, 2, 24,
                               dst.gc, nullptr),
            4);
  EXPECT_EQ(PDRAWcoverageScale(pg->display, src->pixmap, dst.pixmap, 0, 0, 2, 2, 1, 0, 0, 2, 0, 24,
                               dst.gc, nullptr),
            4);
  // Makes the allocation fail, which gives 5. The switch is set back to 0 afterwards so that the
  // calls below can allocate again.
  OSfailAllocation(1);
  EXPECT_EQ(PDRAWcoverageScale(pg->display, src->pixmap, dst.pixmap, 0, 0, 2, 2, 1, 0, 0, 2, 2, 24,
                               dst.gc, nullptr),
            5);
  OSfailAllocation(0);
  // 0x7FFFFF names no drawable. As the source it gives 1, as the destination 2.
  EXPECT_EQ(PDRAWcoverageScale(pg->display, 0x7FFFFF, dst.pixmap, 0, 0, 2, 2, 1, 0, 0, 2, 2, 24,
                               dst.gc, nullptr),
            1);
  EXPECT_EQ(PDRAWcoverageScale(pg->display, src->pixmap, 0x7FFFFF, 0, 0, 2, 2, 1, 0, 0, 2, 2, 24,
                               dst.gc, nullptr),
            2);
  // X errors arrive asynchronously, so the connection is synchronised and pumped before they are
  // looked for. Each of the two bad calls left one BadDrawable, and both have to be taken.
  XSync(pg->display, False);
  kit::pumpIdle(pg->context);
  EXPECT_TRUE(watch.takeXError("BadDrawable"));
  EXPECT_TRUE(watch.takeXError("BadDrawable"));
  // Clipped at the drawable's edges, also when it starts outside.
  EXPECT_EQ(PDRAWcoverageScale(pg->display, src->pixmap, dst.pixmap, 0, 0, 2, 2, 1, -1, 8, 4, 4,
                               24, dst.gc, nullptr),
            0);
  // The destination covers x -1..2 and y 8..11, of which x 0..2 and y 8..9 lie on the 10x10
  // pixmap. The picture starts at y 7, so its first row and last column are white.
  EXPECT_EQ(picture(dst.pixmap, 0, 7, 4, 3),
            (std::vector<std::string>{"....", "###.", "###."}));
}

}  // namespace
