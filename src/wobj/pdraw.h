/*
** pdraw.h
** The drawing context: the one drawing surface of the system.
**
** A Pdraw draws on a window object's window or on an off-screen pixmap
** through an X graphics context of its own (or one it shares with another
** Pdraw): raster modes, line styles, 4x4 fill patterns, clipping, colours,
** text through a character translation table, client images and bitmaps,
** shapes, the colormap, ownership of PRIMARY and CLIPBOARD, and a scaling
** copy by area coverage.
**
** Coordinates are pixels of the target; corner pairs may come in any
** order. Fills include the second corner; outline ellipses and arcs take
** the box (x2 - x1) x (y2 - y1); exchangeColors excludes the second
** corner. On a window that does not exist yet every drawing does nothing.
*/
#ifndef ORVEX_PDRAW_H
#define ORVEX_PDRAW_H

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <cstdint>

class Pg;
class Pcolors;
class WObj;
struct Pcolor;
struct Pfont;
struct PgBitmap;
class Pdraw;

/* Selection conversion: (Pdraw, closure, target name, out value, out
** length, which) -> answer. The value must come from XtMalloc: the toolkit
** frees it. */
typedef bool (*PdrawConvertFn)(Pdraw *draw, void *closure, const char *target, char **value,
                               unsigned long *length, int which);
/* Loss of a selection: (Pdraw, closure, which). */
typedef void (*PdrawLoseFn)(Pdraw *draw, void *closure, int which);

/* The selections of a window target, kept in its widget's userData while
** owned: one slot each for PRIMARY (0) and CLIPBOARD (1). */
struct PdrawSelection {
  struct Slot {
    PdrawConvertFn convert;
    PdrawLoseFn lose;
    void *closure;
    int owned;
  } slot[2];
  Pdraw *draw;
};

/* Options of the coverage scaler. */
struct PdrawScaleOptions {
  int skipBackground;     // source pixels of the background (0 on a 1-bit source) add nothing
  unsigned long background;
  unsigned long foreground;
  float threshold;        // coverage above it sets a pixel (1-bit sources)
  int dither;             // the 2x2 threshold matrix instead of the threshold
};

enum { PDRAW_PATTERNS = 8, PDRAW_SOLID = 7 };

class Pdraw {
 public:
  /* On a window object: its container widget, else its widget. With
  ** another Pdraw the GC, stipples and colormap are shared. */
  Pdraw(Pg *app, WObj *obj, Pdraw *share);
  /* Off-screen, filled with white. Shares only with an off-screen Pdraw
  ** of the same depth (GC and stipples). */
  Pdraw(Pg *app, int width, int height, int depth, Pdraw *share);
  ~Pdraw();
  Pdraw(const Pdraw &) = delete;
  Pdraw &operator=(const Pdraw &) = delete;

  //----- state
  void setForeground(const Pcolor *color);
  void setBackground(const Pcolor *color);
  void setWindowBackground(const Pcolor *color);
  /* 0 copy, 1 xor, 2 invert, 3 clear; other values copy. */
  void setDrawMode(int mode);
  /* 0 solid, 1 dashed, 2 dotted, 3 dash-dot, 4 dash-dot-dot; others solid. */
  void setLineStyle(int style);
  void setLineWidth(int width);
  void swapColors();
  /* Width or height <= 0 removes clipping. */
  void setClipRect(int16_t x, int16_t y, int width, int height);
  /* 0..6 stipples, 7 (and anything else) solid. */
  void setFillPattern(int pattern);
  const Pcolor *contrastColor(Pcolors *colors, const Pcolor *color);
  unsigned long highlightPixel();

  //----- areas
  void clearArea(int x, int y, int width, int height);
  void exposeArea(int x, int y, int width, int height, bool byClearing);
  void clear();
  void exposeAll(bool byClearing);
  void copyArea(Pdraw *source, int srcX, int srcY, int dstX, int dstY, int width, int height);
  void flush();

  //----- colours
  void setColormap(Pcolors *colors);
  void installColormap();
  unsigned long allocColor(Pcolors *colors, int red, int green, int blue);

