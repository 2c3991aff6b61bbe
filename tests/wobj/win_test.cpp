/*
** win_test.cpp
** Window objects on real widgets: deletion with the widget, geometry,
** cursors, the message dialogs, and top-level shells with the window
** manager's close request, showing and hiding, focus-loss close, pop-ups,
** grabs and the icon.
*/
#include "wobjkit.h"

#include <X11/IntrinsicP.h>
#include <X11/ShellP.h>
#include <X11/StringDefs.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <Xm/Form.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/Xm.h>

#include <string>
#include <vector>

#include "win.h"

namespace {

using wobjkit::PgTest;

// A child object as the derived classes make them: inside the parent's
// container, announced, then bound (deletion with the widget armed).
class Probe : public WObj {
 public:
  // The order matters: the widget is made first, the parent hears of the child next, and
  // setWidget() comes last, so childAdded() runs while the child has no widget bound. Without a
  // parent widget the constructor stops early, leaving the object unannounced. The deaths counter
  // belongs to the caller and must outlive the object.
  Probe(WObj *parent, const char *name, WidgetClass cls, int *deaths) : WObj(parent->app), deaths_(deaths) {
    Widget on = parent->parentWidget();
    if (!on) return;
    Widget w = XtVaCreateManagedWidget(name, cls, on, nullptr);
    parent->childAdded(this);
    setWidget(w);
  }
  ~Probe() override { ++*deaths_; }

 private:
  int *deaths_;
};

// Stands in for a container object and records what is announced to it. It does not own the
// children, so an entry dangles once its child has been deleted; the tests just compare the
// pointers.
class Parent : public WObj {
 public:
  using WObj::WObj;
  void childAdded(WObj *child) override { children.push_back(child); }
  std::vector<WObj *> children;
};

// A top-level window that counts what happens to it.
class TopWindow : public WObjShell {
 public:
  // The window class and the first title are fixed here, and the shell tests compare against "A
  // title". Tests vary the name, the flags and the parent.
  TopWindow(Pg *pg, const char *name, int flags, WObj *parent = nullptr)
      : WObjShell(pg, name, "Orvex", "A title", flags, parent) {}
  void mapped() override { ++maps; }
  void unmapped() override { ++unmaps; }
  int maps = 0, unmaps = 0;
};

// The closure is the address of a test's int, which has to stay alive as long as the window can
// still report a close.
void countClose(void *closure) { ++*static_cast<int *>(closure); }

class WinTest : public PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    // A failed ASSERT in the base SetUp leaves that function alone, not this one, so the check
    // keeps makePg() from running on a half-built fixture.
    if (HasFatalFailure()) return;
    makePg();
  }
  // Runs the toolkit's event loop until the condition holds and returns false if it never does.
  // Conditions that depend on toolkit events have to wait here, because nothing else dispatches
  // those events in the meantime.
  bool pumpUntil(const std::function<bool()> &done) { return kit::pumpUntil(pg->context, done); }
  void idle() { kit::pumpIdle(pg->context); }
  // The window's outer position on the root.
  void position(::Window w, int *x, int *y) {
    // The server gives x and y relative to the parent window, so they are root positions as long
    // as no window manager has put the shell inside a frame.
    XWindowAttributes a;
    XGetWindowAttributes(driver->display(), w, &a);
    *x = a.x;
    *y = a.y;
  }
};

//----- deletion with the widget

TEST_F(WinTest, ChildDiesWithItsWidgetExactlyOnce) {
  TopWindow top(pg.get(), "top", WOBJ_SHELL_TOPLEVEL);
  // Locals are destroyed in reverse order, so the form object goes before the shell that holds its
  // widget.
  Parent form(pg.get(), XtVaCreateManagedWidget("form", xmFormWidgetClass, top.shell, nullptr));
  int deaths = 0;
  // The object has to come from new, because destroying its widget deletes it; a local would be
  // destroyed a second time at the end of the scope.
  Probe *button = new Probe(&form, "button", xmPushButtonWidgetClass, &deaths);
  ASSERT_NE(button->widget, nullptr);
  ASSERT_EQ(form.children, std::vector<WObj *>{button});
  EXPECT_EQ(XtParent(button->widget), form.widget);
  // Arming is repeated on top of what setWidget() did. Were each call to register once more, the
  // single destroy below would run the destructor several times. Outside event dispatch
  // XtDestroyWidget finishes before it returns, so the count can be read at once.
  for (int i = 0; i < 3; ++i) button->setDeleteWithWidget(true);
  XtDestroyWidget(button->widget);
  EXPECT_EQ(deaths, 1);

  // Disarmed, the widget goes alone and the owner deletes the object.
  Probe *kept = new Probe(&form, "kept", xmPushButtonWidgetClass, &deaths);
  kept->setDeleteWithWidget(false);
  XtDestroyWidget(kept->widget);
  EXPECT_EQ(deaths, 1);
  // The widget is already freed, so the pointer is cleared before the destructor could act on it.
  kept->widget = nullptr;
  delete kept;
  EXPECT_EQ(deaths, 2);
}

