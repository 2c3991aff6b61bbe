/*
** mgr_scroll.cpp
** The scrolled window: its own scroll bars (or Motif's in automatic mode),
** scroll actions reported to the pane, values the pane accepts or the bar
** gives back, the drawing canvas and its scrolling copies.
*/
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mgr.h"

//----- display-free arithmetic

int MGRscrollAction(int reason) {
  // The two jumps to an end count as absolute moves because the callback's value already names the
  // new position. Any other reason gives -1, which makes barCb drop the event.
  switch (reason) {
    case XmCR_VALUE_CHANGED:
    case XmCR_TO_TOP:
    case XmCR_TO_BOTTOM: return SCROLL_ABSOLUTE;
    case XmCR_PAGE_DECREMENT: return SCROLL_PAGE_BACK;
    case XmCR_PAGE_INCREMENT: return SCROLL_PAGE_FORWARD;
    case XmCR_DECREMENT: return SCROLL_LINE_BACK;
    case XmCR_INCREMENT: return SCROLL_LINE_FORWARD;
    case XmCR_DRAG: return SCROLL_DRAG;
    default: return -1;
  }
}

// The inner max keeps the upper bound at 0 or more when the slider is longer than the range, since
// std::clamp needs low <= high. With value 95, slider 10 and maximum 100 the result is 90.
int MGRclampBarValue(int value, int slider, int maximum) {
  return std::clamp(value, 0, std::max(0, maximum - slider));
}

MgrBarValues MGRbarValues(int curValue, int curSlider, int curMaximum, int value, int sliderSize,
                          int maximum) {
  // The bar's minimum is 0: it takes no maximum below 1 and no slider
  // below 1 or beyond the maximum, and a value outside [0, maximum -
  // slider] it would clamp with a warning.
  MgrBarValues v;
  // The order matters: the slider is bounded by the new maximum, and the value by both. A negative
  // maximum or slider keeps what the bar has now.
  v.maximum = std::max(1, maximum >= 0 ? maximum : curMaximum);
  v.slider = std::clamp(sliderSize >= 0 ? sliderSize : curSlider, 1, v.maximum);
  v.accepted = value >= 0 && value <= v.maximum - v.slider;
  // A refused value is not clamped itself; the bar's present position is fitted to the new range
  // instead. With a bar at 80, slider 10, a call for value 70 and maximum 50 allows 0..40, so 70
  // is refused and the bar lands on 40.
  v.value = v.accepted ? value : MGRclampBarValue(curValue, v.slider, v.maximum);
  return v;
}

// Positive dx and dy move the contents right and down. The steps must run in list order, because
// each copy works on what the earlier steps left in the window. No movement, or an empty area,
// gives an empty list.
std::vector<MgrScrollStep> MGRscrollSteps(int dx, int dy, int width, int height) {
  std::vector<MgrScrollStep> steps;
  if (width <= 0 || height <= 0) return steps;
  if (std::abs(dy) >= height || std::abs(dx) >= width) {
    // Nothing of the old contents stays in the area.
    steps.push_back({false, 0, 0, width, height, 0, 0});
    return steps;
  }
  // With dy 10 in a 100x50 area, the top 100x40 block is copied to y 10, then the 100x10 strip it
  // uncovered at the top is cleared. Clearing first would wipe rows that still have to be copied.
  if (dy > 0) {
    steps.push_back({true, 0, 0, width, height - dy, 0, dy});
    steps.push_back({false, 0, 0, width, dy, 0, 0});
  }
  // In a diagonal scroll this copy takes the full height, so it also carries along the strip
  // cleared by the vertical step.
  if (dx > 0) {
    steps.push_back({true, 0, 0, width - dx, height, dx, 0});
    steps.push_back({false, 0, 0, dx, height, 0, 0});
  }
  // For dy -10 and height 50 the copy starts at y 10, is 40 rows high and goes to y 0; the clear
  // then covers the 10 rows from y 40.
  if (dy < 0) {
    steps.push_back({true, 0, -dy, width, height + dy, 0, 0});
    steps.push_back({false, 0, height + dy, width, -dy, 0, 0});
  }
  if (dx < 0) {
    steps.push_back({true, -dx, 0, width + dx, height, 0, 0});
    steps.push_back({false, width + dx, 0, -dx, height, 0, 0});
  }
  return steps;
}

