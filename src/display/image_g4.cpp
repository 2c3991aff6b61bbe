/*
** image_g4.cpp
** The Group 4 codec of the image library: code texts, decode trees, the
** decoder and the encoder over byte-per-pixel lines.
*/
#include "image_g4.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "err.h"
#include "image.h"
#include "image.msg"
#include "imageP.h"

namespace {

//----- code texts

// Terminating codes, runs 0 to 63.
const char *const kWhiteTerm[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",
    "1111",     "10011",    "10100",    "00111",    "01000",    "001000",   "000011",
    "110100",   "110101",   "101010",   "101011",   "0100111",  "0001100",  "0001000",
    "0010111",  "0000011",  "0000100",  "0101000",  "0101011",  "0010011",  "0100100",
    "0011000",  "00000010", "00000011", "00011010", "00011011", "00010010", "00010011",
    "00010100", "00010101", "00010110", "00010111", "00101000", "00101001", "00101010",
    "00101011", "00101100", "00101101", "00000100", "00000101", "00001010", "00001011",
    "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011",
    "00110100"};

const char *const kBlackTerm[64] = {
    "0000110111",   "010",          "11",           "10",           "011",
    "0011",         "0010",         "00011",        "000101",       "000100",
    "0000100",      "0000101",      "0000111",      "00000100",     "00000111",
    "000011000",    "0000010111",   "0000011000",   "0000001000",   "00001100111",
    "00001101000",  "00001101100",  "00000110111",  "00000101000",  "00000010111",
    "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010",
    "000011010011", "000011010100", "000011010101", "000011010110", "000011010111",
    "000001101100", "000001101101", "000011011010", "000011011011", "000001010100",
    "000001010101", "000001010110", "000001010111", "000001100100", "000001100101",
    "000001010010", "000001010011", "000000100100", "000000110111", "000000111000",
    "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111"};

// Make-up codes by run / 64, 1 to 40; 28 to 40 are the extended codes that
// both colours share. Index 0 is unused.
const char *const kWhiteMakeUp[41] = {
    nullptr,        "11011",        "10010",        "010111",       "0110111",
    "00110110",     "00110111",     "01100100",     "01100101",     "01101000",
    "01100111",     "011001100",    "011001101",    "011010010",    "011010011",
    "011010100",    "011010101",    "011010110",    "011010111",    "011011000",
    "011011001",    "011011010",    "011011011",    "010011000",    "010011001",
    "010011010",    "011000",       "010011011",    "00000001000",  "00000001100",
    "00000001101",  "000000010010", "000000010011", "000000010100", "000000010101",
    "000000010110", "000000010111", "000000011100", "000000011101", "000000011110",
    "000000011111"};

const char *const kBlackMakeUp[41] = {
    nullptr,         "0000001111",    "000011001000",  "000011001001",  "000001011011",
    "000000110011",  "000000110100",  "000000110101",  "0000001101100", "0000001101101",
    "0000001001010", "0000001001011", "0000001001100", "0000001001101", "0000001110010",
    "0000001110011", "0000001110100", "0000001110101", "0000001110110", "0000001110111",
    "0000001010010", "0000001010011", "0000001010100", "0000001010101", "0000001011010",
    "0000001011011", "0000001100100", "0000001100101", "00000001000",   "00000001100",
    "00000001101",   "000000010010",  "000000010011",  "000000010100",  "000000010101",
    "000000010110",  "000000010111",  "000000011100",  "000000011101",  "000000011110",
    "000000011111"};

const char kPass[] = "0001";
const char kHorizontal[] = "001";
const char kExtension[] = "0000001111";
const char kEndOfBlock[] = "000000000001000000000001";
// Vertical codes by a1 - b1 + 3.
const char *const kVertical[7] = {"0000010", "000010", "010", "1", "011", "000011", "0000011"};

//----- decode trees

// The trees are walked kHopBits bits at a time through a table of where
// each pattern leads, then bit by bit below that depth.
constexpr int kHopBits = 9;
struct G4Hop {
  const G4Node *node;
  uint8_t bits;
};

const G4Node kNoCode = {{nullptr, nullptr}, 0, G4_NO_CODE, 0};
const G4Node kEndOfStream = {{nullptr, nullptr}, 0, G4_END_OF_STREAM, 0};

class Trees {
 public:
  Trees() {
    for (int colour = 0; colour < 2; colour++) {
      Node *root = &roots_[colour];
      const char *const *term = colour ? kBlackTerm : kWhiteTerm;
      const char *const *makeUp = colour ? kBlackMakeUp : kWhiteMakeUp;
      // A terminating code ends the run: its last pixel is of the run's
      // colour; a make-up code continues it, in the opposite sense.
      uint8_t runColour = colour ? 0 : 255;
      for (int r = 0; r < 64; r++) insert(root, term[r], G4_TERMINATING, r, runColour);
      for (int k = 1; k <= 40; k++)
        insert(root, makeUp[k], G4_MAKE_UP, 64 * k, static_cast<uint8_t>(255 - runColour));
      insert(root, kEndOfBlock, G4_END_OF_BLOCK, 0, 0);
    }
    Node *mode = &roots_[2];
    insert(mode, kPass, G4_PASS, 0, 0);
    insert(mode, kHorizontal, G4_HORIZONTAL, 0, 0);
    for (int d = -3; d <= 3; d++)
      insert(mode, kVertical[d + 3], G4_VERTICAL, static_cast<uint16_t>(d), 0);
    insert(mode, kExtension, G4_EXTENSION, 0, 0);
    insert(mode, kEndOfBlock, G4_END_OF_BLOCK, 0, 0);
    for (int t = 0; t < 3; t++) makeHops(t);
  }
  const G4Node *root(int which) const { return &roots_[which]; }
  const G4Hop *hops(int which) const { return hops_[which]; }

