/*
** ctl.cpp
** The control base, labels, push buttons, toggles, separators and the
** process-wide conversion buffer.
*/
#include <X11/Xlib.h>
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/ScrolledW.h>
#include <Xm/SeparatoG.h>
#include <Xm/ToggleBG.h>
#include <Xm/Xm.h>

#include <cstring>

#include "ctl.h"
#include "os.h"
#include "pfonts.h"
#include "str.h"

namespace {

// The one conversion buffer of the control layer: freed and replaced by
// every conversion.
char *g_converted = nullptr;

}  // namespace

// The returned text lives in the shared buffer or is the constant "", so a caller must not free it
// and must copy it before the next conversion. It is never null: a null string and a failed
// conversion both give "".
const char *CTLconvert(void *xmString) {
  XtFree(g_converted);
  g_converted = nullptr;
  if (xmString &&
      !XmStringGetLtoR(static_cast<XmString>(xmString), const_cast<char *>(XmFONTLIST_DEFAULT_TAG),
                       &g_converted))
    g_converted = nullptr;
  return g_converted ? g_converted : "";
}

// The caller owns the result, which comes from OSmalloc; null is returned only when that
// allocation fails. A null text counts as empty.
char *CTLinternalText(const char *text) {
  if (!text) text = "";
  size_t n = std::strlen(text);
  // Twice the length plus two leaves room for text that grows when converted: "abc" gets 8 bytes,
  // an empty text 2.
  char *out = static_cast<char *>(OSmalloc(2 * n + 2));
  if (!out) return nullptr;
  int locale = OSlocaleCodeSet();
  const char *converted = STRconvertCodeSet(text, locale, out, 1);
  // A result other than out means the converted text is not in out, so the source is copied
  // unchanged, its NUL included.
  if (converted != out) std::memcpy(out, text, n + 1);
  return out;
}

// pos is the position just after a closing bracket; -1 means that there is no such bracket there.
// In "a(b(c))" with pos 7 the scan starts at index 5, where depth rises to 2, falls to 1 at index
// 3 and reaches 0 at index 1, the result. A scan that finds no partner gives 0.
long CTLmatchingBracket(const char *text, long pos) {
  if (!text || pos <= 0 || pos > static_cast<long>(std::strlen(text))) return -1;
  char close = text[pos - 1];
  const char *closers = ")]}";
  const char *openers = "([{";
  const char *at = std::strchr(closers, close);
  if (!close || !at) return -1;
  // The two strings run in parallel, so the place of a closer gives its opener. Other kinds of
  // bracket are not counted: "x([)" with pos 4 gives 1.
  char open = openers[at - closers];
  int depth = 1;
  for (long i = pos - 2; i >= 0; --i) {
    if (text[i] == close) ++depth;
    else if (text[i] == open && --depth == 0) return i;
  }
  return 0;
}

//----- the base

Ctl::~Ctl() {
  if (widget) {
    // The object is already being destroyed, so the link from widget to object is switched off
    // before XtDestroyWidget, not after it.
    Widget w = widget;
    setDeleteWithWidget(false);
    XtDestroyWidget(w);
  }
  widget = container = nullptr;
}

// The widget is set before the parent is told, so childAdded meets a control that already has it.
void Ctl::bind(WObj *parent, Widget w) {
  setWidget(w);
  if (parent) parent->childAdded(this);
}

// True only when an empty slot receives a function, which tells the caller to register its toolkit
// handler. Replacing a function gives false, as the registered handler reads the slot on every
// call and finds the new one.
bool Ctl::store(CallbackSlot *slots, int n, int index, void (*fn)(), void *closure) {
  if (index < 0 || index >= n) return false;
  bool wasEmpty = !slots[index].fn;
  slots[index].fn = fn;
  slots[index].closure = closure;
  return wasEmpty && fn;
}