//----- construction

namespace {
constexpr int kNameSize = 64;

// Motif sends an action without callbacks of its own to the value-changed list, so each reason is
// registered separately to keep line and page steps distinguishable. Dragging is left out because
// makeBar adds it on request.
const char *const kBarReasons[] = {XmNincrementCallback,     XmNdecrementCallback,
                                   XmNpageIncrementCallback, XmNpageDecrementCallback,
                                   XmNtoTopCallback,         XmNtoBottomCallback,
                                   XmNvalueChangedCallback};
}  // namespace

MgrScrolledWindow::MgrScrolledWindow(Pg *pg)
    : Mgr(pg), hbar(nullptr), vbar(nullptr), workArea(nullptr), acceptedH(0), acceptedV(0),
      canvas(nullptr) {
  for (CallbackSlot &s : slots) s = {nullptr, nullptr};
}

MgrScrolledWindow::MgrScrolledWindow(const char *name, Pg *pg, WObj *parent, int flags)
    : MgrScrolledWindow(pg) {
  Widget on = parentOf(parent);
  // Without a parent widget the object stays usable but empty: the delegated constructor has
  // already set the bars and the canvas to null, and the methods below test for that.
  if (!on) return;
  char wname[kNameSize];
  std::snprintf(wname, sizeof wname, "%s_scrollwin", name ? name : "");
  Widget sw;
  if (flags & SCROLL_AUTOMATIC) {
    sw = XtVaCreateWidget(wname, xmScrolledWindowWidgetClass, on, XmNscrollingPolicy, XmAUTOMATIC,
                          XmNscrollBarDisplayPolicy, XmAS_NEEDED, XmNscrollBarPlacement,
                          XmBOTTOM_RIGHT, XmNvisualPolicy, XmVARIABLE, XmNtopOffset, 0,
                          XmNbottomOffset, 0, nullptr);
    // In automatic mode Motif creates the bars itself. They are fetched so that the value and
    // visibility methods work on them too, but barCb is not attached, so the user's scrolling
    // there is not reported to the pane.
    XtVaGetValues(sw, XmNhorizontalScrollBar, &hbar, XmNverticalScrollBar, &vbar, nullptr);
    if (!(flags & SCROLL_CONTINUOUS)) {
      // This takes away Motif's own drag callback as well, so the contents stop following the
      // slider and move when it is released.
      if (hbar) XtRemoveAllCallbacks(hbar, XmNdragCallback);
      if (vbar) XtRemoveAllCallbacks(vbar, XmNdragCallback);
    }
  } else {
    sw = XtVaCreateWidget(wname, xmScrolledWindowWidgetClass, on, XmNscrollingPolicy,
                          XmAPPLICATION_DEFINED, XmNscrollBarDisplayPolicy, XmSTATIC,
                          XmNvisualPolicy, XmVARIABLE, nullptr);
    if (flags & SCROLL_VERTICAL) vbar = makeBar(sw, name, true, flags);
    if (flags & SCROLL_HORIZONTAL) hbar = makeBar(sw, name, false, flags);
  }
  // There is no work area yet; childAdded supplies it later.
  XmScrolledWindowSetAreas(sw, hbar, vbar, nullptr);
  // XtVaCreateWidget leaves a widget unmanaged, so the bars made here must be managed to appear.
  // Motif's own bars are left to its as-needed display policy.
  if (!(flags & SCROLL_AUTOMATIC)) {
    if (hbar) XtManageChild(hbar);
    if (vbar) XtManageChild(vbar);
  }
  bind(parent, sw);
}

