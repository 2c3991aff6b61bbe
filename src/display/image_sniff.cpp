/*
** image_sniff.cpp
** Format recognition: the first line that is not a comment decides the
** format, then the format's header gives the size.
*/
#include <cstring>

#include "err.h"
#include "image.h"
#include "image.msg"
#include "imageP.h"

namespace {

bool _IMGbegins(const char *line, int length, const char *magic) {
  const int n = static_cast<int>(std::strlen(magic));
  return length >= n && std::memcmp(line, magic, static_cast<size_t>(n)) == 0;
}

}  // namespace

int _IMGsniff(RasterImage *image, FILE *stream) {
  char line[IMG_LINE_MAX];
  int length = _IMGreadDataLine(stream, line);
  if (length < 0) length = 0;
  // Binary headers may hold NUL bytes: compare by length, and read the
  // magic number from bytes that are zero beyond the line.
  unsigned char head[4] = {0, 0, 0, 0};
  _IMGcopy(head, line, static_cast<size_t>(length < 4 ? length : 4));
  const uint32_t magic = uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 |
                         uint32_t(head[2]) << 8 | uint32_t(head[3]);

  int kind;
  if (_IMGbegins(line, length, "P4")) kind = IMG_KIND_PBM;
  else if (_IMGbegins(line, length, "P6")) kind = IMG_KIND_PPM;
  else if (_IMGbegins(line, length, "P5")) kind = IMG_KIND_PGM;
  else if (_IMGbegins(line, length, "G4")) kind = IMG_KIND_G4;
  else if (_IMGbegins(line, length, "srcdocid:")) kind = IMG_KIND_CALS;
  else if (_IMGbegins(line, length, "MM") || _IMGbegins(line, length, "II")) kind = IMG_KIND_TIFF;
  else if (_IMGbegins(line, length, "GIF87a")) kind = IMG_KIND_GIF;
  else if (magic == 0x59a66a95u) kind = IMG_KIND_SUN;
  else if (_IMGisEPSI(stream, line, length)) kind = IMG_KIND_EPSI;
  else {
    ERRreport<2202>(nullptr, "bitmap");
    return IMG_KIND_UNKNOWN;
  }

  switch (kind) {
    case IMG_KIND_PGM:
    case IMG_KIND_PPM:
      image->bitsPerPixel = 8;
      image->colorCount = 256;
      [[fallthrough]];
    case IMG_KIND_PBM:
    case IMG_KIND_G4: {
      // The size stands on a line of its own; the reader goes on behind it.
      long size[2];
      if (_IMGreadDataLine(stream, line) < 0 || _IMGscanInts(line, 2, size) != 2) {
        ERRreport<2203>(nullptr, "bitmap");
        return IMG_KIND_UNKNOWN;
      }
      image->width = static_cast<int32_t>(size[0]);
      image->height = static_cast<int32_t>(size[1]);
      return kind;
    }
    case IMG_KIND_CALS:
      std::rewind(stream);
      (void)_IMGcalsHeader(image, stream);
      return kind;
    case IMG_KIND_TIFF:
      std::rewind(stream);
      return _IMGtiffHeader(image, stream) == IMG_KIND_UNKNOWN ? IMG_KIND_UNKNOWN : kind;
    case IMG_KIND_GIF:
      std::rewind(stream);
      (void)_IMGgifHeader(image, stream);
      return kind;
    case IMG_KIND_SUN:
      std::rewind(stream);
      if (_IMGsunHeader(image, stream) <= 0) {
        // A depth or magic the reader cannot take is no format it knows.
        ERRreport<2202>(nullptr, "bitmap");
        return IMG_KIND_UNKNOWN;
      }
      return kind;
    default:  // EPSI
      std::rewind(stream);
      (void)_IMGepsiHeader(image, stream);
      return kind;
  }
}
