/*
** mgr_test.cpp
** The managers on real widgets: the main window's lazily made bars and
** its work area, frames and form attachments, form dialogs, radio boxes,
** row-columns, the selection box under real clicks, and the base's
** deletion of its widget.
*/
#include "mgrkit.h"

#include <X11/extensions/XTest.h>

#include <Xm/CascadeB.h>
#include <Xm/DialogS.h>
#include <Xm/MainW.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/SelectioB.h>
#include <Xm/ToggleB.h>

#include <string>
#include <vector>

#include "ilist.h"

namespace {

// A child that announces itself before it binds its widget, as the
// construction rule has it.
class LateChild : public WObj {
 public:
  // Hands only the app to the base, so the object starts without the widget, which is made and
  // bound in the body.
  LateChild(WObj *parent, const char *name) : WObj(parent->app) {
    // Created managed under the parent's widget, so Xt already lists it as a child before the
    // parent object hears of it.
    Widget w = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, parent->parentWidget(),
                                       nullptr);
    // The order is the point of this class: setWidget runs only after childAdded has returned, so
    // a parent cannot finish its work on the child inside childAdded by reading the child's
    // widget. The main window and frame tests both rely on this order.
    parent->childAdded(this);
    setWidget(w);
  }
};

class ManagersTest : public mgrkit::MgrTest {
 protected:
  // XtVaGetValues stores a value of the resource's own size at the given address, so the variable
  // must have exactly that type. This helper is for widget-valued resources only; a resource the
  // widget does not know leaves the null in place.
  Widget resource(Widget w, const char *name) {
    Widget out = nullptr;
    XtVaGetValues(w, name, &out, nullptr);
    return out;
  }
  // For Motif's enumerated resources such as attachments, orientation and packing, which are one
  // byte wide. Read into an int, the byte would fill only a part of it.
  unsigned char byteResource(Widget w, const char *name) {
    unsigned char out = 0;
    XtVaGetValues(w, name, &out, nullptr);
    return out;
  }
  // Reads a compound string resource as plain text. Motif hands out a copy of the string and
  // XmStringGetLtoR allocates the text, so both are freed here, after the std::string has taken
  // its own copy. A missing string, or one with no segment in the default tag, gives "".
  std::string text(Widget w, const char *name) {
    XmString s = nullptr;
    XtVaGetValues(w, name, &s, nullptr);
    char *t = nullptr;
    if (s) XmStringGetLtoR(s, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &t);
    std::string out = t ? t : "";
    XtFree(t);
    if (s) XmStringFree(s);
    return out;
  }
};

TEST_F(ManagersTest, MainWindowKeepsItsWorkAreaAcrossItsBars) {
  auto *main = new MgrMainWindow("main", pg.get(), top.get(), 1);
  auto *work = new MgrForm("work", pg.get(), main);
  // The first child becomes the work area just by being constructed; nothing is managed yet.
  EXPECT_EQ(main->workArea, work->widget);
  EXPECT_EQ(resource(main->widget, XmNworkWindow), work->widget);
  EXPECT_EQ(main->buttonBar, nullptr);
  EXPECT_EQ(main->menuBar, nullptr);

  MgrButtonBar *buttons = main->getButtonBar();
  ASSERT_NE(buttons, nullptr);
  EXPECT_STREQ(XtName(buttons->widget), "buttonbar");
  EXPECT_TRUE(XtIsManaged(buttons->widget));
  EXPECT_EQ(resource(main->widget, XmNcommandWindow), buttons->widget);
  // The bar is a child of the main window too, but it must not take the work area as an ordinary
  // later child does.
  EXPECT_EQ(resource(main->widget, XmNworkWindow), work->widget);
  EXPECT_EQ(byteResource(main->widget, XmNcommandWindowLocation), XmCOMMAND_ABOVE_WORKSPACE);

  MgrMenuBar *menu = main->getMenuBar();
  ASSERT_NE(menu, nullptr);
  EXPECT_STREQ(XtName(menu->widget), "menubar");
  EXPECT_EQ(resource(main->widget, XmNmenuBar), menu->widget);
  EXPECT_EQ(resource(main->widget, XmNworkWindow), work->widget);
  // The getters make a bar once and then return the same object, so callers may ask repeatedly
  // without keeping the pointer.
  EXPECT_EQ(main->getMenuBar(), menu);
  EXPECT_EQ(main->getButtonBar(), buttons);

  // A later child takes the work area, also one that binds its widget late.
  auto *late = new LateChild(main, "late");
  EXPECT_EQ(resource(main->widget, XmNworkWindow), late->widget);
  main->manage();
  show(300, 200);
  // Viewable means that every ancestor is mapped as well, so this holds only after the main window
  // is managed and the shell is shown.
  EXPECT_TRUE(kit::isViewable(buttons->widget));
}

