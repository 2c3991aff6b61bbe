/*
** mgr_managers.cpp
** Forms and form dialogs, button bars, radio boxes, row-columns, the main
** window, frames, the selection box and the menu bar.
*/
#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/MainW.h>
#include <Xm/RowColumn.h>
#include <Xm/SelectioB.h>
#include <Xm/Xm.h>

#include "ilist.h"
#include "mgr.h"

namespace {

// The widget keeps its own copy of a compound string, so this one is freed right after being set.
// Null text becomes an empty string.
void setString(Widget w, const char *resource, const char *text) {
  XmString s = XmStringCreateLocalized(const_cast<char *>(text ? text : ""));
  XtVaSetValues(w, resource, s, nullptr);
  XmStringFree(s);
}

}  // namespace

//----- forms

MgrForm::MgrForm(const char *name, Pg *pg, WObj *parent) : Mgr(pg) {
  Widget on = parentOf(parent);
  if (!on) return;
  bind(parent, XtVaCreateWidget(name, xmFormWidgetClass, on, XmNborderWidth, 0, nullptr));
}

void MgrForm::setSpacing(int n) {
  if (widget) XtVaSetValues(widget, XmNhorizontalSpacing, n, XmNverticalSpacing, n, nullptr);
}

void MgrForm::setResizable(WObj *child, bool on) {
  // XmNresizable is a constraint resource: it is set on the child, and the form reads it from
  // there.
  if (widget && child && child->widget)
    XtVaSetValues(child->widget, XmNresizable, on ? True : False, nullptr);
}

void MgrForm::setTraversalOn(bool on) {
  if (widget) XtVaSetValues(widget, XmNtraversalOn, on ? True : False, nullptr);
}

// The edge picks one entry from each of three tables kept in the same order: 0 top, 1 bottom, 2
// left, 3 right. Callers must stay within that range. attachLeftTo(b, a, 5) sets b's left
// attachment to XmATTACH_WIDGET, its left widget to a and its left offset to 5. A null sibling
// means the form itself, while a sibling without a widget changes nothing.
void MgrForm::attach(WObj *child, WObj *sibling, int edge, int offset) {
  static const char *const attachment[] = {XmNtopAttachment, XmNbottomAttachment,
                                           XmNleftAttachment, XmNrightAttachment};
  static const char *const offsets[] = {XmNtopOffset, XmNbottomOffset, XmNleftOffset,
                                        XmNrightOffset};
  static const char *const widgets[] = {XmNtopWidget, XmNbottomWidget, XmNleftWidget,
                                        XmNrightWidget};
  if (!widget || !child || !child->widget) return;
  if (sibling) {
    if (!sibling->widget) return;
    XtVaSetValues(child->widget, attachment[edge], XmATTACH_WIDGET, widgets[edge], sibling->widget,
                  nullptr);
  } else {
    XtVaSetValues(child->widget, attachment[edge], XmATTACH_FORM, nullptr);
  }
  // A negative offset leaves the child's offset resource as it was.
  if (offset >= 0) XtVaSetValues(child->widget, offsets[edge], offset, nullptr);
}

void MgrForm::attachTop(WObj *child, int offset) { attach(child, nullptr, 0, offset); }
void MgrForm::attachBottom(WObj *child, int offset) { attach(child, nullptr, 1, offset); }
void MgrForm::attachLeft(WObj *child, int offset) { attach(child, nullptr, 2, offset); }
void MgrForm::attachRight(WObj *child, int offset) { attach(child, nullptr, 3, offset); }

// The test on sibling is needed because attach() takes a null one to mean the form, so a missing
// sibling would tie the child to the form's edge. The same holds for the other three.
void MgrForm::attachTopTo(WObj *child, WObj *sibling, int offset) {
  if (sibling) attach(child, sibling, 0, offset);
}
void MgrForm::attachBottomTo(WObj *child, WObj *sibling, int offset) {
  if (sibling) attach(child, sibling, 1, offset);
}
void MgrForm::attachLeftTo(WObj *child, WObj *sibling, int offset) {
  if (sibling) attach(child, sibling, 2, offset);
}
void MgrForm::attachRightTo(WObj *child, WObj *sibling, int offset) {
  if (sibling) attach(child, sibling, 3, offset);
}