 private:
  using Node = G4Node;
  static void initInterior(Node *n) { *n = {{nullptr, nullptr}, 0xFFFF, G4_INTERIOR, 0}; }
  Node *make() {
    pool_.push_back(std::make_unique<Node>());
    initInterior(pool_.back().get());
    return pool_.back().get();
  }
  // Inserts one code; the texts are prefix-free, which the tests check
  // through the leaf counts.
  void insert(Node *root, const char *text, int kind, int value, uint8_t colour) {
    Node *n = root;
    for (const char *p = text; *p; p++) {
      int bit = *p == '1';
      if (!n->child[bit]) n->child[bit] = make();
      n = const_cast<Node *>(n->child[bit]);
    }
    n->kind = static_cast<int8_t>(kind);
    n->value = static_cast<uint16_t>(value);
    n->colour = colour;
  }
  // The walk of every kHopBits-bit pattern from the root, stopping at the
  // leaf or missing branch it meets first.
  void makeHops(int t) {
    for (unsigned pattern = 0; pattern < (1u << kHopBits); pattern++) {
      const Node *n = &roots_[t];
      int used = 0;
      while (n->kind == G4_INTERIOR && used < kHopBits) {
        const Node *c = n->child[(pattern >> (kHopBits - 1 - used)) & 1];
        used++;
        n = c ? c : &kNoCode;
      }
      hops_[t][pattern] = {n, static_cast<uint8_t>(used)};
    }
  }
  G4Hop hops_[3][1 << kHopBits];
  Node roots_[3] = {{{nullptr, nullptr}, 0xFFFF, G4_INTERIOR, 0},
                    {{nullptr, nullptr}, 0xFFFF, G4_INTERIOR, 0},
                    {{nullptr, nullptr}, 0xFFFF, G4_INTERIOR, 0}};
  std::vector<std::unique_ptr<Node>> pool_;
};

const Trees &trees() {
  static const Trees built;
  return built;
}

//----- bit reader

class BitReader {
 public:
  BitReader(FILE *stream, long limit) : stream_(stream), left_(limit) {}

  // Walks a tree to a leaf: the next kHopBits bits through the tree's
  // table when the data hold them, then one bit at a time, most
  // significant bit of each byte first.
  const G4Node *walk(const G4Node *root, const G4Hop *hops) {
    if (count_ < kHopBits) fill();
    const G4Node *n = root;
    if (count_ >= kHopBits) {
      const G4Hop &h = hops[(bits_ >> (count_ - kHopBits)) & ((1u << kHopBits) - 1)];
      count_ -= h.bits;
      n = h.node;
    }
    while (n->kind == G4_INTERIOR) {
      if (count_ == 0) {
        fill();
        if (count_ == 0) return &kEndOfStream;
      }
      count_--;
      n = n->child[(bits_ >> count_) & 1];
      if (!n) return &kNoCode;
    }
    return n;
  }