TEST_F(ManagersTest, MenuBarHelpWidgetAndFocus) {
  auto *main = new MgrMainWindow("main", pg.get(), top.get(), 1);
  MgrMenuBar *menu = main->getMenuBar();
  auto *help = new WObj(pg.get(), XtVaCreateManagedWidget("help", xmCascadeButtonWidgetClass,
                                                          menu->widget, nullptr));
  menu->setHelpWidget(help);
  EXPECT_EQ(resource(menu->widget, XmNmenuHelpWidget), help->widget);
  menu->setSpacing(4);
  Dimension spacing = 0;
  XtVaGetValues(menu->widget, XmNspacing, &spacing, nullptr);
  EXPECT_EQ(spacing, 4);
  auto *work = new MgrForm("work", pg.get(), main);
  work->setTraversalOn(true);
  main->manage();
  work->manage();
  show(300, 200);
  // Focus is requested only when the form is managed and on the screen. The idle call after it
  // lets the resulting events be handled before Xt is asked who has the focus.
  work->takeFocus();
  idle();
  EXPECT_EQ(XtGetKeyboardFocusWidget(top->shell), work->widget);
}

TEST_F(ManagersTest, CommandWindowBelowUnlessLocationOne) {
  auto *main = new MgrMainWindow("main", pg.get(), top.get(), 0);
  EXPECT_EQ(byteResource(main->widget, XmNcommandWindowLocation), XmCOMMAND_BELOW_WORKSPACE);
  Boolean separator = False;
  XtVaGetValues(main->widget, XmNshowSeparator, &separator, nullptr);
  EXPECT_TRUE(separator);
}

TEST_F(ManagersTest, FrameAttachesEveryEdgeOfItsChild) {
  auto *frame = new MgrFrame("frame", pg.get(), top.get());
  auto *inner = new MgrForm("inner", pg.get(), frame);
  auto *late = new LateChild(frame, "late");
  // The attachments are constraint resources, kept by the parent's class but read through the
  // child. One child is bound in the usual way and the other only after its announcement; both
  // must end up attached on all four edges.
  for (Widget w : {inner->widget, late->widget})
    for (const char *edge : {XmNtopAttachment, XmNbottomAttachment, XmNleftAttachment,
                             XmNrightAttachment})
      EXPECT_EQ(byteResource(w, edge), XmATTACH_FORM) << XtName(w) << " " << edge;
  Dimension border = 0;
  XtVaGetValues(frame->widget, XmNborderWidth, &border, nullptr);
  EXPECT_EQ(border, 1);
}

TEST_F(ManagersTest, FormAttachments) {
  auto *form = new MgrForm("form", pg.get(), top.get());
  auto *a = new MgrForm("a", pg.get(), form);
  auto *b = new MgrForm("b", pg.get(), form);
  auto offset = [&](Widget w, const char *name) {
    int v = -1;
    XtVaGetValues(w, name, &v, nullptr);
    return v;
  };
  form->attachTop(a, 4);
  EXPECT_EQ(byteResource(a->widget, XmNtopAttachment), XmATTACH_FORM);
  EXPECT_EQ(offset(a->widget, XmNtopOffset), 4);
  form->attachTop(a, -1);  // keeps the offset
  EXPECT_EQ(offset(a->widget, XmNtopOffset), 4);
  // In Motif a left edge attached to a widget meets that widget's right side, so b starts 3 pixels
  // to the right of a.
  form->attachLeftTo(b, a, 3);
  EXPECT_EQ(byteResource(b->widget, XmNleftAttachment), XmATTACH_WIDGET);
  EXPECT_EQ(resource(b->widget, XmNleftWidget), a->widget);
  EXPECT_EQ(offset(b->widget, XmNleftOffset), 3);
  // The offset -1 again means that no offset is set; the attachment itself is still made.
  form->attachBottomTo(b, a, -1);
  EXPECT_EQ(resource(b->widget, XmNbottomWidget), a->widget);
  // A sibling without widget: nothing changes.
  WObj none(pg.get());
  form->attachRightTo(b, &none, 9);
  EXPECT_EQ(byteResource(b->widget, XmNrightAttachment), XmATTACH_NONE);
  form->attachRight(b, 6);
  form->attachBottom(a, 2);
  form->attachLeft(a, 1);
  EXPECT_EQ(offset(b->widget, XmNrightOffset), 6);
  EXPECT_EQ(byteResource(a->widget, XmNbottomAttachment), XmATTACH_FORM);
  form->setSpacing(7);
  Dimension h = 0, v = 0;
  XtVaGetValues(form->widget, XmNhorizontalSpacing, &h, XmNverticalSpacing, &v, nullptr);
  EXPECT_EQ(std::vector<int>({h, v}), std::vector<int>({7, 7}));
}

