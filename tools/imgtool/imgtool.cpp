/*
** imgtool.cpp
** Decodes an image file with the image library.
**
**   imgtool FILE OUT.pnm   the pixels as binary PNM: P4 for a 1-bit image,
**                          P5 when every pixel's colour is grey, P6
**                          otherwise (colour tables expanded)
**   imgtool -i FILE        "KIND WIDTH HEIGHT DEPTH" on one line
**
** A file the readers refuse gives their message on standard error and exit
** status 1. The messages' texts come from $ORVEX_DATA_DIR, else from the
** source tree's data directory.
*/
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "err.h"
#include "image.h"
#include "imageP.h"
#include "os.h"

namespace {

const char *kUsage =
    "usage: imgtool FILE OUT.pnm\n"
    "       imgtool -i FILE\n";

RasterImage *_read(const char *path, int *kind) {
  FILE *f = OSfopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "imgtool: cannot open %s\n", path);
    return nullptr;
  }
  RasterImage *image = _IMGreadKind(f, IMG_PAD_TOP, kind);
  OSfclose(f);
  return image;
}

// The image's pixels as PNM bytes, header included.
std::vector<unsigned char> _pnm(RasterImage *image) {
  const int w = IMGwidth(image), h = IMGheight(image);
  std::vector<unsigned char> out;
  auto header = [&](const char *magic, bool maxValue) {
    char text[64];
    int n = std::snprintf(text, sizeof text, maxValue ? "%s\n%d %d\n255\n" : "%s\n%d %d\n", magic, w, h);
    out.insert(out.end(), text, text + n);
  };
  const int64_t align = image->rowAlignment / 8;
  if (IMGdepth(image) == 1) {
    header("P4", false);
    const int64_t rowBytes = (int64_t(w) + 7) / 8;
    const int64_t stride = (rowBytes + align - 1) / align * align;
    for (int64_t y = 0; y < h; y++) {
      const uint8_t *row = IMGpixels(image) + y * stride;
      out.insert(out.end(), row, row + rowBytes);
    }
    return out;
  }
  int count = 0, used = 0;
  const ImgColor *table = IMGcolorTable(image, &count, &used);
  const int bpp = (IMGdepth(image) + 7) / 8;
  const int64_t stride = (int64_t(w) * bpp + align - 1) / align * align;
  auto colour = [&](int64_t x, int64_t y) {
    const uint8_t *p = IMGpixels(image) + y * stride + x * bpp;
    const unsigned index = p[bpp - 1];  // the low byte of a wider pixel
    return table && index < static_cast<unsigned>(count) ? table[index] : ImgColor{0, 0, 0, 0};
  };
  bool grey = true;
  for (int64_t y = 0; y < h && grey; y++) {
    for (int64_t x = 0; x < w && grey; x++) {
      const ImgColor c = colour(x, y);
      grey = c.red == c.green && c.green == c.blue;
    }
  }
  header(grey ? "P5" : "P6", true);
  for (int64_t y = 0; y < h; y++) {
    for (int64_t x = 0; x < w; x++) {
      const ImgColor c = colour(x, y);
      out.push_back(c.red);
      if (!grey) {
        out.push_back(c.green);
        out.push_back(c.blue);
      }
    }
  }
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  const char *data = std::getenv("ORVEX_DATA_DIR");
  OSinit(data && *data ? data : ORVEX_SOURCE_DATA_DIR);
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const bool info = std::strcmp(argv[1], "-i") == 0;
  int kind = IMG_KIND_UNKNOWN;
  RasterImage *image = _read(info ? argv[2] : argv[1], &kind);
  if (!image) return 1;
  int status = 0;
  if (info) {
    std::printf("%d %d %d %d\n", kind, IMGwidth(image), IMGheight(image), IMGdepth(image));
  } else {
    // Depths between 1 and 8 are widened to a byte a pixel first.
    if (IMGdepth(image) > 1 && IMGdepth(image) < 8) IMGchangeDepth(image, 8, nullptr);
    const std::vector<unsigned char> bytes = _pnm(image);
    FILE *out = OSfopen(argv[2], "wb");
    bool ok = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (out && OSfclose(out) != 0) ok = false;
    if (!ok) {
      std::fprintf(stderr, "imgtool: cannot write %s\n", argv[2]);
      status = 1;
    }
  }
  IMGfree(image);
  return status;
}
