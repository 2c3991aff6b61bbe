/*
** image_test.cpp
** The image record: recognition, pad codes and row sizes, the buffer size
** checks, the accessors, the depth and bitmap conversions.
*/
#include <gtest/gtest.h>

#include <string>

#include "image.h"
#include "imageP.h"
#include "imagekit.h"
#include "kit.h"
#include "os.h"
#include "reports.h"

using imgkit::readBytes;

namespace {

std::string pgm(int w, int h, const std::string &pixels, const std::string &between = "") {
  return "P5\n" + between + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + pixels;
}

TEST(ImageSniff, KindsFromTheFirstLine) {
  struct Case {
    std::string bytes;
    int kind;
  } cases[] = {
      {"P4\n8 1\n\x81", IMG_KIND_PBM},
      {"P5\n1 1\n255\nA", IMG_KIND_PGM},
      {"P6\n1 1\n255\nABC", IMG_KIND_PPM},
      {"# a comment\n#another\nP5\n# between\n1 1\n255\nA", IMG_KIND_PGM},
      {imgkit::gif({.width = 2, .height = 1, .globalBits = 1, .pixels = {0, 1}}), IMG_KIND_GIF},
  };
  for (const Case &c : cases) {
    int kind = -1;
    imgkit::Image image = readBytes(c.bytes, IMG_PAD_TOP, &kind);
    ASSERT_TRUE(image) << c.bytes;
    EXPECT_EQ(kind, c.kind) << c.bytes;
  }
}

TEST(ImageSniff, RefusedFirstLinesReport2202) {
  const std::string refused[] = {
      "",                                 // empty file
      "P1\n1 1\n1\n",                     // plain PBM
      "P2\n1 1\n255\n9\n",                // plain PGM
      "P3\n1 1\n255\n1 2 3\n",            // plain PPM
      "GIF89a\x01\0\x01\0\0\0\0",         // the later GIF version
      "%!PS-Adobe-3.0 EPSF-3.0\n%%EndComments\nshowpage\n",  // EPS without a preview
      "hello\n",
      std::string("Y\xa6j\x94", 4),       // one bit off the Sun magic
  };
  for (const std::string &bytes : refused) {
    kit::ReportLog log;
    EXPECT_FALSE(readBytes(bytes)) << bytes;
    EXPECT_EQ(log.numbers(), std::vector<int>{2202}) << bytes;
  }
}

TEST(ImageSniff, BinaryMagicIsReadByLengthNotAsAString) {
  // The Sun magic is followed by NUL bytes; a header whose width word holds
  // a line end is still the same file.
  std::string sun("\x59\xa6\x6a\x95", 4);
  const uint32_t words[7] = {10, 2, 1, 0, 1, 0, 0};  // width 10 ('\n'), height 2, depth 1
  for (uint32_t w : words) {
    for (int s = 24; s >= 0; s -= 8) sun += static_cast<char>((w >> s) & 255);
  }
  sun += std::string(8, '\xff');
  int kind = -1;
  imgkit::Image image = readBytes(sun, IMG_PAD_TOP, &kind);
  ASSERT_TRUE(image);
  EXPECT_EQ(kind, IMG_KIND_SUN);
  EXPECT_EQ(IMGwidth(image.get()), 10);
  EXPECT_EQ(IMGheight(image.get()), 2);
  // A first line shorter than four bytes is zero-padded: "Y" alone is no magic.
  kit::ReportLog log;
  EXPECT_FALSE(readBytes("Y\n"));
  EXPECT_TRUE(log.has(2202));
}

TEST(ImageSniff, SizeLineMustStandOnItsOwnLine) {
  const std::string bad[] = {"P5 3 3\n255\nabcdefghi", "P5\n3\n255\nabc", "P4\nwide high\n",
                             "G4\n# no size\n", "P6\n"};
  for (const std::string &bytes : bad) {
    kit::ReportLog log;
    EXPECT_FALSE(readBytes(bytes)) << bytes;
    EXPECT_EQ(log.numbers(), std::vector<int>{2203}) << bytes;
  }
}

TEST(ImageRead, PadCodesSetAlignmentAndRowOrder) {
  // A PGM of width 10 and three rows with values 10*row + column.
  std::string pixels;
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 10; x++) pixels += static_cast<char>(10 * y + x);
  struct Case {
    int pad, alignment, stride;
    bool bottomUp;
  } cases[] = {{0, 8, 10, false}, {1, 32, 12, true}, {2, 8, 10, false}, {3, 16, 10, false},
               {7, 8, 10, false}};
  for (const Case &c : cases) {
    imgkit::Image image = readBytes(pgm(10, 3, pixels), c.pad);
    ASSERT_TRUE(image);
    EXPECT_EQ(IMGpadCode(image.get()), c.pad);
    EXPECT_EQ(image->rowAlignment, c.alignment);
    ASSERT_EQ(_IMGrowStride(image.get(), IMG_KIND_PGM), c.stride);
    // Indices are handed out in order of first appearance, so index = value.
    const uint8_t *first = IMGpixels(image.get());
    const uint8_t *last = first + 2 * c.stride;
    EXPECT_EQ(first[3], c.bottomUp ? 23 : 3) << c.pad;
    EXPECT_EQ(last[3], c.bottomUp ? 3 : 23) << c.pad;
    EXPECT_EQ(imgkit::toRgb(image.get(), c.bottomUp).rgb[3 * 23], 23);
  }
}

