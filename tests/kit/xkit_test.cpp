/*
** xkit_test.cpp
** The X harness itself: the server it starts, the events it sends, widget
** lookup, read-back and screenshots, and the watch over warnings.
*/
#include "xkit.h"

#include <gtest/gtest-spi.h>

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <Xm/Form.h>
#include <Xm/PushBG.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <cstring>

#include "err.h"

namespace {

// Each test runs a small Xt application against the X server that XTestBase provides. Widgets live
// on dpy, which the fixture opens afresh with its own application context, while input is sent and
// pixels are read through driver, a connection of its own. What driver does reaches the widgets
// only by way of the server, so a test pumps the application until a condition holds before it
// asserts. The last test turns to XWatch, which decides at the end of its scope whether the
// warnings seen make the test fail.
class XKit : public kit::XTestBase {
 protected:
  void SetUp() override {
    kit::XTestBase::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so this check keeps Xt
    // from being started without a server.
    if (HasFatalFailure()) return;
    XtToolkitInitialize();
    app = XtCreateApplicationContext();
    int argc = 0;
    dpy = XtOpenDisplay(app, nullptr, "xkit", "Xkit", nullptr, 0, &argc, nullptr);
    ASSERT_NE(dpy, nullptr);
  }
  void TearDown() override {
    // The context is still null when SetUp gave up early. Destroying it also closes dpy and
    // destroys the widgets made on it.
    if (app) XtDestroyApplicationContext(app);
  }
  // Returns an unrealized shell: it has no window until the test calls XtRealizeWidget. The width
  // of 120 is the one the expose test expects back.
  Widget shell(const char *name, int x, int y) {
    Widget s = XtVaAppCreateShell(name, "Xkit", topLevelShellWidgetClass, dpy, XtNx, x, XtNy, y,
                                  XtNwidth, 120, XtNheight, 80, nullptr);
    return s;
  }
  XtAppContext app = nullptr;
  Display *dpy = nullptr;
};

TEST_F(XKit, ServerRunsWithThePinnedFontPathAndDepth) {
  int count = 0;
  char **path = XGetFontPath(dpy, &count);
  // The names are copied first because XFreeFontPath releases the strings that path points to.
  std::vector<std::string> got(path, path + count);
  XFreeFontPath(path);
  EXPECT_EQ(got, kit::Xvfb::fontPath());
  EXPECT_EQ(DefaultDepth(dpy, DefaultScreen(dpy)), 24);
  EXPECT_EQ(kit::Xvfb::depth(), 24);
  // The depth is fixed for the life of the server.
  EXPECT_EQ(kit::Xvfb::start(8), "");
  EXPECT_EQ(std::getenv("XENVIRONMENT"), nullptr);
  EXPECT_STREQ(std::getenv("LANG"), "C");
}

class XKit8 : public XKit {
 protected:
  int depth() const override { return 8; }
};

TEST_F(XKit8, EightBitServerOnRequest) {
  EXPECT_EQ(DefaultDepth(dpy, DefaultScreen(dpy)), 8);
  EXPECT_EQ(kit::Xvfb::depth(), 8);
}

TEST_F(XKit, WidgetsAndGadgetsAreFoundWithTheirRootPositions) {
  Widget top = shell("top", 200, 150);
  Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, top, XtNwidth, 120, XtNheight, 80, nullptr);
  Widget gadget = XtVaCreateManagedWidget("gadget", xmPushButtonGadgetClass, form, XmNx, 30, XmNy, 20,
                                          XmNwidth, 50, XmNheight, 25, nullptr);
  // A popup shell goes on its parent's popup list, not among its children, so finding "inner"
  // shows that the lookup follows both.
  Widget popup = XtVaCreatePopupShell("popup", transientShellWidgetClass, form, nullptr);
  Widget inner = XtVaCreateManagedWidget("inner", xmFormWidgetClass, popup, nullptr);
  EXPECT_EQ(kit::findWidget(top, "gadget"), gadget);
  EXPECT_EQ(kit::findWidget(top, "inner"), inner);
  EXPECT_EQ(kit::findWidget(top, "top"), top);
  EXPECT_EQ(kit::findWidget(top, "nothing"), nullptr);

  int x = 0, y = 0;
  // Nothing is realized yet, so there is no window whose position could be asked for.
  EXPECT_FALSE(kit::rootPosition(gadget, &x, &y));
  XtRealizeWidget(top);
  // A gadget has no window of its own; the form that draws it is the one to wait for.
  ASSERT_TRUE(kit::pumpUntil(app, [&] { return kit::isViewable(form); }));
  ASSERT_TRUE(kit::rootPosition(form, &x, &y));
  int fx = x, fy = y;
  ASSERT_TRUE(kit::rootPosition(gadget, &x, &y));
  EXPECT_EQ(x, fx + 30);
  EXPECT_EQ(y, fy + 20);

  // A press at the gadget's centre lands on it.
  int activated = 0;
  XtAddCallback(gadget, XmNactivateCallback, [](Widget, XtPointer c, XtPointer) { ++*static_cast<int *>(c); },
                &activated);
  driver->click(gadget);
  EXPECT_TRUE(kit::pumpUntil(app, [&] { return activated == 1; }));
}

