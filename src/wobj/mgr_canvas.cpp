/*
** mgr_canvas.cpp
** The manager base and the drawing canvas: the drawing area's callbacks
** and the added handlers, all turned into CanvasEvent records.
*/
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <Xm/DrawingA.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstring>

#include "mgr.h"

//----- the manager base

Mgr::~Mgr() {
  // Derived destructors have already run by now, with the widget still bound, which is what lets
  // MgrCanvas, MgrSelectionBox and MgrPanedWindow take their handlers off it first.
  if (widget) {
    Widget w = widget;
    setDeleteWithWidget(false);
    XtDestroyWidget(w);
  }
  widget = container = nullptr;
}

void Mgr::bind(WObj *parent, Widget w) {
  // The widget is bound first so that the parent sees it in childAdded.
  setWidget(w);
  if (parent) parent->childAdded(this);
}

// Finds the widget a parent's childAdded should act on: the child's container if preferred and
// set, else its own widget, else the last entry in the parent widget's child list. With three
// children that is children[2]; with none the answer is null. The list belongs to Xt and must not
// be freed.
Widget Mgr::announced(WObj *child, Widget parent, bool preferContainer) {
  if (!child) return nullptr;
  Widget w = preferContainer && child->container ? child->container : child->widget;
  if (w || !parent || !XtIsComposite(parent)) return w;
  WidgetList children = nullptr;
  Cardinal n = 0;
  XtVaGetValues(parent, XmNchildren, &children, XmNnumChildren, &n, nullptr);
  return n ? children[n - 1] : nullptr;
}

void Mgr::setBorderWidth(int pixels) {
  if (widget) XtVaSetValues(widget, XmNborderWidth, static_cast<Dimension>(pixels), nullptr);
}

void Mgr::setHelpWidget(WObj *child) {
  if (widget && child && child->widget)
    XtVaSetValues(widget, XmNmenuHelpWidget, child->widget, nullptr);
}

void Mgr::remanage() {
  // Unmanaging and managing again makes the parent widget redo its geometry. A widget that was not
  // managed stays that way, so nothing hidden appears by accident.
  if (widget && XtIsManaged(widget)) {
    XtUnmanageChild(widget);
    XtManageChild(widget);
  }
}

bool Mgr::isManaged() { return widget && XtIsManaged(widget); }

void Mgr::takeFocus() {
  if (!widget) return;
  // The search climbs to the nearest enclosing shell. XtSetKeyboardFocus on it then sends key
  // events arriving within that shell to this widget.
  Widget shell = XtParent(widget);
  while (shell && !XtIsShell(shell)) shell = XtParent(shell);
  if (shell) XtSetKeyboardFocus(shell, widget);
}

//----- display-free translation

int MGRnavigationCode(KeySym sym) {
  // The function keys listed here share their keysym values with names between XK_R7 and XK_R15,
  // so a keypad reporting those gets the same codes. The -1 tells translateInput to deliver text
  // instead.
  switch (sym) {
    case XK_Up: return 0;
    case XK_Down: return 1;
    case XK_Right: case XK_F32: return 2;
    case XK_Left: case XK_F30: return 3;
    case XK_Prior: case XK_F29: return 4;
    case XK_Next: case XK_F35: return 5;
    case XK_Home: case XK_F27: return 6;
    case XK_End: case XK_F33: return 7;
    default: return -1;
  }
}

int MGRmodifiers(unsigned state) {
  int m = 0;
  if (state & ControlMask) m |= CANVAS_MOD_CONTROL;
  if (state & ShiftMask) m |= CANVAS_MOD_SHIFT;
  return m;
}

