/*
** menu.cpp
** Menu panes with their entries, sub-menus and pop-ups.
*/
#include "menu.h"

#include <Xm/CascadeBG.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>
#include <Xm/ToggleBG.h>
#include <Xm/Xm.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "ctl.h"
#include "err.h"

// Letters and digits pass unchanged, so 'q' gives 'q'. ':' follows '9' and becomes '9', while '-'
// gives 0. The unsigned copy is needed because isalnum is undefined for negative values.
char MENUacceleratorChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (std::isalnum(u)) return c;
  // A counting caller runs past the digits: those keys have no name in a
  // translation, so they stay on the last digit.
  if (u > '9' && u < 'A') return '9';
  return 0;
}

Menu::Menu(Pg *pg, Widget parentWidget, const char *label) : WObj(pg) {
  construct(parentWidget, label, false);
}

// A null parent, or one without a widget, ends up on the application shell in construct.
Menu::Menu(Pg *pg, WObj *parent, const char *label, bool popup) : WObj(pg) {
  construct(parent ? parent->parentWidget() : nullptr, label, popup);
}

// Leaves the pane null. Adding entries to such a menu does nothing, and the index-returning calls
// give -1.
Menu::Menu(Pg *pg) : WObj(pg) {}

// The pane is made before the header because the cascade button needs it as its sub-menu. A pop-up
// gets no header, so the header operations do nothing for it.
void Menu::construct(Widget parentWidget, const char *label, bool popup) {
  Widget on = parentWidget ? parentWidget : app->shell;
  if (!on) return;
  if (!popup) {
    pane = XmCreatePulldownMenu(on, const_cast<char *>("menu_pane"), nullptr, 0);
    XmString s = XmStringCreateLocalized(const_cast<char *>(label ? label : ""));
    header = XtVaCreateManagedWidget("menu_header", xmCascadeButtonGadgetClass, on,
                                     XmNlabelString, s, XmNsubMenuId, pane, nullptr);
    XmStringFree(s);
    XtAddCallback(header, XmNdestroyCallback, &Menu::headerGone, this);
  } else {
    int bug = 0;
    app->getResourceInt("motif122bug", &bug);
    // A pop-up normally hangs on the application shell. A positive resource value puts it on the
    // parent's own widget instead.
    Widget holder = bug > 0 ? on : app->shell;
    pane = XmCreatePopupMenu(holder, const_cast<char *>("menu_pane"), nullptr, 0);
  }
  // entryCb finds its way from an entry back to this object through the pane's user data.
  XtVaSetValues(pane, XmNuserData, this, nullptr);
  setWidget(pane);
}

Menu::~Menu() {
  // A header destroyed first (by the parent menu's removeAllItems) has
  // cleared itself; a pane on its way out is not destroyed again.
  if (header) {
    // The callbacks come off first: Xt may finish a destroy later, when this object is gone and
    // the closure would point to freed memory.
    XtRemoveCallback(header, XmNdestroyCallback, &Menu::headerGone, this);
    if (cascadingHook) XtRemoveCallback(header, XmNcascadingCallback, &Menu::cascadeCb, this);
    XtDestroyWidget(header);  // does nothing to a widget already going
  }
  header = nullptr;
  // The entries die with the pane below, and entryGone must not reach into the array by then.
  for (Widget w : entries) XtRemoveCallback(w, XmNdestroyCallback, &Menu::entryGone, this);
  entries.clear();
  if (pane) {
    Widget w = pane;
    // The pane normally deletes this object when it goes. That link is cut first, or destroying
    // the pane from here would delete the object a second time.
    setDeleteWithWidget(false);
    XtDestroyWidget(w);
  }
  pane = nullptr;
  widget = container = nullptr;
}

void Menu::childAdded(WObj *) {}

// Runs when something else destroys the header. Clearing the pointer keeps the destructor and the
// header setters off a dead widget.
void Menu::headerGone(Widget, XtPointer closure, XtPointer) {
  Menu *self = static_cast<Menu *>(closure);
  self->header = nullptr;
  self->cascadingHook = nullptr;
}

// An entry destroyed from outside leaves the array.
void Menu::entryGone(Widget w, XtPointer closure, XtPointer) {
  auto &e = static_cast<Menu *>(closure)->entries;
  for (size_t i = 0; i < e.size(); ++i)
    if (e[i] == w) {
      // Later entries move down by one: with entries 0, 1 and 2, losing 1 turns the old 2 into 1.
      // An index from addItem holds only until an earlier entry goes.
      e.erase(e.begin() + static_cast<long>(i));
      break;
    }
}

// Separators and sub-menu headers pass through here as well, so they take up indexes like ordinary
// entries.
int Menu::append(Widget w) {
  if (!w) return -1;
  entries.push_back(w);
  XtAddCallback(w, XmNdestroyCallback, &Menu::entryGone, this);
  return itemCount() - 1;
}

