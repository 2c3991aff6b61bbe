/*
** dialog.cpp
** The standard dialog.
*/
#include "dialog.h"

#include <Xm/DialogS.h>
#include <Xm/MessageB.h>
#include <Xm/SelectioB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstring>

#include "ilist.h"
#include "os.h"
#include "win.h"

namespace {

// The button labels every box is made with, converted once per process.
XmString g_labels[4];
// Set after the first dialog of the process has filled g_labels. The strings are kept and never
// freed here, because each later box is made from the same four.
bool g_labelsMade = false;

// Slot i holds UI text i + 1, so slots 0 to 3 are texts 1 to 4. construct hands them out as OK,
// Cancel, Help and Apply in that order, so changing the order here would swap button labels.
void makeLabels(Pg *app) {
  if (g_labelsMade) return;
  for (int i = 0; i < 4; ++i)
    g_labels[i] = XmStringCreateLocalized(const_cast<char *>(app->stringById(i + 1, false)));
  g_labelsMade = true;
}

// Maps a kind bit to the Motif dialog type. A kind without a case of its own, DIALOG_INFORMATION
// included, gives an information box.
unsigned char dialogType(int kind) {
  switch (kind) {
    case DIALOG_PROMPT: return XmDIALOG_PROMPT;
    case DIALOG_SELECTION: return XmDIALOG_SELECTION;
    case DIALOG_QUESTION: return XmDIALOG_QUESTION;
    case DIALOG_WORKING: return XmDIALOG_WORKING;
    case DIALOG_WARNING: return XmDIALOG_WARNING;
    case DIALOG_ERROR: return XmDIALOG_ERROR;
    default: return XmDIALOG_INFORMATION;
  }
}

}  // namespace

// Centres first, then corrects the right and bottom edges. With x 1000, width 300 and a screen
// 1024 wide, px starts at 850, overruns at 1150 and is pulled back to 724. A dialog wider than the
// screen lands at 0, so its left edge stays visible and the overrun is on the right.
void DIALOGplace(int x, int y, int width, int height, int screenWidth, int screenHeight,
                 int *outX, int *outY) {
  int px = std::max(x - width / 2, 0);
  int py = std::max(y - height / 2, 0);
  if (px + width > screenWidth) px = std::max(screenWidth - width, 0);
  if (py + height > screenHeight) py = std::max(screenHeight - height, 0);
  *outX = px;
  *outY = py;
}

Dialog::Dialog(Pg *pg, const char *shellName, const char *title, int style, int kind, int buttons,
               WObj *parent)
    : app(pg) {
  construct(shellName, title, style, kind, buttons, parent);
}

Dialog::Dialog(Pg *pg, const char *shellName, const char *title, int kind, int buttons,
               WObj *parent)
    : app(pg) {
  construct(shellName, title, DIALOG_MODAL, kind, buttons, parent);
  // The value of buttons is compared whole here, while construct tests it bit by bit. A
  // combination without a case keeps the four shared labels.
  switch (buttons) {
    case 0:
      // With no button managed the line above the button row would divide nothing, so it goes too.
      // The two box classes need different calls to find it.
      if (Widget sep = isSelection() ? XmSelectionBoxGetChild(box, XmDIALOG_SEPARATOR)
                                     : XmMessageBoxGetChild(box, XmDIALOG_SEPARATOR))
        XtUnmanageChild(sep);
      break;
    case 5:
      setButtonLabelById(DIALOG_OK, 5);
      setButtonLabelById(DIALOG_HELP, 6);
      break;
    case 7:
      setButtonLabelById(DIALOG_OK, 5);
      setButtonLabelById(DIALOG_HELP, 6);
      setButtonLabelById(DIALOG_CANCEL, 2);
      break;
    case 35:
      setButtonLabelById(DIALOG_OK, 7);
      break;
    default:
      break;
  }
}

Dialog::Dialog(Pg *pg, const char *shellName, const char *title, int kind, int buttons)
    : app(pg) {
  construct(shellName, title, DIALOG_MODAL, kind, buttons, nullptr);
  // Differs from the constructor with a parent: here 1, 2 and 3 relabel as well, 35 also relabels
  // Cancel, and 0 leaves the separator in place.
  switch (buttons) {
    case 1:
    case 5:
      setButtonLabelById(DIALOG_OK, 5);
      setButtonLabelById(DIALOG_HELP, 6);
      break;
    case 2:
      setButtonLabelById(DIALOG_CANCEL, 2);
      break;
    case 3:
      setButtonLabelById(DIALOG_OK, 1);
      setButtonLabelById(DIALOG_CANCEL, 2);
      break;
    case 7:
      setButtonLabelById(DIALOG_OK, 5);
      setButtonLabelById(DIALOG_HELP, 6);
      setButtonLabelById(DIALOG_CANCEL, 2);
      break;
    // 35 is 32 + 2 + 1. construct finds only the OK and Cancel bits in it, and the 32 merely
    // selects this case, which gives OK text 7 instead of text 1.
    case 35:
      setButtonLabelById(DIALOG_OK, 7);
      setButtonLabelById(DIALOG_CANCEL, 2);
      break;
    default:
      break;
  }
}

