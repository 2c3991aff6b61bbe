/*
** mgr_paned.cpp
** The paned window: panes laid out here along one axis of a bulletin
** board, sashes drawn in the gaps between them and dragged as XOR lines
** while the pointer is polled.
*/
#include <X11/IntrinsicP.h>
#include <Xm/BulletinB.h>
#include <Xm/Xm.h>

#include <algorithm>

#include "mgr.h"

namespace {
constexpr int kSmallest = 50;  // a pane shrunk for a mapped one keeps this much
constexpr unsigned kAnyButton = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;
}  // namespace

//----- display-free arithmetic

void MGRpaneLayout(const MgrBoard &board, std::vector<MgrPane> &panes, int mapped) {
  // Works in two steps: a newly mapped pane may first take room from another, then the managed
  // panes are placed in order, with marginAlong before each and after the last. Here "along" is
  // the axis the panes follow one another on.
  int n = static_cast<int>(panes.size());
  if (mapped >= 0 && mapped < n && panes[mapped].managed) {
    // A pane that does not fit beside the others takes room from the
    // first other one.
    int sum = 0;
    for (const MgrPane &p : panes)
      if (p.managed) sum += p.along + p.margin;
    int other = -1;
    for (int i = 0; i < n && other < 0; ++i)
      if (i != mapped && panes[i].managed) other = i;
    // The longer of the two gives up the length of the shorter but keeps kSmallest; at equal
    // lengths the first is halved. On a board of 400 without margins, panes of 300 and 200 become
    // 100 and 200, and the last is stretched to 300 below.
    if (sum > board.along && other >= 0) {
      MgrPane &a = panes[std::min(other, mapped)];
      MgrPane &b = panes[std::max(other, mapped)];
      if (a.along > b.along) a.along = std::max(kSmallest, a.along - b.along);
      else if (b.along > a.along) b.along = std::max(kSmallest, b.along - a.along);
      else a.along = std::max(kSmallest, a.along / 2);
    }
  }
  int position = 0;
  MgrPane *last = nullptr;
  for (MgrPane &p : panes) {
    if (!p.managed) continue;
    position += board.marginAlong;
    // Each pane is cut to what is left of the board. With a board of 200, a margin of 10 and two
    // panes of 60, the positions are 10 and 80, and the last pane then grows to 110 so that it
    // ends at 190. On a very small board the length can fall below 1; place() raises it.
    p.along = std::min(p.along, board.along - board.marginAlong - position);
    p.across = board.across - 2 * board.marginAcross;
    p.position = position;
    p.offset = board.marginAcross;
    position += p.along;
    last = &p;
  }
  if (last && last->position + last->along < board.along - board.marginAlong)
    last->along = board.along - board.marginAlong - last->position;
}

// Succeeds only when c lies in a gap between two managed panes; inside a pane or in the outer
// margins it gives false and leaves sash alone. The panes must be in order of position, since it
// takes the last one ending before c and the first one starting after it.
bool MGRfindSash(const std::vector<MgrPane> &panes, int c, MgrSash *sash) {
  int before = -1, after = -1;
  int n = static_cast<int>(panes.size());
  for (int i = 0; i < n; ++i) {
    const MgrPane &p = panes[i];
    if (!p.managed) continue;
    if (c >= p.position && c < p.position + p.along) return false;  // inside a pane
    if (p.position + p.along <= c) before = i;
    else if (p.position > c && after < 0) after = i;
  }
  if (before < 0 || after < 0) return false;
  const MgrPane &b = panes[before];
  const MgrPane &a = panes[after];
  // The limits say how far the sash may move from where it is now. A minimum or maximum not above
  // 0 sets no bound. With 100 before, 80 after, both minimums 50 and no maximum, lower is -50 and
  // upper drops from 80 to 30.
  int lower = (b.minimum > 0 ? b.minimum : 0) - b.along;
  int upper = b.maximum > 0 ? b.maximum - b.along : a.along;
  if (a.maximum > 0 && a.along - lower > a.maximum) lower = a.along - a.maximum;
  if (a.minimum > 0 && a.along - upper < a.minimum) upper = a.along - a.minimum;
  if (sash) *sash = {before, after, lower, upper};
  return true;
}

