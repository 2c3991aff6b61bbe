/*
** image_tiff_corpus_test.cpp
** Every TIFF, CALS and raw G4 file of the corpus made by image_tiff_corpus.sh
** decodes to the very pixels the converter decodes, in both row orders.
*/
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "image.h"
#include "kit.h"
#include "reports.h"

namespace {

// Checks the raster reader against a corpus of image files whose reference pixels are stored as
// PPM. manifest() yields the entries; for each one the reference goes through readPpm() and the
// image through IMGread and pixels(), so both sides end as an Rgb of three bytes a pixel, top row
// first, and can be compared byte for byte. An Rgb of width 0 stands for a failure. A separate
// test looks for the expected makers by name, since the comparison alone would pass with one of
// them missing.
struct Rgb {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;
};

// A P6 file with a maximum value of 255 (comment lines in its header).
Rgb readPpm(const std::string &path) {
  Rgb out;
  std::string data = kit::readFile(path);
  size_t pos = 0;
  auto token = [&]() {
    for (;;) {
      while (pos < data.size() && isspace(static_cast<unsigned char>(data[pos]))) pos++;
      if (pos < data.size() && data[pos] == '#') {
        pos = data.find('\n', pos);
        continue;
      }
      break;
    }
    size_t start = pos;
    while (pos < data.size() && !isspace(static_cast<unsigned char>(data[pos]))) pos++;
    return data.substr(start, pos - start);
  };
  std::string magic = token();
  out.width = std::atoi(token().c_str());
  out.height = std::atoi(token().c_str());
  int maxValue = std::atoi(token().c_str());
  if (magic != "P6" || maxValue != 255 || pos >= data.size()) return Rgb();
  // token() stops on the white space after the maximum value, and exactly one such byte precedes
  // the samples. Skipping more would eat samples that happen to equal a space or a newline.
  out.bytes.assign(data.begin() + static_cast<long>(pos) + 1, data.end());
  return out;
}

// The image's pixels as RGB, top row first, whatever its row order;
// narrow indices widened to bytes first, as the raster view does.
Rgb pixels(RasterImage *image) {
  Rgb out;
  if (IMGdepth(image) > 1 && IMGdepth(image) < 8) {
    EXPECT_EQ(IMGchangeDepth(image, 8, nullptr), 1);
  }
  out.width = IMGwidth(image);
  out.height = IMGheight(image);
  int count = 0;
  ImgColor *table = IMGcolorTable(image, &count, nullptr);
  // Read after the widening above, so that depth, table and row length describe the same pixels.
  int depth = IMGdepth(image);
  int align = IMGpadCode(image) == 1 ? 4 : 1;
  int rowBytes = (depth * out.width + 7) / 8;
  // With pad code 1 rows are rounded up to 4 bytes: a 1-bit image 17 wide has 3 bytes a row and a
  // stride of 4.
  int stride = (rowBytes + align - 1) / align * align;
  for (int y = 0; y < out.height; y++) {
    int row = IMGpadCode(image) == 1 ? out.height - 1 - y : y;
    const uint8_t *p = IMGpixels(image) + static_cast<size_t>(row) * stride;
    for (int x = 0; x < out.width; x++) {
      uint8_t r, g, b;
      if (depth == 1) {
        r = g = b = (p[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
      } else {
        int index = p[x];
        // An index outside the table or on an unused entry fails the test here, rather than
        // comparing a colour nobody set.
        if (index >= count || !table[index].inUse) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") takes unused entry " << index;
          return Rgb();
        }
        r = table[index].red;
        g = table[index].green;
        b = table[index].blue;
      }
      out.bytes.insert(out.bytes.end(), {r, g, b});
    }
  }
  return out;
}

struct Entry {
  std::string maker, file, reference;
};

std::vector<Entry> manifest() {
  std::vector<Entry> out;
  std::ifstream in(std::string(ORVEX_IMAGE_CORPUS) + "/manifest");
  Entry e;
  while (in >> e.maker >> e.file >> e.reference) out.push_back(e);
  return out;
}

// The first differing pixel, for the failure message.
std::string firstDifference(const Rgb &got, const Rgb &want) {
  for (size_t i = 0; i < std::min(got.bytes.size(), want.bytes.size()); i++)
    if (got.bytes[i] != want.bytes[i]) {
      size_t pixel = i / 3;
      return "pixel (" + std::to_string(pixel % want.width) + ", " +
             std::to_string(pixel / want.width) + ")";
    }
  return "sizes " + std::to_string(got.bytes.size()) + " and " + std::to_string(want.bytes.size());
}

class ImageTiffCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string errors = kit::sourceDataDir() + "/config/C/errors.txt";
    // A fatal failure here keeps the test body from running.
    ASSERT_EQ(ERRsetErrorFile(errors.c_str()), 0);
  }
};

TEST_F(ImageTiffCorpus, EveryMakerAndCompressionIsPresent) {
  // Looking up a maker that never occurred creates it with 0, so the check below fails and names
  // it.
  std::map<std::string, int> makers;
  for (const Entry &e : manifest()) makers[e.maker]++;
  for (const char *m : {"tiffcp-none", "tiffcp-packbits", "tiffcp-lzw", "tiffcp-g4", "pnmtotiff",
                        "cals", "group4"})
    EXPECT_GT(makers[m], 0) << m;
}

TEST_F(ImageTiffCorpus, EveryFileDecodesLikeTheConverter) {
  std::vector<Entry> entries = manifest();
  ASSERT_FALSE(entries.empty());
  for (const Entry &e : entries) {
    std::string path = std::string(ORVEX_IMAGE_CORPUS) + "/" + e.file;
    Rgb want = readPpm(std::string(ORVEX_IMAGE_CORPUS) + "/" + e.reference);
    // Catches a reference that could not be read, and keeps firstDifference() from dividing by a
    // width of 0.
    ASSERT_GT(want.width, 0) << e.reference;
    for (int pad : {0, 1}) {
      // Declared inside the loop, so the reports checked below belong to this one read.
      kit::ReportLog log;
      FILE *f = fopen(path.c_str(), "rb");
      ASSERT_NE(f, nullptr) << path;
      RasterImage *image = IMGread(f, pad);
      fclose(f);
      ASSERT_NE(image, nullptr) << e.file;
      Rgb got = pixels(image);
      IMGfree(image);
      EXPECT_EQ(got.width, want.width) << e.file;
      EXPECT_EQ(got.height, want.height) << e.file;
      EXPECT_TRUE(got.bytes == want.bytes)
          << e.file << " read with pad code " << pad << " differs at " << firstDifference(got, want);
      EXPECT_TRUE(log.numbers().empty()) << e.file << ": " << log.reports[0].text;
    }
  }
}

}  // namespace
