/*
** xkit.cpp
** The X harness of the window tests.
*/
#include "xkit.h"

#include <X11/IntrinsicP.h>
#include <X11/StringDefs.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <png.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "err.h"

// Allocations that Xlib, Xt and Motif keep for the life of the process (the
// resource database, converters' caches, the display's own records). The
// stacks end in the X libraries, which have no frame pointers; nothing of
// ours is covered.
extern "C" const char *__lsan_default_suppressions() {
  // One pattern per line. LeakSanitizer finds this function by its name and drops a leak when a
  // frame of its stack matches one of them.
  return "leak:libX11.so\n"
         "leak:libX11-xcb.so\n"
         "leak:libxcb.so\n"
         "leak:libXt.so\n"
         "leak:libXm.so\n"
         "leak:libXext.so\n"
         "leak:libXft.so\n"
         "leak:libfontconfig.so\n"
         "leak:libXrender.so\n"
         "leak:libXmu.so\n";
}

namespace kit {

namespace {
// Above 0 only while a started server has not been stopped; both start() and stop() decide by it.
pid_t serverPid = -1;
int serverDepth = 0;
std::string displayName;
// An empty string with static lifetime, because start() returns a reference and needs something
// other than displayName to refer to when the depth doesn't match.
const std::string kNoDisplay;

// A deadline ms from now. The steady clock keeps the timeouts right when the system time is set
// during a run.
std::chrono::steady_clock::time_point after(int ms) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}
bool passed(std::chrono::steady_clock::time_point t) { return std::chrono::steady_clock::now() >= t; }
}  // namespace

//----- the server

const std::vector<std::string> &Xvfb::fontPath() {
  static const std::vector<std::string> path = {
      "built-ins", "/usr/share/fonts/X11/75dpi/:unscaled", "/usr/share/fonts/X11/100dpi/:unscaled"};
  return path;
}

int Xvfb::depth() { return serverDepth; }

// Waits for the server after the signal so that no zombie stays behind, then resets serverPid,
// which makes a second call do nothing.
void Xvfb::stop() {
  if (serverPid > 0) {
    kill(serverPid, SIGTERM);
    int status = 0;
    waitpid(serverPid, &status, 0);
    serverPid = -1;
  }
}

// Forks and executes Xvfb, then blocks until the server has written its display number to a pipe.
// The state variables are set only on success, so a failed start returns the still empty
// displayName and a later call tries again.
const std::string &Xvfb::start(int depth) {
  // One server serves the whole process: the same depth gets the running display, another depth
  // gets "" rather than a second server.
  if (serverPid > 0) return depth == serverDepth ? displayName : kNoDisplay;
  std::string fp;
  // Joins the entries with commas, the form -fp takes:
  // "built-ins,/usr/share/fonts/X11/75dpi/:unscaled,...".
  for (const std::string &entry : fontPath()) fp += (fp.empty() ? "" : ",") + entry;
  std::string screen = "1024x768x" + std::to_string(depth);
  int fds[2];
  if (pipe(fds) != 0) return displayName;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return displayName;
  }
  if (pid == 0) {
    // The server ends with this process, however it ends, and holds none
    // of its descriptors (a death test's pipe would never see its end).
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    long open = sysconf(_SC_OPEN_MAX);
    // Closes everything from 3 up except the pipe's write end, which -displayfd needs. With a
    // limit of 1024 the loop ends at 1023; an unknown limit (-1) or one of 4096 and more is cut
    // off at 4096, so a huge limit doesn't cost millions of close calls.
    for (int fd = 3; fd < (open > 0 && open < 4096 ? open : 4096); ++fd)
      if (fd != fds[1]) close(fd);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen",
           "0", screen.c_str(), "-dpi", "100", "-fp", fp.c_str(), "+extension", "XTEST",
           static_cast<char *>(nullptr));
    // Reached only if Xvfb could not be executed. _exit skips the atexit handlers and stdio
    // buffers inherited from the test process; the pipe closes with the child, and the parent then
    // reads end of file.
    _exit(127);
  }
  // The parent must drop its copy of the write end, or read() would never report end of file when
  // the child dies early.
  close(fds[1]);
  // The server writes its display number and a newline once it accepts clients.
  std::string number;
  auto deadline = after(20000);
  while (!passed(deadline)) {
    pollfd p{fds[0], POLLIN, 0};
    // Waits in slices of 200 ms so that the loop looks at the 20 second deadline even when the
    // server writes nothing.
    if (poll(&p, 1, 200) <= 0) continue;
    char c;
    // Reads byte by byte up to the newline: '9', '9', '\n' leaves "99", which becomes the display
    // name ":99".
    ssize_t n = read(fds[0], &c, 1);
    if (n <= 0) break;
    if (c == '\n') break;
    number += c;
  }
  close(fds[0]);
  // No digit arrived: the child failed, or was too slow. It is ended and reaped here because
  // serverPid was never set and stop() would not know of it.
  if (number.empty()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return displayName;
  }
  serverPid = pid;
  serverDepth = depth;
  displayName = ":" + number;
  // Lets code that opens the default display reach this server; a DISPLAY from the user's session
  // is overwritten.
  setenv("DISPLAY", displayName.c_str(), 1);
  // Registered once per successful start, since later calls return at the top while the server
  // runs.
  std::atexit(&Xvfb::stop);
  return displayName;
}

