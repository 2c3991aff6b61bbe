/*
** image_g4.cpp
** The Group 4 codec of the image library: code texts, decode trees and
** tables, the decoder over lists of changing elements and the encoder over
** byte-per-pixel lines.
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

//----- decode trees and tables

const G4Node kNoCode = {{nullptr, nullptr}, 0, G4_NO_CODE, 0};
const G4Node kEndOfStream = {{nullptr, nullptr}, 0, G4_END_OF_STREAM, 0};

// Codes are looked up a whole prefix at a time in flat tables: every
// pattern of kRunBits[colour] or kModeBits bits maps to the code it starts
// with. Patterns that start no code within those bits, or that the tables
// do not hold (end of block, the extension, damaged bits), say so, and the
// tree is walked bit by bit instead.
constexpr int kWhiteBits = 12, kBlackBits = 13, kModeBits = 7;

// A run table entry: the run length times 16 plus the length of the code
// (2 to 13 bits); 0 sends the lookup to the tree. Terminating codes are
// the runs below 64, make-up codes the others.
using RunEntry = uint16_t;

struct ModeEntry {
  int8_t kind;    // G4_PASS, G4_HORIZONTAL or G4_VERTICAL; 0: walk the tree
  int8_t offset;  // a1 - b1 for vertical codes
  uint8_t bits;
  uint8_t unused;
};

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
    makeRunTable(&roots_[0], kWhiteBits, white_);
    makeRunTable(&roots_[1], kBlackBits, black_);
    for (unsigned pattern = 0; pattern < (1u << kModeBits); pattern++) {
      int depth;
      const Node *n = leafOf(&roots_[2], pattern, kModeBits, &depth);
      ModeEntry e{0, 0, 0, 0};
      if (n->kind == G4_PASS || n->kind == G4_HORIZONTAL || n->kind == G4_VERTICAL)
        e = {n->kind, static_cast<int8_t>(static_cast<int16_t>(n->value)), static_cast<uint8_t>(depth), 0};
      mode_[pattern] = e;
    }
  }
  const G4Node *root(int which) const { return &roots_[which]; }
  const RunEntry *runTable(int colour) const { return colour ? black_ : white_; }
  const ModeEntry *modeTable() const { return mode_; }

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
  // The walk of a bits-bit pattern from the root: the leaf, the fixed
  // no-code node or the interior node it ends on, and the bits used.
  static const Node *leafOf(const Node *root, unsigned pattern, int bits, int *depth) {
    const Node *n = root;
    int used = 0;
    while (n->kind == G4_INTERIOR && used < bits) {
      const Node *c = n->child[(pattern >> (bits - 1 - used)) & 1];
      used++;
      n = c ? c : &kNoCode;
    }
    *depth = used;
    return n;
  }
  static void makeRunTable(const Node *root, int bits, RunEntry *table) {
    for (unsigned pattern = 0; pattern < (1u << bits); pattern++) {
      int depth;
      const Node *n = leafOf(root, pattern, bits, &depth);
      table[pattern] = n->kind == G4_TERMINATING || n->kind == G4_MAKE_UP
                           ? static_cast<RunEntry>(n->value << 4 | depth)
                           : 0;
    }
  }
  RunEntry white_[1 << kWhiteBits];
  RunEntry black_[1 << kBlackBits];
  ModeEntry mode_[1 << kModeBits];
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

// The bits not yet used sit at the top of a 64-bit word, most significant
// bit of each byte first; below the count the word holds zeros or the
// data's own next bits, so a look at more bits than are left sees zeros.
class BitReader {
 public:
  BitReader(FILE *stream, long limit) : stream_(stream), left_(limit) {}

  // At least 57 bits ready, unless the data end first.
  void ensure() {
    if (count_ >= 32) return;
    if (end_ - pos_ >= 8) {
      uint64_t v;
      std::memcpy(&v, buf_ + pos_, 8);
      if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
      bits_ |= v >> count_;
      const int bytes = (63 - count_) >> 3;
      pos_ += static_cast<size_t>(bytes);
      count_ += 8 * bytes;
      return;
    }
    while (count_ <= 56) {
      if (pos_ == end_ && !load()) return;
      bits_ |= uint64_t(buf_[pos_++]) << (56 - count_);
      count_ += 8;
    }
  }
  // The next n bits (1 to 32), zeros past the end of the data; ensure
  // first.
  unsigned peek(int n) const { return static_cast<unsigned>(bits_ >> (64 - n)); }
  int count() const { return count_; }
  void skip(int n) {
    bits_ <<= n;
    count_ -= n;
  }

  // Walks a tree to a leaf one bit at a time.
  const G4Node *walk(const G4Node *root) {
    const G4Node *n = root;
    while (n->kind == G4_INTERIOR) {
      if (count_ == 0) {
        ensure();
        if (count_ == 0) return &kEndOfStream;
      }
      n = n->child[bits_ >> 63];
      skip(1);
      if (!n) return &kNoCode;
    }
    return n;
  }

 private:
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

//----- byte-per-pixel lines (the encoder)

constexpr int kSentinels = 12;
constexpr int kSlack = 48;
// Bytes of one line: the imaginary pixel, the pixels, sentinels, slack.
size_t lineBytes(int width) { return static_cast<size_t>(width) + 1 + kSentinels + kSlack; }

#if !defined(__SSE2__)
uint64_t load8(const uint8_t *p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}
#endif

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

void unpackRow(const uint8_t *row, int width, uint8_t *line) {
  for (int x = 0; x < width; x++) line[x + 1] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
}

// Two lines from the library's allocator, zeroed; null when memory runs out.
struct LinesDeleter {
  void operator()(uint8_t *p) const { _IMGfree(p); }
};
using Lines = std::unique_ptr<uint8_t, LinesDeleter>;
Lines twoLines(int width) { return Lines(static_cast<uint8_t *>(_IMGalloc(2 * lineBytes(width)))); }

//----- decoder

// The decoder keeps its two lines as their changing elements rather than
// as bytes: the positions, rising, where a pixel differs from the one
// before it (pixel 0 being white), so the first is white to black and
// they alternate. Each line's list ends with width + 1 three times, the
// sentinels that make changing elements exist past the end of the line:
// b1 and b2 are looked up, not scanned for, and a0 only moves forward
// within a line, so the place of the first changing element after a0
// only moves forward too.

// Room for the changing elements of one line and its sentinels.
size_t changeSlots(int width) { return static_cast<size_t>(width) + 4; }

// A row is put together in 64-bit words, the first pixel in the most
// significant bit, then stored bytewise.
size_t rowWords(int width) { return (static_cast<size_t>(width) + 63) / 64; }

// The store of a decoder: two lists of changing elements and a row.
size_t decoderBytes(int width) {
  return 2 * changeSlots(width) * sizeof(int32_t) + rowWords(width) * sizeof(uint64_t);
}

// Sets the bits of pixels [from, to) (from 0, from below to).
inline void setRun(uint64_t *words, int from, int to) {
  const int first = from >> 6, last = (to - 1) >> 6;
  const uint64_t head = ~0ull >> (from & 63);
  const uint64_t tail = ~0ull << (63 - ((to - 1) & 63));
  if (first == last) {
    words[first] |= head & tail;
    return;
  }
  words[first] |= head;
  for (int i = first + 1; i < last; i++) words[i] = ~0ull;
  words[last] = tail;
}

class Decoder {
 public:
  // store: decoderBytes(width) bytes, aligned for 64-bit words.
  Decoder(int width, void *store)
      : width_(width),
        words_(static_cast<uint64_t *>(store)),
        ref_(reinterpret_cast<int32_t *>(words_ + rowWords(width))),
        cod_(ref_ + changeSlots(width)) {
    // The first reference line is white.
    endLine(ref_, 0);
  }

  // Decodes lines into rows; see _IMGg4DecodeRows.
  int decode(BitReader &in, const G4Rows &rows, int lines, int firstLine) {
    const ModeEntry *modes = trees().modeTable();
    const G4Node *modeRoot = trees().root(2);
    const int end = width_ + 1;
    uint8_t *row = rows.first;
    int done = 0;
    int a0 = 0;
    int black = 0;      // a0's colour
    int n = 0;          // changing elements of the coding line so far
    const int32_t *b = ref_;  // the first changing element of the reference line after a0
    while (done < lines) {
      int kind, offset = 0;
      in.ensure();
      const ModeEntry m = modes[in.peek(kModeBits)];
      if (m.kind && m.bits <= in.count()) {
        in.skip(m.bits);
        kind = m.kind;
        offset = m.offset;
      } else {
        const G4Node *leaf = in.walk(modeRoot);
        kind = leaf->kind;
        offset = static_cast<int16_t>(leaf->value);
      }
      const char *stop = nullptr;
      if (kind == G4_VERTICAL) {
        // The commonest code, taken before the others.
        while (*b <= a0) b++;
        const int32_t *b1 = b + (((b - ref_) & 1) ^ black);
        int a1 = *b1 + offset;
        // Damaged data can put a1 before a0 or before the first pixel.
        if (a1 < std::max(a0, 1)) {
          stop = "unknown";
        } else {
          a1 = std::min(a1, end);
          change(a0, a1, n);
          a0 = a1;
          black ^= 1;
        }
      } else switch (kind) {
        case G4_PASS: {
          while (*b <= a0) b++;
          // b1 of the colour opposite to a0's: even places go to black.
          const int32_t *b1 = b + (((b - ref_) & 1) ^ black);
          a0 = b1[1];
          break;
        }
        case G4_HORIZONTAL: {
          int a1, a2;
          if (!run(in, black, a0, &a1, &stop)) break;
          change(a0, a1, n);
          a0 = a1;
          black ^= 1;
          if (!run(in, black, a1, &a2, &stop)) break;
          change(a0, a2, n);
          a0 = a2;
          black ^= 1;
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
      if (kind == G4_END_OF_BLOCK || stop) {
        if (stop) ERRreport<4207>(nullptr, stop, firstLine + done);
        // The partial line: what was decoded, the rest white.
        if (a0 > 0) pack(row, n, std::min(a0, width_));
        return done;
      }
      if (a0 > width_) {
        pack(row, n, width_);
        row += rows.step;
        done++;
        std::swap(ref_, cod_);
        endLine(ref_, n);
        b = ref_;
        n = 0;
        a0 = 0;
        black = 0;
      }
    }
    return done;
  }

 private:
  // Reads one run in the codes of the colour given, from a0 = from; the
  // end a1 is saturated at width + 1 (a run from 0 ends one further).
  // False when a code other than a run code came, with why in stop.
  bool run(BitReader &in, int black, int from, int *to, const char **stop) {
    const RunEntry *table = trees().runTable(black);
    const int bits = black ? kBlackBits : kWhiteBits;
    long length = from == 0 ? 1 : 0;
    for (;;) {
      in.ensure();
      RunEntry e = table[in.peek(bits)];
      int value;
      if ((e & 15) && (e & 15) <= in.count()) {
        in.skip(e & 15);
        value = e >> 4;
      } else {
        const G4Node *leaf = in.walk(trees().root(black));
        if (leaf->kind != G4_TERMINATING && leaf->kind != G4_MAKE_UP) {
          *stop = leaf->kind == G4_END_OF_STREAM ? "eof" : "unknown";
          return false;
        }
        value = leaf->value;
      }
      if (value >= 64) {
        length = std::min<long>(length + value, width_ + 1L);
        continue;
      }
      *to = static_cast<int>(std::min<long>(from + length + value, width_ + 1L));
      return true;
    }
  }

  // Pixels after a0 up to a1 take a0's colour and pixel a1 the other one:
  // a changing element at a1, or, when a1 is a0 itself, pixel a0 turns.
  // Positions past the width are not pixels.
  void change(int a0, int a1, int &n) const {
    if (a1 > width_) return;
    if (a1 == a0 && n > 0 && cod_[n - 1] == a0) n--;
    else cod_[n++] = a1;
  }

  // A line's list ends with its sentinels.
  void endLine(int32_t *line, int n) const { line[n] = line[n + 1] = line[n + 2] = width_ + 1; }

  // The coding line's n changing elements into a row; a black run open
  // after the last ends before pixel last (from 0).
  void pack(uint8_t *row, int n, int last) const {
    const size_t count = rowWords(width_);
    std::memset(words_, 0, count * sizeof(uint64_t));
    int i = 0;
    for (; i + 1 < n; i += 2) setRun(words_, cod_[i] - 1, cod_[i + 1] - 1);
    if (i < n && cod_[i] - 1 < last) setRun(words_, cod_[i] - 1, last);
    const size_t bytes = static_cast<size_t>(width_ + 7) / 8;
    size_t k = 0;
    for (; 8 * k + 8 <= bytes; k++) {
      uint64_t w = words_[k];
      if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
      std::memcpy(row + 8 * k, &w, 8);
    }
    for (size_t j = 8 * k; j < bytes; j++) row[j] = static_cast<uint8_t>(words_[k] >> (56 - 8 * (j - 8 * k)));
  }

  int width_;
  uint64_t *words_;
  int32_t *ref_, *cod_;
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
  Lines store(static_cast<uint8_t *>(_IMGalloc(decoderBytes(width))));
  if (!store) return -1;
  Decoder decoder(width, store.get());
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
