/*
** image_pnm.cpp
** Raw PBM, PGM and PPM: readers, the colour indexer of RGB rows, writers.
*/
#include <memory>

#include "err.h"
#include "hash.h"
#include "image.h"
#include "image.msg"
#include "imageP.h"

namespace {

// Reads raw bitmap, grey and colour rows into a RasterImage and writes them back out. The readers
// start behind the size line, which _IMGsniff has already consumed. Bitmap rows are copied as
// packed bits, while grey and RGB samples become colour-table indices in order of first
// appearance, with a hash table per call finding the colours already entered. Data that end early
// give -1, but what was stored before stays in the image.
struct HashDeleter {
  void operator()(HashTable *t) const { HSHdestroy(t); }
};
using HashHolder = std::unique_ptr<HashTable, HashDeleter>;

using Buffer = ImgBuffer;

// The maximum-value line of P5 and P6; false (after 2203) when missing.
bool _IMGreadMaxValue(FILE *stream) {
  char line[IMG_LINE_MAX];
  long maxValue;
  if (_IMGreadDataLine(stream, line) < 0 || _IMGscanInts(line, 1, &maxValue) != 1) {
    ERRreport<2203>(nullptr, "bitmap");
    return false;
  }
  return true;
}

// The colour-table index of a key, adding an entry (in-use flag set) while
// fewer than `limit` are used: the index, or -1 when the table is full.
int _IMGindexOf(RasterImage *image, HashTable *table, intptr_t key, uint8_t r, uint8_t g,
                uint8_t b, int limit) {
  // Zero stands for a missing key, so the table holds each index plus one: entry 0 is stored as 1.
  intptr_t found = HSHget(table, key);
  if (found) return static_cast<int>(found - 1);
  // Both bounds matter: limit follows from the pixel depth, colorCount guards the write to
  // colorTable below.
  if (image->usedCount >= limit || image->usedCount >= image->colorCount) return -1;
  const int index = image->usedCount;
  // The key goes in first, so a failed insertion leaves colorTable and usedCount unchanged.
  if (HSHput(table, key, index + 1) < 0) return -1;
  image->colorTable[index] = {r, g, b, 1};
  image->usedCount++;
  return index;
}

}  // namespace

int _IMGreadPBM(RasterImage *image, FILE *stream) {
  // File order whatever the pad code.
  const int64_t rowBytes = _IMGrowBytes(image, IMG_KIND_PBM);
  // Only rowBytes come from the file for a row; the stride may be larger and just spaces the rows.
  const int64_t stride = _IMGrowStride(image, IMG_KIND_PBM);
  for (int64_t y = 0; y < image->height; y++) {
    uint8_t *row = _IMGrowAt(image, y, stride, false);
    if (_IMGreadBytes(stream, row, static_cast<size_t>(rowBytes)) < static_cast<size_t>(rowBytes))
      return -1;
  }
  return 0;
}

int _IMGreadPGM(RasterImage *image, FILE *stream) {
  if (!_IMGreadMaxValue(stream)) return -1;
  HashHolder table(HSHnew(64));
  Buffer row = _IMGbuffer(image->width);
  if (!table || !row || !image->colorTable) return -1;
  // Entries are handed out from usedCount on, so a reset here makes the first grey entry 0.
  image->usedCount = 0;
  const int limit = _IMGpowerOfTwo(image->bitsPerPixel);
  const int64_t stride = _IMGrowStride(image, IMG_KIND_PGM);
  for (int64_t y = 0; y < image->height; y++) {
    const size_t got = _IMGreadBytes(stream, row.get(), static_cast<size_t>(image->width));
    uint8_t *out = _IMGrowAt(image, y, stride, true);
    // The bytes that did arrive are indexed before the length check: with width 10 and 4 bytes
    // left, 4 pixels are stored and then -1 is returned.
    for (size_t x = 0; x < got; x++) {
      const uint8_t v = row.get()[x];
      // Greys 200, 50, 200 become indices 0, 1, 0, with entry 0 holding 200 and entry 1 holding 50
      // in all three components.
      const int index = _IMGindexOf(image, table.get(), v, v, v, v, limit);
      if (index < 0) {
        ERRreport<4200>(nullptr);
        return -1;
      }
      out[x] = static_cast<uint8_t>(index);
    }
    if (got < static_cast<size_t>(image->width)) return -1;
  }
  return 0;
}

