/*
** ctl_text.cpp
** Text fields, text fields with a label, multi-line texts with the bracket
** flash, and scrolled texts.
*/
#include <Xm/Form.h>
#include <Xm/LabelG.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "ctl.h"
#include "os.h"

namespace {

// Turns Motif's strings into ones the caller can release with OSfree. Null is copied as "", so
// null comes back just when the allocation fails.
char *copyOf(const char *s) {
  size_t n = std::strlen(s ? s : "");
  char *out = static_cast<char *>(OSmalloc(n + 1));
  if (out) std::memcpy(out, s ? s : "", n + 1);
  return out;
}

}  // namespace

//----- text fields

CtlTextField::CtlTextField(const char *name, Pg *pg, WObj *parent) : Ctl(pg) {
  Widget on = parentOf(parent);
  if (!on) return;
  // A blink rate of 0 keeps the text cursor steady.
  Widget w = XtVaCreateManagedWidget(name, xmTextFieldWidgetClass, on, XmNblinkRate, 0, nullptr);
  text = w;
  bind(parent, w);
}

CtlTextField::~CtlTextField() {
  // Removed while the widget still exists, because the base destructor destroys it afterwards and
  // the callback holds a pointer to this object.
  if (text && slots[0].fn) XtRemoveCallback(text, XmNactivateCallback, &CtlTextField::activateCb, this);
  slots[0] = {};
}

void CtlTextField::setCallback(int index, CtlTextFieldFn fn, void *closure) {
  // The Motif callback is added when the slot is first filled. Later calls replace the function in
  // the slot, so one Return leads to one call.
  if (text && store(slots, 1, index, reinterpret_cast<void (*)()>(fn), closure))
    XtAddCallback(text, XmNactivateCallback, &CtlTextField::activateCb, this);
}

void CtlTextField::activateCb(Widget w, XtPointer closure, XtPointer) {
  CtlTextField *self = static_cast<CtlTextField *>(closure);
  if (!self->slots[0].fn) return;
  char *value = XmTextFieldGetString(w);
  reinterpret_cast<CtlTextFieldFn>(self->slots[0].fn)(self, self->slots[0].closure,
                                                      value ? value : "", 0);
  // The object is not used after the call, just the local string, which Motif allocated and which
  // the receiver must copy to keep.
  XtFree(value);
}

void CtlTextField::clear() {
  if (text) XmTextFieldSetString(text, const_cast<char *>(""));
}

void CtlTextField::setText(const char *value) {
  if (text) XmTextFieldSetString(text, const_cast<char *>(value ? value : ""));
}

void CtlTextField::selectAll() {
  if (text)
    XmTextFieldSetSelection(text, 0, XmTextFieldGetLastPosition(text),
                            XtLastTimestampProcessed(XtDisplay(text)));
}

char *CtlTextField::getText() {
  if (!text) return nullptr;
  char *value = XmTextFieldGetString(text);
  // Copied so that the caller can use OSfree; Motif's string comes from another allocator and goes
  // back with XtFree.
  char *out = copyOf(value);
  XtFree(value);
  return out;
}

char *CtlTextField::getInternalText() {
  if (!text) return nullptr;
  char *value = XmTextFieldGetString(text);
  char *out = CTLinternalText(value);
  XtFree(value);
  return out;
}

void CtlTextField::setMaxLength(int n) {
  if (text) XtVaSetValues(text, XmNmaxLength, n, nullptr);
}

void CtlTextField::setColumns(int n) {
  if (text) XtVaSetValues(text, XmNcolumns, static_cast<short>(n), nullptr);
}

