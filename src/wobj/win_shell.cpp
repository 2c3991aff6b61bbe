/*
** win_shell.cpp
** Top-level window objects: the shell widget, the window manager's close
** protocol, size hints, showing, hiding and iconifying, focus-loss close,
** grabs and the icon.
*/
#include <X11/Shell.h>
#include <X11/Xutil.h>
#include <Xm/Protocols.h>
#include <Xm/Xm.h>

#include <cstring>

#include "win.h"

// Builds the Xt shell behind a top-level window and controls when it is seen. The constructor
// picks the widget class from the style flags and maps nothing; an ordinary shell is realized at
// its first show(), which is when the stored sizes, the close protocol and the event handler are
// put in place, while pop-ups go through XtPopup and XtPopdown. A close request from the window
// manager and a loss of focus both end in closeFn, and without one neither does anything. The
// owner deletes the object, and the destructor then destroys the shell.
WObjShell::WObjShell(Pg *pg, const char *name, const char *, const char *title, int styleFlags,
                     WObj *parent)
    : WObj(pg),
      closeFn(nullptr),
      closeClosure(nullptr),
      deleteAtom(0),
      flags(styleFlags),
      width(-1),
      height(-1),
      minWidth(-1),
      minHeight(-1),
      maxWidth(-1),
      maxHeight(-1),
      shell(nullptr) {
  // A parent without container or widget (the widgetless owner window)
  // counts as none.
  Widget on = parent ? parent->parentWidget() : nullptr;
  bool transient = (flags & (WOBJ_SHELL_TRANSIENT | WOBJ_SHELL_POPUP_GRAB | WOBJ_SHELL_POPUP)) != 0;
  const char *t = title ? title : "";
  // Seven of the eight slots are filled below; a ninth resource needs a larger array.
  Arg args[8];
  int n = 0;
  XtSetArg(args[n], XmNiconName, t), ++n;
  XtSetArg(args[n], XmNtitle, t), ++n;
  XtSetArg(args[n], XmNtransient, transient ? True : False), ++n;
  // False keeps XtRealizeWidget from mapping an ordinary shell, so realize() can finish hints and
  // protocols before show() maps the window.
  XtSetArg(args[n], XmNmappedWhenManaged, isPopup() ? True : False), ++n;
  XtSetArg(args[n], XmNallowShellResize, False), ++n;
  XtSetArg(args[n], XmNborderWidth, 2), ++n;
  // A Motif vendor shell destroys itself on a close request by default; this leaves the decision
  // to closeFn.
  XtSetArg(args[n], XmNdeleteResponse, XmDO_NOTHING), ++n;
  if (isPopup()) {
    shell = XtCreatePopupShell(name, transientShellWidgetClass, on ? on : app->shell, args,
                               static_cast<Cardinal>(n));
  } else {
    WidgetClass cls = (flags & WOBJ_SHELL_TOPLEVEL) ? topLevelShellWidgetClass : wmShellWidgetClass;
    if (on) shell = XtCreatePopupShell(name, cls, on, args, static_cast<Cardinal>(n));
    else
      shell = XtAppCreateShell(name, app->appClass, cls, app->display, args,
                               static_cast<Cardinal>(n));
  }
  setWidget(shell);
  // Must follow setWidget, which arms the deletion; left armed, the XtDestroyWidget in the
  // destructor would delete the object a second time.
  setDeleteWithWidget(false);
}

WObjShell::~WObjShell() {
  if (shell) {
    // XtAllEvents with True takes off both registrations made in realize(), the nonmaskable one
    // included. Xt ignores the call when nothing was registered, as for a shell that was never
    // shown.
    XtRemoveEventHandler(shell, XtAllEvents, True, &WObjShell::shellEvent, this);
    if (focusHandler_)
      XtRemoveEventHandler(shell, FocusChangeMask, False, &WObjShell::focusEvent, this);
    XtDestroyWidget(shell);
  }
  // The widget may be gone already: the base part has nothing to undo.
  shell = widget = container = nullptr;
}

void WObjShell::childAdded(WObj *) {}
void WObjShell::mapped() {}
void WObjShell::unmapped() {}

// Only stores the values for realize(), so an ordinary shell already shown keeps its size. The
// fields are 16 bits wide: stay within 32767.
void WObjShell::setSizes(int w, int h, int minW, int minH, int maxW, int maxH) {
  width = static_cast<int16_t>(w);
  height = static_cast<int16_t>(h);
  minWidth = static_cast<int16_t>(minW);
  minHeight = static_cast<int16_t>(minH);
  maxWidth = static_cast<int16_t>(maxW);
  maxHeight = static_cast<int16_t>(maxH);
}