TEST_F(WinTest, ObjectDeletedFirstLeavesTheWidgetAlone) {
  TopWindow top(pg.get(), "top", WOBJ_SHELL_TOPLEVEL);
  Parent form(pg.get(), XtVaCreateManagedWidget("form", xmFormWidgetClass, top.shell, nullptr));
  int deaths = 0;
  Probe *button = new Probe(&form, "button", xmPushButtonWidgetClass, &deaths);
  // The widget is saved first, since the object that holds the pointer is about to be deleted
  // while the widget lives on.
  Widget w = button->widget;
  delete button;
  EXPECT_EQ(deaths, 1);
  // The registration went with the object: destroying the widget later
  // deletes nothing again.
  XtDestroyWidget(w);
  EXPECT_EQ(deaths, 1);
}

TEST_F(WinTest, ShellDeletionTakesTheChildObjects) {
  int deaths = 0;
  auto *top = new TopWindow(pg.get(), "top", WOBJ_SHELL_TOPLEVEL);
  Parent *form = new Parent(pg.get(), XtVaCreateManagedWidget("form", xmFormWidgetClass, top->shell, nullptr));
  new Probe(form, "one", xmPushButtonWidgetClass, &deaths);
  // A gadget has no window of its own, so this child shows that deletion hangs on the widget
  // record and not on an X window.
  new Probe(form, "two", xmPushButtonGadgetClass, &deaths);
  top->show();
  ASSERT_TRUE(pumpUntil([&] { return kit::isViewable(top->shell); }));
  delete top;  // destroys the shell, whose children's objects go with it
  EXPECT_EQ(deaths, 2);
  // Events still queued for the destroyed windows are handled now, while a wrong access would
  // still fall within this test.
  idle();
}

TEST_F(WinTest, ParentWithoutWidgetMakesChildrenWithoutOne) {
  WObj owner(pg.get());
  int deaths = 0;
  // A local is right here, unlike in the tests above: with no widget made, nothing else can delete
  // the object.
  Probe child(&owner, "child", xmPushButtonWidgetClass, &deaths);
  EXPECT_EQ(child.widget, nullptr);
  // Every operation does nothing without a widget.
  child.move(5, 5);
  child.setSize(10, 10);
  child.manage();
  child.setCursor("watch");
  // The starting values differ from the expected zeros, so the check fails if the call leaves its
  // outputs untouched. The hints below start at 9 for the same reason.
  int x = 1, y = 1, w = 1, h = 1;
  child.getGeometry(&x, &y, &w, &h);
  EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({0, 0, 0, 0}));
  int a = 9, b = 9, c = 9, d = 9;
  child.getSizeHints(&a, &b, &c, &d);
  EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({0, 0, 0, 0}));
  child.getSizeHints(nullptr, nullptr, nullptr, nullptr);
}

class Pane : public WObj {
 public:
  using WObj::WObj;
  // Keeps the argument of every call in order, so a test can see both how often activation ran and
  // with which value.
  bool setActive(bool active) override {
    calls.push_back(active);
    return true;
  }
  std::vector<bool> calls;
};

TEST_F(WinTest, ManagingActivatesUnmanagingDoesNot) {
  TopWindow top(pg.get(), "top", WOBJ_SHELL_TOPLEVEL);
  top.setSizes(100, 100, -1, -1, -1, -1);
  Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, top.shell, nullptr);
  // Created unmanaged, so that manage() is what puts it under its parent's layout.
  Pane pane(pg.get(), XtVaCreateWidget("pane", xmFormWidgetClass, form, XmNwidth, 40, XmNheight, 40, nullptr));
  EXPECT_FALSE(XtIsManaged(pane.widget));
  pane.manage();
  EXPECT_TRUE(XtIsManaged(pane.widget));
  EXPECT_EQ(pane.calls, std::vector<bool>{true});
  pane.unmanage();
  EXPECT_FALSE(XtIsManaged(pane.widget));
  // The list still holds the single true from manage(): unmanaging sent no setActive(false).
  EXPECT_EQ(pane.calls, std::vector<bool>{true});
  pane.manage();
  top.show();
  ASSERT_TRUE(pumpUntil([&] { return kit::isViewable(pane.widget); }));

  // Stacking: a sibling window above, then the pane raised over it.
  Widget sibling = XtVaCreateManagedWidget("sibling", xmFormWidgetClass, form, XmNwidth, 40, XmNheight, 40, nullptr);
  idle();
  auto topmost = [&] {
    ::Window rootReturn, parent, *children = nullptr;
    // XQueryTree lists children from bottom to top, so the last entry is the topmost window. With
    // no children the result is 0.
    unsigned n = 0;
    XQueryTree(driver->display(), XtWindow(form), &rootReturn, &parent, &children, &n);
    ::Window last = n ? children[n - 1] : 0;
    if (children) XFree(children);
    return last;
  };
  EXPECT_EQ(topmost(), XtWindow(sibling));
  pane.raise();
  // The toolkit's request may still sit in its output buffer. The sync makes the server carry it
  // out before topmost() asks through the driver's connection.
  XSync(pg->display, False);
  EXPECT_EQ(topmost(), XtWindow(pane.widget));
  pane.lower();
  XSync(pg->display, False);
  EXPECT_EQ(topmost(), XtWindow(sibling));
}

