/*
** win.cpp
** Window objects: binding to a widget, deletion with it, geometry,
** cursors and the one-call message dialogs.
*/
#include "win.h"

#include <Xm/MessageB.h>
#include <Xm/Xm.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "str.h"

namespace {

// Size of every dialog text buffer; decorate() assumes its output has this size.
constexpr int kTextSize = 256;

// "Text." with an upper-case first letter, cut to fit kTextSize with its ".".
void decorate(char *out, const char *text) {
  // At most 254 characters are taken, which leaves room for the "." and the terminator in 256
  // bytes. A null or empty text becomes just ".".
  std::snprintf(out, kTextSize, "%.*s.", kTextSize - 2, text ? text : "");
  out[0] = static_cast<char>(STRupperMap[static_cast<unsigned char>(out[0])]);
}

// Runs when the box is unmapped, so each dialog is used once and cleans up after itself. Xt delays
// the actual destruction until the callback has returned.
void destroyDialog(Widget w, XtPointer, XtPointer) {
  // The box's dialog shell goes with it.
  Widget parent = XtParent(w);
  XtDestroyWidget(parent && XtIsShell(parent) ? parent : w);
}

void showDialog(WObj *obj, bool error, const char *text) {
  // An object without a widget uses the application shell. The loop below climbs from a gadget to
  // the nearest real widget, since a gadget cannot be a parent.
  Widget parent = obj->widget ? obj->widget : obj->app->shell;
  while (parent && !XtIsWidget(parent)) parent = XtParent(parent);
  if (!parent) return;
  XmString ok = XmStringCreateLocalized(const_cast<char *>(obj->app->stringById(1, true)));
  XmString message = XmStringCreateLocalized(const_cast<char *>(text));
  Arg args[4];
  int n = 0;
  // XtSetArg is a macro that uses its first argument twice, so n is raised outside it.
  XtSetArg(args[n], XmNokLabelString, ok), ++n;
  XtSetArg(args[n], XmNdialogStyle, XmDIALOG_PRIMARY_APPLICATION_MODAL), ++n;
  XtSetArg(args[n], XmNdialogType, error ? XmDIALOG_ERROR : XmDIALOG_MESSAGE), ++n;
  XtSetArg(args[n], XmNmessageString, message), ++n;
  Widget dialog = XmCreateMessageDialog(parent, const_cast<char *>("dialog"), args, n);
  // The message-dialog constructor sets its own type over the one asked for.
  XtVaSetValues(dialog, XmNdialogType, error ? XmDIALOG_ERROR : XmDIALOG_MESSAGE, nullptr);
  // Motif widgets keep their own copies of compound strings, so both can be freed once the dialog
  // exists.
  XmStringFree(ok);
  XmStringFree(message);
  // Only the OK button stays, as the dialog has a single answer.
  XtUnmanageChild(XmMessageBoxGetChild(dialog, XmDIALOG_HELP_BUTTON));
  XtUnmanageChild(XmMessageBoxGetChild(dialog, XmDIALOG_CANCEL_BUTTON));
  XtAddCallback(dialog, XmNunmapCallback, destroyDialog, nullptr);
  XtManageChild(dialog);
}

}  // namespace

//----- binding

WObj::WObj(Pg *pg) : app(pg), widget(nullptr), container(nullptr) {}

WObj::WObj(Pg *pg, Widget w) : app(pg), widget(nullptr), container(nullptr) { setWidget(w); }

// Removes the callback so that a widget outliving the object does not call back into freed memory.
// The widget itself is not destroyed.
WObj::~WObj() {
  if (widget) XtRemoveCallback(widget, XmNdestroyCallback, &WObj::destroyCallback, this);
  widget = container = nullptr;
}

void WObj::childAdded(WObj *) {}

void WObj::getSizeHints(int *minWidth, int *minHeight, int *maxWidth, int *maxHeight) {
  if (minWidth) *minWidth = 0;
  if (minHeight) *minHeight = 0;
  if (maxWidth) *maxWidth = 0;
  if (maxHeight) *maxHeight = 0;
}

bool WObj::setActive(bool) { return true; }

// Unhooks from the old widget first, or its later destruction would delete an object already bound
// to another widget. The container is reset to w too, so setContainer has to come after this call.
// A null w leaves the object unbound.
void WObj::setWidget(Widget w) {
  if (widget && widget != w) setDeleteWithWidget(false);
  widget = container = w;
  setDeleteWithWidget(true);
}

void WObj::setContainer(Widget w) { container = w; }

void WObj::setDeleteWithWidget(bool on) {
  if (!widget) return;
  // Removing before adding keeps a single registration however often this is called; two would
  // delete the object twice. Removing a callback that is not registered does nothing.
  XtRemoveCallback(widget, XmNdestroyCallback, &WObj::destroyCallback, this);
  if (on) XtAddCallback(widget, XmNdestroyCallback, &WObj::destroyCallback, this);
}

