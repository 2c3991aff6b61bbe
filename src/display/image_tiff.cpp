/*
** image_tiff.cpp
** TIFF reader of the image library: the first image file directory, strips
** uncompressed, PackBits, LZW and Group 4, colour maps, grey ramps and the
** indexing of RGB samples.
**
** Every row the strips write is clipped to the image: rows per strip are
** clamped to the height, a strip starts at its own first image row, and a
** row outside 0 to height - 1 is never touched, whatever the file says.
*/
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "err.h"
#include "falloc.h"
#include "hash.h"
#include "image.h"
#include "image.msg"
#include "imageP.h"
#include "image_g4.h"

namespace {

//----- tags

constexpr uint32_t kNoValue = 0xFFFFFFFFu;

struct KnownTag {
  uint16_t number;
  uint16_t type;
  uint32_t value;
  const char *name;
};

const KnownTag kKnownTags[] = {
    {254, 4, 0, "NewSubfileType"},
    {255, 3, kNoValue, "SubfileType"},
    {256, 4, kNoValue, "ImageWidth"},
    {257, 4, kNoValue, "ImageLength"},
    {258, 3, 1, "BitsPerSample"},
    {259, 3, 1, "Compression"},
    {262, 3, kNoValue, "PhotometricInterpretation"},
    {263, 3, 1, "Threshholding"},
    {264, 3, kNoValue, "CellWidth"},
    {265, 3, kNoValue, "CellLength"},
    {266, 3, 1, "FillOrder"},
    {269, 2, 0, "DocumentName"},
    {270, 2, 0, "ImageDescription"},
    {271, 2, 0, "Make"},
    {272, 2, 0, "Model"},
    {273, 4, kNoValue, "StripOffsets"},
    {274, 3, 1, "Orientation"},
    {277, 3, 1, "SamplesPerPixel"},
    {278, 4, kNoValue, "RowsPerStrip"},
    {279, 4, kNoValue, "StripByteCounts"},
    {280, 3, 0, "MinSampleValue"},
    {281, 3, kNoValue, "MaxSampleValue"},
    {282, 5, kNoValue, "XResolution"},
    {283, 5, kNoValue, "YResolution"},
    {284, 3, 1, "PlanarConfiguration"},
    {285, 2, 0, "PageName"},
    {286, 5, kNoValue, "XPosition"},
    {287, 5, kNoValue, "YPosition"},
    {288, 4, 0, "FreeOffsets"},
    {289, 4, kNoValue, "FreeByteCounts"},
    {290, 3, 2, "GrayResponseUnit"},
    {291, 3, 0, "GrayResponseCurve"},
    {292, 4, 0, "Group3Options"},
    {293, 4, 0, "Group4Options"},
    {296, 3, 2, "ResolutionUnit"},
    {297, 3, 0, "PageNumber"},
    {301, 3, 0, "ColorResponseCurves"},
    {305, 2, 0, "Software"},
    {306, 2, 0, "DateTime"},
    {315, 2, 0, "Artist"},
    {316, 2, 0, "HostComputer"},
    {317, 3, 1, "Predictor"},
    {318, 5, 0, "WhitePoint"},
    {319, 5, 0, "PrimaryChromaticities"},
    {320, 3, 0, "ColorMap"},
};

enum : uint16_t {
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kStripOffsets = 273,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kColorMap = 320,
};

enum { kNone = 1, kGroup3 = 3, kGroup4 = 4, kLzw = 5, kPackBits = 32773 };

struct TiffTag {
  uint16_t number;
  uint16_t type;
  uint32_t count;  // 0 when the file has no entry for the tag
  uint32_t value;
  std::vector<uint32_t> list;  // for counts of 2 and more
  const char *name;
};

// The tags of the file being read: one list for the whole library, built
// by the header reader and dropped by the pixel reader.
std::vector<TiffTag> tags;
bool littleEndian = false;

TiffTag *_IMGfindTag(uint16_t number) {
  for (TiffTag &t : tags)
    if (t.number == number) return &t;
  return nullptr;
}

bool present(uint16_t number) {
  const TiffTag *t = _IMGfindTag(number);
  return t && t->count > 0;
}

// The i-th number of a tag: its value for one number, else from the list.
uint32_t tagNumber(const TiffTag &t, size_t i) {
  if (t.count == 1) return i == 0 ? t.value : 0;
  return i < t.list.size() ? t.list[i] : 0;
}

//----- file numbers

uint16_t get16(const uint8_t *p) {
  return littleEndian ? static_cast<uint16_t>(p[0] | p[1] << 8)
                      : static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t get32(const uint8_t *p) {
  return littleEndian ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                            uint32_t(p[3]) << 24
                      : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 |
                            uint32_t(p[3]);
}

long fileSize(FILE *stream) {
  long here = std::ftell(stream);
  if (std::fseek(stream, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(stream);
  std::fseek(stream, here, SEEK_SET);
  return size;
}

bool seekTo(FILE *stream, uint32_t offset) {
  return std::fseek(stream, static_cast<long>(offset), SEEK_SET) == 0;
}

// Reads count numbers of size bytes (2 or 4) at offset into list; a list
// that runs past the end of the file keeps the numbers the file holds.
bool readList(FILE *stream, long size, uint32_t offset, uint32_t count, int bytes,
              std::vector<uint32_t> &list) {
  int64_t room = size < 0 ? 0 : (int64_t(size) - offset) / bytes;
  int64_t n = std::clamp<int64_t>(room, 0, count);
  std::vector<uint8_t> raw;
  try {
    raw.resize(static_cast<size_t>(n * bytes));
    list.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc &) {
    return false;
  }
  if (n && (!seekTo(stream, offset) || _IMGreadBytes(stream, raw.data(), raw.size()) != raw.size())) {
    list.clear();
    return true;
  }
  for (int64_t i = 0; i < n; i++)
    list[static_cast<size_t>(i)] = bytes == 2 ? get16(&raw[static_cast<size_t>(i * 2)])
                                              : get32(&raw[static_cast<size_t>(i * 4)]);
  return true;
}

// Stores one directory entry in the record of its tag. False when a list
// cannot be allocated.
bool _IMGsetTag(FILE *stream, long size, const uint8_t *entry) {
  TiffTag *t = _IMGfindTag(get16(entry));
  if (!t) return true;
  const uint16_t type = get16(entry + 2);
  uint32_t count = get32(entry + 4);
  const uint8_t *field = entry + 8;
  uint32_t value = get32(field);
  std::vector<uint32_t> list;
  if (type == 3) {
    if (count == 1) {
      // The first 16 bits in file order, whatever the byte order.
      value = get16(field);
    } else if (count == 2) {
      list = {get16(field), get16(field + 2)};
    } else if (count > 2) {
      if (!readList(stream, size, value, count, 2, list)) return false;
      count = static_cast<uint32_t>(list.size());
    }
  } else if (type == 4 && count >= 2) {
    if (!readList(stream, size, value, count, 4, list)) return false;
    count = static_cast<uint32_t>(list.size());
  }
  // A list's value is its first number.
  if (!list.empty()) value = list[0];
  t->type = type;
  t->count = count;
  t->value = value;
  t->list = std::move(list);
  return true;
}

//----- strips

// Where a strip's rows go: rows of rowBytes at the stride, row y of the
// image at its place for the buffer's order; nothing outside 0 to rows - 1.
struct Target {
  uint8_t *base;
  int64_t stride;
  int64_t rowBytes;
  int64_t rows;
  bool up;
  uint8_t *row(int64_t y) const { return base + (up ? rows - 1 - y : y) * stride; }
};

struct ArenaDeleter {
  void operator()(FallocArena *a) const { FALLOCdestroy(a); }
};
using Arena = std::unique_ptr<FallocArena, ArenaDeleter>;

// A strip's bytes, at most count of them and never past the end of the
// file; null when nothing can be read.
uint8_t *readStrip(FallocArena *arena, FILE *stream, long size, uint32_t offset, uint32_t count,
                   size_t *got) {
  *got = 0;
  if (size < 0 || offset >= static_cast<unsigned long>(size)) return nullptr;
  size_t n = std::min<size_t>(count, static_cast<size_t>(size - static_cast<long>(offset)));
  if (n == 0 || !seekTo(stream, offset)) return nullptr;
  auto *data = static_cast<uint8_t *>(FALLOCalloc(arena, n, 0));
  if (!data) return nullptr;
  *got = _IMGreadBytes(stream, data, n);
  return data;
}

// Output of a strip decoder: bytes fill rows first to last of the target
// and stop at the end of the last one.
class RowWriter {
 public:
  RowWriter(const Target &t, int64_t first, int64_t rows)
      : t_(t), y_(first), end_(std::min(first + rows, t.rows)) {
    if (y_ < end_) p_ = t_.row(y_);
  }
  int64_t room() const { return y_ >= end_ ? 0 : (end_ - y_) * t_.rowBytes - x_; }
  void put(const uint8_t *src, int64_t n) {
    while (n > 0 && y_ < end_) {
      int64_t k = std::min(n, t_.rowBytes - x_);
      std::memcpy(p_ + x_, src, static_cast<size_t>(k));
      advance(k);
      src += k;
      n -= k;
    }
  }
  void repeat(uint8_t v, int64_t n) {
    while (n > 0 && y_ < end_) {
      int64_t k = std::min(n, t_.rowBytes - x_);
      std::memset(p_ + x_, v, static_cast<size_t>(k));
      advance(k);
      n -= k;
    }
  }

 private:
  void advance(int64_t k) {
    x_ += k;
    if (x_ == t_.rowBytes) {
      x_ = 0;
      if (++y_ < end_) p_ = t_.row(y_);
    }
  }
  const Target &t_;
  int64_t y_, end_, x_ = 0;
  uint8_t *p_ = nullptr;
};

// One PackBits strip of count bytes into rows first to first + rows - 1.
void _IMGpackBits(FallocArena *arena, FILE *stream, long size, uint32_t offset, uint32_t count,
                  const Target &t, int64_t first, int64_t rows) {
  size_t n = 0;
  const uint8_t *in = readStrip(arena, stream, size, offset, count, &n);
  RowWriter out(t, first, rows);
  size_t i = 0;
  while (i < n && out.room() > 0) {
    int code = static_cast<int8_t>(in[i++]);
    if (code == -128) continue;
    if (code >= 0) {
      int64_t len = code + 1;
      if (i + static_cast<size_t>(len) > n) break;  // never past the strip's data
      if (len <= out.room()) out.put(in + i, len);
      i += static_cast<size_t>(len);
    } else {
      if (i >= n) break;
      int64_t len = 1 - code;
      if (len <= out.room()) out.repeat(in[i], len);
      i++;
    }
  }
}

// One LZW strip: codes most significant bit first, widths 9 to 12 that
// grow when the next free code reaches 511, 1023 and 2047.
void _IMGlzwStrip(FallocArena *arena, FILE *stream, long size, uint32_t offset, uint32_t count,
                  const Target &t, int64_t first, int64_t rows) {
  constexpr int kClear = 256, kEnd = 257, kFirstFree = 258, kTable = 4096;
  size_t n = 0;
  const uint8_t *in = readStrip(arena, stream, size, offset, count, &n);
  if (!in) return;
  rows = std::min(rows, t.rows - first);
  if (rows <= 0) return;
  // The strip decodes into one run of bytes: straight into the image when
  // its rows follow one another without padding, else into scratch.
  const int64_t want = rows * t.rowBytes;
  const bool direct = !t.up && t.stride == t.rowBytes;
  // The string of every code above 257 has been written before: the table
  // keeps where it starts in the strip's output and its length, and a
  // string is copied from there.
  struct Entry {
    uint32_t at;
    uint32_t length;
  };
  auto *table = static_cast<Entry *>(FALLOCalloc(arena, kTable * sizeof(Entry), 0));
  uint8_t *out = direct ? t.row(first)
                        : static_cast<uint8_t *>(FALLOCalloc(arena, static_cast<size_t>(want), 1));
  if (!table || !out) return;
  uint8_t *o = out;
  uint8_t *const e = out + want;

  uint64_t acc = 0;
  int have = 0;
  size_t pos = 0;
  int width = 9, next = kFirstFree;
  // The next code, or -1 at the end of the data.
  auto nextCode = [&]() -> int {
    if (have < width) {
      while (have <= 56 && pos < n) {
        acc = acc << 8 | in[pos++];
        have += 8;
      }
      if (have < width) return -1;
    }
    have -= width;
    return static_cast<int>((acc >> have) & ((1u << width) - 1));
  };
  // A strip that does not begin with a clear code is read as if it did.
  int code = nextCode();
  bool afterClear = true;
  uint32_t prevAt = 0, prevLength = 0;  // the previous code's output
  while (code >= 0 && code != kEnd && o < e) {
    if (code == kClear || afterClear) {
      if (code == kClear) {
        width = 9;
        next = kFirstFree;
        code = nextCode();
        if (code == kClear) continue;
      }
      // After a clear code comes a single byte.
      if (code < 0 || code >= 256) break;
      prevAt = static_cast<uint32_t>(o - out);
      prevLength = 1;
      *o++ = static_cast<uint8_t>(code);
      afterClear = false;
      code = nextCode();
      continue;
    }
    const uint32_t at = static_cast<uint32_t>(o - out);
    int64_t len;
    // Short strings away from the end are read as sixteen bytes, then
    // written; what lies past the string is overwritten by those after it.
    auto copy16 = [&](uint32_t from) {
      uint64_t w[2];
      std::memcpy(w, out + from, 16);
      std::memcpy(o, w, 16);
    };
    if (code < 256) {
      *o = static_cast<uint8_t>(code);
      len = 1;
    } else if (code < next) {
      // A string written before, whole.
      len = table[code].length;
      if (len <= 16 && e - o >= 16) {
        copy16(table[code].at);
      } else {
        const int64_t fit = std::min<int64_t>(len, e - o);
        std::memcpy(o, out + table[code].at, static_cast<size_t>(fit));
        if (fit < len) {
          o = e;
          break;
        }
      }
    } else {
      // At or beyond the next free code (taken as it): the previous
      // string and its own first byte, right after that string.
      len = prevLength + 1;
      if (len <= 16 && e - o >= 16) {
        copy16(prevAt);
      } else {
        const int64_t fit = std::min<int64_t>(prevLength, e - o);
        std::memcpy(o, out + prevAt, static_cast<size_t>(fit));
        if (o + len > e) {
          o = e;
          break;
        }
      }
      o[prevLength] = out[prevAt];
    }
    o += len;
    if (next < kTable) {
      // The previous string and this one's first byte, which follows it.
      table[next] = {prevAt, prevLength + 1};
      next++;
      if (next + 1 == (1 << width)) {
        if (width < 12) {
          width++;
        } else {
          // Writers send a clear code before this; without one the table
          // starts over.
          width = 9;
          next = kFirstFree;
        }
      }
    }
    prevAt = at;
    prevLength = static_cast<uint32_t>(len);
    code = nextCode();
  }
  // A strip that ends early keeps nothing of the last copy's overshoot.
  if (o < e) std::memset(o, 0, static_cast<size_t>(std::min<int64_t>(16, e - o)));
  if (!direct) {
    RowWriter rowsOut(t, first, rows);
    rowsOut.put(out, o - out);
  }
}

// Colour-table index of an RGB triple; new colours take the next entry
// while there is room, the rest entry 0.
class ColourIndex {
 public:
  explicit ColourIndex(RasterImage *image) : image_(image), table_(HSHnew(64)) {}
  ~ColourIndex() { HSHdestroy(table_); }
  bool ok() const { return table_ && image_->colorTable; }
  bool overflowed() const { return overflow_; }
  uint8_t of(uint8_t r, uint8_t g, uint8_t b) {
    intptr_t key = intptr_t(r) << 16 | intptr_t(g) << 8 | b;
    if (key == lastKey_) return lastIndex_;
    intptr_t found = HSHget(table_, key);
    int index = 0;
    if (found) {
      index = static_cast<int>(found - 1);
    } else if (image_->usedCount < std::min(image_->colorCount, _IMGpowerOfTwo(image_->bitsPerPixel)) &&
               HSHput(table_, key, image_->usedCount + 1) >= 0) {
      index = image_->usedCount++;
      image_->colorTable[index] = {r, g, b, 1};
    } else {
      overflow_ = true;
    }
    lastKey_ = key;
    lastIndex_ = static_cast<uint8_t>(index);
    return lastIndex_;
  }

 private:
  RasterImage *image_;
  HashTable *table_;
  intptr_t lastKey_ = -1;
  uint8_t lastIndex_ = 0;
  bool overflow_ = false;
};

// Decoded RGB rows (3 x width bytes each, top row first) into indices.
void _IMGindexRGBBuffer(RasterImage *image, const uint8_t *buffer) {
  ColourIndex index(image);
  if (!index.ok()) return;
  const int64_t stride = _IMGrowStride(image, IMG_KIND_TIFF);
  for (int64_t y = 0; y < image->height; y++) {
    const uint8_t *p = buffer + y * 3 * int64_t(image->width);
    uint8_t *out = _IMGrowAt(image, y, stride, true);
    for (int64_t x = 0; x < image->width; x++, p += 3) out[x] = index.of(p[0], p[1], p[2]);
  }
  // More colours than entries: said once, not silently.
  if (index.overflowed()) ERRreport<4200>(nullptr);
}

void _IMGtiffStrips(RasterImage *image, FILE *stream) {
  const long size = fileSize(stream);
  const TiffTag *offsets = _IMGfindTag(kStripOffsets);
  const TiffTag *counts = _IMGfindTag(kStripByteCounts);
  const int64_t strips = image->stripCount;
  const int64_t rps = image->rowsPerStrip;
  const int64_t rowBytes = _IMGrowBytes(image, IMG_KIND_TIFF);
  const int64_t stride = _IMGrowStride(image, IMG_KIND_TIFF);
  const int compression = image->compression;
  const bool rgb = image->photometric == 2;
  if (!offsets || strips < 1 || rps < 1 || rowBytes < 1) return;
  // RGB samples are indexed to a byte a pixel: with fewer than 8 bits per
  // sample the rows have no room for the indices, and stay unfilled.
  if (rgb && image->bitsPerPixel != 8) return;

  // Byte counts from the file, except for a single uncompressed strip;
  // otherwise whole strips of rows.
  const bool fileCounts = counts && counts->count > 0 && !(strips == 1 && compression == kNone);
  auto byteCount = [&](int64_t k) -> uint32_t {
    if (fileCounts && static_cast<uint64_t>(k) < counts->count) return tagNumber(*counts, static_cast<size_t>(k));
    int64_t rows = rps;
    if (k == strips - 1 && image->height % rps) rows = image->height % rps;
    return static_cast<uint32_t>(std::min<int64_t>(rows * stride, 0xFFFFFFFF));
  };

  if (rgb && compression == kNone) {
    if (seekTo(stream, tagNumber(*offsets, 0))) {
      image->usedCount = 0;
      (void)_IMGreadRGBRows(image, stream);
    }
    return;
  }

  // Compressed RGB decodes into scratch rows of 3 x width bytes, top row
  // first; everything else straight into the image.
  struct ScratchDeleter {
    void operator()(uint8_t *p) const { _IMGfree(p); }
  };
  std::unique_ptr<uint8_t, ScratchDeleter> scratch;
  Target t{image->pixels, stride, rowBytes, image->height, image->padCode == IMG_PAD_BOTTOM_UP};
  if (rgb) {
    scratch.reset(static_cast<uint8_t *>(
        _IMGalloc(static_cast<size_t>(image->height) * 3 * static_cast<size_t>(image->width))));
    if (!scratch) return;
    t = Target{scratch.get(), 3 * int64_t(image->width), 3 * int64_t(image->width), image->height,
               false};
  }

  Arena arena(FALLOCnew());
  if (!arena) return;
  for (int64_t k = 0; k < strips; k++) {
    const int64_t first = k * rps;
    if (first >= image->height) break;
    const int64_t rows = std::min(rps, image->height - first);
    const uint32_t offset = tagNumber(*offsets, static_cast<size_t>(k));
    const uint32_t count = byteCount(k);
    switch (compression) {
      case kPackBits:
        _IMGpackBits(arena.get(), stream, size, offset, count, t, first, rows);
        break;
      case kNone: {
        if (!seekTo(stream, offset)) break;
        int64_t n = strips == 1 ? image->height : count / rowBytes;
        n = std::min(n, image->height - first);
        for (int64_t y = first; y < first + n; y++)
          if (_IMGreadBytes(stream, t.row(y), static_cast<size_t>(rowBytes)) <
              static_cast<size_t>(rowBytes))
            break;
        break;
      }
      case kGroup4:
        // Bi-level rows only; the strip's own byte count bounds its data.
        if (image->bitsPerPixel == 1 && !rgb && seekTo(stream, offset))
          (void)_IMGg4Decode(image, stream, static_cast<int>(first), static_cast<int>(rows),
                             fileCounts ? static_cast<long>(count) : -1);
        break;
      case kLzw:
        _IMGlzwStrip(arena.get(), stream, size, offset, count, t, first, rows);
        break;
      default:
        break;  // the strip's rows stay unfilled
    }
    FALLOCclear(arena.get());
  }

  if (rgb) {
    image->usedCount = 0;
    _IMGindexRGBBuffer(image, scratch.get());
  }
  if (compression != kGroup4 && image->photometric == 1) {
    // Black is zero: inverted, so that a set bit is black and grey v
    // becomes index 255 - v.
    uint8_t *p = image->pixels;
    for (int64_t i = 0, n = stride * image->height; i < n; i++) p[i] = static_cast<uint8_t>(~p[i]);
  }
}

void _IMGtiffColorMap(RasterImage *image) {
  const TiffTag *map = _IMGfindTag(kColorMap);
  const int bits = image->bitsPerSample;
  const int64_t n = bits >= 0 && bits <= 16 ? int64_t(1) << bits : 0;
  if (!map || n == 0 || int64_t(map->count) < 3 * n || int64_t(map->list.size()) < 3 * n) {
    ERRreportText(nullptr, 2000, "color table not read");
    return;
  }
  const int64_t stored = std::min<int64_t>(n, image->colorCount);
  for (int64_t i = 0; i < stored; i++) {
    image->colorTable[i] = {static_cast<uint8_t>(map->list[static_cast<size_t>(i)] >> 8),
                            static_cast<uint8_t>(map->list[static_cast<size_t>(n + i)] >> 8),
                            static_cast<uint8_t>(map->list[static_cast<size_t>(2 * n + i)] >> 8), 1};
  }
  image->usedCount = static_cast<int32_t>(stored);
}

// Index 0 white to the highest index black, in even steps.
void _IMGtiffGreyRamp(RasterImage *image) {
  const int bits = std::min(image->bitsPerSample, 8);
  const int levels = std::min(bits >= 1 ? 1 << bits : 1, static_cast<int>(image->colorCount));
  if (!image->colorTable || levels < 2) return;
  for (int i = 0; i < levels; i++) {
    uint8_t v = static_cast<uint8_t>(255 - i * 255 / (levels - 1));
    image->colorTable[i] = {v, v, v, 1};
  }
  image->usedCount = levels;
}

}  // namespace

void _IMGdumpTags(FILE *stream) {
  for (const TiffTag &t : tags)
    if (t.count)
      std::fprintf(stream, "%s: type-%d count-%ld value-%ld\n", t.name, t.type, long(t.count),
                   long(t.value));
}

int _IMGtiffHeader(RasterImage *image, FILE *stream) {
  tags.clear();
  for (const KnownTag &k : kKnownTags) tags.push_back({k.number, k.type, 0, k.value, {}, k.name});

  std::rewind(stream);
  uint8_t head[8];
  if (_IMGreadBytes(stream, head, 8) != 8) return IMG_KIND_UNKNOWN;
  littleEndian = head[0] == 'I' && head[1] == 'I';
  const long size = fileSize(stream);
  uint8_t countBytes[2];
  if (!seekTo(stream, get32(head + 4)) || _IMGreadBytes(stream, countBytes, 2) != 2)
    return IMG_KIND_UNKNOWN;
  const int entries = get16(countBytes);
  std::vector<uint8_t> directory(static_cast<size_t>(entries) * 12);
  const size_t got = _IMGreadBytes(stream, directory.data(), directory.size()) / 12;
  for (size_t i = 0; i < got; i++)
    if (!_IMGsetTag(stream, size, &directory[i * 12])) return IMG_KIND_UNKNOWN;

  // Sizes are signed 16-bit numbers: 32768 and more come out negative.
  image->width = static_cast<int16_t>(_IMGfindTag(kImageWidth)->value & 0xFFFF);
  image->height = static_cast<int16_t>(_IMGfindTag(kImageLength)->value & 0xFFFF);

  const TiffTag &bps = *_IMGfindTag(kBitsPerSample);
  int64_t bits = 1;
  if (bps.count >= 1) {
    bits = tagNumber(bps, 0);
    for (uint32_t v : bps.list)
      if (v != bits) return IMG_KIND_UNKNOWN;
  }
  const TiffTag &spp = *_IMGfindTag(kSamplesPerPixel);
  const TiffTag &photometric = *_IMGfindTag(kPhotometric);
  const TiffTag &compression = *_IMGfindTag(kCompression);
  image->bitsPerSample = static_cast<int32_t>(std::min<int64_t>(bits, 0x7FFFFFFF));
  image->samplesPerPixel = spp.count ? static_cast<int32_t>(spp.value) : 1;
  image->photometric = photometric.count ? static_cast<int32_t>(photometric.value) : -1;
  image->compression = compression.count ? static_cast<int32_t>(compression.value) : kNone;
  if (image->compression == kGroup3) {
    ERRreportText(nullptr, 2000, "Group 3 compression not yet supported");
    return IMG_KIND_UNKNOWN;
  }
  image->bitsPerPixel = static_cast<int16_t>(std::min<int64_t>(bits, 8));
  image->colorCount = _IMGpowerOfTwo(image->bitsPerPixel);

  // The strips are the offsets the file holds: one value, or the list.
  const TiffTag &offsets = *_IMGfindTag(kStripOffsets);
  const size_t strips = offsets.count == 1 ? 1 : offsets.list.size();
  if (strips == 0) return IMG_KIND_UNKNOWN;
  image->stripCount = static_cast<int32_t>(std::min<size_t>(strips, 0x7FFFFFFF));
  // Rows per strip within 1 to the height: TIFF's own default of 2^32 - 1
  // means one strip; without the tag the strips share the rows, the last
  // one taking the rest.
  const int64_t height = std::max(image->height, 1);
  int64_t rps;
  if (present(kRowsPerStrip)) rps = _IMGfindTag(kRowsPerStrip)->value;
  else rps = (height + image->stripCount - 1) / image->stripCount;
  if (rps < 1 || rps > height) rps = height;
  image->rowsPerStrip = static_cast<int32_t>(rps);
  return 0;
}

int _IMGreadTIFF(RasterImage *image, FILE *stream) {
  if (image->bitsPerSample == 1 && image->samplesPerPixel == 1) {
    _IMGtiffStrips(image, stream);
  } else if (image->photometric == 3) {
    _IMGtiffStrips(image, stream);
    _IMGtiffColorMap(image);
  } else if (image->photometric == 0 || image->photometric == 1) {
    _IMGtiffStrips(image, stream);
    _IMGtiffGreyRamp(image);
  } else {
    _IMGtiffStrips(image, stream);
  }
  tags.clear();
  tags.shrink_to_fit();
  return 0;
}
