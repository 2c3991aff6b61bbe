/*
** xkit.cpp
** The X harness of the window tests.
*/
#include "xkit.h"

#include <X11/StringDefs.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// Allocations that Xlib, Xt and Motif keep for the life of the process (the
// resource database, converters' caches, the display's own records). The
// stacks end in the X libraries, which have no frame pointers; nothing of
// ours is covered.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:libX11.so\n"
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
pid_t serverPid = -1;
std::string displayName;
}  // namespace

void Xvfb::stop() {
  if (serverPid > 0) {
    kill(serverPid, SIGTERM);
    int status = 0;
    waitpid(serverPid, &status, 0);
    serverPid = -1;
  }
}

const std::string &Xvfb::start() {
  if (serverPid > 0) return displayName;
  int fds[2];
  if (pipe(fds) != 0) return displayName;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return displayName;
  }
  if (pid == 0) {
    close(fds[0]);
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
           "1024x768x24", "-noreset", "+extension", "XTEST", static_cast<char *>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  // The server writes its display number and a newline once it accepts clients.
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char c;
    ssize_t n = read(fds[0], &c, 1);
    if (n <= 0) break;
    if (c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return displayName;
  }
  serverPid = pid;
  displayName = ":" + number;
  setenv("DISPLAY", displayName.c_str(), 1);
  std::atexit(&Xvfb::stop);
  return displayName;
}

XDriver::XDriver() {
  const std::string &name = Xvfb::start();
  if (name.empty()) return;
  dpy_ = XOpenDisplay(name.c_str());
  if (!dpy_) return;
  int ev, er, major, minor;
  if (!XTestQueryExtension(dpy_, &ev, &er, &major, &minor)) {
    XCloseDisplay(dpy_);
    dpy_ = nullptr;
  }
}

XDriver::~XDriver() {
  if (dpy_) XCloseDisplay(dpy_);
}

void XDriver::sync() {
  if (dpy_) XSync(dpy_, False);
}

void XDriver::moveTo(int x, int y) {
  XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), x, y, CurrentTime);
  sync();
}

void XDriver::click(Widget w, unsigned button) {
  Dimension width = 0, height = 0;
  XtVaGetValues(w, XtNwidth, &width, XtNheight, &height, nullptr);
  Position rx = 0, ry = 0;
  XtTranslateCoords(w, static_cast<Position>(width / 2), static_cast<Position>(height / 2), &rx, &ry);
  moveTo(rx, ry);
  XTestFakeButtonEvent(dpy_, button, True, CurrentTime);
  XTestFakeButtonEvent(dpy_, button, False, CurrentTime);
  sync();
}

void XDriver::key(const char *keysymName) {
  KeySym sym = XStringToKeysym(keysymName);
  KeyCode code = XKeysymToKeycode(dpy_, sym);
  if (code == 0) return;
  XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
  sync();
}

void XDriver::type(const std::string &text) {
  for (char ch : text) {
    KeySym sym = static_cast<unsigned char>(ch);
    if (ch == ' ') sym = XK_space;
    KeyCode code = XKeysymToKeycode(dpy_, sym);
    if (code == 0) continue;
    // A character that is the shifted symbol of its key needs Shift.
    bool shift = XkbKeycodeToKeysym(dpy_, code, 0, 0) != sym;
    KeyCode shiftCode = XKeysymToKeycode(dpy_, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(dpy_, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(dpy_, shiftCode, False, CurrentTime);
  }
  sync();
}

bool pumpUntil(XtAppContext app, const std::function<bool()> &done, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    XtInputMask pending = XtAppPending(app);
    if (pending) {
      XtAppProcessEvent(app, XtIMAll);
    } else {
      // Nothing queued (XtAppPending has flushed our requests): give the
      // server a moment.
      usleep(2000);
    }
  }
  return true;
}

bool isViewable(Widget w) {
  if (!XtIsRealized(w)) return false;
  XWindowAttributes a;
  if (!XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a)) return false;
  return a.map_state == IsViewable;
}

}  // namespace kit