// A button above 0 is the one pressed or released; 0 means motion, where the held buttons come
// from the state. Bit n stands for button n, so button 2 gives 4 with multiMouse on. With it off,
// a button reads as kAny, bits 1 and 3 together, which is 10. The bound of 31 keeps the shift
// inside a positive int.
int MGRbuttonMask(bool multiMouse, unsigned button, unsigned state) {
  constexpr int kAny = (1 << 1) | (1 << 3);
  if (button > 0) return multiMouse ? (button < 31 ? 1 << button : 0) : kAny;
  int held = 0;
  if (state & Button1Mask) held |= 1 << 1;
  if (state & Button2Mask) held |= 1 << 2;
  if (state & Button3Mask) held |= 1 << 3;
  // Buttons 4 and 5 count as held but have no bit of their own: a drag with button 4 alone gives 0
  // with multiMouse on and 10 with it off.
  bool any = (state & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask)) != 0;
  if (!any) return 0;
  return multiMouse ? held : kAny;
}

bool MgrClickClock::press(uint32_t time) {
  // Server time wraps at 32 bits: the difference is taken unsigned.
  bool dbl = seen_ && static_cast<uint32_t>(time - last_) < kDoubleClickMs;
  // Each press becomes the reference for the next, so of three quick presses the second and the
  // third both count as double. seen_ keeps a first press from being compared with a time that was
  // never recorded.
  seen_ = true;
  last_ = time;
  return dbl;
}

void MGRmergeArea(CanvasEvent *e, int x, int y, int width, int height) {
  // The far edges are taken before x and y change, since they need the old origin. Merging 20x20
  // at (10,10) with 10x10 at (25,5) gives edges 35 and 30, then origin (10,5) and size 25x25.
  int right = std::max(e->x + e->width, x + width);
  int bottom = std::max(e->y + e->height, y + height);
  e->x = std::min(e->x, x);
  e->y = std::min(e->y, y);
  e->width = right - e->x;
  e->height = bottom - e->y;
}

//----- the canvas

namespace {

// One clock and one reading of the preference for the whole process.
MgrClickClock clickClock;
// -1 means not read yet. After the first use it holds 0 or 1, so a later change of the resource
// has no effect on the running process.
int multiMouse = -1;

bool multiMouseOn(Pg *app) {
  if (multiMouse < 0) multiMouse = app->getResourceInt("multiMouse", nullptr) > 0 ? 1 : 0;
  return multiMouse > 0;
}

// Fields a translator does not set arrive as zero, and text as null. The memset relies on
// CanvasEvent staying a plain struct.
CanvasEvent blank(int kind) {
  CanvasEvent e;
  std::memset(&e, 0, sizeof e);
  e.kind = kind;
  return e;
}

}  // namespace

MgrCanvas::MgrCanvas(const char *name, Pg *pg, WObj *parent) : Mgr(pg) {
  for (CallbackSlot &s : slots) s = {nullptr, nullptr};
  Widget on = parentOf(parent);
  if (!on) return;
  Widget w = XtVaCreateWidget(name, xmDrawingAreaWidgetClass, on, XmNresizePolicy, XmRESIZE_NONE,
                              nullptr);
  XtAddEventHandler(w, FocusChangeMask, False, &MgrCanvas::focusEh, this);
  bind(parent, w);
  paintBorder(false);
}

MgrCanvas::~MgrCanvas() {
  // The handlers carry this as their closure, and XtDestroyWidget may postpone the real
  // destruction when called during event dispatch. Taking them off here keeps a late event from
  // reaching a deleted object.
  for (int kind = 0; kind < 5; ++kind) {
    slots[kind] = {nullptr, nullptr};
    unhook(kind);
  }
  if (widget) XtRemoveEventHandler(widget, FocusChangeMask, False, &MgrCanvas::focusEh, this);
}

void MgrCanvas::setResizable(bool on) {
  if (widget) XtVaSetValues(widget, XmNresizePolicy, on ? XmRESIZE_ANY : XmRESIZE_NONE, nullptr);
}

void MgrCanvas::setCallback(int kind, CanvasFn fn, void *closure) {
  if (kind < 0 || kind >= 5) return;
  // The function is kept under a generic pointer type and cast back to CanvasFn in deliver before
  // the call. Setting a kind again replaces the slot only, because hook() sees it is already
  // installed.
  slots[kind] = {reinterpret_cast<void (*)()>(fn), closure};
  hook(kind);
}

