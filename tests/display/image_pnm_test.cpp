/*
** image_pnm_test.cpp
** PBM, PGM and PPM, EPSI previews and Sun raster files: readers and writers.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image.h"
#include "imageP.h"
#include "imagekit.h"
#include "kit.h"
#include "reports.h"

using imgkit::readBytes;

namespace {

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

std::string be32(uint32_t v) {
  return bytes({int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)});
}

std::string sunHeader(uint32_t w, uint32_t h, uint32_t depth, uint32_t length, uint32_t type,
                      uint32_t mapType, uint32_t mapLength) {
  return be32(0x59a66a95) + be32(w) + be32(h) + be32(depth) + be32(length) + be32(type) +
         be32(mapType) + be32(mapLength);
}

std::string written(int (*writer)(RasterImage *, FILE *), RasterImage *image, int *result = nullptr) {
  FILE *f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  const int r = writer(image, f);
  if (result) *result = r;
  std::string out;
  std::rewind(f);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

//----- PNM

TEST(ImagePgm, EntriesInOrderOfFirstAppearance) {
  imgkit::Image image = readBytes("P5\n4 1\n255\n" + bytes({255, 0, 255, 0}));
  ASSERT_TRUE(image);
  EXPECT_EQ(IMGdepth(image.get()), 8);
  int count, used;
  const ImgColor *t = IMGcolorTable(image.get(), &count, &used);
  EXPECT_EQ(count, 256);
  EXPECT_EQ(used, 2);
  EXPECT_EQ(t[0].red, 255);
  EXPECT_EQ(t[0].blue, 255);
  EXPECT_EQ(t[0].inUse, 1);
  EXPECT_EQ(t[1].green, 0);
  EXPECT_EQ(t[1].inUse, 1);
  EXPECT_EQ(t[2].inUse, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(IMGpixels(image.get())), 4), bytes({0, 1, 0, 1}));
}

TEST(ImagePgm, SamplesAreTakenAsTheyStand) {
  // The maximum value plays no part: 200 stays 200.
  imgkit::Image image = readBytes("P5\n# c\n1 1\n# also before the maximum\n100\n" + bytes({200}));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->colorTable[0].red, 200);
}

TEST(ImagePnm, MissingMaximumValueLeavesImageUnfilled) {
  for (const std::string &file : {std::string("P5\n2 1\n"), std::string("P6\n2 1\n# only a comment\n")}) {
    kit::ReportLog log;
    imgkit::Image image = readBytes(file);
    ASSERT_TRUE(image) << file;
    EXPECT_EQ(log.numbers(), std::vector<int>{2203});
    EXPECT_EQ(image->usedCount, 0);
  }
}

TEST(ImagePpm, TwoHundredFiftySixColoursFitOneMoreStops) {
  for (int colours : {256, 257}) {
    std::string data;
    for (int i = 0; i < colours; i++) data += bytes({i & 255, i >> 8, 7});
    data += bytes({0, 0, 7});  // a repeat of the first colour after them
    kit::ReportLog log;
    imgkit::Image image = readBytes("P6\n" + std::to_string(colours + 1) + " 1\n255\n" + data);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->usedCount, 256);
    const uint8_t *p = IMGpixels(image.get());
    if (colours == 256) {
      EXPECT_TRUE(log.numbers().empty());
      EXPECT_EQ(p[255], 255);
      EXPECT_EQ(image->colorTable[255].red, 255);
      EXPECT_EQ(p[256], 0);
    } else {
      EXPECT_EQ(log.numbers(), std::vector<int>{4200});
      EXPECT_EQ(p[255], 255);
      EXPECT_EQ(p[256], 0);  // the 257th colour and all after it stay unfilled
      EXPECT_EQ(p[257], 0);
    }
  }
}

TEST(ImagePpm, PadCodeOneFillsFromTheLastRow) {
  imgkit::Image image = readBytes("P6\n1 2\n255\n" + bytes({1, 2, 3, 4, 5, 6}), IMG_PAD_BOTTOM_UP);
  ASSERT_TRUE(image);
  const imgkit::Rgb rgb = imgkit::toRgb(image.get(), true);
  EXPECT_EQ(rgb.rgb, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(IMGpixels(image.get())[0], 1);  // the second (last) row first
}

//----- EPSI

std::string epsi(const std::string &header, const std::string &data) {
  return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 8 2\n" + header + "\n" + data +
         "%%EndPreview\nshowpage\n";
}

TEST(ImageEpsi, PreviewBitsAndSurplusData) {
  struct Case {
    std::string file;
    int width, height, depth;
    std::vector<uint8_t> pixels;  // the buffer's first bytes
  } cases[] = {
      {epsi("%%BeginPreview: 8 2 1 2", "% 81\n% 7e\n"), 8, 2, 1, {0x81, 0x7e}},
      // Surplus data keep overwriting the last row.
      {epsi("%%BeginPreview: 8 2 1 3", "% 81\n% 7e\n% 3C\n"), 8, 2, 1, {0x81, 0x3c}},
      // A pair that is not hexadecimal stores 0; a digit before a non-digit
      // stores the digit.
      {epsi("%%BeginPreview: 8 3 1 3", "% zz\n% 5z\n% ff\n"), 8, 3, 1, {0, 5, 0xff}},
      // Two bytes a row of 12 pixels; blanks and '%' between pairs are skipped.
      {epsi("%%BeginPreview: 12 2 1 2", "% f0 f0\n%a0%b0\n"), 12, 2, 1, {0xf0, 0xf0, 0xa0, 0xb0}},
      // The second character is taken as it comes: a line end after one digit.
      {epsi("%%BeginPreview: 8 2 1 2", "% f\n% 12\n"), 8, 2, 1, {0x0f, 0x12}},
      // Depth 9 and more reads as 8 bits a pixel.
      {epsi("%%BeginPreview: 2 1 12 1", "% 10ee\n"), 2, 1, 8, {0x10, 0xee}},
  };
  for (const Case &c : cases) {
    int kind = -1;
    imgkit::Image image = readBytes(c.file, IMG_PAD_TOP, &kind);
    ASSERT_TRUE(image) << c.file;
    EXPECT_EQ(kind, IMG_KIND_EPSI);
    EXPECT_EQ(IMGwidth(image.get()), c.width);
    EXPECT_EQ(IMGheight(image.get()), c.height);
    EXPECT_EQ(IMGdepth(image.get()), c.depth);
    std::vector<uint8_t> got(IMGpixels(image.get()), IMGpixels(image.get()) + c.pixels.size());
    EXPECT_EQ(got, c.pixels) << c.file;
  }
}

TEST(ImageEpsi, PadCodeOneKeepsRowsFromTheTopAtTheStride) {
  imgkit::Image image = readBytes(epsi("%%BeginPreview: 8 2 1 2", "% 81\n% 7e\n"), IMG_PAD_BOTTOM_UP);
  ASSERT_TRUE(image);
  const uint8_t *p = IMGpixels(image.get());
  EXPECT_EQ(p[0], 0x81);
  EXPECT_EQ(p[4], 0x7e);  // 32-bit rows
}

TEST(ImageEpsi, NoUsablePreviewFailsWithBufferSize) {
  const std::string files[] = {
      // An empty line before the preview ends the header's search.
      "%!PS-Adobe-3.0 EPSF-3.0\n\n%%BeginPreview: 8 1 1 1\n% ff\n%%EndPreview\n",
      epsi("%%BeginPreview: 8 1", "% ff\n"),   // fewer than four numbers
      epsi("%%BeginPreview 8 1 1 1", "% ff\n"),  // no colon
      epsi("%%BeginPreview: 8 1 0 1", "% ff\n"),  // depth 0
  };
  for (const std::string &file : files) {
    kit::ReportLog log;
    EXPECT_FALSE(readBytes(file)) << file;
    EXPECT_EQ(log.numbers(), std::vector<int>{8099}) << file;
  }
  // A non-comment line before the preview: no EPSI at all.
  kit::ReportLog log;
  EXPECT_FALSE(readBytes("%!PS-Adobe-3.0 EPSF-3.0\n/x 1 def\n%%BeginPreview: 8 1 1 1\n% ff\n"));
  EXPECT_EQ(log.numbers(), std::vector<int>{2202});
}

//----- Sun raster

TEST(ImageSun, OneBitRowsDropTheirPadding) {
  // Width 17: four bytes a row in the file, three in the image.
  const std::string file = sunHeader(17, 2, 1, 0, 1, 0, 0) + bytes({0xff, 0x80, 0x80, 0xaa}) +
                           bytes({0x01, 0x02, 0x03, 0x04});
  imgkit::Image top = readBytes(file, IMG_PAD_TOP);
  ASSERT_TRUE(top);
  EXPECT_EQ(IMGdepth(top.get()), 1);
  EXPECT_EQ(std::vector<uint8_t>(top->pixels, top->pixels + 6),
            (std::vector<uint8_t>{0xff, 0x80, 0x80, 0x01, 0x02, 0x03}));
  imgkit::Image bottom = readBytes(file, IMG_PAD_BOTTOM_UP);
  ASSERT_TRUE(bottom);
  EXPECT_EQ(std::vector<uint8_t>(bottom->pixels, bottom->pixels + 7),
            (std::vector<uint8_t>{0x01, 0x02, 0x03, 0, 0xff, 0x80, 0x80}));
}

TEST(ImageSun, ColourMapTypes) {
  const std::string pixels = bytes({0, 1, 1, 0});  // width 2: rows already even
  struct Case {
    uint32_t mapType;
    int used;
    bool colours;
    std::vector<int> reports;
  } cases[] = {{0, 0, false, {}}, {1, 2, true, {}}, {2, 2, false, {2207}}};
  for (const Case &c : cases) {
    const std::string map = c.mapType ? bytes({10, 20, 30, 40, 50, 60}) : "";
    kit::ReportLog log;
    imgkit::Image image =
        readBytes(sunHeader(2, 2, 8, 0, 1, c.mapType, uint32_t(map.size())) + map + pixels);
    ASSERT_TRUE(image);
    EXPECT_EQ(log.numbers(), c.reports);
    EXPECT_EQ(image->usedCount, c.used) << c.mapType;
    EXPECT_EQ(image->colorTable[1].inUse, c.colours ? 1 : 0);
    if (c.colours) {
      EXPECT_EQ(image->colorTable[0].red, 10);
      EXPECT_EQ(image->colorTable[0].green, 30);
      EXPECT_EQ(image->colorTable[1].blue, 60);
    }
    EXPECT_EQ(std::vector<uint8_t>(image->pixels, image->pixels + 4), (std::vector<uint8_t>{0, 1, 1, 0}));
  }
}

TEST(ImageSun, ByteEncodedData) {
  // Width 8, depth 8, three rows: a run of 8, an escaped 0x80 among
  // literals, and a run that would go past the end of the image.
  const std::string data = bytes({0x80, 7, 0x44, 1, 0x80, 0, 2, 3, 4, 5, 6, 7, 0x80, 200, 9});
  const std::string map = bytes({0, 1, 2, 3, 4, 5, 6, 7, 8});
  imgkit::Image image = readBytes(sunHeader(8, 3, 8, uint32_t(data.size()), 2, 1, 9) + map + data);
  ASSERT_TRUE(image);
  const std::vector<uint8_t> want = {0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44,
                                     1,    0x80, 2,    3,    4,    5,    6,    7,
                                     9,    9,    9,    9,    9,    9,    9,    9};
  EXPECT_EQ(std::vector<uint8_t>(image->pixels, image->pixels + 24), want);
}

TEST(ImageSun, HugeLengthFieldIsBoundedByTheFile) {
  // A length of 4 GiB - 1 over a few bytes of data: read as far as they go.
  for (uint32_t type : {1u, 2u}) {
    imgkit::Image image = readBytes(sunHeader(4, 2, 8, 0xffffffffu, type, 1, 0xfffffff0u) + "abcdef");
    ASSERT_TRUE(image) << type;
    EXPECT_EQ(image->usedCount, 256);
  }
  imgkit::Image image = readBytes(sunHeader(4, 2, 8, 0xffffffffu, 1, 0, 0) + "abcdef");
  ASSERT_TRUE(image);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(image->pixels), 8), std::string("abcdef\0\0", 8));
}

TEST(ImageSun, RefusedHeadersAndTypes) {
  {
    kit::ReportLog log;
    EXPECT_FALSE(readBytes(sunHeader(4, 4, 24, 0, 1, 0, 0)));  // depth 24
    EXPECT_EQ(log.numbers(), std::vector<int>{2202});
  }
  {
    kit::ReportLog log;
    EXPECT_FALSE(readBytes(sunHeader(0x80000000u, 4, 8, 0, 1, 0, 0)));  // negative width
    EXPECT_EQ(log.numbers(), std::vector<int>{8099});
  }
  kit::ReportLog log;
  imgkit::Image image = readBytes(sunHeader(2, 1, 8, 2, 3, 0, 0) + "ab");
  ASSERT_TRUE(image);
  EXPECT_EQ(log.numbers(), std::vector<int>{2207});
  EXPECT_EQ(image->pixels[0], 0);
}

//----- writers

TEST(ImageWriters, PnmBytes) {
  imgkit::Image pbm = readBytes("P4\n10 2\n" + bytes({0xc0, 0x40, 0x01, 0x80}), IMG_PAD_WORD);
  ASSERT_TRUE(pbm);
  EXPECT_EQ(written(IMGwritePBM, pbm.get()), "P4\n10 2\n" + bytes({0xc0, 0x40, 0x01, 0x80}));

  // Width 3 with 16-bit rows: each row is read at its stride.
  imgkit::Image ppm = readBytes("P6\n3 2\n255\n" + bytes({9, 8, 7, 1, 2, 3, 9, 8, 7, 1, 2, 3, 1, 2, 3, 4, 5, 6}),
                                IMG_PAD_WORD);
  ASSERT_TRUE(ppm);
  EXPECT_EQ(written(IMGwritePPM, ppm.get()),
            "P6\n3 2\n255\n" + bytes({9, 8, 7, 1, 2, 3, 9, 8, 7, 1, 2, 3, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(written(IMGwritePGM, ppm.get()), "P5\n3 2\n255\n" + bytes({9, 1, 9, 1, 1, 4}));
  // A 1-bit image has no byte a pixel to take: PGM and PPM refuse it.
  int result = 0;
  EXPECT_EQ(written(IMGwritePGM, pbm.get(), &result), "");
  EXPECT_EQ(result, -1);
  EXPECT_EQ(written(IMGwritePPM, pbm.get(), &result), "");
  EXPECT_EQ(result, -1);
  EXPECT_EQ(IMGwritePBM(nullptr, stdout), -1);
}

TEST(ImageWriters, SunBytesAndReadBack) {
  imgkit::Image pbm = readBytes("P4\n10 2\n" + bytes({0xc0, 0x40, 0x01, 0x80}));
  ASSERT_TRUE(pbm);
  int result = -1;
  const std::string one = written(IMGwriteSun, pbm.get(), &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(one, sunHeader(10, 2, 1, 4, 1, 0, 0) + bytes({0xc0, 0x40, 0x01, 0x80}));

  imgkit::Image ppm = readBytes("P6\n3 1\n255\n" + bytes({9, 8, 7, 1, 2, 3, 9, 8, 7}));
  ASSERT_TRUE(ppm);
  const std::string eight = written(IMGwriteSun, ppm.get(), &result);
  EXPECT_EQ(result, 0);
  std::string map(768, '\0');
  map[0] = 9, map[1] = 1, map[256] = 8, map[257] = 2, map[512] = 7, map[513] = 3;
  EXPECT_EQ(eight, sunHeader(3, 1, 8, 4, 1, 1, 768) + map + bytes({0, 1, 0, 0}));
  imgkit::Image back = readBytes(eight);
  ASSERT_TRUE(back);
  EXPECT_EQ(imgkit::toRgb(back.get()), imgkit::toRgb(ppm.get()));
}

TEST(ImageWriters, SunRepacksNarrowDepthsToEight) {
  imgkit::Image image = readBytes("P5\n3 1\n255\n" + bytes({5, 6, 5}));
  ASSERT_TRUE(image);
  ASSERT_EQ(IMGchangeDepth(image.get(), 4, nullptr), 1);
  const std::string out = written(IMGwriteSun, image.get());
  EXPECT_EQ(IMGdepth(image.get()), 8);
  ASSERT_EQ(out.size(), 32u + 768u + 4u);
  EXPECT_EQ(out.substr(32 + 768), bytes({0, 1, 0, 0}));
}

TEST(ImageWriters, WriteErrorsAreResults) {
  imgkit::Image ppm = readBytes("P6\n2 1\n255\n" + bytes({9, 8, 7, 1, 2, 3}));
  ASSERT_TRUE(ppm);
  // A stream open for reading only: every write fails.
  kit::TempDir dir;
  const std::string path = dir.write("ro", "");
  for (auto writer : {IMGwritePBM, IMGwritePGM, IMGwritePPM, IMGwriteSun}) {
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_NE(writer(ppm.get(), f), 0);
    std::fclose(f);
  }
}

}  // namespace