 private:
  // Tops the bit buffer up to at least 57 bits while the data last.
  void fill() {
    while (count_ <= 56) {
      if (pos_ == end_ && !load()) return;
      bits_ = (bits_ << 8) | buf_[pos_++];
      count_ += 8;
    }
  }
  bool load() {
    size_t want = sizeof buf_;
    if (left_ >= 0 && static_cast<unsigned long>(left_) < want) want = static_cast<size_t>(left_);
    size_t got = want ? fread(buf_, 1, want, stream_) : 0;
    if (got == 0) return false;
    if (left_ >= 0) left_ -= static_cast<long>(got);
    pos_ = 0;
    end_ = got;
    return true;
  }

  FILE *stream_;
  long left_;
  uint64_t bits_ = 0;
  int count_ = 0;
  size_t pos_ = 0, end_ = 0;
  uint8_t buf_[4096];
};

//----- lines

constexpr int kSentinels = 12;
constexpr int kSlack = 48;
// Bytes of one line: the imaginary pixel, the pixels, sentinels, slack.
size_t lineBytes(int width) { return static_cast<size_t>(width) + 1 + kSentinels + kSlack; }

uint64_t load8(const uint8_t *p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// The first changing element after position p (a pixel whose value differs
// from the one before it); the sentinels guarantee one within a few bytes
// past the width. Sixteen pixels a step where the vector unit allows; a
// line's storage runs kSlack bytes past the sentinels for these loads.
int nextChange(const uint8_t *line, int p) {
  int i = p + 1;
  // Changes close by are the common case in drawn and written parts.
  if (line[i] != line[p]) return i;
  if (line[i + 1] != line[p]) return i + 1;
#if defined(__SSE2__)
  // Pixels equal to the one before the block until the first change: a
  // block that holds no change ends with that same value.
  const __m128i before = _mm_set1_epi8(static_cast<char>(line[p]));
  unsigned same = static_cast<unsigned>(_mm_movemask_epi8(
      _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(line + i)), before)));
  if (same != 0xFFFF) return i + std::countr_zero(~same);
  // Long runs: 32 pixels a step.
  for (i += 16;; i += 32) {
    __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(line + i)), before);
    __m128i b = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(line + i + 16)), before);
    if (_mm_movemask_epi8(_mm_and_si128(a, b)) != 0xFFFF) {
      unsigned both = static_cast<unsigned>(_mm_movemask_epi8(a)) |
                      static_cast<unsigned>(_mm_movemask_epi8(b)) << 16;
      return i + std::countr_zero(~both);
    }
  }
#else
  for (;;) {
    uint64_t diff = load8(line + i) ^ load8(line + i - 1);
    if (diff) return i + (std::countr_zero(diff) >> 3);
    i += 8;
  }
#endif
}

// Alternating values after the width, starting with the opposite of the
// last pixel, so that every position past the end is a changing element.
void setSentinels(uint8_t *line, int width) {
  uint8_t v = static_cast<uint8_t>(255 - line[width]);
  for (int i = width + 1; i <= width + kSentinels; i++) {
    line[i] = v;
    v = static_cast<uint8_t>(255 - v);
  }
}

// b1: the first changing element of the reference line after a0 of the
// colour opposite to a0's; capped at width + 1 like every position.
int findB1(const uint8_t *ref, int a0, uint8_t colour, int width) {
  int b1 = nextChange(ref, a0);
  if (ref[b1] == colour) b1 = nextChange(ref, b1);
  return std::min(b1, width + 1);
}

// Reverses the bits within every byte: the vector unit gathers the first
// pixel of eight into the lowest bit, the row wants it in the highest.
uint64_t reverseBitsInBytes(uint64_t x) {
  x = (x & 0x5555555555555555ull) << 1 | ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) << 2 | ((x >> 2) & 0x3333333333333333ull);
  return (x & 0x0F0F0F0F0F0F0F0Full) << 4 | ((x >> 4) & 0x0F0F0F0F0F0F0F0Full);
}

