/*
** image_fuzz.h
** The body of the image fuzz targets: the input as a file, read with the
** pad codes 0, 1 and 3; every image that comes back must hold what its
** record says, and is then converted and written.
*/
#ifndef ORVEX_FUZZ_IMAGE_FUZZ_H
#define ORVEX_FUZZ_IMAGE_FUZZ_H

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "fuzz_kit.h"
#include "image.h"
#include "imageP.h"

namespace imagefuzz {

// Reads the file with one pad code and checks the result.
inline void readOnce(const std::string &path, int pad, unsigned kinds) {
  FILE *f = OSfopen(path.c_str(), "rb");
  FUZZ_CHECK(f != nullptr);
  int kind = -1;
  RasterImage *image = _IMGreadKind(f, pad, &kind);
  OSfclose(f);
  FUZZ_CHECK(kind == IMG_KIND_UNKNOWN || (kinds >> kind & 1u));
  if (!image) return;
  FUZZ_CHECK(kinds >> kind & 1u);
  FUZZ_CHECK(image->width > 0 && image->height > 0);
  FUZZ_CHECK(int64_t(image->width) * image->height <= IMG_MAX_PIXELS);
  FUZZ_CHECK(image->pixels != nullptr);
  FUZZ_CHECK(image->bitsPerPixel >= 1 && image->bitsPerPixel <= 8);
  FUZZ_CHECK(image->colorCount >= 1 && image->colorCount <= 256);
  FUZZ_CHECK(image->colorTable != nullptr);
  FUZZ_CHECK(image->usedCount >= 0 && image->usedCount <= image->colorCount);
  FUZZ_CHECK(image->padCode == pad);
  // The buffer holds every row at the stride: its last byte is readable.
  const int64_t stride = _IMGrowStride(image, kind);
  const volatile uint8_t last = image->pixels[stride * image->height - 1];
  (void)last;
  // Indexed pixels point into the table or at unused entries, never past
  // what the table was made for (one byte a pixel, 256 entries at most).
  if (int64_t(image->width) * image->height <= (int64_t(1) << 18)) {
    if (image->bitsPerPixel > 1 && image->bitsPerPixel < 8) {
      FUZZ_CHECK(IMGchangeDepth(image, 8, nullptr) == 1);
    }
    FILE *sink = OSfopen("/dev/null", "wb");
    FUZZ_CHECK(sink != nullptr);
    if (image->bitsPerPixel == 8) {
      FUZZ_CHECK(IMGwritePPM(image, sink) == 0);
      FUZZ_CHECK(IMGwritePGM(image, sink) == 0);
    }
    FUZZ_CHECK(IMGwritePBM(image, sink) == 0);
    FUZZ_CHECK(IMGwriteSun(image, sink) == 0);
    FUZZ_CHECK(IMGtoBitmap(image) == 1);
    FUZZ_CHECK(image->bitsPerPixel == 1 && image->colorCount == 2);
    FUZZ_CHECK(IMGwritePBM(image, sink) == 0);
    OSfclose(sink);
  }
  IMGfree(image);
}

// Runs the input, with the first of the magics put in front when it begins
// with none of them, so that every input reaches the format's readers.
// kinds: a bit for every kind the input may be read as.
inline int run(const uint8_t *data, size_t size, std::initializer_list<std::string> magics,
               unsigned kinds) {
  fuzzkit::quietRuntime();
  std::string bytes(reinterpret_cast<const char *>(data), size);
  bool found = false;
  for (const std::string &m : magics) found = found || bytes.compare(0, m.size(), m) == 0;
  if (!found) bytes = *magics.begin() + bytes;
  const std::string path = fuzzkit::writeFile("image", bytes.data(), bytes.size());
  for (int pad : {IMG_PAD_TOP, IMG_PAD_BOTTOM_UP, IMG_PAD_WORD}) readOnce(path, pad, kinds);
  return 0;
}

}  // namespace imagefuzz

#endif