//----- the driver connection

XDriver::XDriver(int depth) {
  // Each failure from here on leaves dpy_ null, which is what ok() reports. The methods that send
  // input or events use dpy_ unchecked, so a test must look at ok() first.
  const std::string &name = Xvfb::start(depth);
  if (name.empty()) return;
  dpy_ = XOpenDisplay(name.c_str());
  if (!dpy_) return;
  int ev, er, major, minor;
  // Without XTest no input can be faked, so such a connection is closed and counts as a failed
  // one.
  if (!XTestQueryExtension(dpy_, &ev, &er, &major, &minor)) {
    XCloseDisplay(dpy_);
    dpy_ = nullptr;
  }
}

XDriver::~XDriver() {
  if (dpy_) XCloseDisplay(dpy_);
}

::Window XDriver::root() const { return DefaultRootWindow(dpy_); }

void XDriver::sync() {
  if (dpy_) XSync(dpy_, False);
}

namespace {
// Fake input goes through the server's event queue after the request that
// made it: wait until the pointer stands where it was sent.
void movePointer(::Display *dpy, int x, int y) {
  XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, CurrentTime);
  XSync(dpy, False);
  // Polls the pointer position for up to a second. The result is dropped: if the pointer never
  // arrives, the caller simply carries on.
  waitFor(
      [&] {
        ::Window r, c;
        int rx = -1, ry = -1, wx, wy;
        unsigned mask;
        XQueryPointer(dpy, DefaultRootWindow(dpy), &r, &c, &rx, &ry, &wx, &wy, &mask);
        return rx == x && ry == y;
      },
      1000);
}
}  // namespace

void XDriver::moveTo(int x, int y) { movePointer(dpy_, x, y); }

void XDriver::click(Widget w, unsigned button) {
  int x = 0, y = 0;
  // The position comes over the widget's own connection and the size from its resources, so
  // gadgets work too. The widget should be realized: otherwise rootPosition() fails and x and y
  // stay 0.
  rootPosition(w, &x, &y);
  Dimension width = 0, height = 0;
  XtVaGetValues(w, XtNwidth, &width, XtNheight, &height, nullptr);
  // Integer halves: a widget 101 wide at x 200 is clicked at 250.
  moveTo(x + width / 2, y + height / 2);
  XTestFakeButtonEvent(dpy_, button, True, CurrentTime);
  XTestFakeButtonEvent(dpy_, button, False, CurrentTime);
  sync();
}

void XDriver::key(const char *keysymName) {
  KeySym sym = XStringToKeysym(keysymName);
  KeyCode code = XKeysymToKeycode(dpy_, sym);
  // An unknown name, or a keysym that no key of the map carries, gives code 0 and is skipped
  // without a sign.
  if (code == 0) return;
  XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
  sync();
}

