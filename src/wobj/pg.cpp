/*
** pg.cpp
** The application shell: construction and teardown, the search paths, the
** X error handler, pixels per point, event pumps, properties, cut buffer 0
** and the help request.
*/
#include "pg.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xatom.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "err.h"
#include "hash.h"
#include "os.h"
#include "pgP.h"
#include "strpool.h"

#include "pg.msg"

namespace {

// Sets up and tears down the application's connection to X and wraps the toolkit and root window
// calls made through it. Both constructors go through construct, which either opens a display and
// context of its own or adopts the caller's; ownsContext records which, and the destructor follows
// it. Failures during construction end the process, so a finished object has a display and both of
// its names. Properties, the busy cursor and help requests all act on the root window, where other
// clients can see them.
char *copyText(const char *s) {
  size_t n = std::strlen(s) + 1;
  char *c = static_cast<char *>(OSmalloc(n));
  if (c) std::memcpy(c, s, n);
  return c;
}

// Returning lets the program go on after an X error, where Xlib's default handler would end it.
int xErrorHandler(Display *dpy, XErrorEvent *e) {
  char text[80];
  XGetErrorText(dpy, e->error_code, text, sizeof text);
  text[sizeof text - 1] = '\0';
  ERRreportText(nullptr, 2000, "Pg X ERROR: %s", text);
  return 0;
}

// A font-path entry without its ":attribute" suffix and trailing slashes,
// so that "/x/fonts/:unscaled" and "/x/fonts" name the same directory.
std::string fontDirOf(const char *entry) {
  std::string s = entry;
  size_t colon = s.rfind(':');
  // The suffix is cut only when no slash follows the last colon, so a colon inside a directory
  // name stays. "/x/fonts/:unscaled" becomes "/x/fonts/", and the loop below then drops the slash
  // but leaves a lone "/" whole.
  if (colon != std::string::npos && colon > 0 && s.find('/', colon) == std::string::npos)
    s.erase(colon);
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

//----- construction

Pg::Pg(const char *name, const char *className, const char *xDir, int *argc, char **argv,
       bool synchronize)
    : display(nullptr), context(nullptr) {
  construct(true, name, className, xDir, argc, argv, synchronize);
}

// Adopts a display and context that are already open. The environment, the error handlers and the
// font path are left as the caller has them.
Pg::Pg(const char *name, const char *className, Display *dpy, XtAppContext app)
    : display(dpy), context(app) {
  construct(false, name, className, nullptr, nullptr, nullptr, false);
}

// Every step that can end the process comes after err is made, so it can be reported. Members get
// their empty values first, because the later steps and the destructor test them.
void Pg::construct(bool own, const char *name, const char *className, const char *xDir, int *argc,
                   char **argv, bool synchronize) {
  err = ERRnew("Pg");
  appName = appClass = dataRoot = nullptr;
  root = 0;
  shell = nullptr;
  screenWidth = screenHeight = screen = depth = 0;
  fontPixelsPerPoint = screenPixelsPerPoint = 1.0;
  helpHook = nullptr;
  helpData = nullptr;
  gc = nullptr;
  uiPool = nullptr;
  uiCache = nullptr;
  bitmaps = nullptr;
  cursors = nullptr;
  prefs = nullptr;
  changes = nullptr;
  ownsContext = 0;

  appName = copyText(name ? name : "");
  if (!appName) {
    ERRreport<8000>(err, "Pg class instance name");
    OSexit(1);
  }
  appClass = copyText(className ? className : "");
  if (!appClass) {
    ERRreport<8000>(err, "Pg class name");
    OSexit(1);
  }

  // Must come before XtOpenDisplay, which reads the user defaults through this variable. The own
  // directory goes in front of an earlier value and is searched first; the toolkit puts the class
  // name in place of %N.
  if (own && xDir) {
    const char *previous = OSgetenv("XUSERFILESEARCHPATH");
    std::string path = std::string(xDir) + "/defaults/" + OSgetLocale() + "/%N";
    if (previous) path += std::string(":") + previous;
    OSsetenv("XUSERFILESEARCHPATH", path.c_str());
  }

  if (own) {
    XtToolkitInitialize();
    context = XtCreateApplicationContext();
    ownsContext = 1;
    int noArgs = 0;
    // The toolkit takes the options it knows out of argc and argv, so the caller sees only what is
    // left.
    display = XtOpenDisplay(context, nullptr, appName, appClass, nullptr, 0, argc ? argc : &noArgs,
                            argv);
  }
  // Also catches a null display handed to the adopting constructor.
  if (!display) {
    ERRreport<8120>(err);
    OSexit(1);
  }

  shell = XtVaAppCreateShell(appName, appClass, applicationShellWidgetClass, display, nullptr);

  XrmInitialize();
  screen = DefaultScreen(display);
  root = RootWindow(display, screen);
  screenWidth = DisplayWidth(display, screen);
  screenHeight = DisplayHeight(display, screen);
  depth = DefaultDepth(display, screen);
  // The shell has the size of the screen but is not mapped, so realizing it at the end gives it a
  // window without showing anything.
  XtVaSetValues(shell, XtNwidth, static_cast<Dimension>(screenWidth), XtNheight,
                static_cast<Dimension>(screenHeight), XtNmappedWhenManaged, False, nullptr);

  XGCValues values;
  values.graphics_exposures = True;
  gc = XCreateGC(display, root, GCGraphicsExposures, &values);

  // Error handlers hold for the whole process, so they are replaced only when the connection is
  // our own. The null argument restores Xlib's default I/O error handler.
  if (own) {
    XSynchronize(display, synchronize ? True : False);
    XSetErrorHandler(&xErrorHandler);
    XSetIOErrorHandler(nullptr);
  }

  int widthMM = DisplayWidthMM(display, screen);
  // Some servers report no physical width; the test avoids a division by zero and takes one pixel
  // per point.
  screenPixelsPerPoint = widthMM > 0 ? screenWidth * PG_MM_PER_POINT / widthMM : 1.0;
  fontPixelsPerPoint = PGfontPixelsPerPoint(display, VendorRelease(display), screenPixelsPerPoint);

  if (own && xDir) {
    std::string fonts = std::string(xDir) + "/fonts";
    if (OSfileKind(fonts.c_str()) == 2) PGaddFontDir(this, fonts.c_str());
  }

  XtRealizeWidget(shell);
}

// For releases below 5000 the value is measured: the mean pixel height of two fonts asked for at
// 10 points, divided by 10. Heights of 12 and 13 give 25 / 2 / 10 = 1.25. A family that does not
// load is left out of the mean, and with neither the result is 1.0.
double PGfontPixelsPerPoint(Display *dpy, int vendorRelease, double screenValue) {
  if (vendorRelease >= 5000) return screenValue;
  double sum = 0;
  int loaded = 0;
  for (const char *family : {"times", "helvetica"}) {
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "-*-%s-*-*-*-*-*-100-*-*-*-*-*-*", family);
    XFontStruct *font = XLoadQueryFont(dpy, pattern);
    if (!font) continue;
    sum += font->ascent + font->descent;
    ++loaded;
    XFreeFont(dpy, font);
  }
  return loaded ? sum / loaded / 10.0 : 1.0;
}

// Returns 1 when the directory was added, 0 when the path already has it and -1 on failure. A
// relative name is completed first, since the server does not share this process's working
// directory.
int PGaddFontDir(Pg *pg, const char *dir) {
  if (!pg || !dir || !*dir) return -1;
  std::string absolute = dir;
  if (!OSisAbsolute(dir)) {
    char cwd[256];
    if (!OSgetcwd(cwd, sizeof cwd)) return -1;
    absolute = std::string(cwd) + "/" + dir;
  }
  // The cleaned form serves only for comparing; the directory is added as it was given.
  std::string wanted = fontDirOf(absolute.c_str());
  int count = 0;
  char **path = XGetFontPath(pg->display, &count);
  for (int i = 0; i < count; ++i) {
    if (fontDirOf(path[i]) == wanted) {
      XFreeFontPath(path);
      return 0;
    }
  }
  // The new list borrows the old strings, so the old path may be freed only after XSetFontPath has
  // sent them.
  char **list = static_cast<char **>(OSmalloc(sizeof(char *) * static_cast<size_t>(count + 1)));
  if (!list) {
    ERRreport<8000>(pg->err, "x font path list");
    if (path) XFreeFontPath(path);
    return -1;
  }
  for (int i = 0; i < count; ++i) list[i] = path[i];
  // Placed last, so the directories already on the path keep precedence.
  list[count] = absolute.data();
  XSetFontPath(pg->display, list, count + 1);
  XFlush(pg->display);
  OSfree(list);
  if (path) XFreeFontPath(path);
  return 1;
}

// Everything that needs the display is released before the context, because destroying an owned
// context also closes its display. The names and the error object go last.
Pg::~Pg() {
  saveResources();
  if (prefs) XrmDestroyDatabase(prefs);
  if (changes) XrmDestroyDatabase(changes);
  prefs = changes = nullptr;
  if (bitmaps) {
    STPfirst(bitmaps);
    intptr_t value;
    while (STPnext(bitmaps, nullptr, &value)) {
      PgBitmap *b = reinterpret_cast<PgBitmap *>(value);
      if (!b) continue;
      // The pixmap may be the same X resource as the bitmap; the comparison keeps it from being
      // freed twice.
      if (b->pixmap && b->pixmap != b->bitmap) XFreePixmap(display, b->pixmap);
      if (b->bitmap) XFreePixmap(display, b->bitmap);
      if (b->insensitive) XFreePixmap(display, b->insensitive);
      if (b->image) XDestroyImage(b->image);
      delete b;
    }
    STPdestroy(bitmaps);
  }
  if (cursors) {
    STPfirst(cursors);
    intptr_t value;
    while (STPnext(cursors, nullptr, &value)) {
      PgCursor *c = reinterpret_cast<PgCursor *>(value);
      if (!c) continue;
      XFreeCursor(display, c->cursor);
      delete c;
    }
    STPdestroy(cursors);
  }
  if (gc) XFreeGC(display, gc);
  OSfree(dataRoot);
  STPdestroy(uiPool);
  HSHdestroy(uiCache);
  // Destroying the context also closes the display opened in construct, so nothing after this may
  // use it.
  if (ownsContext) {
    XtDestroyApplicationContext(context);
  } else if (shell) {
    // The adopted context stays the caller's; the shell was ours.
    XtDestroyWidget(shell);
  }
  OSfree(appName);
  OSfree(appClass);
  ERRdestroy(err);
}

// The copy is made before the old root is freed, so a failure keeps the old value and dir may even
// point into it. Null clears the root. Pfonts reads it only in its constructor, so the root has to
// be set before the font manager is made.
void Pg::setDataRoot(const char *dir) {
  char *copy = dir ? copyText(dir) : nullptr;
  if (dir && !copy) {
    ERRreport<6006>(err, "data root");
    return;
  }
  OSfree(dataRoot);
  dataRoot = copy;
}

//----- events

void Pg::mainLoop() { XtAppMainLoop(context); }

void Pg::processEvent() {
  XEvent event;
  // Blocks until an event arrives, and runs timers and other input callbacks while it waits.
  XtAppNextEvent(context, &event);
  XtDispatchEvent(&event);
}

void Pg::processPendingEvents() {
  // Client messages and selection events match no mask: they stay queued
  // for the main loop.
  XSync(display, False);
  // The check does not wait, but events that arrive during dispatching are taken too, so the loop
  // ends only when no matching event is left.
  XEvent event;
  while (XCheckMaskEvent(display, ~0L, &event)) XtDispatchEvent(&event);
}

void Pg::flush() { XFlush(display); }

void Pg::bell(int volume, int count) {
  for (int i = 0; i < count; ++i) XBell(display, volume);
}

void Pg::busyOn() {
  PgCursor *c = nullptr;
  // Set on the root window, the cursor shows wherever a window has none of its own. If the lookup
  // fails, the pointer stays as it is.
  if (cursor("watch", &c)) XDefineCursor(display, root, c->cursor);
  XFlush(display);
}

// Calls are not counted: one busyOff undoes any number of busyOn calls.
void Pg::busyOff() { XUndefineCursor(display, root); }

XtWorkProcId Pg::addWorkProc(XtWorkProc proc, XtPointer closure) {
  return XtAppAddWorkProc(context, proc, closure);
}

void Pg::removeWorkProc(XtWorkProcId id) { XtRemoveWorkProc(id); }

Time Pg::lastEventTime() { return XtLastTimestampProcessed(display); }

// Pixels can take more bits than the depth, as when depth 24 is stored in 32. The depth itself is
// the answer when the server lists no format for it.
int Pg::bitsPerPixel() {
  int count = 0;
  XPixmapFormatValues *formats = XListPixmapFormats(display, &count);
  int bits = depth;
  for (int i = 0; i < count; ++i) {
    if (formats[i].depth == depth) {
      if (formats[i].bits_per_pixel != -1) bits = formats[i].bits_per_pixel;
      break;
    }
  }
  if (formats) XFree(formats);
  return bits;
}

//----- properties and cut buffer

void Pg::deleteProperty(const char *name) {
  // True asks only for an existing atom: a name the server does not know cannot have a property,
  // and no atom is created for it.
  Atom atom = XInternAtom(display, name, True);
  if (atom != None) XDeleteProperty(display, root, atom);
}

void Pg::setProperty(const char *name, const char *bytes, int length) {
  Atom atom = XInternAtom(display, name, False);
  XChangeProperty(display, root, atom, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(bytes), length);
}

void Pg::appendProperty(const char *name, const char *bytes, int length) {
  Atom atom = XInternAtom(display, name, False);
  // Appending needs the type and format of the existing property, which match those setProperty
  // writes.
  XChangeProperty(display, root, atom, XA_STRING, 8, PropModeAppend,
                  reinterpret_cast<const unsigned char *>(bytes), length);
}

// On success the bytes belong to the caller, who frees them with XFree. An absent, empty or
// non-string property gives false and leaves both out-parameters untouched.
bool Pg::getProperty(const char *name, unsigned char **data, unsigned long *count) {
  Atom atom = XInternAtom(display, name, True);
  if (atom == None) return false;
  Atom type;
  int format;
  unsigned long items = 0, after = 0;
  unsigned char *bytes = nullptr;
  // The length is counted in 32-bit units, so 16384 reads at most 65536 bytes.
  if (XGetWindowProperty(display, root, atom, 0, 16384, False, XA_STRING, &type, &format, &items,
                         &after, &bytes) != Success)
    return false;
  if (!bytes || items == 0) {
    if (bytes) XFree(bytes);
    return false;
  }
  if (data) *data = bytes;
  else XFree(bytes);
  if (count) *count = items;
  return true;
}

void Pg::storeCutBuffer(const char *bytes, int length) { XStoreBytes(display, bytes, length); }

//----- help

void Pg::setHelpHook(PgHelpHook fn, void *data) {
  helpHook = fn;
  helpData = data;
}

void Pg::addHelpCallback(Widget w) {
  // Managers and shells are passed over, and so is a null widget.
  if (w && (XmIsPrimitive(w) || XmIsGadget(w)))
    XtAddCallback(w, XmNhelpCallback, &Pg::requestHelp, this);
}

// Walks up from the widget and puts each parent in front, giving a path from the outermost shell
// inwards such as "app,form,ok". A hook takes the request over completely; without one it is
// published as a property on the root window.
void Pg::requestHelp(Widget w, XtPointer closure, XtPointer) {
  Pg *pg = static_cast<Pg *>(closure);
  std::string path;
  for (Widget at = w; at; at = XtParent(at))
    path = std::string(XtName(at)) + (path.empty() ? "" : ",") + path;
  if (pg->helpHook) {
    pg->helpHook(pg->helpData, pg->appName, path.c_str());
    return;
  }
  std::string text = std::string("command='view' client='") + pg->appName + "' book='" +
                     pg->appName + "' keyname='ID' keyvalue='" + path + "'";
  // The extra byte stores the closing NUL with the text. Each request replaces the one before.
  pg->setProperty("HELP_REQUEST", text.c_str(), static_cast<int>(text.size()) + 1);
}
