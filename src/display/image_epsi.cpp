/*
** image_epsi.cpp
** The hexadecimal preview bitmap of an EPSI file.
*/
#include <cstring>

#include "image.h"
#include "imageP.h"

namespace {

bool _IMGcontains(const char *line, int length, const char *word) {
  const size_t n = std::strlen(word);
  if (length < 0 || static_cast<size_t>(length) < n) return false;
  return memmem(line, static_cast<size_t>(length), word, n) != nullptr;
}

int _IMGhexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int _IMGisEPSI(FILE *stream, const char *line, int length) {
  if (!_IMGcontains(line, length, "EPS")) return 0;
  const long mark = std::ftell(stream);
  char buf[IMG_LINE_MAX];
  int answer = 0;
  // An empty line has no first character to end the search; the end of
  // the file does. The header reader then stops at that empty line.
  for (;;) {
    const int n = _IMGreadLine(stream, buf);
    if (n < 0) break;
    if (_IMGcontains(buf, n, "BeginPreview")) {
      answer = 1;
      break;
    }
    if (n > 0 && buf[0] != '%') break;
  }
  if (mark >= 0) std::fseek(stream, mark, SEEK_SET);
  return answer;
}

int _IMGepsiHeader(RasterImage *image, FILE *stream) {
  std::rewind(stream);
  image->width = 0;
  image->height = 0;
  image->bitsPerPixel = 1;
  image->colorCount = 2;
  char line[IMG_LINE_MAX];
  for (;;) {
    const int n = _IMGreadLine(stream, line);
    if (n <= 0) return 0;  // no preview: the size stays 0
    if (_IMGcontains(line, n, "BeginPreview")) break;
  }
  const char *colon = static_cast<const char *>(std::memchr(line, ':', std::strlen(line)));
  long v[4];
  // Without four numbers, or with a depth below 1, there is no usable
  // preview: the size stays 0 and IMGread refuses the file.
  if (!colon || _IMGscanInts(colon + 1, 4, v) != 4 || v[2] < 1) return 0;
  image->width = static_cast<int32_t>(v[0]);
  image->height = static_cast<int32_t>(v[1]);
  if (v[2] >= 9) {
    image->bitsPerPixel = 8;
    image->colorCount = 256;
  } else {
    image->bitsPerPixel = static_cast<int16_t>(v[2]);
    image->colorCount = _IMGpowerOfTwo(static_cast<int>(v[2]));
  }
  return 1;
}

int _IMGreadEPSI(RasterImage *image, FILE *stream) {
  // Rows from the top whatever the pad code, each at the row alignment.
  const int64_t rowBytes = (int64_t(image->width) * image->bitsPerPixel + 7) / 8;
  const int64_t stride = _IMGalignRow(image, rowBytes);
  if (rowBytes < 1 || image->height < 1) return -1;
  int64_t row = 0, column = 0;
  for (;;) {
    int first;
    do {
      first = std::fgetc(stream);
    } while (first == ' ' || (first >= '\t' && first <= '\r') || first == '%');
    if (first == EOF) return -1;
    const int second = std::fgetc(stream);
    if (second == EOF || second == 'n') return 0;
    // A pair that is not hexadecimal stores 0; a digit followed by
    // anything else stores that digit, as a scan of the pair would.
    const int hi = _IMGhexValue(first), lo = _IMGhexValue(second);
    uint8_t byte = 0;
    if (hi >= 0 && lo >= 0) byte = static_cast<uint8_t>(hi << 4 | lo);
    else if (hi >= 0) byte = static_cast<uint8_t>(hi);
    image->pixels[row * stride + column] = byte;
    if (++column == rowBytes) {
      column = 0;
      if (row + 1 < image->height) row++;
    }
  }
}
