/*
** mgr_canvas_test.cpp
** The drawing canvas on a real drawing area: button presses and double
** clicks at explicit server times, button masks with and without
** multiMouse, modifiers, drags and plain motion, keys (with the function
** keys the server's keymap lacks put on a spare keycode), expose merging,
** graphics exposures, and the scrolled window's copies read back pixel by
** pixel.
*/
#include "mgrkit.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

namespace {

// A copy of one event, since the callback only gets a pointer to it. hasText keeps apart a null
// text and an empty one, which both end up as "" in text; the key test depends on the difference.
struct Seen {
  int kind, x, y, width, height, count, code, buttons, modifiers;
  uint32_t time;
  bool hasText;
  std::string text;
};

// One callback serves every slot: closure is the vector handed to setCallback, so a test that
// watches two slots gives each its own vector, and that vector has to outlive the registration.
void record(MgrCanvas *, void *closure, CanvasEvent *e) {
  static_cast<std::vector<Seen> *>(closure)->push_back(
      {e->kind, e->x, e->y, e->width, e->height, e->count, e->code, e->buttons, e->modifiers,
       e->time, e->text != nullptr, e->text ? e->text : ""});
}

// Each test calls makeCanvas itself instead of SetUp, so that it can set resources such as
// multiMouse before the canvas exists.
class CanvasTest : public mgrkit::MgrTest {
 protected:
  // A canvas alone in the window, so that nothing else takes the keys.
  void makeCanvas() {
    canvas = new MgrCanvas("canvas", pg.get(), top.get());
    ASSERT_NE(canvas->widget, nullptr);
    canvas->setSize(200, 100);
    canvas->manage();
    show(200, 100);
    // XtWindow gives no window for an unrealized widget, so this comes after show.
    win = XtWindow(canvas->widget);
  }
  std::vector<int> kinds() const {
    std::vector<int> out;
    for (const Seen &s : seen) out.push_back(s.kind);
    return out;
  }
  std::vector<int> codes() const {
    std::vector<int> out;
    for (const Seen &s : seen) out.push_back(s.code);
    return out;
  }
  // Puts sym on a keycode that has none, on the server's map.
  KeyCode spareKey(KeySym sym) {
    ::Display *d = driver->display();
    // The range of keycodes differs between servers, so it is asked for; the map that follows has
    // one row of per keysyms for each keycode from low to high.
    int low = 0, high = 0;
    XDisplayKeycodes(d, &low, &high);
    int per = 0;
    KeySym *map = XGetKeyboardMapping(d, static_cast<KeyCode>(low), high - low + 1, &per);
    KeyCode found = 0;
    // Searches from the top of the range and takes the first keycode whose row is all NoSymbol. A
    // second call finds another keycode, because the first one is no longer empty. The result is 0
    // when every keycode is in use, and callers check for that.
    for (int k = high; k >= low && !found; --k) {
      bool empty = true;
      for (int i = 0; i < per; ++i)
        if (map[(k - low) * per + i] != NoSymbol) empty = false;
      if (empty) found = static_cast<KeyCode>(k);
    }
    XFree(map);
    if (found) {
      XChangeKeyboardMapping(d, found, 1, &sym, 1);
      XSync(d, False);
    }
    return found;
  }
  // Every key carries the same time 777 and position 12,34, so that a test can recognize them in
  // the recorded event. The keycode is turned into a keysym by the receiving side, with its own
  // copy of the keymap.
  void sendKey(KeyCode code, unsigned state = 0) {
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xkey.type = KeyPress;
    e.xkey.root = driver->root();
    e.xkey.time = 777;
    e.xkey.x = 12;
    e.xkey.y = 34;
    e.xkey.keycode = code;
    e.xkey.state = state;
    e.xkey.same_screen = True;
    send(win, e, KeyPressMask);
  }

