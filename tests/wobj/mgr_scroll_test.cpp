/*
** mgr_scroll_test.cpp
** The scrolled window's bars under real clicks and drags: what they report,
** a proposal the pane does not accept going back, a drag left alone, the
** values the pane sets (always ones the bar takes without a warning), the
** automatic mode and the keyboard twins of the bars.
*/
#include "mgrkit.h"

#include <X11/extensions/XTest.h>
#include <Xm/ScrollBar.h>

#include <tuple>
#include <vector>

namespace {

using Report = std::tuple<int, int, int>;  // orientation, action, value

class ScrollTest : public mgrkit::MgrTest {
 protected:
  void make(int flags) {
    sw = new MgrScrolledWindow("doc", pg.get(), top.get(), flags);
    sw->setCallback(1, &ScrollTest::onScroll, this);
    sw->getDrawCanvas(nullptr);
    sw->manage();
    show(300, 200);
  }
  void TearDown() override {
    delete sw;
    mgrkit::MgrTest::TearDown();
  }
  static void onScroll(MgrScrolledWindow *w, void *closure, int orientation, int action,
                       int value) {
    auto *t = static_cast<ScrollTest *>(closure);
    t->reports.emplace_back(orientation, action, value);
    if (t->accept) w->setScrollValues(orientation == 1 ? 1 : 2, value, -1, -1, -1);
  }
  // Presses button 1 at (x, y) of a bar and releases it.
  void clickAt(Widget bar, int x, int y) {
    int rx = 0, ry = 0;
    ASSERT_TRUE(kit::rootPosition(bar, &rx, &ry));
    driver->moveTo(rx + x, ry + y);
    XTestFakeButtonEvent(driver->display(), 1, True, CurrentTime);
    XTestFakeButtonEvent(driver->display(), 1, False, CurrentTime);
    driver->sync();
    size_t before = reports.size();
    ASSERT_TRUE(pumpUntil([&] { return reports.size() > before; }));
    idle();
  }
  // The arrow that moves the bar forward: the bottom (right) end.
  void forwardArrow(Widget bar) {
    Dimension w = 0, h = 0;
    XtVaGetValues(bar, XmNwidth, &w, XmNheight, &h, nullptr);
    if (bar == sw->vbar) clickAt(bar, w / 2, h - w / 2);
    else clickAt(bar, w - h / 2, h / 2);
  }
  int value(Widget bar) {
    int v = -1;
    XtVaGetValues(bar, XmNvalue, &v, nullptr);
    return v;
  }

  MgrScrolledWindow *sw = nullptr;
  std::vector<Report> reports;
  bool accept = false;
};

TEST_F(ScrollTest, BarsAreNamedAfterTheWindow) {
  make(SCROLL_HORIZONTAL | SCROLL_VERTICAL);
  ASSERT_NE(sw->vbar, nullptr);
  ASSERT_NE(sw->hbar, nullptr);
  EXPECT_STREQ(XtName(sw->vbar), "doc_scrollbar");
  EXPECT_STREQ(XtName(sw->hbar), "doc_scrollbar");
  int max = 0, slider = 0, repeat = 0;
  XtVaGetValues(sw->vbar, XmNmaximum, &max, XmNsliderSize, &slider, XmNrepeatDelay, &repeat,
                nullptr);
  EXPECT_EQ(std::vector<int>({max, slider, repeat}), std::vector<int>({100, 1, 100}));
}

TEST_F(ScrollTest, ClickThePaneDoesNotAcceptSnapsBack) {
  make(SCROLL_VERTICAL);
  sw->setScrollValues(2, 0, 10, 100, 5);
  forwardArrow(sw->vbar);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], Report(2, SCROLL_LINE_FORWARD, 5));
  EXPECT_EQ(value(sw->vbar), 0);
  // A click in the trough below the slider: a page forward, given back too.
  Dimension w = 0, h = 0;
  XtVaGetValues(sw->vbar, XmNwidth, &w, XmNheight, &h, nullptr);
  clickAt(sw->vbar, w / 2, h * 3 / 4);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1], Report(2, SCROLL_PAGE_FORWARD, 5));
  EXPECT_EQ(value(sw->vbar), 0);
}