//----- geometry

TEST_F(WinTest, GeometryComesFromResourcesThenFromTheServer) {
  TopWindow top(pg.get(), "top", WOBJ_SHELL_TOPLEVEL);
  WObj form(pg.get(), XtVaCreateManagedWidget("form", xmFormWidgetClass, top.shell, nullptr));
  WObj button(pg.get(), XtVaCreateManagedWidget("b", xmPushButtonWidgetClass, form.widget,
                                                 XmNx, 10, XmNy, 20, XmNwidth, 120, XmNheight, 40, nullptr));
  int x, y, w, h;
  button.getGeometry(&x, &y, &w, &h);
  EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({10, 20, 120, 40}));

  // A size of zero or less keeps that side: (0, 300) turns 120x40 into 120x300, and (150, -1) then
  // gives 150x300. The null pointers passed to getGeometry() skip the values not wanted.
  button.setSize(0, 300);  // only the height
  button.getGeometry(nullptr, nullptr, &w, &h);
  EXPECT_EQ(w, 120);
  EXPECT_EQ(h, 300);
  button.setSize(150, -1);  // only the width
  button.getGeometry(nullptr, nullptr, &w, &h);
  EXPECT_EQ(w, 150);
  EXPECT_EQ(h, 300);
  button.move(7, 8);
  button.getGeometry(&x, &y, nullptr, nullptr);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);

  top.show();
  ASSERT_TRUE(pumpUntil([&] { return kit::isViewable(button.widget); }));
  // Changed behind the toolkit's back: the server's values count now.
  XMoveResizeWindow(driver->display(), XtWindow(button.widget), 33, 44, 55, 66);
  // The server must have done the move before the object asks, because the two requests travel on
  // different connections.
  driver->sync();
  button.getGeometry(&x, &y, &w, &h);
  EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({33, 44, 55, 66}));
}

//----- cursors

TEST_F(WinTest, CursorOfTheWindowAndTheBusyCursor) {
  TopWindow top(pg.get(), "top", WOBJ_SHELL_TOPLEVEL);
  top.setSizes(200, 100, -1, -1, -1, -1);
  WObj form(pg.get(), XtVaCreateManagedWidget("form", xmFormWidgetClass, top.shell, nullptr));
  form.setCursor("cross");  // no window yet: nothing
  top.show();
  ASSERT_TRUE(pumpUntil([&] { return kit::isViewable(form.widget); }));
  Display *d = driver->display();
  // Taken after the early setCursor() call, which had no window to act on, and used as the
  // baseline for the state after busyOff().
  std::vector<unsigned long> plain = kit::cursorOver(d, XtWindow(form.widget));
  // Reference cursors for comparison by image, since the server does not tell which cursor a
  // window has been given.
  Cursor cross = XCreateFontCursor(d, XC_cross);
  Cursor watchGlyph = XCreateFontCursor(d, XC_watch);

  form.setCursor("cross");
  XSync(pg->display, False);
  EXPECT_EQ(kit::cursorOver(d, XtWindow(form.widget)), kit::cursorImage(d, cross));
  form.busyOn();
  XSync(pg->display, False);
  EXPECT_EQ(kit::cursorOver(d, XtWindow(form.widget)), kit::cursorImage(d, watchGlyph));
  // A cursor that cannot be had leaves the window's as it is.
  form.setCursor("no_such_cursor");
  // The failed lookup is reported under number 6150, the number the missing icon bitmap gives as
  // well. The busy cursor set before must still show.
  EXPECT_TRUE(watch.hasReport(6150));
  XSync(pg->display, False);
  EXPECT_EQ(kit::cursorOver(d, XtWindow(form.widget)), kit::cursorImage(d, watchGlyph));
  // The window goes back to its plain look and not to the cross that was set before busyOn().
  form.busyOff();
  XSync(pg->display, False);
  EXPECT_EQ(kit::cursorOver(d, XtWindow(form.widget)), plain);
  XFreeCursor(d, cross);
  XFreeCursor(d, watchGlyph);
}

//----- message dialogs