TEST(ImageRead, PbmKeepsFileOrderWhateverThePadCode) {
  // Width 10: two bytes a row, padded to four with pad code 1.
  imgkit::Image image = readBytes(std::string("P4\n10 2\n\xc0\x40\x01\x80", 12), IMG_PAD_BOTTOM_UP);
  ASSERT_TRUE(image);
  EXPECT_EQ(_IMGrowStride(image.get(), IMG_KIND_PBM), 4);
  const uint8_t *p = IMGpixels(image.get());
  EXPECT_EQ(p[0], 0xc0);
  EXPECT_EQ(p[1], 0x40);
  EXPECT_EQ(p[4], 0x01);
  EXPECT_EQ(p[5], 0x80);
  // The default black-and-white table, not used for drawing.
  int count = -1, used = -1;
  const ImgColor *table = IMGcolorTable(image.get(), &count, &used);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(used, 0);
  EXPECT_EQ(table[0].red + table[0].green + table[0].blue, 0);
  EXPECT_EQ(table[1].red + table[1].green + table[1].blue, 765);
  EXPECT_EQ(table[0].inUse | table[1].inUse, 0);
}

TEST(ImageRead, RowBytesByFormat) {
  RasterImage image{};
  image.width = 17;
  image.rowAlignment = 8;
  image.bitsPerPixel = 1;
  EXPECT_EQ(_IMGrowBytes(&image, IMG_KIND_PBM), 3);
  EXPECT_EQ(_IMGrowBytes(&image, IMG_KIND_SUN), 3);
  EXPECT_EQ(_IMGrowBytes(&image, IMG_KIND_GIF), 17);  // a byte a pixel
  image.bitsPerPixel = 4;
  EXPECT_EQ(_IMGrowBytes(&image, IMG_KIND_TIFF), 9);
  EXPECT_EQ(_IMGrowBytes(&image, IMG_KIND_EPSI), 17);
  image.rowAlignment = 32;
  EXPECT_EQ(_IMGrowStride(&image, IMG_KIND_TIFF), 12);
}

TEST(ImageRead, BufferSizeIsCheckedIn64Bits) {
  // 65536 x 65537 wraps to 64 KiB in 32 bits; far past the cap here.
  const std::string refused[] = {"P5\n65536 65537\n255\n", "P5\n0 10\n255\n", "P4\n10 0\n",
                                 "P6\n4194304 4194304\n255\n", "P5\n-5 3\n255\n"};
  for (const std::string &bytes : refused) {
    kit::ReportLog log;
    EXPECT_FALSE(readBytes(bytes)) << bytes;
    EXPECT_EQ(log.numbers(), std::vector<int>{8099}) << bytes;
  }
  // Just inside the cap: allocated (zeroed) and read as far as the data go.
  kit::ReportLog log;
  imgkit::Image image = readBytes("P4\n8192 8192\n");
  ASSERT_TRUE(image);
  EXPECT_TRUE(log.numbers().empty());
}

TEST(ImageRead, ShortFileLeavesZeroedPixels) {
  // Nine pixels announced, two present.
  imgkit::Image image = readBytes(pgm(3, 3, "\x07\x09"));
  ASSERT_TRUE(image);
  const uint8_t *p = IMGpixels(image.get());
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 1);
  for (int i = 2; i < 9; i++) EXPECT_EQ(p[i], 0) << i;
  EXPECT_EQ(image->usedCount, 2);
}

TEST(ImageRead, AllocationFailuresGiveNoImage) {
  const std::string file = pgm(2, 2, "abcd");
  // The record, the colour table, the pixel buffer: each failure frees what
  // was made (the leak checker watches) and gives no image.
  for (int nth = 1; nth <= 3; nth++) {
    kit::ReportLog log;
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::rewind(f);
    OSfailAllocation(nth);
    RasterImage *image = IMGread(f, 0);
    OSfailAllocation(0);
    std::fclose(f);
    EXPECT_EQ(image, nullptr) << nth;
    IMGfree(image);
    EXPECT_EQ(log.has(8000), nth == 3) << nth;
  }
}

