/*
** menu_test.cpp
** Menus and the menu builder on real widgets: menus on the menu bar and
** the button bar with their separators, ids against names, toggle states,
** the last record winning, the help cascade, the by-name operations of a
** build, unreadable files, the shared arena; Menu panes with their
** entries, radio and check kinds, accelerators, sub-menus, pop-ups and
** their lifetime; and a picture of a menu bar for review.
*/
#include "ctlkit.h"

#include <Xm/CascadeBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>
#include <Xm/ToggleBG.h>

#include <string>
#include <vector>

#include "menu.h"
#include "menukit.h"

namespace {

// Motif hands back a copy of XmNlabelString, so the string is freed here. If the conversion to
// text fails, text stays null: the result is then an empty string, and XtFree takes the null.
std::string labelOf(Widget w) {
  XmString s = nullptr;
  XtVaGetValues(w, XmNlabelString, &s, nullptr);
  char *text = nullptr;
  XmStringGetLtoR(s, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text);
  std::string out = text ? text : "";
  XtFree(text);
  XmStringFree(s);
  return out;
}

// Children of w named name, in order.
std::vector<Widget> childrenNamed(Widget w, const char *name) {
  // XmNchildren yields the widget's own array, not a copy: it must not be freed, and it may change
  // when children come or go. The matches are therefore copied into a vector, which stays usable
  // while the caller makes further widgets.
  WidgetList kids = nullptr;
  Cardinal n = 0;
  XtVaGetValues(w, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
  std::vector<Widget> out;
  for (Cardinal i = 0; i < n; ++i)
    if (std::string(XtName(kids[i])) == name) out.push_back(kids[i]);
  return out;
}

// One activation as the builder reported it. An id of -1 with a name marks a command that came
// through onName; those that came through onId have an empty name.
struct Command {
  int id;
  std::string name;
  int state;
};

// The closure is the fixture's commands vector, handed to beginBuild next to the two callbacks, so
// both callbacks append to one list and the order of arrival is kept.
void onId(MenuBuilder *, void *closure, int id, int state) {
  static_cast<std::vector<Command> *>(closure)->push_back({id, "", state});
}
void onName(MenuBuilder *, void *closure, const char *name, int state) {
  static_cast<std::vector<Command> *>(closure)->push_back({-1, name, state});
}

// The ids double as slot numbers in the builder's table. TABLE comes last and so is the slot
// count, 7, which makes 0 to 6 the valid ids; a new id has to go before it. UNUSED has a slot but
// no record, so its widget stays null.
enum { OPEN, WRAP, QUIT, BACK, NEXT, FILEMENU, UNUSED, TABLE };
// Covers the ways a command can be numbered: an id inside the table, -1, and 40, which lies past
// the 7 slots. "help-intro" is left out on purpose of the tests that expect it by name with id -1.
// The null name ends the list.
const MenuCommand kIds[] = {{"open", OPEN},  {"wrap", WRAP}, {"quit", QUIT},
                            {"back", BACK},  {"next", NEXT}, {"file", FILEMENU},
                            {"named", -1},   {"far", 40},     {nullptr, 0}};

// The tests count on the order and number of these records. "named" is the fourth entry of the
// file menu and "far" the second of help; "quit" comes twice, and "lost" names a parent that no
// record makes. Records without a parent go to the button bar. Adding or moving a record shifts
// the indexes used with childrenNamed below.
const char *kFile =
    "<MENU command=\"file\" label=\"File\" mnemonic=\"File\">\n"
    "<ITEM command=\"open\" parent=\"file\" label=\"Open\" accel=\"o\" mnemonic=\"O\">\n"
    "<ITEM parent=\"file\" genre=\"separator\">\n"
    "<ITEM command=\"wrap\" parent=\"file\" label=\"Wrap lines\" genre=\"radio\">\n"
    "<ITEM command=\"quit\" parent=\"file\" label=\"Quit\">\n"
    "<ITEM command=\"named\" parent=\"file\" label=\"Named\">\n"
    "<MENU command=\"help\" label=\"Help\">\n"
    "<ITEM command=\"help-intro\" parent=\"help\" label=\"Introduction\">\n"
    "<ITEM command=\"far\" parent=\"help\" label=\"Far\">\n"
    "<ITEM command=\"back\" label=\"Back\">\n"
    "<ITEM genre=\"separator\">\n"
    "<ITEM command=\"next\" label=\"Next\" genre=\"default\">\n"
    "<ITEM command=\"quit\" parent=\"file\" label=\"Quit now\">\n"
    "<ITEM command=\"lost\" parent=\"nowhere\" label=\"Lost\">\n"
    "<OPTION name=\"x\" value=\"y\">\n";

// Sets up a main window with a menu bar, a button bar and a work area, and writes the menu file,
// but makes no builder: a test calls build() or makes its own in the builder member, which
// TearDown deletes. Commands chosen by simulated clicks end up in the commands vector.
class BuilderTest : public ctlkit::CtlTest {
 protected:
  void SetUp() override {
    ctlkit::CtlTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone. Without this test the
    // lines below would go on with pg or top possibly unset.
    if (HasFatalFailure()) return;
    // The main window is the shell's one child.
    delete box;
    // The base class still has this member, so it must not keep pointing at the deleted object.
    box = nullptr;
    main = new MgrMainWindow("main", pg.get(), top.get(), 1);
    menuBar = main->getMenuBar();
    buttonBar = main->getButtonBar();
    work = new MgrForm("work", pg.get(), main);
    work->setSize(300, 100);
    work->manage();
    main->manage();
    tmp.write("DataRoot/config/C/orvex/test.rc", kFile);
  }
  void TearDown() override {
    // The builder goes first, while the application object and the widgets it was built on still
    // exist. Tests that made no builder delete a null pointer here, which does nothing.
    delete builder;
    builder = nullptr;
    ctlkit::CtlTest::TearDown();
  }
  // Builds test.rc from the fixture's table and callbacks. With end false the build stays open, as
  // the by-name operations need, and the test must call endBuild itself. The ASSERT leaves this
  // function only, so after a failed build the calling test runs on.
  void build(bool end = true) {
    builder = new MenuBuilder(pg.get(), TABLE);
    builder->beginBuild(kIds, &commands, onId, onName, menuBar, buttonBar);
    ASSERT_TRUE(builder->build("test"));
    if (end) builder->endBuild();
  }
  // Posts the pulldown of header and picks item, as a user with the mouse.
  void choose(Widget header, Widget item) {
    // The pane has to be viewable before the item's position is asked for, since the pointer is
    // then moved to real screen coordinates. The pane is found through the header's XmNsubMenuId,
    // so header must be a cascade that owns a pulldown.
    click(header);
    Widget pane = nullptr;
    XtVaGetValues(header, XmNsubMenuId, &pane, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return kit::isViewable(pane); }));
    idle();
    int x = 0, y = 0;
    ASSERT_TRUE(kit::rootPosition(item, &x, &y));
    // Five pixels in from the corner puts the pointer inside the item, not on its edge.
    driver->moveTo(x + 5, y + 5);
    idle();
    // Press and release are sent apart, with a sync and an idle after each, so that the menu has
    // dealt with the press before the release that activates the item arrives.
    XTestFakeButtonEvent(driver->display(), 1, True, CurrentTime);
    driver->sync();
    idle();
    XTestFakeButtonEvent(driver->display(), 1, False, CurrentTime);
    driver->sync();
    idle();
  }
  // Finds a menu bar header by its visible label, because all headers share the widget name
  // "menu_header". Returns null when no label matches.
  Widget header(const char *label) {
    for (Widget w : childrenNamed(menuBar->widget, "menu_header"))
      if (labelOf(w) == label) return w;
    return nullptr;
  }
  MgrMainWindow *main = nullptr;
  MgrMenuBar *menuBar = nullptr;
  MgrButtonBar *buttonBar = nullptr;
  MgrForm *work = nullptr;
  MenuBuilder *builder = nullptr;
  // Its address is the closure given to beginBuild, and onId and onName append to it. Tests wait
  // for its size to grow and then look at the newest element.
  std::vector<Command> commands;
};