std::vector<int> MGRsashLines(const std::vector<MgrPane> &panes) {
  std::vector<int> lines;
  const MgrPane *previous = nullptr;
  for (const MgrPane &p : panes) {
    if (!p.managed) continue;
    // The line runs midway through the gap: between a pane ending at 70 and one starting at 80 it
    // is 75.
    if (previous) lines.push_back((previous->position + previous->along + p.position) / 2);
    previous = &p;
  }
  return lines;
}

//----- the board

namespace {

struct Geometry {
  MgrBoard board;
  std::vector<MgrPane> panes;
};

// The board and the panes as they stand now.
Geometry measure(Widget board, const std::vector<PaneRecord> &records, bool vertical) {
  Geometry g;
  Dimension width = 0, height = 0, marginWidth = 0, marginHeight = 0;
  XtVaGetValues(board, XmNwidth, &width, XmNheight, &height, XmNmarginWidth, &marginWidth,
                XmNmarginHeight, &marginHeight, nullptr);
  g.board = vertical ? MgrBoard{height, marginHeight, width, marginWidth}
                     : MgrBoard{width, marginWidth, height, marginHeight};
  // One pane is made for each record, even where the widget is gone, because layout() and drag()
  // use the same index in both lists.
  for (const PaneRecord &r : records) {
    MgrPane p{};
    p.minimum = r.minimum;
    p.maximum = r.maximum;
    p.managed = r.widget && XtIsManaged(r.widget);
    if (r.widget) {
      Position x = 0, y = 0;
      Dimension w = 0, h = 0, mw = 0, mh = 0;
      XtVaGetValues(r.widget, XmNx, &x, XmNy, &y, XmNwidth, &w, XmNheight, &h, nullptr);
      // Not every pane has margins: those without keep 0.
      XtVaGetValues(r.widget, XmNmarginWidth, &mw, XmNmarginHeight, &mh, nullptr);
      p.along = vertical ? h : w;
      p.across = vertical ? w : h;
      p.position = vertical ? y : x;
      p.offset = vertical ? x : y;
      p.margin = vertical ? mh : mw;
    }
    g.panes.push_back(p);
  }
  return g;
}

void place(Widget w, const MgrPane &p, bool vertical) {
  // X allows no window of zero size, and a negative value would wrap to a huge one in the unsigned
  // Dimension.
  auto size = [](int v) { return static_cast<Dimension>(std::max(1, v)); };
  Dimension border = 0;
  XtVaGetValues(w, XmNborderWidth, &border, nullptr);
  if (vertical)
    XtConfigureWidget(w, static_cast<Position>(p.offset), static_cast<Position>(p.position),
                      size(p.across), size(p.along), border);
  else
    XtConfigureWidget(w, static_cast<Position>(p.position), static_cast<Position>(p.offset),
                      size(p.along), size(p.across), border);
}

}  // namespace

MgrPanedWindow::MgrPanedWindow(const char *name, Pg *pg, WObj *parent, int o)
    : Mgr(pg), orientation(o == PANED_VERTICAL ? PANED_VERTICAL : PANED_HORIZONTAL) {
  Widget on = parentOf(parent);
  if (!on) return;
  Widget w = XtVaCreateWidget(name, xmBulletinBoardWidgetClass, on, XmNresizePolicy, XmRESIZE_ANY,
                              nullptr);
  XtAddEventHandler(w, ButtonPressMask | ExposureMask | StructureNotifyMask, False,
                    &MgrPanedWindow::boardEh, this);
  bind(parent, w);
}

MgrPanedWindow::~MgrPanedWindow() {
  // The handlers and the destroy callback carry this, so they come off before the base destructor
  // starts destroying the board. Records whose widget has already gone are skipped.
  for (PaneRecord &r : panes) {
    if (!r.widget) continue;
    XtRemoveEventHandler(r.widget, StructureNotifyMask, False, &MgrPanedWindow::paneEh, this);
    XtRemoveCallback(r.widget, XmNdestroyCallback, &MgrPanedWindow::paneDestroyed, this);
  }
  if (widget)
    XtRemoveEventHandler(widget, ButtonPressMask | ExposureMask | StructureNotifyMask, False,
                         &MgrPanedWindow::boardEh, this);
  panes.clear();
}