  MgrCanvas *canvas = nullptr;  // dies with the window
  ::Window win = 0;
  // Filled by record in order of arrival; the tests address events by index, so one event too many
  // shifts all that follow.
  std::vector<Seen> seen;
};

// Each press records kind 2 with code 1 and each release kind 2 with code -1. A double click adds
// a kind 4 event after its press, so four clicks with one double click make 4 * 2 + 1 = 9 events.
TEST_F(CanvasTest, DoubleClickIsUnder250Milliseconds) {
  makeCanvas();
  canvas->setCallback(CANVAS_SLOT_BUTTON, record, &seen);
  // The first press after the server started (time near 0) is no double click.
  driver->sendPress(win, 10, 20, 1, 5, 20);
  driver->sendPress(win, 10, 20, 1, 1000, 1010);
  driver->sendPress(win, 10, 20, 1, 1249, 1260);  // 249 ms: press, then double click
  driver->sendPress(win, 10, 20, 1, 1499, 1510);  // 250 ms after the last press: none
  ASSERT_TRUE(pumpUntil([&] { return seen.size() >= 9; }));
  // Lets any surplus event arrive, so that a wrongly reported second double click would show up in
  // the lists below.
  idle();
  EXPECT_EQ(kinds(), std::vector<int>({2, 2, 2, 2, 2, 4, 2, 2, 2}));
  EXPECT_EQ(codes(), std::vector<int>({1, -1, 1, -1, 1, 0, -1, 1, -1}));
  ASSERT_EQ(seen.size(), 9u);
  // Index 5 is the double click: two events for each of the first two clicks, then the third press
  // at index 4. It carries the time of that press, and the release at 1260 follows it.
  EXPECT_EQ(seen[5].time, 1249u);
  EXPECT_EQ(seen[5].buttons, 10);
  EXPECT_EQ(std::vector<int>({seen[5].x, seen[5].y}), std::vector<int>({10, 20}));
  EXPECT_EQ(seen[6].time, 1260u);
}

TEST_F(CanvasTest, WithoutMultiMouseEveryButtonIsTen) {
  makeCanvas();
  canvas->setCallback(CANVAS_SLOT_BUTTON, record, &seen);
  sendButton(win, ButtonPress, 2, ShiftMask, 100);
  sendButton(win, ButtonRelease, 2, ControlMask | Button2Mask, 110);
  // 4900 ms after the first press, so the double-click clock stays out of this test.
  sendButton(win, ButtonPress, 3, ShiftMask | ControlMask | Mod1Mask, 5000);
  ASSERT_TRUE(pumpUntil([&] { return seen.size() >= 3; }));
  EXPECT_EQ(seen[0].buttons, 10);
  EXPECT_EQ(seen[1].buttons, 10);
  EXPECT_EQ(seen[2].buttons, 10);
  // Control counts 1 and Shift 2, so both give 3. Mod1Mask and the Button2Mask in the release's
  // state add nothing.
  EXPECT_EQ(std::vector<int>({seen[0].modifiers, seen[1].modifiers, seen[2].modifiers}),
            std::vector<int>({2, 1, 3}));
}

TEST_F(CanvasTest, MultiMouseGivesEachButtonItsBit) {
  // Set before makeCanvas, so the value is in place when the canvas is created.
  pg->setResourceInt("multiMouse", 1);
  makeCanvas();
  canvas->setCallback(CANVAS_SLOT_BUTTON, record, &seen);
  sendButton(win, ButtonPress, 1, 0, 100);
  sendButton(win, ButtonPress, 2, 0, 1000);
  sendButton(win, ButtonRelease, 3, 0, 2000);
  ASSERT_TRUE(pumpUntil([&] { return seen.size() >= 3; }));
  // The mask is 1 shifted left by the button number: button 1 gives 2, button 2 gives 4, button 3
  // gives 8. The release is reported with the bit of the button let go, although its state is 0.
  EXPECT_EQ(std::vector<int>({seen[0].buttons, seen[1].buttons, seen[2].buttons}),
            std::vector<int>({2, 4, 8}));
}

TEST_F(CanvasTest, DragsReachTheButtonSlotPlainMotionTheMotionSlot) {
  makeCanvas();
  canvas->setCallback(CANVAS_SLOT_BUTTON, record, &seen);
  std::vector<Seen> moves;
  int x = 0, y = 0;
  // The driver moves the pointer in root coordinates while events report canvas coordinates;
  // adding this origin makes root x + 60 come back as 60.
  ASSERT_TRUE(kit::rootPosition(canvas->widget, &x, &y));
  ::Display *d = driver->display();

  // Plain motion without a motion callback: nothing at all.
  driver->moveTo(x + 20, y + 20);
  driver->moveTo(x + 30, y + 25);
  idle();
  EXPECT_TRUE(seen.empty());

  // A press through XTest changes the server's own pointer state, unlike a sent event. Both the
  // drag and pollPointer need the button to be really down.
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  driver->sync();
  driver->moveTo(x + 60, y + 40);
  ASSERT_TRUE(pumpUntil([&] { return seen.size() >= 2; }));
  CanvasEvent poll{};
  // buttons goes in as the mask to ask about, 10 being any button without multiMouse; the position
  // comes back in x and y.
  poll.buttons = 10;
  EXPECT_EQ(canvas->pollPointer(&poll), 1);  // button 1 still held
  EXPECT_EQ(std::vector<int>({poll.x, poll.y}), std::vector<int>({60, 40}));
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  driver->sync();
  // The number of drag events between press and release is not fixed, so the wait looks for the
  // release code at the end and the checks use front, index 1 and back.
  ASSERT_TRUE(pumpUntil([&] { return seen.size() >= 3 && seen.back().code == -1; }));
  EXPECT_EQ(seen.front().code, 1);
  EXPECT_EQ(seen[1].kind, 2);
  EXPECT_EQ(seen[1].code, 0);
  EXPECT_EQ(seen[1].buttons, 10);
  EXPECT_EQ(seen[1].modifiers, 0);
  EXPECT_EQ(std::vector<int>({seen.back().x, seen.back().y}), std::vector<int>({60, 40}));
  poll = CanvasEvent{};
  poll.buttons = 10;
  EXPECT_EQ(canvas->pollPointer(&poll), 0);  // released

  // With a motion callback, motion arrives as kind 3, code 1.
  seen.clear();
  canvas->setCallback(CANVAS_SLOT_MOTION, record, &moves);
  idle();  // the new selection reaches the server before the pointer moves
  driver->moveTo(x + 80, y + 50);
  ASSERT_TRUE(pumpUntil([&] { return !moves.empty(); }));
  driver->moveTo(x + 90, y + 55);
  // Motion may arrive in more than one event, so the wait is for the final position and not for an
  // exact count.
  ASSERT_TRUE(pumpUntil([&] { return moves.size() >= 2 && moves.back().x == 90; }));
  EXPECT_EQ(moves.back().kind, 3);
  EXPECT_EQ(moves.back().code, 1);
  EXPECT_EQ(moves.back().y, 55);
  EXPECT_TRUE(seen.empty());  // no button held: the button slot hears nothing
  // Removed, motion goes nowhere again.
  canvas->removeCallback(CANVAS_SLOT_MOTION);
  size_t before = moves.size();
  driver->moveTo(x + 10, y + 10);
  idle();
  EXPECT_EQ(moves.size(), before);
}

TEST_F(CanvasTest, DragsFollowThePointerWhileMotionIsWatchedToo) {
  makeCanvas();
  std::vector<Seen> moves;
  canvas->setCallback(CANVAS_SLOT_BUTTON, record, &seen);
  canvas->setCallback(CANVAS_SLOT_MOTION, record, &moves);
  idle();
  int x = 0, y = 0;
  ASSERT_TRUE(kit::rootPosition(canvas->widget, &x, &y));
  driver->moveTo(x + 10, y + 10);
  idle();
  XTestFakeButtonEvent(driver->display(), 1, True, CurrentTime);
  driver->sync();
  ::Display *d = driver->display();
  // In step 1 the faked moves go to x 26, 22 and 18 and the last one to 30, all at y 20. The steps
  // end at x 30, 50, 70, 90 and 110, and the button slot must reach each end, not stop at an
  // earlier point.
  for (int step = 1; step <= 5; ++step) {
    // Several moves at once: hints report the first, the pointer stands at the last.
    for (int k = 1; k < 4; ++k)
      XTestFakeMotionEvent(d, DefaultScreen(d), x + 10 + 20 * step - 4 * k, y + 10 + 10 * step,
                           CurrentTime);
    driver->moveTo(x + 10 + 20 * step, y + 10 + 10 * step);
    ASSERT_TRUE(pumpUntil([&] { return !seen.empty() && seen.back().x == 10 + 20 * step; }))
        << "step " << step;
    EXPECT_EQ(seen.back().code, 0);
    EXPECT_EQ(seen.back().y, 10 + 10 * step);
  }
  XTestFakeButtonEvent(driver->display(), 1, False, CurrentTime);
  driver->sync();
  ASSERT_TRUE(pumpUntil([&] { return seen.back().code == -1; }));
  // The move to 10,10 before the press was made with no button held, so it belongs to the motion
  // slot.
  EXPECT_FALSE(moves.empty());
}

TEST_F(CanvasTest, KeysGiveNavigationCodesOrTheirText) {
  makeCanvas();
  canvas->setCallback(CANVAS_SLOT_KEY, record, &seen);
  ::Display *d = driver->display();
  // Both keys are mapped before the idle below, so the application takes in the two map changes
  // before the first key is sent.
  KeyCode f27 = spareKey(XK_F27);
  KeyCode f28 = spareKey(XK_F28);
  ASSERT_NE(f27, 0);
  ASSERT_NE(f28, 0);
  idle();  // the application hears the new map
  sendKey(XKeysymToKeycode(d, XK_Up));
  sendKey(XKeysymToKeycode(d, XK_End));
  sendKey(XKeysymToKeycode(d, XK_a));
  sendKey(XKeysymToKeycode(d, XK_a), ShiftMask);
  sendKey(f27);
  sendKey(f28);
  sendKey(XKeysymToKeycode(d, XK_Shift_L));  // a key that types nothing
  ASSERT_TRUE(pumpUntil([&] { return seen.size() >= 7; }));
  // Up is 0 and End is 7; F27 gives 6, the code of Home. Both letters, F28 and Shift give -1,
  // which means that the text is to be looked at instead.
  EXPECT_EQ(codes(), std::vector<int>({0, 7, -1, -1, 6, -1, -1}));
  EXPECT_EQ(seen[0].kind, 5);
  EXPECT_FALSE(seen[0].hasText);  // navigation keys carry no text
  EXPECT_EQ(seen[2].text, "a");
  EXPECT_EQ(seen[3].text, "A");
  // A key without a navigation code always has a text here, if need be an empty one, whereas the
  // navigation key above has a null pointer.
  EXPECT_TRUE(seen[5].hasText);
  EXPECT_EQ(seen[5].text, "");
  EXPECT_TRUE(seen[6].hasText);
  EXPECT_EQ(seen[6].text, "");
  EXPECT_EQ(std::vector<int>({seen[2].x, seen[2].y, static_cast<int>(seen[2].time)}),
            std::vector<int>({12, 34, 777}));
  // The key was sent with ShiftMask, yet modifiers stays 0: the shift shows only in the text "A".
  EXPECT_EQ(seen[3].modifiers, 0);
}

TEST_F(CanvasTest, QueuedExposuresAreMerged) {
  makeCanvas();
  canvas->setCallback(CANVAS_SLOT_EXPOSE, record, &seen);
  idle();
  // Drops the exposures caused by showing the window, so that only the sent ones are counted.
  seen.clear();
  // Three areas queued before the application looks: one repaint of their box.
  sendExpose(win, 10, 10, 5, 5, 0);
  sendExpose(win, 50, 2, 10, 10, 0);
  sendExpose(win, 20, 60, 4, 4, 0);
  driver->sync();
  idle();
  ASSERT_EQ(seen.size(), 1u);
  // The areas span x from 10 to 60 and y from 2 to 64, which makes a box at 10,2 of 50 by 62. The
  // box starts at the second area's y and ends at the third's lower edge.
  EXPECT_EQ(std::vector<int>({seen[0].kind, seen[0].x, seen[0].y, seen[0].width, seen[0].height,
                              seen[0].count}),
            std::vector<int>({1, 10, 2, 50, 62, 0}));
  // An exposure that announces more is passed on alone.
  seen.clear();
  sendExpose(win, 0, 0, 5, 5, 1);
  sendExpose(win, 100, 50, 5, 5, 0);
  driver->sync();
  idle();
  // The first area has count 1 and the second count 0; neither is widened to take in the other.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(std::vector<int>({seen[0].x, seen[0].width, seen[0].count, seen[1].x, seen[1].y,
                              seen[1].width, seen[1].count}),
            std::vector<int>({0, 5, 1, 100, 50, 5, 0}));
}

