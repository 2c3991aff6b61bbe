/*
** pdraw.cpp
** The drawing context: construction, GC state, line styles and fill
** patterns, clipping, areas, colours and the colormap, text and shapes.
*/
#include "pdraw.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "os.h"
#include "pcolors.h"
#include "pdrawP.h"
#include "pfonts.h"
#include "pg.h"
#include "str.h"
#include "win.h"

namespace {

// One table for all dash lists: style 1 takes 2 bytes from the start,
// style 2 two from the third, styles 3 and 4 four and six from the start.
const char kDashes[] = {5, 2, 1, 2, 1, 2};

// 4x4 stipples, one byte a row, least significant bit leftmost.
const unsigned char kStipples[PDRAW_SOLID][4] = {
    {0x05, 0x0A, 0x05, 0x0A}, {0xFF, 0xFF, 0x00, 0x00}, {0xCC, 0xCC, 0xCC, 0xCC},
    {0x88, 0x44, 0x22, 0x11}, {0x11, 0x22, 0x44, 0x88}, {0xFF, 0x99, 0x99, 0xFF},
    {0x99, 0x66, 0x66, 0x99}};

// One static buffer serves all Pdraw objects. A pointer into it holds only until the next
// PDRAWscratch call that grows it or the next PDRAWfreeScratch.
char *scratch;
size_t scratchSize;

void order(int &a, int &b) {
  if (a > b) std::swap(a, b);
}

// count is in points, two values each: {1, 2, 3, 4} with count 2 gives (1,2) and (3,4). Null data
// or a count <= 0 gives an empty vector, which the callers take as nothing to draw. With close the
// first point is repeated at the end, so an outline returns to its start.
std::vector<XPoint> points(const int16_t *p, int count, bool close) {
  std::vector<XPoint> out;
  if (!p || count <= 0) return out;
  out.reserve(static_cast<size_t>(count) + 1);
  for (int i = 0; i < count; ++i) out.push_back({p[2 * i], p[2 * i + 1]});
  if (close) out.push_back(out.front());
  return out;
}

}  // namespace

// A request that fits gets the existing buffer. When growing fails, the old buffer and its size
// stay in place, so a later request that fits still succeeds.
char *PDRAWscratch(size_t size) {
  if (size > scratchSize) {
    char *grown = static_cast<char *>(scratch ? OSrealloc(scratch, size) : OSmalloc(size));
    if (!grown) return nullptr;
    scratch = grown;
    scratchSize = size;
  }
  return scratch;
}

// The size goes back to 0 with the pointer, so the next PDRAWscratch allocates anew. That lets one
// Pdraw free the buffer in its destructor while others live on.
void PDRAWfreeScratch() {
  OSfree(scratch);
  scratch = nullptr;
  scratchSize = 0;
}

// PDRAW_SOLID (7) is both the length of the table and the first index refused: 7, 8 and -1 give
// null, which setFillPattern draws as solid.
const unsigned char *PDRAWstipple(int pattern) {
  return pattern >= 0 && pattern < PDRAW_SOLID ? kStipples[pattern] : nullptr;
}

//----- construction

Pdraw::Pdraw(Pg *pg, WObj *obj, Pdraw *share)
    : app(pg),
      gc(nullptr),
      widget(obj ? (obj->container ? obj->container : obj->widget) : nullptr),
      pixmap(0),
      font(nullptr),
      fillMode(0),
      colormap(0),
      stipples(nullptr),
      shared(0),
      depth(pg->depth),
      imageText(0),
      translation(nullptr),
      selection(nullptr),
      highlight(-1),
      width(0),
      height(0) {
  // A sharer copies handles, not the objects behind them: a colour or line style set through one
  // Pdraw shows in the other. The owner must outlive its sharers, because its destructor frees the
  // GC and the stipples.
  if (share) {
    gc = share->gc;
    stipples = share->stipples;
    colormap = share->colormap;
    shared = 1;
  } else {
    XGCValues v;
    // Copies made through this GC then send no GraphicsExpose or NoExpose events.
    v.graphics_exposures = False;
    // Made on the root because the widget's window may not exist yet. A GC can be used with
    // drawables of the same screen and depth as the one it was made on.
    gc = XCreateGC(app->display, app->root, GCGraphicsExposures, &v);
    // A zero entry means a stipple not made yet: setFillPattern fills it at first use and the
    // destructor skips it.
    stipples = static_cast<Pixmap *>(OScalloc(sizeof(Pixmap) * PDRAW_PATTERNS));
  }
  // Starts with black on the widget's own background. With a shared GC this changes the colours of
  // the other Pdraw too.
  setForeground(nullptr);
  setBackground(nullptr);
}

