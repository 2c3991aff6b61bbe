/*
** pdraw_image.cpp
** The drawing context's images: client pixels, bitmaps and their read-back,
** the exchange of the background and highlight colours, and the coverage
** scaler behind the scaling copy.
*/
#include "pdraw.h"

#include <X11/Xutil.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "os.h"
#include "pg.h"

namespace {

// Swaps the nibbles, then the pairs of bits, then single bits: 0x01 becomes 0x10, 0x40 and at last
// 0x80.
unsigned char reversed(unsigned char b) {
  b = static_cast<unsigned char>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<unsigned char>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<unsigned char>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Reads the pixels of an image straight from its buffer, one row at a
// time; other layouts than these go through XGetPixel.
struct PixelReader {
  // The image is borrowed: it must outlive the reader.
  const XImage *image;
  bool bitmap;      // one plane of bits
  int unitBytes;    // bytes of a bitmap unit
  bool swapUnits;   // bytes within a unit stand in the other order than bits
  bool lsbBits;     // bit 0 is the leftmost pixel

  explicit PixelReader(const XImage *im) : image(im) {
    bitmap = im->format != ZPixmap && im->depth == 1;
    unitBytes = im->bitmap_unit / 8;
    lsbBits = im->bitmap_bit_order == LSBFirst;
    // Within a unit of several bytes, byte and bit order can differ. The byte index then has to be
    // mirrored inside its unit before a bit can be looked up.
    swapUnits = unitBytes > 1 && im->byte_order != im->bitmap_bit_order;
  }

  // x and y are not checked; they must lie inside the image.
  unsigned long at(int x, int y) const {
    const unsigned char *row =
        reinterpret_cast<const unsigned char *>(image->data) + static_cast<long>(y) * image->bytes_per_line;
    if (bitmap) {
      int xo = x + image->xoffset;
      int byte = xo >> 3;
      // With units of 4 bytes, byte 1 is found at 2 and byte 5 at 6.
      if (swapUnits) byte = (byte / unitBytes) * unitBytes + (unitBytes - 1 - byte % unitBytes);
      int bit = xo & 7;
      // The leftmost pixel is bit 0 or bit 7 of its byte, depending on the bit order.
      return (row[byte] >> (lsbBits ? bit : 7 - bit)) & 1u;
    }
    switch (image->bits_per_pixel) {
      case 8: return row[x];
      case 16: {
        const unsigned char *p = row + 2 * x;
        return image->byte_order == LSBFirst ? (p[0] | p[1] << 8) : (p[1] | p[0] << 8);
      }
      case 24: {
        const unsigned char *p = row + 3 * x;
        return image->byte_order == LSBFirst ? (p[0] | p[1] << 8 | p[2] << 16)
                                             : (p[2] | p[1] << 8 | p[0] << 16);
      }
      case 32: {
        const unsigned char *p = row + 4 * x;
        unsigned long v = image->byte_order == LSBFirst
                              ? (p[0] | p[1] << 8 | p[2] << 16 | static_cast<unsigned long>(p[3]) << 24)
                              : (p[3] | p[2] << 8 | p[1] << 16 | static_cast<unsigned long>(p[0]) << 24);
        // Bits above the depth are padding of unspecified value. At depth 24 the mask is 0xFFFFFF;
        // without it an equal colour could fail the comparison with the background.
        return image->depth < 32 ? v & ((1ul << image->depth) - 1) : v;
      }
      default: return XGetPixel(const_cast<XImage *>(image), x, y);
    }
  }
};

}  // namespace

//----- client pixels and bitmaps

void Pdraw::putImage(int, const unsigned char *data, int w, int h, int bitsPerPixel, int srcX,
                     int srcY, int dstX, int dstY, int width_, int height_) {
  Drawable d = drawable();
  if (!d || !data || w <= 0 || h <= 0) return;
  int serverBits = app->bitsPerPixel();
  // No conversion between pixel sizes is done: data of another size is left undrawn.
  if (bitsPerPixel != 1 && bitsPerPixel != serverBits) return;
  Display *dpy = app->display;

  // The image header lives on the stack and wraps the caller's data without copying it. It is
  // therefore never passed to XDestroyImage, which would free that data.
  XImage image;
  // XInitImage reads the fields, so those not set below have to be 0, not garbage.
  std::memset(&image, 0, sizeof image);
  image.width = w;
  image.height = h;
  image.xoffset = 0;
  image.data = reinterpret_cast<char *>(const_cast<unsigned char *>(data));
  image.byte_order = LSBFirst;
  image.bitmap_bit_order = MSBFirst;
  if (bitsPerPixel == 1 && depth != 1) {
    // One bit a pixel on a deeper target: drawn in the foreground and
    // background, rows of whole bytes.
    image.format = XYBitmap;
    // XYBitmap needs depth 1 whatever the target's depth. A row of 10 pixels takes 2 bytes.
    image.depth = 1;
    image.bitmap_unit = 8;
    image.bitmap_pad = 8;
    image.bits_per_pixel = 1;
    image.bytes_per_line = (w + 7) / 8;
  } else {
    image.format = ZPixmap;
    image.depth = depth == 1 ? bitsPerPixel : app->depth;
    image.bits_per_pixel = bitsPerPixel;
    if (depth <= 8) {
      image.bitmap_pad = 8;
      image.bitmap_unit = 8;
    } else {
      image.bitmap_pad = serverBits;
      image.bitmap_unit = BitmapUnit(dpy);
    }
    int pad = image.bitmap_pad;
    // Rows of deeper data are rounded up to the pad: 3 pixels of 16 bits with a pad of 16 take 6
    // bytes. The caller's data must have the same row length.
    image.bytes_per_line =
        depth == 1 ? (w + 7) / 8 : (w * bitsPerPixel + pad - 1) / pad * (pad / 8);
    XVisualInfo info;
    // Without a matching TrueColor visual the masks stay 0.
    if (XMatchVisualInfo(dpy, app->screen, app->depth, TrueColor, &info)) {
      image.red_mask = info.red_mask;
      image.green_mask = info.green_mask;
      image.blue_mask = info.blue_mask;
    }
  }
  // Fills in the image's access functions and refuses inconsistent fields; only then may the image
  // be used.
  if (!XInitImage(&image)) return;
  XPutImage(dpy, d, gc, &image, srcX, srcY, dstX, dstY, static_cast<unsigned>(width_),
            static_cast<unsigned>(height_));
}

// Set bits are drawn in the foreground and clear bits in the background of the GC, whatever the
// target's depth. A width or height of 0 stands for that of the whole bitmap. False means there
// was no target or no bitmap.
bool Pdraw::drawBitmap(const PgBitmap *bitmap, int srcX, int srcY, int dstX, int dstY, int w,
                       int h) {
  Drawable d = drawable();
  if (!d || !bitmap || !bitmap->bitmap) return false;
  if (w == 0) w = bitmap->width;
  if (h == 0) h = bitmap->height;
  XCopyPlane(app->display, bitmap->bitmap, d, gc, srcX, srcY, static_cast<unsigned>(w),
             static_cast<unsigned>(h), dstX, dstY, 1);
  return true;
}

// Only the lowest plane is read, so black and white must differ in it for a useful result. The
// rectangle has to lie inside the target, as X raises an error otherwise. On failure *data is left
// untouched.
bool Pdraw::readBitmap(unsigned char **data, int *outDepth, int x, int y, int w, int h) {
  Drawable d = drawable();
  if (!d || !data || w <= 0 || h <= 0) return false;
  XImage *image = XGetImage(app->display, d, x, y, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), 1, XYPixmap);
  if (!image) return false;
  int rowBytes = (w + 7) / 8;
  unsigned char *out = static_cast<unsigned char *>(OSmalloc(static_cast<size_t>(rowBytes) * h));
  if (!out) {
    XDestroyImage(image);
    return false;
  }
  // The result has set bits for black. Where black is not pixel 1, a black pixel reads as 0 and
  // the rows have to be inverted.
  bool invert = BlackPixel(app->display, app->screen) != 1;
  PixelReader reader(image);
  // Whole bytes can be copied only when they stand in pixel order and the first pixel starts a
  // byte; otherwise each pixel goes through the reader.
  bool plain = !reader.swapUnits && image->xoffset == 0;
  for (int row = 0; row < h; ++row) {
    unsigned char *o = out + static_cast<long>(row) * rowBytes;
    if (plain) {
      // Repacked from the server's row length, most significant bit leftmost.
      const unsigned char *in =
          reinterpret_cast<unsigned char *>(image->data) + static_cast<long>(row) * image->bytes_per_line;
      for (int i = 0; i < rowBytes; ++i) o[i] = reader.lsbBits ? reversed(in[i]) : in[i];
    } else {
      std::memset(o, 0, static_cast<size_t>(rowBytes));
      for (int col = 0; col < w; ++col)
        if (reader.at(col, row)) o[col >> 3] |= static_cast<unsigned char>(0x80 >> (col & 7));
    }
    if (invert)
      for (int i = 0; i < rowBytes; ++i) o[i] = static_cast<unsigned char>(~o[i]);
    // Bits beyond the width stay clear.
    if (w % 8) o[rowBytes - 1] &= static_cast<unsigned char>(0xFF << (8 - w % 8));
  }
  if (outDepth) *outDepth = image->depth;
  XDestroyImage(image);
  *data = out;
  return true;
}