// The widget owns the object's lifetime here: its destruction deletes the object, which must
// therefore come from new unless setDeleteWithWidget(false) was called.
void WObj::destroyCallback(Widget w, XtPointer closure, XtPointer) {
  WObj *obj = static_cast<WObj *>(closure);
  XtRemoveCallback(w, XmNdestroyCallback, &WObj::destroyCallback, obj);
  delete obj;
}

//----- geometry and visibility

void WObj::move(int x, int y) {
  if (!widget) return;
  XtVaSetValues(widget, XmNx, static_cast<Position>(x), XmNy, static_cast<Position>(y), nullptr);
}

void WObj::setSize(int width, int height) {
  if (!widget) return;
  // Width and height are set separately, and a value of zero or less leaves that dimension as it
  // is: setSize(0, 40) changes only the height.
  if (width > 0) XtVaSetValues(widget, XmNwidth, static_cast<Dimension>(width), nullptr);
  if (height > 0) XtVaSetValues(widget, XmNheight, static_cast<Dimension>(height), nullptr);
}

// Asks the server once there is a window and the toolkit's resources before that. Without a
// widget, or when the request fails, the results are zero, and null pointers are skipped.
void WObj::getGeometry(int *x, int *y, int *width, int *height) {
  int gx = 0, gy = 0, gw = 0, gh = 0;
  if (widget && XtIsWidget(widget) && XtIsRealized(widget)) {
    Window rootReturn;
    unsigned w = 0, h = 0, border, depth;
    if (XGetGeometry(XtDisplay(widget), XtWindow(widget), &rootReturn, &gx, &gy, &w, &h, &border,
                     &depth)) {
      gw = static_cast<int>(w);
      gh = static_cast<int>(h);
    }
  } else if (widget) {
    // XtVaGetValues writes through these pointers in the resource's own size, so the variables
    // need the exact Position and Dimension types before widening to int.
    Position px = 0, py = 0;
    Dimension pw = 0, ph = 0;
    XtVaGetValues(widget, XmNx, &px, XmNy, &py, XmNwidth, &pw, XmNheight, &ph, nullptr);
    gx = px, gy = py, gw = pw, gh = ph;
  }
  if (x) *x = gx;
  if (y) *y = gy;
  if (width) *width = gw;
  if (height) *height = gh;
}

void WObj::manage() {
  if (!widget) return;
  XtManageChild(widget);
  setActive(true);
}

void WObj::unmanage() {
  if (widget) XtUnmanageChild(widget);
}

void WObj::raise() {
  // XtIsWidget comes first because a gadget has no window of its own, and XtIsRealized would
  // answer for its parent.
  if (widget && XtIsWidget(widget) && XtIsRealized(widget))
    XRaiseWindow(XtDisplay(widget), XtWindow(widget));
}

void WObj::lower() {
  if (widget && XtIsWidget(widget) && XtIsRealized(widget))
    XLowerWindow(XtDisplay(widget), XtWindow(widget));
}

// Needs a realized widget, since the cursor is an attribute of the window; earlier calls are
// dropped, not remembered. A null name returns to the parent window's cursor.
void WObj::setCursor(const char *name) {
  if (!widget || !XtIsWidget(widget) || !XtIsRealized(widget)) return;
  Display *dpy = XtDisplay(widget);
  if (!name) {
    XUndefineCursor(dpy, XtWindow(widget));
    return;
  }
  PgCursor *c = nullptr;
  // An unknown cursor name leaves the present cursor in place.
  if (!app->cursor(name, &c)) return;
  XDefineCursor(dpy, XtWindow(widget), c->cursor);
  // Flushed at once so that the cursor changes even if the caller goes on to work without
  // returning to the event loop.
  XFlush(dpy);
}

void WObj::busyOn() { setCursor("watch"); }

// Drops to the inherited cursor: one set by setCursor before busyOn is not restored, and calls do
// not nest.
void WObj::busyOff() { setCursor(nullptr); }

//----- message dialogs

void WObj::showMessage(const char *text) { showDialog(this, false, text ? text : ""); }

void WObj::showError(const char *text) {
  char decorated[kTextSize];
  decorate(decorated, text);
  showDialog(this, true, decorated);
}

void WObj::showNumbered(bool error, int n, const char *signature, ...) {
  // The format is copied out of the shared look-up buffer first.
  char format[kTextSize * 4];
  std::snprintf(format, sizeof format, "%s",
                error ? ERRlookupError(nullptr, n, nullptr, nullptr)
                      : ERRlookupMessage(nullptr, n, nullptr, nullptr));
  char text[kTextSize];
  va_list args;
  va_start(args, signature);
  int formatted = ERRvformatSigned(text, sizeof text, format, signature, args);
  va_end(args);
  // When the arguments do not fit the format, the bare number is shown instead: error 12 reads
  // "Error Number 12." once decorated.
  if (formatted < 0) std::snprintf(text, sizeof text, error ? "Error Number %d" : "Message %d", n);
  char decorated[kTextSize];
  decorate(decorated, text);
  showDialog(this, error, decorated);
}
