/*
** image_cals_test.cpp
** CALS raster and raw G4 files through IMGread, and the raw G4 writer.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image.h"
#include "kit.h"
#include "reports.h"

namespace {

// Checks the CALS and raw G4 readers and the G4 writer in memory, mostly by round trips. A picture
// given as rows of '.' and '#' is packed into a PBM, loaded with IMGread, coded by IMGwriteG4 and
// read back, and picture() turns the result into rows again. The CALS tests put the writer's data
// behind a header built by cals(). Error reports collect in a log, which has to stay empty after a
// good decode.
class ImageCals : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string errors = kit::sourceDataDir() + "/config/C/errors.txt";
    ASSERT_EQ(ERRsetErrorFile(errors.c_str()), 0);
  }
  kit::ReportLog log;
};

// Returns null when the reader refuses the bytes; otherwise the caller releases the image with
// IMGfree. The stream is opened for reading only, so the const_cast leads to no write.
RasterImage *readBytes(const std::string &bytes, int padCode) {
  FILE *f = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
  RasterImage *image = IMGread(f, padCode);
  fclose(f);
  return image;
}

// A raw PBM of the picture given as rows of '.' and '#'.
std::string pbm(const std::vector<std::string> &rows) {
  // The first row sets the width, so there must be one and all must be equally long.
  int w = static_cast<int>(rows[0].size());
  std::string out = "P4\n" + std::to_string(w) + " " + std::to_string(rows.size()) + "\n";
  for (const std::string &r : rows) {
    std::string packed((w + 7) / 8, '\0');
    // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1.
    for (int x = 0; x < w; x++)
      if (r[x] == '#') packed[x / 8] = static_cast<char>(packed[x / 8] | (0x80 >> (x % 8)));
    out += packed;
  }
  return out;
}

// The picture of an image as rows of '.' and '#', read at its stride and
// in its row order.
std::vector<std::string> picture(RasterImage *image) {
  int w = IMGwidth(image), h = IMGheight(image);
  int align = IMGpadCode(image) == 1 ? 4 : IMGpadCode(image) == 3 ? 2 : 1;
  // Rounds the row up to the alignment of the pad code: 1000 pixels take 125 bytes, 128 with pad
  // code 1 and 126 with pad code 3.
  int stride = ((w + 7) / 8 + align - 1) / align * align;
  std::vector<std::string> out;
  for (int y = 0; y < h; y++) {
    // Pad code 1 stores the bottom row first, so with 8 rows the top one is row 7.
    int row = IMGpadCode(image) == 1 ? h - 1 - y : y;
    const uint8_t *p = IMGpixels(image) + static_cast<size_t>(row) * stride;
    std::string s;
    for (int x = 0; x < w; x++) s += (p[x / 8] & (0x80 >> (x % 8))) ? '#' : '.';
    out.push_back(s);
  }
  return out;
}

std::string writeG4(RasterImage *image) {
  char *data = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&data, &size);
  EXPECT_EQ(IMGwriteG4(image, f), 0);
  // data and size are only dependable once the stream is closed or flushed, so the close comes
  // before the copy.
  fclose(f);
  std::string out(data, size);
  free(data);
  return out;
}

// A CALS header with the given text as record 9, then the data.
std::string cals(const std::string &record9, const std::string &data) {
  const char *records[16] = {"srcdocid: NONE", "dstdocid: NONE", "txtfilid: NONE", "figid: NONE",
                             "srcgph: NONE",   "doccls: NONE",   "rtype: 1",       "rorient: 000,270",
                             nullptr,          "rdensty: 0200",  "notes: NONE"};
  std::string out;
  // Sixteen records of 128 characters, blank-filled, make 2048 bytes. Index 8 is record 9, and
  // those without a text are all blanks.
  for (int i = 0; i < 16; i++) {
    std::string r = i == 8 ? record9 : records[i] ? records[i] : "";
    r.resize(128, ' ');
    out += r;
  }
  return out + data;
}

// The rows differ from top to bottom, so a wrong row order shows, and 26 pixels leave the last
// byte of a row partly used.
const std::vector<std::string> kPicture = {
    "..........#####...........",
    "........#########.........",
    "#......###.....###.......#",
    "##....###.......###.....##",
    "###...###.......###....###",
    "........#########.........",
    "..........................",
    "##########################",
};

TEST_F(ImageCals, RawG4RoundTripsInEveryRowOrder) {
  // The PBM reader keeps file order for every pad code, so the writer's
  // buffer order is the picture's order here.
  for (int pad : {0, 1, 2, 3}) {
    RasterImage *source = readBytes(pbm(kPicture), pad);
    ASSERT_NE(source, nullptr);
    std::string g4 = writeG4(source);
    EXPECT_EQ(g4.rfind("G4\n26 8\n", 0), 0u);
    for (int readPad : {0, 1}) {
      RasterImage *back = readBytes(g4, readPad);
      ASSERT_NE(back, nullptr) << pad;
      EXPECT_EQ(IMGdepth(back), 1);
      EXPECT_EQ(picture(back), kPicture) << "written with pad " << pad << ", read with " << readPad;
      IMGfree(back);
    }
    IMGfree(source);
  }
  EXPECT_TRUE(log.numbers().empty());
}

TEST_F(ImageCals, RawG4OfNoiseRoundTrips) {
  // The fixed seed gives the same noise in every run, so a failure can be repeated.
  std::mt19937 rng(11);
  std::vector<std::string> rows(300, std::string(1000, '.'));
  for (auto &r : rows)
    for (char &c : r) c = rng() % 2 ? '#' : '.';
  RasterImage *source = readBytes(pbm(rows), 0);
  ASSERT_NE(source, nullptr);
  RasterImage *back = readBytes(writeG4(source), 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(picture(back), rows);
  IMGfree(source);
  IMGfree(back);
}

TEST_F(ImageCals, TruncatedRawG4KeepsItsCompletedLines) {
  RasterImage *source = readBytes(pbm(kPicture), 0);
  std::string g4 = writeG4(source);
  IMGfree(source);
  // Cut inside the last line: 3 bytes of end-of-block and padding, then
  // one byte more.
  RasterImage *image = readBytes(g4.substr(0, g4.size() - 4), 0);
  ASSERT_NE(image, nullptr);
  // Fatal on a mismatch, because the next line indexes the first report.
  ASSERT_EQ(log.numbers(), std::vector<int>{4207});
  EXPECT_NE(log.reports[0].text.find("(eof) at line 8"), std::string::npos) << log.reports[0].text;
  std::vector<std::string> got = picture(image);
  // Only the seven complete rows are compared; the cut falls in the eighth.
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 7),
            std::vector<std::string>(kPicture.begin(), kPicture.begin() + 7));
  IMGfree(image);
}

TEST_F(ImageCals, CalsFileDecodesFromByte2048) {
  RasterImage *source = readBytes(pbm(kPicture), 0);
  std::string g4 = writeG4(source);
  IMGfree(source);
  // Position 3 is just past "G4\n", so this finds the end of the size line "26 8" at 7, and the
  // coded data starts at 8.
  std::string data = g4.substr(g4.find('\n', 3) + 1);
  for (const char *size : {"rpelcnt: 000026,000008", "rpelcnt:     26,     8"}) {
    RasterImage *image = readBytes(cals(size, data), 1);
    ASSERT_NE(image, nullptr) << size;
    EXPECT_EQ(IMGwidth(image), 26);
    EXPECT_EQ(IMGheight(image), 8);
    EXPECT_EQ(picture(image), kPicture) << size;
    IMGfree(image);
  }
  EXPECT_TRUE(log.numbers().empty());
}

TEST_F(ImageCals, CalsWithoutItsSizeRecordIsRefused) {
  // In turn: another record's name, one number instead of two, no colon, and a blank record.
  for (const char *record : {"rdensty: 0200", "rpelcnt: 000026", "rpelcnt 26,8", ""}) {
    kit::ReportLog each;
    EXPECT_EQ(readBytes(cals(record, std::string(40, '\0')), 0), nullptr) << record;
    EXPECT_EQ(each.numbers(), (std::vector<int>{2201, 8099})) << record;
  }
  // A header cut short is no better.
  kit::ReportLog cut;
  // Record 9 starts at byte 1024 and its text ends at 1046, so the size survives the cut at 1100;
  // it is the incomplete header that is refused.
  EXPECT_EQ(readBytes(cals("rpelcnt: 000026,000008", "").substr(0, 1100), 0), nullptr);
  EXPECT_EQ(cut.numbers(), (std::vector<int>{2201, 8099}));
}

TEST_F(ImageCals, WriterRefusesWhatItCannotCode) {
  std::string pgm = "P5\n4 2\n255\n" + std::string(8, '\x10');
  RasterImage *grey = readBytes(pgm, 0);
  ASSERT_NE(grey, nullptr);
  FILE *f = tmpfile();
  EXPECT_EQ(IMGwriteG4(grey, f), -1);
  EXPECT_EQ(IMGwriteG4(nullptr, f), -1);
  // Both refusals must come before the first byte of output.
  EXPECT_EQ(ftell(f), 0) << "nothing written";
  fclose(f);
  IMGfree(grey);
}

}  // namespace