void MgrPanedWindow::childAdded(WObj *child) {
  if (!widget) return;
  Widget w = announced(child, widget, false);
  if (!w) return;
  // A new pane starts with a minimum of 50 and, through -1, no maximum.
  panes.push_back({w, 50, -1});
  XtAddEventHandler(w, StructureNotifyMask, False, &MgrPanedWindow::paneEh, this);
  XtAddCallback(w, XmNdestroyCallback, &MgrPanedWindow::paneDestroyed, this);
}

// The result points into the vector, so it is good only until another pane is added.
PaneRecord *MgrPanedWindow::record(WObj *child) {
  if (!child || !child->widget) return nullptr;
  for (PaneRecord &r : panes)
    if (r.widget == child->widget) return &r;
  return nullptr;
}

// No layout follows: the limits come into play when a sash is dragged.
void MgrPanedWindow::setPaneMinimum(WObj *child, int size) {
  if (PaneRecord *r = record(child)) r->minimum = size;
}

void MgrPanedWindow::setPaneMaximum(WObj *child, int size) {
  if (PaneRecord *r = record(child)) r->maximum = size;
}

void MgrPanedWindow::layout(Widget mapped) {
  if (!widget) return;
  bool vertical = orientation == PANED_VERTICAL;
  Geometry g = measure(widget, panes, vertical);
  int index = -1;
  for (size_t i = 0; i < panes.size(); ++i)
    if (mapped && panes[i].widget == mapped) index = static_cast<int>(i);
  MGRpaneLayout(g.board, g.panes, index);
  for (size_t i = 0; i < panes.size(); ++i)
    if (g.panes[i].managed) place(panes[i].widget, g.panes[i], vertical);
  // Remembered so that boardEh can tell a change of size from a mere move, which needs no new
  // layout.
  boardAlong_ = g.board.along;
  boardAcross_ = g.board.across;
  clear();
}

void MgrPanedWindow::clear() {
  // Zero width and height reach to the far edges, and True asks for Expose events, on which
  // boardEh draws the sashes.
  if (widget && XtIsRealized(widget)) XClearArea(XtDisplay(widget), XtWindow(widget), 0, 0, 0, 0, True);
}

void MgrPanedWindow::drawSashes() {
  if (!widget || !XtIsRealized(widget)) return;
  bool vertical = orientation == PANED_VERTICAL;
  Geometry g = measure(widget, panes, vertical);
  Display *dpy = XtDisplay(widget);
  Window win = XtWindow(widget);
  int screen = DefaultScreen(dpy);
  XSetFunction(dpy, app->gc, GXcopy);
  int across = g.board.across;
  for (int mid : MGRsashLines(g.panes)) {
    for (int k = 0; k < 2; ++k) {
      // A middle of 75 gives a black line at 74 and a white one at 75.
      int at = mid - 1 + k;
      XSetForeground(dpy, app->gc, k == 0 ? BlackPixel(dpy, screen) : WhitePixel(dpy, screen));
      if (vertical) XDrawLine(dpy, win, app->gc, 0, at, across, at);
      else XDrawLine(dpy, win, app->gc, at, 0, at, across);
    }
  }
}