Pdraw::Pdraw(Pg *pg, int w, int h, int d, Pdraw *share)
    : app(pg),
      gc(nullptr),
      widget(nullptr),
      pixmap(0),
      font(nullptr),
      fillMode(0),
      colormap(0),
      stipples(nullptr),
      shared(0),
      depth(d),
      imageText(0),
      translation(nullptr),
      selection(nullptr),
      highlight(-1),
      width(w),
      height(h) {
  Display *dpy = app->display;
  // X refuses a pixmap with a side of 0, so such a side becomes one pixel, while the width and
  // height members keep the values passed in.
  pixmap = XCreatePixmap(dpy, app->root, static_cast<unsigned>(w > 0 ? w : 1),
                         static_cast<unsigned>(h > 0 ? h : 1), static_cast<unsigned>(d));
  // A GC does not work on a drawable of another depth, so a share of another depth, or one without
  // a pixmap, is passed over and a new GC is made instead.
  if (share && share->pixmap && share->depth == d) {
    gc = share->gc;
    stipples = share->stipples;
    shared = 1;
  } else {
    XGCValues v;
    v.foreground = BlackPixel(dpy, app->screen);
    v.graphics_exposures = False;
    gc = XCreateGC(dpy, pixmap, GCForeground | GCGraphicsExposures, &v);
    stipples = static_cast<Pixmap *>(OScalloc(sizeof(Pixmap) * PDRAW_PATTERNS));
  }
  // A new pixmap has undefined contents, so it is painted before use. The fill style is set first
  // because a shared GC may still hold a stipple, which would leave gaps in the white.
  XSetForeground(dpy, gc, WhitePixel(dpy, app->screen));
  XSetFillStyle(dpy, gc, FillSolid);
  XFillRectangle(dpy, pixmap, gc, 0, 0, static_cast<unsigned>(w > 0 ? w : 1),
                 static_cast<unsigned>(h > 0 ? h : 1));
  XSetForeground(dpy, gc, BlackPixel(dpy, app->screen));
  XSetBackground(dpy, gc, WhitePixel(dpy, app->screen));
}

// The pixmap is this object's own even when the GC is shared, so it is freed in either case.
Pdraw::~Pdraw() {
  Display *dpy = app->display;
  if (pixmap) XFreePixmap(dpy, pixmap);
  if (!shared) {
    if (gc) XFreeGC(dpy, gc);
    if (stipples) {
      for (int i = 0; i < PDRAW_PATTERNS; ++i)
        if (stipples[i]) XFreePixmap(dpy, stipples[i]);
      OSfree(stipples);
    }
  }
  // The selection record points back to this Pdraw, so ownership has to end before the object
  // does.
  disownSelection();
  PDRAWfreeScratch();
}

// The drawing methods return early on 0. The GC setters do not need a drawable and work before the
// widget is realized.
Drawable Pdraw::drawable() const {
  if (widget) return XtIsRealized(widget) ? XtWindow(widget) : 0;
  return pixmap;
}

//----- state

void Pdraw::setForeground(const Pcolor *color) {
  XSetForeground(app->display, gc, color ? color->pixel : BlackPixel(app->display, app->screen));
}

