/*
** pg_image.cpp
** The application shell's user-interface texts, named bitmaps and cursors,
** and the splash window.
*/
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "err.h"
#include "hash.h"
#include "os.h"
#include "path.h"
#include "pg.h"
#include "pgP.h"
#include "str.h"
#include "strpool.h"

#include "pg.msg"

namespace {

// The splash kept for Pg::endSplash, and when the last splash went up.
Window splashWindow;
// Set to 0 by endSplash, so a second endSplash finds the waiting time long past and returns
// without a delay.
time_t splashTime;

constexpr int kPathSize = 1024;

// An empty path counts as no file, so a failed built() can be passed straight in and the search
// goes on to its next place.
bool isFile(const std::string &path) { return !path.empty() && OSfileKind(path.c_str()) == 1; }

// Every failure comes back as an empty string: no data root, a "/" in the name, or a path that
// PATHbuild cannot fit into the buffer.
std::string built(int kind, const char *dataRoot, const char *name) {
  // A name is one file of its directory: one holding "/" names none.
  if (!dataRoot || std::strchr(name, '/')) return "";
  char buf[kPathSize];
  if (!PATHbuild(buf, sizeof buf, kind, dataRoot, name)) return "";
  return buf;
}

}  // namespace

//----- user-interface texts

const char *Pg::stringById(int number, bool cache) {
  // The pool and the table are made by the first caching call, so texts asked for without caching
  // cost no storage.
  if (cache) {
    if (!uiPool) uiPool = STPnew(6);
    if (!uiCache) uiCache = HSHnew(64);
  }
  // The table is asked even when cache is false, so a text once pooled keeps giving the same
  // pointer. A result of 0 means the number is not there yet.
  if (uiCache) {
    intptr_t text = HSHget(uiCache, number);
    if (text) return reinterpret_cast<const char *>(text);
  }
  const char *text = ERRlookupMessage(err, number, nullptr, nullptr);
  if (!cache || !uiPool || !uiCache) return text;
  // The looked-up text lives only until the next look-up, so it is copied into the pool and the
  // table keeps the address of that copy. If pooling fails, the short-lived text is still
  // returned.
  const char *pooled = STPadd(uiPool, text, 1);
  if (!pooled) return text;
  HSHput(uiCache, number, reinterpret_cast<intptr_t>(pooled));
  return pooled;
}

//----- bitmaps

bool Pg::bitmap(const char *name, const char *path, PgBitmap **out, unsigned long foreground,
                unsigned long background) {
  if (!name) return false;
  if (!bitmaps) bitmaps = STPnew(6);
  // The cache is keyed by name alone: once a name is loaded, path is no longer looked at, even if
  // it differs from the first call.
  PgBitmap *b = reinterpret_cast<PgBitmap *>(STPget(bitmaps, name));
  if (!b) {
    std::string file;
    // Search order: the given path, directory kind 38, kind 40, then kind 40 with the name in
    // lower case. Each step runs only while no file is found, so "Open" may end up as "open" in
    // the last directory.
    if (path && OSfileKind(path) == 1) file = path;
    if (file.empty()) file = built(38, dataRoot, name);
    if (!isFile(file)) file = built(40, dataRoot, name);
    if (!isFile(file)) {
      // Last the icons directory with the name in lower case (the
      // directories keep their case).
      std::string lower = name;
      for (char &c : lower) c = static_cast<char>(STRlowerMap[static_cast<unsigned char>(c)]);
      file = built(40, dataRoot, lower.c_str());
    }
    if (!isFile(file)) {
      ERRreport<6150>(err, name);
      return false;
    }
    unsigned width = 0, height = 0;
    int hotX, hotY;
    Pixmap pm = 0;
    if (XReadBitmapFile(display, root, file.c_str(), &width, &height, &pm, &hotX, &hotY) !=
        BitmapSuccess) {
      ERRreport<6150>(err, file.c_str());
      return false;
    }
    // Equal bitmap and pixmap members mark an entry that has no coloured copy yet; the test
    // further down relies on this.
    b = new PgBitmap{pm, pm, 0, nullptr, static_cast<int16_t>(width), static_cast<int16_t>(height)};
    // The pool holds the only lasting pointer to the entry, so when it cannot be added, both the
    // server pixmap and the structure are released here.
    if (!STPadd(bitmaps, name, reinterpret_cast<intptr_t>(b))) {
      XFreePixmap(display, pm);
      delete b;
      return false;
    }
  }
  // The coloured copy is made once: the first call with colours decides them, and later calls get
  // that pixmap whatever they pass. On a 1-bit screen the bitmap itself serves.
  if ((foreground || background) && depth != 1 && b->pixmap == b->bitmap) {
    Pixmap coloured = XCreatePixmap(display, root, static_cast<unsigned>(b->width),
                                    static_cast<unsigned>(b->height), static_cast<unsigned>(depth));
    // The GC is shared with other drawing, so each setting this copy depends on is set again
    // first.
    XSetFunction(display, gc, GXcopy);
    XSetFillStyle(display, gc, FillSolid);
    XSetForeground(display, gc, foreground);
    XSetBackground(display, gc, background);
    // Plane 1 is copied: set bits come out in the foreground colour, clear bits in the background
    // colour.
    XCopyPlane(display, b->bitmap, coloured, gc, 0, 0, static_cast<unsigned>(b->width),
               static_cast<unsigned>(b->height), 0, 0, 1);
    b->pixmap = coloured;
  }
  if (out) *out = b;
  return true;
}

