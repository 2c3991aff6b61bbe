/*
** dialog_test.cpp
** The standard dialog under the harness: buttons and labels of every kind
** and mask, placement on the screen, the answers of message and selection
** boxes, must-match lists, the text's truncation and maximum length, and
** a picture of each kind for review.
*/
#include "ctlkit.h"

#include <Xm/MessageB.h>
#include <Xm/SelectioB.h>
#include <Xm/TextF.h>

#include <string>
#include <vector>

#include "dialog.h"
#include "ilist.h"

namespace {

// One answer of a dialog, with the text copied so that it can be read after the callback. The
// closure is kept as proof of which log the call was meant for.
struct Answer {
  int button;
  std::string text;
  int matched;
  void *closure;
};

// The closure is the vector to append to, so two shows given different vectors reveal whose
// callback ran.
void record(DialogResult *r, void *closure) {
  auto *log = static_cast<std::vector<Answer> *>(closure);
  log->push_back({r->button, r->text, r->matched, closure});
}

// Reading XmNlabelString hands over a copy that the caller must free, and the conversion allocates
// a second string. An empty label may convert to nothing, so a null result reads as "".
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

class DialogTest : public ctlkit::CtlTest {
 protected:
  // Shows d with the fixture's own log, then waits until its window is viewable. Clicks and
  // positions are meaningful from then on.
  void showAt(Dialog &d, int x, int y) {
    d.show(x, y, record, &answers);
    ASSERT_TRUE(pumpUntil([&] { return kit::isViewable(d.shell); }));
    idle();
  }
  void shellPosition(Dialog &d, int *x, int *y, int *w, int *h) {
    // Xt writes each value in the resource's own type, and Position and Dimension are narrower
    // than int. They are read into variables of those types and widened afterwards.
    Position px = 0, py = 0;
    Dimension pw = 0, ph = 0;
    XtVaGetValues(d.shell, XmNx, &px, XmNy, &py, XmNwidth, &pw, XmNheight, &ph, nullptr);
    *x = px;
    *y = py;
    *w = pw;
    *h = ph;
  }
  std::vector<Answer> answers;
};

// The managed buttons and their labels ("" for an unmanaged one).
struct Labels {
  std::string ok, cancel, help, apply;
};
// An unmanaged or null button gives "", so one comparison checks both whether a button is there
// and what it says.
Labels labels(Dialog &d) {
  auto one = [](Widget w) { return w && XtIsManaged(w) ? labelOf(w) : std::string(); };
  return {one(d.okButton), one(d.cancelButton), one(d.helpButton), one(d.applyButton)};
}

// The mask bits are 1 for OK, 2 for Cancel, 4 for Help and 8 for Apply. A question with mask 5
// turns OK and Help into Yes and No, while a prompt with 15 keeps the plain words. Mask 35 is 32 +
// 2 + 1: OK reads Continue, beside a Cancel. A lone OK reads Yes from the constructor without a
// parent.
TEST_F(DialogTest, ButtonsAndLabelsByMaskForEachConstructor) {
  struct Case {
    bool withParent;
    int kind, mask;
    Labels want;
  } cases[] = {
      {true, DIALOG_QUESTION, 1, {"OK", "", "", ""}},
      {true, DIALOG_QUESTION, 5, {"Yes", "", "No", ""}},
      {true, DIALOG_WARNING, 7, {"Yes", "Cancel", "No", ""}},
      {true, DIALOG_ERROR, 35, {"Continue", "Cancel", "", ""}},
      {true, DIALOG_PROMPT, 15, {"OK", "Cancel", "Help", "Apply"}},
      {true, DIALOG_SELECTION, 9, {"OK", "", "", "Apply"}},
      {false, DIALOG_INFORMATION, 1, {"Yes", "", "", ""}},
      {false, DIALOG_QUESTION, 5, {"Yes", "", "No", ""}},
      {false, DIALOG_WORKING, 2, {"", "Cancel", "", ""}},
      {false, DIALOG_QUESTION, 3, {"OK", "Cancel", "", ""}},
      {false, DIALOG_WARNING, 7, {"Yes", "Cancel", "No", ""}},
      {false, DIALOG_PROMPT, 35, {"Continue", "Cancel", "", ""}},
      {false, DIALOG_PLAIN, 4, {"", "", "Help", ""}},
  };
  for (const Case &c : cases) {
    Dialog d = c.withParent ? Dialog(pg.get(), "dlg", "T", c.kind, c.mask, top.get())
                            : Dialog(pg.get(), "dlg", "T", c.kind, c.mask);
    Labels got = labels(d);
    SCOPED_TRACE(std::to_string(c.kind) + " mask " + std::to_string(c.mask) +
                 (c.withParent ? " in a window" : " alone"));
    EXPECT_EQ(got.ok, c.want.ok);
    EXPECT_EQ(got.cancel, c.want.cancel);
    EXPECT_EQ(got.help, c.want.help);
    EXPECT_EQ(got.apply, c.want.apply);
    EXPECT_EQ(d.flags & DIALOG_MODAL, DIALOG_MODAL);
    // A plain dialog is reported as an information dialog; the other kinds come back as given.
    EXPECT_EQ(d.kind(), c.kind == DIALOG_PLAIN ? DIALOG_INFORMATION : c.kind);
    EXPECT_EQ(d.textField != nullptr, c.kind == DIALOG_PROMPT || c.kind == DIALOG_SELECTION);
  }
}

// Runs 8 kinds against 10 masks. Bit 8 has an effect just for prompts and selections, as a message
// box has no Apply button: a question with mask 15 shows three buttons and its applyButton is
// null.
TEST_F(DialogTest, EveryKindManagesExactlyTheButtonsOfItsMask) {
  const int kinds[] = {DIALOG_PROMPT,  DIALOG_SELECTION, DIALOG_INFORMATION, DIALOG_QUESTION,
                       DIALOG_WORKING, DIALOG_WARNING,   DIALOG_ERROR,       DIALOG_PLAIN};
  const int masks[] = {0, 1, 2, 3, 4, 5, 7, 8, 15, 35};
  for (int kind : kinds)
    for (int mask : masks) {
      Dialog d(pg.get(), "dlg", "T", 0, kind, mask, nullptr);
      bool selection = kind == DIALOG_PROMPT || kind == DIALOG_SELECTION;
      auto managed = [](Widget w) { return w && XtIsManaged(w); };
      SCOPED_TRACE("kind " + std::to_string(kind) + " mask " + std::to_string(mask));
      EXPECT_EQ(managed(d.okButton), (mask & 1) != 0);
      EXPECT_EQ(managed(d.cancelButton), (mask & 2) != 0);
      EXPECT_EQ(managed(d.helpButton), (mask & 4) != 0);
      EXPECT_EQ(managed(d.applyButton), selection && (mask & 8) != 0);
      EXPECT_EQ(d.applyButton != nullptr, selection);
      EXPECT_EQ(d.flags & DIALOG_MODAL, 0);  // the general constructor with style 0: modeless
      unsigned char style = 0;
      XtVaGetValues(d.box, XmNdialogStyle, &style, nullptr);
      EXPECT_EQ(style, XmDIALOG_MODELESS);
    }
}

TEST_F(DialogTest, NoButtonsMeansNoSeparatorAndTheDefaultTitle) {
  Dialog d(pg.get(), "working", nullptr, DIALOG_WORKING, 0, top.get());
  // With nothing below it to set apart, the separator is unmanaged too.
  EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(d.box, XmDIALOG_SEPARATOR)));
  Labels got = labels(d);
  EXPECT_EQ(got.ok + got.cancel + got.help, "");
  char *title = nullptr;
  XtVaGetValues(d.shell, XmNtitle, &title, nullptr);
  EXPECT_STREQ(title, "orvex");
  unsigned char response = 0;
  XtVaGetValues(d.shell, XmNdeleteResponse, &response, nullptr);
  // Closing the window from the window manager unmaps it and leaves the widgets in place, so the
  // Dialog object still points at live ones.
  EXPECT_EQ(response, XmUNMAP);
}