//----- exchanging the background and the highlight colour

void Pdraw::exchangeColors(int x1, int y1, int x2, int y2, bool orderFlag) {
  // The second corner is excluded: (2,2) to (5,4) covers 3 by 2 pixels.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  int w = x2 - x1, h = y2 - y1;
  Drawable d = drawable();
  // An empty rectangle has nothing to exchange (and X refuses empty pixmaps).
  if (!d || w <= 0 || h <= 0) return;
  Display *dpy = app->display;
  unsigned uw = static_cast<unsigned>(w), uh = static_cast<unsigned>(h);

  XGCValues cur;
  XGetGCValues(dpy, gc, GCBackground, &cur);
  // The highlight colour and the GC's background are the pair to exchange. The flag swaps their
  // roles below, and so which replacement is painted first.
  unsigned long a = highlightPixel(), b = cur.background;
  if (orderFlag) std::swap(a, b);

  // Both masks are finished before anything is painted. With painting in between, pixels just
  // changed to the second colour would be found again and changed back.
  Pixmap maskA = XCreatePixmap(dpy, app->root, uw, uh, 1);
  Pixmap maskB = XCreatePixmap(dpy, app->root, uw, uh, 1);
  XGCValues mv;
  mv.foreground = 1;
  mv.background = 0;
  mv.graphics_exposures = False;
  GC mgc = XCreateGC(dpy, maskA, GCForeground | GCBackground | GCGraphicsExposures, &mv);
  // Masks start with all bits set, and each plane can only clear bits.
  XFillRectangle(dpy, maskA, mgc, 0, 0, uw, uh);
  XFillRectangle(dpy, maskB, mgc, 0, 0, uw, uh);
  // Each mask keeps the pixels whose every plane agrees with its colour.
  for (int i = 0; i < depth; ++i) {
    unsigned long plane = 1ul << i;
    // Where the colour has the plane set, and-ing keeps pixels that have it too; otherwise the
    // inverted copy keeps those without it. For colour 5, a pixel of 4 passes planes 1 and 2 but
    // is dropped by plane 0.
    XSetFunction(dpy, mgc, (a & plane) ? GXand : GXandInverted);
    XCopyPlane(dpy, d, maskA, mgc, x1, y1, uw, uh, 0, 0, plane);
    XSetFunction(dpy, mgc, (b & plane) ? GXand : GXandInverted);
    XCopyPlane(dpy, d, maskB, mgc, x1, y1, uw, uh, 0, 0, plane);
  }

  unsigned long mask = GCFunction | GCForeground | GCFillStyle | GCTileStipXOrigin | GCTileStipYOrigin;
  XGCValues saved;
  XGetGCValues(dpy, gc, mask | GCStipple, &saved);
  // Only a stipple of the table is put back: one never set reads back as
  // an invalid id, and the masks are freed below.
  bool stippleSet = false;
  for (int i = 0; stipples && i < PDRAW_PATTERNS; ++i)
    stippleSet |= stipples[i] && stipples[i] == saved.stipple;
  // Moves the stipple origin to the corner, so that bit (0,0) of a mask falls on pixel (x1, y1).
  XSetTSOrigin(dpy, gc, x1, y1);
  XSetFunction(dpy, gc, GXcopy);
  XSetFillStyle(dpy, gc, FillStippled);
  XSetStipple(dpy, gc, maskA);
  // Pixels found to have colour a get b, and in the second fill those of b get a. The clear bits
  // of a mask leave their pixels alone.
  XSetForeground(dpy, gc, b);
  XFillRectangle(dpy, d, gc, x1, y1, uw, uh);
  XSetStipple(dpy, gc, maskB);
  XSetForeground(dpy, gc, a);
  XFillRectangle(dpy, d, gc, x1, y1, uw, uh);
  if (stippleSet) mask |= GCStipple;
  XChangeGC(dpy, gc, mask, &saved);

  XFreeGC(dpy, mgc);
  XFreePixmap(dpy, maskA);
  XFreePixmap(dpy, maskB);
}