void XDriver::type(const std::string &text) {
  for (char ch : text) {
    // Latin-1 keysyms have the same values as their characters, so 'a' (0x61) can be used directly
    // as a keysym.
    KeySym sym = static_cast<unsigned char>(ch);
    if (ch == ' ') sym = XK_space;
    KeyCode code = XKeysymToKeycode(dpy_, sym);
    if (code == 0) continue;
    // A character that is the shifted symbol of its key needs Shift.
    bool shift = XkbKeycodeToKeysym(dpy_, code, 0, 0) != sym;
    KeyCode shiftCode = XKeysymToKeycode(dpy_, XK_Shift_L);
    // Shift goes down before the key and up after it, for each character anew, so no modifier is
    // left held for the next one.
    if (shift) XTestFakeKeyEvent(dpy_, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(dpy_, shiftCode, False, CurrentTime);
  }
  sync();
}

void XDriver::sendDeleteWindow(::Window w) {
  XEvent e;
  std::memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
  // Format 32 makes the server read the data as longs, matching the data.l fields filled below:
  // the protocol atom, then a time stamp.
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever events that client selected.
  XSendEvent(dpy_, w, False, NoEventMask, &e);
  sync();
}

void XDriver::sendFocus(::Window w, bool in) {
  XEvent e;
  std::memset(&e, 0, sizeof e);
  e.xfocus.type = in ? FocusIn : FocusOut;
  e.xfocus.window = w;
  e.xfocus.mode = NotifyNormal;
  e.xfocus.detail = NotifyNonlinear;
  // Delivered only to clients that selected FocusChangeMask on w. The real input focus does not
  // move; the receiver just sees the event.
  XSendEvent(dpy_, w, False, FocusChangeMask, &e);
  sync();
}

void XDriver::sendFocusBurst(::Window w, int count) {
  for (int i = 0; i < count; ++i) {
    sendFocus(w, true);
    sendFocus(w, false);
  }
}

void XDriver::sendExposeBurst(::Window w, int count) {
  XWindowAttributes a;
  // The size is read once, before the burst, and each event covers that whole area.
  if (!XGetWindowAttributes(dpy_, w, &a)) return;
  for (int i = 0; i < count; ++i) {
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xexpose.type = Expose;
    e.xexpose.window = w;
    e.xexpose.width = a.width;
    e.xexpose.height = a.height;
    // Counts down to 0 as a real series does: for count 3 the events carry 2, 1, 0. Code that
    // waits for the last Expose redraws once, at the 0.
    e.xexpose.count = count - 1 - i;
    XSendEvent(dpy_, w, False, ExposureMask, &e);
  }
  sync();
}

// Sends both events directly instead of through XTest, because XTest input gets its time stamps
// from the server. Chosen times let a test place two presses inside or outside a double-click
// interval. The pointer itself does not move.
void XDriver::sendPress(::Window w, int x, int y, unsigned button, ::Time pressTime,
                        ::Time releaseTime) {
  int rx = 0, ry = 0;
  ::Window child;
  // Root coordinates must agree with the window coordinates, since a receiver may use either pair.
  XTranslateCoordinates(dpy_, w, root(), x, y, &rx, &ry, &child);
  for (int i = 0; i < 2; ++i) {
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xbutton.type = i == 0 ? ButtonPress : ButtonRelease;
    e.xbutton.window = w;
    e.xbutton.root = root();
    e.xbutton.time = i == 0 ? pressTime : releaseTime;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.x_root = rx;
    e.xbutton.y_root = ry;
    e.xbutton.button = button;
    // The state tells what was held just before the event: nothing at the press, the button itself
    // at the release. Button 3 gives Button1Mask << 2, which is Button3Mask.
    e.xbutton.state = i == 0 ? 0 : (Button1Mask << (button - 1));
    e.xbutton.same_screen = True;
    // Propagation is on, so if no client selected the event on w it goes up to the nearest
    // ancestor where one did, as real button events do.
    XSendEvent(dpy_, w, True, i == 0 ? ButtonPressMask : ButtonReleaseMask, &e);
  }
  sync();
}

//----- pumps

bool pumpUntil(XtAppContext app, const std::function<bool()> &done, int timeoutMs) {
  auto deadline = after(timeoutMs);
  while (!done()) {
    // Asks once more after the deadline, so a condition that became true during the last dispatch
    // still counts.
    if (passed(deadline)) return done();
    if (!XtAppPending(app)) {
      // Nothing queued (XtAppPending has flushed our requests): a short
      // timer keeps the next call from blocking, and work procedures run
      // while it waits.
      XtAppAddTimeOut(app, 2, [](XtPointer, XtIntervalId *) {}, nullptr);
    }
    // Handles one event, timer or input source at a time, so done() is tested after each and the
    // loop stops as soon as it holds.
    XtAppProcessEvent(app, XtIMAll);
  }
  return true;
}

bool pumpIdle(XtAppContext app, int quietMs, int timeoutMs) {
  auto deadline = after(timeoutMs);
  Display **displays = nullptr;
  Cardinal count = 0;
  XtGetDisplays(app, &displays, &count);
  auto quietSince = std::chrono::steady_clock::now();
  for (;;) {
    // The round trip makes sure the server has handled all earlier requests and that the events
    // they caused have arrived before the queue is looked at.
    for (Cardinal i = 0; i < count; ++i) XSync(displays[i], False);
    if (XtAppPending(app)) {
      while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
      // Any activity starts the quiet period again: with quietMs 50, an event handled after 40 ms
      // means another full 50 ms of silence.
      quietSince = std::chrono::steady_clock::now();
    } else if (passed(quietSince + std::chrono::milliseconds(quietMs))) {
      break;
    } else {
      usleep(2000);
    }
    if (passed(deadline)) {
      // XtGetDisplays allocates the list for the caller, so both ways out free it; the displays
      // themselves stay open.
      XtFree(reinterpret_cast<char *>(displays));
      return false;
    }
  }
  XtFree(reinterpret_cast<char *>(displays));
  return true;
}

// Dispatches nothing, so done() must depend on something that changes without the application's
// event loop, such as the server's state.
bool waitFor(const std::function<bool()> &done, int timeoutMs) {
  auto deadline = after(timeoutMs);
  while (!done()) {
    if (passed(deadline)) return done();
    usleep(2000);
  }
  return true;
}

//----- widgets and windows

bool isViewable(Widget w) {
  // Gadgets fail the first test, as they have no window of their own; an unrealized widget has
  // none yet.
  if (!XtIsWidget(w) || !XtIsRealized(w)) return false;
  XWindowAttributes a;
  if (!XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a)) return false;
  // IsViewable needs every ancestor to be mapped as well, so a mapped child of an unmapped shell
  // gives false.
  return a.map_state == IsViewable;
}