// Shared by the three constructors. It makes the shell and the box, registers the callbacks and
// manages the wanted buttons, but leaves the box unmanaged, so nothing appears until show.
void Dialog::construct(const char *shellName, const char *title, int style, int kind,
                       int buttons, WObj *parent) {
  // The plain kind is replaced before it reaches the flags, so kind() reports DIALOG_INFORMATION
  // for such a dialog.
  if (kind == DIALOG_PLAIN) kind = DIALOG_INFORMATION;
  if (!title) title = app->stringById(29, true);
  Widget on = parent ? parent->parentWidget() : nullptr;
  // Covers both a missing parent and a parent that has no widget to offer.
  if (!on) on = app->shell;
  shell = XtVaCreatePopupShell(shellName, xmDialogShellWidgetClass, on, XmNtitle, title,
                               XmNiconName, title, XmNmappedWhenManaged, True,
                               XmNallowShellResize, True, XmNborderWidth, 1, XmNdeleteResponse,
                               XmUNMAP, nullptr);
  // The callback gets this object as its closure and runs when managing the box in show pops the
  // shell up.
  XtAddCallback(shell, XmNpopupCallback, &Dialog::popupCb, this);
  result = static_cast<DialogResult *>(OScalloc(sizeof(DialogResult)));
  if (result) result->dialog = this;
  // Must come before the first isSelection() below, which reads the kind from the flags. Style and
  // kind use separate bits, so both fit in one word.
  flags = style | kind;

  makeLabels(app);
  // Ten of the twelve slots are used; a new resource needs a slot here.
  Arg args[12];
  int n = 0;
  XtSetArg(args[n], XmNdialogType, dialogType(kind)), ++n;
  XtSetArg(args[n], XmNborderWidth, 3), ++n;
  XtSetArg(args[n], XmNmappedWhenManaged, True), ++n;
  XtSetArg(args[n], XmNallowOverlap, False), ++n;
  // Keeps the box from placing itself over its parent, which would override the position that show
  // and popupCb set.
  XtSetArg(args[n], XmNdefaultPosition, False), ++n;
  XtSetArg(args[n], XmNdialogStyle,
           (style & DIALOG_MODAL) ? XmDIALOG_FULL_APPLICATION_MODAL : XmDIALOG_MODELESS), ++n;
  XtSetArg(args[n], XmNokLabelString, g_labels[0]), ++n;
  XtSetArg(args[n], XmNcancelLabelString, g_labels[1]), ++n;
  XtSetArg(args[n], XmNhelpLabelString, g_labels[2]), ++n;
  XtSetArg(args[n], XmNapplyLabelString, g_labels[3]), ++n;
  if (isSelection()) {
    box = XtCreateWidget(shellName, xmSelectionBoxWidgetClass, shell, args, n);
    // The no-match reason matters only while the list requires a match, which setListItems
    // switches on.
    for (const char *reason : {XmNokCallback, XmNcancelCallback, XmNhelpCallback,
                               XmNnoMatchCallback, XmNapplyCallback})
      XtAddCallback(box, reason, &Dialog::selectionCb, this);
    okButton = XmSelectionBoxGetChild(box, XmDIALOG_OK_BUTTON);
    cancelButton = XmSelectionBoxGetChild(box, XmDIALOG_CANCEL_BUTTON);
    helpButton = XmSelectionBoxGetChild(box, XmDIALOG_HELP_BUTTON);
    applyButton = XmSelectionBoxGetChild(box, XmDIALOG_APPLY_BUTTON);
    textField = XmSelectionBoxGetChild(box, XmDIALOG_TEXT);
  } else {
    // A message box gets neither an Apply button nor a text field. Both pointers stay null, and
    // the code that uses them tests for that.
    box = XtCreateWidget(shellName, xmMessageBoxWidgetClass, shell, args, n);
    for (const char *reason : {XmNokCallback, XmNcancelCallback, XmNhelpCallback})
      XtAddCallback(box, reason, &Dialog::messageCb, this);
    okButton = XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON);
    cancelButton = XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON);
    helpButton = XmMessageBoxGetChild(box, XmDIALOG_HELP_BUTTON);
  }
  const int codes[] = {DIALOG_OK, DIALOG_CANCEL, DIALOG_HELP, DIALOG_APPLY};
  for (int code : codes) {
    Widget b = button(code);
    if (!b) continue;
    // The box creates its buttons itself, so an unwanted one has to be taken out of the layout
    // rather than just not made.
    if (buttons & code)
      XtManageChild(b);
    else
      XtUnmanageChild(b);
  }
}