TEST_F(XKit, SyntheticEventsArriveAsSent) {
  Widget top = shell("top", 10, 10);
  XtRealizeWidget(top);
  ASSERT_TRUE(kit::pumpUntil(app, [&] { return kit::isViewable(top); }));
  std::vector<XEvent> seen;
  // The event is copied because the pointer is good only during the handler call.
  auto record = [](Widget, XtPointer c, XEvent *e, Boolean *) {
    static_cast<std::vector<XEvent> *>(c)->push_back(*e);
  };
  // True asks for nonmaskable events as well: a ClientMessage has no mask bit and would otherwise
  // not reach the handler.
  XtAddEventHandler(top, ExposureMask | FocusChangeMask | ButtonPressMask | ButtonReleaseMask, True,
                    record, &seen);
  // Mapping the window brings exposures of its own. They are drained and dropped here so that
  // seen[0] is the first event sent below.
  kit::pumpIdle(app);
  seen.clear();
  Window w = XtWindow(top);
  driver->sendExposeBurst(w, 3);
  driver->sendFocusBurst(w, 2);
  driver->sendPress(w, 7, 9, 2, 5000, 5040);
  driver->sendDeleteWindow(w);
  // Ten events are due: 3 exposures, 2 focus pairs making 4, a press and a release, and 1 client
  // message. The idle pump that follows lets a surplus event show up before the exact count is
  // checked.
  ASSERT_TRUE(kit::pumpUntil(app, [&] { return seen.size() >= 10; }));
  kit::pumpIdle(app);
  ASSERT_EQ(seen.size(), 10u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i].type, Expose);
    // Count tells how many exposures are still to follow, so a burst of 3 carries 2, 1, 0.
    EXPECT_EQ(seen[i].xexpose.count, 2 - i);
    EXPECT_EQ(seen[i].xexpose.width, 120);
  }
  EXPECT_EQ(seen[3].type, FocusIn);
  EXPECT_EQ(seen[4].type, FocusOut);
  EXPECT_EQ(seen[6].type, FocusOut);
  EXPECT_EQ(seen[7].type, ButtonPress);
  EXPECT_EQ(seen[7].xbutton.time, 5000u);
  EXPECT_EQ(seen[7].xbutton.x, 7);
  EXPECT_EQ(seen[7].xbutton.button, 2u);
  EXPECT_EQ(seen[8].type, ButtonRelease);
  EXPECT_EQ(seen[8].xbutton.time, 5040u);
  EXPECT_EQ(seen[9].type, ClientMessage);
  EXPECT_EQ(static_cast<Atom>(seen[9].xclient.data.l[0]), XInternAtom(dpy, "WM_DELETE_WINDOW", False));
}

TEST_F(XKit, PixelsAndScreenshots) {
  Display *d = driver->display();
  Window w = XCreateSimpleWindow(d, driver->root(), 40, 30, 64, 32, 0, 0, 0x123456);
  XSetWindowAttributes a;
  // Set before mapping, so that a window manager would not move or reparent the window and it
  // stays at 40,30.
  a.override_redirect = True;
  XChangeWindowAttributes(d, w, CWOverrideRedirect, &a);
  XMapRaised(d, w);
  XSync(d, False);
  EXPECT_EQ(kit::findTopLevel(d, "probe"), 0u);
  XStoreName(d, w, "probe");
  EXPECT_EQ(kit::findTopLevel(d, "probe"), w);
  ASSERT_TRUE(kit::waitFor([&] { return kit::pixelAt(d, w, 3, 3) == 0x123456u; }));
  // The window has no border and starts at 40,30, so root pixel 41,31 is its own pixel 1,1.
  EXPECT_EQ(kit::pixelAt(d, driver->root(), 41, 31), 0x123456u);

  std::string png = tmp.file("shot.png");
  ASSERT_TRUE(kit::writePng(d, w, png));
  std::string bytes = kit::readFile(png);
  // The signature takes 8 bytes and the IHDR chunk 25: length 4, type 4, data 13, checksum 4.
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // PNG stores numbers high byte first. The casts keep a byte above 0x7F from being sign-extended
  // into the higher ones.
  auto be32 = [&](size_t at) {
    return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
           (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
  };
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  EXPECT_EQ(be32(16), 64u);
  EXPECT_EQ(be32(20), 32u);
  EXPECT_FALSE(kit::writePng(d, w, tmp.file("no/such/dir/shot.png")));
  XDestroyWindow(d, w);
}

TEST_F(XKit, WarningsFailTheTestUnlessTaken) {
  {
    kit::XWatch watch;
    XtAppWarning(app, "a warning the test expects");
    EXPECT_TRUE(watch.takeWarning("the test expects"));
    // Taking a warning removes it, so the second call finds nothing and the watch ends with none
    // left over.
    EXPECT_FALSE(watch.takeWarning("the test expects"));
  }
  // The watch must live inside the macro's statement: its failure comes when it goes out of scope,
  // and only there can the macro catch it.
  EXPECT_NONFATAL_FAILURE(
      {
        kit::XWatch watch;
        XtAppWarningMsg(app, "name", "type", "Class", "a stray warning", nullptr, nullptr);
      },
      "unexpected Xt warning: a stray warning");
  // This report has the same number, 2000, as the collected one below; its text is what makes it a
  // failure.
  EXPECT_NONFATAL_FAILURE(
      {
        kit::XWatch watch;
        ERRreportText(nullptr, 2000, "Pg X ERROR: %s", "BadWindow (invalid Window parameter)");
      },
      "unexpected X error");
  {
    // Numbered reports are collected, not failures.
    kit::XWatch watch;
    ERRreport<2000>(nullptr, "some file");
    EXPECT_TRUE(watch.hasReport(2000));
    EXPECT_EQ(watch.numbers(), std::vector<int>{2000});
  }
}

}  // namespace