TEST_F(CanvasTest, ResizeReportsTheNewSize) {
  makeCanvas();
  canvas->setCallback(CANVAS_SLOT_RESIZE, record, &seen);
  canvas->setResizable(true);
  // A shell refuses size requests from its children unless this is set, and then the canvas might
  // not get its new size.
  top->setAllowShellResize(true);
  canvas->setSize(150, 80);
  ASSERT_TRUE(pumpUntil([&] { return !seen.empty(); }));
  // The last event is read because sizes on the way to the final one may be reported too.
  EXPECT_EQ(std::vector<int>({seen.back().kind, seen.back().x, seen.back().width,
                              seen.back().height}),
            std::vector<int>({0, 0, 150, 80}));
}

TEST_F(CanvasTest, FocusPaintsTheBorderBlackItsLossTheBackground) {
  makeCanvas();
  canvas->setBorderWidth(2);
  // Reads the widget's border colour resource, not the pixels on the screen.
  auto border = [&] {
    Pixel p = 0;
    XtVaGetValues(canvas->widget, XmNborderColor, &p, nullptr);
    return p;
  };
  Pixel background = 0;
  XtVaGetValues(canvas->widget, XmNbackground, &background, nullptr);
  // With a black background, gaining and losing the focus would look the same and the waits below
  // would prove nothing.
  ASSERT_NE(background, BlackPixel(pg->display, pg->screen));
  EXPECT_EQ(border(), background);  // as made
  driver->sendFocus(win, true);
  ASSERT_TRUE(pumpUntil([&] { return border() == BlackPixel(pg->display, pg->screen); }));
  driver->sendFocus(win, false);
  ASSERT_TRUE(pumpUntil([&] { return border() == background; }));
}

