/*
** pdraw_sel.cpp
** The drawing context's selections: PRIMARY and CLIPBOARD owned through
** the toolkit, each with its own conversion and loss functions, the
** record kept in the widget's userData while owned.
*/
#include "pdraw.h"

#include <X11/Xatom.h>
#include <Xm/Xm.h>

#include "os.h"
#include "pg.h"

namespace {

Atom selectionAtom(Display *dpy, int which) {
  return which == 0 ? XA_PRIMARY : XInternAtom(dpy, "CLIPBOARD", False);
}

// The slot of a selection atom: 0 PRIMARY, 1 CLIPBOARD, -1 neither.
int whichOf(Display *dpy, Atom selection) {
  if (selection == XA_PRIMARY) return 0;
  if (selection == XInternAtom(dpy, "CLIPBOARD", False)) return 1;
  return -1;
}

PdrawSelection *recordOf(Widget w) {
  XtPointer data = nullptr;
  XtVaGetValues(w, XmNuserData, &data, nullptr);
  return static_cast<PdrawSelection *>(data);
}

Boolean convertSelection(Widget w, Atom *selection, Atom *target, Atom *type, XtPointer *value,
                         unsigned long *length, int *format) {
  PdrawSelection *record = recordOf(w);
  Display *dpy = XtDisplay(w);
  int which = whichOf(dpy, *selection);
  if (!record || which < 0 || !record->slot[which].owned) return False;
  if (*target == XInternAtom(dpy, "TARGETS", False)) {
    // Format 32 items are longs to the toolkit.
    Atom *atoms = reinterpret_cast<Atom *>(XtMalloc(2 * sizeof(Atom)));
    atoms[0] = XInternAtom(dpy, "COMPOUND_TEXT", False);
    atoms[1] = XA_STRING;
    *value = reinterpret_cast<XtPointer>(atoms);
    *length = 2;
    *type = XA_ATOM;
    *format = 32;
    return True;
  }
  const PdrawSelection::Slot &slot = record->slot[which];
  if (!slot.convert) return False;
  char *name = XGetAtomName(dpy, *target);
  if (!name) return False;
  char *bytes = nullptr;
  unsigned long count = 0;
  bool ok = slot.convert(record->draw, slot.closure, name, &bytes, &count, which);
  XFree(name);
  if (!ok) {
    if (bytes) XtFree(bytes);
    return False;
  }
  // The toolkit frees the value with XtFree.
  *value = bytes;
  *length = count;
  *type = *target;
  *format = 8;
  return True;
}

void loseSelection(Widget w, Atom *selection) {
  PdrawSelection *record = recordOf(w);
  int which = whichOf(XtDisplay(w), *selection);
  if (!record || which < 0 || !record->slot[which].owned) return;
  PdrawSelection::Slot &slot = record->slot[which];
  slot.owned = 0;
  if (slot.lose) slot.lose(record->draw, slot.closure, which);
}

}  // namespace

bool Pdraw::ownSelection(int which, Time time, PdrawConvertFn convert, PdrawLoseFn lose,
                         void *closure) {
  if (!widget) return false;
  if (!selection) {
    selection = static_cast<PdrawSelection *>(OScalloc(sizeof(PdrawSelection)));
    if (!selection) return false;
    selection->draw = this;
    XtVaSetValues(widget, XmNuserData, static_cast<XtPointer>(selection), nullptr);
  }
  if (which != 0 && which != 1) return true;
  if (!XtIsRealized(widget)) return false;
  if (time == 0) time = app->lastEventTime();
  PdrawSelection::Slot &slot = selection->slot[which];
  slot.convert = convert;
  slot.lose = lose;
  slot.closure = closure;
  slot.owned = XtOwnSelection(widget, selectionAtom(app->display, which), time, convertSelection,
                              loseSelection, nullptr)
                   ? 1
                   : 0;
  return slot.owned != 0;
}

void Pdraw::disownSelection() {
  if (!widget || !selection) return;
  // Giving a selection up is no loss: the toolkit's call of the loss
  // procedure finds the slot no longer owned.
  for (int which = 0; which < 2; ++which) {
    if (!selection->slot[which].owned) continue;
    selection->slot[which].owned = 0;
    XtDisownSelection(widget, selectionAtom(app->display, which), CurrentTime);
  }
  if (recordOf(widget) == selection)
    XtVaSetValues(widget, XmNuserData, static_cast<XtPointer>(nullptr), nullptr);
  OSfree(selection);
  selection = nullptr;
}
