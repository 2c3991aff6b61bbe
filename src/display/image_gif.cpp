/*
** image_gif.cpp
** GIF87a: the first image of a file, its colour tables and its LZW data
** (codes packed least significant bit first into data sub-blocks).
*/
#include <cstring>
#include <memory>

#include "err.h"
#include "image.h"
#include "image.msg"
#include "imageP.h"

namespace {

constexpr int kTableSize = 4096;
constexpr int kNoCode = -1;

// Answers of the pieces below.
constexpr int kGifOk = 0;
constexpr int kGifTrailer = 1;
constexpr int kGifBadScreen = -1;
constexpr int kGifNoImage = -2;
constexpr int kGifBadSignature = -3;
constexpr int kGifDataEnded = -4;
constexpr int kGifShort = -5;      // also an end code before the last pixel
constexpr int kGifBadCode = -6;    // a code beyond the table or a code size out of range

struct GifDecoder {
  // LZW state
  int codeSize0;      // the minimum code size s
  int clearCode;
  int endCode;
  int codeSize;
  int codeMask;
  int previous;
  uint32_t bits;
  int bitCount;
  int blockLength;
  int blockAt;
  uint8_t block[256];
  bool dataEnded;
  uint16_t prefix[kTableSize];
  uint8_t suffix[kTableSize];
  uint8_t stack[kTableSize];
  int depth;
  int nextFree;
  // screen descriptor
  int screenWidth, screenHeight;
  bool globalTable;
  int colourResolution;
  int globalBits;
  int background;
  int globalCount;
  uint8_t globalRed[256], globalGreen[256], globalBlue[256];
  // image descriptor
  int left, top, width, height;
  bool localTable;
  bool interlaced;
  int localBits;
  int localCount;
  uint8_t localRed[256], localGreen[256], localBlue[256];
};

struct DecoderDeleter {
  void operator()(GifDecoder *d) const { _IMGfree(d); }
};
using DecoderHolder = std::unique_ptr<GifDecoder, DecoderDeleter>;

int _IMGle16(const uint8_t *p) { return p[0] | p[1] << 8; }

bool _IMGskip(FILE *stream, long n) {
  uint8_t scratch[256];
  while (n > 0) {
    const size_t chunk = n > 256 ? 256 : static_cast<size_t>(n);
    if (_IMGreadBytes(stream, scratch, chunk) != chunk) return false;
    n -= static_cast<long>(chunk);
  }
  return true;
}

// Reads a colour table of count entries into the arrays, or skips it.
bool _IMGgifTable(FILE *stream, int count, bool wanted, uint8_t *r, uint8_t *g, uint8_t *b) {
  if (!wanted) return _IMGskip(stream, 3L * count);
  uint8_t raw[3 * 256];
  if (_IMGreadBytes(stream, raw, static_cast<size_t>(3 * count)) != static_cast<size_t>(3 * count))
    return false;
  for (int i = 0; i < count; i++) {
    r[i] = raw[3 * i];
    g[i] = raw[3 * i + 1];
    b[i] = raw[3 * i + 2];
  }
  return true;
}

int _IMGgifScreen(GifDecoder *d, FILE *stream, bool tables) {
  uint8_t sig[6];
  if (_IMGreadBytes(stream, sig, 6) != 6) return kGifShort;
  if (std::memcmp(sig, "GIF87a", 6) != 0) return kGifBadSignature;
  uint8_t s[7];
  if (_IMGreadBytes(stream, s, 7) != 7) return kGifShort;
  d->screenWidth = _IMGle16(s);
  d->screenHeight = _IMGle16(s + 2);
  d->globalTable = (s[4] & 0x80) != 0;
  d->colourResolution = ((s[4] >> 4) & 7) + 1;
  d->globalBits = (s[4] & 7) + 1;
  d->background = s[5];
  if (s[6] != 0) return kGifBadScreen;
  d->globalCount = 0;
  if (d->globalTable) {
    d->globalCount = 1 << d->globalBits;
    if (!_IMGgifTable(stream, d->globalCount, tables, d->globalRed, d->globalGreen, d->globalBlue))
      return kGifShort;
  }
  return kGifOk;
}

// The state after a clear code.
void _IMGgifClear(GifDecoder *d) {
  d->codeSize = d->codeSize0 + 1;
  d->codeMask = (1 << d->codeSize) - 1;
  d->previous = kNoCode;
  d->nextFree = d->endCode + 1;
}

int _IMGgifImage(GifDecoder *d, FILE *stream, bool data) {
  for (;;) {
    const int c = std::fgetc(stream);
    if (c == EOF) return kGifShort;
    if (c == '!') {
      if (std::fgetc(stream) == EOF) return kGifShort;
      for (;;) {
        const int n = std::fgetc(stream);
        if (n == EOF) return kGifShort;
        if (n == 0) break;
        if (!_IMGskip(stream, n)) return kGifShort;
      }
      continue;
    }
    if (c == ';') return kGifTrailer;
    if (c != ',') return kGifNoImage;
    break;
  }
  uint8_t desc[9];
  if (_IMGreadBytes(stream, desc, 9) != 9) return kGifShort;
  d->left = _IMGle16(desc);
  d->top = _IMGle16(desc + 2);
  d->width = _IMGle16(desc + 4);
  d->height = _IMGle16(desc + 6);
  d->localTable = (desc[8] & 0x80) != 0;
  d->interlaced = (desc[8] & 0x40) != 0;
  d->localBits = (desc[8] & 7) + 1;
  d->localCount = 0;
  if (!data) return kGifOk;
  if (d->localTable) {
    d->localCount = 1 << d->localBits;
    if (!_IMGgifTable(stream, d->localCount, true, d->localRed, d->localGreen, d->localBlue))
      return kGifShort;
  }
  const int s = std::fgetc(stream);
  if (s == EOF) return kGifShort;
  // A code size outside 2 to 11 would put the clear code or the first free
  // code beyond the tables.
  if (s < 2 || s > 11) return kGifBadCode;
  d->codeSize0 = s;
  d->clearCode = 1 << s;
  d->endCode = d->clearCode + 1;
  _IMGgifClear(d);
  d->bits = 0;
  d->bitCount = 0;
  d->blockLength = 0;
  d->blockAt = 0;
  d->dataEnded = false;
  for (int i = 0; i < kTableSize; i++) {
    d->prefix[i] = 0xFFFF;
    d->suffix[i] = static_cast<uint8_t>(i);
  }
  d->depth = 0;
  return kGifOk;
}

// The next code from the sub-blocks, or an answer below 0.
inline int _IMGgifCode(GifDecoder *d, FILE *stream) {
  while (d->bitCount < d->codeSize) {
    if (d->blockAt >= d->blockLength) {
      if (d->dataEnded) return kGifDataEnded;
      const int n = std::fgetc(stream);
      if (n == EOF) return kGifShort;
      if (n == 0) {
        d->dataEnded = true;
        return kGifDataEnded;
      }
      if (_IMGreadBytes(stream, d->block, static_cast<size_t>(n)) != static_cast<size_t>(n))
        return kGifShort;
      d->blockLength = n;
      d->blockAt = 0;
    }
    d->bits |= uint32_t(d->block[d->blockAt++]) << d->bitCount;
    d->bitCount += 8;
  }
  const int code = static_cast<int>(d->bits & uint32_t(d->codeMask));
  d->bits >>= d->codeSize;
  d->bitCount -= d->codeSize;
  return code;
}

// Pushes the string of code; its first byte, or -1 when its prefix chain
// does not end within the stack (damaged data).
inline int _IMGgifPush(GifDecoder *d, int code) {
  while (code >= d->clearCode) {
    if (d->depth >= kTableSize - 1 || code >= kTableSize) return -1;
    d->stack[d->depth++] = d->suffix[code];
    code = d->prefix[code];
  }
  if (d->depth >= kTableSize) return -1;
  d->stack[d->depth++] = static_cast<uint8_t>(code);
  return code;
}

// Decodes codes until the stack holds the next pixels: 0, or an answer below 0.
int _IMGgifFill(GifDecoder *d, FILE *stream) {
  while (d->depth == 0) {
    const int code = _IMGgifCode(d, stream);
    if (code < 0) return code;
    if (code == d->clearCode) {
      _IMGgifClear(d);
      continue;
    }
    if (code == d->endCode) return kGifShort;
    if (d->previous == kNoCode) {
      if (code >= d->nextFree) return kGifBadCode;
      if (_IMGgifPush(d, code) < 0) return kGifBadCode;
      d->previous = code;
      continue;
    }
    int first;
    if (code < d->nextFree) {
      first = _IMGgifPush(d, code);
      if (first < 0) return kGifBadCode;
    } else if (code == d->nextFree) {
      // The code being defined: the previous string and its own first byte.
      d->depth++;  // room for the last byte, filled below
      first = _IMGgifPush(d, d->previous);
      if (first < 0) return kGifBadCode;
      // The stack holds the string reversed: its last byte at the bottom.
      d->stack[0] = static_cast<uint8_t>(first);
    } else {
      return kGifBadCode;
    }
    if (d->nextFree < kTableSize) {
      d->prefix[d->nextFree] = static_cast<uint16_t>(d->previous);
      d->suffix[d->nextFree] = static_cast<uint8_t>(first);
      if (d->nextFree == d->codeMask && d->codeSize < 12) {
        d->codeSize++;
        d->codeMask = (1 << d->codeSize) - 1;
      }
      d->nextFree++;
    }
    d->previous = code;
  }
  return kGifOk;
}

// Decodes count pixels into out: 0, or an answer below 0.
int _IMGgifPixels(GifDecoder *d, FILE *stream, uint8_t *out, int64_t count) {
  while (count > 0) {
    if (d->depth == 0) {
      const int r = _IMGgifFill(d, stream);
      if (r < 0) return r;
    }
    int64_t n = d->depth < count ? d->depth : count;
    count -= n;
    const uint8_t *top = d->stack + d->depth;
    d->depth -= static_cast<int>(n);
    while (n--) *out++ = *--top;
  }
  return kGifOk;
}

}  // namespace

