/*
** image_sun.cpp
** Sun raster files: header, reader of types 0 to 2, writer of type 1.
*/
#include <memory>

#include "err.h"
#include "image.h"
#include "image.msg"
#include "imageP.h"

namespace {

// Converts between RasterImage and Sun raster files, which hold a 32-byte header, an optional
// colour map and rows padded to 16 bits. _IMGsunHeader must run first, since it sets the size,
// depth and colour count that _IMGreadSun relies on when it reads the header again. The reader
// then takes map and pixel data in file order and cuts the lengths in the header to what the file
// can hold before it allocates. The writer brings the image to depth 1 or 8 and writes plain rows.
constexpr uint32_t kSunMagic = 0x59a66a95u;
constexpr int kSunHeader = 32;

// The fields stand in file order and are filled by position, so their order must not change.
struct SunHeader {
  uint32_t magic, width, height, depth, length, type, mapType, mapLength;
};

// Rewinds by itself and on success leaves the stream at byte 32, where the colour map or the data
// begin.
bool _IMGreadSunHeader(FILE *stream, SunHeader *h) {
  std::rewind(stream);
  uint8_t raw[kSunHeader];
  if (_IMGreadBytes(stream, raw, kSunHeader) != kSunHeader) return false;
  uint32_t w[8];
  for (int i = 0; i < 8; i++) {
    // Words are stored most significant byte first; building them from bytes gives the same result
    // on any host.
    w[i] = uint32_t(raw[4 * i]) << 24 | uint32_t(raw[4 * i + 1]) << 16 |
           uint32_t(raw[4 * i + 2]) << 8 | raw[4 * i + 3];
  }
  *h = {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]};
  return true;
}

using Buffer = ImgBuffer;

// Bytes from the stream's position to its end (position kept); -1 when the
// stream cannot be positioned.
int64_t _IMGbytesLeft(FILE *stream) {
  const long here = std::ftell(stream);
  // A pipe, for example, cannot be positioned; _IMGreadSun then works without a file limit.
  if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(stream);
  std::fseek(stream, here, SEEK_SET);
  return end < here ? 0 : end - here;
}

// Byte-encoded data: 0x80 0 is one 0x80, 0x80 n v is n + 1 times v.
void _IMGsunDecode(const uint8_t *in, int64_t inLength, uint8_t *out, int64_t outLength) {
  int64_t i = 0, o = 0;
  // Input and output are both bounded, so a run that is cut off or too long just ends the
  // decoding. Example: 05 80 00 80 03 07 decodes to 05 80 07 07 07 07.
  while (i < inLength && o < outLength) {
    const uint8_t c = in[i++];
    if (c != 0x80) {
      out[o++] = c;
      continue;
    }
    if (i >= inLength) break;
    const uint8_t n = in[i++];
    if (n == 0) {
      out[o++] = 0x80;
      continue;
    }
    if (i >= inLength) break;
    const uint8_t v = in[i++];
    // The counter is an int because n may be 255: a byte counter would wrap and never exceed it.
    for (int k = 0; k <= n && o < outLength; k++) out[o++] = v;
  }
}

void _IMGputWord(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

}  // namespace

int _IMGsunHeader(RasterImage *image, FILE *stream) {
  SunHeader h;
  if (!_IMGreadSunHeader(stream, &h)) return 0;
  // Returning 0 makes _IMGsniff report an unknown format; only 1 and 8 bits per pixel are read.
  if (h.magic != kSunMagic || (h.depth != 1 && h.depth != 8)) return 0;
  image->width = static_cast<int32_t>(h.width);
  image->height = static_cast<int32_t>(h.height);
  image->bitsPerPixel = static_cast<int16_t>(h.depth);
  image->colorCount = _IMGpowerOfTwo(static_cast<int>(h.depth));
  return 1;
}

