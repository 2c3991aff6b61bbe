/*
** image.cpp
** The image record: reading entry, row sizes, accessors, the depth and
** bitmap conversions, and the memory and stream helpers of the readers.
*/
#include <climits>
#include <cstring>

#include "err.h"
#include "image.h"
#include "image.msg"
#include "imageP.h"
#include "os.h"

//----- memory and streams

void _IMGcopy(void *dst, const void *src, size_t n) {
  // A zero count returns before either pointer is used, so an empty range may come with null
  // pointers.
  if (n) OSmemmove(dst, src, n);
}

void _IMGfill(void *dst, int value, size_t n) {
  if (n) OSmemset(dst, value, n);
}

// The count may be short of n, and 0 stands alike for no stream, nothing wanted and nothing left
// to read, so callers compare it with what they asked for.
size_t _IMGreadBytes(FILE *stream, void *dst, size_t n) {
  if (!stream || !n) return 0;
  return std::fread(dst, 1, n, stream);
}

void *_IMGalloc(size_t n) { return n ? OScalloc(n) : nullptr; }

void _IMGfree(void *p) { OSfree(p); }

int _IMGreadLine(FILE *stream, char *buf) {
  int n = OSreadLine(stream, buf, IMG_LINE_MAX);
  // Terminated here so that a caller which scans the buffer without testing the result finds an
  // empty string, not the previous line.
  if (n < 0) buf[0] = '\0';
  return n;
}

// Only a line with text can be skipped as a comment. An empty line has length 0, ends the loop and
// is handed back as data.
int _IMGreadDataLine(FILE *stream, char *buf) {
  int n;
  do {
    n = _IMGreadLine(stream, buf);
  } while (n > 0 && buf[0] == '#');
  return n;
}

int _IMGscanInts(const char *text, int count, long *out) {
  const char *p = text;
  for (int i = 0; i < count; i++) {
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Numbers already stored stay and the rest of out is untouched: "12 x" with a count of 2 gives
    // 1 and sets out[0] alone.
    if (*p < '0' || *p > '9') return i;
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
      // Below this bound, v * 10 + 9 still fits in 64 bits. Further digits are consumed but
      // dropped; by then v is far beyond an int, so the clamp below gives the right end of the
      // range.
      if (v < LLONG_MAX / 16) v = v * 10 + (*p - '0');
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    out[i] = static_cast<long>(v);
  }
  return count;
}

//----- row sizes

int _IMGbytesPerPixel(const RasterImage *image) { return (image->bitsPerPixel + 7) / 8; }

// The order of the tests matters. At width 10, a 1-bit row takes 2 bytes, but a 1-bit GIF row
// takes 10, one byte a pixel. At width 5 and 4 bits, TIFF packs the row into 3 bytes while the
// other kinds take 5.
int64_t _IMGrowBytes(const RasterImage *image, int kind) {
  const int64_t w = image->width;
  if (kind == IMG_KIND_TIFF) return (int64_t(image->bitsPerPixel) * w + 7) / 8;
  if (image->bitsPerPixel == 1 && kind != IMG_KIND_GIF) return (w + 7) / 8;
  return int64_t(_IMGbytesPerPixel(image)) * w;
}

// With 32-bit alignment the unit is 4 bytes, so 5 bytes become (5 + 3) / 4 * 4 = 8. An alignment
// below 8 bits counts as one byte, which keeps the division valid.
int64_t _IMGalignRow(const RasterImage *image, int64_t rowBytes) {
  int64_t unit = image->rowAlignment / 8;
  if (unit < 1) unit = 1;
  return (rowBytes + unit - 1) / unit * unit;
}

int64_t _IMGrowStride(const RasterImage *image, int kind) {
  return _IMGalignRow(image, _IMGrowBytes(image, kind));
}

uint8_t *_IMGrowAt(RasterImage *image, int64_t row, int64_t stride, bool bottomUp) {
  // Needs both the caller's consent and the pad code: at height 10, row 0 then lies at buffer row
  // 9. The row is not range-checked.
  if (bottomUp && image->padCode == IMG_PAD_BOTTOM_UP) row = image->height - 1 - row;
  return image->pixels + row * stride;
}