TEST_F(ManagersTest, DialogOnTheApplicationShellWithItsTitle) {
  auto *dialog = new MgrDialog("dialog", pg.get(), nullptr, true);
  ASSERT_NE(dialog->widget, nullptr);
  // A form dialog sits in a dialog shell of its own, so the shell is the widget's parent, and the
  // parent given to the constructor shows one level higher.
  Widget shell = XtParent(dialog->widget);
  ASSERT_TRUE(XtIsShell(shell));
  EXPECT_EQ(XtParent(shell), pg->shell);
  // The title points into the shell's own storage. It must not be freed, and it has to be fetched
  // again after setTitle.
  char *title = nullptr;
  XtVaGetValues(shell, XmNtitle, &title, nullptr);
  EXPECT_STREQ(title, pg->stringById(29, true));
  EXPECT_EQ(byteResource(dialog->widget, XmNdialogStyle), XmDIALOG_PRIMARY_APPLICATION_MODAL);
  // Closing the dialog from the window manager only unmaps it, so the object and its widgets stay
  // usable.
  EXPECT_EQ(byteResource(shell, XmNdeleteResponse), XmUNMAP);
  dialog->setTitle("Find");
  XtVaGetValues(shell, XmNtitle, &title, nullptr);
  EXPECT_STREQ(title, "Find");
  delete dialog;

  auto *modeless = new MgrDialog("modeless", pg.get(), top.get(), false);
  EXPECT_EQ(XtParent(XtParent(modeless->widget)), top->shell);
  EXPECT_EQ(byteResource(modeless->widget, XmNdialogStyle), XmDIALOG_MODELESS);
}

struct Toggled {
  Widget w;
  int set;
};

// The closure is the test's own vector, so reports are kept in the order in which Motif makes
// them.
void onToggle(Widget w, XtPointer closure, XtPointer data) {
  static_cast<std::vector<Toggled> *>(closure)->push_back(
      {w, static_cast<XmToggleButtonCallbackStruct *>(data)->set ? 1 : 0});
}

TEST_F(ManagersTest, RadioBoxHasOneEntrySet) {
  auto *radio = new MgrRadioBox("radio", pg.get(), top.get(), 2);
  EXPECT_EQ(byteResource(radio->widget, XmNorientation), XmVERTICAL);
  std::vector<Toggled> calls;
  // One entry starts set, so a single click on the other yields two reports: a goes off, then b
  // goes on.
  Widget a = XtVaCreateManagedWidget("a", xmToggleButtonWidgetClass, radio->widget, XmNset, True,
                                     nullptr);
  Widget b = XtVaCreateManagedWidget("b", xmToggleButtonWidgetClass, radio->widget, nullptr);
  XtAddCallback(a, XmNvalueChangedCallback, onToggle, &calls);
  XtAddCallback(b, XmNvalueChangedCallback, onToggle, &calls);
  radio->manage();
  show(200, 100);
  driver->click(b);
  ASSERT_TRUE(pumpUntil([&] { return calls.size() >= 2; }));
  // The wait ends at two reports; the idle call before this check gives an unwanted third one time
  // to arrive.
  idle();
  // The old entry is reported first, with state 0; the new one has state 1.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].w, a);
  EXPECT_EQ(calls[0].set, 0);
  EXPECT_EQ(calls[1].w, b);
  EXPECT_EQ(calls[1].set, 1);
  EXPECT_FALSE(XmToggleButtonGetState(a));

  auto *row = new MgrRowColumn("row", pg.get(), top.get(), 1);
  EXPECT_EQ(byteResource(row->widget, XmNorientation), XmHORIZONTAL);
  row->setPackColumns(true);
  EXPECT_EQ(byteResource(row->widget, XmNpacking), XmPACK_COLUMN);
  // Turning columns off selects XmPACK_NONE, not Motif's tight packing, so the row-column then
  // leaves the entries at their own positions.
  row->setPackColumns(false);
  EXPECT_EQ(byteResource(row->widget, XmNpacking), XmPACK_NONE);
  row->setSpacing(9);
  Dimension spacing = 0;
  XtVaGetValues(row->widget, XmNspacing, &spacing, nullptr);
  EXPECT_EQ(spacing, 9);
}