// Uses the base constructor that makes no widget, then sets the text member to the inner field.
// The inherited methods work through that member and so need no change.
CtlTextFieldForm::CtlTextFieldForm(const char *name, Pg *pg, WObj *parent) : CtlTextField(pg) {
  Widget on = parentOf(parent);
  if (!on) return;
  Widget form = XtVaCreateManagedWidget(name, xmFormWidgetClass, on, nullptr);
  // Created unmanaged, so no label shows until setLabel supplies a text and manages it.
  label = XtVaCreateWidget("label", xmLabelGadgetClass, form, XmNleftAttachment, XmATTACH_FORM,
                           XmNbottomAttachment, XmATTACH_FORM, nullptr);
  text = XtVaCreateManagedWidget(
      "textedit", xmTextFieldWidgetClass, form, XmNblinkRate, 0, XmNleftAttachment,
      XmATTACH_WIDGET, XmNleftWidget, label, XmNleftOffset, 4, XmNrightAttachment, XmATTACH_FORM,
      XmNbottomAttachment, XmATTACH_FORM, nullptr);
  // The form is bound as the control's widget, so label and field are placed and destroyed
  // together.
  bind(parent, form);
}

void CtlTextFieldForm::setLabel(const char *value) {
  if (!label) return;
  XmString s = XmStringCreateLocalized(const_cast<char *>(value ? value : ""));
  XtVaSetValues(label, XmNlabelString, s, nullptr);
  XmStringFree(s);
  XtManageChild(label);
}

void CtlTextFieldForm::setLabelById(int n) {
  if (label) setLabel(app->stringById(n, false));
}

void CtlTextFieldForm::takeFocus() {
  if (!text) return;
  // Keyboard focus is redirected at the shell, so the loop climbs from the field to the nearest
  // one. The bound widget is the form, hence the start at the text member.
  Widget shell = XtParent(text);
  while (shell && !XtIsShell(shell)) shell = XtParent(shell);
  if (shell) XtSetKeyboardFocus(shell, text);
}

//----- multi-line texts

CtlText::CtlText(const char *name, Pg *pg, WObj *parent) : Ctl(pg) {
  Widget on = parentOf(parent);
  if (!on) return;
  Widget w = XtVaCreateManagedWidget(name, xmTextWidgetClass, on, XmNblinkRate, 0, XmNeditMode,
                                     XmMULTI_LINE_EDIT, XmNautoShowCursorPosition, True,
                                     XmNwordWrap, True, XmNeditable, True, nullptr);
  text = w;
  pg->addHelpCallback(w);
  bind(parent, w);
}

// As with the labelled field, the base constructor used here makes no widget, so there is one text
// and not two.
CtlTextScroller::CtlTextScroller(const char *name, Pg *pg, WObj *parent) : CtlText(pg) {
  Widget on = parentOf(parent);
  if (!on) return;
  Arg args[10];
  int n = 0;
  XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT), ++n;
  XtSetArg(args[n], XmNautoShowCursorPosition, True), ++n;
  XtSetArg(args[n], XmNblinkRate, 0), ++n;
  XtSetArg(args[n], XmNwordWrap, True), ++n;
  XtSetArg(args[n], XmNscrollVertical, True), ++n;
  // Word wrap takes effect only without horizontal scrolling, so this goes together with
  // XmNwordWrap above.
  XtSetArg(args[n], XmNscrollHorizontal, False), ++n;
  XtSetArg(args[n], XmNeditable, True), ++n;
  XtSetArg(args[n], XmNborderWidth, 0), ++n;
  XtSetArg(args[n], XmNshadowThickness, 1), ++n;
  text = XmCreateScrolledText(on, const_cast<char *>(name), args, n);
  XtManageChild(text);
  pg->addHelpCallback(text);
  // The parent of the text is the scrolled window made with it. That window is bound, so layout
  // and destruction cover the scroll bars too.
  bind(parent, XtParent(text));
}

CtlText::~CtlText() {
  if (text) {
    if (slots[0].fn) XtRemoveCallback(text, XmNactivateCallback, &CtlText::activateCb, this);
    // The flag tells whether flashCb is registered, so it must change together with the callback,
    // as setBracketFlash does.
    if (flash_) XtRemoveCallback(text, XmNvalueChangedCallback, &CtlText::flashCb, this);
  }
  slots[0] = {};
  flash_ = false;
}

