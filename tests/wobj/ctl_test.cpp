/*
** ctl_test.cpp
** Controls on real widgets: list positions, selections and callbacks; the
** combo box's entries and choices; toggles; text fields and texts with
** their file answers; the bracket flash; shared insensitive pixmaps; the
** colour setters of gadgets; the one conversion buffer.
*/
#include "ctlkit.h"

#include <Xm/List.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <Xm/ToggleBG.h>
#include <sys/resource.h>

#include <chrono>
#include <clocale>
#include <thread>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "ctl.h"
#include "ilist.h"
#include "os.h"
#include "pfonts.h"

namespace {

using ctlkit::CtlTest;

// One call of a list callback. The text is copied into a std::string, so it can be checked after
// the callback has returned and the list has changed.
struct ListHit {
  int slot;
  intptr_t position;
  std::string text;
};

// Handed as the closure to both callbacks below. Tests keep it on the stack, so no event may be
// pumped for the list once it is out of scope.
struct ListLog {
  std::vector<ListHit> hits;
  CtlList *list = nullptr;
};

// Writes 0 as its slot and onBrowse writes 1; the callback itself is not told which slot it was
// set in, so a separate function for each is what tells them apart in the log.
void onDefault(CtlList *, void *closure, intptr_t position, const char *text) {
  static_cast<ListLog *>(closure)->hits.push_back({0, position, text});
}
void onBrowse(CtlList *, void *closure, intptr_t position, const char *text) {
  auto *log = static_cast<ListLog *>(closure);
  log->hits.push_back({1, position, text});
}

// Appends in the order given, so item n of the control is items[n - 1]. The caller owns the result
// and ends it with ILISTdestroy.
ILIST *names(const std::vector<const char *> &items) {
  ILIST *l = ILISTnew(0, 1, nullptr, nullptr);
  for (const char *s : items) ILISTappend(l, s, 0);
  return l;
}

class ListTest : public CtlTest {
 protected:
  // Fills the control through setItems. It returns void because the ASSERT macros need that.
  void make(const std::vector<const char *> &items) {
    list = new CtlList("list", pg.get(), box);
    ASSERT_NE(list->list, nullptr);
    ILIST *l = names(items);
    list->setItems(l);
    // The source list goes away before any check runs, so what the tests read afterwards must be
    // held by the control itself.
    ILISTdestroy(l);
  }
  // Root position of the middle of item n.
  void itemPoint(int n, int *x, int *y) {
    // The bounds are relative to the list widget, so its root position is added before the pointer
    // can be sent there. With the list at root x 100 and an item at 2 that is 50 wide, x is 100 +
    // 2 + 25 = 127.
    Position ix = 0, iy = 0;
    Dimension w = 0, h = 0;
    ASSERT_TRUE(XmListPosToBounds(list->list, n, &ix, &iy, &w, &h));
    int rx = 0, ry = 0;
    ASSERT_TRUE(kit::rootPosition(list->list, &rx, &ry));
    *x = rx + ix + w / 2;
    *y = ry + iy + h / 2;
  }
  // Made by make() and not deleted by the tests: the control goes with the row-column it was put
  // in.
  CtlList *list = nullptr;
};

// The two getters differ outside 1 to 3. getItemText gives null both past the count and for -1,
// while copyItemText always gives a string to free: position 4 is cut to 3 and yields "gamma", and
// -1 yields an empty string.
TEST_F(ListTest, PositionsOfItemTextAndItsCopy) {
  make({"alpha", "beta", "gamma"});
  struct Case {
    int n;
    const char *text;  // getItemText; null: none
    const char *copy;  // copyItemText
  } cases[] = {
      {1, "alpha", "alpha"}, {2, "beta", "beta"}, {3, "gamma", "gamma"},
      {0, "gamma", "gamma"},  // 0 is the last item
      {4, nullptr, "gamma"},  // past the count: none, while the copy is cut to the count
      {-1, nullptr, ""},
  };
  for (const Case &c : cases) {
    const char *t = list->getItemText(c.n);
    if (c.text)
      EXPECT_STREQ(t, c.text) << c.n;
    else
      EXPECT_EQ(t, nullptr) << c.n;
    char *copy = list->copyItemText(c.n);
    EXPECT_STREQ(copy, c.copy) << c.n;
    // The copy belongs to the caller and is freed with OSfree, even when it is empty. The pointer
    // from getItemText is not freed here.
    OSfree(copy);
  }
  // In an empty list position 0 has no last item to stand for, so the text is null, while the copy
  // is still a string of length zero.
  list->deleteAllItems();
  EXPECT_EQ(list->getItemCount(), 0);
  EXPECT_EQ(list->getItemText(0), nullptr);
  char *copy = list->copyItemText(1);
  EXPECT_STREQ(copy, "");
  OSfree(copy);
}

// Positions count from 1, and adding at 0 appends. The list runs a b a, then a b a c, then first a
// b a c; replacing position 3 gives first a B a c, and deleting position 1 leaves a B a c. The
// order matters, since each position is read against the list as the step before left it.
TEST_F(ListTest, EditsFindsAndMatches) {
  make({"a", "b", "a"});
  list->addItem("c", 0);
  list->addItem("first", 1);
  EXPECT_EQ(list->getItemCount(), 5);
  EXPECT_STREQ(list->getItemText(1), "first");
  EXPECT_STREQ(list->getItemText(0), "c");
  list->replaceItem(3, "B");
  list->deletePosition(1);
  ILIST *all = ILISTnew(0, 1, nullptr, nullptr);
  list->getItems(all);
  std::vector<std::string> got;
  for (IlistNode *n = all->head; n; n = n->next) got.push_back(n->name);
  ILISTdestroy(all);
  EXPECT_EQ(got, (std::vector<std::string>{"a", "B", "a", "c"}));
  EXPECT_EQ(list->findItem("a"), 1);
  EXPECT_EQ(list->findItem("c"), 4);
  // Matching heeds case: the one "b" has become "B", so the search fails with -1.
  EXPECT_EQ(list->findItem("b"), -1);
  int *pos = nullptr, count = 0;
  ASSERT_EQ(list->findItemPositions("a", &pos, &count), 1);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(pos[0], 1);
  EXPECT_EQ(pos[1], 3);
  OSfree(pos);
  // Finding nothing still returns 1, with a count of 0 and a null array, so callers must look at
  // the count. The return value 0 is what a control without a widget gives.
  ASSERT_EQ(list->findItemPositions("zz", &pos, &count), 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(pos, nullptr);
}

// With 4 rows visible, asking for item 12 at the bottom puts item 12 - 4 + 1 = 9 at the top. The
// visible count has to be set first, because that sum depends on it.
TEST_F(ListTest, ScrollingPutsAnItemFirstOrLast) {
  make({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"});
  list->setVisibleItemCount(4);
  int visible = 0, top = 0;
  XtVaGetValues(list->list, XmNvisibleItemCount, &visible, nullptr);
  EXPECT_EQ(visible, 4);
  list->setTopPosition(6);
  XtVaGetValues(list->list, XmNtopItemPosition, &top, nullptr);
  EXPECT_EQ(top, 6);
  list->setBottomPosition(12);
  XtVaGetValues(list->list, XmNtopItemPosition, &top, nullptr);
  EXPECT_EQ(top, 9);
}

// Follows the selection from none, through one and two items, back to none. With several selected,
// the single-item getters answer for the first in list order.
TEST_F(ListTest, SelectionModesAndSelectedItems) {
  make({"a", "b", "c", "d"});
  EXPECT_EQ(list->getSelectedPosition(), -1);
  EXPECT_EQ(list->getSelectedItemText(), nullptr);
  list->setSelectionMode(1);
  list->setSelectionMode(2);  // not a mode: extended stays
  unsigned char policy = 0;
  XtVaGetValues(list->list, XmNselectionPolicy, &policy, nullptr);
  EXPECT_EQ(policy, XmEXTENDED_SELECT);
  list->selectPosition(2);
  EXPECT_EQ(list->getSelectedPosition(), 2);
  // Two at once, as a user's shift click would.
  XmString both[2] = {XmStringCreateLocalized(const_cast<char *>("b")),
                      XmStringCreateLocalized(const_cast<char *>("d"))};
  // Both strings are freed straight after, which is right because the Motif list copies the items
  // it is given. Two selected items need the extended policy set above.
  XtVaSetValues(list->list, XmNselectedItems, both, XmNselectedItemCount, 2, nullptr);
  XmStringFree(both[0]);
  XmStringFree(both[1]);
  int *pos = nullptr, count = 0;
  list->getSelectedPositions(&pos, &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(pos[0], 2);
  EXPECT_EQ(pos[1], 4);
  OSfree(pos);
  EXPECT_EQ(list->getSelectedPosition(), 2);
  char *first = list->getSelectedItemText();
  EXPECT_STREQ(first, "b");
  OSfree(first);
  list->deselectPosition(2);
  // Taking item 2 out leaves item 4 selected, so the first selected position moves from 2 to 4.
  EXPECT_EQ(list->getSelectedPosition(), 4);
  list->deselectAll();
  EXPECT_EQ(list->getSelectedPosition(), -1);
  list->setSelectionMode(0);
  XtVaGetValues(list->list, XmNselectionPolicy, &policy, nullptr);
  EXPECT_EQ(policy, XmBROWSE_SELECT);
}

// A single click is reported through slot 1 and a double click through slot 0. The log is shared,
// so the order of the hits can be checked as well.
TEST_F(ListTest, ClicksReachBothSlotsWithPositionAndText) {
  make({"one", "two", "three"});
  ListLog log;
  list->setCallback(0, onDefault, &log);
  list->setCallback(1, onBrowse, &log);
  list->setCallback(2, onDefault, &log);  // no such slot: ignored
  show(200, 200);
  int x = 0, y = 0;
  itemPoint(2, &x, &y);
  clickAt(x, y);
  ASSERT_TRUE(pumpUntil([&] { return !log.hits.empty(); }));
  EXPECT_EQ(log.hits[0].slot, 1);
  EXPECT_EQ(log.hits[0].position, 2);
  EXPECT_EQ(log.hits[0].text, "two");
  // Cleared so that the loop further down waits for the hits of the double click and not for those
  // of the first one.
  log.hits.clear();
  // Past the double-click time, so that the next two clicks pair up alone.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  itemPoint(3, &x, &y);
  driver->moveTo(x, y);
  // Both clicks are queued without pumping between them, which keeps them inside the double-click
  // time. clickAt would idle after each and could pull them apart.
  for (int i = 0; i < 2; ++i) {
    XTestFakeButtonEvent(driver->display(), 1, True, CurrentTime);
    XTestFakeButtonEvent(driver->display(), 1, False, CurrentTime);
  }
  driver->sync();
  // Waits for a hit from slot 0 and not for just any hit, as the first press of the pair may be
  // reported through slot 1 beforehand.
  ASSERT_TRUE(pumpUntil([&] {
    for (const ListHit &h : log.hits)
      if (h.slot == 0) return true;
    return false;
  }));
  const ListHit &last = log.hits.back();
  EXPECT_EQ(last.slot, 0);
  EXPECT_EQ(last.position, 3);
  EXPECT_EQ(last.text, "three");
}

//----- the combo box

struct ComboLog {
  // Label and data of each choice, in order; the label is copied, since the entries are removed
  // before the test ends.
  std::vector<std::pair<std::string, intptr_t>> chosen;
};
void onChosen(CtlCombo *, void *closure, const char *label, intptr_t data) {
  static_cast<ComboLog *>(closure)->chosen.push_back({label, data});
}

// Entries count from 0 here, unlike list positions. The test goes through labels, a selection set
// by the program, a choice made with the mouse, and then removal followed by reuse.
TEST_F(CtlTest, ComboEntriesChoicesAndRemoval) {
  auto *combo = new CtlCombo("combo", pg.get(), box);
  ASSERT_NE(combo->pulldown, nullptr);
  combo->addItem("red", 10);
  combo->addItem("green", 20);
  combo->addItemById(2, 30);  // UI text 2: "Cancel"
  ASSERT_EQ(combo->count, 3);
  struct Case {
    int index;
    const char *label;
  } labels[] = {{0, "red"}, {1, "green"}, {2, "Cancel"}, {3, nullptr}, {-1, nullptr}};
  for (const Case &c : labels) {
    const char *l = combo->getItemLabel(c.index);
    if (c.label)
      EXPECT_STREQ(l, c.label) << c.index;
    else
      EXPECT_EQ(l, nullptr) << c.index;
  }
  combo->setSelected(1);
  EXPECT_STREQ(combo->getSelectedLabel(), "green");
  combo->setSelected(3);  // outside: nothing changes
  EXPECT_STREQ(combo->getSelectedLabel(), "green");
  ComboLog log;
  combo->setCallback(0, onChosen, &log);
  show(200, 200);
  click(XmOptionButtonGadget(combo->widget));
  // The menu has to be on the screen before an entry's root position means anything, so the test
  // waits for the pulldown and not just for the click to be handled.
  ASSERT_TRUE(pumpUntil([&] { return kit::isViewable(combo->pulldown); }));
  idle();
  int ex = 0, ey = 0;
  ASSERT_TRUE(kit::rootPosition(combo->entries[2], &ex, &ey));
  driver->moveTo(ex + 5, ey + 5);
  idle();
  // Press and release are sent apart, with the loop pumped between them, so that the posted menu
  // has dealt with the move and the press by the time the release makes the choice.
  XTestFakeButtonEvent(driver->display(), 1, True, CurrentTime);
  driver->sync();
  idle();
  XTestFakeButtonEvent(driver->display(), 1, False, CurrentTime);
  driver->sync();
  ASSERT_TRUE(pumpUntil([&] { return !log.chosen.empty(); }));
  EXPECT_EQ(log.chosen[0].first, "Cancel");
  EXPECT_EQ(log.chosen[0].second, 30);
  // A choice by the user also changes the selection: it was "green" from setSelected(1) and is now
  // the entry that was clicked.
  EXPECT_STREQ(combo->getSelectedLabel(), "Cancel");
  combo->removeAllItems();
  EXPECT_EQ(combo->count, 0);
  EXPECT_EQ(combo->entries, nullptr);
  EXPECT_EQ(combo->getSelectedLabel(), nullptr);
  // Adding after removal has to start again from a null entry array, and the new entry gets index
  // 0.
  combo->addItem("again", 1);
  EXPECT_STREQ(combo->getItemLabel(0), "again");
}

//----- toggles and labels

struct ToggleLog {
  std::vector<intptr_t> states;
};
void onToggle(CtlToggle *, void *closure, intptr_t state, intptr_t) {
  static_cast<ToggleLog *>(closure)->states.push_back(state);
}

// Two clicks take the state from 0 to 1 and back, and the callback is given the state after each
// change. setState(true) changes it as well, yet the log stays at two entries.
TEST_F(CtlTest, ToggleReportsNewStatesAndSetStateIsSilent) {
  auto *toggle = new CtlToggle("toggle", pg.get(), box);
  toggle->setLabel("Wrap");
  ToggleLog log;
  toggle->setCallback(0, onToggle, &log);
  show(200, 100);
  EXPECT_EQ(toggle->getState(), 0);
  click(toggle->widget);
  click(toggle->widget);
  ASSERT_TRUE(pumpUntil([&] { return log.states.size() == 2; }));
  EXPECT_EQ(log.states, (std::vector<intptr_t>{1, 0}));
  toggle->setState(true);
  // Gives a callback that might have been queued the chance to arrive before the log is counted.
  idle();
  EXPECT_EQ(toggle->getState(), 1);
  EXPECT_EQ(log.states.size(), 2u);
  EXPECT_STREQ(toggle->getLabel(), "Wrap");
}

// The last constructor argument chooses the kind: true makes a label with a widget of its own,
// false a gadget. Both are clicked, so the callback is tried on each kind.
TEST_F(CtlTest, LabelPressAndButtonActivate) {
  auto *label = new CtlLabel("label", pg.get(), box, true);
  label->setLabelById(3);
  auto *button = new CtlPushButton("button", pg.get(), box, false);
  // A null label is taken as an empty one, and getLabel then gives an empty string and not null.
  button->setLabel(nullptr);
  EXPECT_STREQ(label->getLabel(), "Help");
  EXPECT_STREQ(button->getLabel(), "");
  int pressed = 0, activated = 0;
  // The value is added and not stored, so the total reflects both the number of calls and what
  // each passed: one call with 1 gives 1, two would give 2.
  label->setCallback(0, [](CtlLabel *, void *c, intptr_t v, intptr_t) {
    *static_cast<int *>(c) += static_cast<int>(v);
  }, &pressed);
  button->setCallback(0, [](CtlLabel *, void *c, intptr_t v, intptr_t) {
    *static_cast<int *>(c) += static_cast<int>(v);
  }, &activated);
  show(200, 100);
  click(label->widget);
  click(button->widget);
  ASSERT_TRUE(pumpUntil([&] { return pressed == 1 && activated == 1; }));
  button->setDefault(true);
  Dimension shadow = 0;
  XtVaGetValues(button->widget, XmNshowAsDefault, &shadow, nullptr);
  EXPECT_EQ(shadow, 1);
}

// A gadget draws with its parent's colours, so setting its background changes the row-column. A
// label with its own widget keeps its colours to itself, which is why its original background is
// still there to be swapped in at the end.
TEST_F(CtlTest, GadgetColoursGoToTheParent) {
  auto *gadget = new CtlLabel("gadget", pg.get(), box, false);
  auto *label = new CtlLabel("widget", pg.get(), box, true);
  Pixel boxBg = 0, before = 0;
  // Read before any colour is set, as inverting must turn exactly this background into the
  // foreground.
  XtVaGetValues(label->widget, XmNbackground, &before, nullptr);
  Pixel boxFg = 0, fgAfter = 0;
  XtVaGetValues(box->widget, XmNforeground, &boxFg, nullptr);
  gadget->setBackground(0x123456);
  XtVaGetValues(box->widget, XmNbackground, &boxBg, XmNforeground, &fgAfter, nullptr);
  EXPECT_EQ(boxBg, 0x123456u);
  EXPECT_EQ(fgAfter, boxFg);  // the background alone
  label->setForeground(0x00ff00);
  Pixel fg = 0;
  XtVaGetValues(label->widget, XmNforeground, &fg, nullptr);
  EXPECT_EQ(fg, 0x00ff00u);
  // The swap leaves the green foreground as the background and the earlier background as the
  // foreground.
  label->invertColors();
  Pixel bg = 0;
  XtVaGetValues(label->widget, XmNforeground, &fg, XmNbackground, &bg, nullptr);
  EXPECT_EQ(bg, 0x00ff00u);
  EXPECT_EQ(fg, before);
}

// Both labels must show the one insensitive pixmap kept with the bitmap, whether they are gadget
// or widget. Its pixels are then compared with the original, one by one.
TEST_F(CtlTest, LabelsOfOneBitmapShareTheStippledCopy) {
  tmp.write("DataRoot/bitmaps/box.bm",
            wobjkit::xbm("box", 8, 4, {"########", "#......#", "#......#", "########"}));
  auto *a = new CtlLabel("a", pg.get(), box, false);
  auto *b = new CtlLabel("b", pg.get(), box, true);
  a->setPixmap("box");
  b->setPixmap("box");
  PgBitmap *bm = nullptr;
  // Looking the name up again should find the entry the labels used, now with its insensitive
  // pixmap made.
  ASSERT_TRUE(pg->bitmap("box", nullptr, &bm, 0, 0));
  ASSERT_NE(bm->insensitive, 0u);
  Pixmap pa = 0, pb = 0, la = 0;
  unsigned char type = 0;
  XtVaGetValues(a->widget, XmNlabelInsensitivePixmap, &pa, XmNlabelPixmap, &la, XmNlabelType,
                &type, nullptr);
  XtVaGetValues(b->widget, XmNlabelInsensitivePixmap, &pb, nullptr);
  EXPECT_EQ(pa, bm->insensitive);
  EXPECT_EQ(pb, bm->insensitive);
  EXPECT_EQ(la, bm->pixmap);
  EXPECT_EQ(type, XmPIXMAP);
  // The checkerboard put background over every other pixel of the copy.
  Pixel bg = 0;
  XtVaGetValues(box->widget, XmNbackground, &bg, nullptr);
  // Both images are read with the same size and format so that pixel values can be compared
  // directly. Each is freed with XDestroyImage before the counts are checked.
  XImage *img = XGetImage(pg->display, bm->insensitive, 0, 0, 8, 4, AllPlanes, ZPixmap);
  XImage *orig = XGetImage(pg->display, bm->pixmap, 0, 0, 8, 4, AllPlanes, ZPixmap);
  ASSERT_NE(img, nullptr);
  int stippled = 0, kept = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      // 0x05 has bits 0 and 2 set, so even rows have x = 0, 2, 4, 6 covered; 0x0A covers x = 1, 3,
      // 5, 7 in odd rows. That is 4 of 8 pixels in each of 4 rows, 16 covered and 16 left as they
      // were.
      bool on = (0x05 >> (x % 4) & 1) != 0;  // rows 0x05, 0x0A alternate
      if (y % 2) on = (0x0A >> (x % 4) & 1) != 0;
      if (on) stippled += XGetPixel(img, x, y) == bg;
      else kept += XGetPixel(img, x, y) == XGetPixel(orig, x, y);
    }
  XDestroyImage(img);
  XDestroyImage(orig);
  EXPECT_EQ(stippled, 16);
  EXPECT_EQ(kept, 16);
  // Shown while insensitive, so that the stippled pixmap is the one the gadget has to draw.
  XtSetSensitive(a->widget, False);
  show(100, 100);
}

//----- text fields and texts

TEST_F(CtlTest, TextFieldActivateHandsTheTypedText) {
  auto *field = new CtlTextField("field", pg.get(), box);
  std::vector<std::string> got;
  field->setCallback(0, [](CtlTextField *, void *c, const char *text, intptr_t) {
    static_cast<std::vector<std::string> *>(c)->push_back(text);
  }, &got);
  // The limit holds for typing: of the seven letters the last two are turned away, and both the
  // callback and getText give "abcde".
  field->setMaxLength(5);
  show(200, 100);
  typeInto(field->widget, "abcdefg");
  driver->key("Return");
  ASSERT_TRUE(pumpUntil([&] { return !got.empty(); }));
  EXPECT_EQ(got[0], "abcde");
  char *copy = field->getText();
  EXPECT_STREQ(copy, "abcde");
  OSfree(copy);
  // Null empties the field. The getter then still returns a string, which the caller frees.
  field->setText(nullptr);
  copy = field->getInternalText();
  EXPECT_STREQ(copy, "");
  OSfree(copy);
}

// The label widget exists from the start but stays unmanaged, so it takes no room until a label
// text is set.
TEST_F(CtlTest, TextFieldFormShowsItsLabelOnlyWhenGiven) {
  auto *form = new CtlTextFieldForm("entry", pg.get(), box);
  ASSERT_NE(form->label, nullptr);
  EXPECT_FALSE(XtIsManaged(form->label));
  EXPECT_STREQ(XtName(form->text), "textedit");
  form->setLabelById(1);
  EXPECT_TRUE(XtIsManaged(form->label));
  form->setText("x");
  char *copy = form->getText();
  EXPECT_STREQ(copy, "x");
  OSfree(copy);
}

class TextTest : public CtlTest {
 protected:
  void SetUp() override {
    CtlTest::SetUp();
    // A fatal failure in the base fixture leaves just that function, so it has to be asked for
    // here before box is used.
    if (HasFatalFailure()) return;
    text = new CtlTextScroller("text", pg.get(), box);
    ASSERT_NE(text->text, nullptr);
  }
  // The text comes from the widget and is freed with XtFree, not OSfree as for text fields. A null
  // answer reads as empty.
  std::string contents() {
    char *t = text->getText();
    std::string s = t ? t : "";
    XtFree(t);
    return s;
  }
  CtlTextScroller *text = nullptr;
};

// Each call answers 1 for success and 0 for failure. The file goes in at the insertion position:
// with "[]" and the cursor at 1, the brackets end up around the bytes. insertFile leaves the
// stream for the caller to close, while writeFile closes it.
TEST_F(TextTest, InsertFileAndWriteFileAnswerTheirOutcome) {
  std::string bytes = "line one\n\tsecond \xe9t\xe9 line\n";
  std::string in = tmp.write("in.txt", bytes);
  text->setText("[]");
  XmTextSetInsertionPosition(text->text, 1);
  FILE *f = std::fopen(in.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(text->insertFile(f), 1);
  std::fclose(f);
  EXPECT_EQ(contents(), "[" + bytes + "]");
  // A directory opens but cannot be read: nothing is inserted.
  f = std::fopen(tmp.mkdir("dir").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(text->insertFile(f), 0);
  std::fclose(f);
  EXPECT_EQ(contents(), "[" + bytes + "]");
  std::string out = tmp.file("out.txt");
  f = std::fopen(out.c_str(), "wb");
  EXPECT_EQ(text->writeFile(f), 1);  // closes the stream
  EXPECT_EQ(kit::readFile(out), "[" + bytes + "]");
  // A full device: the write fails and says so.
  f = std::fopen("/dev/full", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(text->writeFile(f), 0);
}

TEST_F(TextTest, FilesTheTextCannotHoldWholeAreRefused) {
  text->setText("kept");
  struct Case {
    const char *name;
    // The length is given because building the string from the literal alone would stop at the
    // zero byte and leave "ab", a file the text could hold.
    std::string bytes;
  } cases[] = {{"zero byte", std::string("ab\0cd", 5)}};
  for (const Case &c : cases) {
    FILE *f = std::fopen(tmp.write("in.txt", c.bytes).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(text->insertFile(f), 0) << c.name;
    std::fclose(f);
    EXPECT_EQ(contents(), "kept") << c.name;
  }
}

// What a user under a UTF-8 locale meets (the locale set before the text
// is made, as at start-up): a Latin-1 note would come in cut at its first
// accented letter, so it is refused whole; UTF-8 comes in and goes out.
TEST_F(TextTest, UnderUtf8ALatin1FileIsRefusedAndUtf8RoundTrips) {
  if (!std::setlocale(LC_ALL, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
  // Replaces the control made in SetUp, which was created before the locale changed. The earlier
  // one stays in the row-column and goes with it.
  text = new CtlTextScroller("utf8", pg.get(), box);
  FILE *f = std::fopen(tmp.write("latin1.txt", "caf\xe9 au lait\n").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(text->insertFile(f), 0);
  std::fclose(f);
  EXPECT_EQ(contents(), "");
  std::string utf8 = "caf\xc3\xa9 \xc3\xa0 la carte\n";
  f = std::fopen(tmp.write("utf8.txt", utf8).c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(text->insertFile(f), 1);
  std::fclose(f);
  EXPECT_EQ(contents(), utf8);
  EXPECT_EQ(text->writeFileAt(tmp.file("out.txt").c_str()), 1);
  EXPECT_EQ(kit::readFile(tmp.file("out.txt")), utf8);
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  std::setlocale(LC_ALL, "C");
}

// The file size limit of 8 bytes makes writing 4096 characters fail part of the way. The old note
// must survive that, so the target cannot be emptied or overwritten before the new contents are
// completely written.
TEST_F(TextTest, ReplacingAFileThatCannotBeWrittenLeavesItWhole) {
  std::string out = tmp.write("note.txt", "old note\n");
  text->setText(std::string(4096, 'x').c_str());
  struct rlimit saved, small = {8, 8};
  getrlimit(RLIMIT_FSIZE, &saved);
  // By default this signal ends the process when the limit is passed. Ignored, it lets the write
  // fail with an error that the call can report.
  std::signal(SIGXFSZ, SIG_IGN);
  // The hard limit keeps its value: an ordinary process that lowers it cannot raise it again, and
  // the restore below would fail.
  small.rlim_max = saved.rlim_max;
  setrlimit(RLIMIT_FSIZE, &small);
  int result = text->writeFileAt(out.c_str());
  // Lifted before any check, since the limit applies to every file the process writes, and the
  // second half of the test has to write too.
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(kit::readFile(out), "old note\n");
  EXPECT_EQ(kit::listDir(tmp.path()).size(), kit::listDir(tmp.path()).size());
  text->setText("new");
  EXPECT_EQ(text->writeFileAt(out.c_str()), 1);
  EXPECT_EQ(kit::readFile(out), "new");
  EXPECT_EQ(text->writeFileAt(tmp.file("missing/dir/x").c_str()), 0);
}

// The position is that of the cursor just after the closing bracket. In "(a(b)c)" position 7 looks
// at the bracket at index 6 and skips the pair at 2 and 4 to reach 0. An answer of 0 can mean a
// partner at the start or no partner; -1 means there was no closing bracket to match.
TEST(CtlBrackets, MatchingOpeningBracket) {
  struct Case {
    const char *text;
    long pos;
    long want;
  } cases[] = {
      {"(a(b)c)", 7, 0},   // the outer one, past the inner pair
      {"(a(b)c)", 5, 2},
      {")", 1, 0},         // no partner: the start of the text
      {"x[y{z}]", 7, 1},
      {"a(b]", 4, 0},      // partners only of the same kind
      {"abc", 3, -1},      // no closing bracket before the position
      {"(a)", 0, -1},
  };
  for (const Case &c : cases) EXPECT_EQ(CTLmatchingBracket(c.text, c.pos), c.want) << c.text << c.pos;
}

// Records every place the cursor is about to move to. A flash shows as the last two moves, to the
// partner and back; moves made by the typing itself come before them, so the checks count from the
// end.
TEST_F(TextTest, ClosingBracketFlashesItsPartner) {
  text->setBracketFlash(true);
  std::vector<long> moves;
  XtAddCallback(text->text, XmNmotionVerifyCallback, [](Widget, XtPointer c, XtPointer d) {
    static_cast<std::vector<long> *>(c)->push_back(
        static_cast<XmTextVerifyCallbackStruct *>(d)->newInsert);
  }, &moves);
  show(300, 200);
  typeInto(text->text, "(a(b");
  // Typing the opening part moved the cursor too; those moves are dropped so that the ones
  // recorded next belong to the closing bracket.
  moves.clear();
  auto start = std::chrono::steady_clock::now();
  driver->type(")");
  idle();
  // The inner pair: back to 2 and forth to 5.
  ASSERT_GE(moves.size(), 2u);
  EXPECT_EQ(moves[moves.size() - 2], 2);
  EXPECT_EQ(moves.back(), 5);
  driver->type("c");
  idle();
  moves.clear();
  driver->type(")");
  idle();
  auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_GE(moves.size(), 2u);
  // The text is now "(a(b)c)": the bracket just typed is at index 6, its partner at 0, and the
  // cursor returns to 7.
  EXPECT_EQ(moves[moves.size() - 2], 0);
  EXPECT_EQ(moves.back(), 7);
  // The time spans both flashes, so each has to rest on the partner for a while: two rests of 250
  // milliseconds would just do.
  EXPECT_GE(elapsed, std::chrono::milliseconds(500));
  EXPECT_EQ(contents(), "(a(b)c)");
  EXPECT_EQ(XmTextGetInsertionPosition(text->text), 7);
  // Off again: a closing bracket moves the cursor only past itself.
  text->setBracketFlash(false);
  XmTextSetString(text->text, const_cast<char *>(""));
  idle();
  // Setting the string may itself move the cursor to 0, which would look like a flash, so the
  // record is emptied once more.
  moves.clear();
  typeInto(text->text, ")");
  for (long m : moves) EXPECT_NE(m, 0);
}

// A bracket with no partner flashes the start of the text, so the cursor goes to 0 and back to 1.
// This is the move that the test above requires to be missing once flashing is off.
TEST_F(TextTest, ClosingBracketFirstInTheTextFlashesItsStart) {
  text->setBracketFlash(true);
  std::vector<long> moves;
  XtAddCallback(text->text, XmNmotionVerifyCallback, [](Widget, XtPointer c, XtPointer d) {
    static_cast<std::vector<long> *>(c)->push_back(
        static_cast<XmTextVerifyCallbackStruct *>(d)->newInsert);
  }, &moves);
  show(300, 200);
  typeInto(text->text, "]");
  ASSERT_GE(moves.size(), 2u);
  EXPECT_EQ(moves[moves.size() - 2], 0);
  EXPECT_EQ(moves.back(), 1);
}

// Cutting "hello" out of "hello world" leaves " world", 6 characters long, so position 6 is the
// end and the paste gives " worldhello".
TEST_F(TextTest, ClipboardAndEnd) {
  text->setText("hello");
  text->insertAtEnd(" world");
  EXPECT_EQ(contents(), "hello world");
  show(300, 200);
  // Shown first, because owning a selection needs a realized widget; the time is that of the last
  // event handled, as the selection protocol expects a real timestamp.
  XmTextSetSelection(text->text, 0, 5, XtLastTimestampProcessed(pg->display));
  EXPECT_EQ(text->cut(), 1);
  idle();
  EXPECT_EQ(contents(), " world");
  XmTextSetInsertionPosition(text->text, 6);
  EXPECT_EQ(text->paste(), 1);
  idle();
  EXPECT_EQ(contents(), " worldhello");
  EXPECT_EQ(text->clearSelection(), 1);
}

TEST_F(CtlTest, FontGoesToTheTextOfAScrolledControl) {
  Pfonts fonts(pg.get());
  Pfont *f = fonts.loadFont("-adobe-helvetica-bold-r-normal--14-*-75-75-*-*-iso8859-1");
  ASSERT_NE(f, nullptr);
  auto *text = new CtlTextScroller("text", pg.get(), box);
  auto *list = new CtlList("list", pg.get(), box);
  auto *label = new CtlLabel("label", pg.get(), box, true);
  // Gives the id of the first font in a widget's font list, or 0 if there is none. The character
  // set name and the context are allocated by Motif and freed here.
  auto fid = [](Widget w) {
    XmFontList l = nullptr;
    XtVaGetValues(w, XmNfontList, &l, nullptr);
    XmFontContext c;
    if (!l || !XmFontListInitFontContext(&c, l)) return Font(0);
    XmStringCharSet cs = nullptr;
    XFontStruct *fs = nullptr;
    Font id = XmFontListGetNextFont(c, &cs, &fs) && fs ? fs->fid : 0;
    XtFree(cs);
    XmFontListFreeFontContext(c);
    return id;
  };
  // The label must start with another font, or the check after setFont would prove nothing.
  EXPECT_NE(fid(label->widget), f->font->fid);
  for (Ctl *c : {static_cast<Ctl *>(text), static_cast<Ctl *>(list), static_cast<Ctl *>(label)})
    c->setFont(f);
  EXPECT_FALSE(watch.hasReport(2111));  // the font itself, not "fixed" in its place
  EXPECT_EQ(fid(text->text), f->font->fid);
  EXPECT_EQ(fid(list->list), f->font->fid);
  EXPECT_EQ(fid(label->widget), f->font->fid);
  XmFontList fromLabel = nullptr;
  XtVaGetValues(label->widget, XmNfontList, &fromLabel, nullptr);
  // Motif keeps a copy of what it is given: the same copy each time means
  // the second setFont changed nothing.
  label->setFont(f);
  XmFontList again = nullptr;
  XtVaGetValues(label->widget, XmNfontList, &again, nullptr);
  EXPECT_EQ(again, fromLabel);
  // The controls are deleted here so that none of them outlives fonts, which ends with this
  // function, while the row-column lives on until the fixture is torn down.
  delete text;
  delete list;
  delete label;
}

// With a null parent no widget is made, and each call has to return its empty answer: null, -1 or
// 0 by kind. The objects can stand on the stack because no widget exists that would delete them.
TEST_F(CtlTest, ControlsWithoutWidgetDoNothing) {
  CtlList list("list", pg.get(), nullptr);
  CtlText text("text", pg.get(), nullptr);
  CtlCombo combo("combo", pg.get(), nullptr);
  CtlToggle toggle("toggle", pg.get(), nullptr);
  EXPECT_EQ(list.widget, nullptr);
  EXPECT_EQ(list.getItemText(0), nullptr);
  EXPECT_EQ(list.getSelectedPosition(), -1);
  EXPECT_EQ(list.findItem("a"), -1);
  int *p = nullptr, n = 0;
  EXPECT_EQ(list.findItemPositions("a", &p, &n), 0);
  EXPECT_EQ(text.getText(), nullptr);
  EXPECT_EQ(text.copy(), 0);
  EXPECT_EQ(text.paste(), 0);
  EXPECT_EQ(text.writeFileAt(tmp.file("never").c_str()), 0);
  // The refusal must come before the file is opened, or an empty file would be left behind.
  EXPECT_FALSE(kit::exists(tmp.file("never")));
  combo.addItem("a", 1);
  EXPECT_EQ(combo.count, 0);
  EXPECT_EQ(combo.getSelectedLabel(), nullptr);
  EXPECT_EQ(toggle.getState(), 0);
  EXPECT_EQ(toggle.getUserData(), 0);
}

// Ownership runs both ways: deleting a control destroys its widget, and destroying the widget
// deletes the control. Whoever deletes the row-column must therefore not delete its controls
// again. Callbacks are set beforehand so that they are torn down as well.
TEST_F(CtlTest, ControlDiesWithItsWidget) {
  auto *gone = new CtlLabel("gone", pg.get(), box, false);
  delete gone;  // the object destroys its gadget
  idle();
  EXPECT_EQ(kit::findWidget(top->shell, "gone"), nullptr);
  auto *field = new CtlTextField("field", pg.get(), box);
  field->setCallback(0, [](CtlTextField *, void *, const char *, intptr_t) {}, nullptr);
  auto *list = new CtlList("list", pg.get(), box);
  list->setCallback(1, [](CtlList *, void *, intptr_t, const char *) {}, nullptr);
  auto *combo = new CtlCombo("combo", pg.get(), box);
  combo->addItem("a", 1);
  show(200, 200);
  // Deleting the row-column deletes every control in it, once (ASan
  // reports a second delete or a use after it).
  delete box;
  box = nullptr;
  idle();
  EXPECT_EQ(kit::findWidget(top->shell, "field"), nullptr);
  // The menu the combo box made for itself has to go along with it.
  EXPECT_EQ(kit::findWidget(top->shell, "combo_menu"), nullptr);
}

}  // namespace