  //----- images
  /* Client pixels of 1 bit or the server's bits per pixel: bytes least
  ** significant first, bits most significant first. */
  void putImage(int unused, const unsigned char *data, int width, int height, int bitsPerPixel,
                int srcX, int srcY, int dstX, int dstY, int w, int h);
  bool drawBitmap(const PgBitmap *bitmap, int srcX, int srcY, int dstX, int dstY, int width,
                  int height);
  /* Rows of (width + 7) / 8 bytes, most significant bit leftmost, set bits
  ** black; the caller frees *data with OSfree. */
  bool readBitmap(unsigned char **data, int *depth, int x, int y, int width, int height);

  //----- text
  void setFont(Pfont *font);
  void drawText(const char *text, int length, int x, int y);
  void textExtents(Pfont *font, const char *text, int length, int *ascent, int *descent,
                   int *width, int *height);

  //----- shapes
  void drawLine(int x1, int y1, int x2, int y2);
  void drawPolyline(const int16_t *points, int count);
  void drawPolygon(const int16_t *points, int count);
  void fillPolygon(const int16_t *points, int count);
  void drawRect(int x1, int y1, int x2, int y2);
  void fillRect(int x1, int y1, int x2, int y2);
  void drawXorRect(int x1, int y1, int x2, int y2);
  void exchangeColors(int x1, int y1, int x2, int y2, bool order);
  void drawEllipse(int x1, int y1, int x2, int y2);
  void fillEllipse(int x1, int y1, int x2, int y2);
  void drawArc(int x1, int y1, int x2, int y2, double start, double extent);
  void fillPieSlice(int x1, int y1, int x2, int y2, double start, double extent);
  void fillChord(int x1, int y1, int x2, int y2, double start, double extent);

  //----- selections
  /* which 0 PRIMARY, 1 CLIPBOARD (any other: true, nothing owned); time 0
  ** is the last event's. */
  bool ownSelection(int which, Time time, PdrawConvertFn convert, PdrawLoseFn lose,
                    void *closure);
  void disownSelection();

  //----- scaling
  void stretchCopy(Pdraw *source, int srcX, int srcY, int srcWidth, int srcHeight, int dstX,
                   int dstY, int dstWidth, int dstHeight);

  /* The target drawable; 0 while the window does not exist. */
  Drawable drawable() const;

  Pg *app;
  GC gc;
  Widget widget;
  Pixmap pixmap;
  Pfont *font;
  int fillMode;   // 0 convex, 1 nonconvex, 2 complex even-odd, 3 complex winding
  Colormap colormap;
  Pixmap *stipples;
  int shared;
  int depth;
  int imageText;
  unsigned char *translation;
  PdrawSelection *selection;
  long highlight;
  int width, height;  // of an off-screen target

 private:
  void arc(int x1, int y1, int x2, int y2, int start, int extent, bool fill, int mode,
           bool inclusive);
  unsigned long xorPixel() const;
};

/* The coverage scaler: scales (srcX, srcY, srcWidth, srcHeight) of source
** into (dstX, dstY, dstWidth, dstHeight) of dest through gc. A 1-bit
** source adds up the area each set pixel covers in every destination
** pixel and thresholds it; a deeper one keeps, per destination pixel, the
** source pixel of the largest piece. 0, or 1 / 2 (a drawable's geometry
** cannot be read), 4 (a size of 0), 5 (no memory), 6 (the source cannot be
** read), 7 (no memory for the result). */
int PDRAWcoverageScale(Display *display, Drawable source, Drawable dest, int srcX, int srcY,
                       int srcWidth, int srcHeight, int sourceDepth, int dstX, int dstY,
                       int dstWidth, int dstHeight, int destDepth, GC gc,
                       const PdrawScaleOptions *options);

/* The 4x4 stipple of a fill pattern as X bitmap bytes (least significant
** bit leftmost); null for the solid pattern. */
const unsigned char *PDRAWstipple(int pattern);

#endif