// Null means the widget's background, or white for a pixmap, so text and dashes drawn later blend
// with the target.
void Pdraw::setBackground(const Pcolor *color) {
  unsigned long pixel = WhitePixel(app->display, app->screen);
  if (color) {
    pixel = color->pixel;
  } else if (widget) {
    Pixel background = 0;
    XtVaGetValues(widget, XtNbackground, &background, nullptr);
    pixel = background;
  }
  XSetBackground(app->display, gc, pixel);
}

// Changing the background of a realized widget makes the toolkit clear the window, which would
// bring Expose events. ExposureMask is taken out of this client's mask around the change and the
// old mask put back. The server handles the requests in order, so no round trip is needed between
// them.
void Pdraw::setWindowBackground(const Pcolor *color) {
  if (!color || !widget) return;
  Window w = XtIsRealized(widget) ? XtWindow(widget) : 0;
  XWindowAttributes a;
  bool masked = w && XGetWindowAttributes(app->display, w, &a);
  if (masked) XSelectInput(app->display, w, a.your_event_mask & ~ExposureMask);
  XtVaSetValues(widget, XtNbackground, static_cast<Pixel>(color->pixel), nullptr);
  XFlush(app->display);
  if (masked) XSelectInput(app->display, w, a.your_event_mask);
}

unsigned long Pdraw::xorPixel() const {
  // Foreground 1 flips only the lowest plane: on a true-colour screen that
  // is invisible. Black ^ white flips every plane that tells them apart.
  return BlackPixel(app->display, app->screen) ^ WhitePixel(app->display, app->screen);
}

// Mode 1 also replaces the foreground. Going back to copy does not restore it, so the caller sets
// its colour again afterwards; drawXorRect saves and restores both itself.
void Pdraw::setDrawMode(int mode) {
  Display *dpy = app->display;
  switch (mode) {
    case 1:
      XSetFunction(dpy, gc, GXxor);
      XSetForeground(dpy, gc, xorPixel());
      break;
    case 2: XSetFunction(dpy, gc, GXinvert); break;
    case 3: XSetFunction(dpy, gc, GXclear); break;
    default: XSetFunction(dpy, gc, GXcopy); break;
  }
}

// The numbers are pixels on and off in turn. Style 2 starts at the third byte and takes {1, 2}:
// one on, two off. Style 3 takes {5, 2, 1, 2}: a dash, a gap, a dot, a gap.
void Pdraw::setLineStyle(int style) {
  Display *dpy = app->display;
  XGCValues v;
  int offset = 0, count = 0;
  switch (style) {
    case 1: count = 2; break;
    case 2: offset = 2, count = 2; break;
    case 3: count = 4; break;
    case 4: count = 6; break;
    default: break;
  }
  // On-off dashes leave the gaps untouched instead of painting them in the background colour. A
  // solid line ignores the dash list, so none is set for it.
  v.line_style = count ? LineOnOffDash : LineSolid;
  XChangeGC(dpy, gc, GCLineStyle, &v);
  if (count) XSetDashes(dpy, gc, 0, kDashes + offset, count);
}

void Pdraw::setLineWidth(int w) {
  XGCValues v;
  // Width 0 is valid: X then draws one-pixel lines with the server's fastest method.
  v.line_width = w;
  XChangeGC(app->display, gc, GCLineWidth, &v);
}

// Both colours are read before either is set, so neither is lost; a second call restores the first
// state.
void Pdraw::swapColors() {
  XGCValues v;
  XGetGCValues(app->display, gc, GCForeground | GCBackground, &v);
  XSetForeground(app->display, gc, v.background);
  XSetBackground(app->display, gc, v.foreground);
}