Widget MgrScrolledWindow::makeBar(Widget sw, const char *name, bool vertical, int flags) {
  char bname[kNameSize];
  std::snprintf(bname, sizeof bname, "%s_scrollbar", name ? name : "");
  // The range 0..100 with a slider of 1 is a starting state until setScrollValues gives the real
  // figures.
  Widget bar = XtVaCreateWidget(bname, xmScrollBarWidgetClass, sw, XmNorientation,
                                vertical ? XmVERTICAL : XmHORIZONTAL, XmNminimum, 0, XmNmaximum,
                                100, XmNvalue, 0, XmNsliderSize, 1, XmNincrement, 1,
                                XmNpageIncrement, 1, XmNrepeatDelay, 100, nullptr);
  // barCb casts the closure straight back to this object, so the object has to exist for as long
  // as the bar can fire.
  for (const char *reason : kBarReasons) XtAddCallback(bar, reason, &MgrScrolledWindow::barCb, this);
  if (flags & SCROLL_CONTINUOUS) XtAddCallback(bar, XmNdragCallback, &MgrScrolledWindow::barCb, this);
  return bar;
}

MgrScrolledWindow::~MgrScrolledWindow() {
  delete canvas;
  canvas = nullptr;
  for (CallbackSlot &s : slots) s = {nullptr, nullptr};
}

void MgrScrolledWindow::childAdded(WObj *child) {
  if (!widget) return;
  // The call sets all three areas at once, so both bars are passed again; leaving them out would
  // detach them. A later child replaces an earlier one as work area.
  if (Widget w = announced(child, widget, false)) XmScrolledWindowSetAreas(widget, hbar, vbar, w);
}

void MgrScrolledWindow::setCallback(int index, ScrollFn fn, void *closure) {
  if (index < 0 || index >= 2) return;
  // The pointer is stored under a generic function type and must be cast back to ScrollFn before
  // it is called, as report does with slot 1.
  slots[index] = {reinterpret_cast<void (*)()>(fn), closure};
}

//----- the bars

void MgrScrolledWindow::report(int orientation, int action, int value) {
  // The handler runs before report returns, and barCb relies on this to see whether the value was
  // accepted. Without a handler nothing is accepted.
  if (slots[1].fn)
    reinterpret_cast<ScrollFn>(slots[1].fn)(this, slots[1].closure, orientation, action, value);
}

void MgrScrolledWindow::barCb(Widget bar, XtPointer closure, XtPointer data) {
  auto *s = static_cast<MgrScrolledWindow *>(closure);
  auto *cbs = static_cast<XmScrollBarCallbackStruct *>(data);
  int action = MGRscrollAction(cbs->reason);
  if (action < 0) return;
  // The codes 1 for horizontal and 2 for vertical also fit the bar argument of setScrollValues,
  // which takes an odd number as horizontal.
  int orientation = bar == s->vbar ? 2 : 1;
  // An unanswered drag does not pull the slider back while the user holds it; the acceptance check
  // waits for the value-changed event at release.
  if (action == SCROLL_DRAG) {
    s->report(orientation, action, cbs->value);
    return;
  }
  // This is a reference to the member that setScrollValues writes, so a handler calling it changes
  // what is compared below. From 20, a page step to 30 stays if the handler sets 30; if the
  // handler does nothing, the bar returns to 20.
  int &accepted = orientation == 2 ? s->acceptedV : s->acceptedH;
  int before = accepted;
  s->report(orientation, action, cbs->value);
  // Not accepted: the bar goes back to the pane's value.
  if (accepted != before) return;
  int value = 0, slider = 1, maximum = 100;
  // The bar is read after the report because the handler may have changed its slider or maximum.
  // Setting the value from code does not fire the callbacks again, so there is no loop.
  XtVaGetValues(bar, XmNvalue, &value, XmNsliderSize, &slider, XmNmaximum, &maximum, nullptr);
  int back = MGRclampBarValue(accepted, slider, maximum);
  if (value != back) XtVaSetValues(bar, XmNvalue, back, nullptr);
}