// The text a message box shows.
std::string messageOf(Widget box) {
  // The resource comes back as a copy, so the compound string is released with XmStringFree and
  // the extracted text with XtFree. The result is empty if the box has no message or no segment
  // carries the default tag.
  XmString s = nullptr;
  XtVaGetValues(box, XmNmessageString, &s, nullptr);
  char *text = nullptr;
  std::string out;
  if (s && XmStringGetLtoR(s, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text) && text) {
    out = text;
    XtFree(text);
  }
  if (s) XmStringFree(s);
  return out;
}

// Works as messageOf() does, with the same two releases, but reads a button's label.
std::string labelOf(Widget w) {
  XmString s = nullptr;
  XtVaGetValues(w, XmNlabelString, &s, nullptr);
  char *text = nullptr;
  std::string out;
  if (s && XmStringGetLtoR(s, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text) && text) {
    out = text;
    XtFree(text);
  }
  if (s) XmStringFree(s);
  return out;
}

class WinDialogs : public WinTest {
 protected:
  void SetUp() override {
    // Test entries in the form of number, blank, text. The texts start in lower case and lack a
    // full stop, so the tests can see what a dialog adds; %s and %d take the call's arguments.
    std::vector<std::string> errors = {"3 Warning", "4 Error", "5 Severe error", "6 Fatal error",
                                       "4901 the book %s cannot be opened", "4902 %d books are open"};
    WinTest::SetUp();
    if (HasFatalFailure()) return;
    // The additions are appended directly to the shipped text, so that file has to end with a
    // newline or its last entry would run into the first new one. The same holds for the messages
    // below.
    std::string shipped = kit::readFile(data + "/config/C/errors.txt");
    for (const std::string &line : errors) shipped += line + "\n";
    // Written after makePg() has run, so the tests depend on the tables not having been read by
    // then.
    tmp.write("DataRoot/config/C/errors.txt", shipped);
    std::string msgs = kit::readFile(data + "/config/C/msgs.txt") + "701 welcome to %s\n";
    tmp.write("DataRoot/config/C/msgs.txt", msgs);
    top = std::make_unique<TopWindow>(pg.get(), "top", WOBJ_SHELL_TOPLEVEL);
    form = std::make_unique<WObj>(pg.get(), XtVaCreateManagedWidget("form", xmFormWidgetClass,
                                                                    top->shell, XmNwidth, 300, XmNheight, 200, nullptr));
    top->show();
    ASSERT_TRUE(pumpUntil([&] { return kit::isViewable(form->widget); }));
  }
  void TearDown() override {
    // The form object goes before its shell, and both go before the base class takes down the
    // fixture. After a SetUp that stopped early the pointers are null and reset() does nothing.
    form.reset();
    top.reset();
    WinTest::TearDown();
  }
  // The dialog shown now, once it is up.
  Widget dialog() {
    // The search starts afresh on each turn, because the dialog may not exist yet when the wait
    // begins. The result of the wait is dropped, so a dialog that never appears shows as a null
    // box.
    Widget box = nullptr;
    pumpUntil([&] {
      box = kit::findWidget(form->widget, "dialog");
      return box && kit::isViewable(box);
    });
    return box;
  }
  std::unique_ptr<TopWindow> top;
  std::unique_ptr<WObj> form;
};

TEST_F(WinDialogs, ErrorDialogShowsTheDecoratedTextAndGoesWithOk) {
  // The number picks "the book %s cannot be opened"; the argument is filled in, the first letter
  // raised and a full stop added, giving "The book Guide cannot be opened."
  form->showErrorNumber(4901, "Guide");
  Widget box = dialog();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(messageOf(box), "The book Guide cannot be opened.");
  unsigned char type = 0, style = 0;
  XtVaGetValues(box, XmNdialogType, &type, XmNdialogStyle, &style, nullptr);
  EXPECT_EQ(type, XmDIALOG_ERROR);
  EXPECT_EQ(style, XmDIALOG_PRIMARY_APPLICATION_MODAL);
  Widget ok = XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON);
  EXPECT_EQ(labelOf(ok), "OK");
  EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON)));
  EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(box, XmDIALOG_HELP_BUTTON)));
  // Two steps up, because the message box sits in a dialog shell of its own and it is that shell
  // which hangs on the form.
  EXPECT_EQ(XtParent(XtParent(box)), form->widget);

  driver->click(ok);
  EXPECT_TRUE(pumpUntil([&] { return kit::findWidget(form->widget, "dialog") == nullptr; }));
}

