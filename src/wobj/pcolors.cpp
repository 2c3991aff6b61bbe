/*
** pcolors.cpp
** The colour manager: the name cache, parsing and allocation, monochrome
** luminance, the nearest cell of a full colormap, tracked pixels and the
** private colormap.
*/
#include "pcolors.h"

#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "err.h"
#include "hash.h"
#include "os.h"
#include "pg.h"
#include "strpool.h"

#include "pcolors.msg"

namespace {

// Deeper indexed colormaps are searched over at most this many cells, and
// at most this many pixels are tracked for them.
constexpr int kDeepCells = 4096;

int visualClass(Display *dpy, int screen) {
  // Without a default visual the answer is a read-only class, so no private colormap is attempted.
  Visual *v = DefaultVisual(dpy, screen);
  return v ? v->c_class : StaticGray;
}

bool indexedClass(int c) {
  return c == PseudoColor || c == GrayScale || c == StaticColor || c == StaticGray;
}

// A pixel of a decomposed (true or direct colour) visual from 16-bit components.
unsigned long composed(Visual *v, const XColor &c) {
  auto part = [](unsigned long mask, unsigned value) -> unsigned long {
    // An empty mask has no lowest set bit, and __builtin_ctzl is undefined for 0.
    if (!mask) return 0;
    int shift = __builtin_ctzl(mask);
    unsigned long top = mask >> shift;
    // The component is scaled to the width of the mask with rounding, then shifted into place. For
    // mask 0xF800 the shift is 11 and the top value 31, so 0x8000 becomes 16 and gives the bits
    // 0x8000.
    return ((value * top + 32767) / 65535) << shift & mask;
  };
  return part(v->red_mask, c.red) | part(v->green_mask, c.green) | part(v->blue_mask, c.blue);
}

}  // namespace

