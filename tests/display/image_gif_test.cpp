/*
** image_gif_test.cpp
** The GIF reader: tables, interlace, extensions and the LZW decoder's
** limits, on files built here with a coder of the tests' own.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image.h"
#include "imageP.h"
#include "imagekit.h"
#include "kit.h"
#include "reports.h"

using imgkit::GifLayout;
using imgkit::readBytes;

namespace {

std::vector<ImgColor> ramp(int n) {
  std::vector<ImgColor> t;
  for (int i = 0; i < n; i++) t.push_back({uint8_t(i), uint8_t(2 * i), uint8_t(255 - i), 0});
  return t;
}

std::vector<uint8_t> buffer(const RasterImage *image, size_t n) {
  return std::vector<uint8_t>(image->pixels, image->pixels + n);
}

TEST(ImageGif, TwoColoursBecomeEightBitsAByte) {
  GifLayout g{.width = 3, .height = 2, .globalBits = 1, .global = {{0, 0, 0, 0}, {255, 0, 0, 0}},
            .pixels = {0, 1, 1, 1, 0, 0}};
  imgkit::Image image = readBytes(imgkit::gif(g));
  ASSERT_TRUE(image);
  EXPECT_EQ(IMGdepth(image.get()), 8);
  int count, used;
  const ImgColor *t = IMGcolorTable(image.get(), &count, &used);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(used, 2);
  EXPECT_EQ(t[1].red, 255);
  EXPECT_EQ(t[1].inUse, 1);
  EXPECT_EQ(buffer(image.get(), 6), (std::vector<uint8_t>{0, 1, 1, 1, 0, 0}));
}

TEST(ImageGif, LocalTableWinsOverTheGlobalOne) {
  GifLayout g{.width = 2, .height = 1, .globalBits = 3, .global = ramp(8), .localBits = 2,
            .local = {{1, 1, 1, 0}, {9, 8, 7, 0}, {3, 3, 3, 0}, {4, 4, 4, 0}}, .pixels = {1, 3}};
  imgkit::Image image = readBytes(imgkit::gif(g));
  ASSERT_TRUE(image);
  int count, used;
  const ImgColor *t = IMGcolorTable(image.get(), &count, &used);
  EXPECT_EQ(count, 4);  // from the local table's bits
  EXPECT_EQ(used, 4);
  EXPECT_EQ(t[1].red, 9);
  EXPECT_EQ(t[1].blue, 7);
  EXPECT_EQ(t[3].green, 4);
}

TEST(ImageGif, InterlacedRowsInPassOrder) {
  // One pixel a row; the stream gives 0, 1, ... 9 in the order of the passes.
  GifLayout g{.width = 1, .height = 10, .globalBits = 4, .global = ramp(16), .interlaced = true,
            .pixels = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}};
  for (int pad : {IMG_PAD_TOP, IMG_PAD_BOTTOM_UP}) {
    imgkit::Image image = readBytes(imgkit::gif(g), pad);
    ASSERT_TRUE(image);
    const int stride = pad == IMG_PAD_BOTTOM_UP ? 4 : 1;
    std::vector<int> rows(10);
    for (int stream = 0; stream < 10; stream++) {
      for (int r = 0; r < 10; r++) {
        const int at = pad == IMG_PAD_BOTTOM_UP ? 9 - r : r;
        if (image->pixels[at * stride] == stream) rows[stream] = r;
      }
    }
    EXPECT_EQ(rows, (std::vector<int>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9})) << pad;
  }
}

TEST(ImageGif, ExtensionsBeforeTheImageAreSkipped) {
  const std::string comment = std::string("!\xfe\x05hello\x03"
                                          "abc",
                                          12) +
                              std::string(1, '\0');
  const std::string control = std::string("!\xf9\x04\x01\x02\x03\x04", 7) + std::string(1, '\0');
  GifLayout g{.width = 2, .height = 2, .globalBits = 2, .global = ramp(4), .extensions = comment + control,
            .pixels = {3, 2, 1, 0}};
  imgkit::Image image = readBytes(imgkit::gif(g));
  ASSERT_TRUE(image);
  EXPECT_EQ(buffer(image.get(), 4), (std::vector<uint8_t>{3, 2, 1, 0}));
}

TEST(ImageGif, FullTableWithoutClearCodeStaysAtTwelveBits) {
  // Pseudo-random pixels over 256 colours fill the table long before the
  // end; the coder then goes on without a clear code.
  std::vector<uint8_t> pixels;
  uint32_t x = 12345;
  for (int i = 0; i < 200 * 100; i++) {
    x = x * 1103515245u + 12345u;
    pixels.push_back(static_cast<uint8_t>((x >> 16) % 7 == 0 ? (x >> 8) : (x >> 24) & 3));
  }
  for (bool clear : {true, false}) {
    GifLayout g{.width = 200, .height = 100, .globalBits = 8, .global = ramp(256)};
    g.data = imgkit::packCodes(imgkit::lzwCodes(pixels, 8, clear));
    kit::ReportLog log;
    imgkit::Image image = readBytes(imgkit::gif(g));
    ASSERT_TRUE(image);
    EXPECT_TRUE(log.numbers().empty()) << clear;
    EXPECT_EQ(buffer(image.get(), pixels.size()), pixels) << clear;
  }
}

TEST(ImageGif, DamagedDataKeepTheRowsDecoded) {
  using Codes = std::vector<std::pair<int, int>>;
  // Two rows of four pixels, minimum code size 2 (codes of 3 bits at first).
  struct Case {
    const char *what;
    std::string data;
    std::vector<uint8_t> pixels;
  } cases[] = {
      // An end code before the last pixel. The fourth code comes after
      // entry 7 (the mask) was added: 4 bits from there on.
      {"early end", imgkit::packCodes(Codes{{4, 3}, {1, 3}, {2, 3}, {3, 3}, {1, 4}, {5, 4}}),
       {1, 2, 3, 1, 0, 0, 0, 0}},
      // The sub-blocks end (zero length) in the second row.
      {"data end", imgkit::packCodes(Codes{{4, 3}, {1, 3}, {2, 3}, {3, 3}, {1, 4}, {2, 4}}),
       {1, 2, 3, 1, 2, 0, 0, 0}},
      // A code above the next free code (9 is next; 10 comes).
      {"code beyond table", imgkit::packCodes(Codes{{4, 3}, {1, 3}, {2, 3}, {3, 3}, {1, 4}, {10, 4}}),
       {1, 2, 3, 1, 0, 0, 0, 0}},
      // Right after a clear code only the colours are defined.
      {"code after clear", imgkit::packCodes(Codes{{4, 3}, {6, 3}}), {0, 0, 0, 0, 0, 0, 0, 0}},
      // The file ends after a sub-block.
      {"short", imgkit::packCodes(Codes{{4, 3}, {1, 3}, {2, 3}, {3, 3}, {1, 4}}, true),
       {1, 2, 3, 1, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    GifLayout g{.width = 4, .height = 2, .globalBits = 2, .global = ramp(4), .data = c.data};
    std::string file = imgkit::gif(g);
    if (std::string(c.what) == "short") file.pop_back();  // no trailer: the file ends there
    kit::ReportLog log;
    imgkit::Image image = readBytes(file);
    ASSERT_TRUE(image) << c.what;
    EXPECT_EQ(log.numbers(), std::vector<int>{2201}) << c.what;
    EXPECT_EQ(buffer(image.get(), 8), c.pixels) << c.what;
  }
}

TEST(ImageGif, CodeSizeOutsideTwoToElevenIsRefused) {
  for (int size : {1, 12, 200}) {
    GifLayout g{.width = 2, .height = 1, .globalBits = 1, .global = ramp(2), .codeSize = size,
              .data = std::string("\x01\x00\x00", 3)};
    kit::ReportLog log;
    imgkit::Image image = readBytes(imgkit::gif(g));
    ASSERT_TRUE(image) << size;
    EXPECT_EQ(log.numbers(), std::vector<int>{2201}) << size;
    EXPECT_EQ(image->usedCount, 0) << size;  // nothing was read
  }
}

TEST(ImageGif, SelfReferencingCodeAndLongStrings) {
  // A run of one colour codes as ever longer strings, each the code just
  // being defined (the previous string plus its own first byte).
  std::vector<uint8_t> pixels(5000, 2);
  pixels[4999] = 1;
  GifLayout g{.width = 100, .height = 50, .globalBits = 2, .global = ramp(4), .pixels = pixels};
  imgkit::Image image = readBytes(imgkit::gif(g));
  ASSERT_TRUE(image);
  EXPECT_EQ(buffer(image.get(), pixels.size()), pixels);
}

TEST(ImageGif, BadHeadersGiveNoImage) {
  GifLayout good{.width = 2, .height = 1, .globalBits = 1, .global = ramp(2), .pixels = {0, 1}};
  GifLayout lastByte = good;
  lastByte.lastScreenByte = 49;
  const std::string trailerOnly = imgkit::gif(good).substr(0, 13 + 6) + ";";
  const std::string noSeparator = imgkit::gif(good).substr(0, 13 + 6) + "x";
  const std::string cut = imgkit::gif(good).substr(0, 20);
  for (const std::string &file : {imgkit::gif(lastByte), trailerOnly, noSeparator, cut}) {
    kit::ReportLog log;
    EXPECT_FALSE(readBytes(file));
    EXPECT_EQ(log.numbers(), std::vector<int>{8099});
  }
  GifLayout later = good;
  later.signature = "GIF89a";
  kit::ReportLog log;
  EXPECT_FALSE(readBytes(imgkit::gif(later)));
  EXPECT_EQ(log.numbers(), std::vector<int>{2202});
}

TEST(ImageGif, NoGlobalTableMeansNoUsedColours) {
  GifLayout g{.width = 2, .height = 1, .pixels = {0, 1}};
  imgkit::Image image = readBytes(imgkit::gif(g));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->colorCount, 2);
  EXPECT_EQ(image->usedCount, 0);
  EXPECT_EQ(buffer(image.get(), 2), (std::vector<uint8_t>{0, 1}));
}

}  // namespace