// The rectangle replaces the previous clip, it is not intersected with it. The clip origin of 0, 0
// makes x and y coordinates of the target.
void Pdraw::setClipRect(int16_t x, int16_t y, int w, int h) {
  if (w <= 0 || h <= 0) {
    XSetClipMask(app->display, gc, None);
    return;
  }
  XRectangle r{x, y, static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
  XSetClipRectangles(app->display, gc, 0, 0, &r, 1, Unsorted);
}

// A stippled fill paints the set bits in the foreground and leaves the target showing through the
// clear ones.
void Pdraw::setFillPattern(int pattern) {
  Display *dpy = app->display;
  const unsigned char *bits = PDRAWstipple(pattern);
  if (!bits || !stipples) {
    XSetFillStyle(dpy, gc, FillSolid);
    return;
  }
  // A sharer makes a missing stipple into the shared table; its owner frees it.
  if (!stipples[pattern])
    stipples[pattern] = XCreateBitmapFromData(dpy, app->root, reinterpret_cast<const char *>(bits), 4, 4);
  XSetStipple(dpy, gc, stipples[pattern]);
  XSetFillStyle(dpy, gc, FillStippled);
}

// On a 1-bit target two different colours can end up as the same bit. With black 1, white 0 and
// background 0, a colour of pixel 6 has low bit 0 and would vanish; the background matches white,
// so black is returned. Deeper targets get the colour back unchanged.
const Pcolor *Pdraw::contrastColor(Pcolors *colors, const Pcolor *color) {
  if (depth != 1 || !color || !colors) return color;
  XGCValues v;
  XGetGCValues(app->display, gc, GCBackground, &v);
  // Pixels as the 1-bit target holds them.
  unsigned long background = v.background & 1;
  if ((color->pixel & 1) != background) return color;
  if (background == (BlackPixel(app->display, app->screen) & 1)) return colors->white();
  if (background == (WhitePixel(app->display, app->screen) & 1)) return colors->black();
  return color;
}

// highlight is -1 until the first lookup, and the result is kept from then on, so a private
// colormap has to be set before the first call.
unsigned long Pdraw::highlightPixel() {
  if (highlight >= 0) return static_cast<unsigned long>(highlight);
  char name[64];
  if (!app->getResource("selectColor", name, sizeof name)) std::strcpy(name, "black");
  XColor screenDef, exact;
  Colormap map = colormap ? colormap : DefaultColormap(app->display, app->screen);
  // Black stays the answer when the named colour cannot be allocated.
  unsigned long pixel = BlackPixel(app->display, app->screen);
  if (XAllocNamedColor(app->display, map, name, &screenDef, &exact)) pixel = screenDef.pixel;
  highlight = static_cast<long>(pixel);
  return pixel;
}

//----- areas

void Pdraw::clearArea(int x, int y, int w, int h) {
  Drawable d = drawable();
  if (!d) return;
  // XClearArea paints the window's own background and takes nothing from the GC; a width or height
  // of 0 reaches to the window's edge.
  if (widget) {
    XClearArea(app->display, d, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), False);
    return;
  }
  // A pixmap cannot be cleared: it is filled with white, as when it was made.
  XGCValues saved;
  // The GC belongs to the caller's drawing state and may be shared, so the three values changed
  // here are put back at the end.
  XGetGCValues(app->display, gc, GCForeground | GCFunction | GCFillStyle, &saved);
  XSetForeground(app->display, gc, WhitePixel(app->display, app->screen));
  XSetFunction(app->display, gc, GXcopy);
  XSetFillStyle(app->display, gc, FillSolid);
  // Gives 0 the same meaning as on a window: with a width of 100, x 30 and w 0, 70 columns are
  // filled.
  XFillRectangle(app->display, d, gc, x, y, static_cast<unsigned>(w > 0 ? w : width - x),
                 static_cast<unsigned>(h > 0 ? h : height - y));
  XChangeGC(app->display, gc, GCForeground | GCFunction | GCFillStyle, &saved);
}