// The point is the centre: 500 - 200 / 2 = 400 and 400 - 100 / 2 = 350. In the third case x starts
// at 920 and ends at 1120, 96 past the screen, so it becomes 824. A dialog wider than the screen
// would be pulled below 0, so the bound at 0 has to have the last word.
TEST(DialogPlace, CentredThenPulledOntoTheScreen) {
  struct Case {
    int x, y, w, h, sw, sh, wantX, wantY;
  } cases[] = {
      {500, 400, 200, 100, 1024, 768, 400, 350},
      {10, 10, 200, 100, 1024, 768, 0, 0},         // would start left and above
      {1020, 760, 200, 100, 1024, 768, 824, 668},  // moved back by the overlap
      {500, 400, 1500, 900, 1024, 768, 0, 0},      // larger than the screen: at 0, not below
  };
  for (const Case &c : cases) {
    // Started at a value that no case expects, so an output left unset shows up.
    int x = -7, y = -7;
    DIALOGplace(c.x, c.y, c.w, c.h, c.sw, c.sh, &x, &y);
    EXPECT_EQ(x, c.wantX) << c.x << "," << c.y;
    EXPECT_EQ(y, c.wantY) << c.x << "," << c.y;
  }
}

// Uses the size the dialog really got, since that depends on fonts and message. The checks on the
// centre hold while it is small enough not to be pushed in from the left or top edge, for the
// pointer case about 600 by 500.
TEST_F(DialogTest, ShownCentredOnThePointOrThePointerAndKeptOnScreen) {
  show(100, 100);
  Dialog d(pg.get(), "ask", "Ask", DIALOG_QUESTION, 3, top.get());
  d.setMessage("Quit now?");
  showAt(d, 500, 400);
  int x, y, w, h;
  shellPosition(d, &x, &y, &w, &h);
  EXPECT_EQ(x, 500 - w / 2);
  EXPECT_EQ(y, 400 - h / 2);
  d.hide();
  idle();
  EXPECT_FALSE(d.isShown());
  showAt(d, 1020, 765);
  shellPosition(d, &x, &y, &w, &h);
  EXPECT_EQ(x, pg->screenWidth - w);
  EXPECT_EQ(y, pg->screenHeight - h);
  d.hide();
  idle();
  // The pointer is put in place before the show, because a negative x takes the position from the
  // pointer at that time.
  driver->moveTo(300, 250);
  idle();
  showAt(d, -1, 100);  // the pointer, not y = 100
  shellPosition(d, &x, &y, &w, &h);
  EXPECT_EQ(x, 300 - w / 2);
  EXPECT_EQ(y, 250 - h / 2);
}