void _IMGsetBlackWhite(RasterImage *image) {
  if (image->colorTable && image->colorCount >= 2) {
    image->colorTable[0] = {0, 0, 0, 0};
    image->colorTable[1] = {255, 255, 255, 0};
  }
  image->usedCount = 0;
}

// Bit 30 is the highest that keeps an int positive; counts outside the range give 0 instead of an
// undefined shift.
int _IMGpowerOfTwo(int bits) {
  if (bits < 0 || bits > 30) return 0;
  return 1 << bits;
}

//----- reading

namespace {

int _IMGalignmentOf(int padCode) {
  switch (padCode) {
    case IMG_PAD_BOTTOM_UP: return 32;
    case IMG_PAD_WORD: return 16;
    default: return 8;
  }
}

// The pixel buffer's size in bytes for the kind, or -1 when it is out of
// range (computed in 64 bits; no product wraps).
int64_t _IMGbufferSize(const RasterImage *image, int kind) {
  const int64_t stride = _IMGrowStride(image, kind);
  if (stride < 1 || image->height < 1) return -1;
  if (int64_t(image->width) * image->height > IMG_MAX_PIXELS) return -1;
  int64_t rows = image->height;
  if (kind == IMG_KIND_TIFF) {
    if (image->stripCount < 1 || image->rowsPerStrip < 1) return -1;
    // TIFF buffers are sized by whole strips, not by the height: 3 strips of 16 rows take 48 rows
    // even if the image has 40.
    rows = int64_t(image->stripCount) * image->rowsPerStrip;
    if (rows > IMG_MAX_BUFFER) return -1;
  }
  // Dividing the cap avoids forming an oversized product. The checks above have made rows at least
  // 1, so the divisor is never 0.
  if (stride > IMG_MAX_BUFFER / rows) return -1;
  int64_t size = stride * rows;
  // The extra byte comes after the division test, which is why the cap is tested once more.
  if (kind == IMG_KIND_SUN) size += 1;
  if (size > IMG_MAX_BUFFER) return -1;
  return size;
}

int _IMGdispatch(RasterImage *image, FILE *stream, int kind) {
  switch (kind) {
    case IMG_KIND_PBM: return _IMGreadPBM(image, stream);
    case IMG_KIND_PGM: return _IMGreadPGM(image, stream);
    case IMG_KIND_PPM: return _IMGreadPPM(image, stream);
    case IMG_KIND_G4: return _IMGreadG4(image, stream);
    case IMG_KIND_CALS: return _IMGreadCALS(image, stream);
    case IMG_KIND_TIFF: return _IMGreadTIFF(image, stream);
    case IMG_KIND_GIF: return _IMGreadGIF(image, stream);
    case IMG_KIND_SUN: return _IMGreadSun(image, stream);
    case IMG_KIND_EPSI: return _IMGreadEPSI(image, stream);
    default: return -1;
  }
}

}  // namespace

RasterImage *IMGread(FILE *stream, int padCode) { return _IMGreadKind(stream, padCode, nullptr); }