Widget findWidget(Widget root, const char *name) {
  if (!root || !name) return nullptr;
  // A queue gives breadth-first order: of several widgets with the same name, the one nearest to
  // root is found.
  std::deque<Widget> queue{root};
  while (!queue.empty()) {
    Widget w = queue.front();
    queue.pop_front();
    if (std::strcmp(XtName(w), name) == 0) return w;
    // Pop-up lists exist only in real widgets; a gadget's record ends before those fields.
    if (XtIsWidget(w)) {
      for (Cardinal i = 0; i < w->core.num_popups; ++i) queue.push_back(w->core.popup_list[i]);
    }
    if (XtIsComposite(w)) {
      WidgetList children = nullptr;
      Cardinal n = 0;
      // Xt hands out the composite's own child list here, not a copy, so it must not be freed.
      XtVaGetValues(w, XtNchildren, &children, XtNnumChildren, &n, nullptr);
      for (Cardinal i = 0; i < n; ++i) queue.push_back(children[i]);
    }
  }
  return nullptr;
}

bool rootPosition(Widget w, int *x, int *y) {
  // A gadget draws in its parent's window at its own offset.
  int dx = 0, dy = 0;
  Widget holder = w;
  // Adds up offsets until a real widget is reached: a gadget at (10, 5) in its manager asks for
  // point (10, 5) of the manager's window. For a widget the loop doesn't run and the point is (0,
  // 0).
  while (holder && !XtIsWidget(holder)) {
    dx += holder->core.x;
    dy += holder->core.y;
    holder = XtParent(holder);
  }
  if (!holder || !XtIsRealized(holder)) return false;
  Display *dpy = XtDisplay(holder);
  ::Window child;
  int rx = 0, ry = 0;
  if (!XTranslateCoordinates(dpy, XtWindow(holder), DefaultRootWindow(dpy), dx, dy, &rx, &ry,
                             &child))
    return false;
  // Either pointer may be null; neither is written on failure.
  if (x) *x = rx;
  if (y) *y = ry;
  return true;
}

