/*
** mgr_paned_test.cpp
** The paned window on a real bulletin board: the layout when a pane is
** mapped, the sashes drawn between the panes, sash drags made by the
** driver connection while the window polls the pointer, the limits of a
** drag, the shared graphics context afterwards, and a change of
** orientation.
*/
#include "mgrkit.h"

#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class PanedTest : public mgrkit::MgrTest {
 protected:
  // A board of 620 x 300 with a margin of 10 along the axis and none across.
  void make(int orientation) {
    paned = new MgrPanedWindow("paned", pg.get(), top.get(), orientation);
    ASSERT_NE(paned->widget, nullptr);
    if (orientation == 1)
      XtVaSetValues(paned->widget, XmNmarginWidth, 10, XmNmarginHeight, 0, nullptr);
    else
      XtVaSetValues(paned->widget, XmNmarginWidth, 0, XmNmarginHeight, 10, nullptr);
    one = new MgrForm("one", pg.get(), paned);
    one->setSize(500, 100);
    two = new MgrForm("two", pg.get(), paned);
    two->setSize(300, 100);
    one->manage();
    paned->manage();
  }
  std::vector<int> geometry(WObj *o) {
    Position x = 0, y = 0;
    Dimension w = 0, h = 0;
    XtVaGetValues(o->widget, XmNx, &x, XmNy, &y, XmNwidth, &w, XmNheight, &h, nullptr);
    return {x, y, w, h};
  }
  // Presses button 1 at board x (y 150), moves to toX and releases, from
  // another thread: the window polls the pointer inside the press's
  // dispatch and dispatches nothing until the release.
  void dragSash(int fromX, int toX) {
    int rx = 0, ry = 0;
    ASSERT_TRUE(kit::rootPosition(paned->widget, &rx, &ry));
    ::Display *d = driver->display();
    driver->moveTo(rx + fromX, ry + 150);
    idle();
    std::vector<unsigned long> before = kit::cursorShown(d);
    std::atomic<bool> released{false};
    std::atomic<bool> crossShown{false};
    std::thread user([&] {
      XTestFakeButtonEvent(d, 1, True, CurrentTime);
      XSync(d, False);
      // The drag has begun once the board shows its own cursor.
      crossShown = kit::waitFor([&] { return kit::cursorShown(d) != before; }, 5000);
      driver->moveTo(rx + toX, ry + 150);
      usleep(150000);
      XTestFakeButtonEvent(d, 1, False, CurrentTime);
      XSync(d, False);
      released = true;
    });
    bool done = pumpUntil([&] { return released.load(); }, 10000);
    user.join();
    ASSERT_TRUE(done);
    EXPECT_TRUE(crossShown);
    idle();
  }
  unsigned long pixel(int x, int y) {
    XSync(pg->display, False);
    return kit::pixelAt(driver->display(), XtWindow(paned->widget), x, y);
  }

  MgrPanedWindow *paned = nullptr;
  MgrForm *one = nullptr, *two = nullptr;
};

TEST_F(PanedTest, MappedPaneTakesRoomFromTheOther) {
  make(1);
  show(620, 300);
  // Alone, the first pane fills the board inside its margins.
  EXPECT_EQ(geometry(one), std::vector<int>({10, 0, 600, 300}));
  EXPECT_EQ(paned->paneCount(), 2);
  two->manage();
  ASSERT_TRUE(pumpUntil([&] { return kit::isViewable(two->widget); }));
  idle();
  // 600 + 300 > 620: the first gives up the second's size; the second is
  // cut to end at the margin.
  EXPECT_EQ(geometry(one), std::vector<int>({10, 0, 300, 300}));
  EXPECT_EQ(geometry(two), std::vector<int>({320, 0, 290, 300}));
  // The sash: black at mid - 1, white at mid, mid = (310 + 320) / 2.
  EXPECT_EQ(pixel(314, 150), BlackPixel(pg->display, pg->screen));
  EXPECT_EQ(pixel(315, 150), WhitePixel(pg->display, pg->screen));
  // Unmapped, the remaining pane fills the board again.
  two->unmanage();
  ASSERT_TRUE(pumpUntil([&] { return geometry(one)[2] == 600; }));
}