RasterImage *_IMGreadKind(FILE *stream, int padCode, int *kindOut) {
  // Set first so that each failing return below leaves the kind unknown; the real kind is stored
  // only on success.
  if (kindOut) *kindOut = IMG_KIND_UNKNOWN;
  if (!stream) return nullptr;
  auto *image = static_cast<RasterImage *>(_IMGalloc(sizeof(RasterImage)));
  if (!image) return nullptr;
  image->bitsPerPixel = 1;
  image->colorCount = 2;

  // Must precede the allocations: the colour table and the pixel buffer are sized from the fields
  // it sets. The values above are defaults it may replace.
  const int kind = _IMGsniff(image, stream);
  if (kind == IMG_KIND_UNKNOWN) {
    IMGfree(image);
    return nullptr;
  }
  image->padCode = padCode;
  image->rowAlignment = static_cast<int16_t>(_IMGalignmentOf(padCode));

  if (image->colorCount < 0 || image->colorCount > 256) {
    ERRreport<8099>(nullptr, "bad bytesToAllocate");
    IMGfree(image);
    return nullptr;
  }
  if (image->colorCount) {
    image->colorTable = static_cast<ImgColor *>(
        _IMGalloc(sizeof(ImgColor) * static_cast<size_t>(image->colorCount)));
    if (!image->colorTable) {
      IMGfree(image);
      return nullptr;
    }
  }
  // Done before the format's reader runs, so a reader that brings its own colours can overwrite
  // these two entries.
  if (image->bitsPerPixel == 1) _IMGsetBlackWhite(image);

  // A negative size, a size that multiplies past the caps, and an empty
  // image are all refused with the same message.
  const int64_t size = image->width < 0 || image->height < 0 ? -1 : _IMGbufferSize(image, kind);
  if (size < 1) {
    ERRreport<8099>(nullptr, "bad bytesToAllocate");
    IMGfree(image);
    return nullptr;
  }
  // Zeroed, so that a short file shows white (or entry 0), never old heap bytes.
  image->pixels = static_cast<uint8_t *>(_IMGalloc(static_cast<size_t>(size)));
  if (!image->pixels) {
    ERRreport<8000>(nullptr, "image buffer");
    IMGfree(image);
    return nullptr;
  }

  // A damaged file keeps what its reader could store.
  (void)_IMGdispatch(image, stream, kind);
  // The buffer was sized at whole bytes a pixel, so the depth is rounded up to match: 4 bits
  // become 8, and so does 1. This waits until after the reader, which still sees the header's
  // depth.
  if (kind == IMG_KIND_GIF) image->bitsPerPixel = static_cast<int16_t>(_IMGbytesPerPixel(image) * 8);
  if (kindOut) *kindOut = kind;
  return image;
}

void IMGfree(RasterImage *image) {
  if (!image) return;
  _IMGfree(image->pixels);
  _IMGfree(image->colorTable);
  _IMGfree(image);
}

//----- accessors

int IMGwidth(const RasterImage *image) { return image ? image->width : -1; }
int IMGheight(const RasterImage *image) { return image ? image->height : -1; }
int IMGdepth(const RasterImage *image) { return image ? image->bitsPerPixel : -1; }
int IMGpadCode(const RasterImage *image) { return image ? image->padCode : -1; }
uint8_t *IMGpixels(RasterImage *image) { return image ? image->pixels : nullptr; }

ImgColor *IMGcolorTable(RasterImage *image, int *colorCount, int *usedCount) {
  if (colorCount) *colorCount = image ? image->colorCount : 0;
  if (usedCount) *usedCount = image ? image->usedCount : 0;
  return image ? image->colorTable : nullptr;
}

//----- conversions

namespace {

// Reads `bits` bits at bit offset `at` of src, most significant first.
uint32_t _IMGgetBits(const uint8_t *src, int64_t at, int bits) {
  uint32_t v = 0;
  for (int i = 0; i < bits; i++, at++) {
    // The byte is at / 8 and bit 7 - at % 8 within it: 4 bits at offset 4 of the byte 0xA5 give 5.
    v = (v << 1) | ((src[at >> 3] >> (7 - (at & 7))) & 1u);
  }
  return v;
}

// Only sets bits and never clears them, so the destination must start zeroed, as the target in
// IMGchangeDepth does.
void _IMGputBits(uint8_t *dst, int64_t at, int bits, uint32_t v) {
  for (int i = bits - 1; i >= 0; i--, at++) {
    if ((v >> i) & 1u) dst[at >> 3] |= static_cast<uint8_t>(0x80u >> (at & 7));
  }
}

}  // namespace