// In a message box every button hides the dialog, Help included, since it may stand for No. Each
// step goes by a pointer to member, so one loop serves the three buttons and their codes 1, 2 and
// 4.
TEST_F(DialogTest, MessageBoxAnswersHideItAndTheLastCallbackWins) {
  show(100, 100);
  Dialog d(pg.get(), "ask", "Ask", DIALOG_QUESTION, 7, top.get());
  std::vector<Answer> other;
  struct Step {
    Widget Dialog::*button;
    int code;
  } steps[] = {{&Dialog::okButton, 1}, {&Dialog::cancelButton, 2}, {&Dialog::helpButton, 4}};
  for (const Step &s : steps) {
    d.show(200, 200, record, &other);  // replaced by the next show
    showAt(d, 200, 200);
    click(d.*s.button);
    ASSERT_TRUE(pumpUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers.back().button, s.code);
    EXPECT_EQ(answers.back().text, "");
    EXPECT_EQ(answers.back().matched, 1);
    EXPECT_FALSE(d.isShown());
    // The flag falls before the window is gone from the screen, so the next round waits for the
    // unmapping as well.
    ASSERT_TRUE(pumpUntil([&] { return !kit::isViewable(d.shell); }));
    answers.clear();
  }
  EXPECT_TRUE(other.empty());
  // A hidden dialog's buttons answer nothing.
  XmAnyCallbackStruct cb = {XmCR_OK, nullptr};
  // Calls the OK callbacks directly, as no click can reach a button that is not on the screen.
  XtCallCallbacks(d.box, XmNokCallback, &cb);
  EXPECT_TRUE(answers.empty());
}