TEST_F(CanvasTest, BackgroundByNameKeepsTheOldOneForAnUnknownName) {
  makeCanvas();
  canvas->setBackgroundByName("#00ff00");
  Pixel p = 0;
  XtVaGetValues(canvas->widget, XmNbackground, &p, nullptr);
  // Comparing with the plain RGB number takes a TrueColor visual with eight bits for each colour.
  EXPECT_EQ(p, 0x00ff00u);
  canvas->setBackgroundByName("no such colour");
  canvas->setBackgroundByName(nullptr);
  XtVaGetValues(canvas->widget, XmNbackground, &p, nullptr);
  EXPECT_EQ(p, 0x00ff00u);
}

//----- the scrolled window's canvas

class ScrollCanvasTest : public mgrkit::MgrTest {
 protected:
  void SetUp() override {
    mgrkit::MgrTest::SetUp();
    // A fatal failure in the base SetUp only leaves that function, so it has to be looked for here
    // before pg and top are used.
    if (HasFatalFailure()) return;
    sw = new MgrScrolledWindow("browser_pane", pg.get(), top.get(), 0);
    canvas = sw->getDrawCanvas(nullptr);
    ASSERT_NE(canvas, nullptr);
    // Red is neither of the band colours, so a cleared strip can be told from copied pixels.
    sw->setCanvasBackground("#ff0000");
    sw->manage();
    show(200, 100);
    win = XtWindow(canvas->widget);
    // Xt writes a Dimension through the pointer, which is narrower than an int, so the values pass
    // through these two before they go into the int fields.
    Dimension w = 0, h = 0;
    XtVaGetValues(canvas->widget, XmNwidth, &w, XmNheight, &h, nullptr);
    width = w, height = h;
  }
  void TearDown() override {
    // Goes first because the scrolled window was built on the base fixture's pg and top. After an
    // early return from SetUp the pointer is null and delete does nothing.
    delete sw;
    mgrkit::MgrTest::TearDown();
  }
  // Rows of 10 pixels in turn black and white.
  void paintBands() {
    XGCValues v;
    GC gc = XCreateGC(pg->display, win, 0, &v);
    for (int y = 0; y < height; y += 10) {
      // Rows 0 to 9 are black, 10 to 19 white, and so on. The colour depends on y alone, so a
      // sideways copy leaves the look of a column unchanged.
      XSetForeground(pg->display, gc, (y / 10) % 2 ? WhitePixel(pg->display, pg->screen)
                                                   : BlackPixel(pg->display, pg->screen));
      XFillRectangle(pg->display, win, gc, 0, y, static_cast<unsigned>(width), 10);
    }
    XFreeGC(pg->display, gc);
    // The pixels are read over the driver's connection, so the server must have finished this
    // connection's drawing first.
    XSync(pg->display, False);
  }
  // One letter a row at x: B black, W white, R the red background.
  std::string column(int x) {
    XSync(pg->display, False);
    std::string out;
    // Two samples for each band of 10 rows: a height of 100 gives 20 letters, beginning BBWW.
    for (int y = 0; y < height; y += 5) {
      unsigned long p = kit::pixelAt(driver->display(), win, x, y);
      out += p == BlackPixel(pg->display, pg->screen)   ? 'B'
             : p == WhitePixel(pg->display, pg->screen) ? 'W'
             : p == 0xff0000                            ? 'R'
                                                        : '?';
    }
    return out;
  }
  MgrScrolledWindow *sw = nullptr;
  MgrCanvas *canvas = nullptr;
  ::Window win = 0;
  int width = 0, height = 0;
};