void CtlText::setCallback(int index, CtlTextFn fn, void *closure) {
  if (text && store(slots, 1, index, reinterpret_cast<void (*)()>(fn), closure))
    XtAddCallback(text, XmNactivateCallback, &CtlText::activateCb, this);
}

void CtlText::activateCb(Widget w, XtPointer closure, XtPointer) {
  CtlText *self = static_cast<CtlText *>(closure);
  if (!self->slots[0].fn) return;
  char *value = XmTextGetString(w);
  reinterpret_cast<CtlTextFn>(self->slots[0].fn)(self, self->slots[0].closure,
                                                 value ? value : "", 0);
  XtFree(value);
}

void CtlText::setEditable(bool on) {
  if (text) XtVaSetValues(text, XmNeditable, on ? True : False, nullptr);
}

void CtlText::setColumns(int n) {
  if (text) XtVaSetValues(text, XmNcolumns, static_cast<short>(n), nullptr);
}

void CtlText::setRows(int n) {
  if (text) XtVaSetValues(text, XmNrows, static_cast<short>(n), nullptr);
}

void CtlText::clear() {
  if (text) XmTextSetString(text, const_cast<char *>(""));
}

void CtlText::setText(const char *value) {
  if (text) XmTextSetString(text, const_cast<char *>(value ? value : ""));
}

void CtlText::insertAtEnd(const char *value) {
  if (!text || !value) return;
  XmTextPosition end = XmTextGetLastPosition(text);
  XmTextInsert(text, end, const_cast<char *>(value));
  // The last position is asked for again because the insertion moved it: adding "cd" to "ab"
  // inserts at 2 and shows 4.
  XmTextShowPosition(text, XmTextGetLastPosition(text));
}

// Motif's string is handed on without a copy, which is why this one is freed with XtFree.
char *CtlText::getText() { return text ? XmTextGetString(text) : nullptr; }

char *CtlText::getInternalText() {
  if (!text) return nullptr;
  char *value = XmTextGetString(text);
  char *out = CTLinternalText(value);
  XtFree(value);
  return out;
}

