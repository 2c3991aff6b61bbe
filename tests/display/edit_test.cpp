/*
** edit_test.cpp
** The text editor window: its shipped menu file against its command
** table, the greyed cut and paste of a read-only text, byte-exact loading
** and saving, a failed save, the events of closing in their order, help
** and other entries reported by name, and appending.
*/
#include "../wobj/ctlkit.h"
#include "../wobj/menukit.h"

#include <Xm/CascadeBG.h>
#include <Xm/Text.h>
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "ctl.h"
#include "edit.h"
#include "menu.h"

namespace {

// Runs a text editor on an X display and checks its text, its files and what it reports to its
// owner. The callback owner() adds each event, with the text of that moment, to the shared
// g_events, which SetUp empties. A fixture test calls make() first, and showEditor() before
// choose(), which works the menus with synthetic pointer input. Results of such input come through
// the event loop, so the tests pump it until the awaited state is reached and only then compare.
struct Event {
  int event;
  std::string argument;
  std::string text;  // the editor's text when the event came
};
std::vector<Event> g_events;

// For help and command events the argument is really a string pointer, otherwise a number. Both
// are copied into strings here, so a test can compare them after the callback has returned.
void owner(TextEditor *editor, int event, intptr_t argument) {
  char *text = editor->getText();
  g_events.push_back({event,
                      event == EDIT_EVENT_HELP || event == EDIT_EVENT_COMMAND
                          ? reinterpret_cast<const char *>(argument)
                          : std::to_string(argument),
                      text ? text : ""});
  XtFree(text);
}

class EditTest : public wobjkit::PgTest {
 protected:
  void SetUp() override {
    wobjkit::PgTest::SetUp();
    // An ASSERT that fails in the base SetUp returns only from that function, so it has to be
    // tested for here.
    if (HasFatalFailure()) return;
    g_events.clear();
    menukit::installMenuFile(data, "edit");
    makePg();
  }
  void TearDown() override {
    // The editor was built on pg, so it goes before the base class tears down. Deleting null is
    // fine for a test that never called make().
    delete editor;
    editor = nullptr;
    wobjkit::PgTest::TearDown();
  }
  // Not part of SetUp, so that a test can first change the menu file the editor is built from.
  void make() {
    editor = new TextEditor(pg.get(), nullptr, "note", "Note", owner);
    ASSERT_NE(editor->text, nullptr);
  }
  void showEditor() {
    editor->setSizes(300, 200, -1, -1, -1, -1);
    editor->show();
    ASSERT_TRUE(kit::pumpUntil(pg->context, [&] { return kit::isViewable(editor->shell); }));
    kit::pumpIdle(pg->context);
  }
  std::string contents() {
    char *t = editor->getText();
    std::string s = t ? t : "";
    XtFree(t);
    return s;
  }
  // The entry of the menu labelled menuLabel whose label is itemLabel.
  void choose(const char *menuLabel, const char *itemLabel) {
    // Works as a user would: find the header by its label, click it to post its pane, then press
    // and release on the entry. The child lists belong to the widgets and are not freed.
    Widget bar = kit::findWidget(editor->shell, "menubar");
    ASSERT_NE(bar, nullptr);
    WidgetList kids = nullptr;
    Cardinal n = 0;
    XtVaGetValues(bar, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
    Widget header = nullptr;
    // Without a break, the last child with a matching label wins.
    for (Cardinal i = 0; i < n; ++i)
      if (labelOf(kids[i]) == menuLabel) header = kids[i];
    ASSERT_NE(header, nullptr) << menuLabel;
    Widget pane = nullptr;
    XtVaGetValues(header, XmNsubMenuId, &pane, nullptr);
    driver->click(header);
    ASSERT_TRUE(kit::pumpUntil(pg->context, [&] { return kit::isViewable(pane); }));
    kit::pumpIdle(pg->context);
    XtVaGetValues(pane, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
    Widget item = nullptr;
    for (Cardinal i = 0; i < n; ++i)
      if (labelOf(kids[i]) == itemLabel) item = kids[i];
    ASSERT_NE(item, nullptr) << itemLabel;
    int x = 0, y = 0;
    ASSERT_TRUE(kit::rootPosition(item, &x, &y));
    driver->moveTo(x + 5, y + 5);
    kit::pumpIdle(pg->context);
    // Press and release are sent apart, with the loop pumped between them, so that the menu has
    // handled the press before the release arrives.
    XTestFakeButtonEvent(driver->display(), 1, True, CurrentTime);
    driver->sync();
    kit::pumpIdle(pg->context);
    XTestFakeButtonEvent(driver->display(), 1, False, CurrentTime);
    driver->sync();
    kit::pumpIdle(pg->context);
  }
  static std::string labelOf(Widget w) {
    XmString s = nullptr;
    // Motif hands out a copy of the label string, which the caller must free.
    XtVaGetValues(w, XmNlabelString, &s, nullptr);
    std::string out = CTLconvert(s);
    XmStringFree(s);
    return out;
  }
  TextEditor *editor = nullptr;
};

TEST(EditMenuFile, NamesEveryCommandOfTheEditorOnce) {
  EXPECT_EQ(menukit::menuFileProblems(menukit::shippedMenuFile("edit"), TextEditor::commands()),
            std::vector<std::string>{});
}

TEST_F(EditTest, ReadOnlyTextGreysCutAndPasteButKeepsCopy) {
  make();
  EXPECT_EQ(std::string(XtName(editor->text->text)), "textedit");
  // Read-only comes first, so the second case also shows that greyed entries become available
  // again.
  struct Case {
    bool editable;
    bool cut, copy, paste;
  } cases[] = {{false, false, true, false}, {true, true, true, true}};
  for (const Case &c : cases) {
    editor->setEditable(c.editable);
    EXPECT_EQ(editor->editable, c.editable ? 1 : 0);
    Boolean editable = False;
    XtVaGetValues(editor->text->text, XmNeditable, &editable, nullptr);
    EXPECT_EQ(editable != 0, c.editable);
    EXPECT_EQ(XtIsSensitive(editor->menus->itemWidget(EDIT_CUT)) != 0, c.cut) << c.editable;
    EXPECT_EQ(XtIsSensitive(editor->menus->itemWidget(EDIT_COPY)) != 0, c.copy) << c.editable;
    EXPECT_EQ(XtIsSensitive(editor->menus->itemWidget(EDIT_PASTE)) != 0, c.paste) << c.editable;
  }
  // At creation the text is editable and every entry available.
  EXPECT_NE(editor->menus->itemWidget(EDIT_CLOSE), nullptr);
}

TEST_F(EditTest, LoadAndSaveAreByteExact) {
  make();
  std::string bytes;
  // Byte 0 is left out because the text travels as a C string. The 255 values and the 7 bytes
  // after them make 262.
  for (int c = 1; c < 256; ++c) bytes += static_cast<char>(c);
  bytes += "\r\n\tend\n";
  std::string in = tmp.write("in.txt", bytes);
  editor->text->setText("AB");
  // Puts the cursor between A and B: the file must be inserted there, not replace the text. The
  // missing file afterwards must change nothing.
  XmTextSetInsertionPosition(editor->text->text, 1);
  EXPECT_EQ(editor->loadFile(in.c_str()), 1);
  EXPECT_EQ(contents(), "A" + bytes + "B");
  EXPECT_EQ(editor->loadFile(tmp.file("missing.txt").c_str()), 0);
  EXPECT_EQ(contents(), "A" + bytes + "B");
  std::string out = tmp.file("out.txt");
  EXPECT_EQ(editor->saveFile(out.c_str()), 1);
  EXPECT_EQ(kit::readFile(out), "A" + bytes + "B");
  // Saving an empty text over the longer file must leave no old bytes behind.
  editor->clear();
  EXPECT_EQ(editor->saveFile(out.c_str()), 1);
  EXPECT_EQ(kit::readFile(out), "");
}

TEST_F(EditTest, FailedSaveAnswersZeroAndKeepsTheOldFile) {
  make();
  std::string note = tmp.write("note.txt", "the old note\n");
  editor->appendString(std::string(8192, 'n').c_str());
  EXPECT_EQ(editor->saveFile(tmp.file("no/such/dir/note.txt").c_str()), 0);
  struct rlimit saved, small = {8, 8};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Past the size limit the system sends SIGXFSZ, which would end the process; ignored, the write
  // fails with an error instead.
  std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit drops to 8 bytes. An unprivileged process could not raise a lowered hard
  // limit again.
  small.rlim_max = saved.rlim_max;
  setrlimit(RLIMIT_FSIZE, &small);
  int result = editor->saveFile(note.c_str());
  // Restored before the checks, whose own output could otherwise hit the limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(kit::readFile(note), "the old note\n");
  std::vector<std::string> left = kit::listDir(tmp.path());
  // The trailing dot matters: note.txt itself may stay, but no file named after it with a further
  // suffix.
  for (const std::string &name : left) EXPECT_EQ(name.find("note.txt."), std::string::npos) << name;
}

TEST_F(EditTest, CloseSendsClosingThenClosedWithTheTextStillThere) {
  make();
  editor->appendString("first line\n");
  editor->appendString("second line\n");
  EXPECT_EQ(contents(), "first line\nsecond line\n");
  showEditor();
  choose("File", "Close");
  ASSERT_TRUE(kit::pumpUntil(pg->context, [&] { return g_events.size() == 2; }));
  EXPECT_EQ(g_events[0].event, EDIT_EVENT_CLOSING);
  EXPECT_EQ(g_events[1].event, EDIT_EVENT_CLOSED);
  EXPECT_EQ(g_events[0].text, "first line\nsecond line\n");
  EXPECT_EQ(g_events[0].argument, "0");
}

TEST_F(EditTest, HelpEntriesAndOtherNamesGoToTheOwner) {
  // Written after SetUp installed the shipped file and before make(), so the editor is built with
  // the additional Tools menu.
  tmp.write("DataRoot/config/C/orvex/edit.rc",
            kit::readFile(menukit::shippedMenuFile("edit")) +
                "<MENU command=\"tools\" label=\"Tools\">\n"
                "<ITEM command=\"spell\" parent=\"tools\" label=\"Spelling\">\n"
                "<ITEM parent=\"tools\" label=\"Nameless\">\n");
  make();
  showEditor();
  choose("Help", "On this window");
  choose("Tools", "Spelling");
  choose("Tools", "Nameless");  // no name: nothing
  ASSERT_TRUE(kit::pumpUntil(pg->context, [&] { return g_events.size() >= 2; }));
  // Gives an unwanted third event, from the nameless entry, time to arrive before the count is
  // checked.
  kit::pumpIdle(pg->context);
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[0].event, EDIT_EVENT_HELP);
  EXPECT_EQ(g_events[0].argument, "editor");
  EXPECT_EQ(g_events[1].event, EDIT_EVENT_COMMAND);
  EXPECT_EQ(g_events[1].argument, "spell");
}

TEST_F(EditTest, CopyAndPasteThroughTheMenus) {
  make();
  editor->text->setText("word");
  showEditor();
  XmTextSetSelection(editor->text->text, 0, 4, XtLastTimestampProcessed(pg->display));
  choose("Edit", "Copy");
  XmTextSetInsertionPosition(editor->text->text, 4);
  // With the selection gone, the paste inserts at position 4 instead of replacing the selected
  // word, giving "wordword".
  XmTextClearSelection(editor->text->text, XtLastTimestampProcessed(pg->display));
  choose("Edit", "Paste");
  ASSERT_TRUE(kit::pumpUntil(pg->context, [&] { return contents() == "wordword"; }));
  std::string dir = kit::binaryDir() + "/screenshots/review";
  kit::makeDirs(dir);
  EXPECT_TRUE(kit::writePng(pg->display, 0, dir + "/editor.png"));
}

}  // namespace