void MgrScrolledWindow::setScrollValues(int bar, int value, int sliderSize, int maximum,
                                        int increment) {
  Widget w = (bar & 1) ? hbar : vbar;
  if (!w) return;
  int curValue = 0, curSlider = 1, curMaximum = 100;
  XtVaGetValues(w, XmNvalue, &curValue, XmNsliderSize, &curSlider, XmNmaximum, &curMaximum, nullptr);
  MgrBarValues v = MGRbarValues(curValue, curSlider, curMaximum, value, sliderSize, maximum);
  // All three in one call: the bar checks them against each other.
  XtVaSetValues(w, XmNmaximum, v.maximum, XmNsliderSize, v.slider, XmNvalue, v.value, nullptr);
  // A refused value leaves the accepted one as it was, even if the bar itself had to move to fit
  // the new range. barCb then still treats the request as not accepted.
  if (v.accepted) ((bar & 1) ? acceptedH : acceptedV) = v.value;
  if (increment >= 0) {
    int step = std::max(1, increment);  // the bar takes no step below 1
    // Line and page steps get the same size, so the pane has to tell them apart by the reported
    // action. A negative increment leaves both alone.
    XtVaSetValues(w, XmNincrement, step, XmNpageIncrement, step, nullptr);
  }
}

void MgrScrolledWindow::getScrollValues(int *hValue, int *vValue, int *hSlider, int *vSlider) {
  // A missing bar reads as value 0 and slider 0, and any of the output pointers may be null.
  int hv = 0, vv = 0, hs = 0, vs = 0;
  if (hbar) XtVaGetValues(hbar, XmNvalue, &hv, XmNsliderSize, &hs, nullptr);
  if (vbar) XtVaGetValues(vbar, XmNvalue, &vv, XmNsliderSize, &vs, nullptr);
  if (hValue) *hValue = hv;
  if (vValue) *vValue = vv;
  if (hSlider) *hSlider = hs;
  if (vSlider) *vSlider = vs;
}

int MgrScrolledWindow::getScrollValue(int bar) {
  Widget w = (bar & 1) ? hbar : vbar;
  int value = 0;
  if (w) XtVaGetValues(w, XmNvalue, &value, nullptr);
  return value;
}

void MgrScrolledWindow::showScrollBar(int bar) {
  Widget w = (bar & 1) ? hbar : vbar;
  if (w) XtManageChild(w);
}

void MgrScrolledWindow::hideScrollBar(int bar) {
  Widget w = (bar & 1) ? hbar : vbar;
  // The pointer is kept, so showScrollBar can bring the bar back.
  if (w) XtUnmanageChild(w);
}

void MgrScrolledWindow::removeScrollBars() {
  if (hbar) XtUnmanageChild(hbar);
  if (vbar) XtUnmanageChild(vbar);
  // The widgets are unmanaged, not destroyed, but with the pointers gone, showing a bar or setting
  // its values does nothing from here on.
  hbar = vbar = nullptr;
}

// These eight go straight to the handler, so they work without a bar and nothing is put back
// afterwards. The value 0 is a filler: the handler must go by the action.
void MgrScrolledWindow::pageUp() { report(2, SCROLL_PAGE_BACK, 0); }
void MgrScrolledWindow::pageDown() { report(2, SCROLL_PAGE_FORWARD, 0); }
void MgrScrolledWindow::lineUp() { report(2, SCROLL_LINE_BACK, 0); }
void MgrScrolledWindow::lineDown() { report(2, SCROLL_LINE_FORWARD, 0); }
void MgrScrolledWindow::pageLeft() { report(1, SCROLL_PAGE_BACK, 0); }
void MgrScrolledWindow::pageRight() { report(1, SCROLL_PAGE_FORWARD, 0); }
void MgrScrolledWindow::lineLeft() { report(1, SCROLL_LINE_BACK, 0); }
void MgrScrolledWindow::lineRight() { report(1, SCROLL_LINE_FORWARD, 0); }

//----- the drawing canvas

