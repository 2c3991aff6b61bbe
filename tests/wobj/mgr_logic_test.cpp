/*
** mgr_logic_test.cpp
** The managers' arithmetic without a display: key, button and modifier
** translation, the double-click clock, expose merging, scroll-bar values,
** the scroll copies, the paned layout and the sash limits.
*/
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <Xm/Xm.h>

#include <vector>

#include "mgr.h"

namespace {

TEST(MgrTranslation, NavigationTable) {
  struct Case {
    KeySym sym;
    int code;
  } cases[] = {{XK_Up, 0},    {XK_Down, 1},  {XK_Right, 2}, {XK_F32, 2},   {XK_Left, 3},
               {XK_F30, 3},   {XK_Prior, 4}, {XK_F29, 4},   {XK_Next, 5},  {XK_F35, 5},
               {XK_Home, 6},  {XK_F27, 6},   {XK_End, 7},   {XK_F33, 7},   {XK_F28, -1},
               {XK_F31, -1},  {XK_F34, -1},  {XK_a, -1},    {XK_Return, -1}, {NoSymbol, -1}};
  for (const Case &c : cases) EXPECT_EQ(MGRnavigationCode(c.sym), c.code) << XKeysymToString(c.sym);
}

TEST(MgrTranslation, ModifiersAreOwnBitsNotXMasks) {
  EXPECT_EQ(MGRmodifiers(0), 0);
  EXPECT_EQ(MGRmodifiers(ControlMask), 1);
  EXPECT_EQ(MGRmodifiers(ShiftMask), 2);
  EXPECT_EQ(MGRmodifiers(ShiftMask | ControlMask | Mod1Mask | LockMask | Button1Mask), 3);
}

TEST(MgrTranslation, ButtonMasks) {
  struct Case {
    bool multi;
    unsigned button;
    unsigned state;
    int mask;
  } cases[] = {
      {false, 1, 0, 10},  {false, 2, 0, 10},  {false, 3, Button3Mask, 10},
      {true, 1, 0, 2},    {true, 2, 0, 4},    {true, 3, Button1Mask, 8},
      // motion: the buttons held
      {false, 0, Button2Mask, 10}, {true, 0, Button1Mask, 2},
      {true, 0, Button1Mask | Button3Mask, 10}, {true, 0, Button2Mask, 4},
      // motion with no button held reaches nobody
      {false, 0, 0, 0}, {true, 0, ShiftMask, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(MGRbuttonMask(c.multi, c.button, c.state), c.mask)
        << c.multi << " " << c.button << " " << c.state;
}

TEST(MgrTranslation, DoubleClickClock) {
  MgrClickClock clock;
  EXPECT_FALSE(clock.press(10));  // the first press after server start is no double click
  EXPECT_TRUE(clock.press(259));  // 249 ms
  EXPECT_FALSE(clock.press(509)); // 250 ms
  EXPECT_TRUE(clock.press(509));  // same time
  EXPECT_FALSE(clock.press(100000));
}

TEST(MgrTranslation, DoubleClickAcrossTheWrapIsMeasuredUnsigned) {
  MgrClickClock clock;
  clock.press(0xFFFFFF80u);
  EXPECT_TRUE(clock.press(0x40u));  // 0xC0 = 192 ms later
  MgrClickClock later;
  later.press(0xFFFFFF80u);
  EXPECT_FALSE(later.press(0x80u));  // 256 ms later
  // An earlier time (a press older than the last) is far away, not near.
  MgrClickClock back;
  back.press(1000);
  EXPECT_FALSE(back.press(900));
}

TEST(MgrTranslation, MergedExposuresCoverTheirBoundingBox) {
  CanvasEvent e{};
  e.x = 10, e.y = 20, e.width = 5, e.height = 5;
  MGRmergeArea(&e, 40, 2, 10, 8);
  EXPECT_EQ(std::vector<int>({e.x, e.y, e.width, e.height}), std::vector<int>({10, 2, 40, 23}));
  MGRmergeArea(&e, 12, 4, 1, 1);  // inside: no change
  EXPECT_EQ(std::vector<int>({e.x, e.y, e.width, e.height}), std::vector<int>({10, 2, 40, 23}));
}

TEST(MgrScroll, ActionsOfTheBarReasons) {
  struct Case {
    int reason, action;
  } cases[] = {{XmCR_VALUE_CHANGED, 0}, {XmCR_TO_TOP, 0},          {XmCR_TO_BOTTOM, 0},
               {XmCR_PAGE_DECREMENT, 1}, {XmCR_PAGE_INCREMENT, 2}, {XmCR_DECREMENT, 3},
               {XmCR_INCREMENT, 4},      {XmCR_DRAG, 5},           {XmCR_ACTIVATE, -1}};
  for (const Case &c : cases) EXPECT_EQ(MGRscrollAction(c.reason), c.action) << c.reason;
}

TEST(MgrScroll, BarValuesAreValidTogether) {
  struct Case {
    int curValue, curSlider, curMax;  // the bar now
    int value, slider, max;           // asked
    int outMax, outSlider, outValue;
    bool accepted;
  } cases[] = {
      {0, 1, 100, 40, 10, 200, 200, 10, 40, true},
      {0, 1, 100, 195, 10, 200, 200, 10, 0, false},   // beyond max - slider: value kept
      {0, 1, 100, 190, 10, 200, 200, 10, 190, true},  // exactly max - slider
      {30, 10, 100, -1, -1, 20, 20, 10, 10, false},   // a smaller maximum pulls the shown value in
      {5, 10, 100, 7, 500, -1, 100, 100, 0, false},   // slider cut to the maximum
      {0, 1, 100, 0, 0, 0, 1, 1, 0, true},            // maximum and slider at least 1
      {0, 1, 100, -5, -1, -1, 100, 1, 0, false},
      {20, 5, 50, -1, 8, -1, 50, 8, 20, false},       // -1 keeps the bar's own
  };
  for (const Case &c : cases) {
    MgrBarValues v = MGRbarValues(c.curValue, c.curSlider, c.curMax, c.value, c.slider, c.max);
    EXPECT_EQ(std::vector<int>({v.maximum, v.slider, v.value}),
              std::vector<int>({c.outMax, c.outSlider, c.outValue}))
        << c.value << " " << c.slider << " " << c.max;
    EXPECT_EQ(v.accepted, c.accepted) << c.value << " " << c.slider << " " << c.max;
  }
}

std::vector<int> flat(const std::vector<MgrScrollStep> &steps) {
  std::vector<int> out;
  for (const MgrScrollStep &s : steps) {
    out.push_back(s.copy);
    out.insert(out.end(), {s.x, s.y, s.width, s.height});
    if (s.copy) out.insert(out.end(), {s.toX, s.toY});
  }
  return out;
}

TEST(MgrScroll, ScrollCopiesAndClears) {
  EXPECT_EQ(flat(MGRscrollSteps(0, 10, 100, 50)),
            std::vector<int>({1, 0, 0, 100, 40, 0, 10, 0, 0, 0, 100, 10}));
  EXPECT_EQ(flat(MGRscrollSteps(0, -10, 100, 50)),
            std::vector<int>({1, 0, 10, 100, 40, 0, 0, 0, 0, 40, 100, 10}));
  EXPECT_EQ(flat(MGRscrollSteps(7, 0, 100, 50)),
            std::vector<int>({1, 0, 0, 93, 50, 7, 0, 0, 0, 0, 7, 50}));
  EXPECT_EQ(flat(MGRscrollSteps(-7, 0, 100, 50)),
            std::vector<int>({1, 7, 0, 93, 50, 0, 0, 0, 93, 0, 7, 50}));
  EXPECT_TRUE(MGRscrollSteps(0, 0, 100, 50).empty());
}

TEST(MgrScroll, DistanceAsLargeAsTheAreaOnlyClears) {
  const std::vector<int> whole = {0, 0, 0, 100, 50};
  for (auto [dx, dy] : std::vector<std::pair<int, int>>{{0, 50}, {0, -50}, {0, 400}, {100, 0},
                                                        {-250, 0}, {3, 60}})
    EXPECT_EQ(flat(MGRscrollSteps(dx, dy, 100, 50)), whole) << dx << "," << dy;
  EXPECT_TRUE(MGRscrollSteps(0, 5, 0, 50).empty());
}

MgrPane pane(int along, bool managed = true) {
  MgrPane p{};
  p.managed = managed;
  p.along = along;
  p.minimum = 50;
  p.maximum = -1;
  return p;
}

std::vector<int> alongs(const std::vector<MgrPane> &panes) {
  std::vector<int> out;
  for (const MgrPane &p : panes) out.push_back(p.along);
  return out;
}

TEST(MgrPaned, MappedPaneTakesRoomFromTheFirstOther) {
  // Board 600 without margins.
  MgrBoard board{600, 0, 400, 0};
  {
    std::vector<MgrPane> p = {pane(500), pane(300)};
    MGRpaneLayout(board, p, 1);  // the first becomes 200, the second 300, filled to 400
    EXPECT_EQ(alongs(p), std::vector<int>({200, 400}));
    EXPECT_EQ(p[1].position, 200);
  }
  {
    std::vector<MgrPane> p = {pane(400), pane(400)};
    MGRpaneLayout(board, p, 1);  // equal: the earlier is halved
    EXPECT_EQ(alongs(p), std::vector<int>({200, 400}));
  }
  {
    std::vector<MgrPane> p = {pane(300), pane(500)};
    MGRpaneLayout(board, p, 0);  // the mapped is the earlier one: the later (larger) shrinks
    EXPECT_EQ(alongs(p), std::vector<int>({300, 200 + 100}));
  }
  {
    std::vector<MgrPane> p = {pane(580), pane(560)};
    MGRpaneLayout(board, p, 1);  // 20 becomes 50
    EXPECT_EQ(alongs(p), std::vector<int>({50, 550}));
  }
  {
    // It fits: nothing taken, the last fills the board.
    std::vector<MgrPane> p = {pane(200), pane(100)};
    MGRpaneLayout(board, p, 1);
    EXPECT_EQ(alongs(p), std::vector<int>({200, 400}));
  }
}

TEST(MgrPaned, LayoutWithMarginsCutsAndFills) {
  MgrBoard board{600, 10, 300, 5};
  std::vector<MgrPane> p = {pane(250), pane(70, false), pane(200), pane(400)};
  MGRpaneLayout(board, p, -1);
  // 10 + 250, 10 + 200, 10 + cut to end at 590.
  EXPECT_EQ(p[0].position, 10);
  EXPECT_EQ(p[2].position, 270);
  EXPECT_EQ(p[3].position, 480);
  EXPECT_EQ(alongs(p), std::vector<int>({250, 70, 200, 110}));
  EXPECT_EQ(p[0].across, 290);
  EXPECT_EQ(p[3].offset, 5);
  // A short last pane grows to the margin.
  std::vector<MgrPane> q = {pane(100), pane(100)};
  MGRpaneLayout(board, q, -1);
  EXPECT_EQ(q[1].position, 120);
  EXPECT_EQ(q[1].along, 470);
  EXPECT_EQ(MGRsashLines(q), std::vector<int>({115}));
  // The panes' own margins count when a mapped one is measured: 580
  // fits, 580 + 30 does not.
  std::vector<MgrPane> r = {pane(210), pane(330), pane(40)};
  std::vector<MgrPane> plain = r;
  for (MgrPane &m : r) m.margin = 10;
  MGRpaneLayout(board, r, 1);
  MGRpaneLayout(board, plain, 1);
  EXPECT_EQ(alongs(r), std::vector<int>({210, 120, 230}));
  EXPECT_EQ(alongs(plain), std::vector<int>({210, 330, 20}));
}

std::vector<MgrPane> laidOut(std::vector<MgrPane> p, MgrBoard board) {
  MGRpaneLayout(board, p, -1);
  return p;
}

TEST(MgrPaned, SashLimits) {
  MgrBoard board{610, 10, 300, 0};
  // Panes at 10..310 and 320..600: the gap 310..320.
  std::vector<MgrPane> p = laidOut({pane(300), pane(280)}, board);
  ASSERT_EQ(p[1].position, 320);
  MgrSash s{};
  ASSERT_TRUE(MGRfindSash(p, 315, &s));
  EXPECT_EQ(std::vector<int>({s.before, s.after, s.lower, s.upper}),
            std::vector<int>({0, 1, 50 - 300, 280 - 50}));
  // Inside a pane, or before the first: nothing.
  EXPECT_FALSE(MGRfindSash(p, 100, &s));
  EXPECT_FALSE(MGRfindSash(p, 320, &s));
  EXPECT_FALSE(MGRfindSash(p, 5, &s));
  EXPECT_FALSE(MGRfindSash(p, 605, &s));

  // Maxima: before may grow to 350; after may not exceed 400.
  p[0].maximum = 350;
  p[1].maximum = 400;
  ASSERT_TRUE(MGRfindSash(p, 312, &s));
  EXPECT_EQ(s.upper, 50);
  EXPECT_EQ(s.lower, 280 - 400);
  // No minima: before may shrink to nothing, after may give all.
  p[0].minimum = p[1].minimum = 0;
  p[0].maximum = p[1].maximum = -1;
  ASSERT_TRUE(MGRfindSash(p, 312, &s));
  EXPECT_EQ(s.lower, -300);
  EXPECT_EQ(s.upper, 280);
}

TEST(MgrPaned, UnmanagedPanesAreSkipped) {
  MgrBoard board{600, 0, 100, 0};
  std::vector<MgrPane> p = laidOut({pane(200), pane(100, false), pane(100)}, board);
  EXPECT_EQ(p[2].position, 200);
  EXPECT_EQ(p[2].along, 400);
  MgrSash s{};
  EXPECT_FALSE(MGRfindSash(p, 200, &s));  // the panes abut: no gap
  EXPECT_EQ(MGRsashLines(p), std::vector<int>({200}));
}

}  // namespace