//----- the scaling copy

void Pdraw::stretchCopy(Pdraw *source, int srcX, int srcY, int srcWidth, int srcHeight, int dstX,
                        int dstY, int dstWidth, int dstHeight) {
  Drawable s = source ? source->drawable() : 0, d = drawable();
  if (!s || !d) return;
  // White source pixels are skipped, and cells that nothing else reaches stay white. A 1-bit
  // source sets a pixel once more than a quarter of it is covered.
  PdrawScaleOptions options{1, WhitePixel(app->display, app->screen),
                            BlackPixel(app->display, app->screen), 0.25f, 0};
  PDRAWcoverageScale(app->display, s, d, srcX, srcY, srcWidth, srcHeight, source->depth, dstX,
                     dstY, dstWidth, dstHeight, depth, gc, &options);
}

namespace {

// Cuts [start, end) along the destination grid of count cells: calls
// piece(cell, length) for each piece. The next grid line is start + 1 when
// the start lies on a grid line or at or beyond the last cell, else the
// ceiling of the start.
template <class F> void cut(float start, float end, int count, F piece) {
  float last = static_cast<float>(count - 1);
  // With 4 cells, 0.75 to 2.25 gives cell 0 a length of 0.25, cell 1 a length of 1 and cell 2 a
  // length of 0.25.
  while (start < end) {
    // On a grid line the ceiling equals the start, so without the step of 1 the loop would not
    // advance.
    float next = (start == std::floor(start) || start >= last) ? start + 1 : std::ceil(start);
    float stop = end <= next ? end : next;
    int cell = static_cast<int>(start);
    // Rounding can carry a piece slightly past the grid; its length then goes to the last cell
    // instead of outside the array.
    if (cell > count - 1) cell = count - 1;
    if (cell < 0) cell = 0;
    piece(cell, stop - start);
    start = stop;
  }
}

}  // namespace

