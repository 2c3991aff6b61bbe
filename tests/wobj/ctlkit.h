/*
** ctlkit.h
** The fixture of the control, dialog and menu tests: the manager fixture
** with a vertical row-column in the top-level window, and pointer helpers
** that act as a user at the mouse.
*/
#ifndef ORVEX_TESTS_CTLKIT_H
#define ORVEX_TESTS_CTLKIT_H

#include "mgrkit.h"

#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace ctlkit {

class CtlTest : public mgrkit::MgrTest {
 protected:
  void SetUp() override {
    mgrkit::MgrTest::SetUp();
    if (HasFatalFailure()) return;
    box = new MgrRowColumn("box", pg.get(), top.get(), 2);
    box->manage();
  }
  // Presses and releases button at root (x, y).
  void clickAt(int x, int y, unsigned button = 1) {
    driver->moveTo(x, y);
    XTestFakeButtonEvent(driver->display(), button, True, CurrentTime);
    XTestFakeButtonEvent(driver->display(), button, False, CurrentTime);
    driver->sync();
    idle();
  }
  void click(Widget w) {
    driver->click(w);
    idle();
  }
  // The pointer into w, so that its shell has the keyboard, then the text.
  void typeInto(Widget w, const std::string &text) {
    int x = 0, y = 0;
    kit::rootPosition(w, &x, &y);
    driver->moveTo(x + 5, y + 5);
    idle();
    driver->type(text);
    idle();
  }
  MgrRowColumn *box = nullptr;
};

}  // namespace ctlkit

#endif