// Also used for uncompressed RGB strips of TIFF. It does not reset usedCount, so the caller must
// do that first.
int _IMGreadRGBRows(RasterImage *image, FILE *stream) {
  HashHolder table(HSHnew(64));
  const int64_t rowBytes = int64_t(image->width) * 3;
  Buffer row = _IMGbuffer(rowBytes);
  if (!table || !row || !image->colorTable) return -1;
  const int limit = _IMGpowerOfTwo(image->bitsPerPixel);
  const int64_t stride = _IMGalignRow(image, int64_t(image->width) * _IMGbytesPerPixel(image));
  // Keys run from 0 to 0xFFFFFF, so -1 matches no colour and the first pixel is always looked up.
  intptr_t lastKey = -1;
  int lastIndex = 0;
  for (int64_t y = 0; y < image->height; y++) {
    const size_t got = _IMGreadBytes(stream, row.get(), static_cast<size_t>(rowBytes));
    uint8_t *out = _IMGrowAt(image, y, stride, true);
    const uint8_t *p = row.get();
    // Only whole triples count: 7 bytes give 2 pixels.
    for (size_t x = 0; x < got / 3; x++, p += 3) {
      // One number per colour: 255, 128, 0 gives 0xFF8000.
      const intptr_t key = intptr_t(p[0]) << 16 | intptr_t(p[1]) << 8 | p[2];
      // A run of equal pixels reuses the last index without a hash lookup.
      if (key != lastKey) {
        lastIndex = _IMGindexOf(image, table.get(), key, p[0], p[1], p[2], limit);
        if (lastIndex < 0) {
          ERRreport<4200>(nullptr);
          return -1;
        }
        lastKey = key;
      }
      out[x] = static_cast<uint8_t>(lastIndex);
    }
    if (got < static_cast<size_t>(rowBytes)) return -1;
  }
  return 0;
}

int _IMGreadPPM(RasterImage *image, FILE *stream) {
  if (!_IMGreadMaxValue(stream)) return -1;
  image->usedCount = 0;
  return _IMGreadRGBRows(image, stream);
}

//----- writers

int IMGwritePBM(RasterImage *image, FILE *stream) {
  if (!image || !image->pixels || !stream || image->width < 0 || image->height < 0) return -1;
  bool ok = std::fprintf(stream, "P4\n%d %d\n", image->width, image->height) > 0;
  const int64_t rowBytes = (int64_t(image->width) + 7) / 8;
  // The stride follows the image's own depth, while rowBytes is the packed width of the file: 10
  // pixels take 2 bytes.
  const int64_t stride = _IMGalignRow(image, (int64_t(image->width) * image->bitsPerPixel + 7) / 8);
  for (int64_t y = 0; ok && y < image->height; y++) {
    if (rowBytes) ok = std::fwrite(image->pixels + y * stride, 1, static_cast<size_t>(rowBytes), stream) ==
                       static_cast<size_t>(rowBytes);
  }
  // The flush brings out write errors still hidden in the stream's buffer. The stream stays open
  // for the caller.
  return ok && std::fflush(stream) == 0 ? 0 : -1;
}

namespace {

// PGM (grey) and PPM (colour) of an 8-bit image, rows at its stride.
int _IMGwriteIndexed(RasterImage *image, FILE *stream, bool colour) {
  if (!image || !image->pixels || !image->colorTable || !stream || image->bitsPerPixel != 8 ||
      image->width < 0 || image->height < 0)
    return -1;
  bool ok = std::fprintf(stream, "%s\n%d %d\n%d\n", colour ? "P6" : "P5", image->width,
                         image->height, 255) > 0;
  const int64_t stride = _IMGalignRow(image, image->width);
  const int per = colour ? 3 : 1;
  Buffer line = _IMGbuffer(int64_t(image->width) * per);
  // A missing buffer is accepted only for width 0, where no pixel is written and just the header
  // goes out.
  if (image->width && !line) return -1;
  for (int64_t y = 0; ok && y < image->height; y++) {
    const uint8_t *src = image->pixels + y * stride;
    uint8_t *out = line.get();
    for (int64_t x = 0; x < image->width; x++) {
      ImgColor c = {0, 0, 0, 0};
      // An index at or beyond colorCount is written as black instead of reading past the table.
      if (src[x] < image->colorCount) c = image->colorTable[src[x]];
      *out++ = c.red;
      if (colour) {
        *out++ = c.green;
        *out++ = c.blue;
      }
    }
    const size_t n = static_cast<size_t>(int64_t(image->width) * per);
    if (n) ok = std::fwrite(line.get(), 1, n, stream) == n;
  }
  return ok && std::fflush(stream) == 0 ? 0 : -1;
}

}  // namespace

// Only the red component of an entry is written, which equals the grey value when the table is
// grey.
int IMGwritePGM(RasterImage *image, FILE *stream) { return _IMGwriteIndexed(image, stream, false); }

int IMGwritePPM(RasterImage *image, FILE *stream) { return _IMGwriteIndexed(image, stream, true); }