TEST_F(WinDialogs, TextsByKind) {
  // showMessage() leaves its text alone, while the other calls raise the first letter and close
  // with a full stop. A number without a usable text falls back to naming the number. Long texts
  // are cut: 400 letters come out as 1 capital, 253 more and the full stop, 255 characters in all.
  struct Case {
    std::function<void(WObj *)> show;
    unsigned char type;
    std::string text;
  } cases[] = {
      {[](WObj *o) { o->showMessage("as it stands"); }, XmDIALOG_MESSAGE, "as it stands"},
      {[](WObj *o) { o->showError("disk full"); }, XmDIALOG_ERROR, "Disk full."},
      {[](WObj *o) { o->showMessageNumber(701, "orvex"); }, XmDIALOG_MESSAGE, "Welcome to orvex."},
      {[](WObj *o) { o->showErrorNumber(4902, 3); }, XmDIALOG_ERROR, "3 books are open."},
      // A text that does not take the arguments is not used as a format.
      {[](WObj *o) { o->showErrorNumber(4902, "three"); }, XmDIALOG_ERROR, "Error Number 4902."},
      {[](WObj *o) { o->showErrorNumber(4903); }, XmDIALOG_ERROR, "Error Number 4903."},
      {[](WObj *o) { o->showMessageNumber(702); }, XmDIALOG_MESSAGE, "Message 702."},
      {[](WObj *o) { o->showError(std::string(400, 'x').c_str()); }, XmDIALOG_ERROR,
       "X" + std::string(253, 'x') + "."},
  };
  for (const Case &c : cases) {
    c.show(form.get());
    Widget box = dialog();
    ASSERT_NE(box, nullptr) << c.text;
    EXPECT_EQ(messageOf(box), c.text);
    unsigned char type = 0;
    XtVaGetValues(box, XmNdialogType, &type, nullptr);
    EXPECT_EQ(type, c.type) << c.text;
    driver->click(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
    // The old dialog must be gone before the next case, since dialog() searches by name and could
    // otherwise return it again.
    ASSERT_TRUE(pumpUntil([&] { return kit::findWidget(form->widget, "dialog") == nullptr; }));
  }
}

TEST_F(WinDialogs, ObjectWithoutWidgetShowsOnTheApplicationShell) {
  WObj owner(pg.get());
  owner.showError("no widget here");
  // dialog() cannot be used here: it searches below the form, and this box hangs on the
  // application shell.
  Widget box = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    box = kit::findWidget(pg->shell, "dialog");
    return box && kit::isViewable(box);
  }));
  EXPECT_EQ(messageOf(box), "No widget here.");
  EXPECT_EQ(XtParent(XtParent(box)), pg->shell);
  driver->click(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
  EXPECT_TRUE(pumpUntil([&] { return kit::findWidget(pg->shell, "dialog") == nullptr; }));
}

//----- top-level shells

TEST_F(WinTest, ShellIsMadeHiddenWithItsResources) {
  TopWindow top(pg.get(), "library", WOBJ_SHELL_TOPLEVEL);
  EXPECT_TRUE(XtIsTopLevelShell(top.shell));
  EXPECT_EQ(XtParent(top.shell), nullptr);
  EXPECT_EQ(top.widget, top.shell);
  EXPECT_FALSE(XtIsRealized(top.shell));
  String title = nullptr, icon = nullptr;
  // Each variable starts with a value other than the expected one, so a resource that was not
  // delivered cannot pass for a right answer.
  Boolean transient = True, mapped = True, resize = True;
  Dimension border = 0;
  unsigned char response = 0;
  XtVaGetValues(top.shell, XmNtitle, &title, XmNiconName, &icon, XmNtransient, &transient,
                XmNmappedWhenManaged, &mapped, XmNallowShellResize, &resize, XmNborderWidth, &border,
                XmNdeleteResponse, &response, nullptr);
  EXPECT_STREQ(title, "A title");
  EXPECT_STREQ(icon, "A title");
  EXPECT_FALSE(transient);
  EXPECT_FALSE(mapped);
  EXPECT_FALSE(resize);
  EXPECT_EQ(border, 2);
  // With this response Motif neither unmaps nor destroys the window on a close request, which
  // leaves the decision to the close callback.
  EXPECT_EQ(response, XmDO_NOTHING);
  EXPECT_EQ(top.width, -1);
  EXPECT_EQ(top.deleteAtom, 0u);

  TopWindow plain(pg.get(), "plain", WOBJ_SHELL_TRANSIENT);
  // A transient shell still talks to the window manager but is not a top-level one, so the two
  // class checks differ.
  EXPECT_FALSE(XtIsTopLevelShell(plain.shell));
  EXPECT_TRUE(XtIsWMShell(plain.shell));
  XtVaGetValues(plain.shell, XmNtransient, &transient, nullptr);
  EXPECT_TRUE(transient);

  // A parent with neither container nor widget counts as none.
  WObj owner(pg.get());
  TopWindow orphan(pg.get(), "orphan", WOBJ_SHELL_TOPLEVEL, &owner);
  EXPECT_EQ(XtParent(orphan.shell), nullptr);
  // With a parent: a pop-up shell of that class on its container.
  WObj form(pg.get(), XtVaCreateManagedWidget("form", xmFormWidgetClass, top.shell, nullptr));
  TopWindow child(pg.get(), "child", WOBJ_SHELL_TOPLEVEL, &form);
  EXPECT_EQ(XtParent(child.shell), form.widget);
  EXPECT_TRUE(XtIsTopLevelShell(child.shell));
}