void MgrCanvas::removeCallback(int kind) {
  if (kind < 0 || kind >= 5) return;
  slots[kind] = {nullptr, nullptr};
  unhook(kind);
}

void MgrCanvas::hook(int kind) {
  if (!widget || hooked_[kind]) return;
  hooked_[kind] = true;
  switch (kind) {
    case CANVAS_SLOT_RESIZE:
      XtAddCallback(widget, XmNresizeCallback, &MgrCanvas::resizeCb, this);
      break;
    case CANVAS_SLOT_EXPOSE:
      XtAddCallback(widget, XmNexposeCallback, &MgrCanvas::exposeCb, this);
      // GraphicsExpose has no event mask of its own and comes with the nonmaskable events, hence
      // NoEventMask with True. Others of that group arrive too, and graphicsExposeEh drops them.
      XtAddEventHandler(widget, NoEventMask, True, &MgrCanvas::graphicsExposeEh, this);
      break;
    case CANVAS_SLOT_MOTION:
      // With hints the server sends one motion event and may then stay quiet until the pointer is
      // queried, which queryPosition does.
      XtAddEventHandler(widget, PointerMotionMask | PointerMotionHintMask, False,
                        &MgrCanvas::motionEh, this);
      break;
    default:  // button and key share the input hooks
      if (!inputHooked_) {
        XtAddCallback(widget, XmNinputCallback, &MgrCanvas::inputCb, this);
        XtAddEventHandler(widget, ButtonMotionMask, False, &MgrCanvas::buttonMotionEh, this);
        inputHooked_ = true;
      }
      break;
  }
}

void MgrCanvas::unhook(int kind) {
  if (!widget || !hooked_[kind]) return;
  // Cleared before the switch, because the default case tests these flags. With button and key
  // both set, removing key leaves the shared hooks in place for button; removing button next takes
  // them off.
  hooked_[kind] = false;
  switch (kind) {
    case CANVAS_SLOT_RESIZE:
      XtRemoveCallback(widget, XmNresizeCallback, &MgrCanvas::resizeCb, this);
      break;
    case CANVAS_SLOT_EXPOSE:
      XtRemoveCallback(widget, XmNexposeCallback, &MgrCanvas::exposeCb, this);
      XtRemoveEventHandler(widget, NoEventMask, True, &MgrCanvas::graphicsExposeEh, this);
      break;
    case CANVAS_SLOT_MOTION:
      XtRemoveEventHandler(widget, PointerMotionMask | PointerMotionHintMask, False,
                           &MgrCanvas::motionEh, this);
      break;
    default:
      if (inputHooked_ && !hooked_[CANVAS_SLOT_BUTTON] && !hooked_[CANVAS_SLOT_KEY]) {
        XtRemoveCallback(widget, XmNinputCallback, &MgrCanvas::inputCb, this);
        XtRemoveEventHandler(widget, ButtonMotionMask, False, &MgrCanvas::buttonMotionEh, this);
        inputHooked_ = false;
      }
      break;
  }
}

void MgrCanvas::deliver(int slot, CanvasEvent *event) {
  if (slot < 0 || slot >= 5 || !slots[slot].fn) return;
  reinterpret_cast<CanvasFn>(slots[slot].fn)(this, slots[slot].closure, event);
}

void MgrCanvas::setBackgroundByName(const char *colour) {
  if (!widget || !colour) return;
  Display *dpy = XtDisplay(widget);
  int screen = DefaultScreen(dpy);
  Colormap map = DefaultColormap(dpy, screen);
  XColor c;
  if (!XParseColor(dpy, map, colour, &c) || !XAllocColor(dpy, map, &c)) return;
  XtVaSetValues(widget, XmNbackground, c.pixel, nullptr);
}