int _IMGgifHeader(RasterImage *image, FILE *stream) {
  DecoderHolder d(static_cast<GifDecoder *>(_IMGalloc(sizeof(GifDecoder))));
  if (!d) return 0;
  std::rewind(stream);
  if (_IMGgifScreen(d.get(), stream, false) != kGifOk) return 0;
  if (_IMGgifImage(d.get(), stream, false) != kGifOk) return 0;
  image->width = d->width;
  image->height = d->height;
  const int bits = d->localTable ? d->localBits : d->globalBits;
  image->bitsPerPixel = static_cast<int16_t>(bits);
  image->colorCount = 1 << bits;
  return 1;
}

int _IMGreadGIF(RasterImage *image, FILE *stream) {
  DecoderHolder holder(static_cast<GifDecoder *>(_IMGalloc(sizeof(GifDecoder))));
  GifDecoder *d = holder.get();
  if (!d) return -1;
  std::rewind(stream);
  if (_IMGgifScreen(d, stream, true) != kGifOk) return -1;
  const int set = _IMGgifImage(d, stream, true);
  if (set == kGifBadCode) {
    ERRreport<2201>(nullptr, "Gif");
    return -1;
  }
  if (set != kGifOk) return -1;
  // The record was sized from the same descriptor; a stream that now says
  // otherwise is not decoded into it.
  if (d->width != image->width || d->height != image->height) return -1;

  // Colour tables: global first, the local one over it; never beyond the
  // entries the record holds.
  for (int i = 0; i < d->globalCount && i < image->colorCount; i++) {
    image->colorTable[i] = {d->globalRed[i], d->globalGreen[i], d->globalBlue[i], 1};
  }
  image->usedCount = d->globalCount;
  if (d->localTable) {
    for (int i = 0; i < d->localCount && i < image->colorCount; i++) {
      image->colorTable[i] = {d->localRed[i], d->localGreen[i], d->localBlue[i], 1};
    }
    image->usedCount = d->localCount;
  }
  if (image->usedCount > image->colorCount) image->usedCount = image->colorCount;

  // One byte a pixel, whatever the table's bits.
  const int64_t stride = _IMGalignRow(image, image->width);
  static const int kStart[4] = {0, 4, 2, 1};
  static const int kStep[4] = {8, 8, 4, 2};
  const int passes = d->interlaced ? 4 : 1;
  for (int pass = 0; pass < passes; pass++) {
    const int start = d->interlaced ? kStart[pass] : 0;
    const int step = d->interlaced ? kStep[pass] : 1;
    for (int64_t y = start; y < image->height; y += step) {
      if (_IMGgifPixels(d, stream, _IMGrowAt(image, y, stride, true), image->width) != kGifOk) {
        ERRreport<2201>(nullptr, "Gif");
        return -1;
      }
    }
  }
  return 0;
}