TEST_F(ScrollTest, AcceptedValueStays) {
  make(SCROLL_VERTICAL);
  sw->setScrollValues(2, 20, 10, 100, 5);
  accept = true;
  forwardArrow(sw->vbar);
  EXPECT_EQ(reports.back(), Report(2, SCROLL_LINE_FORWARD, 25));
  EXPECT_EQ(value(sw->vbar), 25);
  forwardArrow(sw->vbar);
  EXPECT_EQ(value(sw->vbar), 30);
  // Refused again, it goes back to the last accepted value.
  accept = false;
  forwardArrow(sw->vbar);
  EXPECT_EQ(value(sw->vbar), 30);
}

TEST_F(ScrollTest, EachBarGoesBackToItsOwnAcceptedValue) {
  make(SCROLL_HORIZONTAL | SCROLL_VERTICAL);
  sw->setScrollValues(2, 50, 10, 100, 5);
  sw->setScrollValues(1, 0, 10, 100, 5);
  forwardArrow(sw->hbar);
  EXPECT_EQ(reports.back(), Report(1, SCROLL_LINE_FORWARD, 5));
  EXPECT_EQ(value(sw->hbar), 0);
  EXPECT_EQ(value(sw->vbar), 50);
}

TEST_F(ScrollTest, DragIsReportedAndLeftAlone) {
  make(SCROLL_VERTICAL | SCROLL_CONTINUOUS);
  sw->setScrollValues(2, 0, 10, 100, 5);
  Dimension w = 0;
  XtVaGetValues(sw->vbar, XmNwidth, &w, nullptr);
  int rx = 0, ry = 0;
  ASSERT_TRUE(kit::rootPosition(sw->vbar, &rx, &ry));
  // The slider's top sits just below the upper arrow.
  driver->moveTo(rx + w / 2, ry + w + 3);
  XTestFakeButtonEvent(driver->display(), 1, True, CurrentTime);
  driver->sync();
  idle();
  driver->moveTo(rx + w / 2, ry + w + 40);
  ASSERT_TRUE(pumpUntil([&] {
    return !reports.empty() && std::get<1>(reports.back()) == SCROLL_DRAG;
  }));
  idle();
  int dragged = value(sw->vbar);
  EXPECT_GT(dragged, 0);
  EXPECT_EQ(reports.back(), Report(2, SCROLL_DRAG, dragged));
  XTestFakeButtonEvent(driver->display(), 1, False, CurrentTime);
  driver->sync();
  ASSERT_TRUE(pumpUntil([&] { return std::get<1>(reports.back()) == SCROLL_ABSOLUTE; }));
  idle();
  EXPECT_EQ(reports.back(), Report(2, SCROLL_ABSOLUTE, dragged));
  EXPECT_EQ(value(sw->vbar), 0);  // the release proposes; the pane did not take it
}

TEST_F(ScrollTest, WithoutContinuousReportsADragReportsOnlyItsEnd) {
  make(SCROLL_VERTICAL);
  sw->setScrollValues(2, 0, 10, 100, 5);
  accept = true;
  Dimension w = 0;
  XtVaGetValues(sw->vbar, XmNwidth, &w, nullptr);
  int rx = 0, ry = 0;
  ASSERT_TRUE(kit::rootPosition(sw->vbar, &rx, &ry));
  driver->moveTo(rx + w / 2, ry + w + 3);
  XTestFakeButtonEvent(driver->display(), 1, True, CurrentTime);
  driver->sync();
  idle();
  driver->moveTo(rx + w / 2, ry + w + 40);
  idle();
  EXPECT_TRUE(reports.empty());
  XTestFakeButtonEvent(driver->display(), 1, False, CurrentTime);
  driver->sync();
  ASSERT_TRUE(pumpUntil([&] { return !reports.empty(); }));
  idle();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(std::get<1>(reports[0]), SCROLL_ABSOLUTE);
  EXPECT_GT(value(sw->vbar), 0);
  EXPECT_EQ(value(sw->vbar), std::get<2>(reports[0]));
}