// The caller fills in buttons to say which ones matter. The result is 1 while at least one of them
// is held, and x and y are then set. A mask of 10 accepts button 1 or 3; a mask of 0 gives 0.
// Modifier bits are added to those already in the event.
int MgrCanvas::pollPointer(CanvasEvent *event) {
  if (!widget || !XtIsRealized(widget) || !event) return 0;
  Window rootReturn, child;
  int rx, ry, wx, wy;
  unsigned state = 0;
  if (!XQueryPointer(XtDisplay(widget), XtWindow(widget), &rootReturn, &child, &rx, &ry, &wx, &wy,
                     &state))
    return 0;
  unsigned wanted = 0;
  if (event->buttons & (1 << 1)) wanted |= Button1Mask;
  if (event->buttons & (1 << 2)) wanted |= Button2Mask;
  if (event->buttons & (1 << 3)) wanted |= Button3Mask;
  if (!(state & wanted)) return 0;
  event->x = wx;
  event->y = wy;
  event->modifiers |= MGRmodifiers(state);
  return 1;
}

void MgrCanvas::queryPosition(CanvasEvent *e) {
  // A hint says only that the pointer moved: ask where it is now.
  Window r, c;
  int rx, ry, wx, wy;
  unsigned state;
  // The query also lets the server send the next hint. It fails when the pointer is on another
  // screen, and the event then keeps its own coordinates.
  if (XQueryPointer(XtDisplay(widget), XtWindow(widget), &r, &c, &rx, &ry, &wx, &wy, &state)) {
    e->x = wx;
    e->y = wy;
  }
}

void MgrCanvas::paintBorder(bool focused) {
  if (!widget) return;
  Pixel pixel = 0;
  if (focused) pixel = BlackPixel(XtDisplay(widget), DefaultScreen(XtDisplay(widget)));
  else XtVaGetValues(widget, XmNbackground, &pixel, nullptr);
  XtVaSetValues(widget, XmNborderColor, pixel, nullptr);
}

//----- translation

void MgrCanvas::translateExpose(XEvent *xe) {
  CanvasEvent e = blank(CANVAS_EXPOSE);
  const XExposeEvent &x = xe->xexpose;
  e.x = x.x, e.y = x.y, e.width = x.width, e.height = x.height, e.count = x.count;
  // The count says how many exposures of the series are still to come, so only the last one
  // collects the queue. Events taken off it here are not dispatched by Xt again.
  if (x.count == 0) {
    // A burst already queued is repainted once, over its bounding box.
    XEvent next;
    while (XCheckTypedWindowEvent(x.display, x.window, Expose, &next))
      MGRmergeArea(&e, next.xexpose.x, next.xexpose.y, next.xexpose.width, next.xexpose.height);
  }
  deliver(CANVAS_SLOT_EXPOSE, &e);
}

void MgrCanvas::translateInput(XEvent *xe) {
  switch (xe->type) {
    case KeyPress: {
      CanvasEvent e = blank(CANVAS_KEY);
      e.x = xe->xkey.x, e.y = xe->xkey.y, e.time = static_cast<uint32_t>(xe->xkey.time);
      char buffer[64];
      KeySym sym = NoSymbol;
      int n = XLookupString(&xe->xkey, buffer, sizeof buffer, &sym, nullptr);
      e.code = MGRnavigationCode(sym);
      if (e.code == -1) {
        // XLookupString does not terminate its result, so one byte is taken, and only if there is
        // one; a bare modifier key gives an empty text. keyText_ is a member, overwritten by the
        // next such key.
        keyText_[0] = n > 0 ? buffer[0] : '\0';
        keyText_[1] = '\0';
        e.text = keyText_;
      }
      deliver(CANVAS_SLOT_KEY, &e);
      break;
    }
    case ButtonPress:
    case ButtonRelease: {
      CanvasEvent e = blank(CANVAS_BUTTON);
      const XButtonEvent &b = xe->xbutton;
      e.x = b.x, e.y = b.y, e.time = static_cast<uint32_t>(b.time);
      e.code = xe->type == ButtonPress ? 1 : -1;
      e.buttons = MGRbuttonMask(multiMouseOn(app), b.button, b.state);
      e.modifiers = MGRmodifiers(b.state);
      // The order of the test matters: a release must not touch the clock, or the next press would
      // be measured from it.
      bool dbl = xe->type == ButtonPress && clickClock.press(e.time);
      deliver(CANVAS_SLOT_BUTTON, &e);
      // The second press is delivered twice, first as an ordinary press with code 1 and then as
      // CANVAS_DOUBLE with code 0.
      if (dbl) {
        e.kind = CANVAS_DOUBLE;
        e.code = 0;
        deliver(CANVAS_SLOT_BUTTON, &e);
      }
      break;
    }
    case MotionNotify: {
      int mask = MGRbuttonMask(multiMouseOn(app), 0, xe->xmotion.state);
      if (!mask) return;
      CanvasEvent e = blank(CANVAS_BUTTON);
      e.x = xe->xmotion.x, e.y = xe->xmotion.y, e.time = static_cast<uint32_t>(xe->xmotion.time);
      // With a motion callback the window asks for hints, drags included.
      if (xe->xmotion.is_hint == NotifyHint) queryPosition(&e);
      e.code = 0;
      e.buttons = mask;
      deliver(CANVAS_SLOT_BUTTON, &e);
      break;
    }
    default:
      break;
  }
}

