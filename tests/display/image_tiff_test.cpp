/*
** image_tiff_test.cpp
** The TIFF reader on files built here: byte orders and inline values, rows
** per strip, the strip decoders, colour maps, grey ramps, RGB indexing and
** the files it refuses.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image.h"
#include "image_g4.h"
#include "imageP.h"
#include "kit.h"
#include "reports.h"

namespace {

// A TIFF file: one directory of entries, values that do not fit in the
// entry stored after the header.
class Tiff {
 public:
  explicit Tiff(bool bigEndian) : mm_(bigEndian) {}
  // An entry; type 3 SHORT, 4 LONG, 2 ASCII (values are bytes), others raw.
  Tiff &tag(int number, int type, std::vector<uint32_t> values) {
    // A blob of -1 marks an entry whose values are kept here; bytes() decides whether they fit in
    // the entry.
    entries_.push_back({number, type, std::move(values), -1});
    return *this;
  }
  // A tag whose value is the offset of data appended to the file.
  Tiff &offsetOf(int number, int type, const std::string &data) {
    // The blob is remembered by its index, because its file offset is known only once bytes() has
    // laid out the strips before it.
    entries_.push_back({number, type, {}, static_cast<int>(blobs_.size())});
    blobs_.push_back(data);
    return *this;
  }
  // A strip: StripOffsets and StripByteCounts are made from the strips.
  Tiff &strip(const std::string &data) {
    strips_.push_back(data);
    return *this;
  }
  std::string bytes() const {
    std::string out = mm_ ? "MM" : "II";
    out += n16(42);
    out += n32(0);  // directory offset, set below
    std::vector<uint32_t> stripAt, blobAt;
    for (const std::string &s : strips_) {
      stripAt.push_back(static_cast<uint32_t>(out.size()));
      out += s;
    }
    for (const std::string &b : blobs_) {
      // TIFF wants values outside the entry at even offsets; a strip of odd length would otherwise
      // shift them.
      if (out.size() % 2) out += '\0';
      blobAt.push_back(static_cast<uint32_t>(out.size()));
      out += b;
    }
    // The strip tags go into a copy, so bytes() leaves the object unchanged and can be called
    // again, as the tests that read one file with both pad codes do.
    std::vector<Entry> all = entries_;
    if (!strips_.empty()) {
      std::vector<uint32_t> sizes;
      for (const std::string &s : strips_) sizes.push_back(static_cast<uint32_t>(s.size()));
      all.push_back({273, 4, stripAt, -1});
      // Skipped when a test supplies its own tag 279, which would otherwise stand in the directory
      // twice.
      if (!noCounts) all.push_back({279, 4, sizes, -1});
    }
    // Lists of more than 4 bytes go after the strips too.
    std::vector<std::string> fields;
    for (const Entry &e : all) {
      std::string field;
      if (e.blob >= 0) {
        field = n32(blobAt[static_cast<size_t>(e.blob)]);
      } else {
        std::string v;
        for (uint32_t x : e.values) v += e.type == 3 ? n16(x) : e.type == 2 ? std::string(1, char(x)) : n32(x);
        // Short values are padded on the right in both byte orders: a SHORT 5 becomes 00 05 00 00
        // in an MM file and 05 00 00 00 in an II file. Three SHORTs take 6 bytes, so the field
        // holds an offset instead.
        if (v.size() <= 4) {
          v.resize(4, '\0');
          field = v;
        } else {
          if (out.size() % 2) out += '\0';
          field = n32(static_cast<uint32_t>(out.size()));
          out += v;
        }
      }
      fields.push_back(field);
    }
    if (out.size() % 2) out += '\0';
    std::string dirAt = n32(static_cast<uint32_t>(out.size()));
    // Overwrites bytes 4 to 7 in place. The length must stay 4, or the offsets already handed out
    // would be wrong.
    out.replace(4, 4, dirAt);
    out += n16(static_cast<uint32_t>(all.size()));
    for (size_t i = 0; i < all.size(); i++) {
      const Entry &e = all[i];
      // The count is in values, not bytes, whichever way the entry stores them.
      uint32_t count = e.blob >= 0 ? blobCount(e) : static_cast<uint32_t>(e.values.size());
      out += n16(static_cast<uint32_t>(e.number)) + n16(static_cast<uint32_t>(e.type)) + n32(count) + fields[i];
    }
    // The offset of the next directory; 0 ends the chain.
    out += n32(0);
    return out;
  }
  // Set to leave out the generated StripByteCounts, so that a test can write a false one.
  bool noCounts = false;

 private:
  struct Entry {
    int number, type;
    std::vector<uint32_t> values;
    // Index into blobs_, or -1 when values holds the data.
    int blob;
  };
  // Turns the blob's length into a count of its type: a colour map of 1536 bytes stored as SHORT
  // counts 768.
  uint32_t blobCount(const Entry &e) const {
    size_t size = blobs_[static_cast<size_t>(e.blob)].size();
    return static_cast<uint32_t>(e.type == 3 ? size / 2 : e.type == 4 ? size / 4 : size);
  }
  std::string n16(uint32_t v) const {
    // Built low byte first and swapped for MM: 42 is 2A 00 in an II file and 00 2A in an MM file.
    char b[2] = {char(v & 0xFF), char(v >> 8 & 0xFF)};
    if (mm_) std::swap(b[0], b[1]);
    return std::string(b, 2);
  }
  std::string n32(uint32_t v) const {
    std::string s;
    // The shift runs 24, 16, 8, 0 for MM and 0, 8, 16, 24 for II.
    for (int i = 0; i < 4; i++) s += char(v >> (8 * (mm_ ? 3 - i : i)) & 0xFF);
    return s;
  }
  bool mm_;
  std::vector<Entry> entries_;
  std::vector<std::string> blobs_;
  std::vector<std::string> strips_;
};

// Shorts of a colour map or any SHORT list in the file's order.
std::string shorts(bool mm, const std::vector<uint32_t> &values) {
  std::string out;
  for (uint32_t v : values) {
    // The same layout as Tiff::n16, which is private. The mm given here must match the byte order
    // of the Tiff that takes the result, since blobs are copied in unchanged.
    char b[2] = {char(v & 0xFF), char(v >> 8)};
    if (mm) std::swap(b[0], b[1]);
    out.append(b, 2);
  }
  return out;
}

RasterImage *readBytes(const std::string &bytes, int padCode = 0) {
  // The cast is harmless because the stream is opened for reading only. The explicit size lets the
  // data contain zero bytes.
  FILE *f = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
  RasterImage *image = IMGread(f, padCode);
  fclose(f);
  return image;
}

// Row y of an image (top first) as its bytes, rowBytes long.
std::string row(RasterImage *image, int y, int rowBytes) {
  int align = IMGpadCode(image) == 1 ? 4 : 1;
  // The stride is derived from rowBytes, so callers must pass the full row length and not a
  // prefix: 5 gives a stride of 8 with pad code 1, where 4 would give 4 and land in the wrong row.
  int stride = (rowBytes + align - 1) / align * align;
  int r = IMGpadCode(image) == 1 ? IMGheight(image) - 1 - y : y;
  return std::string(reinterpret_cast<char *>(IMGpixels(image)) + static_cast<size_t>(r) * stride,
                     static_cast<size_t>(rowBytes));
}

class ImageTiff : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string errors = kit::sourceDataDir() + "/config/C/errors.txt";
    ASSERT_EQ(ERRsetErrorFile(errors.c_str()), 0);
  }
  // Spans the whole test; tests that expect different reports from case to case declare a log of
  // their own inside the loop.
  kit::ReportLog log;
};

// An 8-bit grey (min-is-white) image of the given rows, uncompressed, one
// strip per rowsPerStrip rows.
Tiff grey(bool mm, int width, const std::vector<std::string> &rows, int rowsPerStrip, int widthType = 3) {
  Tiff t(mm);
  t.tag(256, widthType, {static_cast<uint32_t>(width)})
      .tag(257, 3, {static_cast<uint32_t>(rows.size())})
      .tag(258, 3, {8})
      .tag(262, 3, {0});
  if (rowsPerStrip > 0) t.tag(278, 4, {static_cast<uint32_t>(rowsPerStrip)});
  // With rowsPerStrip 0 the tag is left out and the rows form a single strip.
  int per = rowsPerStrip > 0 ? rowsPerStrip : static_cast<int>(rows.size());
  for (size_t i = 0; i < rows.size(); i += static_cast<size_t>(per)) {
    std::string s;
    // The last strip takes what is left: 3 rows at 2 a strip make strips of 2 and 1.
    for (size_t j = i; j < rows.size() && j < i + static_cast<size_t>(per); j++) s += rows[j];
    t.strip(s);
  }
  return t;
}

TEST_F(ImageTiff, BothByteOrdersAndValueTypesReadTheSame) {
  std::vector<std::string> rows = {"\x01\x02\x03\x04\x05", "\x06\x07\x08\x09\x0a", "\x0b\x0c\x0d\x0e\x0f"};
  // In an MM file the width 5 is 00 05 00 00 as SHORT but 00 00 00 05 as LONG, so the reader has
  // to go by the type to find it.
  for (bool mm : {false, true})
    for (int type : {3, 4}) {
      RasterImage *image = readBytes(grey(mm, 5, rows, 2, type).bytes());
      ASSERT_NE(image, nullptr) << mm << type;
      EXPECT_EQ(IMGwidth(image), 5) << (mm ? "MM" : "II") << " type " << type;
      EXPECT_EQ(IMGheight(image), 3);
      EXPECT_EQ(IMGdepth(image), 8);
      for (int y = 0; y < 3; y++) EXPECT_EQ(row(image, y, 5), rows[static_cast<size_t>(y)]);
      IMGfree(image);
    }
  EXPECT_TRUE(log.numbers().empty());
}

TEST_F(ImageTiff, GreyRampShowsZeroAsWhiteForBothSenses) {
  for (int photometric : {0, 1}) {
    Tiff t(false);
    t.tag(256, 3, {4}).tag(257, 3, {1}).tag(258, 3, {8}).tag(262, 3, {static_cast<uint32_t>(photometric)});
    // The length is given because the data starts with a zero byte, which would otherwise end the
    // string at once.
    t.strip(std::string("\x00\x10\xf0\xff", 4));
    RasterImage *image = readBytes(t.bytes());
    ASSERT_NE(image, nullptr);
    int count = 0, used = 0;
    ImgColor *table = IMGcolorTable(image, &count, &used);
    // The whole ramp counts as used, not just the four values that occur.
    EXPECT_EQ(used, 256);
    const uint8_t *p = IMGpixels(image);
    for (int x = 0; x < 4; x++) {
      int file = std::string("\x00\x10\xf0\xff", 4)[static_cast<size_t>(x)] & 0xFF;
      // White is zero: 0 shows white; black is zero: 0 shows black.
      int shown = photometric == 0 ? 255 - file : file;
      // Looks through the table, so the test holds whether the reader turns the pixels or the ramp
      // round. Value 0x10 must show as 239 for photometric 0 and as 16 for 1.
      EXPECT_EQ(table[p[x]].red, shown) << "photometric " << photometric << " value " << file;
      EXPECT_EQ(table[p[x]].inUse, 1);
    }
    IMGfree(image);
  }
}

TEST_F(ImageTiff, NarrowGreyRampRunsFromWhiteToBlack) {
  Tiff t(true);
  t.tag(256, 3, {4}).tag(257, 3, {1}).tag(258, 3, {4}).tag(262, 3, {0});
  t.strip(std::string("\x01\x2f", 2));  // indices 0 1 2 15
  RasterImage *image = readBytes(t.bytes());
  ASSERT_NE(image, nullptr);
  int count = 0, used = 0;
  ImgColor *table = IMGcolorTable(image, &count, &used);
  EXPECT_EQ(count, 16);
  EXPECT_EQ(used, 16);
  EXPECT_EQ(table[0].red, 255);
  // Sixteen steps from 255 to 0 are 17 apart: 255 - 17 = 238.
  EXPECT_EQ(table[1].red, 238);
  EXPECT_EQ(table[15].red, 0);
  // Pixels stay packed two to a byte; only the table gives them their colour.
  EXPECT_EQ(IMGpixels(image)[0], 0x01);
  IMGfree(image);
}

TEST_F(ImageTiff, RowsPerStripComesOutWithinTheHeight) {
  // Rows 0..9 of width 3, each row its number.
  std::vector<std::string> rows;
  for (int y = 0; y < 10; y++) rows.push_back(std::string(3, char(y + 1)));
  struct Case {
    const char *what;
    int rowsPerStripTag;  // -1: no tag
    // Decides how the data is cut, independently of the tag. In the second case the reader must
    // arrive at 4 rows a strip without being told.
    int perStrip;         // rows in each strip of the file
  } cases[] = {
      {"no tag, one strip", -1, 10},
      {"no tag, three strips of 4, 4 and 2", -1, 4},
      {"TIFF's default 2^32 - 1", 0, 10},
      {"more than the height", 50, 10},
      {"strips of 3, the last of 1", 3, 3},
  };
  for (const Case &c : cases) {
    Tiff t(false);
    t.tag(256, 3, {3}).tag(257, 3, {10}).tag(258, 3, {8}).tag(262, 3, {0});
    // The value needs 32 bits, so this case is written as LONG while the others use SHORT.
    if (c.rowsPerStripTag == 0) t.tag(278, 4, {0xFFFFFFFFu});
    else if (c.rowsPerStripTag > 0) t.tag(278, 3, {static_cast<uint32_t>(c.rowsPerStripTag)});
    for (int y = 0; y < 10; y += c.perStrip) {
      std::string s;
      for (int j = y; j < std::min(10, y + c.perStrip); j++) s += rows[static_cast<size_t>(j)];
      t.strip(s);
    }
    // Pad code 1 makes the 3-byte rows 4 bytes apart and puts the last row first, so a strip
    // cannot simply be copied into the buffer as one block.
    for (int pad : {0, 1}) {
      RasterImage *image = readBytes(t.bytes(), pad);
      ASSERT_NE(image, nullptr) << c.what;
      for (int y = 0; y < 10; y++)
        EXPECT_EQ(row(image, y, 3), rows[static_cast<size_t>(y)]) << c.what << ", pad " << pad << ", row " << y;
      IMGfree(image);
    }
  }
  EXPECT_TRUE(log.numbers().empty());
}

TEST_F(ImageTiff, SingleUncompressedStripIgnoresItsByteCount) {
  Tiff t(false);
  // The count says 1 byte although the strip holds 6; all three rows must still arrive.
  t.tag(256, 3, {2}).tag(257, 3, {3}).tag(258, 3, {8}).tag(262, 3, {0}).tag(279, 4, {1});
  t.noCounts = true;
  t.strip("ABCDEF");
  RasterImage *image = readBytes(t.bytes());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(IMGpixels(image)), 6), "ABCDEF");
  IMGfree(image);
}

// A bi-level 16 x 2 image: its rows, packed.
const std::string kBits = std::string("\xF0\x0F\x81\x18", 4);

TEST_F(ImageTiff, BlackIsZeroIsInvertedExceptForGroup4) {
  // Uncompressed, photometric 1: every byte inverted.
  Tiff plain(false);
  // Tags 258 and 259 are left out, so the TIFF defaults apply: one bit per sample, no compression.
  plain.tag(256, 3, {16}).tag(257, 3, {2}).tag(262, 3, {1}).strip(kBits);
  RasterImage *image = readBytes(plain.bytes());
  ASSERT_NE(image, nullptr);
  // F0 becomes 0F, 0F becomes F0, 81 becomes 7E and 18 becomes E7.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(IMGpixels(image)), 4), std::string("\x0F\xF0\x7E\xE7", 4));
  IMGfree(image);

  // The same rows Group 4 coded, photometric 1: as decoded.
  char *data = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&data, &size);
  ASSERT_EQ(_IMGg4EncodeRows(f, reinterpret_cast<const uint8_t *>(kBits.data()), 2, 16, 2), 0);
  // The buffer and its size are valid only after the stream is flushed or closed, so this must
  // come before data is used. The buffer then belongs to the test, which frees it.
  fclose(f);
  Tiff g4(true);
  g4.tag(256, 3, {16}).tag(257, 3, {2}).tag(259, 3, {4}).tag(262, 3, {1}).strip(std::string(data, size));
  free(data);
  image = readBytes(g4.bytes());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(IMGpixels(image)), 4), kBits);
  IMGfree(image);
  EXPECT_TRUE(log.numbers().empty());
}

TEST_F(ImageTiff, TruncatedGroup4StripReportsTheImageLine) {
  // 16 x 12 in strips of 5 rows; the last strip is cut short.
  std::string rows;
  // Two bytes a row: a single set bit that moves right with y, then y itself, so neighbouring rows
  // differ and a misplaced one shows up.
  for (int y = 0; y < 12; y++) rows += std::string(1, char(0x80 >> (y % 8))) + std::string(1, char(y));
  Tiff t(false);
  t.tag(256, 3, {16}).tag(257, 3, {12}).tag(259, 3, {4}).tag(262, 3, {0}).tag(278, 3, {5});
  for (int y = 0; y < 12; y += 5) {
    char *data = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&data, &size);
    int n = std::min(5, 12 - y);
    // Every strip is coded by a call of its own, so each starts afresh, as Group 4 strips in a
    // TIFF file must.
    ASSERT_EQ(_IMGg4EncodeRows(f, reinterpret_cast<const uint8_t *>(rows.data()) + 2 * y, 2, 16, n), 0);
    fclose(f);
    std::string s(data, size);
    free(data);
    // Row 10 begins with two white pixels and one black one. In Group 4 that takes 3 + 4 + 3 = 10
    // bits, so a single byte cannot even finish this row.
    if (y == 10) s = s.substr(0, 1);  // two lines coded in more than a byte
    t.strip(s);
  }
  RasterImage *image = readBytes(t.bytes());
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(log.numbers(), std::vector<int>{4207});
  EXPECT_NE(log.reports[0].text.find("(eof) at line 11"), std::string::npos) << log.reports[0].text;
  // The two complete strips, 10 rows of 2 bytes, survive the failure in the third.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(IMGpixels(image)), 20), rows.substr(0, 20));
  IMGfree(image);
}

// A count byte n of 0 or more copies the next n + 1 bytes; a negative one repeats the next byte 1
// - n times. So FC (-4) gives 5 bytes and 3 + 5 fills the 8 exactly, while FB (-5) gives 6 and 3 +
// 6 is one too many: the whole run is dropped, not cut to fit.
TEST_F(ImageTiff, PackBitsRunsFitTheStripOrAreDropped) {
  // 4 x 2 grey, one strip of 8 bytes of room.
  struct Case {
    const char *what;
    // The literals are split after each escape because a hex escape takes in all hex digits that
    // follow: joined up, the letters a, b and c would become part of the number.
    std::string data;
    std::string pixels;
  } cases[] = {
      {"copy then a run ending exactly at the room", std::string("\x02" "abc" "\xfc" "z", 6), "abczzzzz"},
      {"a run past the room is not written", std::string("\x02" "abc" "\xfb" "z", 6), std::string("abc\0\0\0\0\0", 8)},
      {"-128 is skipped", std::string("\x80\x01" "ab" "\xfb" "y", 6), std::string("abyyyyyy", 8)},
      {"a copy longer than the data stops", std::string("\x01" "ab" "\x07" "cd", 6), std::string("ab\0\0\0\0\0\0", 8)},
  };
  for (const Case &c : cases) {
    Tiff t(false);
    t.tag(256, 3, {4}).tag(257, 3, {2}).tag(258, 3, {8}).tag(259, 3, {32773}).tag(262, 3, {0}).strip(c.data);
    RasterImage *image = readBytes(t.bytes());
    ASSERT_NE(image, nullptr) << c.what;
    EXPECT_EQ(std::string(reinterpret_cast<char *>(IMGpixels(image)), 8), c.pixels) << c.what;
    IMGfree(image);
  }
}

TEST_F(ImageTiff, PackBitsRowsSkipThePadding) {
  // Width 5 with pad code 1: rows of 8 bytes, the last row first; a run
  // crosses the row end.
  Tiff t(false);
  t.tag(256, 3, {5}).tag(257, 3, {2}).tag(258, 3, {8}).tag(259, 3, {32773}).tag(262, 3, {0});
  // Decodes to 3 + 6 + 1 = 10 bytes, two rows of 5. The run of six z puts two in the first row and
  // four in the second, stepping over the 3 padding bytes between them.
  t.strip(std::string("\x02" "abc" "\xfb" "z" "\x00" "q", 8));
  RasterImage *image = readBytes(t.bytes(), 1);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(row(image, 0, 5), "abczz");
  EXPECT_EQ(row(image, 1, 5), "zzzzq");
  IMGfree(image);
}

// TIFF LZW codes, most significant bit first.
class CodeWriter {
 public:
  void put(int code, int width) {
    // Bits go out one at a time, highest first, and a code may straddle bytes: code 256 at 9 bits
    // writes 80 and leaves one zero bit waiting in acc_.
    for (int b = width - 1; b >= 0; b--) {
      acc_ = acc_ << 1 | ((code >> b) & 1);
      if (++n_ == 8) {
        out += char(acc_);
        acc_ = 0;
        n_ = 0;
      }
    }
  }
  std::string done() {
    // Fills the last byte with zero bits on the right. The pending bits are not reset, so call
    // this once, after the last put().
    if (n_) out += char(acc_ << (8 - n_));
    return out;
  }
  std::string out;

 private:
  int acc_ = 0, n_ = 0;
};

TEST_F(ImageTiff, LzwWidthsGrowAt511_1023_2047AndClearAt4094) {
  // Literal codes only: each after the first adds an entry, so the widths
  // change after 254, 512 and 1024 more codes; at 12 bits the writer
  // clears when the decoder's next free code is 4094.
  CodeWriter w;
  std::string want;
  // Mirrors the decoder's next free code; 256 is the clear code and 257 the end code, so strings
  // start at 258.
  int next = 258;
  int width = 9;
  bool first = true;
  w.put(256, 9);
  auto literal = [&](int v) {
    w.put(v, width);
    want += char(v);
    // The first code after a clear has no string before it to extend, so it adds no entry.
    if (!first) {
      next++;
      // TIFF widens one code early: once next is 511, the following code already takes 10 bits.
      // The code just written still went out at the old width.
      if (next + 1 == (1 << width) && width < 12) width++;
    }
    first = false;
  };
  // Keeps counting across the clear. Since 7 is odd, the values run through all 256 bytes before
  // they repeat, so a lost or doubled code shifts the output visibly.
  int v = 0;
  while (next < 4094) literal((v++ * 7) % 256);
  EXPECT_EQ(width, 12);
  // The clear code itself is still written at 12 bits; the width drops to 9 only after it.
  w.put(256, 12);
  next = 258;
  width = 9;
  first = true;
  for (int i = 0; i < 10; i++) literal((v++ * 7) % 256);
  w.put(257, 9);
  // One code without an entry plus 4094 - 258 = 3836 with one make 3837 = 254 + 512 + 1024 + 2047,
  // then the 10 after the clear.
  ASSERT_EQ(want.size(), 254u + 512 + 1024 + 2047 + 10);

  int n = static_cast<int>(want.size());
  Tiff t(true);
  t.tag(256, 4, {static_cast<uint32_t>(n)}).tag(257, 3, {1}).tag(258, 3, {8}).tag(259, 3, {5}).tag(262, 3, {0});
  t.strip(w.done());
  // The width is a signed 16-bit number: at most 32767.
  RasterImage *image = readBytes(t.bytes());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(IMGpixels(image)), want.size()), want);
  IMGfree(image);
}

TEST_F(ImageTiff, LzwRepeatedStringsAndCodesAtOrPastTheNextFree) {
  struct Case {
    const char *what;
    std::vector<int> codes;
    std::string pixels;
  } cases[] = {
      // a, b, 258 (ab), 260 (aba: the code being defined), 259 (ba).
      {"the code being defined", {256, 'a', 'b', 258, 260, 259, 257}, "ababababa"},
      // 300 lies past the next free code and reads as it (a + a); the entry
      // made after it builds on that string, not on an undefined one.
      {"a code past the next free one", {256, 'a', 300, 'b', 259, 257}, "aaabaab"},
      // The data end after 258 (ab): the rest of the row stays zero.
      {"a strip that ends early",
       {256, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 258},
       std::string("abcdefghab") + std::string(30, '\0')},
  };
  for (const Case &c : cases) {
    CodeWriter w;
    // So few codes never bring the table near 511, so 9 bits hold throughout.
    for (int code : c.codes) w.put(code, 9);
    Tiff t(false);
    // One row as wide as the expected output; the last case thus asks for 40 pixels although its
    // codes yield only 10.
    t.tag(256, 3, {static_cast<uint32_t>(c.pixels.size())}).tag(257, 3, {1}).tag(258, 3, {8});
    t.tag(259, 3, {5}).tag(262, 3, {0}).strip(w.done());
    RasterImage *image = readBytes(t.bytes());
    ASSERT_NE(image, nullptr) << c.what;
    EXPECT_EQ(std::string(reinterpret_cast<char *>(IMGpixels(image)), c.pixels.size()), c.pixels) << c.what;
    IMGfree(image);
  }
}

TEST_F(ImageTiff, ColourMapTakesTheHighBytes) {
  for (bool mm : {false, true}) {
    // A TIFF colour map holds all reds, then all greens, then all blues, so entry 1 of 256 lies at
    // 1, 257 and 513.
    std::vector<uint32_t> map(3 * 256, 0);
    map[1] = 0xFF00;          // red of entry 1
    map[256 + 1] = 0x80FF;    // green
    map[512 + 1] = 0x0102;    // blue
    map[255] = 0xFFFF;
    Tiff t(mm);
    t.tag(256, 3, {2}).tag(257, 3, {1}).tag(258, 3, {8}).tag(262, 3, {3});
    t.offsetOf(320, 3, shorts(mm, map)).strip(std::string("\x01\xff", 2));
    RasterImage *image = readBytes(t.bytes());
    ASSERT_NE(image, nullptr);
    int count = 0, used = 0;
    ImgColor *table = IMGcolorTable(image, &count, &used);
    EXPECT_EQ(used, 256);
    // Taking the high byte of FF00 gives 255, where scaling 65280 by 255 / 65535 would give 254.
    EXPECT_EQ(table[1].red, 0xFF);
    EXPECT_EQ(table[1].green, 0x80);
    EXPECT_EQ(table[1].blue, 0x01);
    EXPECT_EQ(table[1].inUse, 1);
    EXPECT_EQ(table[255].red, 0xFF);
    EXPECT_EQ(table[255].green, 0);
    IMGfree(image);
  }
  EXPECT_TRUE(log.numbers().empty());
}

TEST_F(ImageTiff, MissingOrShortColourMapKeepsThePixels) {
  // With 0 the tag is absent; with 100 it is there but far short of the 768 values that 8 bits
  // need.
  for (int entries : {0, 100}) {
    kit::ReportLog each;
    Tiff t(false);
    t.tag(256, 3, {2}).tag(257, 3, {1}).tag(258, 3, {8}).tag(262, 3, {3});
    if (entries) t.offsetOf(320, 3, shorts(false, std::vector<uint32_t>(static_cast<size_t>(entries), 7)));
    t.strip(std::string("\x05\x06", 2));
    RasterImage *image = readBytes(t.bytes());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(each.reports.size(), 1u);
    EXPECT_NE(each.reports[0].text.find("color table not read"), std::string::npos);
    int used = -1;
    IMGcolorTable(image, nullptr, &used);
    // No entry counts as used, yet the image is returned with its indices as they stand in the
    // file.
    EXPECT_EQ(used, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(IMGpixels(image)), 2), "\x05\x06");
    IMGfree(image);
  }
}

// RGB samples of count distinct colours, PackBits-coded as literal runs.
std::string rgbStrip(int count, std::string *raw) {
  std::string out;
  for (int i = 0; i < count; i++) {
    // The low and high bytes of i become red and green, so colours stay distinct beyond 256: 255
    // is (255, 0, 7) and 256 is (0, 1, 7).
    std::string px = {char(i & 0xFF), char(i >> 8), char(7)};
    *raw += px;
    // The count byte 2 announces three literal bytes, one pixel.
    out += '\x02' + px;
  }
  return out;
}

TEST_F(ImageTiff, CompressedRgbBeyondTheTableIsReportedOnce) {
  struct Case {
    int colours;
    bool reported;
  } cases[] = {{256, false}, {300, true}};
  for (const Case &c : cases) {
    kit::ReportLog each;
    std::string raw;
    Tiff t(false);
    t.tag(256, 3, {static_cast<uint32_t>(c.colours)}).tag(257, 3, {1}).tag(258, 3, {8, 8, 8});
    t.tag(259, 3, {32773}).tag(262, 3, {2}).tag(277, 3, {3}).strip(rgbStrip(c.colours, &raw));
    RasterImage *image = readBytes(t.bytes());
    ASSERT_NE(image, nullptr);
    // The 44 colours that find no room produce a single report between them, not one each.
    EXPECT_EQ(each.numbers(), c.reported ? std::vector<int>{4200} : std::vector<int>{}) << c.colours;
    int used = 0;
    ImgColor *table = IMGcolorTable(image, nullptr, &used);
    EXPECT_EQ(used, 256);
    const uint8_t *p = IMGpixels(image);
    for (int x = 0; x < c.colours; x++) {
      // Colours take entries in the order they first appear, so pixel x has index x; from the
      // 257th on they fall back to index 0.
      int want = x < 256 ? x : 0;
      ASSERT_EQ(p[x], want) << x;
      if (x < 256) {
        EXPECT_EQ(table[p[x]].green, x >> 8);
      }
    }
    IMGfree(image);
  }
}

TEST_F(ImageTiff, UncompressedRgbIsIndexedInFileOrder) {
  std::string raw;
  rgbStrip(3, &raw);
  // Four pixels for a 2 x 2 image: colours 0, 1, then 2, 1.
  raw += raw.substr(3, 3);  // the second colour again
  Tiff t(true);
  t.tag(256, 3, {2}).tag(257, 3, {2}).tag(258, 3, {8, 8, 8}).tag(262, 3, {2}).tag(277, 3, {3}).strip(raw);
  RasterImage *image = readBytes(t.bytes(), 1);
  ASSERT_NE(image, nullptr);
  // The buffer holds the bottom row first, but indices are given out from the top row. Numbering
  // in buffer order would give 00 01 to the bottom row instead.
  EXPECT_EQ(row(image, 0, 2), std::string("\x00\x01", 2));
  EXPECT_EQ(row(image, 1, 2), std::string("\x02\x01", 2));
  IMGfree(image);
}

TEST_F(ImageTiff, UnusableFilesAreRefused) {
  std::string strip(4, '\0');
  struct Case {
    const char *what;
    Tiff tiff;
    std::vector<int> numbers;  // 0 for a literal text
  } cases[] = {
      {"Group 3", Tiff(false).tag(256, 3, {4}).tag(257, 3, {1}).tag(259, 3, {3}).strip(strip), {0}},
      {"unequal bits per sample",
       Tiff(false).tag(256, 3, {4}).tag(257, 3, {1}).tag(258, 3, {8, 8, 4}).strip(strip),
       {}},
      {"no strip offsets", Tiff(false).tag(256, 3, {4}).tag(257, 3, {1}), {}},
      {"a width of 32768 or more", Tiff(true).tag(256, 4, {40000}).tag(257, 3, {1}).strip(strip), {8099}},
      {"no width", Tiff(true).tag(257, 3, {1}).strip(strip), {8099}},
  };
  for (Case &c : cases) {
    kit::ReportLog each;
    EXPECT_EQ(readBytes(c.tiff.bytes()), nullptr) << c.what;
    // The list must match exactly, so the cases with an empty one have to be refused without a
    // report.
    EXPECT_EQ(each.numbers(), c.numbers) << c.what;
  }
  // Cut inside the header or the directory: nothing to read.
  std::string whole = Tiff(false).tag(256, 3, {4}).tag(257, 3, {1}).strip(strip).bytes();
  // The header is 8 bytes and the strip 4, so the directory starts at 12. The cuts fall after the
  // byte order mark, inside the directory offset, and in the middle of the two-byte entry count.
  for (size_t n : {size_t(2), size_t(7), size_t(13)}) {
    kit::ReportLog each;
    EXPECT_EQ(readBytes(whole.substr(0, n)), nullptr) << n;
  }
}

TEST_F(ImageTiff, UnsupportedCompressionLeavesRowsWhite) {
  Tiff t(false);
  // Compression 2 is not decoded. The strip holds set bits, so copying it unread would show in the
  // zero check below.
  t.tag(256, 3, {16}).tag(257, 3, {2}).tag(259, 3, {2}).tag(262, 3, {0}).strip(kBits);
  RasterImage *image = readBytes(t.bytes());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(IMGpixels(image)), 4), std::string(4, '\0'));
  EXPECT_TRUE(log.numbers().empty());
  IMGfree(image);
}

TEST_F(ImageTiff, TagDumpListsTheTagsTheFileHas) {
  // A rowsPerStrip of 0 leaves tag 278 out, which the last check relies on.
  std::string bytes = grey(true, 5, {"abcde"}, 0).bytes();
  FILE *f = fmemopen(bytes.data(), bytes.size(), "rb");
  RasterImage image{};
  ASSERT_EQ(_IMGtiffHeader(&image, f), 0);
  fclose(f);
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  // The call takes no image: it prints what the last header read left behind, so no other TIFF
  // file may be read in between.
  _IMGdumpTags(out);
  fclose(out);
  std::string dump(text, size);
  free(text);
  EXPECT_NE(dump.find("ImageWidth: type-3 count-1 value-5\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("PhotometricInterpretation: type-3 count-1 value-0\n"), std::string::npos);
  // Strips come first in the built file, so this one starts right after the 8-byte header.
  EXPECT_NE(dump.find("StripOffsets: type-4 count-1 value-8\n"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("RowsPerStrip"), std::string::npos) << "no entry, no line";
}

TEST_F(ImageTiff, RgbOfFewerThanEightBitsIsLeftUnfilled) {
  // Indices take a byte a pixel; rows of 4-bit pixels have no room for
  // them, so nothing is written (and nothing past the buffer).
  for (int compression : {1, 32773}) {
    Tiff t(false);
    // A row of 33 pixels at 4 bits takes (132 + 7) / 8 = 17 bytes, while indices of one byte each
    // would need 33.
    t.tag(256, 3, {33}).tag(257, 3, {3}).tag(258, 3, {4, 4, 4}).tag(259, 3, {static_cast<uint32_t>(compression)});
    // Uncompressed, 33 x 3 samples of 4 bits make 50 bytes a row and 150 for three rows. In the
    // PackBits strip 81 is -127, a run of 128 bytes, well beyond the 51 the pixels occupy.
    t.tag(262, 3, {2}).tag(277, 3, {3}).strip(compression == 1 ? std::string(150, '\x7f') : std::string("\x81\x7f", 2));
    RasterImage *image = readBytes(t.bytes());
    ASSERT_NE(image, nullptr) << compression;
    EXPECT_EQ(IMGdepth(image), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(IMGpixels(image)), 17 * 3), std::string(17 * 3, '\0'));
    IMGfree(image);
  }
}

}  // namespace