TEST(ImageAccessors, NoImage) {
  EXPECT_EQ(IMGwidth(nullptr), -1);
  EXPECT_EQ(IMGheight(nullptr), -1);
  EXPECT_EQ(IMGdepth(nullptr), -1);
  EXPECT_EQ(IMGpixels(nullptr), nullptr);
  int count = 9, used = 9;
  EXPECT_EQ(IMGcolorTable(nullptr, &count, &used), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(used, 0);
  EXPECT_EQ(IMGtoBitmap(nullptr), 0);
  EXPECT_EQ(IMGchangeDepth(nullptr, 8, nullptr), 0);
  IMGfree(nullptr);
  EXPECT_EQ(IMGread(nullptr, 0), nullptr);
}

TEST(ImageConvert, ToBitmapThresholdsAtFiveHundred) {
  // Three pixels through a hand-set table: sums 499, 500 and 0.
  imgkit::Image image = readBytes(pgm(3, 1, "\x01\x02\x03"));
  ASSERT_TRUE(image);
  image->colorTable[0] = {200, 200, 99, 1};
  image->colorTable[1] = {200, 200, 100, 1};
  image->colorTable[2] = {0, 0, 0, 1};
  ASSERT_EQ(IMGtoBitmap(image.get()), 1);
  EXPECT_EQ(IMGdepth(image.get()), 1);
  EXPECT_EQ(IMGpixels(image.get())[0], 0xa0);  // black, white, black
  int count, used;
  const ImgColor *table = IMGcolorTable(image.get(), &count, &used);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(used, 0);
  EXPECT_EQ(table[1].red, 255);
  EXPECT_EQ(IMGtoBitmap(image.get()), 1);  // already 1-bit: unchanged
  EXPECT_EQ(IMGpixels(image.get())[0], 0xa0);
}

TEST(ImageConvert, ToBitmapKeepsPaddedRowsInPlace) {
  // Width 5 with pad code 1: source rows of 8 bytes; row 0 all dark, row 1 light.
  std::string pixels = std::string(5, '\0') + std::string(5, '\xff');
  imgkit::Image image = readBytes(pgm(5, 2, pixels), IMG_PAD_BOTTOM_UP);
  ASSERT_TRUE(image);
  ASSERT_EQ(IMGtoBitmap(image.get()), 1);
  // Bottom row first in the buffer: light row, then the dark one; 4-byte rows.
  const uint8_t *p = IMGpixels(image.get());
  EXPECT_EQ(p[0], 0x00);
  EXPECT_EQ(p[4], 0xf8);
}

TEST(ImageConvert, ChangeDepthRepacksValues) {
  imgkit::Image image = readBytes(pgm(3, 2, std::string("\0\1\2\2\1\0", 6)), IMG_PAD_WORD);
  ASSERT_TRUE(image);
  // Indices 0 1 2 / 2 1 0 to two bits a pixel (16-bit rows), and back.
  ASSERT_EQ(IMGchangeDepth(image.get(), 2, nullptr), 1);
  EXPECT_EQ(IMGdepth(image.get()), 2);
  const uint8_t *p = IMGpixels(image.get());
  EXPECT_EQ(p[0], 0x18);  // 00 01 10 00
  EXPECT_EQ(p[2], 0x90);  // 10 01 00 00
  ASSERT_EQ(IMGchangeDepth(image.get(), 16, nullptr), 1);
  p = IMGpixels(image.get());
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[3], 1);   // big-endian 16-bit words
  EXPECT_EQ(p[5], 2);
  EXPECT_EQ(p[6 + 2], 0);  // second row at a 6-byte stride
  EXPECT_EQ(p[6 + 1], 2);
  ASSERT_EQ(IMGchangeDepth(image.get(), 8, nullptr), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(IMGpixels(image.get())), 3), std::string("\0\1\2", 3));
  EXPECT_EQ(IMGchangeDepth(image.get(), 8, nullptr), 1);  // same depth
}

TEST(ImageConvert, ChangeDepthTakesNewSource) {
  imgkit::Image image = readBytes(pgm(4, 1, "abcd"));
  ASSERT_TRUE(image);
  auto *source = static_cast<uint8_t *>(_IMGalloc(4));
  source[0] = 0xde;  // 4-bit source: pixels d e a d ...
  source[1] = 0xad;
  image->bitsPerPixel = 4;
  ASSERT_EQ(IMGchangeDepth(image.get(), 8, source), 1);
  const uint8_t *p = IMGpixels(image.get());
  EXPECT_EQ(p[0], 0xd);
  EXPECT_EQ(p[1], 0xe);
  EXPECT_EQ(p[2], 0xa);
  EXPECT_EQ(p[3], 0xd);
  // Neither pixels nor a source: nothing to do.
  _IMGfree(image->pixels);
  image->pixels = nullptr;
  EXPECT_EQ(IMGchangeDepth(image.get(), 1, nullptr), 0);
  EXPECT_EQ(IMGtoBitmap(image.get()), 0);
}

TEST(ImageWriters, TiffIsRefusedWithItsText) {
  kit::ReportLog log;
  imgkit::Image image = readBytes(pgm(1, 1, "a"));
  FILE *f = std::tmpfile();
  EXPECT_EQ(IMGwriteTIFF(image.get(), f), -1);
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
  ASSERT_EQ(log.reports.size(), 1u);
  EXPECT_NE(log.reports[0].text.find("writeTIFF not yet supported"), std::string::npos);
}

}  // namespace