// Checks the widgets made from kFile without activating any: where they land, their order, and the
// resources that the record attributes turn into.
TEST_F(BuilderTest, MenusGoOnTheMenuBarAndItemsWithoutParentOnTheButtonBar) {
  build();
  std::vector<Widget> headers = childrenNamed(menuBar->widget, "menu_header");
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(labelOf(headers[0]), "File");
  EXPECT_EQ(labelOf(headers[1]), "Help");
  // Motif sets the menu bar's help widget apart at the far end, so the "help" menu must be
  // registered as such and not just be the last header.
  Widget help = nullptr;
  XtVaGetValues(menuBar->widget, XmNmenuHelpWidget, &help, nullptr);
  EXPECT_EQ(help, headers[1]);
  KeySym mnemonic = 0;
  XtVaGetValues(headers[0], XmNmnemonic, &mnemonic, nullptr);
  // The record gives the whole word "File" as mnemonic; its first character, F, is what counts.
  EXPECT_EQ(mnemonic, static_cast<KeySym>('F'));
  EXPECT_EQ(builder->itemWidget(FILEMENU), headers[0]);

  std::vector<Widget> buttons = childrenNamed(buttonBar->widget, "button_item");
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(labelOf(buttons[0]), "Back");
  EXPECT_EQ(labelOf(buttons[1]), "Next");
  // The resource is a Dimension, not a Boolean, and a variable of another size would be read
  // wrongly. The value 1 comes from genre="default" on the "next" record.
  Dimension isDefault = 0;
  XtVaGetValues(buttons[1], XmNshowAsDefault, &isDefault, nullptr);
  EXPECT_EQ(isDefault, 1);
  // Separators run across their row: upright on the button bar, flat in a pane.
  unsigned char barOrientation = 0, sepOrientation = 0;
  std::vector<Widget> barSeps = childrenNamed(buttonBar->widget, "separator");
  ASSERT_EQ(barSeps.size(), 1u);
  XtVaGetValues(buttonBar->widget, XmNorientation, &barOrientation, nullptr);
  XtVaGetValues(barSeps[0], XmNorientation, &sepOrientation, nullptr);
  // Comparing with the bar's own orientation keeps this check true whichever way the bar is laid
  // out.
  EXPECT_NE(sepOrientation, barOrientation);
  Widget pane = nullptr;
  XtVaGetValues(headers[0], XmNsubMenuId, &pane, nullptr);
  ASSERT_NE(pane, nullptr);
  EXPECT_STREQ(XtName(pane), "menu_body");
  std::vector<Widget> paneSeps = childrenNamed(pane, "separator");
  ASSERT_EQ(paneSeps.size(), 1u);
  XtVaGetValues(paneSeps[0], XmNorientation, &sepOrientation, nullptr);
  EXPECT_EQ(sepOrientation, XmHORIZONTAL);

  // The entries of the file menu, the later "quit" record included; the
  // record naming an unknown parent made nothing.
  std::vector<std::string> labels;
  for (Widget w : childrenNamed(pane, "menu_item")) labels.push_back(labelOf(w));
  EXPECT_EQ(labels, (std::vector<std::string>{"Open", "Wrap lines", "Quit", "Named", "Quit now"}));
  EXPECT_EQ(kit::findWidget(top->shell, "Lost"), nullptr);
  // One attribute, accel="o", yields two resources: the translation that Motif matches against key
  // events, and the text shown beside the label.
  Widget open = builder->itemWidget(OPEN);
  ASSERT_NE(open, nullptr);
  char *accel = nullptr;
  XtVaGetValues(open, XmNaccelerator, &accel, nullptr);
  EXPECT_STREQ(accel, "Ctrl<Key>o");
  XmString accelText = nullptr;
  XtVaGetValues(open, XmNacceleratorText, &accelText, nullptr);
  char *t = nullptr;
  XmStringGetLtoR(accelText, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &t);
  EXPECT_STREQ(t, "Ctrl-o");
  XtFree(t);
  XmStringFree(accelText);
  // Two records of one command: the last owns the table slot.
  EXPECT_EQ(labelOf(builder->itemWidget(QUIT)), "Quit now");
  // This id lies within the table, but no record names its command, so the slot was never filled.
  EXPECT_EQ(builder->itemWidget(UNUSED), nullptr);
}