void MgrCanvas::resizeCb(Widget w, XtPointer closure, XtPointer) {
  auto *c = static_cast<MgrCanvas *>(closure);
  CanvasEvent e = blank(CANVAS_RESIZE);
  Dimension width = 0, height = 0;
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
  e.width = width, e.height = height;
  c->deliver(CANVAS_SLOT_RESIZE, &e);
}

void MgrCanvas::exposeCb(Widget, XtPointer closure, XtPointer data) {
  auto *cbs = static_cast<XmDrawingAreaCallbackStruct *>(data);
  if (cbs && cbs->event && cbs->event->type == Expose)
    static_cast<MgrCanvas *>(closure)->translateExpose(cbs->event);
}

void MgrCanvas::inputCb(Widget, XtPointer closure, XtPointer data) {
  // Motion with a button held comes through the added handler only.
  auto *cbs = static_cast<XmDrawingAreaCallbackStruct *>(data);
  if (cbs && cbs->event && cbs->event->type != MotionNotify)
    static_cast<MgrCanvas *>(closure)->translateInput(cbs->event);
}

void MgrCanvas::buttonMotionEh(Widget, XtPointer closure, XEvent *event, Boolean *) {
  if (event->type == MotionNotify) static_cast<MgrCanvas *>(closure)->translateInput(event);
}

void MgrCanvas::graphicsExposeEh(Widget w, XtPointer closure, XEvent *event, Boolean *) {
  // These events follow a copy into the window whose source was partly covered. Each is delivered
  // as it stands, without merging.
  if (event->type != GraphicsExpose || event->xgraphicsexpose.drawable != XtWindow(w)) return;
  const XGraphicsExposeEvent &g = event->xgraphicsexpose;
  CanvasEvent e = blank(CANVAS_EXPOSE);
  e.x = g.x, e.y = g.y, e.width = g.width, e.height = g.height, e.count = g.count;
  static_cast<MgrCanvas *>(closure)->deliver(CANVAS_SLOT_EXPOSE, &e);
}

void MgrCanvas::motionEh(Widget, XtPointer closure, XEvent *event, Boolean *) {
  if (event->type != MotionNotify) return;
  CanvasEvent e = blank(CANVAS_MOTION);
  e.code = 1;
  e.x = event->xmotion.x, e.y = event->xmotion.y;
  e.time = static_cast<uint32_t>(event->xmotion.time);
  auto *canvas = static_cast<MgrCanvas *>(closure);
  if (event->xmotion.is_hint == NotifyHint) canvas->queryPosition(&e);
  canvas->deliver(CANVAS_SLOT_MOTION, &e);
}

void MgrCanvas::focusEh(Widget, XtPointer closure, XEvent *event, Boolean *) {
  if (event->type == FocusIn) static_cast<MgrCanvas *>(closure)->paintBorder(true);
  else if (event->type == FocusOut) static_cast<MgrCanvas *>(closure)->paintBorder(false);
}