// Destroying the shell takes the box and its children along, so only the shell is destroyed and
// the pointers below it are cleared.
Dialog::~Dialog() {
  if (shell) XtDestroyWidget(shell);
  shell = box = textField = nullptr;
  OSfree(result);
  result = nullptr;
}

// Takes a single button code, not a mask: 3 gives null, as does Apply on a message box.
Widget Dialog::button(int code) const {
  switch (code) {
    case DIALOG_OK: return okButton;
    case DIALOG_CANCEL: return cancelButton;
    case DIALOG_HELP: return helpButton;
    case DIALOG_APPLY: return applyButton;
    default: return nullptr;
  }
}

void Dialog::setMessageById(int number) { setMessage(app->stringById(number, false)); }

void Dialog::setMessage(const char *text) {
  if (!box) return;
  // This conversion turns newlines into line breaks, so a message may have several lines. Null
  // text shows as empty.
  XmString s = XmStringCreateLtoR(const_cast<char *>(text ? text : ""),
                                  const_cast<char *>(XmFONTLIST_DEFAULT_TAG));
  XtVaSetValues(box, isSelection() ? XmNselectionLabelString : XmNmessageString, s, nullptr);
  // Motif widgets keep their own copy of a string resource, so the local one is released at once.
  XmStringFree(s);
}

// Replaces the whole list. A null or empty list clears the items and drops the match requirement,
// so that any typed text can be accepted.
void Dialog::setListItems(ILIST *items) {
  if (!box || !(flags & DIALOG_SELECTION)) return;
  int count = items ? items->count : 0;
  XmString *table = nullptr;
  if (count > 0) {
    table = static_cast<XmString *>(OScalloc(static_cast<size_t>(count) * sizeof(XmString)));
    if (!table) return;
    int i = 0;
    // Stops at whichever ends first, the nodes or the count. If the list claims 5 and has 3 nodes,
    // count becomes 3 and no unfilled slot reaches the widget.
    for (IlistNode *node = items->head; node && i < count; node = node->next, ++i)
      table[i] = XmStringCreateLocalized(const_cast<char *>(node->name ? node->name : ""));
    count = i;
  }
  XtVaSetValues(box, XmNlistItems, table, XmNlistItemCount, count, XmNmustMatch,
                count > 0 ? True : False, nullptr);
  for (int i = 0; i < count; ++i) XmStringFree(table[i]);
  OSfree(table);
}

void Dialog::setText(const char *text, int width) {
  if (!box || !isSelection()) return;
  XmString s = XmStringCreateLocalized(const_cast<char *>(text ? text : ""));
  XtVaSetValues(box, XmNtextColumns, static_cast<short>(width), XmNtextString, s, nullptr);
  XmStringFree(s);
  // The box passes no maximum length on to its text: it goes on the child.
  if (textField) XtVaSetValues(textField, XmNmaxLength, width, nullptr);
}

// Returns at once; the answer comes through fn later. The position is set twice: the raw point
// here, and the centred one in popupCb, once the shell's size is known.
void Dialog::show(int x, int y, DialogResultFn fn, void *closure) {
  if (!shell || !box) return;
  resultFn = fn;
  resultClosure = closure;
  // The record is reused, so the last answer is wiped before a new one can arrive. The text stays
  // until answer overwrites it.
  if (result) {
    result->matched = 1;
    result->button = 0;
  }
  // One negative coordinate is enough to replace both with the pointer position. If the pointer is
  // not on this screen, the point becomes 0, 0.
  if (x < 0 || y < 0) {
    Window rootw, child;
    int wx, wy;
    unsigned mask;
    if (!XQueryPointer(app->display, app->root, &rootw, &child, &x, &y, &wx, &wy, &mask))
      x = y = 0;
  }
  // Must be stored before the box is managed, because popupCb reads it during that call.
  pointX_ = x;
  pointY_ = y;
  XtVaSetValues(shell, XmNx, static_cast<Position>(x), XmNy, static_cast<Position>(y), nullptr);
  if (textField) XtVaSetValues(box, XmNinitialFocus, textField, nullptr);
  // Managing the child of a dialog shell also pops up the shell, so there is no separate popup
  // call.
  XtManageChild(box);
  // The button callbacks ignore events while this bit is clear.
  flags |= DIALOG_SHOWN;
  app->flush();
}