// Here Help and Apply answer and leave the dialog up, and Cancel takes it down. The log is not
// cleared between clicks, so its size also shows that each click answered once.
TEST_F(DialogTest, SelectionBoxAnswersHelpAndApplyKeepItUp) {
  show(100, 100);
  Dialog d(pg.get(), "name", "Name", DIALOG_PROMPT, 15, top.get());
  d.setMessage("Name of the list:");
  d.setText("draft", 30);
  showAt(d, 400, 300);
  click(d.helpButton);
  ASSERT_TRUE(pumpUntil([&] { return answers.size() == 1; }));
  EXPECT_EQ(answers[0].button, 4);
  EXPECT_TRUE(d.isShown());
  click(d.applyButton);
  ASSERT_TRUE(pumpUntil([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers[1].button, 8);
  EXPECT_EQ(answers[1].text, "draft");
  EXPECT_TRUE(kit::isViewable(d.shell));
  click(d.cancelButton);
  ASSERT_TRUE(pumpUntil([&] { return answers.size() == 3; }));
  EXPECT_EQ(answers[2].button, 2);
  EXPECT_FALSE(d.isShown());
}

TEST_F(DialogTest, TextIsTruncatedTo99AndTheMaximumLengthHoldsForTyping) {
  show(100, 100);
  Dialog d(pg.get(), "name", "Name", DIALOG_PROMPT, 3, top.get());
  std::string longText(150, 'q');
  // Marks index 98, the last character that is kept. The answer has to end in 'e', so a cut one
  // place early or late would be seen. The maximum of 200 is above 150, so it plays no part in the
  // cut.
  longText[98] = 'e';
  d.setText(longText.c_str(), 200);
  showAt(d, 400, 300);
  click(d.okButton);
  ASSERT_TRUE(pumpUntil([&] { return answers.size() == 1; }));
  EXPECT_EQ(answers[0].text, longText.substr(0, 99));
  EXPECT_EQ(answers[0].button, 1);
  answers.clear();
  // The new maximum replaces the 200 from before. It stops the typing after five letters, and
  // Return then answers like OK.
  d.setText("", 5);
  int maxLength = 0;
  XtVaGetValues(d.textField, XmNmaxLength, &maxLength, nullptr);
  EXPECT_EQ(maxLength, 5);
  showAt(d, 400, 300);
  int x = 0, y = 0;
  kit::rootPosition(d.textField, &x, &y);
  // The pointer goes into the field so that the keyboard input reaches the dialog.
  driver->moveTo(x + 4, y + 4);
  idle();
  driver->type("abcdefgh");
  idle();
  driver->key("Return");
  ASSERT_TRUE(pumpUntil([&] { return answers.size() == 1; }));
  EXPECT_EQ(answers[0].text, "abcde");
  d.setText("selected", 20);
  d.selectText();
  XmTextPosition left = 0, right = 0;
  // The selection covers the whole text, from 0 to 8, the length of "selected".
  EXPECT_TRUE(XmTextFieldGetSelectionPosition(d.textField, &left, &right));
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, 8);
  d.setButtonLabel(16, "nothing");  // no such button
  d.setButtonLabelById(DIALOG_OK, 7);
  EXPECT_EQ(labelOf(d.okButton), "Continue");
}

// Text missing from the list still answers with the OK code 1; the caller learns of it through
// matched being 0. Without items nothing could ever match, so an empty list lets "plum" through as
// matched.
TEST_F(DialogTest, MustMatchListReportsNoMatchAsOkAndAnEmptyListLetsAnyTextThrough) {
  show(100, 100);
  Dialog d(pg.get(), "pick", "Pick", DIALOG_SELECTION, 3, top.get());
  ILIST *items = ILISTnew(0, 1, nullptr, nullptr);
  ILISTappend(items, "apple", 0);
  ILISTappend(items, "pear", 0);
  d.setListItems(items);
  Boolean must = False;
  XtVaGetValues(d.box, XmNmustMatch, &must, nullptr);
  EXPECT_TRUE(must);
  struct Case {
    bool list;
    const char *text;
    int matched;
  } cases[] = {{true, "pear", 1}, {true, "plum", 0}, {false, "plum", 1}};
  for (const Case &c : cases) {
    // Set anew for each case, as the last one takes the items away again. The same source list
    // serves several calls and is freed after the loop.
    d.setListItems(c.list ? items : nullptr);
    d.setText(c.text, 20);
    showAt(d, 400, 300);
    click(d.okButton);
    ASSERT_TRUE(pumpUntil([&] { return !answers.empty(); })) << c.text;
    EXPECT_EQ(answers[0].button, 1) << c.text;
    EXPECT_EQ(answers[0].matched, c.matched) << c.text;
    EXPECT_EQ(answers[0].text, c.text);
    EXPECT_FALSE(d.isShown());
    answers.clear();
    // Lets the hiding finish before the dialog is filled and shown again.
    idle();
  }
  ILISTdestroy(items);
  // A prompt has no list to set.
  Dialog p(pg.get(), "prompt", "P", DIALOG_PROMPT, 3, top.get());
  ILIST *one = ILISTnew(0, 1, nullptr, nullptr);
  ILISTappend(one, "x", 0);
  // The call must leave the prompt alone: had must-match been switched on, it would have to
  // compare its text with a list it does not have.
  p.setListItems(one);
  ILISTdestroy(one);
  XtVaGetValues(p.box, XmNmustMatch, &must, nullptr);
  EXPECT_FALSE(must);
}

// Pictures of every kind for a person's review: buttons and messages must
// read as words, never as "Message NNN".
TEST_F(DialogTest, PictureOfEachKind) {
  show(100, 100);
  struct Case {
    const char *name;
    int kind, mask;
    const char *message;
  } cases[] = {
      {"prompt", DIALOG_PROMPT, 15, "Name of the new list:"},
      {"selection", DIALOG_SELECTION, 7, "Choose a collection:"},
      {"information", DIALOG_INFORMATION, 1, "The book has 12 sections."},
      {"question", DIALOG_QUESTION, 5, "Save the note before closing?"},
      {"working", DIALOG_WORKING, 0, "Searching the collection..."},
      {"warning", DIALOG_WARNING, 35, "The index is older than the book."},
      {"error", DIALOG_ERROR, 1, "The book cannot be opened."},
  };
  std::string dir = kit::binaryDir() + "/screenshots/review";
  kit::makeDirs(dir);
  ILIST *items = ILISTnew(0, 1, nullptr, nullptr);
  ILISTappend(items, "Manuals", 0);
  ILISTappend(items, "Release notes", 0);
  for (const Case &c : cases) {
    Dialog d(pg.get(), c.name, c.name, c.kind, c.mask, top.get());
    d.setMessage(c.message);
    // The items go in before the text and before the show, so that the picture has the list
    // filled.
    if (c.kind == DIALOG_SELECTION) d.setListItems(items);
    if (c.kind & (DIALOG_PROMPT | DIALOG_SELECTION)) d.setText("Manuals", 24);
    showAt(d, 300, 250);
    // The Apply button is null in message boxes, hence the test before each button is looked at.
    for (Widget b : {d.okButton, d.cancelButton, d.helpButton, d.applyButton})
      if (b && XtIsManaged(b)) {
        EXPECT_EQ(labelOf(b).find("Message"), std::string::npos) << c.name;
      }
    EXPECT_TRUE(kit::writePng(pg->display, 0, dir + "/dialog-" + c.name + ".png")) << c.name;
    // Taken down before the object ends, so that the next picture does not have this dialog in it.
    d.hide();
    idle();
  }
  ILISTdestroy(items);
}

}  // namespace