//----- cursors

bool Pg::cursor(const char *name, PgCursor **out) {
  if (!name) return false;
  if (!cursors) cursors = STPnew(4);
  PgCursor *c = reinterpret_cast<PgCursor *>(STPget(cursors, name));
  if (c) {
    if (out) *out = c;
    return true;
  }
  // For "watch" the preference asked for is "watchCursor". The result is cached under the original
  // name, so a preference changed after the first use has no effect on this name.
  std::string key = std::string(name) + "Cursor";
  char replacement[256];
  std::string use = name;
  if (getResource(key.c_str(), replacement, sizeof replacement) && replacement[0]) use = replacement;

  static const struct {
    const char *name;
    unsigned glyph;
  } kFontCursors[] = {{"arrow", XC_arrow},
                      {"cross", XC_cross},
                      {"watch", XC_watch},
                      {"hand", XC_hand1},
                      {"diamond_cross", XC_diamond_cross}};
  Cursor made = 0;
  bool font = false;
  // Font cursor names match exactly, including case; anything else is taken as the name of a
  // bitmap.
  for (const auto &fc : kFontCursors) {
    if (use == fc.name) {
      made = XCreateFontCursor(display, fc.glyph);
      font = true;
      break;
    }
  }
  if (!font) {
    PgBitmap *b = nullptr;
    std::string candidate = built(38, dataRoot, use.c_str());
    // Zero colours ask for no coloured copy. The cursor is built from the bitmap member in any
    // case, since the server accepts only 1-bit pixmaps as cursor source and mask.
    if (!bitmap(use.c_str(), candidate.empty() ? nullptr : candidate.c_str(), &b, 0, 0)) return false;
    XColor black, white;
    black.red = black.green = black.blue = 0;
    white.red = white.green = white.blue = 65535;
    black.flags = white.flags = DoRed | DoGreen | DoBlue;
    // The bitmap is its own mask, so only its set bits show, in black. The hot spot is the centre:
    // 8,8 for a 16 by 16 bitmap.
    made = XCreatePixmapCursor(display, b->bitmap, b->bitmap, &black, &white,
                               static_cast<unsigned>(b->width / 2),
                               static_cast<unsigned>(b->height / 2));
  }
  if (!made) return false;
  c = new PgCursor{made};
  if (!STPadd(cursors, name, reinterpret_cast<intptr_t>(c))) {
    XFreeCursor(display, made);
    delete c;
    return false;
  }
  if (out) *out = c;
  return true;
}