// Drives the entries with the mouse and checks which callback fires, with which id or name and
// which state. The steps build on each other: commands is never cleared, so the sizes waited for
// run from 1 to 6.
TEST_F(BuilderTest, ActivationsArriveByIdOrByNameWithTheirState) {
  build();
  show(400, 200);
  std::vector<Widget> buttons = childrenNamed(buttonBar->widget, "button_item");
  click(buttons[0]);
  // The click travels through the X server, so the callback may not have run when click returns;
  // pumpUntil handles events until it has.
  ASSERT_TRUE(pumpUntil([&] { return commands.size() == 1; }));
  EXPECT_EQ(commands[0].id, BACK);
  // A push button has no state of its own and reports 1.
  EXPECT_EQ(commands[0].state, 1);
  Widget wrap = builder->itemWidget(WRAP);
  choose(header("File"), wrap);
  ASSERT_TRUE(pumpUntil([&] { return commands.size() == 2; }));
  EXPECT_EQ(commands[1].id, WRAP);
  EXPECT_EQ(commands[1].state, 1);
  // The builder's view of the toggle must agree with the state the callback delivered, here after
  // switching on and below after switching off.
  EXPECT_EQ(builder->getItemState(WRAP), 1);
  choose(header("File"), wrap);
  ASSERT_TRUE(pumpUntil([&] { return commands.size() == 3; }));
  EXPECT_EQ(commands[2].state, 0);  // a toggle switched off
  EXPECT_EQ(builder->getItemState(WRAP), 0);
  Widget pane = nullptr;
  XtVaGetValues(header("Help"), XmNsubMenuId, &pane, nullptr);
  choose(header("Help"), childrenNamed(pane, "menu_item")[0]);
  ASSERT_TRUE(pumpUntil([&] { return commands.size() == 4; }));
  // "help-intro" is absent from kIds, so it has no number to report and comes through onName,
  // which stores -1.
  EXPECT_EQ(commands[3].id, -1);
  EXPECT_EQ(commands[3].name, "help-intro");
  EXPECT_EQ(commands[3].state, 1);
  // An id below 0 in the table makes the command arrive by name.
  XtVaGetValues(header("File"), XmNsubMenuId, &pane, nullptr);
  choose(header("File"), childrenNamed(pane, "menu_item")[3]);
  ASSERT_TRUE(pumpUntil([&] { return commands.size() == 5; }));
  EXPECT_EQ(commands[4].name, "named");
  // An id past the window's table takes no slot and still arrives by id.
  XtVaGetValues(header("Help"), XmNsubMenuId, &pane, nullptr);
  choose(header("Help"), childrenNamed(pane, "menu_item")[1]);
  ASSERT_TRUE(pumpUntil([&] { return commands.size() == 6; }));
  EXPECT_EQ(commands[5].id, 40);
  // The command arrived, yet 40 is past the 7 slots, so there is no widget to ask and the state
  // reads 0.
  EXPECT_EQ(builder->getItemState(40), 0);
}

