/*
** ctl_list.cpp
** Scrolled lists and the option-menu combo box.
*/
#include <Xm/List.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/Xm.h>

#include <cstring>

#include "ctl.h"
#include "ilist.h"
#include "os.h"

namespace {

// Null is taken as the empty string, so a null result means that OSmalloc failed. The n + 1 bytes
// include the closing zero: "abc" takes 4.
char *copyOf(const char *s) {
  size_t n = std::strlen(s ? s : "");
  char *out = static_cast<char *>(OSmalloc(n + 1));
  if (out) std::memcpy(out, s ? s : "", n + 1);
  return out;
}

// Motif hands out position arrays from its own allocator: the caller gets
// a copy in ours and Motif's goes back with XtFree.
int *takePositions(int *motif, int count) {
  // Stays null for an empty array or a failed allocation. Callers test the result for null to
  // decide whether their count may stand.
  int *out = nullptr;
  if (motif && count > 0) {
    out = static_cast<int *>(OSmalloc(sizeof(int) * static_cast<size_t>(count)));
    if (out) std::memcpy(out, motif, sizeof(int) * static_cast<size_t>(count));
  }
  // Freed on every path, also when no copy was made; XtFree accepts null. The caller must not
  // touch its Motif pointer after this call.
  XtFree(reinterpret_cast<char *>(motif));
  return out;
}

}  // namespace

//----- scrolled lists

CtlList::CtlList(const char *name, Pg *pg, WObj *parent) : Ctl(pg) {
  Widget on = parentOf(parent);
  if (!on) return;
  Arg args[3];
  // With a constant size policy the list keeps its width when a longer item arrives, rather than
  // growing and pushing the layout about.
  XtSetArg(args[0], XmNlistSizePolicy, XmCONSTANT);
  XtSetArg(args[1], XmNselectionPolicy, XmBROWSE_SELECT);
  XtSetArg(args[2], XmNvisibleItemCount, 6);
  list = XmCreateScrolledList(on, const_cast<char *>(name), args, 3);
  XtManageChild(list);
  pg->addHelpCallback(list);
  // XmCreateScrolledList returns the list, but its parent is the scrolled window that the outer
  // layout must handle. So the window is bound as the control's widget, while the item calls go
  // through the list member.
  bind(parent, XtParent(list));
}

// The callbacks carry this object as closure, so they come off before the base destructor destroys
// the widget. The conditions mirror setCallback: slot 0 stands for one Motif callback, slot 1 for
// two.
CtlList::~CtlList() {
  if (list) {
    if (slots[0].fn) XtRemoveCallback(list, XmNdefaultActionCallback, &CtlList::defaultCb, this);
    if (slots[1].fn) {
      XtRemoveCallback(list, XmNbrowseSelectionCallback, &CtlList::selectCb, this);
      XtRemoveCallback(list, XmNextendedSelectionCallback, &CtlList::selectCb, this);
    }
  }
  slots[0] = slots[1] = {};
}

void CtlList::setCallback(int index, CtlListFn fn, void *closure) {
  // The store call gives true just when the slot was empty. Replacing a function therefore changes
  // the slot alone, and the Motif callback already in place picks up the new one; adding it again
  // would report each action twice.
  if (!list || !store(slots, 2, index, reinterpret_cast<void (*)()>(fn), closure)) return;
  if (index == 0) {
    XtAddCallback(list, XmNdefaultActionCallback, &CtlList::defaultCb, this);
  } else {
    // Motif calls a different callback list for each selection policy. Registering both here lets
    // setSelectionMode switch the policy later without touching callbacks.
    XtAddCallback(list, XmNbrowseSelectionCallback, &CtlList::selectCb, this);
    XtAddCallback(list, XmNextendedSelectionCallback, &CtlList::selectCb, this);
  }
}

void CtlList::deliver(int slot, XtPointer callData) {
  auto *cb = static_cast<XmListCallbackStruct *>(callData);
  if (!slots[slot].fn || !cb) return;
  // The item belongs to Motif and is not freed. Its text sits in the shared conversion buffer, so
  // the receiver must copy it before calling another getter that converts.
  const char *value = CTLconvert(cb->item);
  reinterpret_cast<CtlListFn>(slots[slot].fn)(this, slots[slot].closure, cb->item_position, value);
}

