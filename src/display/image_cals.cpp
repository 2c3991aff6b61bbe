/*
** image_cals.cpp
** CALS raster files (type 1) and the library's raw G4 files: their
** headers, their readers over the Group 4 decoder, and the raw G4 writer.
*/
#include <cstring>

#include "err.h"
#include "image.h"
#include "image.msg"
#include "imageP.h"
#include "image_g4.h"

namespace {

// A CALS header: 16 records of 128 bytes.
constexpr int kCalsRecord = 128;
constexpr int kCalsRecords = 16;

}  // namespace

int _IMGcalsHeader(RasterImage *image, FILE *stream) {
  std::rewind(stream);
  char record[kCalsRecord + 1];
  // Records 1 to 8 (source, destination, ... rtype, rorient) play no part.
  bool whole = true;
  for (int i = 1; i <= 8 && whole; i++)
    whole = _IMGreadBytes(stream, record, kCalsRecord) == kCalsRecord;
  int width = 0, height = 0;
  if (whole) whole = _IMGreadBytes(stream, record, kCalsRecord) == kCalsRecord;
  record[kCalsRecord] = '\0';
  if (!whole || std::sscanf(record, "rpelcnt: %6d,%6d", &width, &height) != 2) {
    ERRreport<2201>(nullptr, "CALS");
    return -1;
  }
  image->width = width;
  image->height = height;
  // Records 10 to 16 (rdensty, notes); the data begin at byte 2048.
  for (int i = 10; i <= kCalsRecords; i++) (void)_IMGreadBytes(stream, record, kCalsRecord);
  return 0;
}

int _IMGreadCALS(RasterImage *image, FILE *stream) {
  return _IMGg4Decode(image, stream, 0, image->height, -1) == image->height ? 0 : -1;
}

int _IMGreadG4(RasterImage *image, FILE *stream) {
  return _IMGg4Decode(image, stream, 0, image->height, -1) == image->height ? 0 : -1;
}

int IMGwriteG4(RasterImage *image, FILE *stream) {
  // Only bi-level rows can be coded; the widest line the decoder takes
  // bounds what is written.
  if (!image || !image->pixels || !stream || image->bitsPerPixel != 1 || image->width < 1 ||
      image->width > G4_MAX_WIDTH || image->height < 0)
    return -1;
  if (std::fprintf(stream, "G4\n%d %d\n", image->width, image->height) < 0) return -1;
  // Rows in buffer order: the PBM reader keeps file order even for pad
  // code 1, so the buffer's own order is the only one every reader shares.
  const int64_t stride = _IMGrowStride(image, IMG_KIND_G4);
  return _IMGg4EncodeRows(stream, image->pixels, stride, image->width, image->height);
}