int PCOLORSnearest(const XColor *cells, int count, unsigned red, unsigned green, unsigned blue) {
  int best = -1;
  long bestDistance = 0;
  int r = static_cast<int>(red >> 8), g = static_cast<int>(green >> 8), b = static_cast<int>(blue >> 8);
  for (int i = 0; i < count; ++i) {
    // Each difference lies within -255..255, so the sum is at most 195075 and cannot overflow.
    long dr = (cells[i].red >> 8) - r, dg = (cells[i].green >> 8) - g, db = (cells[i].blue >> 8) - b;
    long d = dr * dr + dg * dg + db * db;
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

Pcolors::Pcolors(Pg *app)
    : display(app->display),
      screen(app->screen),
      cache(STPnew(6)),
      current(DefaultColormap(app->display, app->screen)),
      privateMap(0),
      allocationMap(0),
      pixels(nullptr),
      pixelSet(nullptr),
      pixelCount(0),
      depth(app->depth),
      blackPixel(BlackPixel(app->display, app->screen)),
      whitePixel(WhitePixel(app->display, app->screen)) {}

Pcolors::~Pcolors() {
  if (cache) {
    // The handles have to be freed while the pool can still be walked, and the tracked pixels
    // while their colormap still exists; hence the order of the steps here.
    STPfirst(cache);
    intptr_t value;
    while (STPnext(cache, nullptr, &value)) OSfree(reinterpret_cast<Pcolor *>(value));
  }
  freeColors();
  HSHdestroy(pixelSet);
  if (privateMap) XFreeColormap(display, privateMap);
  STPdestroy(cache);
}

int Pcolors::cellCount() const {
  if (depth <= 8) return 1 << depth;
  Visual *v = DefaultVisual(display, screen);
  int n = v ? v->map_entries : 0;
  return n < kDeepCells ? n : kDeepCells;
}

unsigned long Pcolors::nearestCell(const XColor &wanted) {
  Visual *v = DefaultVisual(display, screen);
  // On a decomposed visual the pixel follows from the components, so there is no colormap to
  // search.
  if (depth > 8 && v && !indexedClass(v->c_class)) return composed(v, wanted);
  int n = cellCount();
  std::vector<XColor> cells(static_cast<size_t>(n));
  // XQueryColors reads the pixel of each entry and fills in its colour, so the indices must be set
  // first.
  for (int i = 0; i < n; ++i) cells[static_cast<size_t>(i)].pixel = static_cast<unsigned long>(i);
  XQueryColors(display, current, cells.data(), n);
  int best = PCOLORSnearest(cells.data(), n, wanted.red, wanted.green, wanted.blue);
  return best < 0 ? blackPixel : cells[static_cast<size_t>(best)].pixel;
}

void Pcolors::track(unsigned long pixel) {
  if (!pixels || !pixelSet) return;
  // Different names can resolve to the same pixel, which is listed once. The key is the pixel plus
  // one, so pixel 0 is filed under 1.
  if (HSHget(pixelSet, static_cast<intptr_t>(pixel + 1))) return;
  int room = depth <= 8 ? 1 << depth : kDeepCells;
  // A pixel beyond the room stays allocated and usable, but freeColors will not release it. The
  // limit must match the array size chosen in preparePrivateColormap.
  if (pixelCount >= room) return;
  if (HSHput(pixelSet, static_cast<intptr_t>(pixel + 1), 1) < 0) return;
  pixels[pixelCount++] = pixel;
}

Pcolor *Pcolors::lookup(const char *name) {
  if (!name) return nullptr;
  intptr_t hit = STPget(cache, name);
  if (hit) return reinterpret_cast<Pcolor *>(hit);
  Pcolor *c = static_cast<Pcolor *>(OScalloc(sizeof(Pcolor)));
  if (!c) {
    ERRreport<8000>(nullptr, "Pcolors color node");
    return nullptr;
  }
  if (std::strlen(name) > PCOLOR_NAME_MAX) ERRreport<2100>(nullptr, name);
  // The shortened name is what gets parsed, while the full name remains the cache key. A repeated
  // long name is therefore found above and not reported again.
  std::snprintf(c->name, sizeof c->name, "%.*s", PCOLOR_NAME_MAX, name);

  XColor color;
  std::memset(&color, 0, sizeof color);
  if (!XParseColor(display, current, c->name, &color)) {
    ERRreport<2101>(nullptr, name);
    // The failure is cached like any colour, so a bad name is reported once and gives black from
    // then on.
    c->pixel = static_cast<uint32_t>(blackPixel);
  } else if (depth == 1) {
    // The weights add up to 1, so the result lies in 0..1. Pure green gives 0.587 and becomes
    // white; pure red gives 0.299 and becomes black.
    double luminance = (0.299 * color.red + 0.587 * color.green + 0.114 * color.blue) / 65535.0;
    c->pixel = static_cast<uint32_t>(luminance > 0.5 ? whitePixel : blackPixel);
  } else {
    // XAllocColor can overwrite its argument, so the requested colour is kept for the nearest-cell
    // search.
    XColor wanted = color;
    if (XAllocColor(display, current, &color)) {
      c->pixel = static_cast<uint32_t>(color.pixel);
      track(color.pixel);
    } else {
      // This cell was not allocated here, so it is not tracked; freeColors must not release it.
      c->pixel = static_cast<uint32_t>(nearestCell(wanted));
    }
  }
  if (!STPadd(cache, name, reinterpret_cast<intptr_t>(c))) {
    // Not cached: the handle could never be freed, so none is handed out.
    OSfree(c);
    ERRreport<8000>(nullptr, "Pcolors color node");
    return nullptr;
  }
  return c;
}

Pcolor *Pcolors::lookupRgb(int red, int green, int blue) {
  auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
  char name[8];
  // Clamping keeps each component to two digits, so the text fits its 8 bytes. For example (300,
  // -5, 16) gives "#ff0010".
  std::snprintf(name, sizeof name, "#%2.2x%2.2x%2.2x", clamp(red), clamp(green), clamp(blue));
  return lookup(name);
}

unsigned long Pcolors::allocRgb(int red, int green, int blue) {
  Pcolor *c = lookupRgb(red, green, blue);
  // A result of 0 can also be a real pixel, so callers cannot take it as proof of failure.
  return c ? c->pixel : 0;
}

Pcolor *Pcolors::black() { return lookup("black"); }

Pcolor *Pcolors::white() { return lookup("white"); }

void Pcolors::preparePrivateColormap(Pcolors *other) {
  if (depth <= 1) return;
  // An earlier round of tracking ends first, while allocationMap still names the colormap its
  // pixels came from.
  if (pixelSet) {
    HSHdestroy(pixelSet);
    pixelSet = nullptr;
    freeColors();
  }
  OSfree(pixels);
  int room = depth <= 8 ? 1 << depth : kDeepCells;
  pixels = static_cast<unsigned long *>(OSmalloc(sizeof(unsigned long) * static_cast<size_t>(room)));
  pixelSet = HSHnew(room < 256 ? room : 256);
  pixelCount = 0;
  if (!other) {
    if (privateMap) XFreeColormap(display, privateMap);
    privateMap = 0;
    // Only a colormap of writable cells can take every cell at once.
    int c = visualClass(display, screen);
    if (c == PseudoColor || c == GrayScale)
      privateMap = XCreateColormap(display, RootWindow(display, screen),
                                   DefaultVisual(display, screen), AllocAll);
    current = allocationMap = DefaultColormap(display, screen);
  } else {
    // The colormap is borrowed: privateMap is not set to it, so this manager's destructor does not
    // free it, and the other manager has to keep it alive.
    current = allocationMap = other->current;
  }
}

void Pcolors::usePrivateColormap() {
  if (!privateMap || !current) return;
  int n = depth <= 8 ? 1 << depth : cellCount();
  std::vector<XColor> cells(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Cell i is copied to cell i, so the pixels in handles already given out show the same colours
    // in the private colormap.
    cells[static_cast<size_t>(i)].pixel = static_cast<unsigned long>(i);
    cells[static_cast<size_t>(i)].flags = DoRed | DoGreen | DoBlue;
  }
  XQueryColors(display, current, cells.data(), n);
  // XStoreColors writes just the components named in the flags.
  for (XColor &c : cells) c.flags = DoRed | DoGreen | DoBlue;
  XStoreColors(display, privateMap, cells.data(), n);
  // The old cells are released after the copy, since another client could change them once they
  // are free. Tracking ends too: the private colormap has every cell allocated, so new names fall
  // back to its nearest cell.
  freeColors();
  current = privateMap;
}

void Pcolors::freeColors() {
  // A second call finds no pixel array and does nothing. The colormap used is the recorded one,
  // because current may have moved on since the pixels were allocated.
  if (pixels && allocationMap) {
    if (pixelCount > 0) XFreeColors(display, allocationMap, pixels, pixelCount, 0);
    OSfree(pixels);
    pixels = nullptr;
    allocationMap = 0;
    pixelCount = 0;
    HSHdestroy(pixelSet);
    pixelSet = nullptr;
  }
}