// Width and height go in first so that the window is created at that size; the protocol call needs
// XtWindow, which exists only after XtRealizeWidget. With setSizes(300, 200, -1, -1, -1, -1) the
// four limits stay unset.
void WObjShell::realize() {
  if (width > 0) XtVaSetValues(shell, XmNwidth, static_cast<Dimension>(width), nullptr);
  if (height > 0) XtVaSetValues(shell, XmNheight, static_cast<Dimension>(height), nullptr);
  XtRealizeWidget(shell);
  if (minWidth > 0) XtVaSetValues(shell, XmNminWidth, static_cast<int>(minWidth), nullptr);
  if (minHeight > 0) XtVaSetValues(shell, XmNminHeight, static_cast<int>(minHeight), nullptr);
  if (maxWidth > 0) XtVaSetValues(shell, XmNmaxWidth, static_cast<int>(maxWidth), nullptr);
  if (maxHeight > 0) XtVaSetValues(shell, XmNmaxHeight, static_cast<int>(maxHeight), nullptr);
  Display *dpy = XtDisplay(shell);
  deleteAtom = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(dpy, XtWindow(shell), &deleteAtom, 1);
  // ClientMessage has no event mask, so it needs a nonmaskable registration of its own.
  XtAddEventHandler(shell, NoEventMask, True, &WObjShell::shellEvent, this);
  XtAddEventHandler(shell, StructureNotifyMask, False, &WObjShell::shellEvent, this);
}

void WObjShell::show() {
  if (!shell) return;
  if (isPopup()) {
    XtPopup(shell, (flags & WOBJ_SHELL_POPUP_GRAB) ? XtGrabNonexclusive : XtGrabNone);
    return;
  }
  if (!XtIsRealized(shell)) realize();
  XMapWindow(XtDisplay(shell), XtWindow(shell));
}

void WObjShell::hide() {
  if (!shell) return;
  if (isPopup()) {
    XtPopdown(shell);
    return;
  }
  if (!XtIsRealized(shell)) return;
  Display *dpy = XtDisplay(shell);
  Window w = XtWindow(shell);
  // Where the window is now, so that it comes back there.
  int x = 0, y = 0;
  Window child;
  // This yields the corner inside the border, hence the subtraction: 102,52 with a border of 2
  // becomes 100,50.
  XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
  XWindowAttributes a;
  if (XGetWindowAttributes(dpy, w, &a)) {
    x -= a.border_width;
    y -= a.border_width;
  }
  XWithdrawWindow(dpy, w, DefaultScreen(dpy));
  XSizeHints *hints = XAllocSizeHints();
  if (!hints) return;
  long supplied = 0;
  // Reading the present hints first keeps the size limits; only the position changes.
  XGetWMNormalHints(dpy, w, hints, &supplied);
  hints->flags |= USPosition;
  hints->x = x;
  hints->y = y;
  XSetWMNormalHints(dpy, w, hints);
  XFree(hints);
}

void WObjShell::iconify() {
  if (!shell) return;
  if (isPopup()) {
    XtPopdown(shell);
    return;
  }
  if (XtIsRealized(shell)) XIconifyWindow(XtDisplay(shell), XtWindow(shell), DefaultScreen(XtDisplay(shell)));
}

void WObjShell::setTitle(const char *text) {
  if (shell) XtVaSetValues(shell, XmNtitle, text, XmNiconName, text, nullptr);
}

void WObjShell::setCloseCallback(WObjCloseFn fn, void *closure) {
  closeFn = fn;
  closeClosure = closure;
}

void WObjShell::setCloseOnFocusOut(bool on) {
  if (!shell) return;
  // The flag prevents needless calls and tells the destructor whether there is a handler to
  // remove.
  if (on && !focusHandler_) {
    XtAddEventHandler(shell, FocusChangeMask, False, &WObjShell::focusEvent, this);
    focusHandler_ = true;
  } else if (!on && focusHandler_) {
    XtRemoveEventHandler(shell, FocusChangeMask, False, &WObjShell::focusEvent, this);
    focusHandler_ = false;
  }
}

void WObjShell::setSaveUnder(bool on) {
  if (shell) XtVaSetValues(shell, XmNsaveUnder, on ? True : False, nullptr);
}

void WObjShell::setAllowShellResize(bool on) {
  if (shell) XtVaSetValues(shell, XmNallowShellResize, on ? True : False, nullptr);
}

void WObjShell::setIconBitmap(const char *name) {
  PgBitmap *b = nullptr;
  if (shell && app->bitmap(name, nullptr, &b, 0, 0))
    XtVaSetValues(shell, XmNiconPixmap, b->pixmap, nullptr);
}

void WObjShell::addGrab() {
  // Neither exclusive nor spring-loaded: widgets added to the grab list earlier still get their
  // events.
  if (shell) XtAddGrab(shell, False, False);
}

void WObjShell::removeGrab() {
  if (shell) XtRemoveGrab(shell);
}

void WObjShell::shellEvent(Widget, XtPointer closure, XEvent *event, Boolean *) {
  WObjShell *s = static_cast<WObjShell *>(closure);
  switch (event->type) {
    case ClientMessage:
      // deleteAtom is 0 until realize(), and messages for other protocols do not match. s is not
      // used after the call, so closeFn may delete the shell.
      if (s->deleteAtom && static_cast<Atom>(event->xclient.data.l[0]) == s->deleteAtom &&
          s->closeFn)
        s->closeFn(s->closeClosure);
      break;
    case MapNotify:
      s->mapped();
      break;
    case UnmapNotify:
      s->unmapped();
      break;
    default:
      break;
  }
}

void WObjShell::focusEvent(Widget, XtPointer closure, XEvent *event, Boolean *) {
  WObjShell *s = static_cast<WObjShell *>(closure);
  // FocusChangeMask delivers FocusIn as well, which is ignored.
  if (event->type == FocusOut && s->closeFn) s->closeFn(s->closeClosure);
}