// With byClearing the server wipes the area and reports it exposed. Otherwise a made-up Expose
// event asks for a redraw over the present contents, which avoids the flash of background.
void Pdraw::exposeArea(int x, int y, int w, int h, bool byClearing) {
  Drawable d = drawable();
  if (!d || !widget) return;
  if (byClearing) {
    XClearArea(app->display, d, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), True);
    return;
  }
  XWindowAttributes a;
  if (!XGetWindowAttributes(app->display, d, &a)) return;
  XEvent e;
  std::memset(&e, 0, sizeof e);
  e.xexpose.type = Expose;
  e.xexpose.display = app->display;
  e.xexpose.window = d;
  e.xexpose.x = x;
  e.xexpose.y = y;
  // A size <= 0 runs to the edge, from the window's real size: width 200 and x 50 give 150.
  e.xexpose.width = w > 0 ? w : a.width - x;
  e.xexpose.height = h > 0 ? h : a.height - y;
  // Zero tells a handler that no further Expose event of this series follows, so it may redraw at
  // once.
  e.xexpose.count = 0;
  XSendEvent(app->display, d, False, ExposureMask, &e);
}

// Zero sizes reach to the right and bottom edges, so this covers the whole target.
void Pdraw::clear() { clearArea(0, 0, 0, 0); }

void Pdraw::exposeAll(bool byClearing) { exposeArea(0, 0, 0, 0, byClearing); }

void Pdraw::copyArea(Pdraw *source, int srcX, int srcY, int dstX, int dstY, int w, int h) {
  Drawable d = drawable(), s = source ? source->drawable() : 0;
  if (!d || !s || w <= 0 || h <= 0) return;
  // XCopyArea demands equal depths. Otherwise only the lowest plane of the source is copied: its
  // set bits take the foreground and its clear bits the background.
  if (source->depth != depth)
    XCopyPlane(app->display, s, d, gc, srcX, srcY, static_cast<unsigned>(w),
               static_cast<unsigned>(h), dstX, dstY, 1);
  else
    XCopyArea(app->display, s, d, gc, srcX, srcY, static_cast<unsigned>(w),
              static_cast<unsigned>(h), dstX, dstY);
}

void Pdraw::flush() { XFlush(app->display); }

//----- colours

void Pdraw::setColormap(Pcolors *colors) {
  // The current colormap is copied, so a later change in colors needs another call. While it is 0,
  // the methods that need a map fall back to the screen's default.
  if (widget && colors) colormap = colors->current;
}

// Climbs from the widget to its shell, because window managers read colormap wishes from the
// top-level window. Nothing happens until the shell is realized.
void Pdraw::installColormap() {
  if (!widget) return;
  Colormap map = colormap ? colormap : DefaultColormap(app->display, app->screen);
  Widget shell = widget;
  while (shell && !XtIsShell(shell)) shell = XtParent(shell);
  if (!shell || !XtIsRealized(shell)) return;
  const char *vendor = ServerVendor(app->display);
  // On this vendor's servers the colormap goes on the drawing window itself, elsewhere on the
  // shell. The list set on the shell names whichever was chosen.
  Window w = vendor && std::strcmp(vendor, "Silicon Graphics") == 0 ? drawable() : XtWindow(shell);
  if (!w) return;
  XSetWMColormapWindows(app->display, XtWindow(shell), &w, 1);
  XSetWindowColormap(app->display, w, map);
}

// Without a Pcolors the 0..255 components are scaled to X's 16 bits, 255 becoming 65280. A failed
// allocation gives pixel 0.
unsigned long Pdraw::allocColor(Pcolors *colors, int red, int green, int blue) {
  if (colors) return colors->allocRgb(red, green, blue);
  XColor c;
  std::memset(&c, 0, sizeof c);
  c.red = static_cast<unsigned short>(red * 256);
  c.green = static_cast<unsigned short>(green * 256);
  c.blue = static_cast<unsigned short>(blue * 256);
  c.flags = DoRed | DoGreen | DoBlue;
  Colormap map = colormap ? colormap : DefaultColormap(app->display, app->screen);
  return XAllocColor(app->display, map, &c) ? c.pixel : 0;
}

//----- text

void Pdraw::setFont(Pfont *f) {
  // The translation table is borrowed from the font, so the font must stay alive while it is set
  // here.
  font = f;
  translation = f ? f->translation : nullptr;
}