MgrCanvas *MgrScrolledWindow::getDrawCanvas(const char *name) {
  // The canvas is made on first use. Later calls return the same one and ignore the name.
  if (canvas || !widget) return canvas;
  char cname[kNameSize];
  if (name) {
    std::snprintf(cname, sizeof cname, "%s", name);
  } else {
    char base[kNameSize];
    std::snprintf(base, sizeof base, "%s", XtName(widget));
    // The base name ends at the first underscore: "log_scrollwin" becomes "log" and the canvas
    // "log_draw".
    if (char *cut = std::strchr(base, '_')) *cut = '\0';
    // At most 58 characters, plus the five of "_draw" and the terminator, fill the 64 bytes
    // exactly, so the suffix is not cut off.
    std::snprintf(cname, sizeof cname, "%.58s_draw", base);
  }
  canvas = new MgrCanvas(cname, app, this);
  canvas->manage();
  // The canvas is deleted by this object's destructor, so it must not also be deleted along with
  // its widget.
  canvas->setDeleteWithWidget(false);
  return canvas;
}

void MgrScrolledWindow::scrollCanvas(int dx, int dy, int width, int height) {
  MgrCanvas *c = getDrawCanvas(nullptr);
  // Before realization the widget has no X window to copy within or clear.
  if (!c || !c->widget || !XtIsRealized(c->widget)) return;
  Display *dpy = XtDisplay(c->widget);
  Window win = XtWindow(c->widget);
  for (const MgrScrollStep &s : MGRscrollSteps(dx, dy, width, height)) {
    if (s.copy)
      XCopyArea(dpy, win, win, app->gc, s.x, s.y, static_cast<unsigned>(s.width),
                static_cast<unsigned>(s.height), s.toX, s.toY);
    else
      XClearArea(dpy, win, s.x, s.y, static_cast<unsigned>(s.width),
                 static_cast<unsigned>(s.height), False);
  }
}

void MgrScrolledWindow::setCanvasCallback(int kind, CanvasFn fn, void *closure) {
  // This and the canvas methods below create the canvas if it does not exist yet, and do nothing
  // when there is no window to hold it.
  if (MgrCanvas *c = getDrawCanvas(nullptr)) c->setCallback(kind, fn, closure);
}

void MgrScrolledWindow::removeCanvasCallback(int kind) {
  if (MgrCanvas *c = getDrawCanvas(nullptr)) c->removeCallback(kind);
}

void MgrScrolledWindow::setCanvasBackground(const char *colour) {
  if (MgrCanvas *c = getDrawCanvas(nullptr)) c->setBackgroundByName(colour);
}

void MgrScrolledWindow::setCanvasSize(int width, int height) {
  if (MgrCanvas *c = getDrawCanvas(nullptr)) c->setSize(width, height);
}

void MgrScrolledWindow::showBusyCursor() { setCursor("watch"); }

void MgrScrolledWindow::clearCursor() { setCursor(nullptr); }

void MgrScrolledWindow::setCursor(const char *name) {
  // The qualified call runs the WObj version directly, whatever MgrCanvas may define under the
  // same name.
  if (MgrCanvas *c = getDrawCanvas(nullptr)) c->WObj::setCursor(name);
}

int MgrScrolledWindow::pollCanvasPointer(CanvasEvent *event) {
  MgrCanvas *c = getDrawCanvas(nullptr);
  return c ? c->pollPointer(event) : 0;
}

void MgrScrolledWindow::getCanvasGeometry(MgrCanvas **out, int *x, int *y, int *width,
                                          int *height) {
  MgrCanvas *c = getDrawCanvas(nullptr);
  // Xt writes these resources through the pointer at their own size, so the variables must be
  // Dimension and are widened to int afterwards.
  Dimension w = 0, h = 0;
  if (c && c->widget) XtVaGetValues(c->widget, XmNwidth, &w, XmNheight, &h, nullptr);
  if (out) *out = c;
  if (x) *x = 0;
  if (y) *y = 0;
  if (width) *width = w;
  if (height) *height = h;
}