MgrDialog::MgrDialog(const char *name, Pg *pg, WObj *parent, bool modal) : MgrForm(pg) {
  Widget on = parentOf(parent);
  if (!on) on = app->shell;
  if (!on) return;
  Arg args[7];
  int n = 0;
  XtSetArg(args[n], XmNborderWidth, 2), ++n;
  XtSetArg(args[n], XmNdialogStyle,
           modal ? XmDIALOG_PRIMARY_APPLICATION_MODAL : XmDIALOG_MODELESS), ++n;
  XtSetArg(args[n], XmNmarginHeight, 5), ++n;
  XtSetArg(args[n], XmNmarginWidth, 5), ++n;
  // Closing the dialog from the window manager only unmaps it. The widget lives on, so the object
  // stays bound and can be shown again.
  XtSetArg(args[n], XmNdeleteResponse, XmUNMAP), ++n;
  XtSetArg(args[n], XmNtitle, app->stringById(29, true)), ++n;
  // Motif makes a dialog shell with the form inside it and returns the form. The form is what gets
  // bound; the shell is its parent, which is where setTitle puts the title.
  Widget w = XmCreateFormDialog(on, const_cast<char *>(name), args, static_cast<Cardinal>(n));
  bind(parent, w);
}

void MgrDialog::setTitle(const char *text) {
  if (widget && XtParent(widget))
    XtVaSetValues(XtParent(widget), XmNtitle, text ? text : "", nullptr);
}

//----- row-columns

MgrButtonBar::MgrButtonBar(const char *name, Pg *pg, WObj *parent) : Mgr(pg) {
  Widget on = parentOf(parent);
  if (!on) return;
  bind(parent, XtVaCreateWidget(name, xmRowColumnWidgetClass, on, XmNorientation, XmHORIZONTAL,
                                nullptr));
}

void MgrButtonBar::setSpacing(int n) {
  if (widget) XtVaSetValues(widget, XmNspacing, static_cast<Dimension>(n), nullptr);
}

MgrRadioBox::MgrRadioBox(const char *name, Pg *pg, WObj *parent, int orientation) : Mgr(pg) {
  Widget on = parentOf(parent);
  if (!on) return;
  Arg args[1];
  // Orientation 2 is vertical and any other value horizontal. MgrRowColumn reads it the same way.
  XtSetArg(args[0], XmNorientation, orientation == 2 ? XmVERTICAL : XmHORIZONTAL);
  bind(parent, XmCreateRadioBox(on, const_cast<char *>(name), args, 1));
}

void MgrRadioBox::setSpacing(int n) {
  if (widget) XtVaSetValues(widget, XmNspacing, static_cast<Dimension>(n), nullptr);
}

MgrRowColumn::MgrRowColumn(const char *name, Pg *pg, WObj *parent, int orientation) : Mgr(pg) {
  Widget on = parentOf(parent);
  if (!on) return;
  Arg args[1];
  XtSetArg(args[0], XmNorientation, orientation == 2 ? XmVERTICAL : XmHORIZONTAL);
  bind(parent, XmCreateRowColumn(on, const_cast<char *>(name), args, 1));
}

void MgrRowColumn::setSpacing(int n) {
  if (widget) XtVaSetValues(widget, XmNspacing, static_cast<Dimension>(n), nullptr);
}

void MgrRowColumn::setPackColumns(bool on) {
  // XmPACK_COLUMN puts the children in cells of equal size; XmPACK_NONE leaves them where their
  // own positions put them.
  if (widget) XtVaSetValues(widget, XmNpacking, on ? XmPACK_COLUMN : XmPACK_NONE, nullptr);
}

MgrMenuBar::MgrMenuBar(const char *name, Pg *pg, WObj *parent) : Mgr(pg) {
  Widget on = parentOf(parent);
  if (!on) return;
  bind(parent, XmCreateMenuBar(on, const_cast<char *>(name), nullptr, 0));
}

void MgrMenuBar::setSpacing(int n) {
  if (widget) XtVaSetValues(widget, XmNspacing, static_cast<Dimension>(n), nullptr);
}

//----- the main window

MgrMainWindow::MgrMainWindow(const char *name, Pg *pg, WObj *parent, int location)
    : Mgr(pg), buttonBar(nullptr), menuBar(nullptr), workArea(nullptr) {
  Widget on = parentOf(parent);
  if (!on) return;
  bind(parent, XtVaCreateWidget(name, xmMainWindowWidgetClass, on, XmNshowSeparator, True,
                                XmNcommandWindowLocation,
                                location == 1 ? XmCOMMAND_ABOVE_WORKSPACE
                                              : XmCOMMAND_BELOW_WORKSPACE,
                                nullptr));
}

void MgrMainWindow::childAdded(WObj *child) {
  // The bars this window makes for itself are no work area.
  if (making_ || !widget) return;
  // The latest child announced becomes the work area in place of the one before. Its container is
  // taken when it has one.
  workArea = announced(child, widget, true);
  setAreas();
}

// XmMainWindowSetAreas takes all areas at once, so each call repeats the ones already known. The
// button bar goes in as the command window, and no scroll bars are given.
void MgrMainWindow::setAreas() {
  if (!widget) return;
  XmMainWindowSetAreas(widget, menuBar ? menuBar->widget : nullptr,
                       buttonBar ? buttonBar->widget : nullptr, nullptr, nullptr, workArea);
}