void CtlList::defaultCb(Widget, XtPointer closure, XtPointer data) {
  static_cast<CtlList *>(closure)->deliver(0, data);
}

void CtlList::selectCb(Widget, XtPointer closure, XtPointer data) {
  static_cast<CtlList *>(closure)->deliver(1, data);
}

void CtlList::setSelectionMode(int mode) {
  if (!list || (mode != 0 && mode != 1)) return;
  XtVaSetValues(list, XmNselectionPolicy, mode ? XmEXTENDED_SELECT : XmBROWSE_SELECT, nullptr);
}

void CtlList::setVisibleItemCount(int n) {
  if (list) XtVaSetValues(list, XmNvisibleItemCount, n, nullptr);
}

void CtlList::setItems(ILIST *items) {
  if (!list) return;
  // Clearing comes before the null test, so a null ILIST leaves an empty list.
  XmListDeleteAllItems(list);
  if (!items) return;
  for (IlistNode *node = items->head; node; node = node->next) {
    XmString s = XmStringCreateLocalized(const_cast<char *>(node->name ? node->name : ""));
    // Position 0 means after the last item, which keeps the order of the ILIST. Motif copies the
    // compound string, so ours is freed in each round.
    XmListAddItemUnselected(list, s, 0);
    XmStringFree(s);
  }
}

void CtlList::deleteAllItems() {
  if (list) XmListDeleteAllItems(list);
}

int CtlList::getItemCount() {
  if (!list) return 0;
  int count = 0;
  XtVaGetValues(list, XmNitemCount, &count, nullptr);
  return count;
}

void CtlList::getItems(ILIST *out) {
  if (!list || !out) return;
  XmStringTable items = nullptr;
  int count = 0;
  // XmNitems yields the widget's own table, not a copy: neither the table nor its strings may be
  // freed here. The same holds for XmNselectedItems in the methods below.
  XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, nullptr);
  for (int i = 0; i < count; ++i) ILISTappend(out, CTLconvert(items[i]), 0);
}

void CtlList::getSelectedItems(ILIST *out) {
  if (!list || !out) return;
  XmStringTable items = nullptr;
  int count = 0;
  XtVaGetValues(list, XmNselectedItems, &items, XmNselectedItemCount, &count, nullptr);
  for (int i = 0; i < count; ++i) ILISTappend(out, CTLconvert(items[i]), 0);
}

const char *CtlList::getItemText(int n) {
  if (!list) return nullptr;
  XmStringTable items = nullptr;
  int count = 0;
  XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, nullptr);
  if (count <= 0 || n < 0 || n > count) return nullptr;
  // Positions count from 1 and the table from 0. With 5 items, n = 2 reads items[1] and n = 0
  // reads items[4], while n = 6 was turned away above.
  return CTLconvert(items[(n == 0 ? count : n) - 1]);
}

char *CtlList::copyItemText(int n) {
  if (!list) return nullptr;
  XmStringTable items = nullptr;
  int count = 0;
  XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, nullptr);
  if (count <= 0 || n < 0) return copyOf("");
  // Unlike getItemText, a position past the end falls back to the last item: with 5 items, n = 9
  // becomes 5 and reads items[4]. A negative n or an empty list has already returned "".
  if (n == 0 || n > count) n = count;
  return copyOf(CTLconvert(items[n - 1]));
}

char *CtlList::getSelectedItemText() {
  if (!list) return nullptr;
  XmStringTable items = nullptr;
  int count = 0;
  XtVaGetValues(list, XmNselectedItems, &items, XmNselectedItemCount, &count, nullptr);
  // In extended mode several items may be selected; the first in the widget's selected table is
  // the one copied.
  return count > 0 ? copyOf(CTLconvert(items[0])) : nullptr;
}

// Answers a 1-based position, or -1 when nothing is selected or there is no list, so 0 is not a
// result here.
int CtlList::getSelectedPosition() {
  if (!list) return -1;
  int *positions = nullptr;
  int count = 0;
  int first = -1;
  if (XmListGetSelectedPos(list, &positions, &count) && count > 0) first = positions[0];
  XtFree(reinterpret_cast<char *>(positions));
  return first;
}

