/*
** xkit.h
** The X harness of the window tests: a private Xvfb per test process and a
** second connection that drives widgets through the XTest extension.
*/
#ifndef ORVEX_XKIT_H
#define ORVEX_XKIT_H

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <functional>
#include <string>

namespace kit {

// A private X server for this process. The first call to start() launches
// Xvfb (no TCP, display number chosen by the server through -displayfd)
// and sets DISPLAY; the server ends when the process does.
class Xvfb {
 public:
  // DISPLAY value (":N"), or "" when the server could not be started.
  static const std::string &start();

 private:
  static void stop();
};

// A second connection to the server that fakes pointer and key input, as a
// user at the keyboard would, through XTest.
class XDriver {
 public:
  XDriver();
  ~XDriver();
  XDriver(const XDriver &) = delete;
  XDriver &operator=(const XDriver &) = delete;
  bool ok() const { return dpy_ != nullptr; }
  ::Display *display() const { return dpy_; }
  // Moves the pointer to root coordinates (x, y).
  void moveTo(int x, int y);
  // Presses and releases a pointer button at the centre of a widget.
  void click(Widget w, unsigned button = 1);
  // Types text (ASCII letters, digits, blanks, punctuation on the US map).
  void type(const std::string &text);
  // Presses and releases one key by keysym name ("Return", "Tab").
  void key(const char *keysymName);
  void sync();

 private:
  ::Display *dpy_ = nullptr;
};

// Dispatches the application's events until done() holds or timeoutMs
// passes; returns done()'s last answer.
bool pumpUntil(XtAppContext app, const std::function<bool()> &done, int timeoutMs = 5000);
// True once the widget's window is viewable.
bool isViewable(Widget w);

}  // namespace kit

#endif