// Covers the calls that take an id, both for entries that exist and for ids with no widget behind
// them.
TEST_F(BuilderTest, StatesSensitivityAndIdsOutsideTheTable) {
  build();
  // A push entry counts as on (1) and a toggle starts off (0). The other ids give 0: an unfilled
  // slot, the first id past the table (TABLE, 7), a negative one and one far outside.
  struct Case {
    int id;
    int state;
  } states[] = {{OPEN, 1}, {WRAP, 0}, {UNUSED, 0}, {TABLE, 0}, {-1, 0}, {1000, 0}};
  for (const Case &c : states) EXPECT_EQ(builder->getItemState(c.id), c.state) << c.id;
  builder->setItemState(WRAP, true);
  EXPECT_EQ(builder->getItemState(WRAP), 1);
  EXPECT_TRUE(commands.empty());  // without notification
  builder->setItemState(OPEN, false);  // no toggle: untouched
  EXPECT_EQ(builder->getItemState(OPEN), 1);
  builder->setItemSensitive(OPEN, false);
  EXPECT_FALSE(XtIsSensitive(builder->itemWidget(OPEN)));
  builder->hideItem(NEXT);
  EXPECT_FALSE(XtIsManaged(builder->itemWidget(NEXT)));
  builder->showItem(NEXT);
  EXPECT_TRUE(XtIsManaged(builder->itemWidget(NEXT)));
  // There is nothing to compare here: the loop passes if the four setters return without touching
  // memory outside the table, for ids just below it, just past it and far past it.
  for (int id : {-1, static_cast<int>(TABLE), 5000}) {
    builder->setItemSensitive(id, false);
    builder->showItem(id);
    builder->hideItem(id);
    builder->setItemState(id, true);
  }
}

// Leaves the build open, uses the by-name calls and a second file, then closes it and checks that
// the names are gone while widgets and callbacks live on.
TEST_F(BuilderTest, ByNameOperationsWorkOnlyDuringTheBuild) {
  build(false);
  // "quit" has two entries. The one checked is the widget in the QUIT slot, which belongs to the
  // later record.
  builder->setItemSensitiveByName("quit", false);
  EXPECT_FALSE(XtIsSensitive(builder->itemWidget(QUIT)));
  builder->setItemStateByName("wrap", true);
  EXPECT_EQ(builder->getItemState(WRAP), 1);
  builder->hideItemByName("back");
  EXPECT_FALSE(XtIsManaged(builder->itemWidget(BACK)));
  builder->hideMenu("help");
  EXPECT_FALSE(XtIsManaged(header("Help")));
  builder->showMenu("help");
  EXPECT_TRUE(XtIsManaged(header("Help")));
  // Counts postings of the file pane through the callback's data pointer. The lambda captures
  // nothing, so it can be passed as a plain function pointer.
  int cascades = 0;
  builder->setCascadingCallbackByName(
      "file", [](MenuBuilder *, void *d) { ++*static_cast<int *>(d); }, &cascades);
  // A pane of the window's own, named as the parent of a later file's items.
  Menu *extra = new MenuPulldown("Extra", pg.get(), menuBar);
  // Registering enters the pane under a name, just as a MENU record would, so parent="extra" in
  // the next file finds it. This has to come before build("more").
  builder->registerMenu("extra", extra);
  tmp.write("DataRoot/config/C/orvex/more.rc",
            "<ITEM command=\"more\" parent=\"extra\" label=\"More\">\n");
  // A second file may be read within the same begin and end; the names from the first one stay
  // known, as getMenu("file") shows below.
  ASSERT_TRUE(builder->build("more"));
  EXPECT_EQ(childrenNamed(extra->pane, "menu_item").size(), 1u);
  Menu *file = builder->getMenu("file");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->header, header("File"));
  // The pane's user data leads back to its Menu object, which lets code that holds only the widget
  // find the menu.
  XtPointer data = nullptr;
  XtVaGetValues(file->pane, XmNuserData, &data, nullptr);
  EXPECT_EQ(data, file);
  EXPECT_EQ(builder->getMenu("nothing"), nullptr);
  builder->endBuild();
  // "back" was hidden by name above. With the build ended the name no longer resolves, so the call
  // does nothing and the button stays hidden.
  builder->showItemByName("back");
  EXPECT_FALSE(XtIsManaged(builder->itemWidget(BACK)));
  EXPECT_EQ(builder->getMenu("file"), nullptr);
  show(400, 200);
  // The cascading callback was set by name during the build but belongs to the menu, so it still
  // fires after endBuild.
  click(header("File"));
  ASSERT_TRUE(pumpUntil([&] { return cascades == 1; }));
  delete file;  // its pane goes with it
  idle();
}