void Pdraw::drawText(const char *text, int length, int x, int y) {
  Drawable d = drawable();
  if (!d || !text || length <= 0) return;
  const char *bytes = text;
  // The bytes are translated in a scratch copy, so the caller's text stays as it was.
  if (translation) {
    char *buf = PDRAWscratch(static_cast<size_t>(length) + 1);
    if (!buf) return;
    std::memcpy(buf, text, static_cast<size_t>(length));
    buf[length] = '\0';
    // The cast to unsigned keeps bytes above 127 from indexing in front of the table where char is
    // signed.
    for (int i = 0; i < length; ++i)
      buf[i] = static_cast<char>(translation[static_cast<unsigned char>(buf[i])]);
    bytes = buf;
  }
  // Set at each call because a sharer may have put another font into the GC.
  if (font && font->font) XSetFont(app->display, gc, font->font->fid);
  // Image text also paints the cell behind each character in the background colour; plain text
  // paints the glyphs alone.
  if (imageText)
    XDrawImageString(app->display, d, gc, x, y, bytes, length);
  else
    XDrawString(app->display, d, gc, x, y, bytes, length);
}

// Measures with the given font and its own table, leaving the current font alone. Without a font
// the extents are 0, and output pointers may then be null.
void Pdraw::textExtents(Pfont *f, const char *text, int length, int *ascent, int *descent,
                        int *w, int *h) {
  if (!f) {
    if (ascent) *ascent = 0;
    if (descent) *descent = 0;
    if (w) *w = 0;
    if (h) *h = 0;
    return;
  }
  const char *bytes = text;
  if (f->translation && text && length > 0) {
    char *buf = PDRAWscratch(static_cast<size_t>(length) + 1);
    // Without memory the untranslated bytes are measured, while drawText draws nothing in that
    // case.
    if (buf) {
      for (int i = 0; i < length; ++i)
        buf[i] = static_cast<char>(f->translation[static_cast<unsigned char>(text[i])]);
      buf[length] = '\0';
      bytes = buf;
    }
  }
  f->textExtents(bytes, length, ascent, descent, w, h);
}

//----- shapes

void Pdraw::drawLine(int x1, int y1, int x2, int y2) {
  Drawable d = drawable();
  if (d) XDrawLine(app->display, d, gc, x1, y1, x2, y2);
}

void Pdraw::drawPolyline(const int16_t *p, int count) {
  Drawable d = drawable();
  std::vector<XPoint> pts = points(p, count, false);
  if (d && !pts.empty())
    XDrawLines(app->display, d, gc, pts.data(), static_cast<int>(pts.size()), CoordModeOrigin);
}

void Pdraw::drawPolygon(const int16_t *p, int count) {
  Drawable d = drawable();
  std::vector<XPoint> pts = points(p, count, true);
  if (d && !pts.empty())
    XDrawLines(app->display, d, gc, pts.data(), static_cast<int>(pts.size()), CoordModeOrigin);
}

void Pdraw::fillPolygon(const int16_t *p, int count) {
  Drawable d = drawable();
  std::vector<XPoint> pts = points(p, count, false);
  if (!d || pts.empty()) return;
  // The shape is a promise to the server: a polygon drawn as convex or nonconvex that crosses
  // itself gives undefined results. Modes 2 and 3 make no promise and choose how overlaps are
  // filled.
  int shape = Complex;
  switch (fillMode) {
    case 0: shape = Convex; break;
    case 1: shape = Nonconvex; break;
    case 2: XSetFillRule(app->display, gc, EvenOddRule); break;
    case 3: XSetFillRule(app->display, gc, WindingRule); break;
    default: break;  // any other mode: a complex shape under the rule set last
  }
  XFillPolygon(app->display, d, gc, pts.data(), static_cast<int>(pts.size()), shape,
               CoordModeOrigin);
}