TEST_F(ScrollCanvasTest, CanvasIsNamedAfterTheWindow) {
  EXPECT_STREQ(XtName(sw->widget), "browser_pane_scrollwin");
  EXPECT_STREQ(XtName(canvas->widget), "browser_draw");
  // The name counts only on the first call; later calls return the existing canvas whatever they
  // ask for.
  EXPECT_EQ(sw->getDrawCanvas("other"), canvas);  // made once
  Widget work = nullptr;
  XtVaGetValues(sw->widget, XmNworkWindow, &work, nullptr);
  EXPECT_EQ(work, canvas->widget);
  MgrCanvas *c = nullptr;
  // x and y start at 9 so that the expected zeros can only come from the call.
  int x = 9, y = 9, w = 0, h = 0;
  sw->getCanvasGeometry(&c, &x, &y, &w, &h);
  EXPECT_EQ(c, canvas);
  EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({0, 0, width, height}));
}

TEST_F(ScrollCanvasTest, CursorsGoOnTheCanvas) {
  ::Display *d = driver->display();
  std::vector<unsigned long> plain = kit::cursorOver(d, win);
  sw->showBusyCursor();
  idle();
  std::vector<unsigned long> busy = kit::cursorOver(d, win);
  // Without a visible difference here, the later comparisons with plain and busy would mean
  // nothing.
  EXPECT_NE(busy, plain);
  sw->clearCursor();
  idle();
  EXPECT_EQ(kit::cursorOver(d, win), plain);
  sw->setCursor("watch");
  idle();
  EXPECT_EQ(kit::cursorOver(d, win), busy);
}