int IMGchangeDepth(RasterImage *image, int newBits, uint8_t *newSource) {
  if (!image || (!image->pixels && !newSource)) return 0;
  if (newSource) {
    // The current buffer may itself be passed as newSource; freeing it then would destroy the
    // source. Ownership passes here, before the checks below, so the image holds newSource even
    // when 0 is returned.
    if (newSource != image->pixels) _IMGfree(image->pixels);
    image->pixels = newSource;
  }
  const int oldBits = image->bitsPerPixel;
  if (newBits == oldBits) return 1;
  if (newBits < 1 || newBits > 32 || oldBits < 1 || oldBits > 32) return 0;
  if (image->width < 0 || image->height < 0) return 0;

  const int64_t w = image->width;
  // The source must already be packed at the old depth and padded to the image's alignment. For 10
  // pixels going from 1 to 8 bits at 32-bit alignment, the strides are 4 and 12 bytes.
  const int64_t srcStride = _IMGalignRow(image, (w * oldBits + 7) / 8);
  const int64_t dstStride = _IMGalignRow(image, (w * newBits + 7) / 8);
  const int64_t size = dstStride * image->height;
  if (size > IMG_MAX_BUFFER * 4) return 0;
  auto *target = static_cast<uint8_t *>(_IMGalloc(static_cast<size_t>(size ? size : 1)));
  if (!target) return 0;
  // Shifting a 32-bit value by 32 is undefined, so the full width has its own mask; the newBits
  // test in the loop exists for the same reason.
  const uint32_t mask = oldBits == 32 ? 0xFFFFFFFFu : (1u << oldBits) - 1u;
  for (int64_t y = 0; y < image->height; y++) {
    const uint8_t *src = image->pixels + y * srcStride;
    uint8_t *dst = target + y * dstStride;
    for (int64_t x = 0; x < w; x++) {
      uint32_t v = _IMGgetBits(src, x * oldBits, oldBits) & mask;
      // Narrowing keeps the low bits and does not scale: 0x1F at 4 bits becomes 0xF.
      if (newBits < 32) v &= (1u << newBits) - 1u;
      _IMGputBits(dst, x * newBits, newBits, v);
    }
  }
  _IMGfree(image->pixels);
  image->pixels = target;
  image->bitsPerPixel = static_cast<int16_t>(newBits);
  return 1;
}

int IMGtoBitmap(RasterImage *image) {
  if (!image || !image->pixels) return 0;
  if (image->bitsPerPixel == 1) return 1;
  // The loop below reads whole bytes, so packed depths are widened first. If a later allocation
  // fails, the image stays at 8 bits.
  if (image->bitsPerPixel > 1 && image->bitsPerPixel < 8) {
    if (!IMGchangeDepth(image, 8, nullptr)) return 0;
  }
  const int bpp = _IMGbytesPerPixel(image);
  if (bpp < 1 || image->width < 0 || image->height < 0) return 0;
  const int64_t align = image->rowAlignment > 0 ? image->rowAlignment : 8;
  const int64_t w = image->width;
  // Rounds in pixels, which are bits here: 10 pixels at 32-bit alignment give 32 bits, or 4 bytes.
  const int64_t dstStride = (w + align - 1) / align * align / 8;
  // Source rows at the stride they were read with, so that padded rows
  // (pad codes 1 and 3) keep their pixels in place.
  const int64_t srcStride = _IMGalignRow(image, w * bpp);
  const int64_t size = dstStride * image->height;
  auto *target = static_cast<uint8_t *>(_IMGalloc(static_cast<size_t>(size ? size : 1)));
  if (!target) return 0;
  auto *table = static_cast<ImgColor *>(_IMGalloc(2 * sizeof(ImgColor)));
  if (!table) {
    _IMGfree(target);
    return 0;
  }
  for (int64_t y = 0; y < image->height; y++) {
    const uint8_t *src = image->pixels + y * srcStride;
    uint8_t *dst = target + y * dstStride;
    for (int64_t x = 0; x < w; x++) {
      uint32_t v = 0;
      // Bytes are joined with the first most significant, so the index taken below is the pixel's
      // last byte.
      for (int b = 0; b < bpp; b++) v = (v << 8) | src[x * bpp + b];
      const uint32_t index = v & 0xFFu;
      // An index beyond the table stays white.
      if (index < static_cast<uint32_t>(image->colorCount) && image->colorTable) {
        const ImgColor &c = image->colorTable[index];
        // Entry (166, 166, 167) sums to 499 and turns black; (170, 165, 165) sums to 500 and stays
        // white.
        if (c.red + c.green + c.blue < 500) dst[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
      }
    }
  }
  // The old buffers go only once both new ones exist, and after the loop has finished reading the
  // old colours.
  _IMGfree(image->pixels);
  _IMGfree(image->colorTable);
  image->pixels = target;
  image->colorTable = table;
  image->colorCount = 2;
  image->bitsPerPixel = 1;
  // Comes last because it fills the table only when one is attached with a count of at least 2.
  _IMGsetBlackWhite(image);
  return 1;
}

int IMGwriteTIFF(RasterImage *, FILE *) {
  ERRreportText(nullptr, 2000, "writeTIFF not yet supported");
  return -1;
}