// A menu file that cannot be read makes build return false and reports number 2000 with the file's
// full path; neither headers nor table slots are filled.
TEST_F(BuilderTest, UnreadableFileReports2000AndMakesNothing) {
  builder = new MenuBuilder(pg.get(), TABLE);
  builder->beginBuild(kIds, &commands, onId, onName, menuBar, buttonBar);
  EXPECT_FALSE(builder->build("absent"));
  ASSERT_TRUE(watch.hasReport(2000));
  std::string path = data + "/config/C/orvex/absent.rc";
  bool named = false;
  // Number and path must occur in the same report, so they are tested together. Using |= lets a
  // later, unrelated report leave an earlier match standing.
  for (const auto &r : watch.reports) named |= r.number == 2000 && r.text.find(path) != std::string::npos;
  EXPECT_TRUE(named);
  EXPECT_TRUE(childrenNamed(menuBar->widget, "menu_header").empty());
  for (int id = 0; id < TABLE; ++id) EXPECT_EQ(builder->itemWidget(id), nullptr);
}

// With no menu bar, the "file" menu is not made and its entries have no parent, so OPEN stays
// null. Items for the button bar are made as usual, and nothing is reported: a missing manager is
// a permitted setup, not an error.
TEST_F(BuilderTest, MissingManagersMakeNothingForTheirRecords) {
  builder = new MenuBuilder(pg.get(), TABLE);
  builder->beginBuild(kIds, &commands, onId, onName, nullptr, buttonBar);
  ASSERT_TRUE(builder->build("test"));
  EXPECT_TRUE(childrenNamed(menuBar->widget, "menu_header").empty());
  EXPECT_EQ(builder->itemWidget(OPEN), nullptr);
  EXPECT_NE(builder->itemWidget(BACK), nullptr);
  EXPECT_TRUE(watch.reports.empty());
}

// The arena appears with the first builder, is shared by the second and lasts until both are
// deleted. Here a goes first, which shows that the arena does not belong to the builder that made
// it.
TEST_F(BuilderTest, TheSharedArenaGoesWithTheLastBuilder) {
  EXPECT_EQ(MENUsharedArena(), nullptr);
  auto *a = new MenuBuilder(pg.get(), 4);
  FallocArena *arena = MENUsharedArena();
  ASSERT_NE(arena, nullptr);
  // A table of 0 slots is allowed: no table is allocated, and even id 0 reads as state 0.
  auto *b = new MenuBuilder(pg.get(), 0);
  EXPECT_EQ(MENUsharedArena(), arena);
  EXPECT_EQ(b->table, nullptr);
  EXPECT_EQ(b->getItemState(0), 0);
  delete a;
  EXPECT_EQ(MENUsharedArena(), arena);
  delete b;
  EXPECT_EQ(MENUsharedArena(), nullptr);
  // After the arena is gone a new builder must be able to set up another. This one is in the
  // builder member, so TearDown deletes it.
  build();
  EXPECT_NE(MENUsharedArena(), nullptr);
}

// Posts the file menu and saves the screen as a PNG for a person to look at. The test itself
// checks that the pane opens, what the labels hold and that the file is written.
TEST_F(BuilderTest, PictureOfAMenuBar) {
  build();
  show(400, 200);
  click(header("File"));
  Widget pane = nullptr;
  XtVaGetValues(header("File"), XmNsubMenuId, &pane, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return kit::isViewable(pane); }));
  idle();
  for (Widget w : childrenNamed(pane, "menu_item"))
    EXPECT_EQ(labelOf(w).find("Message"), std::string::npos);
  std::string dir = kit::binaryDir() + "/screenshots/review";
  kit::makeDirs(dir);
  EXPECT_TRUE(kit::writePng(pg->display, 0, dir + "/menubar.png"));
  // Takes the posted pane down before TearDown starts deleting widgets.
  driver->key("Escape");
  idle();
}

// Needs no display. The check goes by the table: a command in it must occur exactly once in the
// file, while commands the table lacks are ignored. So the doubled "b" passes with the first
// table, which does not list it, and is reported with the second. MENU records count as well as
// ITEM records, and an unreadable file gives a problem, not an empty list.
TEST(MenuFileCheck, EveryCommandOnceAndMissingOrTwiceNamed) {
  kit::TempDir tmp;
  std::string path = tmp.write("m.rc",
                               "<MENU command=\"file\" label=\"File\">\n"
                               "<ITEM command=\"a\" parent=\"file\">\n"
                               "<ITEM command=\"b\" parent=\"file\">\n"
                               "<ITEM command=\"b\" parent=\"file\">\n");
  const MenuCommand ok[] = {{"a", 0}, {"file", 1}, {nullptr, 0}};
  EXPECT_TRUE(menukit::menuFileProblems(path, ok).empty());
  const MenuCommand bad[] = {{"a", 0}, {"b", 1}, {"c", 2}, {nullptr, 0}};
  EXPECT_EQ(menukit::menuFileProblems(path, bad),
            (std::vector<std::string>{"b named 2 times", "c named 0 times"}));
  EXPECT_FALSE(menukit::menuFileProblems(tmp.file("none.rc"), ok).empty());
}