// A label wins over a bitmap. The menu's kind at this moment decides the gadget class, so setKind
// has to come before the entries it should affect.
Widget Menu::makeEntry(const char *label, const char *bitmapName, MenuFn fn, intptr_t data) {
  if (!pane) return nullptr;
  Arg args[6];
  int n = 0;
  XmString s = nullptr;
  if (label) {
    s = XmStringCreateLocalized(const_cast<char *>(label));
    XtSetArg(args[n], XmNlabelString, s), ++n;
  } else if (bitmapName) {
    Pixel fg = 0, bg = 0;
    // The bitmap is asked for in the pane's own colours, so it matches the entries around it.
    XtVaGetValues(pane, XmNforeground, &fg, XmNbackground, &bg, nullptr);
    PgBitmap *bm = nullptr;
    if (app->bitmap(bitmapName, nullptr, &bm, fg, bg) && bm) {
      XtSetArg(args[n], XmNlabelType, XmPIXMAP), ++n;
      XtSetArg(args[n], XmNlabelPixmap, bm->pixmap), ++n;
      XtSetArg(args[n], XmNlabelInsensitivePixmap, bm->pixmap), ++n;
    }
  }
  if (kind == MENU_CHECK) XtSetArg(args[n], XmNvisibleWhenOff, True), ++n;
  Widget w = XtCreateManagedWidget(
      "menu_item", kind == MENU_PUSH ? xmPushButtonGadgetClass : xmToggleButtonGadgetClass, pane,
      args, n);
  if (s) XmStringFree(s);
  if (fn) {
    // The entry carries its data as user data, since the callback's single closure is already
    // taken by fn.
    XtVaSetValues(w, XmNuserData, reinterpret_cast<XtPointer>(data), nullptr);
    XtAddCallback(w, kind == MENU_PUSH ? XmNactivateCallback : XmNvalueChangedCallback,
                  &Menu::entryCb, reinterpret_cast<XtPointer>(fn));
  }
  return w;
}

// Puts the client's call together from three places: the menu from the pane, the data from the
// entry and the function from the closure. Push entries report state 1.
void Menu::entryCb(Widget w, XtPointer closure, XtPointer callData) {
  XtPointer owner = nullptr, data = nullptr;
  XtVaGetValues(XtParent(w), XmNuserData, &owner, nullptr);
  XtVaGetValues(w, XmNuserData, &data, nullptr);
  Menu *menu = static_cast<Menu *>(owner);
  int state = 1;
  if (XmIsToggleButtonGadget(w)) {
    auto *cb = static_cast<XmToggleButtonCallbackStruct *>(callData);
    state = cb && cb->set ? 1 : 0;
  }
  reinterpret_cast<MenuFn>(closure)(menu, reinterpret_cast<intptr_t>(data), state);
}

int Menu::addItem(const char *label, MenuFn fn, intptr_t data) {
  // Null becomes an empty label, because makeEntry reads a null label as a request for a bitmap.
  return append(makeEntry(label ? label : "", nullptr, fn, data));
}

int Menu::addBitmapItem(const char *bitmapName, MenuFn fn, intptr_t data) {
  return append(makeEntry(nullptr, bitmapName, fn, data));
}

int Menu::addItemById(int number, MenuFn fn, intptr_t data) {
  if (!pane) return -1;
  return addItem(app->stringById(number, false), fn, data);
}

// A null pointer ends the list. For "Open", "", "Quit" the entries get data 0 and 2 with a
// separator between them, as the separator uses up position 1.
void Menu::addItems(const char *const *labels, MenuFn fn) {
  if (!labels) return;
  for (intptr_t i = 0; labels[i]; ++i) {
    if (!*labels[i])
      addSeparator();
    else
      addItem(labels[i], fn, i);
  }
}

// Number 0 ends the list. A text that is missing or empty becomes a separator, and data again
// counts list positions.
void Menu::addItemsById(const int *numbers, MenuFn fn) {
  if (!numbers || !pane) return;
  for (intptr_t i = 0; numbers[i]; ++i) {
    const char *text = app->stringById(numbers[i], false);
    if (!text || !*text)
      addSeparator();
    else
      addItem(text, fn, i);
  }
}

void Menu::addSeparator() {
  if (pane) append(XtVaCreateManagedWidget("menu_sep", xmSeparatorGadgetClass, pane, nullptr));
}

// The new menu makes its header inside this pane, and the header is then entered here like any
// other entry, so it can be found, disabled or removed by index.
Menu *Menu::addSubmenu(const char *label) {
  if (!pane) return nullptr;
  Menu *sub = new Menu(app, pane, label);
  append(sub->header);
  return sub;
}

Menu *Menu::addSubmenuById(int number) {
  if (!pane) return nullptr;
  return addSubmenu(app->stringById(number, false));
}