TEST_F(ScrollCanvasTest, ScrollCopiesAndClearsTheUncoveredStrip) {
  // The letter counts below hold for this height only.
  ASSERT_EQ(height, 100);
  const std::string bands = "BBWWBBWWBBWWBBWWBBWW";
  paintBands();
  ASSERT_EQ(column(50), bands);
  sw->scrollCanvas(0, 20, width, height);  // down by 20: the top 20 rows cleared
  // One letter stands for 5 rows, so 20 cleared rows are four R, and the first 16 letters of the
  // old picture follow.
  EXPECT_EQ(column(50), "RRRR" + bands.substr(0, 16));
  paintBands();
  sw->scrollCanvas(0, -30, width, height);
  // Up by 30 loses the first six letters and leaves six cleared ones at the bottom.
  EXPECT_EQ(column(50), bands.substr(6) + "RRRRRR");
  paintBands();
  sw->scrollCanvas(-50, 0, width, height);  // left: the right 50 columns cleared
  // Columns width - 51 and width - 50 lie on either side of the edge: the last copied column and
  // the first cleared one.
  EXPECT_EQ(column(width - 51), bands);
  EXPECT_EQ(column(width - 50), std::string(20, 'R'));
  paintBands();
  sw->scrollCanvas(15, 0, width, height);
  // Right by 15 clears columns 0 to 14, so 15 is the first copied one.
  EXPECT_EQ(column(14), std::string(20, 'R'));
  EXPECT_EQ(column(15), bands);
}