int PDRAWcoverageScale(Display *dpy, Drawable source, Drawable dest, int srcX, int srcY,
                       int srcWidth, int srcHeight, int sourceDepth, int dstX, int dstY,
                       int dstWidth, int dstHeight, int destDepth, GC gc,
                       const PdrawScaleOptions *options) {
  Window root;
  int gx, gy;
  unsigned sw, sh, sb, sd, dw, dh, db, dd;
  if (!XGetGeometry(dpy, source, &root, &gx, &gy, &sw, &sh, &sb, &sd)) return 1;
  if (!XGetGeometry(dpy, dest, &root, &gx, &gy, &dw, &dh, &db, &dd)) return 2;
  // Refused before the divisions below and before any allocation.
  if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return 4;
  // Destination pixels per source pixel: 4 columns scaled to 2 give 0.5, so each source pixel
  // covers half a cell across.
  float sx = static_cast<float>(dstWidth) / static_cast<float>(srcWidth);
  float sy = static_cast<float>(dstHeight) / static_cast<float>(srcHeight);
  // sourceDepth picks the method, while the depth read from the server picks the image layout, so
  // callers pass the source's real depth.
  bool coverageMode = sourceDepth == 1;
  PdrawScaleOptions o{0, 0, 1, 0.5f, 0};
  if (options) o = *options;
  static const float kDither[2][2] = {{0.0f, 0.5f}, {1.0f, 0.25f}};  // [x odd][y odd]

  size_t cells = static_cast<size_t>(dstWidth) * static_cast<size_t>(dstHeight);
  // Holds the summed area of each cell for a 1-bit source, or the largest piece so far for a
  // deeper one. Both start from 0.
  float *coverage = static_cast<float *>(OScalloc(sizeof(float) * cells));
  unsigned long *picked = nullptr;
  if (coverage && !coverageMode) {
    picked = static_cast<unsigned long *>(OSmalloc(sizeof(unsigned long) * cells));
    // A cell that no piece reaches, for instance where all source pixels were skipped, comes out
    // as background.
    if (picked)
      for (size_t i = 0; i < cells; ++i) picked[i] = o.background;
  }
  if (!coverage || (!coverageMode && !picked)) {
    OSfree(coverage);
    OSfree(picked);
    return 5;
  }

  bool bitonal = sd == 1;
  XImage *in = XGetImage(dpy, source, srcX, srcY, static_cast<unsigned>(srcWidth),
                         static_cast<unsigned>(srcHeight), AllPlanes, bitonal ? XYPixmap : ZPixmap);
  if (!in) {
    OSfree(coverage);
    OSfree(picked);
    return 6;
  }
  PixelReader reader(in);
  for (int x = 0; x < srcWidth; ++x) {
    float x0 = static_cast<float>(x) * sx, x1 = static_cast<float>(x + 1) * sx;
    for (int y = 0; y < srcHeight; ++y) {
      unsigned long pixel = reader.at(x, y);
      if (o.skipBackground && (bitonal ? pixel == 0 : pixel == o.background)) continue;
      float y0 = static_cast<float>(y) * sy, y1 = static_cast<float>(y + 1) * sy;
      // The pixel's rectangle is cut into columns and each column into rows, so every piece lies
      // within one destination cell.
      cut(x0, x1, dstWidth, [&](int cx, float w) {
        cut(y0, y1, dstHeight, [&](int cy, float h) {
          // Cells are stored column by column: with 3 by 2 cells, (2,1) is index 5. The loop that
          // builds the result uses the same order.
          size_t at = static_cast<size_t>(cx) * static_cast<size_t>(dstHeight) + static_cast<size_t>(cy);
          float area = w * h;
          if (coverageMode) {
            // A fully covered cell adds up to 1. Halving both sides makes each source pixel worth
            // 0.25: under a threshold of 0.25 one set pixel of four leaves the cell clear, two set
            // it.
            coverage[at] += area * static_cast<float>(pixel);
          } else if (area > coverage[at]) {
            // Only a strictly larger piece replaces the pixel, so among equal pieces the first one
            // met wins, going down each source column from the left.
            coverage[at] = area;
            picked[at] = pixel;
          }
        });
      });
    }
  }
  XDestroyImage(in);

  // Created without data because Xlib works out the row length, and the buffer is sized from that.
  XImage *out = bitonal ? XCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)), 1, XYBitmap, 0,
                                       nullptr, static_cast<unsigned>(dstWidth),
                                       static_cast<unsigned>(dstHeight), 32, 0)
                        : XCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)), destDepth,
                                       ZPixmap, 0, nullptr, static_cast<unsigned>(dstWidth),
                                       static_cast<unsigned>(dstHeight), 8, 0);
  char *bytes = out ? static_cast<char *>(OScalloc(static_cast<size_t>(out->bytes_per_line) *
                                                  static_cast<size_t>(dstHeight)))
                    : nullptr;
  if (!bytes) {
    if (out) XDestroyImage(out);
    OSfree(coverage);
    OSfree(picked);
    return 7;
  }
  // The zeroed buffer already holds clear bits, which lets the loop skip unset pixels of a 1-bit
  // result.
  out->data = bytes;
  for (int x = 0; x < dstWidth; ++x) {
    for (int y = 0; y < dstHeight; ++y) {
      size_t at = static_cast<size_t>(x) * static_cast<size_t>(dstHeight) + static_cast<size_t>(y);
      unsigned long pixel;
      if (coverageMode) {
        // With dithering a coverage of 0.4 passes the limits 0 and 0.25 but not 0.5 and 1, so two
        // pixels of each 2x2 block are set.
        float limit = o.dither ? kDither[x & 1][y & 1] : o.threshold;
        bool set = coverage[at] > limit;
        // A 1-bit result holds plain bits, which XPutImage colours from the GC; a deeper one takes
        // the pixel values of the options.
        pixel = bitonal ? (set ? 1 : 0) : (set ? o.foreground : o.background);
      } else {
        pixel = picked[at];
      }
      if (bitonal) {
        if (!pixel) continue;
        unsigned char *row = reinterpret_cast<unsigned char *>(bytes) + static_cast<long>(y) * out->bytes_per_line;
        // The same mirroring within a unit as in PixelReader, here for writing.
        int byte = x >> 3;
        int unit = out->bitmap_unit / 8;
        if (unit > 1 && out->byte_order != out->bitmap_bit_order)
          byte = (byte / unit) * unit + (unit - 1 - byte % unit);
        row[byte] |= static_cast<unsigned char>(out->bitmap_bit_order == LSBFirst ? 1 << (x & 7)
                                                                                 : 0x80 >> (x & 7));
      } else {
        XPutPixel(out, x, y, pixel);
      }
    }
  }
  OSfree(coverage);
  OSfree(picked);

  // Clipped to the destination drawable.
  int ox = dstX < 0 ? -dstX : 0, oy = dstY < 0 ? -dstY : 0;
  // ox and oy are the columns and rows cut off at the left and top. With dstX -3, width 10 and a
  // target 5 wide, ox is 3 and w drops from 7 to 5: columns 3 to 7 land on 0 to 4.
  int w = dstWidth - ox, h = dstHeight - oy;
  if (dstX + ox + w > static_cast<int>(dw)) w = static_cast<int>(dw) - dstX - ox;
  if (dstY + oy + h > static_cast<int>(dh)) h = static_cast<int>(dh) - dstY - oy;
  if (w > 0 && h > 0)
    XPutImage(dpy, dest, gc, out, ox, oy, dstX + ox, dstY + oy, static_cast<unsigned>(w),
              static_cast<unsigned>(h));
  // The buffer came from OScalloc and goes back through OSfree, so it is detached first;
  // XDestroyImage would free it as well.
  out->data = nullptr;
  OSfree(bytes);
  XDestroyImage(out);
  return 0;
}