// A gadget has no window of its own, so its parent's colours are used; a change made through a
// gadget therefore shows on the parent too.
Widget Ctl::colourWidget() {
  if (!widget) return nullptr;
  return XmIsGadget(widget) ? XtParent(widget) : widget;
}

// The widget that shows the control's text: the work window of a scrolled
// window (scrolled texts and lists), else the widget.
static Widget faceOf(Widget w) {
  if (w && XmIsScrolledWindow(w)) {
    Widget work = nullptr;
    XtVaGetValues(w, XmNworkWindow, &work, nullptr);
    if (work) return work;
  }
  return w;
}

void Ctl::setSensitive(bool on) {
  if (widget) XtSetSensitive(widget, on ? True : False);
}

void Ctl::setUserData(intptr_t data) {
  if (widget) XtVaSetValues(widget, XmNuserData, reinterpret_cast<XtPointer>(data), nullptr);
}

intptr_t Ctl::getUserData() {
  if (!widget) return 0;
  XtPointer data = nullptr;
  XtVaGetValues(widget, XmNuserData, &data, nullptr);
  return reinterpret_cast<intptr_t>(data);
}

void Ctl::takeFocus() {
  if (!widget) return;
  Widget face = faceOf(widget);
  // XtSetKeyboardFocus redirects the keys of a whole widget subtree, so the climb goes to the
  // nearest shell to cover its entire window.
  Widget shell = XtParent(face);
  while (shell && !XtIsShell(shell)) shell = XtParent(shell);
  if (shell) XtSetKeyboardFocus(shell, face);
}

// The X font of a font list's first entry; 0 for none. Motif keeps copies
// of the lists it is given, so lists are compared by what they hold.
static Font firstFont(XmFontList list) {
  XmFontContext context;
  if (!list || !XmFontListInitFontContext(&context, list)) return 0;
  XmStringCharSet charset = nullptr;
  XFontStruct *font = nullptr;
  Font id = 0;
  if (XmFontListGetNextFont(context, &charset, &font) && font) id = font->fid;
  // The charset is a copy that the caller must free, while the font structure still belongs to the
  // font list.
  XtFree(charset);
  XmFontListFreeFontContext(context);
  return id;
}

void Ctl::setFont(Pfont *font) {
  if (!widget || !font) return;
  XmFontList list = font->fontList();
  if (!list) return;
  Widget face = faceOf(widget);
  XmFontList now = nullptr;
  XtVaGetValues(face, XmNfontList, &now, nullptr);
  // Equal first fonts count as the same list, which spares the widget a needless change.
  if (!now || firstFont(now) != firstFont(list)) XtVaSetValues(face, XmNfontList, list, nullptr);
}

void Ctl::setForeground(unsigned long pixel) {
  if (Widget w = colourWidget()) XtVaSetValues(w, XmNforeground, pixel, nullptr);
}

void Ctl::setBackground(unsigned long pixel) {
  if (Widget w = colourWidget()) XtVaSetValues(w, XmNbackground, pixel, nullptr);
}

void Ctl::invertColors() {
  Widget w = colourWidget();
  if (!w) return;
  Pixel fg = 0, bg = 0;
  // Both colours are read before either is set, so a second call restores them. For two gadgets of
  // one parent, inverting both swaps the parent's colours twice.
  XtVaGetValues(w, XmNforeground, &fg, XmNbackground, &bg, nullptr);
  XtVaSetValues(w, XmNforeground, bg, XmNbackground, fg, nullptr);
}

//----- labels

CtlLabel::CtlLabel(const char *name, Pg *pg, WObj *parent, bool widgetForm) : Ctl(pg) {
  Widget on = parentOf(parent);
  if (!on) return;
  // The widget form has its own window, which the press handler of setCallback needs.
  Widget w = XtVaCreateManagedWidget(name, widgetForm ? xmLabelWidgetClass : xmLabelGadgetClass,
                                     on, nullptr);
  pg->addHelpCallback(w);
  bind(parent, w);
}