void Menu::setKind(int k) {
  // An unknown kind is ignored and the current one stays.
  if (k < MENU_PUSH || k > MENU_CHECK) return;
  kind = k;
  if (k == MENU_RADIO && pane) XtVaSetValues(pane, XmNradioBehavior, True, nullptr);
}

void Menu::setItemSensitive(int index, bool on) {
  if (Widget w = item(index)) XtSetSensitive(w, on ? True : False);
}

void Menu::setItemSensitiveByLabel(const char *label, bool on) {
  // An unknown label gives -1, for which item() returns null, so nothing changes.
  setItemSensitive(findItem(label), on);
}

void Menu::setSensitive(bool on) {
  if (header) XtSetSensitive(header, on ? True : False);
}

void Menu::setItemState(int index, bool on) {
  if (kind != MENU_RADIO && kind != MENU_CHECK) return;
  Widget w = item(index);
  // The last argument suppresses the value-changed callback, so setting a state from code does not
  // call the entry's function. The class test skips separators and sub-menu headers.
  if (w && XmIsToggleButtonGadget(w)) XmToggleButtonGadgetSetState(w, on ? True : False, False);
}

void Menu::setItemMnemonic(int index, char c) {
  if (Widget w = item(index)) XtVaSetValues(w, XmNmnemonic, static_cast<KeySym>(c), nullptr);
}

void Menu::setMnemonic(char c) {
  if (header) XtVaSetValues(header, XmNmnemonic, static_cast<KeySym>(c), nullptr);
}

// For 'q' the binding is Ctrl<Key>q and the text shown is Ctrl-q. A character without a usable key
// leaves the entry as it was.
void Menu::setItemAccelerator(int index, char c) {
  Widget w = item(index);
  char k = MENUacceleratorChar(c);
  if (!w || !k) return;
  char accel[32], text[32];
  std::snprintf(accel, sizeof accel, "Ctrl<Key>%c", k);
  std::snprintf(text, sizeof text, "Ctrl-%c", k);
  XmString s = XmStringCreateLocalized(text);
  XtVaSetValues(w, XmNaccelerator, accel, XmNacceleratorText, s, nullptr);
  XmStringFree(s);
}

void Menu::setCascadingCallback(MenuCascadeFn fn) {
  if (!fn || !header) return;
  // The Xt callback is added only once. A second call just swaps the function, so the hook does
  // not run twice per showing.
  if (!cascadingHook) XtAddCallback(header, XmNcascadingCallback, &Menu::cascadeCb, this);
  cascadingHook = fn;
}

void Menu::cascadeCb(Widget, XtPointer closure, XtPointer) {
  Menu *self = static_cast<Menu *>(closure);
  if (self->cascadingHook) self->cascadingHook(self);
}

const char *Menu::getItemLabel(int index) {
  Widget w = item(index);
  if (!w) return nullptr;
  XmString s = nullptr;
  XtVaGetValues(w, XmNlabelString, &s, nullptr);
  const char *text = CTLconvert(s);
  // Reading a label string from a Motif widget yields a copy that the caller must free.
  XmStringFree(s);
  return text;
}

int Menu::findItem(const char *label) {
  if (!label || entries.empty()) return -1;
  for (int i = 0; i < itemCount(); ++i) {
    // A separator has no label to compare.
    if (XmIsSeparatorGadget(entries[static_cast<size_t>(i)])) continue;
    const char *text = getItemLabel(i);
    // Compared at once, since the next conversion may overwrite the text. With duplicate labels
    // the first entry wins.
    if (text && std::strcmp(text, label) == 0) return i;
  }
  return -1;
}

void Menu::removeAllItems() {
  std::vector<Widget> gone;
  // The array is emptied before any widget goes, so the menu already counts no entries while the
  // destroy callbacks run.
  gone.swap(entries);
  for (Widget w : gone) {
    XtRemoveCallback(w, XmNdestroyCallback, &Menu::entryGone, this);
    XtUnmanageChild(w);
    XtDestroyWidget(w);
  }
}

void Menu::popupAtPointer() {
  if (!pane) return;
  Window rootw, child;
  int rx = 0, ry = 0, wx, wy;
  unsigned mask;
  XQueryPointer(app->display, app->root, &rootw, &child, &rx, &ry, &wx, &wy, &mask);
  // XmMenuPosition takes its place from a button event, and there is none here, so one is built at
  // the pointer's root position.
  XButtonPressedEvent e;
  std::memset(&e, 0, sizeof e);
  e.type = ButtonPress;
  e.display = app->display;
  e.window = app->root;
  e.root = app->root;
  e.x = e.x_root = rx;
  e.y = e.y_root = ry;
  e.button = 3;
  e.same_screen = True;
  // Placed before it is managed, because managing the pane is what shows it.
  XmMenuPosition(pane, &e);
  XtManageChild(pane);
}

void Menu::popdown() {
  if (pane) XtUnmanageChild(pane);
}

void Menu::setDefaultItem() {
  ERRreportText(app->err, 2000, "setDefaultItem not yet implemented");
}
