/*
** xkit.h
** The X harness of the window tests: a private Xvfb per test process, a
** second connection that drives widgets through the XTest extension, event
** pumps, synthetic events as a window manager would send them, widget
** lookup, pixel read-back with a screenshot of every failing test, and a
** watch over Xt and Motif warnings and X error reports.
*/
#ifndef ORVEX_XKIT_H
#define ORVEX_XKIT_H

// GoogleTest first: the X headers define None and Bool as macros.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

#include "kit.h"

namespace kit {

// A private X server for this process. The first call to start() launches
// Xvfb (no TCP, display number chosen by the server through -displayfd,
// -noreset, 1024x768 at 100 dpi, the pinned font path) and sets DISPLAY;
// the server ends when the process does. The depth is fixed by the first
// start: a later start asking for another depth gives "".
class Xvfb {
 public:
  // DISPLAY value (":N"), or "" when the server could not be started.
  static const std::string &start(int depth = 24);
  static int depth();
  // The font path the server starts with: the built-in fonts, then the 75
  // and 100 dpi directories without scaling, as on a real installation.
  static const std::vector<std::string> &fontPath();

 private:
  static void stop();
};

// A second connection to the server that fakes pointer and key input, as a
// user at the keyboard would, through XTest, and sends the events a window
// manager sends. Requests on it never stall the application's connection.
class XDriver {
 public:
  explicit XDriver(int depth = 24);
  ~XDriver();
  XDriver(const XDriver &) = delete;
  XDriver &operator=(const XDriver &) = delete;
  bool ok() const { return dpy_ != nullptr; }
  ::Display *display() const { return dpy_; }
  ::Window root() const;
  // Moves the pointer to root coordinates (x, y).
  void moveTo(int x, int y);
  // Presses and releases a pointer button at the centre of a widget or gadget.
  void click(Widget w, unsigned button = 1);
  // Types text (ASCII letters, digits, blanks, punctuation on the US map).
  void type(const std::string &text);
  // Presses and releases one key by keysym name ("Return", "Tab").
  void key(const char *keysymName);
  void sync();

  // WM_PROTOCOLS / WM_DELETE_WINDOW client message to a top-level window,
  // as the window manager sends it when the user closes the window.
  void sendDeleteWindow(::Window w);
  // count pairs of FocusIn and FocusOut (mode NotifyNormal, detail
  // NotifyNonlinear); the last event is a FocusOut.
  void sendFocusBurst(::Window w, int count);
  void sendFocus(::Window w, bool in);
  // count Expose events over the whole window, the last with count 0.
  void sendExposeBurst(::Window w, int count);
  // A ButtonPress and its ButtonRelease at window coordinates (x, y) with
  // the given server time stamps.
  void sendPress(::Window w, int x, int y, unsigned button, ::Time pressTime, ::Time releaseTime);

 private:
  ::Display *dpy_ = nullptr;
};

// Dispatches the application's events until done() holds or timeoutMs
// passes; returns done()'s last answer.
bool pumpUntil(XtAppContext app, const std::function<bool()> &done, int timeoutMs = 5000);
// Dispatches until the server has answered everything and nothing is left
// queued for quietMs; false when that takes longer than timeoutMs.
bool pumpIdle(XtAppContext app, int quietMs = 50, int timeoutMs = 5000);
// Waits (without dispatching) until done() holds; false at the timeout.
bool waitFor(const std::function<bool()> &done, int timeoutMs = 5000);

// True once the widget's window is viewable.
bool isViewable(Widget w);
// Any descendant of root (children, pop-up children, gadgets) named name,
// searched breadth first; root itself when it has that name; null if none.
Widget findWidget(Widget root, const char *name);
// Root coordinates of the widget's or gadget's top-left corner (inside its
// border); false when no window holds it yet.
bool rootPosition(Widget w, int *x, int *y);

// The viewable top-level window (a child of the root) whose WM_NAME is
// name; 0 when none.
::Window findTopLevel(::Display *dpy, const char *name);

// The image of the cursor the pointer shows now (pixels, then width,
// height and hot spot), read through XFixes.
std::vector<unsigned long> cursorShown(::Display *dpy);
// The image of cursor c, shown over a window of dpy's own.
std::vector<unsigned long> cursorImage(::Display *dpy, ::Cursor c);
// The image of the cursor shown over window w (the pointer moves there).
std::vector<unsigned long> cursorOver(::Display *dpy, ::Window w);

// Pixel value at window coordinates, read back from the server.
unsigned long pixelAt(::Display *dpy, ::Window w, int x, int y);
// Writes a PNG of the window (the root for 0); false on failure.
bool writePng(::Display *dpy, ::Window w, const std::string &path);

// Watches for Xt and Motif warnings and for the X error reports that the
// application shell makes (severity 2000 texts "Pg X ERROR: ..."), and
// collects every numbered report as kit::ReportLog does. At its end, any
// warning or X error that the test did not take fails the test.
class XWatch {
 public:
  XWatch();
  ~XWatch();
  XWatch(const XWatch &) = delete;
  XWatch &operator=(const XWatch &) = delete;

  // Takes the first warning (or X error) containing text; false when none.
  bool takeWarning(const std::string &text);
  bool takeXError(const std::string &text);
  bool hasReport(int number) const;
  std::vector<int> numbers() const;
  void clearReports() { reports.clear(); }

  std::vector<std::string> warnings;
  std::vector<std::string> xerrors;
  struct Report {
    std::string module;
    std::string text;
    int number;
  };
  std::vector<Report> reports;

 private:
  static void handle(void *data, const char *module, const char *text, int number);
  static void warning(String message);
};

// Base fixture of the window tests: the sandbox (temporary HOME and working
// directory, LANG=C), the X resource variables cleared, the server started
// at depth() and a driver connection open. A failing test leaves a PNG of
// the screen in <build>/screenshots/<suite>.<test>.png.
class XTestBase : public SandboxTest {
 protected:
  void SetUp() override;
  virtual int depth() const { return 24; }
  std::unique_ptr<XDriver> driver;
};

}  // namespace kit

#endif