TEST_F(ScrollTest, SetValuesTakesOnlyWhatTheBarAccepts) {
  make(SCROLL_VERTICAL);
  auto state = [&] {
    int v = 0, s = 0, m = 0, inc = 0, page = 0;
    XtVaGetValues(sw->vbar, XmNvalue, &v, XmNsliderSize, &s, XmNmaximum, &m, XmNincrement, &inc,
                  XmNpageIncrement, &page, nullptr);
    return std::vector<int>({v, s, m, inc, page});
  };
  sw->setScrollValues(2, 30, 20, 200, 7);
  EXPECT_EQ(state(), std::vector<int>({30, 20, 200, 7, 7}));
  // A value beyond maximum - slider changes slider and maximum, not the value.
  sw->setScrollValues(2, 290, 15, 300, -1);  // 290 > 300 - 15
  EXPECT_EQ(state(), std::vector<int>({30, 15, 300, 7, 7}));
  // The maximum alone below the shown value: the value comes in with it.
  sw->setScrollValues(2, -1, -1, 40, -1);
  EXPECT_EQ(state(), std::vector<int>({25, 15, 40, 7, 7}));
  // Nothing below 1 for maximum, slider or steps.
  sw->setScrollValues(2, 0, 0, 0, 0);
  EXPECT_EQ(state(), std::vector<int>({0, 1, 1, 1, 1}));
  // A slider larger than the maximum is cut to it.
  sw->setScrollValues(2, -1, 80, 60, -1);
  EXPECT_EQ(state(), std::vector<int>({0, 60, 60, 1, 1}));
  // No bar of that kind: nothing.
  sw->setScrollValues(1, 5, 5, 5, 5);
  int hv = 9, vv = 9, hs = 9, vs = 9;
  sw->getScrollValues(&hv, &vv, &hs, &vs);
  EXPECT_EQ(std::vector<int>({hv, vv, hs, vs}), std::vector<int>({0, 0, 0, 60}));
  EXPECT_EQ(sw->getScrollValue(1), 0);
  idle();  // the watch fails the test on any warning of the bar
}

TEST_F(ScrollTest, KeyboardTwinsReportAsTheBarsWould) {
  make(SCROLL_VERTICAL);
  sw->pageUp();
  sw->pageDown();
  sw->lineUp();
  sw->lineDown();
  sw->pageLeft();
  sw->pageRight();
  sw->lineLeft();
  sw->lineRight();
  EXPECT_EQ(reports, std::vector<Report>({{2, 1, 0}, {2, 2, 0}, {2, 3, 0}, {2, 4, 0},
                                          {1, 1, 0}, {1, 2, 0}, {1, 3, 0}, {1, 4, 0}}));
}

TEST_F(ScrollTest, ShowHideAndRemoveBars) {
  make(SCROLL_HORIZONTAL | SCROLL_VERTICAL);
  Widget v = sw->vbar;
  sw->hideScrollBar(2);
  EXPECT_FALSE(XtIsManaged(v));
  sw->showScrollBar(2);
  EXPECT_TRUE(XtIsManaged(v));
  sw->removeScrollBars();
  EXPECT_FALSE(XtIsManaged(v));
  EXPECT_EQ(sw->vbar, nullptr);
  EXPECT_EQ(sw->hbar, nullptr);
  EXPECT_EQ(sw->getScrollValue(2), 0);
  sw->setScrollValues(2, 1, 1, 10, 1);  // nothing to set
}

TEST_F(ScrollTest, AutomaticModeUsesMotifsBars) {
  make(SCROLL_AUTOMATIC);
  ASSERT_NE(sw->vbar, nullptr);
  ASSERT_NE(sw->hbar, nullptr);
  unsigned char policy = 0;
  XtVaGetValues(sw->widget, XmNscrollingPolicy, &policy, nullptr);
  EXPECT_EQ(policy, XmAUTOMATIC);
  EXPECT_EQ(XtHasCallbacks(sw->vbar, XmNdragCallback), XtCallbackHasNone);
  EXPECT_EQ(XtHasCallbacks(sw->hbar, XmNdragCallback), XtCallbackHasNone);
  EXPECT_EQ(XtHasCallbacks(sw->vbar, XmNvalueChangedCallback), XtCallbackHasSome);
}

TEST_F(ScrollTest, AutomaticAndContinuousKeepsTheDragCallbacks) {
  make(SCROLL_AUTOMATIC | SCROLL_CONTINUOUS);
  ASSERT_NE(sw->vbar, nullptr);
  EXPECT_EQ(XtHasCallbacks(sw->vbar, XmNdragCallback), XtCallbackHasSome);
}

}  // namespace