// Pixels 1 to width packed eight a byte, most significant bit first.
void packLine(const uint8_t *line, int width, uint8_t *row) {
  const uint8_t *p = line + 1;
  int i = 0;
  const int full = width / 8;
#if defined(__SSE2__)
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= full; i += 8, p += 64) {
      uint64_t bits = 0;
      for (int k = 0; k < 4; k++)
        bits |= uint64_t(static_cast<uint32_t>(_mm_movemask_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k)))))
                << (16 * k);
      bits = reverseBitsInBytes(bits);
      std::memcpy(row + i, &bits, 8);
    }
  }
#endif
  for (; i < full; i++, p += 8)
    row[i] = static_cast<uint8_t>(((load8(p) & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
  if (width % 8) {
    uint8_t b = 0;
    for (int j = 0; j < width % 8; j++)
      if (p[j]) b = static_cast<uint8_t>(b | (0x80 >> j));
    row[full] = b;
  }
}

void unpackRow(const uint8_t *row, int width, uint8_t *line) {
  for (int x = 0; x < width; x++) line[x + 1] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
}

//----- decoder

// Two lines from the library's allocator, zeroed; null when memory runs out.
struct LinesDeleter {
  void operator()(uint8_t *p) const { _IMGfree(p); }
};
using Lines = std::unique_ptr<uint8_t, LinesDeleter>;
Lines twoLines(int width) { return Lines(static_cast<uint8_t *>(_IMGalloc(2 * lineBytes(width)))); }

class Decoder {
 public:
  // store: two lines from twoLines.
  Decoder(int width, Lines store) : width_(width), store_(std::move(store)) {
    ref_ = store_.get();
    cod_ = ref_ + lineBytes(width);
    // The first reference line is white with changing elements just past
    // its end.
    setSentinels(ref_, width);
  }

  // Fills from a0 to a1: the pixels between take a0's colour, pixel a1
  // the given one. Short runs are stored sixteen bytes at a time, past a1
  // into what later fills (or the sentinels, set at the swap) overwrite;
  // the slack after the sentinels takes the overshoot.
  void fill(int a1, uint8_t endColour) {
    const int n = a1 - a0_ - 1;
    uint8_t *p = cod_ + a0_ + 1;
#if defined(__SSE2__)
    if (n <= 48) {
      const __m128i v = _mm_set1_epi8(static_cast<char>(colour_));
      for (int k = 0; k < n; k += 16) _mm_storeu_si128(reinterpret_cast<__m128i *>(p + k), v);
    } else
#endif
    if (n > 0) {
      std::memset(p, colour_, static_cast<size_t>(n));
    }
    cod_[a1] = endColour;
    if ((colour_ && n > 0) || (endColour && a1 <= width_)) codBlack_ = true;
  }

  // b1 and b2 of the reference line; on a line without black pixels both
  // are the end of the line, with no scan.
  int b1() const { return refBlack_ ? findB1(ref_, a0_, colour_, width_) : width_ + 1; }
  int b2(int b1) const { return refBlack_ ? std::min(nextChange(ref_, b1), width_ + 1) : width_ + 1; }

  // The coding line into a row: a line without black pixels is all zero
  // bytes, with no packing.
  void pack(uint8_t *row) const {
    if (codBlack_) packLine(cod_, width_, row);
    else std::memset(row, 0, static_cast<size_t>(width_ + 7) / 8);
  }

  // Reads one run in the tree of the colour given; the end position is
  // saturated at width + 1. Returns the leaf that ended it.
  const G4Node *run(BitReader &in, uint8_t colour, int from, int *end) {
    const G4Node *root = roots_[colour ? 1 : 0];
    const G4Hop *hops = hops_[colour ? 1 : 0];
    long length = from == 0 ? 1 : 0;
    for (;;) {
      const G4Node *leaf = in.walk(root, hops);
      if (leaf->kind == G4_MAKE_UP) {
        length = std::min<long>(length + leaf->value, width_ + 1L);
        continue;
      }
      if (leaf->kind == G4_TERMINATING) length += leaf->value;
      *end = static_cast<int>(std::min<long>(from + length, width_ + 1L));
      return leaf;
    }
  }

  // Decodes lines into rows; see _IMGg4DecodeRows.
  int decode(BitReader &in, const G4Rows &rows, int lines, int firstLine) {
    const G4Node *mode = roots_[2];
    const G4Hop *modeHops = hops_[2];
    uint8_t *row = rows.first;
    int done = 0;
    a0_ = 0;
    colour_ = 0;
    while (done < lines) {
      const G4Node *leaf = in.walk(mode, modeHops);
      const char *stop = nullptr;
      switch (leaf->kind) {
        case G4_PASS: {
          int b2 = this->b2(b1());
          fill(b2, colour_);
          a0_ = b2;
          break;
        }
        case G4_HORIZONTAL: {
          int a1, a2;
          const G4Node *first = run(in, colour_, a0_, &a1);
          if (first->kind != G4_TERMINATING) {
            stop = first->kind == G4_END_OF_STREAM ? "eof" : "unknown";
            break;
          }
          fill(a1, static_cast<uint8_t>(255 - colour_));
          a0_ = a1;
          colour_ = static_cast<uint8_t>(255 - colour_);
          const G4Node *second = run(in, colour_, a1, &a2);
          if (second->kind != G4_TERMINATING) {
            stop = second->kind == G4_END_OF_STREAM ? "eof" : "unknown";
            break;
          }
          fill(a2, static_cast<uint8_t>(255 - colour_));
          a0_ = a2;
          colour_ = static_cast<uint8_t>(255 - colour_);
          break;
        }
        case G4_VERTICAL: {
          int a1 = b1() + static_cast<int16_t>(leaf->value);
          // Damaged data can put a1 before a0 or before the first pixel.
          if (a1 < a0_ || a1 < 1) {
            stop = "unknown";
            break;
          }
          a1 = std::min(a1, width_ + 1);
          uint8_t next = static_cast<uint8_t>(255 - colour_);
          fill(a1, next);
          a0_ = a1;
          colour_ = next;
          break;
        }
        case G4_END_OF_BLOCK:
          break;
        case G4_EXTENSION:
          stop = "uncompressed";
          break;
        case G4_END_OF_STREAM:
          stop = "eof";
          break;
        default:
          stop = "unknown";
          break;
      }
      if (leaf->kind == G4_END_OF_BLOCK || stop) {
        if (stop) ERRreport<4207>(nullptr, stop, firstLine + done);
        if (a0_ > 0) {
          // The partial line: what was decoded, the rest white.
          std::memset(cod_ + a0_ + 1, 0, static_cast<size_t>(width_ - std::min(a0_, width_)));
          pack(row);
        }
        return done;
      }
      if (a0_ > width_) {
        pack(row);
        row += rows.step;
        done++;
        std::swap(ref_, cod_);
        refBlack_ = codBlack_;
        codBlack_ = false;
        setSentinels(ref_, width_);
        a0_ = 0;
        colour_ = 0;
      }
    }
    return done;
  }

 private:
  int width_;
  const G4Node *roots_[3] = {trees().root(0), trees().root(1), trees().root(2)};
  const G4Hop *hops_[3] = {trees().hops(0), trees().hops(1), trees().hops(2)};
  Lines store_;
  uint8_t *ref_, *cod_;
  int a0_ = 0;
  uint8_t colour_ = 0;
  // Whether the reference and the coding line hold a black pixel.
  bool refBlack_ = false, codBlack_ = false;
};

//----- encoder

class BitWriter {
 public:
  explicit BitWriter(FILE *stream) : stream_(stream) {}
  void put(const char *code) {
    for (const char *p = code; *p; p++) {
      if (*p == '1') byte_ = static_cast<uint8_t>(byte_ | mask_);
      mask_ >>= 1;
      if (!mask_) {
        buf_[used_++] = byte_;
        byte_ = 0;
        mask_ = 0x80;
        if (used_ == sizeof buf_) drain();
      }
    }
  }
  // A run in the colour's codes: make-up codes for the multiples of 64,
  // then the terminating code for the rest.
  void run(int length, bool black) {
    const char *const *makeUp = black ? kBlackMakeUp : kWhiteMakeUp;
    const char *const *terms = black ? kBlackTerm : kWhiteTerm;
    const char *term = terms[length % 64];
    for (int k = length / 64; k > 0;) {
      if (k < 41) {
        put(makeUp[k]);
        break;
      }
      put(makeUp[40]);
      k -= 40;
    }
    put(term);
  }
  bool flush() {
    if (mask_ != 0x80) {
      buf_[used_++] = byte_;
      byte_ = 0;
      mask_ = 0x80;
    }
    drain();
    return ok_ && fflush(stream_) == 0;
  }

 private:
  void drain() {
    if (used_ && fwrite(buf_, 1, used_, stream_) != used_) ok_ = false;
    used_ = 0;
  }
  FILE *stream_;
  uint8_t buf_[512];
  size_t used_ = 0;
  uint8_t byte_ = 0, mask_ = 0x80;
  bool ok_ = true;
};

}  // namespace

const G4Node *_IMGg4Tree(int which) { return trees().root(which); }

int _IMGg4CountLeaves(const G4Node *root, FILE *out) {
  int count = 0;
  std::vector<const G4Node *> todo{root};
  while (!todo.empty()) {
    const G4Node *n = todo.back();
    todo.pop_back();
    if (n->kind != G4_INTERIOR) {
      count++;
      continue;
    }
    for (const G4Node *c : n->child)
      if (c) todo.push_back(c);
  }
  if (out) fprintf(out, "leaves: %d\n", count);
  return count;
}

int _IMGg4DecodeRows(FILE *stream, long limit, const G4Rows &rows, int width, int lines,
                     int firstLine) {
  if (!stream || width < 1 || width > G4_MAX_WIDTH || lines < 0) return -1;
  lines = std::min(lines, rows.rows);
  if (lines == 0) return 0;
  Lines store = twoLines(width);
  if (!store) return -1;
  Decoder decoder(width, std::move(store));
  BitReader in(stream, limit);
  return decoder.decode(in, rows, lines, firstLine);
}

int _IMGg4Decode(RasterImage *image, FILE *stream, int firstRow, int lines, long limit) {
  if (!image || !image->pixels || firstRow < 0 || firstRow >= image->height) return 0;
  const int64_t stride = _IMGrowStride(image, IMG_KIND_G4);
  const bool up = image->padCode == IMG_PAD_BOTTOM_UP;
  G4Rows rows{_IMGrowAt(image, firstRow, stride, true), up ? -stride : stride,
              image->height - firstRow};
  return _IMGg4DecodeRows(stream, limit, rows, image->width, lines, firstRow + 1);
}

int _IMGg4EncodeRows(FILE *stream, const uint8_t *first, long step, int width, int height) {
  if (!stream || width < 1 || width > G4_MAX_WIDTH || height < 0) return -1;
  Lines store = twoLines(width);
  if (!store) return -1;
  BitWriter writer(stream);
  BitWriter *out = &writer;
  uint8_t *ref = store.get();
  uint8_t *cod = ref + lineBytes(width);
  setSentinels(ref, width);
  const uint8_t *row = first;
  for (int y = 0; y < height; y++, row += step) {
    unpackRow(row, width, cod);
    setSentinels(cod, width);
    int a0 = 0;
    uint8_t colour = 0;
    while (a0 <= width) {
      int a1 = std::min(nextChange(cod, a0), width + 1);
      int b1 = findB1(ref, a0, colour, width);
      int b2 = std::min(nextChange(ref, b1), width + 1);
      if (b2 < a1) {
        out->put(kPass);
        a0 = b2;
      } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
        out->put(kVertical[a1 - b1 + 3]);
        a0 = a1;
        colour = static_cast<uint8_t>(255 - colour);
      } else {
        int a2 = std::min(nextChange(cod, a1), width + 1);
        out->put(kHorizontal);
        out->run(a1 - a0 - (a0 == 0 ? 1 : 0), colour != 0);
        out->run(a2 - a1, colour == 0);
        a0 = a2;
      }
    }
    std::swap(ref, cod);
  }
  out->put(kEndOfBlock);
  return out->flush() ? 0 : -1;
}