::Window findTopLevel(::Display *dpy, const char *name) {
  XSync(dpy, False);
  ::Window rootReturn, parent, *children = nullptr;
  unsigned n = 0;
  // Lists only direct children of the root, from the bottom of the stack up, so of two windows
  // with the same title the lower one is returned.
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &rootReturn, &parent, &children, &n)) return 0;
  ::Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
    char *title = nullptr;
    if (XFetchName(dpy, children[i], &title) && title) {
      // The whole title must match, not a part of it.
      if (std::strcmp(title, name) == 0) found = children[i];
      XFree(title);
    }
  }
  if (children) XFree(children);
  return found;
}

std::vector<unsigned long> cursorShown(::Display *dpy) {
  XFixesCursorImage *image = XFixesGetCursorImage(dpy);
  if (!image) return {};
  // One unsigned long per pixel, row by row. A 16x16 cursor gives 256 values, and the four after
  // them keep images apart that differ only in shape or hot spot.
  std::vector<unsigned long> out(image->pixels, image->pixels + image->width * image->height);
  out.push_back(image->width);
  out.push_back(image->height);
  out.push_back(image->xhot);
  out.push_back(image->yhot);
  // XFixes allocates the image and its pixels as one block, so this single call frees both.
  XFree(image);
  return out;
}

std::vector<unsigned long> cursorOver(::Display *dpy, ::Window w) {
  int x = 0, y = 0;
  ::Window child;
  // Aims two pixels inside the window's corner. w must be viewable and uncovered there, or the
  // cursor of another window is read.
  XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 2, 2, &x, &y, &child);
  // Two moves, so that the pointer moves even if it stood there already.
  movePointer(dpy, x + 1, y + 1);
  movePointer(dpy, x, y);
  return cursorShown(dpy);
}

// Xlib can't read back a Cursor directly, so it is put on a small temporary window and captured
// from the screen. The pointer is left where that window was.
std::vector<unsigned long> cursorImage(::Display *dpy, ::Cursor c) {
  ::Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 900, 700, 50, 50, 0, 0, 0);
  XSetWindowAttributes a;
  // Keeps a window manager from placing or decorating the window, so it appears at once at the
  // position asked for.
  a.override_redirect = True;
  XChangeWindowAttributes(dpy, w, CWOverrideRedirect, &a);
  XDefineCursor(dpy, w, c);
  XMapRaised(dpy, w);
  XSync(dpy, False);
  std::vector<unsigned long> image = cursorOver(dpy, w);
  XDestroyWindow(dpy, w);
  XSync(dpy, False);
  return image;
}

// The pixel is a raw value whose meaning depends on the window's visual. The window must be
// viewable and the point inside it, or the server answers with an error; a null image gives all
// bits set.
unsigned long pixelAt(::Display *dpy, ::Window w, int x, int y) {
  XImage *image = XGetImage(dpy, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return ~0ul;
  unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return pixel;
}

namespace {
// One colour channel of a true-colour pixel, scaled to 8 bits.
png_byte channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  // Moves the channel down to bit 0. For the mask 0xf800 the shift is 11 and top is 31, so the
  // value 31 becomes 255 and 16 becomes 16 * 255 / 31 = 131. The test for 0 above matters because
  // __builtin_ctzl is undefined for it.
  int shift = __builtin_ctzl(mask);
  unsigned long top = mask >> shift;
  unsigned long v = (pixel & mask) >> shift;
  return static_cast<png_byte>(v * 255 / top);
}
}  // namespace