TEST_F(PanedTest, SashDragMovesTheEdgeBetweenThePanes) {
  make(1);
  two->manage();
  show(620, 300);
  // Mapped together: the first (500, grown to 600 alone or not) and the
  // second share the board; read where they stand.
  std::vector<int> a = geometry(one), b = geometry(two);
  ASSERT_EQ(a[0] + a[2] + 10, b[0]);
  int mid = (a[0] + a[2] + b[0]) / 2;

  dragSash(mid, mid + 60);
  EXPECT_EQ(geometry(one), std::vector<int>({a[0], 0, a[2] + 60, 300}));
  EXPECT_EQ(geometry(two), std::vector<int>({b[0] + 60, 0, b[2] - 60, 300}));
  // The shared context is back in copy mode clipped by children.
  XGCValues v;
  XGetGCValues(pg->display, pg->gc, GCFunction | GCSubwindowMode, &v);
  EXPECT_EQ(v.function, GXcopy);
  EXPECT_EQ(v.subwindow_mode, ClipByChildren);
  // The sash is drawn at its new place; the XOR line is gone from the old.
  int moved = mid + 60;
  EXPECT_EQ(pixel(moved, 150), WhitePixel(pg->display, pg->screen));
  EXPECT_EQ(pixel(moved - 1, 150), BlackPixel(pg->display, pg->screen));

  // Far to the left: the pane before keeps its minimum of 50.
  dragSash(moved, 2);
  EXPECT_EQ(geometry(one)[2], 50);
  EXPECT_EQ(geometry(two)[0], a[0] + 50 + 10);
  // Far to the right: the pane after keeps 50.
  int total = geometry(one)[2] + geometry(two)[2];
  mid = (geometry(one)[0] + geometry(one)[2] + geometry(two)[0]) / 2;
  dragSash(mid, 615);
  EXPECT_EQ(geometry(two)[2], 50);
  EXPECT_EQ(geometry(one)[2], total - 50);
}

TEST_F(PanedTest, MinimumAndMaximumBoundTheDrag) {
  make(1);
  two->manage();
  show(620, 300);
  paned->setPaneMinimum(one, 200);
  paned->setPaneMaximum(one, 400);
  std::vector<int> a = geometry(one), b = geometry(two);
  int mid = (a[0] + a[2] + b[0]) / 2;
  dragSash(mid, 3);
  EXPECT_EQ(geometry(one)[2], 200);
  mid = (geometry(one)[0] + geometry(one)[2] + geometry(two)[0]) / 2;
  dragSash(mid, 618);
  EXPECT_EQ(geometry(one)[2], 400);
  // A press on a pane itself starts nothing.
  std::vector<int> before = geometry(two);
  driver->click(two->widget);
  idle();
  EXPECT_EQ(geometry(two), before);
  // Limits of an object that is no pane are not kept.
  paned->setPaneMinimum(paned, 10);
  EXPECT_EQ(paned->panes[0].minimum, 200);
}

TEST_F(PanedTest, OrientationChangeLaysOutAlongTheOtherAxis) {
  make(1);
  two->manage();
  show(620, 300);
  std::vector<int> a = geometry(one), b = geometry(two);
  paned->setOrientation(1);  // unchanged: nothing
  EXPECT_EQ(geometry(one), a);
  paned->setOrientation(2);
  idle();
  // Along the new axis each pane takes half its width; the board's margin
  // along it (now the height) is 0, across it 10.
  int first = a[2] / 2;
  EXPECT_EQ(geometry(one), std::vector<int>({10, 0, 600, first}));
  EXPECT_EQ(geometry(two), std::vector<int>({10, first, 600, 300 - first}));
  EXPECT_EQ(paned->orientation, 2);
  (void)b;
}

TEST_F(PanedTest, DestroyedPaneLeavesAnEmptyRecord) {
  make(2);
  two->manage();
  show(300, 400);
  XtDestroyWidget(two->widget);  // the object goes with it
  idle();
  ASSERT_EQ(paned->paneCount(), 2);
  EXPECT_EQ(paned->panes[1].widget, nullptr);
  EXPECT_EQ(paned->panes[0].widget, one->widget);
  // The layout skips it.
  paned->setOrientation(1);
  idle();
  EXPECT_EQ(geometry(one)[0], 0);
}

}  // namespace