//----- Menu panes

struct Picked {
  Menu *menu;
  intptr_t data;
  int state;
};
// Global because this callback gets the menu, the item's data and its state but no closure. Tests
// must start with it empty, which MenuTest::SetUp sees to.
std::vector<Picked> g_picked;
void onPick(Menu *menu, intptr_t data, int state) { g_picked.push_back({menu, data, state}); }

// For tests that make Menu objects directly, on the same window as the builder tests. A test that
// also needs a builder can still make one in the inherited member.
class MenuTest : public BuilderTest {
 protected:
  void SetUp() override {
    BuilderTest::SetUp();
    g_picked.clear();
  }
};

// An empty label in the list becomes a separator that takes up a position, so "Third" is entry 2,
// not 1, and reports 2 as its data when picked. The null pointer ends the list.
TEST_F(MenuTest, ItemsFromAListWithASeparatorKeepTheirPositions) {
  auto *menu = new MenuPulldown("Go", pg.get(), menuBar);
  const char *labels[] = {"First", "", "Third", nullptr};
  menu->addItems(labels, onPick);
  ASSERT_EQ(menu->itemCount(), 3);
  EXPECT_TRUE(XmIsSeparatorGadget(menu->item(1)));
  EXPECT_STREQ(XtName(menu->item(1)), "menu_sep");
  EXPECT_EQ(menu->findItem("Third"), 2);
  EXPECT_EQ(menu->findItem("Second"), -1);
  EXPECT_STREQ(menu->getItemLabel(0), "First");
  // Positions run from 0 to 2, so 3 and -1 lie just outside at either end, and both give null.
  EXPECT_EQ(menu->getItemLabel(3), nullptr);
  EXPECT_EQ(menu->getItemLabel(-1), nullptr);
  // The 0 ends the list, so two entries are added after the three present: number 1 becomes entry
  // 3 and number 3 becomes entry 4, whose label is "Help".
  const int numbers[] = {1, 3, 0};
  menu->addItemsById(numbers, onPick);
  EXPECT_EQ(menu->findItem("Help"), 4);
  show(400, 200);
  choose(menu->header, menu->item(2));
  ASSERT_EQ(g_picked.size(), 1u);
  EXPECT_EQ(g_picked[0].menu, menu);
  EXPECT_EQ(g_picked[0].data, 2);
  EXPECT_EQ(g_picked[0].state, 1);
  menu->setItemSensitiveByLabel("First", false);
  EXPECT_FALSE(XtIsSensitive(menu->item(0)));
  menu->setItemSensitive(99, false);  // no such entry
  menu->setItemState(0, true);        // a push menu has no states
  menu->removeAllItems();
  EXPECT_EQ(menu->itemCount(), 0);
  EXPECT_EQ(menu->findItem("First"), -1);
}

// A radio pane lets one entry be on at a time and switches the others off; a check pane toggles
// its entries one by one. Both pass the data given to addItem, here 10, 20 and 30, not the
// position.
TEST_F(MenuTest, RadioAndCheckEntriesReportTheirNewState) {
  auto *radio = new MenuRadio("Zoom", pg.get(), menuBar);
  radio->addItem("Small", onPick, 10);
  radio->addItem("Large", onPick, 20);
  auto *check = new MenuCheck("Show", pg.get(), menuBar);
  check->addItem("Marks", onPick, 30);
  Boolean radioBehavior = False, visible = False;
  XtVaGetValues(radio->pane, XmNradioBehavior, &radioBehavior, nullptr);
  XtVaGetValues(check->item(0), XmNvisibleWhenOff, &visible, nullptr);
  EXPECT_TRUE(radioBehavior);
  EXPECT_TRUE(visible);
  // Setting the state from code changes the toggle but calls nobody, so g_picked remains empty
  // until the user picks something.
  radio->setItemState(0, true);
  EXPECT_TRUE(XmToggleButtonGadgetGetState(radio->item(0)));
  EXPECT_TRUE(g_picked.empty());
  show(400, 200);
  choose(radio->header, radio->item(1));
  ASSERT_TRUE(pumpUntil([&] { return !g_picked.empty(); }));
  EXPECT_FALSE(XmToggleButtonGadgetGetState(radio->item(0)));
  // Switching "Large" on also switches "Small" off, and that may be reported too. The loop
  // therefore looks for the pair 20 and 1 anywhere in the list and leaves order and count open.
  bool largeOn = false;
  for (const Picked &p : g_picked) largeOn |= p.data == 20 && p.state == 1;
  EXPECT_TRUE(largeOn);
  g_picked.clear();
  choose(check->header, check->item(0));
  choose(check->header, check->item(0));
  ASSERT_TRUE(pumpUntil([&] { return g_picked.size() == 2; }));
  EXPECT_EQ(g_picked[0].state, 1);
  EXPECT_EQ(g_picked[1].state, 0);
  EXPECT_EQ(g_picked[1].data, 30);
}