void Dialog::hide() {
  if (box) XtUnmanageChild(box);
  flags &= ~DIALOG_SHOWN;
}

void Dialog::setButtonLabel(int code, const char *text) {
  Widget b = button(code);
  if (!b) return;
  XmString s = XmStringCreateLocalized(const_cast<char *>(text ? text : ""));
  XtVaSetValues(b, XmNlabelString, s, nullptr);
  XmStringFree(s);
}

void Dialog::setButtonLabelById(int code, int number) {
  if (button(code)) setButtonLabel(code, app->stringById(number, false));
}

void Dialog::selectText() {
  // Selects from 0 to the last position, the whole text. Owning an X selection needs the time of a
  // real event, hence the last timestamp processed.
  if (textField)
    XmTextFieldSetSelection(textField, 0, XmTextFieldGetLastPosition(textField),
                            XtLastTimestampProcessed(XtDisplay(textField)));
}

void Dialog::popupCb(Widget w, XtPointer closure, XtPointer) {
  Dialog *self = static_cast<Dialog *>(closure);
  Dimension width = 0, height = 0;
  // Width and height are read here because labels, message and list may have changed the shell's
  // size since it was made.
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
  int x, y;
  DIALOGplace(self->pointX_, self->pointY_, width, height, self->app->screenWidth,
              self->app->screenHeight, &x, &y);
  XtVaSetValues(w, XmNx, static_cast<Position>(x), XmNy, static_cast<Position>(y), nullptr);
}

// Fills the shared record, then calls the client last. Nothing in this object is touched after
// that call, so the client may show the dialog again from inside it.
void Dialog::answer(int code, int matched) {
  if (result) {
    result->button = code;
    result->matched = matched;
    // The box's text as it is now: Help brings no value of its own.
    char *value = textField ? XmTextFieldGetString(textField) : nullptr;
    // Copies at most 99 characters, and the next line ends the text even when the value was
    // longer. A message box has no text field and gives an empty text.
    std::strncpy(result->text, value ? value : "", DIALOG_TEXT_SIZE - 1);
    result->text[DIALOG_TEXT_SIZE - 1] = 0;
    XtFree(value);
  }
  if (resultFn) resultFn(result, resultClosure);
}

// Help and Apply leave the box open, so one showing can bring several answers. OK, Cancel and a
// failed match close it.
void Dialog::selectionCb(Widget, XtPointer closure, XtPointer data) {
  Dialog *self = static_cast<Dialog *>(closure);
  auto *cb = static_cast<XmSelectionBoxCallbackStruct *>(data);
  if (!self->isShown() || !cb) return;
  int code = 0, matched = 1;
  bool hides = true;
  switch (cb->reason) {
    case XmCR_OK: code = DIALOG_OK; break;
    case XmCR_CANCEL: code = DIALOG_CANCEL; break;
    case XmCR_HELP: code = DIALOG_HELP; hides = false; break;
    case XmCR_APPLY: code = DIALOG_APPLY; hides = false; break;
    // Typed text that is not in a must-match list is reported as OK with matched 0, so a client
    // that cares has to test both fields.
    case XmCR_NO_MATCH: code = DIALOG_OK; matched = 0; break;
    default: return;
  }
  // Hiding comes before the answer: if the client calls show in its callback, a later hide would
  // close the new showing.
  if (hides) self->hide();
  self->answer(code, matched);
}

void Dialog::messageCb(Widget, XtPointer closure, XtPointer data) {
  Dialog *self = static_cast<Dialog *>(closure);
  auto *cb = static_cast<XmAnyCallbackStruct *>(data);
  if (!self->isShown() || !cb) return;
  // Unlike the selection box, a message box closes on Help too. A reason other than the three
  // closes it without an answer.
  self->hide();
  int code = cb->reason == XmCR_OK ? DIALOG_OK : cb->reason == XmCR_CANCEL ? DIALOG_CANCEL
             : cb->reason == XmCR_HELP ? DIALOG_HELP : 0;
  if (code) self->answer(code, 1);
}