void CtlList::getSelectedPositions(int **positions, int *count) {
  // The outputs are cleared before any test, so a caller finds null and 0 even when the call gives
  // up early.
  if (positions) *positions = nullptr;
  if (count) *count = 0;
  if (!list || !positions || !count) return;
  int *motif = nullptr;
  int n = 0;
  // Motif answers False when nothing is selected; forcing n to 0 makes takePositions return null.
  if (!XmListGetSelectedPos(list, &motif, &n)) n = 0;
  *positions = takePositions(motif, n);
  *count = *positions ? n : 0;
}

void CtlList::addItem(const char *value, int n) {
  if (!list) return;
  XmString s = XmStringCreateLocalized(const_cast<char *>(value ? value : ""));
  // Here n is the place the new item takes: 1 puts it first, 0 appends it.
  XmListAddItemUnselected(list, s, n);
  XmStringFree(s);
}

void CtlList::deletePosition(int n) {
  // Position 0 deletes the last item. The range test keeps a bad position from reaching Motif,
  // which would print a warning.
  if (list && n >= 0 && n <= getItemCount()) XmListDeletePos(list, n);
}

void CtlList::replaceItem(int n, const char *value) {
  // Unlike addItem and deletePosition, 0 does not stand for the last item here and is refused with
  // the other positions out of range.
  if (!list || n < 1 || n > getItemCount()) return;
  XmString s = XmStringCreateLocalized(const_cast<char *>(value ? value : ""));
  XmListReplaceItemsPos(list, &s, 1, n);
  XmStringFree(s);
}

int CtlList::findItem(const char *value) {
  if (!list) return -1;
  XmString s = XmStringCreateLocalized(const_cast<char *>(value ? value : ""));
  // XmListItemPos gives the first match, or 0 for none, which the return turns into -1. The
  // comparison is on whole compound strings, so part of an item's text does not match.
  int at = XmListItemPos(list, s);
  XmStringFree(s);
  return at > 0 ? at : -1;
}

int CtlList::findItemPositions(const char *value, int **positions, int *count) {
  if (positions) *positions = nullptr;
  if (count) *count = 0;
  if (!list || !positions || !count) return 0;
  XmString s = XmStringCreateLocalized(const_cast<char *>(value ? value : ""));
  int *motif = nullptr;
  int n = 0;
  if (!XmListGetMatchPos(list, s, &motif, &n)) n = 0;
  XmStringFree(s);
  *positions = takePositions(motif, n);
  *count = *positions ? n : 0;
  // Success means that the search ran, not that it found something: no match gives 1 with null and
  // 0.
  return 1;
}

void CtlList::selectPosition(int n) {
  // False keeps Motif from calling the selection callbacks, so a selection made by the program is
  // not reported through slot 1.
  if (list) XmListSelectPos(list, n, False);
}

void CtlList::deselectPosition(int n) {
  if (list) XmListDeselectPos(list, n);
}

void CtlList::deselectAll() {
  if (list) XmListDeselectAllItems(list);
}

void CtlList::setTopPosition(int n) {
  // Position 0 brings the last item to the top, as far as the list can scroll.
  if (list) XmListSetPos(list, n);
}

void CtlList::setBottomPosition(int n) {
  if (list) XmListSetBottomPos(list, n);
}

//----- the combo box

CtlCombo::CtlCombo(const char *name, Pg *pg, WObj *parent) : Ctl(pg) {
  Widget on = parentOf(parent);
  if (!on) return;
  // The pulldown must exist before the option menu, which takes it as XmNsubMenuId at creation.
  pulldown = XmCreatePulldownMenu(on, const_cast<char *>("combo_menu"), nullptr, 0);
  Arg args[1];
  XtSetArg(args[0], XmNsubMenuId, pulldown);
  Widget option = XmCreateOptionMenu(on, const_cast<char *>(name), args, 1);
  // The option menu's own label gadget is unmanaged so that it takes no room beside the button.
  if (Widget label = XmOptionLabelGadget(option)) XtUnmanageChild(label);
  XtManageChild(option);
  bind(parent, option);
}