//----- splash

void Pg::showSplash(long number, int seconds) {
  std::string file = built(37, dataRoot, appName);
  unsigned width = 0, height = 0;
  int hotX, hotY;
  Pixmap pm = 0;
  if (file.empty() ||
      XReadBitmapFile(display, root, file.c_str(), &width, &height, &pm, &hotX, &hotY) !=
          BitmapSuccess) {
    ERRreport<2120>(err, file.c_str());
    return;
  }
  XSetWindowAttributes attributes;
  attributes.border_pixel = BlackPixel(display, screen);
  attributes.background_pixel = WhitePixel(display, screen);
  attributes.backing_store = WhenMapped;
  attributes.override_redirect = False;
  // Centres the window without counting its border: a 400 wide bitmap on a 1280 wide screen starts
  // at x = 440.
  int x = (screenWidth - static_cast<int>(width)) / 2;
  int y = (screenHeight - static_cast<int>(height)) / 2;
  Window w = XCreateWindow(display, root, x, y, width, height, 4, CopyFromParent, InputOutput,
                           CopyFromParent,
                           CWBorderPixel | CWBackPixel | CWBackingStore | CWOverrideRedirect,
                           &attributes);
  XSetTransientForHint(display, w, w);
  Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, w, &deleteAtom, 1);
  // The uncached text is valid only until the next look-up, so it is copied into both window
  // properties before anything else is looked up.
  const char *title = stringById(16, false);
  int titleLength = static_cast<int>(std::strlen(title));
  XChangeProperty(display, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(title), titleLength);
  XChangeProperty(display, w, XA_WM_ICON_NAME, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(title), titleLength);

  splashTime = OStime();
  // Expose must be selected before the window is mapped; otherwise the event could be missed and
  // the wait below would block.
  XSelectInput(display, w, ExposureMask);
  XMapRaised(display, w);

  // The first Expose of this window; other windows' events stay queued.
  XEvent event;
  // Blocks until the server exposes the window, because anything drawn before it is visible would
  // be lost.
  XWindowEvent(display, w, ExposureMask, &event);

  XSetFunction(display, gc, GXcopy);
  XSetForeground(display, gc, BlackPixel(display, screen));
  XSetBackground(display, gc, WhitePixel(display, screen));
  XCopyPlane(display, pm, w, gc, 0, 0, width, height, 0, 0, 1);
  char line[128];
  // Number 0 leaves out the "#" part and shows the build date alone; 42 gives "#42 " followed by
  // the date.
  if (number) std::snprintf(line, sizeof line, "#%ld %s", number, OSbuildDate());
  else std::snprintf(line, sizeof line, "%s", OSbuildDate());
  XDrawString(display, w, gc, 14, static_cast<int>(height) - 14, line,
              static_cast<int>(std::strlen(line)));
  XFreePixmap(display, pm);
  XFlush(display);

  // A timed splash never enters splashWindow, so endSplash leaves it alone. If it went up at 100
  // with seconds 3, the loop ends once the clock reads 103.
  if (seconds > 0) {
    // Events are dispatched at least once, also when the clock has
    // already moved on.
    do {
      processPendingEvents();
      usleep(10000);
    } while (OStime() < splashTime + seconds);
    XDestroyWindow(display, w);
    XFlush(display);
  } else {
    // Only one splash is kept at a time; an earlier one is destroyed before its handle is
    // overwritten.
    if (splashWindow) XDestroyWindow(display, splashWindow);
    splashWindow = w;
  }
}

// Keeps the splash up for at least the "splashTime" preference, counted from when it was shown,
// not from this call. A missing preference gives 0 and no wait. Events are not dispatched during
// the wait.
void Pg::endSplash() {
  int keep = getResourceInt("splashTime", nullptr);
  while (OStime() < splashTime + keep) usleep(10000);
  if (splashWindow) {
    XDestroyWindow(display, splashWindow);
    XFlush(display);
  }
  splashWindow = 0;
  splashTime = 0;
}