// Compares pixmaps with the one pg->bitmap returns for the same name, so it also shows that the
// menu uses that very bitmap and not a second copy. The insensitive pixmap is checked as well:
// without it Motif would have no picture to show for a greyed entry.
TEST_F(MenuTest, BitmapLabelsOnEntriesAndOnBuiltMenus) {
  tmp.write("DataRoot/bitmaps/box.bm",
            wobjkit::xbm("box", 8, 4, {"########", "#......#", "#......#", "########"}));
  tmp.write("DataRoot/config/C/orvex/pics.rc",
            "<MENU command=\"pics\" bitmap=\"box\">\n"
            "<ITEM command=\"pic\" parent=\"pics\" bitmap=\"box\">\n");
  auto *menu = new MenuPulldown("Go", pg.get(), menuBar);
  int at = menu->addBitmapItem("box", onPick, 5);
  ASSERT_EQ(at, 0);
  PgBitmap *bm = nullptr;
  ASSERT_TRUE(pg->bitmap("box", nullptr, &bm, 0, 0));
  unsigned char type = 0;
  Pixmap label = 0, insensitive = 0;
  XtVaGetValues(menu->item(0), XmNlabelType, &type, XmNlabelPixmap, &label,
                XmNlabelInsensitivePixmap, &insensitive, nullptr);
  EXPECT_EQ(type, XmPIXMAP);
  EXPECT_EQ(label, bm->pixmap);
  EXPECT_EQ(insensitive, bm->pixmap);
  builder = new MenuBuilder(pg.get(), TABLE);
  builder->beginBuild(kIds, &commands, onId, onName, menuBar, buttonBar);
  ASSERT_TRUE(builder->build("pics"));
  // Neither command is in kIds, so itemWidget cannot reach them. They are looked up by kind and
  // name, and that is done before endBuild, after which names no longer resolve.
  Widget pics = builder->lookup("header", "pics");
  Widget pic = builder->lookup("item", "pic");
  builder->endBuild();
  ASSERT_NE(pics, nullptr);
  ASSERT_NE(pic, nullptr);
  XtVaGetValues(pics, XmNlabelType, &type, XmNlabelPixmap, &label, nullptr);
  EXPECT_EQ(type, XmPIXMAP);
  EXPECT_EQ(label, bm->pixmap);
  XtVaGetValues(pic, XmNlabelType, &type, XmNlabelPixmap, &label, XmNlabelInsensitivePixmap,
                &insensitive, nullptr);
  EXPECT_EQ(type, XmPIXMAP);
  EXPECT_EQ(label, bm->pixmap);
  EXPECT_EQ(insensitive, bm->pixmap);
}

// Letters and digits pass unchanged, and the characters from ':' to '@', which follow '9' in
// ASCII, become '9'. Code that counts up from '1' thus stays on 9: '1' + 9 is ':' and gives '9'.
// Characters below '0' give 0.
TEST(MenuAccelerator, CharactersPastNineStayOnNine) {
  struct Case {
    char in, out;
  } cases[] = {{'a', 'a'}, {'Z', 'Z'}, {'0', '0'}, {'9', '9'}, {':', '9'}, {'@', '9'},
               {'!', 0},   {' ', 0}};
  for (const Case &c : cases) EXPECT_EQ(MENUacceleratorChar(c.in), c.out) << c.in;
}

TEST_F(MenuTest, AcceleratorsMnemonicsAndTheHeader) {
  auto *menu = new MenuPulldown("Go", pg.get(), menuBar);
  // The accelerators count up from '1' to '1' + 10, which is ';'. Entries 0 to 8 get the digits 1
  // to 9, and entries 9 and 10 stay on 9, as the check of item 10 shows.
  for (int i = 0; i < 11; ++i) {
    int at = menu->addItem(("Place " + std::to_string(i + 1)).c_str(), onPick, i);
    menu->setItemAccelerator(at, static_cast<char>('1' + i));
  }
  char *accel = nullptr;
  XtVaGetValues(menu->item(10), XmNaccelerator, &accel, nullptr);
  EXPECT_STREQ(accel, "Ctrl<Key>9");
  XtVaGetValues(menu->item(2), XmNaccelerator, &accel, nullptr);
  EXPECT_STREQ(accel, "Ctrl<Key>3");
  menu->setItemMnemonic(0, 'P');
  KeySym m = 0;
  XtVaGetValues(menu->item(0), XmNmnemonic, &m, nullptr);
  EXPECT_EQ(m, static_cast<KeySym>('P'));
  menu->setMnemonic('G');
  XtVaGetValues(menu->header, XmNmnemonic, &m, nullptr);
  EXPECT_EQ(m, static_cast<KeySym>('G'));
  menu->setSensitive(false);
  EXPECT_FALSE(XtIsSensitive(menu->header));
  menu->setItemAccelerator(50, 'x');  // no such entry
}