int _IMGreadSun(RasterImage *image, FILE *stream) {
  SunHeader h;
  if (!_IMGreadSunHeader(stream, &h)) {
    ERRreport<2201>(nullptr, "Sun Raster");
    return -1;
  }
  // Rows are rounded up to 16 bits: 3 pixels of 8 bits take (24 + 15) / 16 * 2 = 4 bytes, 17
  // pixels of 1 bit also 4.
  const int64_t sunRow = (int64_t(image->width) * h.depth + 15) / 16 * 2;
  const int64_t plain = sunRow * image->height;
  // A length field of 0 is replaced by the size of the plain rows.
  int64_t length = h.length ? int64_t(h.length) : plain;

  const int64_t mapEntries = h.mapLength / 3;
  // The map may have more entries than the image's table, so the smaller number counts and bounds
  // the loop that fills it.
  image->usedCount = static_cast<int32_t>(mapEntries < image->colorCount ? mapEntries : image->colorCount);
  if (h.type > 2) {
    ERRreport<2207>(nullptr, "data format", "Sun");
    return -1;
  }
  int64_t left = _IMGbytesLeft(stream);
  // With an unknown file size the limit is set so high that the cuts below have no effect.
  if (left < 0) left = INT64_MAX;

  if (h.mapLength > 0) {
    // Never more map than the file holds.
    const int64_t each = mapEntries * 3 <= left ? mapEntries : left / 3;
    Buffer map = _IMGbuffer(each * 3);
    if (each && !map) return -1;
    const size_t got = _IMGreadBytes(stream, map.get(), static_cast<size_t>(each * 3));
    if (h.mapType == 1) {
      const uint8_t *m = map.get();
      for (int64_t i = 0; i < image->usedCount && i < each; i++) {
        // The map holds all reds, then all greens, then all blues: with 2 entries, entry 1 takes
        // bytes 1, 3 and 5.
        image->colorTable[i] = {m[i], m[each + i], m[2 * each + i], 1};
      }
    } else if (h.mapType == 2) {
      ERRreport<2207>(nullptr, "Raw Color Table", "Sun");
    }
    // The data follow the whole map, also the part this reader skipped.
    if (h.mapLength > uint32_t(each * 3)) std::fseek(stream, long(h.mapLength - each * 3), SEEK_CUR);
    // What remains bounds the pixel data, so the read and the skipped part of the map both come
    // off.
    left = left - static_cast<int64_t>(got) - (h.mapLength - each * 3);
    if (left < 0) left = 0;
  }

  // The length field bounds nothing by itself: plain data never exceed the
  // rows, byte-encoded data at most double them, and neither exceeds the file.
  const int64_t most = h.type == 2 ? 2 * plain + 2 : plain;
  if (length > most) length = most;
  if (length > left) length = left;
  Buffer data = _IMGbuffer(length);
  if (length && !data) return -1;
  const int64_t got = static_cast<int64_t>(_IMGreadBytes(stream, data.get(), static_cast<size_t>(length)));

  const uint8_t *rows = data.get();
  int64_t available = got;
  Buffer decoded;
  if (h.type == 2) {
    decoded = _IMGbuffer(plain);
    if (plain && !decoded) return -1;
    if (got) _IMGsunDecode(data.get(), got, decoded.get(), plain);
    rows = decoded.get();
    // Decoded rows are measured against the full plain size, not the count of encoded bytes read.
    available = plain;
  }
  const int64_t rowBytes = _IMGrowBytes(image, IMG_KIND_SUN);
  const int64_t stride = _IMGrowStride(image, IMG_KIND_SUN);
  // The pad bytes of a file row are left out when the image row is shorter: of 4 bytes for 3
  // pixels, 3 are copied.
  const int64_t take = rowBytes < sunRow ? rowBytes : sunRow;
  for (int64_t y = 0; y < image->height && rows; y++) {
    const int64_t at = y * sunRow;
    if (at >= available) break;
    // A last row that is only partly there is copied as far as it goes.
    const int64_t n = available - at < take ? available - at : take;
    _IMGcopy(_IMGrowAt(image, y, stride, true), rows + at, static_cast<size_t>(n));
  }
  return got < length ? -1 : 0;
}

int IMGwriteSun(RasterImage *image, FILE *stream) {
  if (!image || !stream || image->width < 0 || image->height < 0) return -1;
  const int depth = image->bitsPerPixel < 2 ? 1 : 8;
  // The depth change is made on the caller's image, not on a copy, and the pixels and table are
  // read only after it.
  if (!IMGchangeDepth(image, depth, nullptr)) return -1;
  const int64_t sunRow = (int64_t(image->width) * depth + 15) / 16 * 2;
  // Without colours the map length is 0 and the map loop is skipped.
  const int colours = depth == 8 && image->colorTable ? image->colorCount : 0;
  uint8_t header[kSunHeader];
  // Same order as the fields of SunHeader; the eight words fill the 32 bytes exactly.
  const uint32_t words[8] = {kSunMagic,
                             uint32_t(image->width),
                             uint32_t(image->height),
                             uint32_t(depth),
                             uint32_t(sunRow * image->height),
                             1,
                             depth == 8 ? 1u : 0u,
                             uint32_t(colours * 3)};
  for (int i = 0; i < 8; i++) _IMGputWord(header + 4 * i, words[i]);
  bool ok = std::fwrite(header, 1, kSunHeader, stream) == kSunHeader;
  // One pass per component, giving the separate runs of red, green and blue that the reader
  // expects.
  for (int part = 0; ok && part < 3 && colours; part++) {
    Buffer map = _IMGbuffer(colours);
    if (!map) return -1;
    for (int i = 0; i < colours; i++) {
      const ImgColor &c = image->colorTable[i];
      map.get()[i] = part == 0 ? c.red : part == 1 ? c.green : c.blue;
    }
    ok = std::fwrite(map.get(), 1, static_cast<size_t>(colours), stream) == static_cast<size_t>(colours);
  }
  const int64_t rowBytes = (int64_t(image->width) * depth + 7) / 8;
  const int64_t stride = _IMGalignRow(image, rowBytes);
  Buffer row = _IMGbuffer(sunRow);
  if (sunRow && !row) return -1;
  for (int64_t y = 0; ok && y < image->height && sunRow; y++) {
    // Clearing first makes the pad byte zero when rowBytes is less than sunRow.
    _IMGfill(row.get(), 0, static_cast<size_t>(sunRow));
    _IMGcopy(row.get(), image->pixels + y * stride, static_cast<size_t>(rowBytes));
    ok = std::fwrite(row.get(), 1, static_cast<size_t>(sunRow), stream) == static_cast<size_t>(sunRow);
  }
  // The flush runs even after a failed write, but such a failure still returns EOF.
  const int flushed = std::fflush(stream);
  return ok ? flushed : EOF;
}
