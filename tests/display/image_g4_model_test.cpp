/*
** image_g4_model_test.cpp
** The Group 4 decoder against a plain model of it: lines of one byte a
** pixel with sentinels past the width, changing elements found by scanning,
** codes read bit by bit through the code trees, runs filled pixel by pixel.
** Random pictures of every width up to 5000 must come back from the
** encoder and the decoder exactly, using every mode, and damaged or
** arbitrary data must give the model's lines, pixels and reports.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "image_g4.h"
#include "kit.h"
#include "reports.h"

namespace {

// What the model decoded: rows as the decoder packs them, and why it
// stopped (none, or the report's word and line).
struct ModelResult {
  int lines = 0;
  std::vector<uint8_t> rows;
  std::string stop;
  int stopLine = 0;
  int modes[10] = {};  // codes seen by kind (vertical by offset + 3 at 0 to 6, pass 7, horizontal 8)
  int longestMakeUp = 0;
};

class Model {
 public:
  Model(const std::vector<uint8_t> &data, int width) : data_(data), width_(width) {
    ref_.assign(static_cast<size_t>(width) + 40, 0);
    cod_.assign(static_cast<size_t>(width) + 40, 0);
    sentinels(ref_);
  }

  // Decodes into rows of stride bytes, rows.size() / stride of them.
  void decode(ModelResult &r, long stride, int lines) {
    int a0 = 0;
    uint8_t colour = 0;
    uint8_t *row = r.rows.data();
    while (r.lines < lines) {
      const G4Node *leaf = walk(_IMGg4Tree(2));
      const char *stop = nullptr;
      if (leaf->kind == G4_PASS) {
        r.modes[7]++;
        int b2 = std::min(next(ref_, b1(a0, colour)), width_ + 1);
        fill(a0, b2, colour, ref_[b2]);
        a0 = b2;
      } else if (leaf->kind == G4_HORIZONTAL) {
        r.modes[8]++;
        for (int k = 0; k < 2 && !stop; k++) {
          long length = a0 == 0 ? 1 : 0;
          const G4Node *code;
          while ((code = walk(_IMGg4Tree(colour ? 1 : 0)))->kind == G4_MAKE_UP) {
            length = std::min<long>(length + code->value, width_ + 1);
            r.longestMakeUp = std::max<int>(r.longestMakeUp, code->value);
          }
          if (code->kind != G4_TERMINATING) {
            stop = code->kind == G4_END_OF_STREAM ? "eof" : "unknown";
            break;
          }
          int a1 = static_cast<int>(std::min<long>(a0 + length + code->value, width_ + 1));
          fill(a0, a1, colour, static_cast<uint8_t>(255 - colour));
          a0 = a1;
          colour = static_cast<uint8_t>(255 - colour);
        }
      } else if (leaf->kind == G4_VERTICAL) {
        int offset = static_cast<int16_t>(leaf->value);
        r.modes[offset + 3]++;
        int a1 = b1(a0, colour) + offset;
        if (a1 < a0 || a1 < 1) {
          stop = "unknown";
        } else {
          a1 = std::min(a1, width_ + 1);
          fill(a0, a1, colour, static_cast<uint8_t>(255 - colour));
          a0 = a1;
          colour = static_cast<uint8_t>(255 - colour);
        }
      } else if (leaf->kind == G4_EXTENSION) {
        stop = "uncompressed";
      } else if (leaf->kind == G4_END_OF_STREAM) {
        stop = "eof";
      } else if (leaf->kind != G4_END_OF_BLOCK) {
        stop = "unknown";
      }
      if (stop || leaf->kind == G4_END_OF_BLOCK) {
        if (stop) {
          r.stop = stop;
          r.stopLine = r.lines + 1;
        }
        if (a0 > 0) {
          for (int x = a0 + 1; x <= width_; x++) cod_[x] = 0;
          pack(row);
        }
        return;
      }
      if (a0 > width_) {
        pack(row);
        row += stride;
        r.lines++;
        std::swap(ref_, cod_);
        sentinels(ref_);
        a0 = 0;
        colour = 0;
      }
    }
  }

 private:
  const G4Node *walk(const G4Node *n) {
    while (n && n->kind == G4_INTERIOR) {
      if (bit_ >= 8 * data_.size()) return &end_;
      int b = (data_[bit_ / 8] >> (7 - bit_ % 8)) & 1;
      bit_++;
      n = n->child[b];
    }
    return n ? n : &none_;
  }
  void sentinels(std::vector<uint8_t> &line) {
    uint8_t v = static_cast<uint8_t>(255 - line[static_cast<size_t>(width_)]);
    for (size_t i = static_cast<size_t>(width_) + 1; i < line.size(); i++, v = static_cast<uint8_t>(255 - v))
      line[i] = v;
  }
  static int next(const std::vector<uint8_t> &line, int p) {
    int i = p + 1;
    while (line[static_cast<size_t>(i)] == line[static_cast<size_t>(i) - 1]) i++;
    return i;
  }
  int b1(int a0, uint8_t colour) const {
    int b = next(ref_, a0);
    if (ref_[static_cast<size_t>(b)] == colour) b = next(ref_, b);
    return std::min(b, width_ + 1);
  }
  void fill(int a0, int a1, uint8_t colour, uint8_t last) {
    for (int x = a0 + 1; x < a1; x++) cod_[static_cast<size_t>(x)] = colour;
    cod_[static_cast<size_t>(a1)] = last;
  }
  void pack(uint8_t *row) const {
    for (int x = 0; x < (width_ + 7) / 8; x++) row[x] = 0;
    for (int x = 1; x <= width_; x++)
      if (cod_[static_cast<size_t>(x)]) row[(x - 1) / 8] = static_cast<uint8_t>(row[(x - 1) / 8] | (0x80 >> ((x - 1) % 8)));
  }

  const std::vector<uint8_t> &data_;
  int width_;
  size_t bit_ = 0;
  std::vector<uint8_t> ref_, cod_;
  const G4Node end_ = {{nullptr, nullptr}, 0, G4_END_OF_STREAM, 0};
  const G4Node none_ = {{nullptr, nullptr}, 0, G4_NO_CODE, 0};
};

// Both decoders over the same data into rows of height lines that start
// filled with 0xA5, one spare row after them.
struct Outcome {
  int lines;
  std::vector<uint8_t> rows;
  std::vector<std::string> reports;
};

Outcome decoder(const std::vector<uint8_t> &data, int width, int lines) {
  const long stride = (width + 7) / 8;
  Outcome o;
  o.rows.assign(static_cast<size_t>(stride) * (lines + 1), 0xA5);
  FILE *f = data.empty() ? fopen("/dev/null", "rb")
                         : fmemopen(const_cast<uint8_t *>(data.data()), data.size(), "rb");
  kit::ReportLog log;
  G4Rows target{o.rows.data(), stride, lines};
  o.lines = _IMGg4DecodeRows(f, -1, target, width, lines, 1);
  fclose(f);
  // The number and the message's text, without what goes before it.
  for (const kit::Report &r : log.reports) {
    size_t at = r.text.find("Group 4");
    o.reports.push_back(std::to_string(r.number) + " " + r.text.substr(at == std::string::npos ? 0 : at));
  }
  return o;
}

ModelResult model(const std::vector<uint8_t> &data, int width, int lines) {
  const long stride = (width + 7) / 8;
  ModelResult r;
  r.rows.assign(static_cast<size_t>(stride) * (lines + 1), 0xA5);
  Model(data, width).decode(r, stride, lines);
  return r;
}

std::vector<std::string> modelReports(const ModelResult &r) {
  if (r.stop.empty()) return {};
  return {"4207 Group 4 image data stop (" + r.stop + ") at line " + std::to_string(r.stopLine) + "."};
}

class ImageG4Model : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string errors = kit::sourceDataDir() + "/config/C/errors.txt";
    ASSERT_EQ(ERRsetErrorFile(errors.c_str()), 0);
  }
  std::mt19937 rng{2024};
  int below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
};

// A picture, packed: each row either new runs of lengths of the given
// scale or the row above with its edges moved, runs put in or taken out
// (what gives vertical, pass and horizontal codes).
std::vector<uint8_t> picture(std::mt19937 &rng, int width, int height, int scale) {
  const int stride = (width + 7) / 8;
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * height, 0);
  std::vector<int> edges, before;  // changing elements from 0, rising
  auto random = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int y = 0; y < height; y++) {
    edges.clear();
    if (y == 0 || random(4) == 0) {
      for (int x = random(2) ? 0 : random(scale) + 1; x < width; x += random(scale) + 1) edges.push_back(x);
    } else {
      for (int e : before) {
        switch (random(8)) {
          case 0: break;                                   // edge gone
          case 1: e += random(9) - 4; edges.push_back(e); break;  // moved, maybe far
          case 2: edges.push_back(e); edges.push_back(e + 1 + random(6)); break;  // run put in
          default: e += random(7) - 3; edges.push_back(e);  // moved a little
        }
      }
      std::sort(edges.begin(), edges.end());
      edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
      edges.erase(std::remove_if(edges.begin(), edges.end(), [&](int e) { return e < 0 || e >= width; }),
                  edges.end());
    }
    bool black = false;
    size_t next = 0;
    for (int x = 0; x < width; x++) {
      while (next < edges.size() && edges[next] == x) {
        black = !black;
        next++;
      }
      if (black) rows[static_cast<size_t>(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    before = edges;
  }
  return rows;
}

std::vector<uint8_t> encoded(const std::vector<uint8_t> &rows, int width, int height) {
  char *text = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&text, &size);
  EXPECT_EQ(_IMGg4EncodeRows(f, rows.data(), (width + 7) / 8, width, height), 0);
  fclose(f);
  std::vector<uint8_t> out(text, text + size);
  free(text);
  return out;
}

TEST_F(ImageG4Model, RandomPicturesComeBackExactlyThroughEveryMode) {
  ModelResult seen;
  int widths[] = {1, 2, 7, 8, 9, 15, 16, 17, 63, 64, 65, 2559, 2560, 2561, 2623, 2625, 4999, 5000};
  for (int i = 0; i < 260; i++) {
    int width = i < 18 ? widths[i] : 1 + below(i % 3 ? 300 : 5000);
    int height = 1 + below(12);
    // Small scales give dense detail, large ones long runs past every
    // make-up code.
    int scales[] = {2, 6, 40, 300, 6000};
    int scale = scales[below(5)];
    std::vector<uint8_t> rows = picture(rng, width, height, scale);
    std::vector<uint8_t> data = encoded(rows, width, height);
    Outcome got = decoder(data, width, height);
    std::string what = std::to_string(width) + "x" + std::to_string(height) + " scale " + std::to_string(scale);
    ASSERT_EQ(got.lines, height) << what;
    ASSERT_TRUE(std::equal(rows.begin(), rows.end(), got.rows.begin())) << what;
    EXPECT_TRUE(std::all_of(got.rows.begin() + static_cast<long>(rows.size()), got.rows.end(),
                            [](uint8_t b) { return b == 0xA5; }))
        << what << ": the row after the image";
    EXPECT_TRUE(got.reports.empty()) << what;
    ModelResult m = model(data, width, height);
    for (int k = 0; k < 10; k++) seen.modes[k] += m.modes[k];
    seen.longestMakeUp = std::max(seen.longestMakeUp, m.longestMakeUp);
  }
  for (int k = 0; k < 9; k++) EXPECT_GT(seen.modes[k], 20) << "mode " << k;
  EXPECT_EQ(seen.longestMakeUp, 2560);
}

// Data built from codes at random: modes and runs that no picture needs
// (a1 at a0, vertical codes past either end, runs past the width, lone
// horizontal runs), now and then the extension, end of block or loose bits.
std::string randomCodes(std::mt19937 &rng, int width, int count) {
  auto random = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char *vertical[7] = {"0000010", "000010", "010", "1", "011", "000011", "0000011"};
  // One run's codes: now and then a make-up code, then a terminating
  // code (black ones up to 15 only).
  auto run = [&](std::string &bits, int length, bool black) {
    static const char *const white[64] = {
        "00110101", "000111", "0111", "1000", "1011", "1100", "1110", "1111", "10011", "10100",
        "00111", "01000", "001000", "000011", "110100", "110101", "101010", "101011", "0100111",
        "0001100", "0001000", "0010111", "0000011", "0000100", "0101000", "0101011", "0010011",
        "0100100", "0011000", "00000010", "00000011", "00011010", "00011011", "00010010",
        "00010011", "00010100", "00010101", "00010110", "00010111", "00101000", "00101001",
        "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
        "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101",
        "01011000", "01011001", "01011010", "01011011", "01001010", "01001011", "00110010",
        "00110011", "00110100"};
    static const char *const blackShort[16] = {
        "0000110111", "010", "11", "10", "011", "0011", "0010", "00011", "000101", "000100",
        "0000100", "0000101", "0000111", "00000100", "00000111", "000011000"};
    // Make-up codes: white 64, 128, 1728 and the shared 2560.
    if (length >= 64) {
      const char *makeUp[4] = {black ? "0000001111" : "11011", black ? "000011001000" : "10010",
                               black ? "0000001100101" : "010011011", "000000011111"};
      bits += makeUp[random(4)];
    }
    bits += black ? blackShort[length % 16] : white[length % 64];
  };
  std::string bits;
  for (int i = 0; i < count; i++) {
    int pick = random(100);
    if (pick < 45) {
      bits += vertical[3];
    } else if (pick < 65) {
      bits += vertical[random(7)];
    } else if (pick < 77) {
      bits += "0001";
    } else if (pick < 97) {
      bool black = random(2);
      bits += "001";
      int scale = random(3) ? 8 : width + 70;
      run(bits, random(scale), black);
      run(bits, random(scale), !black);
    } else if (pick < 98) {
      bits += "001";
      run(bits, random(20), random(2));
    } else if (pick < 99) {
      bits += random(2) ? "0000001111" : "000000000001000000000001";
    } else {
      for (int k = random(14); k >= 0; k--) bits += random(2) ? '1' : '0';
    }
  }
  return bits;
}

std::vector<uint8_t> toBytes(const std::string &bits) {
  std::vector<uint8_t> out((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); i++)
    if (bits[i] == '1') out[i / 8] = static_cast<uint8_t>(out[i / 8] | (0x80 >> (i % 8)));
  return out;
}

TEST_F(ImageG4Model, DamagedAndArbitraryDataDecodeLikeTheModel) {
  int stops = 0, partial = 0;
  for (int i = 0; i < 1500; i++) {
    int width = below(3) == 0 ? 1 + below(20) : 1 + below(i % 2 ? 200 : 5000);
    int lines = 1 + below(30);
    std::vector<uint8_t> data;
    switch (i % 4) {
      case 0:  // arbitrary bytes
        data.resize(static_cast<size_t>(below(120)));
        for (uint8_t &b : data) b = static_cast<uint8_t>(rng());
        break;
      case 1:  // codes at random
        data = toBytes(randomCodes(rng, width, lines * (2 + below(12))));
        break;
      default: {  // a picture's data with bits turned and maybe cut short
        data = encoded(picture(rng, width, lines, i % 3 ? 5 : 500), width, lines);
        for (int k = below(4); k >= 0; k--)
          data[static_cast<size_t>(below(static_cast<int>(data.size())))] ^= static_cast<uint8_t>(1u << below(8));
        if (i % 4 == 3) data.resize(static_cast<size_t>(below(static_cast<int>(data.size()) + 1)));
      }
    }
    Outcome got = decoder(data, width, lines);
    ModelResult want = model(data, width, lines);
    std::string what = "case " + std::to_string(i) + ", width " + std::to_string(width);
    ASSERT_EQ(got.lines, want.lines) << what;
    ASSERT_EQ(got.reports, modelReports(want)) << what;
    ASSERT_EQ(got.rows, want.rows) << what;
    stops += !want.stop.empty();
    partial += want.lines < lines && got.rows[static_cast<size_t>(want.lines) * ((width + 7) / 8)] != 0xA5;
  }
  // The sweep reaches the failure paths and partial lines, not only clean
  // images.
  EXPECT_GT(stops, 700);
  EXPECT_GT(partial, 300);
}

}  // namespace