// Follows a sub-menu from its making to its end, then lets a second menu die with the window. The
// order matters: the sub-menu loses its header first and is deleted later through its parent.
TEST_F(MenuTest, SubmenusCascadesAndLifetime) {
  auto *menu = new MenuPulldown("Go", pg.get(), menuBar);
  menu->addItem("Top", onPick, 1);
  Menu *sub = menu->addSubmenu("More");
  ASSERT_NE(sub, nullptr);
  // A sub-menu takes a position among its parent's entries: after "Top" at 0 its header is entry
  // 1.
  EXPECT_EQ(menu->item(1), sub->header);
  sub->addItem("Deep", onPick, 2);
  int cascaded = 0;
  // This callback has no data argument, and a lambda that captures could not be passed as a
  // function pointer. A static pointer can be used without a capture; it is set to this run's
  // local counter.
  static int *counter = nullptr;
  counter = &cascaded;
  menu->setCascadingCallback([](Menu *) { ++*counter; });
  show(400, 200);
  click(menu->header);
  ASSERT_TRUE(pumpUntil([&] { return cascaded == 1; }));
  driver->key("Escape");
  idle();
  // The sub-menu's header goes with the parent's entries; the sub-menu
  // itself lives on and is deleted with the parent's pane.
  menu->removeAllItems();
  EXPECT_EQ(sub->header, nullptr);
  delete menu;  // destroys its pane and header, and with them the sub-menu
  // Widget destruction may be finished only when control is back in the event loop, so the menu
  // bar is examined after an idle.
  idle();
  EXPECT_TRUE(childrenNamed(menuBar->widget, "menu_header").empty());
  // A menu whose pane goes with the widget tree is deleted with it (ASan
  // reports a second delete or a use after it).
  auto *other = new MenuPulldown("Other", pg.get(), menuBar);
  other->addItem("x", onPick, 0);
  delete main;
  // Cleared because the fixture's member would otherwise point at a deleted window.
  main = nullptr;
  idle();
}

TEST_F(MenuTest, PopupPanesLiveOnTheApplicationShellUnlessThePreferenceSaysOtherwise) {
  // Made before the preference is set, so it shows the default; the second pop-up, made after,
  // shows that the setting is read when the menu is constructed.
  auto *plain = new MenuPopup("pop", pg.get(), work);
  // A pop-up pane sits in a menu shell whose parent holds it.
  EXPECT_EQ(XtParent(XtParent(plain->pane)), pg->shell);
  pg->setResource("motif122bug", "1");
  auto *local = new MenuPopup("pop", pg.get(), work);
  EXPECT_EQ(XtParent(XtParent(local->pane)), work->widget);
  delete plain;
  delete local;
}

TEST_F(MenuTest, PopupAtThePointerAndTheDefaultItemDiagnostic) {
  auto *popup = new MenuPopup("pop", pg.get(), work);
  // A pop-up is not opened from a cascade button, so it has no header, and code that uses
  // Menu::header must expect null.
  EXPECT_EQ(popup->header, nullptr);
  popup->addItem("Copy", onPick, 1);
  show(400, 200);
  driver->moveTo(150, 120);
  idle();
  popup->popupAtPointer();
  ASSERT_TRUE(pumpUntil([&] { return kit::isViewable(popup->pane); }));
  int x = 0, y = 0;
  ASSERT_TRUE(kit::rootPosition(popup->pane, &x, &y));
  // The pane opens near the pointer, not exactly on it; 8 pixels leave room for its borders and
  // offset.
  EXPECT_NEAR(x, 150, 8);
  EXPECT_NEAR(y, 120, 8);
  popup->popdown();
  ASSERT_TRUE(pumpUntil([&] { return !kit::isViewable(popup->pane); }));
  // The call changes nothing in the menu and answers with a diagnostic, which is looked for among
  // the collected reports.
  popup->setDefaultItem();
  bool said = false;
  for (const auto &r : watch.reports)
    said |= r.text.find("setDefaultItem not yet implemented") != std::string::npos;
  EXPECT_TRUE(said);
  // A plain Menu has no pane. Adding an entry fails with -1, a search finds nothing, and the
  // pop-up call at the end must simply return.
  Menu bare(pg.get());
  EXPECT_EQ(bare.addItem("x", onPick, 0), -1);
  EXPECT_EQ(bare.findItem("x"), -1);
  bare.popupAtPointer();
}

}  // namespace
