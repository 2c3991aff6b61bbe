/*
** image_g4_test.cpp
** The Group 4 codec over packed rows: code trees, exact encodings of long
** runs, round trips, and what damaged or short data give.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "image_g4.h"
#include "kit.h"
#include "os.h"
#include "reports.h"

namespace {

// Bit texts of the codes the tests spell out.
const char *kEob = "000000000001000000000001";
// Width 20: horizontal white 2, black 2, then V0 to the end: pixels 3 and
// 4 (from 1) black, changing elements at 3 and 5.
const std::string kLine1 = std::string("001") + "0111" + "11" + "1";

std::vector<uint8_t> bitsToBytes(const std::string &bits) {
  std::vector<uint8_t> out((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); i++)
    if (bits[i] == '1') out[i / 8] = static_cast<uint8_t>(out[i / 8] | (0x80 >> (i % 8)));
  return out;
}

// A bi-level picture: one byte a pixel while the tests build it.
struct Picture {
  int width, height;
  std::vector<uint8_t> pixels;  // 0 white, 1 black
  Picture(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
  void set(int x, int y, int v = 1) { pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(v); }
  int stride() const { return (width + 7) / 8; }
  std::vector<uint8_t> packed() const {
    std::vector<uint8_t> out(static_cast<size_t>(stride()) * height, 0);
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++)
        if (pixels[static_cast<size_t>(y) * width + x])
          out[static_cast<size_t>(y) * stride() + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return out;
  }
};

std::vector<uint8_t> encode(const std::vector<uint8_t> &rows, int width, int height) {
  char *data = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&data, &size);
  int rc = _IMGg4EncodeRows(f, rows.data(), (width + 7) / 8, width, height);
  fclose(f);
  EXPECT_EQ(rc, 0);
  std::vector<uint8_t> out(data, data + size);
  free(data);
  return out;
}

struct Decoded {
  int lines;
  std::vector<uint8_t> rows;
};

// Decodes into a buffer of height rows that starts filled with fill.
Decoded decode(const std::vector<uint8_t> &data, int width, int height, int lines,
               long limit = -1, uint8_t fillByte = 0) {
  Decoded d;
  int stride = (width + 7) / 8;
  d.rows.assign(static_cast<size_t>(stride) * height, fillByte);
  FILE *f = fmemopen(const_cast<uint8_t *>(data.data()), data.size(), "rb");
  if (data.empty()) f = fopen("/dev/null", "rb");
  G4Rows target{d.rows.data(), stride, height};
  d.lines = _IMGg4DecodeRows(f, limit, target, width, lines, 1);
  fclose(f);
  return d;
}

// Reports carry the shipped texts.
class ImageG4 : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string errors = kit::sourceDataDir() + "/config/C/errors.txt";
    ASSERT_EQ(ERRsetErrorFile(errors.c_str()), 0);
  }
};

TEST_F(ImageG4, TreesHoldEveryCodeOnce) {
  // A code that is a prefix of another, or a repeated one, loses a leaf.
  EXPECT_EQ(_IMGg4CountLeaves(_IMGg4Tree(0), nullptr), 64 + 40 + 1);
  EXPECT_EQ(_IMGg4CountLeaves(_IMGg4Tree(1), nullptr), 64 + 40 + 1);
  EXPECT_EQ(_IMGg4CountLeaves(_IMGg4Tree(2), nullptr), 2 + 7 + 1 + 1);
  // Built once: every call hands out the same roots.
  EXPECT_EQ(_IMGg4Tree(0), _IMGg4Tree(0));
  char *text = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&text, &size);
  _IMGg4CountLeaves(_IMGg4Tree(2), f);
  fclose(f);
  EXPECT_STREQ(text, "leaves: 11\n");
  free(text);
}

TEST_F(ImageG4, TreeLeavesCarryRunLengthsAndColours) {
  struct Case {
    int tree;
    const char *bits;
    int kind, value, colour;
  } cases[] = {
      {0, "00110101", G4_TERMINATING, 0, 255},   {0, "00110100", G4_TERMINATING, 63, 255},
      {0, "11011", G4_MAKE_UP, 64, 0},           {0, "010011011", G4_MAKE_UP, 1728, 0},
      {0, "000000011111", G4_MAKE_UP, 2560, 0},  {1, "0000110111", G4_TERMINATING, 0, 0},
      {1, "000001100111", G4_TERMINATING, 63, 0}, {1, "0000001100101", G4_MAKE_UP, 1728, 255},
      {1, "00000001000", G4_MAKE_UP, 1792, 255}, {1, kEob, G4_END_OF_BLOCK, 0, 0},
      {2, "0001", G4_PASS, 0, 0},                {2, "001", G4_HORIZONTAL, 0, 0},
      {2, "0000011", G4_VERTICAL, 3, 0},         {2, "0000010", G4_VERTICAL, 0xFFFD, 0},
      {2, "0000001111", G4_EXTENSION, 0, 0},     {2, kEob, G4_END_OF_BLOCK, 0, 0},
  };
  for (const Case &c : cases) {
    const G4Node *n = _IMGg4Tree(c.tree);
    for (const char *p = c.bits; *p && n; p++) n = n->child[*p == '1'];
    ASSERT_NE(n, nullptr) << c.bits;
    EXPECT_EQ(n->kind, c.kind) << c.bits;
    EXPECT_EQ(n->value, c.value) << c.bits;
    EXPECT_EQ(n->colour, c.colour) << c.bits;
  }
}

// Exact encodings: one line with black ranges [from, to) in pixels from 0.
TEST_F(ImageG4, EncodesLongRunsWithExtendedMakeUpCodes) {
  struct Case {
    const char *what;
    int width;
    std::vector<std::pair<int, int>> black;
    std::string bits;
  } cases[] = {
      {"all white line", 100, {}, "1"},
      {"black run of 2600 (k = 40)",
       2700,
       {{0, 2600}},
       std::string("001") + "00110101" + "000000011111" + "000001101100" + "1"},
      {"white run of 2700 (k = 42)",
       2800,
       {{2700, 2800}},
       std::string("001") + "000000011111" + "10010" + "001000" + "0000001111" + "000011010100"},
      {"white run of 5200 (two codes of 2560, then 64 and 16)",
       5300,
       {{5200, 5300}},
       std::string("001") + "000000011111" + "000000011111" + "11011" + "101010" +
           "0000001111" + "000011010100"},
  };
  for (const Case &c : cases) {
    Picture p(c.width, 1);
    for (auto [from, to] : c.black)
      for (int x = from; x < to; x++) p.set(x, 0);
    std::vector<uint8_t> got = encode(p.packed(), c.width, 1);
    EXPECT_EQ(got, bitsToBytes(c.bits + kEob)) << c.what;
    Decoded d = decode(got, c.width, 1, 1);
    EXPECT_EQ(d.lines, 1) << c.what;
    EXPECT_EQ(d.rows, p.packed()) << c.what;
  }
}

TEST_F(ImageG4, RoundTripsPicturesOfEveryShape) {
  std::mt19937 rng(7);
  struct Case {
    int width, height;
    int kind;  // 0 noise, 1 blocks, 2 stripes ending at the edges, 3 dots between blank lines
  } cases[] = {{1, 5, 0},    {7, 9, 0},     {8, 8, 1},     {9, 4, 2},
               {100, 30, 1}, {333, 40, 0},  {2600, 6, 2},  {2700, 5, 1},
               {4000, 3, 0}, {65535, 2, 2}, {2481, 64, 1}, {16, 1, 2},
               {61, 23, 3},  {2480, 12, 3}};
  for (const Case &c : cases) {
    Picture p(c.width, c.height);
    for (int y = 0; y < c.height; y++)
      for (int x = 0; x < c.width; x++) {
        int v = 0;
        if (c.kind == 0) v = rng() % 3 == 0;
        if (c.kind == 1) v = ((x / 37) + (y / 5)) % 2;
        if (c.kind == 2) v = (x < y * 3 + 1) || (x >= c.width - 1 - y);
        if (c.kind == 3) v = y % 4 == 1 && (x * 7 + y) % 11 == 0;
        p.set(x, y, v);
      }
    std::vector<uint8_t> data = encode(p.packed(), c.width, c.height);
    Decoded d = decode(data, c.width, c.height, c.height);
    EXPECT_EQ(d.lines, c.height) << c.width << "x" << c.height;
    EXPECT_EQ(d.rows, p.packed()) << c.width << "x" << c.height;
  }
}

TEST_F(ImageG4, WritersStartWithAnEmptyBitBuffer) {
  Picture a(13, 1), b(100, 1);
  a.set(3, 0);
  std::vector<uint8_t> first = encode(a.packed(), 13, 1);
  std::vector<uint8_t> second = encode(b.packed(), 100, 1);
  EXPECT_EQ(second, bitsToBytes(std::string("1") + kEob));
  EXPECT_EQ(encode(a.packed(), 13, 1), first);
}

TEST_F(ImageG4, RowsGoWhereTheStepSays) {
  // Bottom-first buffers step backwards; the bytes past the width and the
  // rows not asked for stay as they were.
  Picture p(10, 3);
  p.set(0, 0);
  p.set(9, 2);
  std::vector<uint8_t> data = encode(p.packed(), 10, 3);
  std::vector<uint8_t> buffer(4 * 4, 0xAA);  // stride 4, one spare row
  FILE *f = fmemopen(data.data(), data.size(), "rb");
  G4Rows rows{buffer.data() + 2 * 4, -4, 3};
  EXPECT_EQ(_IMGg4DecodeRows(f, -1, rows, 10, 3, 1), 3);
  fclose(f);
  std::vector<uint8_t> want = {0x00, 0x40, 0xAA, 0xAA,   // image row 2
                               0x00, 0x00, 0xAA, 0xAA,   // row 1
                               0x80, 0x00, 0xAA, 0xAA,   // row 0
                               0xAA, 0xAA, 0xAA, 0xAA};  // untouched
  EXPECT_EQ(buffer, want);
}

TEST_F(ImageG4, StopsAfterTheLinesAskedForWithOrWithoutEndOfBlock) {
  Picture p(40, 8);
  for (int y = 0; y < 8; y++) p.set(y * 4, y);
  std::vector<uint8_t> data = encode(p.packed(), 40, 8);
  // Without its end-of-block code (the last three bytes hold it and the
  // padding) the strip still gives its 8 lines, quietly.
  std::vector<uint8_t> cut(data.begin(), data.end() - 3);
  for (const auto &bytes : {data, cut}) {
    kit::ReportLog log;
    Decoded d = decode(bytes, 40, 8, 8);
    EXPECT_EQ(d.lines, 8);
    EXPECT_EQ(d.rows, p.packed());
    EXPECT_TRUE(log.numbers().empty());
  }
  // A byte limit ends the data like the end of the stream.
  kit::ReportLog log;
  Decoded d = decode(data, 40, 8, 8, 2);
  EXPECT_LT(d.lines, 8);
  EXPECT_TRUE(log.has(4207));
}

TEST_F(ImageG4, DamagedDataStopWithTheLineNumber) {
  // Line 1 white, then line 2 begins with what the case gives.
  struct Case {
    const char *what;
    std::string bits;
    int lines;
  } cases[] = {
      {"end of the data inside line 2", "1" + std::string("001") + "0011", 1},
      {"uncompressed-mode extension", "1" + std::string("0000001111"), 1},
      {"bits that form no code", "1" + std::string("0000000000000"), 1},
      {"no run code after horizontal mode", "1" + std::string("001") + "000000000000000", 1},
      {"vertical code before the first pixel", kLine1 + "0000010", 1},
      {"end of block ends the image early", "1" + std::string(kEob), 1},
  };
  for (const Case &c : cases) {
    kit::ReportLog log;
    Decoded d = decode(bitsToBytes(c.bits), 20, 3, 3);
    EXPECT_EQ(d.lines, c.lines) << c.what;
  }
}

TEST_F(ImageG4, ReportsSayWhatStoppedTheDecoder) {
  struct Case {
    std::string bits;
    const char *text;
  } cases[] = {
      {"1" "1" "001" "0011", "(eof) at line 3"},
      {"1" "0000001111", "(uncompressed) at line 2"},
      {"0000000000000", "(unknown) at line 1"},
  };
  for (const Case &c : cases) {
    kit::ReportLog log;
    decode(bitsToBytes(c.bits), 20, 3, 3);
    ASSERT_EQ(log.numbers(), std::vector<int>{4207}) << c.text;
    EXPECT_NE(log.reports[0].text.find(c.text), std::string::npos) << log.reports[0].text;
  }
  kit::ReportLog quiet;
  decode(bitsToBytes(std::string("1") + kEob), 20, 3, 3);
  EXPECT_TRUE(quiet.numbers().empty()) << "end of block is no failure";
}

TEST_F(ImageG4, PartialLineKeepsWhatWasDecodedAndIsWhiteBeyond) {
  // Line 1: black 0-9 then the data end; the buffer starts all black, so a
  // stale or unwritten pixel shows.
  std::string bits = std::string("001") + "00110101" + "0000100";  // white 0, black 10
  Decoded d = decode(bitsToBytes(bits), 24, 1, 1, -1, 0xFF);
  EXPECT_EQ(d.lines, 0);
  EXPECT_EQ(d.rows, (std::vector<uint8_t>{0xFF, 0xC0, 0x00}));
}

TEST_F(ImageG4, VerticalCodeBeforeA0StopsDecoding) {
  // Line 2 takes V0 onto line 1's black pixel 3 (a0 = 3, black); VL3 from
  // the white-going change at 5 would put a1 on 2, before a0.
  std::string bits = kLine1 + "1" + "0000010";
  kit::ReportLog log;
  Decoded d = decode(bitsToBytes(bits), 20, 2, 2, -1, 0x00);
  EXPECT_EQ(d.lines, 1);
  ASSERT_EQ(log.numbers(), std::vector<int>{4207});
  EXPECT_NE(log.reports[0].text.find("(unknown) at line 2"), std::string::npos);
  // Line 2's pixels before a0 are kept: pixel 2 black, the rest white.
  EXPECT_EQ(std::vector<uint8_t>(d.rows.begin() + 3, d.rows.end()),
            (std::vector<uint8_t>{0x20, 0x00, 0x00}));
}

TEST_F(ImageG4, HugeRunsSaturateAtTheLineEnd) {
  // Thousands of make-up codes would overflow a summed run; the run ends
  // at the line's end instead and decoding goes on.
  std::string bits = "001";
  for (int i = 0; i < 30000; i++) bits += "000000011111";  // 2560 each
  bits += "00110101" + std::string("0000110111");           // terminators: white 0, black 0
  bits += "1";                                              // line 2: V0 to the end
  kit::ReportLog log;
  Decoded d = decode(bitsToBytes(bits), 300, 2, 2);
  EXPECT_EQ(d.lines, 2);
  EXPECT_TRUE(log.numbers().empty());
  EXPECT_EQ(d.rows, std::vector<uint8_t>(2 * 38, 0));
}

TEST_F(ImageG4, WidthsOutsideSixteenBitsAreRefused) {
  std::vector<uint8_t> data = bitsToBytes(std::string("1") + kEob);
  EXPECT_EQ(decode(data, 65536, 1, 1).lines, -1);
  EXPECT_EQ(decode(data, 0, 1, 1).lines, -1);
  std::vector<uint8_t> row(8193, 0);
  EXPECT_EQ(_IMGg4EncodeRows(stdout, row.data(), 8193, 65536, 1), -1);
}

TEST_F(ImageG4, NoMemoryForTheLinesLeavesTheRowsAlone) {
  std::vector<uint8_t> data = bitsToBytes(std::string("001") + "0111" + "11" + "1" + kEob);
  OSfailAllocation(1);
  Decoded d = decode(data, 20, 1, 1, -1, 0x5A);
  OSfailAllocation(0);
  EXPECT_EQ(d.lines, -1);
  EXPECT_EQ(d.rows, std::vector<uint8_t>(3, 0x5A));
  std::vector<uint8_t> row(3, 0);
  FILE *f = tmpfile();
  OSfailAllocation(1);
  EXPECT_EQ(_IMGg4EncodeRows(f, row.data(), 3, 20, 1), -1);
  OSfailAllocation(0);
  EXPECT_EQ(ftell(f), 0);
  fclose(f);
}

}  // namespace