void Pdraw::drawRect(int x1, int y1, int x2, int y2) {
  Drawable d = drawable();
  if (!d) return;
  order(x1, x2);
  order(y1, y2);
  // One closed path: its corners are drawn once, so an xor outline keeps them.
  XPoint p[5] = {{static_cast<short>(x1), static_cast<short>(y1)},
                 {static_cast<short>(x2), static_cast<short>(y1)},
                 {static_cast<short>(x2), static_cast<short>(y2)},
                 {static_cast<short>(x1), static_cast<short>(y2)},
                 {static_cast<short>(x1), static_cast<short>(y1)}};
  XDrawLines(app->display, d, gc, p, 5, CoordModeOrigin);
}

void Pdraw::fillRect(int x1, int y1, int x2, int y2) {
  Drawable d = drawable();
  if (!d) return;
  order(x1, x2);
  order(y1, y2);
  // The second corner is included: (2,3) to (5,3) fills 4 by 1 pixels.
  XFillRectangle(app->display, d, gc, x1, y1, static_cast<unsigned>(x2 - x1 + 1),
                 static_cast<unsigned>(y2 - y1 + 1));
}

// Drawing the same rectangle twice restores what was below it, provided line style, width and clip
// are unchanged between the calls.
void Pdraw::drawXorRect(int x1, int y1, int x2, int y2) {
  XGCValues saved;
  XGetGCValues(app->display, gc, GCFunction | GCForeground, &saved);
  XSetFunction(app->display, gc, GXxor);
  XSetForeground(app->display, gc, xorPixel());
  drawRect(x1, y1, x2, y2);
  XChangeGC(app->display, gc, GCFunction | GCForeground, &saved);
}

// An X outline of width w touches w + 1 columns, a fill only w. For x from 0 to 9 the outline
// passes 9 and the fill 10, so both span columns 0 to 9.
void Pdraw::arc(int x1, int y1, int x2, int y2, int start, int extent, bool fill, int mode,
                bool inclusive) {
  Drawable d = drawable();
  if (!d) return;
  order(x1, x2);
  order(y1, y2);
  unsigned w = static_cast<unsigned>(x2 - x1 + (inclusive ? 1 : 0));
  unsigned h = static_cast<unsigned>(y2 - y1 + (inclusive ? 1 : 0));
  if (fill) {
    // Pie slices and chords use the same GC, so the mode is set before each fill; outlines ignore
    // it.
    XSetArcMode(app->display, gc, mode);
    XFillArc(app->display, d, gc, x1, y1, w, h, start, extent);
  } else {
    XDrawArc(app->display, d, gc, x1, y1, w, h, start, extent);
  }
}

// X counts angles in 1/64 degree, so a full turn is 23040.
void Pdraw::drawEllipse(int x1, int y1, int x2, int y2) {
  arc(x1, y1, x2, y2, 0, 360 * 64, false, 0, false);
}

void Pdraw::fillEllipse(int x1, int y1, int x2, int y2) {
  arc(x1, y1, x2, y2, 0, 360 * 64, true, ArcPieSlice, true);
}

// Angles are degrees, counterclockwise from three o'clock: 90.0 becomes 5760. Fractions below 1/64
// degree are cut off towards zero.
void Pdraw::drawArc(int x1, int y1, int x2, int y2, double start, double extent) {
  arc(x1, y1, x2, y2, static_cast<int>(start * 64), static_cast<int>(extent * 64), false, 0,
      false);
}

// The slice is closed through the centre of the box.
void Pdraw::fillPieSlice(int x1, int y1, int x2, int y2, double start, double extent) {
  arc(x1, y1, x2, y2, static_cast<int>(start * 64), static_cast<int>(extent * 64), true,
      ArcPieSlice, true);
}

// The two ends of the arc are joined by a straight line, so the centre is not part of the outline.
void Pdraw::fillChord(int x1, int y1, int x2, int y2, double start, double extent) {
  arc(x1, y1, x2, y2, static_cast<int>(start * 64), static_cast<int>(extent * 64), true, ArcChord,
      true);
}