bool writePng(::Display *dpy, ::Window w, const std::string &path) {
  if (!w) w = DefaultRootWindow(dpy);
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, w, &a)) return false;
  XImage *image = XGetImage(dpy, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return false;
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) {
    XDestroyImage(image);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  // row and cells are built before setjmp, so a jump back from a libpng error passes over no
  // constructor or destructor and both are freed normally.
  std::vector<png_byte> row(static_cast<size_t>(a.width) * 3);
  // Colours through the window's colour map, so an 8-bit screen reads right.
  std::vector<XColor> cells;
  if (a.visual->c_class == PseudoColor || a.visual->c_class == GrayScale ||
      a.visual->c_class == StaticColor || a.visual->c_class == StaticGray) {
    cells.resize(static_cast<size_t>(a.visual->map_entries));
    // Each cell asks for the pixel value equal to its index, so cells can later be indexed
    // directly by pixel. It stays empty for true-colour visuals, which take the mask path instead.
    for (size_t i = 0; i < cells.size(); ++i) cells[i].pixel = i;
    XQueryColors(dpy, a.colormap ? a.colormap : DefaultColormap(dpy, DefaultScreen(dpy)),
                 cells.data(), static_cast<int>(cells.size()));
  }
  // libpng reports errors by jumping back here with a nonzero value; the block is then left with
  // ok still false and the clean-up below runs as usual.
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(a.width), static_cast<png_uint_32>(a.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        unsigned long p = XGetPixel(image, x, y);
        png_byte *out = &row[static_cast<size_t>(x) * 3];
        if (!cells.empty()) {
          const XColor &c = cells[p < cells.size() ? p : 0];
          // XColor holds 16 bits per channel; the upper 8 are kept, so 0xffff becomes 255.
          out[0] = static_cast<png_byte>(c.red >> 8);
          out[1] = static_cast<png_byte>(c.green >> 8);
          out[2] = static_cast<png_byte>(c.blue >> 8);
        } else {
          out[0] = channel(p, image->red_mask);
          out[1] = channel(p, image->green_mask);
          out[2] = channel(p, image->blue_mask);
        }
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, info);
    ok = true;
  }
  if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  // Closing flushes the last buffered bytes, so a full disk may show only here. fclose stands
  // first in the condition so that it runs even when ok is already false.
  ok = (std::fclose(f) == 0) && ok;
  XDestroyImage(image);
  return ok;
}

//----- the watch

namespace {
// The Xt warning handler receives no user pointer, so it finds its watch here. That allows one
// XWatch at a time; a second would take over the warnings and the report handler.
XWatch *activeWatch;
XtErrorHandler previousWarning;
}  // namespace

XWatch::XWatch() {
  // Xt keeps one warning handler for the whole process; setting it needs
  // an application context, so the watch keeps one of its own.
  static XtAppContext handlerContext = [] {
    XtToolkitInitialize();
    return XtCreateApplicationContext();
  }();
  // Set before the handler is installed, so that a warning always finds its watch.
  activeWatch = this;
  previousWarning = XtAppSetWarningHandler(handlerContext, &XWatch::warning);
  ERRsetStream(nullptr, nullptr);
  ERRsetHandler(nullptr, &XWatch::handle, this);
}

XWatch::~XWatch() {
  ERRsetHandler(nullptr, nullptr, nullptr);
  activeWatch = nullptr;
  // Runs after both sources are detached, so the lists no longer change. These failures are
  // non-fatal and each leftover is reported separately. Numbered reports are not checked here.
  for (const std::string &w : warnings) ADD_FAILURE() << "unexpected Xt warning: " << w;
  for (const std::string &e : xerrors) ADD_FAILURE() << "unexpected X error: " << e;
}