MgrMenuBar *MgrMainWindow::getMenuBar() {
  if (!menuBar && widget) {
    // The bar's constructor announces itself to this window through bind() and childAdded(). The
    // flag makes that call return at once; without it the bar would become the work area.
    // setAreas() has to wait until the pointer is stored, since it reads it. getButtonBar()
    // follows the same steps.
    making_ = true;
    menuBar = new MgrMenuBar("menubar", app, this);
    making_ = false;
    menuBar->manage();
    setAreas();
  }
  return menuBar;
}

MgrButtonBar *MgrMainWindow::getButtonBar() {
  if (!buttonBar && widget) {
    making_ = true;
    buttonBar = new MgrButtonBar("buttonbar", app, this);
    making_ = false;
    buttonBar->manage();
    setAreas();
  }
  return buttonBar;
}

//----- frames

MgrFrame::MgrFrame(const char *name, Pg *pg, WObj *parent) : Mgr(pg) {
  Widget on = parentOf(parent);
  if (!on) return;
  bind(parent, XtVaCreateWidget(name, xmFormWidgetClass, on, XmNborderWidth, 1, nullptr));
}

// Attached on all four sides, the child fills the frame and follows its size. Attachments are
// constraint resources too, so they go on the child's widget and not on the frame's.
void MgrFrame::childAdded(WObj *child) {
  if (!widget) return;
  Widget w = announced(child, widget, false);
  if (!w) return;
  XtVaSetValues(w, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
}

//----- the selection box

MgrSelectionBox::MgrSelectionBox(const char *name, Pg *pg, WObj *parent) : Mgr(pg) {
  for (CallbackSlot &s : slots) s = {nullptr, nullptr};
  Widget on = parentOf(parent);
  if (!on) on = app->shell;
  if (!on) return;
  XmString ok = XmStringCreateLocalized(const_cast<char *>(app->stringById(1, true)));
  XmString cancel = XmStringCreateLocalized(const_cast<char *>(app->stringById(2, true)));
  Arg args[2];
  XtSetArg(args[0], XmNokLabelString, ok);
  XtSetArg(args[1], XmNcancelLabelString, cancel);
  Widget w = XmCreateSelectionBox(on, const_cast<char *>(name), args, 2);
  // The labels can go now, because the widget made its own copies when it was created.
  XmStringFree(ok);
  XmStringFree(cancel);
  // These four children are unmanaged, not destroyed, so showTextEntry() can bring the label and
  // the text field back by managing them again.
  XtUnmanageChild(XmSelectionBoxGetChild(w, XmDIALOG_HELP_BUTTON));
  XtUnmanageChild(XmSelectionBoxGetChild(w, XmDIALOG_APPLY_BUTTON));
  XtUnmanageChild(XmSelectionBoxGetChild(w, XmDIALOG_SELECTION_LABEL));
  XtUnmanageChild(XmSelectionBoxGetChild(w, XmDIALOG_TEXT));
  // Both buttons share doneCb, which tells them apart by the callback reason.
  XtAddCallback(w, XmNokCallback, &MgrSelectionBox::doneCb, this);
  XtAddCallback(w, XmNcancelCallback, &MgrSelectionBox::doneCb, this);
  XtAddCallback(XmSelectionBoxGetChild(w, XmDIALOG_LIST), XmNbrowseSelectionCallback,
                &MgrSelectionBox::browseCb, this);
  bind(parent, w);
}

MgrSelectionBox::~MgrSelectionBox() {
  for (CallbackSlot &s : slots) s = {nullptr, nullptr};
  if (widget) {
    // The callbacks hold this as closure, so they come off while the widget still exists; the base
    // destructor destroys it afterwards.
    XtRemoveCallback(widget, XmNokCallback, &MgrSelectionBox::doneCb, this);
    XtRemoveCallback(widget, XmNcancelCallback, &MgrSelectionBox::doneCb, this);
    XtRemoveCallback(XmSelectionBoxGetChild(widget, XmDIALOG_LIST), XmNbrowseSelectionCallback,
                     &MgrSelectionBox::browseCb, this);
  }
  XtFree(text_);
  text_ = nullptr;
}

void MgrSelectionBox::setCallback(int index, void (*fn)(), void *closure) {
  // Slot 0 is called for OK and Cancel, slot 1 when a list item is browsed. The function passed in
  // must really have the type that doneCb or browseCb casts it back to, SelectionDoneFn or
  // SelectionBrowseFn, for the compiler cannot check it here.
  if (index < 0 || index >= 2) return;
  slots[index] = {fn, closure};
}

// The result belongs to the box and lasts until the next convert() or the destructor, so a
// callback that wants to keep it must copy it. It is never null: a missing or unconvertible string
// gives an empty one. Motif allocates text_, hence XtFree, which accepts null.
const char *MgrSelectionBox::convert(void *xmString) {
  XtFree(text_);
  text_ = nullptr;
  if (xmString &&
      !XmStringGetLtoR(static_cast<XmString>(xmString), const_cast<char *>(XmFONTLIST_DEFAULT_TAG),
                       &text_))
    text_ = nullptr;
  return text_ ? text_ : "";
}

void MgrSelectionBox::doneCb(Widget, XtPointer closure, XtPointer data) {
  auto *box = static_cast<MgrSelectionBox *>(closure);
  auto *cbs = static_cast<XmSelectionBoxCallbackStruct *>(data);
  if (!box->slots[0].fn) return;
  const char *text = box->convert(cbs->value);
  reinterpret_cast<SelectionDoneFn>(box->slots[0].fn)(box, box->slots[0].closure, text,
                                                      cbs->reason == XmCR_OK ? 1 : 0);
}

void MgrSelectionBox::browseCb(Widget, XtPointer closure, XtPointer data) {
  auto *box = static_cast<MgrSelectionBox *>(closure);
  auto *cbs = static_cast<XmListCallbackStruct *>(data);
  if (!box->slots[1].fn) return;
  const char *text = box->convert(cbs->item);
  // List positions count from 1, so the first item reports 1.
  reinterpret_cast<SelectionBrowseFn>(box->slots[1].fn)(box, box->slots[1].closure, text,
                                                        cbs->item_position);
}

void MgrSelectionBox::setItems(ILIST *items) {
  if (!widget) return;
  Widget list = XmSelectionBoxGetChild(widget, XmDIALOG_LIST);
  XmListDeleteAllItems(list);
  // The old items are gone by now, so a null list simply leaves the box empty.
  if (!items) return;
  std::vector<XmString> strings;
  ILISTstart(items, 1);
  const char *name = nullptr;
  while (ILISTnext(items, &name, nullptr))
    strings.push_back(XmStringCreateLocalized(const_cast<char *>(name ? name : "")));
  // Position 0 appends at the end. The list copies the strings, which is why they are all freed
  // afterwards.
  if (!strings.empty()) XmListAddItems(list, strings.data(), static_cast<int>(strings.size()), 0);
  for (XmString s : strings) XmStringFree(s);
}

void MgrSelectionBox::selectPosition(int n) {
  // True asks the list to run its selection callback, so a choice made from code reaches browseCb
  // and slot 1 just as a click does. Position 0 picks the last item.
  if (widget) XmListSelectPos(XmSelectionBoxGetChild(widget, XmDIALOG_LIST), n, True);
}

void MgrSelectionBox::setTopPosition(int n) {
  // Scrolls item n to the top of the visible part without selecting it.
  if (widget) XmListSetPos(XmSelectionBoxGetChild(widget, XmDIALOG_LIST), n);
}

void MgrSelectionBox::showTextEntry() {
  if (!widget) return;
  XtManageChild(XmSelectionBoxGetChild(widget, XmDIALOG_SELECTION_LABEL));
  XtManageChild(XmSelectionBoxGetChild(widget, XmDIALOG_TEXT));
}

void MgrSelectionBox::hideTextEntry() {
  if (!widget) return;
  XtUnmanageChild(XmSelectionBoxGetChild(widget, XmDIALOG_SELECTION_LABEL));
  XtUnmanageChild(XmSelectionBoxGetChild(widget, XmDIALOG_TEXT));
}

// Serves any compound-string resource of the box, which is why setText() can go through it as
// well.
void MgrSelectionBox::setLabel(const char *resource, const char *text) {
  if (widget) setString(widget, resource, text);
}

void MgrSelectionBox::setListLabel(const char *text) { setLabel(XmNlistLabelString, text); }
void MgrSelectionBox::setListLabelById(int n) { setListLabel(app->stringById(n, false)); }
void MgrSelectionBox::setSelectionLabel(const char *text) {
  setLabel(XmNselectionLabelString, text);
}
void MgrSelectionBox::setSelectionLabelById(int n) { setSelectionLabel(app->stringById(n, false)); }
void MgrSelectionBox::setText(const char *text) { setLabel(XmNtextString, text); }
void MgrSelectionBox::setButtonLabel(bool isOk, const char *text) {
  setLabel(isOk ? XmNokLabelString : XmNcancelLabelString, text);
}
void MgrSelectionBox::setButtonLabelById(bool isOk, int n) {
  setButtonLabel(isOk, app->stringById(n, false));
}

void MgrSelectionBox::setVisibleItemCount(int n) {
  if (widget) XtVaSetValues(widget, XmNlistVisibleItemCount, n, nullptr);
}