TEST_F(ScrollCanvasTest, DistanceOfTheWholeAreaOrMoreOnlyClears) {
  // The distance 0,100 is the boundary case: equal to the height, it leaves no row to copy. The
  // others go past the area, in both signs and both directions.
  for (auto [dx, dy] : std::vector<std::pair<int, int>>{{0, 100}, {0, 250}, {0, -400}, {-900, 0}}) {
    paintBands();
    sw->scrollCanvas(dx, dy, width, height);
    EXPECT_EQ(column(50), std::string(20, 'R')) << dx << "," << dy;
  }
  idle();  // no X error (the watch fails the test on one)
}

TEST_F(ScrollCanvasTest, ObscuredSourceArrivesAsGraphicsExposure) {
  std::vector<Seen> seen;
  sw->setCanvasCallback(CANVAS_SLOT_EXPOSE, record, &seen);
  idle();
  // A window of another client over the top 30 rows of the canvas.
  int x = 0, y = 0;
  ASSERT_TRUE(kit::rootPosition(canvas->widget, &x, &y));
  ::Display *d = driver->display();
  ::Window cover = XCreateSimpleWindow(d, driver->root(), x, y, static_cast<unsigned>(width), 30,
                                       0, 0, 0);
  XSetWindowAttributes a;
  // Keeps a window manager from moving or framing the cover, so it lies exactly over the top 30
  // rows; it must be set before the window is mapped.
  a.override_redirect = True;
  XChangeWindowAttributes(d, cover, CWOverrideRedirect, &a);
  XMapRaised(d, cover);
  XSync(d, False);
  idle();
  // Only exposures caused by the scroll itself may count below.
  seen.clear();
  sw->scrollCanvas(0, 40, width, height);  // the covered rows 0..29 land on 40..69
  ASSERT_TRUE(pumpUntil([&] { return !seen.empty(); }));
  idle();
  // The missing area may arrive as several rectangles, so their overall extent is gathered.
  // Starting at height and 0 lets the first rectangle set both ends.
  int top = height, bottom = 0;
  for (const Seen &s : seen) {
    EXPECT_EQ(s.kind, 1);
    top = std::min(top, s.y);
    bottom = std::max(bottom, s.y + s.height);
  }
  EXPECT_EQ(top, 40);
  // The lower edge is exclusive: row 29 lands on 69, so the area ends at 70. The cleared strip,
  // rows 0 to 39, causes no exposure of its own.
  EXPECT_EQ(bottom, 70);
  XDestroyWindow(d, cover);
  XSync(d, False);
  // The callback still writes to the local vector, so the exposures from removing the cover are
  // handled while it exists.
  idle();
}

}  // namespace