void XWatch::warning(String message) {
  if (activeWatch) activeWatch->warnings.emplace_back(message ? message : "");
}

void XWatch::handle(void *data, const char *module, const char *text, int number) {
  if (!module) return;
  XWatch *watch = static_cast<XWatch *>(data);
  std::string t = text ? text : "";
  // X errors arrive as reports numbered 0 with this mark in the text. They go to xerrors alone, so
  // hasReport() and numbers() don't see them.
  if (number == 0 && t.find("Pg X ERROR: ") != std::string::npos) {
    watch->xerrors.push_back(t);
    return;
  }
  watch->reports.push_back({module, t, number});
}

namespace {
bool takeFrom(std::vector<std::string> &list, const std::string &text) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->find(text) != std::string::npos) {
      // Removes one entry and returns at once, since erase invalidates the iterator. A warning
      // that came twice must therefore be taken twice.
      list.erase(it);
      return true;
    }
  }
  return false;
}
}  // namespace

bool XWatch::takeWarning(const std::string &text) { return takeFrom(warnings, text); }
bool XWatch::takeXError(const std::string &text) { return takeFrom(xerrors, text); }

bool XWatch::hasReport(int number) const {
  for (const Report &r : reports)
    if (r.number == number) return true;
  return false;
}

std::vector<int> XWatch::numbers() const {
  std::vector<int> out;
  for (const Report &r : reports) out.push_back(r.number);
  return out;
}

//----- the fixture

namespace {
// Writes a picture of the screen at the first failure of each test, while
// its windows are still up.
class Screenshots : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo &info) override { start(info); }
  // Called for each assertion result, also for successes. Does nothing before a server has
  // started.
  void OnTestPartResult(const ::testing::TestPartResult &result) override {
    if (!result.failed() || taken_ || displayName.empty()) return;
    // Set before the attempt, so a picture that can't be written isn't tried again at every
    // further failure of the test.
    taken_ = true;
    // (The test's own record is locked while a result is reported.)
    std::string dir = binaryDir() + "/screenshots";
    makeDirs(dir);
    std::string path = dir + "/" + name_ + ".png";
    // Opens a connection of its own, so the picture doesn't depend on the state of the test's
    // connections.
    Display *dpy = XOpenDisplay(displayName.c_str());
    if (!dpy) return;
    if (writePng(dpy, 0, path)) std::fprintf(stderr, "screenshot: %s\n", path.c_str());
    XCloseDisplay(dpy);
  }

 public:
  void start(const ::testing::TestInfo &info) {
    taken_ = false;
    name_ = std::string(info.test_suite_name()) + "." + info.name();
    // Parameterized tests have slashes in their names, which would act as directories:
    // "Suite/0.Draws/1" becomes "Suite_0.Draws_1".
    for (char &c : name_)
      if (c == '/') c = '_';
  }

 private:
  bool taken_ = false;
  std::string name_;
};
}  // namespace

void XTestBase::SetUp() {
  SandboxTest::SetUp();
  for (const char *name : {"XENVIRONMENT", "XAPPLRESDIR", "XFILESEARCHPATH", "XUSERFILESEARCHPATH",
                           "XKEYSYMDB", "XCMSDB", "XLOCALEDIR", "XMODIFIERS"})
    env.unset(name);
  // Appended while the first window test runs, so told about it directly.
  static Screenshots *screenshots = [] {
    Screenshots *s = new Screenshots;
    ::testing::UnitTest::GetInstance()->listeners().Append(s);
    return s;
  }();
  // For later tests this repeats what OnTestStart already did, which changes nothing as long as it
  // comes before the first failure.
  if (const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info())
    screenshots->start(*info);
  driver = std::make_unique<XDriver>(depth());
  // All window tests of one process must share a depth: once a server runs at 24, a fixture whose
  // depth() gives 8 gets no display and fails here.
  ASSERT_TRUE(driver->ok()) << "no Xvfb with XTest at depth " << depth();
}

}  // namespace kit