// One callback report. For the done callback n is 1 for OK and 0 for Cancel; for the browse
// callback it is the item's position, counted from 1.
struct Picked {
  std::string text;
  int n;
};

class SelectionTest : public ManagersTest {
 protected:
  // Static because the box calls a plain function pointer; the fixture comes back through the
  // closure. The text is copied into a std::string, so the record does not depend on the pointer
  // after the callback.
  static void onDone(MgrSelectionBox *, void *closure, const char *t, int isOk) {
    static_cast<SelectionTest *>(closure)->done.push_back({t, isOk});
  }
  static void onBrowse(MgrSelectionBox *, void *closure, const char *t, int position) {
    static_cast<SelectionTest *>(closure)->browsed.push_back({t, position});
  }
  std::vector<Picked> done, browsed;
};

TEST_F(SelectionTest, OkCancelAndBrowse) {
  auto *box = new MgrSelectionBox("select", pg.get(), top.get());
  box->setDoneCallback(onDone, this);
  box->setBrowseCallback(onBrowse, this);
  // These children exist but start unmanaged, so XmSelectionBoxGetChild still finds them.
  for (int child : {XmDIALOG_HELP_BUTTON, XmDIALOG_APPLY_BUTTON, XmDIALOG_SELECTION_LABEL,
                    XmDIALOG_TEXT})
    EXPECT_FALSE(XtIsManaged(XmSelectionBoxGetChild(box->widget, child))) << child;
  EXPECT_EQ(text(box->widget, XmNokLabelString), pg->stringById(1, true));
  EXPECT_EQ(text(box->widget, XmNcancelLabelString), pg->stringById(2, true));

  ILIST *items = ILISTnew(0, 1, nullptr, nullptr);
  for (const char *name : {"alpha", "beta", "gamma"}) ILISTappend(items, name, 0);
  box->setItems(items);
  // The list is destroyed right after the handover, so the box may not rely on it later; the items
  // browsed below must come from the box itself.
  ILISTdestroy(items);
  Widget list = XmSelectionBoxGetChild(box->widget, XmDIALOG_LIST);
  int count = 0;
  XtVaGetValues(list, XmNitemCount, &count, nullptr);
  EXPECT_EQ(count, 3);
  box->setVisibleItemCount(3);
  box->manage();
  show(300, 300);

  // OK with an empty field passes "" and 1.
  driver->click(XmSelectionBoxGetChild(box->widget, XmDIALOG_OK_BUTTON));
  ASSERT_TRUE(pumpUntil([&] { return !done.empty(); }));
  EXPECT_EQ(done[0].text, "");
  EXPECT_EQ(done[0].n, 1);
  // The text field is hidden, yet it still holds the text, and Cancel reports that text just as OK
  // does.
  box->setText("gamma");
  driver->click(XmSelectionBoxGetChild(box->widget, XmDIALOG_CANCEL_BUTTON));
  ASSERT_TRUE(pumpUntil([&] { return done.size() >= 2; }));
  EXPECT_EQ(done[1].text, "gamma");
  EXPECT_EQ(done[1].n, 0);

  // Selecting notifies; browsing puts the item into the selection field.
  box->selectPosition(2);
  // No events are pumped before this check, so the browse callback must run inside selectPosition.
  ASSERT_EQ(browsed.size(), 1u);
  EXPECT_EQ(browsed[0].text, "beta");
  EXPECT_EQ(browsed[0].n, 2);
  // A click on the first item browses it.
  int x = 0, y = 0;
  ASSERT_TRUE(kit::rootPosition(list, &x, &y));
  driver->moveTo(x + 10, y + 6);
  XTestFakeButtonEvent(driver->display(), 1, True, CurrentTime);
  XTestFakeButtonEvent(driver->display(), 1, False, CurrentTime);
  driver->sync();
  ASSERT_TRUE(pumpUntil([&] { return browsed.size() >= 2; }));
  EXPECT_EQ(browsed[1].text, "alpha");
  EXPECT_EQ(browsed[1].n, 1);
  // Nothing has called setText since "gamma", so "alpha" can only have reached the field through
  // the click on the list.
  driver->click(XmSelectionBoxGetChild(box->widget, XmDIALOG_OK_BUTTON));
  ASSERT_TRUE(pumpUntil([&] { return done.size() >= 3; }));
  EXPECT_EQ(done[2].text, "alpha");
  EXPECT_EQ(done[2].n, 1);

  box->setItems(nullptr);
  XtVaGetValues(list, XmNitemCount, &count, nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(SelectionTest, LabelsAndTextEntry) {
  auto *box = new MgrSelectionBox("select", pg.get(), nullptr);
  EXPECT_EQ(XtParent(box->widget), pg->shell);
  box->showTextEntry();
  EXPECT_TRUE(XtIsManaged(XmSelectionBoxGetChild(box->widget, XmDIALOG_TEXT)));
  EXPECT_TRUE(XtIsManaged(XmSelectionBoxGetChild(box->widget, XmDIALOG_SELECTION_LABEL)));
  box->hideTextEntry();
  EXPECT_FALSE(XtIsManaged(XmSelectionBoxGetChild(box->widget, XmDIALOG_TEXT)));
  box->setListLabel("Books");
  // Strings 1 and 2 are the default OK and Cancel labels. Cancel gets string 1 here, so a call
  // that changed nothing would be noticed.
  box->setSelectionLabelById(2);
  box->setButtonLabel(true, "Open");
  box->setButtonLabelById(false, 1);
  EXPECT_EQ(text(box->widget, XmNlistLabelString), "Books");
  EXPECT_EQ(text(box->widget, XmNselectionLabelString), pg->stringById(2, true));
  EXPECT_EQ(text(box->widget, XmNokLabelString), "Open");
  EXPECT_EQ(text(box->widget, XmNcancelLabelString), pg->stringById(1, true));
  delete box;
}

TEST_F(ManagersTest, ManagerDestroysItsWidgetAndWithoutParentHasNone) {
  auto *form = new MgrForm("form", pg.get(), top.get());
  auto *child = new MgrForm("child", pg.get(), form);
  Widget w = form->widget;
  EXPECT_FALSE(form->isManaged());
  form->manage();
  EXPECT_TRUE(form->isManaged());
  form->remanage();
  EXPECT_TRUE(form->isManaged());
  form->setBorderWidth(3);
  Dimension border = 0;
  XtVaGetValues(w, XmNborderWidth, &border, nullptr);
  EXPECT_EQ(border, 3);
  (void)child;  // goes with its widget
  delete form;
  // Xt destroys widgets in two phases and can put off the second until a running dispatch ends, so
  // the children are counted after the queue is drained.
  idle();
  WidgetList children = nullptr;
  Cardinal n = 0;
  XtVaGetValues(top->shell, XmNchildren, &children, XmNnumChildren, &n, nullptr);
  EXPECT_EQ(n, 0u);

  // A parent object without a widget gives its managers none either, and their methods must then
  // do nothing. It is declared before them, so it outlives them when the test ends, and their
  // destructors also run without a widget.
  WObj none(pg.get());
  MgrForm orphan("orphan", pg.get(), &none);
  EXPECT_EQ(orphan.widget, nullptr);
  orphan.attachTop(&orphan, 3);
  orphan.remanage();
  EXPECT_FALSE(orphan.isManaged());
  MgrPanedWindow paned("paned", pg.get(), &none, 2);
  EXPECT_EQ(paned.widget, nullptr);
  paned.setOrientation(1);
  MgrScrolledWindow sw("sw", pg.get(), &none, 3);
  EXPECT_EQ(sw.getDrawCanvas(nullptr), nullptr);
  sw.scrollCanvas(0, 10, 100, 100);
}

}  // namespace