CtlCombo::~CtlCombo() {
  // The entries still exist at this point. Their callbacks must come off before the array that
  // finds them is freed.
  if (slots[0].fn)
    for (int i = 0; i < count; ++i)
      XtRemoveCallback(entries[i], XmNactivateCallback, &CtlCombo::chosenCb, this);
  slots[0] = {};
  OSfree(entries);
  entries = nullptr;
  count = 0;
  // The pulldown lives in a menu shell beside the option menu.
  if (pulldown) XtDestroyWidget(XtParent(pulldown));
  pulldown = nullptr;
}

void CtlCombo::setCallback(int index, CtlComboFn fn, void *closure) {
  if (!widget || !store(slots, 1, index, reinterpret_cast<void (*)()>(fn), closure)) return;
  // Each entry has its own activate callback. This loop serves entries added before the first
  // setCallback; addItem serves those added later.
  for (int i = 0; i < count; ++i)
    XtAddCallback(entries[i], XmNactivateCallback, &CtlCombo::chosenCb, this);
}

void CtlCombo::chosenCb(Widget w, XtPointer closure, XtPointer) {
  CtlCombo *self = static_cast<CtlCombo *>(closure);
  if (!self->slots[0].fn) return;
  XmString s = nullptr;
  XtPointer data = nullptr;
  XtVaGetValues(w, XmNlabelString, &s, XmNuserData, &data, nullptr);
  const char *label = CTLconvert(s);
  // Reading XmNlabelString from a label gadget returns a copy, unlike XmNitems of a list, so it is
  // freed here. The converted text is in the buffer and outlives it.
  XmStringFree(s);
  reinterpret_cast<CtlComboFn>(self->slots[0].fn)(self, self->slots[0].closure, label,
                                                  reinterpret_cast<intptr_t>(data));
}

void CtlCombo::addItem(const char *label, intptr_t userData) {
  if (!pulldown) return;
  size_t size = sizeof(Widget) * static_cast<size_t>(count + 1);
  // The array grows by one before the gadget is made: with 3 entries, room for 4. If that fails,
  // the old array and the menu are unchanged and still agree.
  auto *grown = static_cast<Widget *>(entries ? OSrealloc(entries, size) : OSmalloc(size));
  if (!grown) return;
  entries = grown;
  XmString s = XmStringCreateLocalized(const_cast<char *>(label ? label : ""));
  Widget entry = XtVaCreateManagedWidget("combo_item", xmPushButtonGadgetClass, pulldown,
                                         XmNlabelString, s, XmNuserData,
                                         reinterpret_cast<XtPointer>(userData), nullptr);
  XmStringFree(s);
  // Without a callback in the slot nothing is added now, since setCallback will go over all
  // entries when the slot is first filled.
  if (slots[0].fn) XtAddCallback(entry, XmNactivateCallback, &CtlCombo::chosenCb, this);
  entries[count++] = entry;
}

void CtlCombo::addItemById(int n, intptr_t userData) {
  if (pulldown) addItem(app->stringById(n, false), userData);
}

void CtlCombo::setSelected(int index) {
  // Setting XmNmenuHistory changes the entry shown without activating it, so the slot is not
  // called.
  if (widget && index >= 0 && index < count)
    XtVaSetValues(widget, XmNmenuHistory, entries[index], nullptr);
}

void CtlCombo::removeAllItems() {
  if (!widget) return;
  for (int i = 0; i < count; ++i) XtDestroyWidget(entries[i]);
  // The option menu remembers its last choice by widget; clearing it keeps it from pointing at a
  // destroyed entry.
  XtVaSetValues(widget, XmNmenuHistory, nullptr, nullptr);
  OSfree(entries);
  entries = nullptr;
  count = 0;
}

const char *CtlCombo::getSelectedLabel() {
  if (!widget) return nullptr;
  Widget current = nullptr;
  // The current choice comes back as a widget, so its index is found by comparing with the
  // entries. No match, as in an empty combo, gives null.
  XtVaGetValues(widget, XmNmenuHistory, &current, nullptr);
  for (int i = 0; i < count; ++i)
    if (entries[i] == current) return getItemLabel(i);
  return nullptr;
}

const char *CtlCombo::getItemLabel(int index) {
  if (!widget || index < 0 || index >= count) return nullptr;
  XmString s = nullptr;
  XtVaGetValues(entries[index], XmNlabelString, &s, nullptr);
  const char *label = CTLconvert(s);
  XmStringFree(s);
  return label;
}