TEST_F(WinTest, CloseRequestReachesTheCloseFunctionAndTheWindowStays) {
  TopWindow top(pg.get(), "top", WOBJ_SHELL_TOPLEVEL);
  // The arguments are width and height, then the smallest and the largest size, as the checks at
  // the end of this test show. Other tests pass -1 for the limits.
  top.setSizes(200, 150, 100, 80, 400, 300);
  top.show();
  ASSERT_TRUE(pumpUntil([&] { return kit::isViewable(top.shell); }));
  ::Window w = XtWindow(top.shell);
  Atom *protocols = nullptr;
  int count = 0;
  ASSERT_TRUE(XGetWMProtocols(driver->display(), w, &protocols, &count));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(protocols[0], XInternAtom(driver->display(), "WM_DELETE_WINDOW", False));
  XFree(protocols);

  driver->sendDeleteWindow(w);  // nobody listens yet
  // Uses up the first request while no callback is set, so the single close counted later can come
  // from the second request alone.
  idle();
  int closes = 0;
  top.setCloseCallback(countClose, &closes);
  driver->sendDeleteWindow(w);
  EXPECT_TRUE(pumpUntil([&] { return closes == 1; }));
  // Another client message is not a close request.
  XEvent e{};
  // Built like a close request, with the same message type and format; the atom in the first data
  // word is what sets it apart. That makes sure the atom is compared and not just the message
  // type.
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(driver->display(), "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(driver->display(), "WM_TAKE_FOCUS", False));
  XSendEvent(driver->display(), w, False, NoEventMask, &e);
  driver->sync();
  idle();
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(kit::isViewable(top.shell));

  // The sizes went to the window and its hints.
  XWindowAttributes a;
  XGetWindowAttributes(driver->display(), w, &a);
  EXPECT_EQ(a.width, 200);
  EXPECT_EQ(a.height, 150);
  XSizeHints hints;
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(driver->display(), w, &hints, &supplied));
  EXPECT_EQ(hints.min_width, 100);
  EXPECT_EQ(hints.min_height, 80);
  EXPECT_EQ(hints.max_width, 400);
  EXPECT_EQ(hints.max_height, 300);
}

TEST_F(WinTest, CloseRequestWaitsInTheQueueDuringPendingEventPumps) {
  TopWindow top(pg.get(), "top", WOBJ_SHELL_TOPLEVEL);
  // This shell has no child to take a size from, and Xt refuses to realize a shell whose width or
  // height is zero.
  top.setSizes(100, 100, -1, -1, -1, -1);
  int closes = 0;
  top.setCloseCallback(countClose, &closes);
  top.show();
  ASSERT_TRUE(pumpUntil([&] { return kit::isViewable(top.shell); }));
  driver->sendDeleteWindow(XtWindow(top.shell));
  pg->processPendingEvents();
  // Client messages match no event mask: they wait for the main loop.
  EXPECT_EQ(closes, 0);
  // One call has to be enough, so the pump before it must have left no other event ahead of the
  // close request.
  pg->processEvent();
  EXPECT_EQ(closes, 1);
}

TEST_F(WinTest, ShowHideShowKeepsTheWindowAndItsPlace) {
  TopWindow top(pg.get(), "top", WOBJ_SHELL_TOPLEVEL);
  top.setSizes(160, 120, -1, -1, -1, -1);
  top.show();
  ASSERT_TRUE(pumpUntil([&] { return kit::isViewable(top.shell); }));
  ::Window w = XtWindow(top.shell);
  top.show();  // realizes once
  idle();
  EXPECT_EQ(XtWindow(top.shell), w);
  EXPECT_EQ(top.maps, 1);

  // The user moved the window.
  XMoveWindow(driver->display(), w, 300, 200);
  driver->sync();
  // Lets the toolkit take in the notice of the move before the window is hidden.
  idle();
  top.hide();
  ASSERT_TRUE(pumpUntil([&] { return !kit::isViewable(top.shell) && top.unmaps == 1; }));
  XSizeHints hints;
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(driver->display(), w, &hints, &supplied));
  // USPosition marks the place as chosen by the user, which asks a window manager to keep it when
  // the window is mapped again instead of placing it anew.
  EXPECT_TRUE(hints.flags & USPosition);
  EXPECT_EQ(hints.x, 300);
  EXPECT_EQ(hints.y, 200);

  top.show();
  ASSERT_TRUE(pumpUntil([&] { return kit::isViewable(top.shell) && top.maps == 2; }));
  EXPECT_EQ(XtWindow(top.shell), w);
  int x, y;
  position(w, &x, &y);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 200);
}

