/*
** pcolors.h
** The colour manager: colour names to X pixels, cached per name.
**
** A name is parsed in the current colormap and allocated there; on a
** monochrome screen its luminance picks black or white, and when the
** colormap is full the nearest existing cell stands in. A manager can track
** the pixels it allocates and move them to a private colormap whose cells
** are all writable, so that its user keeps its colours on a crowded screen.
*/
#ifndef ORVEX_PCOLORS_H
#define ORVEX_PCOLORS_H

#include <X11/Xlib.h>

#include <cstdint>

class Pg;
struct HashTable;
struct StringPool;

/* A colour handle, owned by its manager's cache until the manager goes.
** The pixel is the first word: callers pass the handle wherever a colour
** is expected. */
struct Pcolor {
  uint32_t pixel;
  char name[32];  // the name as cached: at most 31 characters
};

constexpr int PCOLOR_NAME_MAX = 31;

class Pcolors {
 public:
  explicit Pcolors(Pg *app);
  /* Frees the handles, the tracked colours and the private colormap. */
  ~Pcolors();
  Pcolors(const Pcolors &) = delete;
  Pcolors &operator=(const Pcolors &) = delete;

  /* The handle of a colour name (X names and "#" forms); the same handle
  ** for the same name. A name of 32 characters or more is cut to 31 (2100);
  ** one that cannot be parsed gives black (2101). Null only when memory
  ** runs out (8000). */
  Pcolor *lookup(const char *name);
  /* "#rrggbb" of the components, each clamped to 0..255. */
  Pcolor *lookupRgb(int red, int green, int blue);
  /* The pixel of lookupRgb; 0 when there is none. */
  unsigned long allocRgb(int red, int green, int blue);
  Pcolor *black();
  Pcolor *white();

  /* Starts tracking the pixels allocated from now on. Without another
  ** manager a private colormap is made (colours are still allocated in the
  ** default colormap until usePrivateColormap); with one, its current
  ** colormap becomes this manager's. Nothing on a 1-bit screen. */
  void preparePrivateColormap(Pcolors *other);
  /* Copies every cell of the current colormap into the private one, frees
  ** the tracked colours in the old one and makes the private one current. */
  void usePrivateColormap();
  /* Frees the tracked pixels in the colormap they came from and stops
  ** tracking. */
  void freeColors();

  Display *display;
  int screen;
  StringPool *cache;        // name -> Pcolor
  Colormap current;         // where names are parsed and colours allocated
  Colormap privateMap;      // all cells writable; 0 until prepared
  Colormap allocationMap;   // where the tracked pixels were allocated
  unsigned long *pixels;    // tracked pixels, 2^depth of room; null unless tracking
  HashTable *pixelSet;      // the same pixels, each once
  int pixelCount;
  int depth;
  unsigned long blackPixel;
  unsigned long whitePixel;

 private:
  unsigned long nearestCell(const XColor &wanted);
  void track(unsigned long pixel);
  int cellCount() const;
};

/* The index of the cell nearest to (red, green, blue) (16-bit components)
** among count cells: the smallest sum of squared differences of the high
** bytes, the lowest index among equals; -1 for no cells. */
int PCOLORSnearest(const XColor *cells, int count, unsigned red, unsigned green, unsigned blue);

#endif