// Holds control until the buttons are released, asking the server for the pointer on each turn. No
// events are dispatched meanwhile, so nothing else is repainted or laid out during the drag.
void MgrPanedWindow::drag(int pressAlong) {
  bool vertical = orientation == PANED_VERTICAL;
  Geometry g = measure(widget, panes, vertical);
  MgrSash sash;
  if (!MGRfindSash(g.panes, pressAlong, &sash)) return;
  Display *dpy = XtDisplay(widget);
  Window win = XtWindow(widget);
  GC gc = app->gc;
  XGCValues saved;
  XGetGCValues(dpy, gc, GCFunction | GCForeground | GCSubwindowMode, &saved);

  WObj::setCursor("diamond_cross");
  // Under XOR, drawing a line a second time restores what was there, so line() both shows and
  // erases. IncludeInferiors lets it run across the pane windows as well.
  XSetFunction(dpy, gc, GXxor);
  XSetForeground(dpy, gc, 1);
  XSetSubwindowMode(dpy, gc, IncludeInferiors);
  int across = g.board.across;
  auto line = [&](int at) {
    if (vertical) XDrawLine(dpy, win, gc, 0, at, across, at);
    else XDrawLine(dpy, win, gc, at, 0, at, across);
  };
  // d is the offset of the line now on screen. Each move erases that line before drawing the next,
  // so one line at a time is left showing.
  int d = 0;
  line(pressAlong);
  for (;;) {
    Window r, c;
    int rx, ry, wx, wy;
    unsigned state = 0;
    if (!XQueryPointer(dpy, win, &r, &c, &rx, &ry, &wx, &wy, &state)) break;
    if (!(state & kAnyButton)) break;
    int now = std::clamp((vertical ? wy : wx) - pressAlong, sash.lower, sash.upper);
    if (now != d) {
      line(pressAlong + d);
      line(pressAlong + now);
      d = now;
    }
  }
  WObj::setCursor(nullptr);
  // This erases the last line and must come while the context is still in XOR mode.
  line(pressAlong + d);
  // The context is shared: it goes back as it was found, in copy mode
  // clipped by children.
  XSetFunction(dpy, gc, GXcopy);
  XSetSubwindowMode(dpy, gc, ClipByChildren);
  XSetForeground(dpy, gc, saved.foreground);
  if (d != 0) {
    // What one pane gains the other loses, so the gap keeps its width. With d at 30, lengths of
    // 100 and 80 become 130 and 50, and the second pane starts 30 further on.
    MgrPane &before = g.panes[sash.before];
    MgrPane &after = g.panes[sash.after];
    after.position += d;
    after.along -= d;
    before.along += d;
    place(panes[sash.before].widget, before, vertical);
    place(panes[sash.after].widget, after, vertical);
    clear();
  }
  XFlush(dpy);
}

void MgrPanedWindow::setOrientation(int o) {
  if (!widget || o == orientation) return;
  orientation = o == PANED_VERTICAL ? PANED_VERTICAL : PANED_HORIZONTAL;
  bool vertical = orientation == PANED_VERTICAL;
  for (PaneRecord &r : panes) {
    if (!r.widget) continue;
    Dimension w = 0, h = 0;
    XtVaGetValues(r.widget, XmNwidth, &w, XmNheight, &h, nullptr);
    // Width and height are swapped and halved: a pane of 200x100 turned vertical becomes 50x100.
    // layout() then fits the managed ones to the board.
    int along = vertical ? w / 2 : h / 2;
    int across = vertical ? h / 2 : w / 2;
    Dimension nw = static_cast<Dimension>(std::max(1, vertical ? across : along));
    Dimension nh = static_cast<Dimension>(std::max(1, vertical ? along : across));
    XtVaSetValues(r.widget, XmNwidth, nw, XmNheight, nh, nullptr);
  }
  layout(nullptr);
}

void MgrPanedWindow::boardEh(Widget w, XtPointer closure, XEvent *event, Boolean *) {
  auto *p = static_cast<MgrPanedWindow *>(closure);
  switch (event->type) {
    case Expose:
      // Waits for the last exposure of a series, so the sashes are drawn once.
      if (event->xexpose.count == 0) p->drawSashes();
      break;
    case ConfigureNotify: {
      bool vertical = p->orientation == PANED_VERTICAL;
      int along = vertical ? event->xconfigure.height : event->xconfigure.width;
      int across = vertical ? event->xconfigure.width : event->xconfigure.height;
      if (along != p->boardAlong_ || across != p->boardAcross_) p->layout(nullptr);
      break;
    }
    case ButtonPress:
      if (event->xbutton.window == XtWindow(w)) {
        bool vertical = p->orientation == PANED_VERTICAL;
        p->drag(vertical ? event->xbutton.y : event->xbutton.x);
      }
      break;
    default:
      break;
  }
}

void MgrPanedWindow::paneEh(Widget w, XtPointer closure, XEvent *event, Boolean *) {
  auto *p = static_cast<MgrPanedWindow *>(closure);
  // A mapped pane is named to layout() so that it can claim room; after an unmapping the others
  // are just laid out again.
  if (event->type == MapNotify) p->layout(w);
  else if (event->type == UnmapNotify) p->layout(nullptr);
}

void MgrPanedWindow::paneDestroyed(Widget w, XtPointer closure, XtPointer) {
  auto *p = static_cast<MgrPanedWindow *>(closure);
  // The record stays with a null widget instead of being erased. measure() then counts it as
  // unmanaged, and the indexes of the other panes do not shift.
  for (PaneRecord &r : p->panes)
    if (r.widget == w) r.widget = nullptr;
}