TEST_F(WinTest, FocusLossClosesWhileEnabled) {
  TopWindow top(pg.get(), "popup", WOBJ_SHELL_TOPLEVEL);
  top.setSizes(100, 100, -1, -1, -1, -1);
  int closes = 0;
  top.setCloseCallback(countClose, &closes);
  top.show();
  ASSERT_TRUE(pumpUntil([&] { return kit::isViewable(top.shell); }));
  ::Window w = XtWindow(top.shell);
  // Sent before the option is on, so these two losses must not add to the count.
  driver->sendFocusBurst(w, 2);
  idle();
  EXPECT_EQ(closes, 0);
  top.setCloseOnFocusOut(true);
  top.setCloseOnFocusOut(true);  // one handler however often
  driver->sendFocusBurst(w, 3);
  EXPECT_TRUE(pumpUntil([&] { return closes == 3; }));
  // Reaching 3 is not enough: a second handler would carry the count on to 6, so the queue is
  // drained before the count is checked again.
  idle();
  EXPECT_EQ(closes, 3);
  top.setCloseOnFocusOut(false);
  driver->sendFocusBurst(w, 2);
  idle();
  EXPECT_EQ(closes, 3);
}

TEST_F(WinTest, PopUpsPopUpAndDown) {
  WObj form(pg.get(), XtVaCreateManagedWidget("form", xmFormWidgetClass, pg->shell, nullptr));
  // The two kinds of pop-up differ in the grab they take: the first joins the grab list without
  // shutting others out, the second takes none.
  struct Case {
    int flags;
    XtGrabKind grab;
  } cases[] = {{WOBJ_SHELL_POPUP_GRAB, XtGrabNonexclusive}, {WOBJ_SHELL_POPUP, XtGrabNone}};
  for (const Case &c : cases) {
    TopWindow pop(pg.get(), "pop", c.flags, &form);
    XtVaSetValues(pop.shell, XmNwidth, 50, XmNheight, 50, nullptr);
    XtVaCreateManagedWidget("inside", xmFormWidgetClass, pop.shell, XmNwidth, 50, XmNheight, 50, nullptr);
    EXPECT_TRUE(XtIsTransientShell(pop.shell));
    EXPECT_EQ(XtParent(pop.shell), form.widget);
    Boolean mapped = False;
    XtVaGetValues(pop.shell, XmNmappedWhenManaged, &mapped, nullptr);
    // Pop-ups keep the toolkit's default here, while the top-level shell tested above is made with
    // this resource off.
    EXPECT_TRUE(mapped);
    pop.show();
    ASSERT_TRUE(pumpUntil([&] { return kit::isViewable(pop.shell); })) << c.flags;
    // The pop-up state and grab kind are read from the shell's private record, which is why
    // ShellP.h is included.
    EXPECT_TRUE(reinterpret_cast<ShellWidget>(pop.shell)->shell.popped_up);
    EXPECT_EQ(reinterpret_cast<ShellWidget>(pop.shell)->shell.grab_kind, c.grab);
    pop.hide();
    ASSERT_TRUE(pumpUntil([&] { return !kit::isViewable(pop.shell); })) << c.flags;
    pop.show();
    ASSERT_TRUE(pumpUntil([&] { return kit::isViewable(pop.shell); })) << c.flags;
    // For a pop-up, iconify() also takes the window off the screen. It is shown again first so
    // that there is something to take down.
    pop.iconify();
    ASSERT_TRUE(pumpUntil([&] { return !kit::isViewable(pop.shell); })) << c.flags;
  }
}