int CtlText::insertFile(FILE *stream) {
  if (!text || !stream) return 0;
  // Only a regular file has a size that seeking tells.
  struct stat st;
  if (fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  if (std::fseek(stream, 0, SEEK_END) != 0) return 0;
  long size = std::ftell(stream);
  // Reading starts at the beginning whatever the stream's position was on entry. The stream is
  // left at the end of what was read.
  if (size < 0 || std::fseek(stream, 0, SEEK_SET) != 0) return 0;
  // One byte more than the size leaves room for the closing zero; an empty file gets a buffer of 1
  // and inserts nothing.
  char *buffer = static_cast<char *>(OSmalloc(static_cast<size_t>(size) + 1));
  if (!buffer) return 0;
  size_t got = std::fread(buffer, 1, static_cast<size_t>(size), stream);
  int ok = got == static_cast<size_t>(size) && !std::ferror(stream);
  // After a short read the buffer becomes an empty string, and the checks below are skipped
  // because ok is 0.
  buffer[ok ? size : 0] = 0;
  // The text takes a C string in the locale's code set: a file holding a
  // zero byte, or bytes that are no characters of a multibyte locale (a
  // Latin-1 note under UTF-8), would be cut short without a word. Such a
  // file is refused whole.
  if (ok && std::strlen(buffer) != static_cast<size_t>(size)) ok = 0;
  // With a null target mbstowcs just checks and counts, giving -1 at the first invalid sequence.
  // Where a character is at most one byte the test is skipped.
  if (ok && MB_CUR_MAX > 1 && std::mbstowcs(nullptr, buffer, 0) == static_cast<size_t>(-1)) ok = 0;
  if (ok) {
    XmTextInsert(text, XmTextGetInsertionPosition(text), buffer);
  }
  OSfree(buffer);
  return ok;
}

namespace {

// The flush makes a write error, such as a full disk, show here rather than later. An empty text
// succeeds, as 0 bytes written equals the 0 asked for.
bool writeAll(FILE *stream, const char *value) {
  size_t n = std::strlen(value);
  return std::fwrite(value, 1, n, stream) == n && std::fflush(stream) == 0;
}

}  // namespace

int CtlText::writeFile(FILE *stream) {
  if (!stream) return 0;
  if (!text) {
    // The stream is closed even when there is no text to write, so a caller that passed one must
    // not use or close it afterwards.
    std::fclose(stream);
    return 0;
  }
  char *value = XmTextGetString(text);
  bool ok = writeAll(stream, value ? value : "");
  XtFree(value);
  // Closing can fail after good writes, and that too counts as failure. It runs whether or not the
  // write worked.
  if (std::fclose(stream) != 0) ok = false;
  return ok ? 1 : 0;
}

int CtlText::writeFileAt(const char *path) {
  if (!text || !path) return 0;
  OsReplacement r;
  // A successful begin must be followed by exactly one abort or commit on r. The stream is
  // therefore not closed here, unlike in writeFile.
  FILE *stream = OSreplaceBegin(path, &r);
  if (!stream) return 0;
  char *value = XmTextGetString(text);
  bool ok = writeAll(stream, value ? value : "");
  XtFree(value);
  if (!ok) {
    OSreplaceAbort(&r);
    return 0;
  }
  // OSreplaceCommit answers 0 for success, the reverse of this method's result.
  return OSreplaceCommit(&r) == 0 ? 1 : 0;
}

int CtlText::copy() {
  // Motif answers False when this text has no selection, so 0 can also mean that there was nothing
  // to copy.
  return text && XmTextCopy(text, XtLastTimestampProcessed(XtDisplay(text))) ? 1 : 0;
}

int CtlText::cut() {
  return text && XmTextCut(text, XtLastTimestampProcessed(XtDisplay(text))) ? 1 : 0;
}

int CtlText::paste() { return text && XmTextPaste(text) ? 1 : 0; }

int CtlText::clearSelection() {
  if (!text) return 0;
  XmTextClearSelection(text, XtLastTimestampProcessed(XtDisplay(text)));
  // The result is 1 even when nothing was selected; 0 means there is no widget.
  return 1;
}

void CtlText::setBracketFlash(bool on) {
  // Asking for the state already in force does nothing. Otherwise a second call with true would
  // register flashCb twice and flash twice for each change.
  if (!text || on == flash_) return;
  if (on)
    XtAddCallback(text, XmNvalueChangedCallback, &CtlText::flashCb, this);
  else
    XtRemoveCallback(text, XmNvalueChangedCallback, &CtlText::flashCb, this);
  flash_ = on;
}

void CtlText::flashCb(Widget w, XtPointer, XtPointer) {
  XmTextPosition at = XmTextGetInsertionPosition(w);
  // At position 0 no character stands before the cursor, so no bracket can have just been typed.
  if (at <= 0) return;
  char *value = XmTextGetString(w);
  long partner = CTLmatchingBracket(value, static_cast<long>(at));
  XtFree(value);
  if (partner < 0) return;
  XmTextSetInsertionPosition(w, partner);
  // The redraw and the flush must come before the pause. Otherwise the moved cursor would still be
  // queued while the program sleeps, and the flash would not be seen.
  XmUpdateDisplay(w);
  XFlush(XtDisplay(w));
  // The pause holds up the whole event loop, since this runs inside a callback; further typing
  // waits until the cursor is back.
  OSsleep(0, 250);
  XmTextSetInsertionPosition(w, at);
}