CtlLabel::~CtlLabel() {
  // Xt finds the handler by its procedure and closure, so these must match the ones given in
  // setCallback. ~Ctl destroys the widget after this body has run.
  if (widget && slots[0].fn && !XmIsGadget(widget))
    XtRemoveEventHandler(widget, ButtonPressMask, False, &CtlLabel::pressEh, this);
  slots[0] = {};
}

void CtlLabel::setCallback(int index, CtlLabelFn fn, void *closure) {
  if (!widget) return;
  // Event handlers need a real widget; on a gadget the function is stored but no handler is added.
  if (store(slots, 1, index, reinterpret_cast<void (*)()>(fn), closure) && !XmIsGadget(widget))
    XtAddEventHandler(widget, ButtonPressMask, False, &CtlLabel::pressEh, this);
}

void CtlLabel::pressEh(Widget, XtPointer closure, XEvent *, Boolean *) {
  CtlLabel *self = static_cast<CtlLabel *>(closure);
  // The slot keeps a generic function pointer, which must be cast back to the type it was stored
  // from before the call.
  if (self->slots[0].fn)
    reinterpret_cast<CtlLabelFn>(self->slots[0].fn)(self, self->slots[0].closure, 1, 0);
}

void CtlLabel::setLabel(const char *text) {
  if (!widget) return;
  XmString s = XmStringCreateLocalized(const_cast<char *>(text ? text : ""));
  // The type is set as well because setPixmap may have switched the label to a pixmap. The widget
  // copies the string, so the local one is freed.
  XtVaSetValues(widget, XmNlabelString, s, XmNlabelType, XmSTRING, nullptr);
  XmStringFree(s);
}

void CtlLabel::setLabelById(int n) {
  if (widget) setLabel(app->stringById(n, false));
}

void CtlLabel::setPixmap(const char *bitmapName) {
  Pixel fg, bg;
  Widget parent = widget ? XtParent(widget) : nullptr;
  if (parent) {
    XtVaGetValues(parent, XmNforeground, &fg, XmNbackground, &bg, nullptr);
  } else {
    fg = BlackPixel(app->display, app->screen);
    bg = WhitePixel(app->display, app->screen);
  }
  PgBitmap *bm = nullptr;
  if (!app->bitmap(bitmapName, nullptr, &bm, fg, bg) || !bm) return;
  // The greyed picture is made only while the bitmap has none, and is then kept in it.
  if (!bm->insensitive) {
    Window rootw;
    int x, y;
    unsigned w, h, border, depth;
    // The copy takes its size and depth from the original, as XCopyArea demands equal depths.
    XGetGeometry(app->display, bm->pixmap, &rootw, &x, &y, &w, &h, &border, &depth);
    Pixmap copy = XCreatePixmap(app->display, bm->pixmap, w, h, depth);
    static const char stippleBits[] = {0x05, 0x0A, 0x05, 0x0A};
    Pixmap stipple = XCreateBitmapFromData(app->display, bm->pixmap, stippleBits, 4, 4);
    XGCValues v;
    v.foreground = bg;
    v.fill_style = FillStippled;
    v.stipple = stipple;
    GC gc = XCreateGC(app->display, copy, GCForeground | GCFillStyle | GCStipple, &v);
    // XCopyArea ignores the fill style, so one GC serves both steps: the picture is copied whole,
    // then the background colour is painted through the stipple and the rest shows between.
    XCopyArea(app->display, bm->pixmap, copy, gc, 0, 0, w, h, 0, 0);
    XFillRectangle(app->display, copy, gc, 0, 0, w, h);
    XFreeGC(app->display, gc);
    XFreePixmap(app->display, stipple);
    bm->insensitive = copy;
  }
  if (widget)
    XtVaSetValues(widget, XmNlabelType, XmPIXMAP, XmNlabelPixmap, bm->pixmap,
                  XmNlabelInsensitivePixmap, bm->insensitive, nullptr);
}

