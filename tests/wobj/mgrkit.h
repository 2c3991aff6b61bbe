/*
** mgrkit.h
** The fixture of the manager tests: the application shell, a top-level
** window to hold the managers, and helpers that send the events a server
** sends.
*/
#ifndef ORVEX_TESTS_MGRKIT_H
#define ORVEX_TESTS_MGRKIT_H

#include "wobjkit.h"

#include <Xm/Xm.h>

#include <cstring>
#include <memory>

#include "mgr.h"

namespace mgrkit {

// Builds on the base fixture's test server: once that is up, a program context and an unmapped
// toplevel shell are made. A test puts its managers into the shell, maps it with show(), then
// feeds input through the send helpers. Those events leave on the separate driver connection, so
// they reach the application through its event loop, and a test has to pump with idle() or
// pumpUntil() before looking at results.
class MgrTest : public wobjkit::PgTest {
 protected:
  void SetUp() override {
    wobjkit::PgTest::SetUp();
    if (HasFatalFailure()) return;
    makePg();
    top = std::make_unique<WObjShell>(pg.get(), "top", "Orvex", "managers", WOBJ_SHELL_TOPLEVEL,
                                      nullptr);
  }
  void TearDown() override {
    // The shell was built on pg, so it has to go before the base class takes its part down.
    top.reset();
    wobjkit::PgTest::TearDown();
  }
  void show(int width, int height) {
    top->setSizes(width, height, -1, -1, -1, -1);
    top->show();
    // A failed assertion returns from show() only; the calling test goes on.
    ASSERT_TRUE(kit::pumpUntil(pg->context, [&] { return kit::isViewable(top->shell); }));
    idle();
  }
  void idle() { kit::pumpIdle(pg->context); }
  bool pumpUntil(const std::function<bool()> &done, int ms = 5000) {
    return kit::pumpUntil(pg->context, done, ms);
  }
  // A synthetic event from the driver connection to window w.
  void send(::Window w, XEvent e, long mask) {
    // The event is a copy, so one prepared event can be sent to several windows.
    e.xany.window = w;
    XSendEvent(driver->display(), w, True, mask, &e);
    driver->sync();
  }
  void sendButton(::Window w, int type, unsigned button, unsigned state, ::Time time, int x = 5,
                  int y = 5) {
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xbutton.type = type;
    e.xbutton.root = driver->root();
    e.xbutton.time = time;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.button = button;
    e.xbutton.state = state;
    e.xbutton.same_screen = True;
    send(w, e, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask);
  }
  void sendExpose(::Window w, int x, int y, int width, int height, int count) {
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xexpose.type = Expose;
    e.xexpose.x = x;
    e.xexpose.y = y;
    e.xexpose.width = width;
    e.xexpose.height = height;
    e.xexpose.count = count;
    e.xexpose.window = w;
    XSendEvent(driver->display(), w, False, ExposureMask, &e);
  }

  std::unique_ptr<WObjShell> top;
};

}  // namespace mgrkit

#endif