TEST_F(WinTest, IconTitleSaveUnderAndResize) {
  tmp.write("DataRoot/icons/book.bm", wobjkit::xbm("book", 8, 8, {"########", "#......#"}));
  TopWindow top(pg.get(), "top", WOBJ_SHELL_TOPLEVEL);
  top.setIconBitmap("book");
  PgBitmap *b = nullptr;
  // The same name is looked up directly. Equal pixmap ids below show that the shell uses the very
  // pixmap this lookup returns and not one of its own.
  ASSERT_TRUE(pg->bitmap("book", nullptr, &b, 0, 0));
  Pixmap icon = 0;
  XtVaGetValues(top.shell, XmNiconPixmap, &icon, nullptr);
  EXPECT_EQ(icon, b->pixmap);
  // A bitmap that cannot be found is reported and leaves the icon set before in place.
  top.setIconBitmap("missing");
  EXPECT_TRUE(watch.hasReport(6150));
  XtVaGetValues(top.shell, XmNiconPixmap, &icon, nullptr);
  EXPECT_EQ(icon, b->pixmap);

  top.setTitle("Another");
  String title = nullptr, iconName = nullptr;
  XtVaGetValues(top.shell, XmNtitle, &title, XmNiconName, &iconName, nullptr);
  EXPECT_STREQ(title, "Another");
  EXPECT_STREQ(iconName, "Another");
  Boolean saveUnder = False, resize = False;
  top.setSaveUnder(true);
  top.setAllowShellResize(true);
  XtVaGetValues(top.shell, XmNsaveUnder, &saveUnder, XmNallowShellResize, &resize, nullptr);
  EXPECT_TRUE(saveUnder);
  EXPECT_TRUE(resize);

  top.setSizes(120, 90, -1, -1, -1, -1);
  top.show();
  ASSERT_TRUE(pumpUntil([&] { return kit::isViewable(top.shell); }));
  // Reads the name back from the server, which shows that a title changed before the window
  // existed still reached it.
  char *name = nullptr;
  ASSERT_TRUE(XFetchName(driver->display(), XtWindow(top.shell), &name));
  EXPECT_STREQ(name, "Another");
  XFree(name);
  // Without a window manager the request to iconify is what shows.
  Display *d = driver->display();
  // A request to iconify is a client message sent to the root window, delivered to clients that
  // watch its substructure. The sync then has the selection in force before the toolkit sends the
  // message.
  XSelectInput(d, driver->root(), SubstructureNotifyMask);
  driver->sync();
  top.iconify();
  XSync(pg->display, False);
  Atom changeState = XInternAtom(d, "WM_CHANGE_STATE", False);
  bool asked = false;
  // The message arrives on the driver's connection, so this polls that queue instead of pumping
  // the toolkit. Other root events are read and dropped on the way.
  kit::waitFor([&] {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == ClientMessage && e.xclient.message_type == changeState &&
          e.xclient.window == XtWindow(top.shell) && e.xclient.data.l[0] == IconicState)
        asked = true;
    }
    return asked;
  });
  EXPECT_TRUE(asked);
  XSelectInput(d, driver->root(), NoEventMask);
}

TEST_F(WinTest, GrabJoinsTheModalCascade) {
  // An exclusive grab of another window (a modal dialog) is up; this
  // window's grab joins it without shutting that window out.
  TopWindow modal(pg.get(), "modal", WOBJ_SHELL_TOPLEVEL);
  TopWindow top(pg.get(), "top", WOBJ_SHELL_TOPLEVEL);
  TopWindow other(pg.get(), "other", WOBJ_SHELL_TOPLEVEL);
  TopWindow *all[] = {&modal, &top, &other};
  // One counter per window, in the order of all[]; the handlers keep pointers into this array.
  int presses[3] = {0, 0, 0};
  auto count = [](Widget, XtPointer c, XEvent *e, Boolean *) {
    if (e->type == ButtonPress) ++*static_cast<int *>(c);
  };
  for (int i = 0; i < 3; ++i) {
    all[i]->setSizes(80, 40, -1, -1, -1, -1);
    XtAddEventHandler(all[i]->shell, ButtonPressMask, False, count, &presses[i]);
    all[i]->show();
  }
  ASSERT_TRUE(pumpUntil([&] {
    return kit::isViewable(modal.shell) && kit::isViewable(top.shell) && kit::isViewable(other.shell);
  }));
  // Puts the 80-pixel-wide windows at x = 100, 300 and 500, so none covers another and a click
  // lands on the window it is meant for.
  for (int i = 0; i < 3; ++i) XMoveWindow(driver->display(), XtWindow(all[i]->shell), 100 + 200 * i, 100);
  driver->sync();
  idle();
  // An exclusive grab: presses in windows outside the grab list are discarded, so a round of
  // clicks counts for the modal window alone, {1, 0, 0}.
  XtAddGrab(modal.shell, True, False);
  auto clickAll = [&] {
    for (TopWindow *w : all) driver->click(w->shell);
    idle();
  };
  auto got = [&] { return std::vector<int>(presses, presses + 3); };

  clickAll();
  EXPECT_EQ(got(), std::vector<int>({1, 0, 0}));
  // Now both windows get their presses, {2, 1, 0}. An exclusive grab here would have cut off the
  // modal one and left it at 1.
  top.addGrab();
  clickAll();
  EXPECT_EQ(got(), std::vector<int>({2, 1, 0}));
  // This grab has to go before the modal one, because XtRemoveGrab also drops the entries added
  // after the widget it is given. The modal grab stays in force: its count rises to 3 while the
  // second window stays at 1.
  top.removeGrab();
  clickAll();
  EXPECT_EQ(got(), std::vector<int>({3, 1, 0}));
  XtRemoveGrab(modal.shell);
}

}  // namespace