void CtlLabel::setAlignment(int a) {
  if (!widget) return;
  unsigned char al = a == 1 ? XmALIGNMENT_END : a == 2 ? XmALIGNMENT_CENTER : XmALIGNMENT_BEGINNING;
  XtVaSetValues(widget, XmNalignment, al, nullptr);
}

const char *CtlLabel::getLabel() {
  if (!widget) return nullptr;
  XmString s = nullptr;
  // Motif hands out a copy of the label string, which is freed below. The text returned is in the
  // conversion buffer and lasts until the next CTLconvert.
  XtVaGetValues(widget, XmNlabelString, &s, nullptr);
  const char *text = CTLconvert(s);
  XmStringFree(s);
  return text;
}

//----- push buttons

CtlPushButton::CtlPushButton(const char *name, Pg *pg, WObj *parent, bool widgetForm)
    : CtlLabel(pg) {
  Widget on = parentOf(parent);
  if (!on) return;
  Widget w = XtVaCreateManagedWidget(
      name, widgetForm ? xmPushButtonWidgetClass : xmPushButtonGadgetClass, on, nullptr);
  pg->addHelpCallback(w);
  bind(parent, w);
}

void CtlPushButton::setCallback(int index, CtlLabelFn fn, void *closure) {
  // Activation is a Motif callback, which gadgets support too, so no gadget test is needed here.
  if (widget && store(slots, 1, index, reinterpret_cast<void (*)()>(fn), closure))
    XtAddCallback(widget, XmNactivateCallback, &CtlPushButton::activateCb, this);
}

void CtlPushButton::activateCb(Widget, XtPointer closure, XtPointer) {
  CtlPushButton *self = static_cast<CtlPushButton *>(closure);
  if (self->slots[0].fn)
    reinterpret_cast<CtlLabelFn>(self->slots[0].fn)(self, self->slots[0].closure, 1, 0);
}

void CtlPushButton::setDefault(bool on) {
  if (widget) XtVaSetValues(widget, XmNshowAsDefault, on ? 1 : 0, nullptr);
}

//----- toggles

CtlToggle::CtlToggle(const char *name, Pg *pg, WObj *parent) : CtlLabel(pg) {
  Widget on = parentOf(parent);
  if (!on) return;
  bind(parent, XtVaCreateManagedWidget(name, xmToggleButtonGadgetClass, on, nullptr));
}

void CtlToggle::setCallback(int index, CtlToggleFn fn, void *closure) {
  if (widget && store(slots, 1, index, reinterpret_cast<void (*)()>(fn), closure))
    XtAddCallback(widget, XmNvalueChangedCallback, &CtlToggle::changedCb, this);
}

void CtlToggle::changedCb(Widget, XtPointer closure, XtPointer data) {
  CtlToggle *self = static_cast<CtlToggle *>(closure);
  // The new state comes from the callback data; missing data is reported as 0.
  auto *cb = static_cast<XmToggleButtonCallbackStruct *>(data);
  if (self->slots[0].fn)
    reinterpret_cast<CtlToggleFn>(self->slots[0].fn)(self, self->slots[0].closure,
                                                     cb && cb->set ? 1 : 0, 0);
}

void CtlToggle::setState(bool on) {
  // The last False suppresses the value-changed callback, so setting the state from code does not
  // run changedCb.
  if (widget) XmToggleButtonGadgetSetState(widget, on ? True : False, False);
}

int CtlToggle::getState() {
  return widget && XmToggleButtonGadgetGetState(widget) ? 1 : 0;
}

//----- separators

CtlSeparator::CtlSeparator(const char *name, Pg *pg, WObj *parent, int orientation) : Ctl(pg) {
  Widget on = parentOf(parent);
  if (!on) return;
  // Only orientation 1 gives a vertical line; every other value gives a horizontal one.
  bind(parent, XtVaCreateManagedWidget(name, xmSeparatorGadgetClass, on, XmNorientation,
                                       orientation == 1 ? XmVERTICAL : XmHORIZONTAL, nullptr));
}
