/*
** ctl.h
** Controls: the leaf window objects of the application windows.
**
** Each control wraps one Motif widget or gadget, follows the construction
** rule of the window objects (made in the parent's container, announced to
** the parent, deleted with its widget) and reports what the user does
** through CallbackSlots called as fn(control, closure, value, value2).
** Compound strings stay inside: every text goes in and out as a plain
** string. Texts handed to callbacks and the texts of getters marked
** (buffer) live in one process-wide conversion buffer that the next
** conversion replaces: a getter called inside a callback overwrites the
** callback's text, so callers copy what they keep. Getters marked (copy)
** return a string the caller frees with OSfree (CtlText::getText: XtFree).
**
** Every operation on a control without a widget does nothing and answers
** 0 or null.
*/
#ifndef ORVEX_CTL_H
#define ORVEX_CTL_H

#include <X11/Intrinsic.h>

#include <cstdint>
#include <cstdio>

#include "mgr.h"
#include "win.h"

struct ILIST;
struct Pfont;

class Ctl : public WObj {
 public:
  explicit Ctl(Pg *app) : WObj(app) {}
  /* Disarms deletion with the widget, destroys the widget. */
  ~Ctl() override;

  void setSensitive(bool on);
  void setUserData(intptr_t data);
  intptr_t getUserData();
  void takeFocus();
  /* "fontList" is set only when it differs from the widget's. */
  void setFont(Pfont *font);
  /* On the parent when the control is a gadget. */
  void setForeground(unsigned long pixel);
  void setBackground(unsigned long pixel);
  void invertColors();

 protected:
  /* The construction rule's last steps: bind, then announce to the parent. */
  void bind(WObj *parent, Widget w);
  static Widget parentOf(WObj *parent) { return parent ? parent->parentWidget() : nullptr; }
  /* Stores slot index of slots (n of them); true when the slot was empty
  ** and the Motif callback must now be added. */
  static bool store(CallbackSlot *slots, int n, int index, void (*fn)(), void *closure);
  /* The widget whose colours change: the parent of a gadget. */
  Widget colourWidget();
};

/* Callback types of the controls. */
class CtlLabel;
class CtlToggle;
class CtlTextField;
class CtlText;
class CtlList;
class CtlCombo;
typedef void (*CtlLabelFn)(CtlLabel *label, void *closure, intptr_t value, intptr_t value2);
typedef void (*CtlToggleFn)(CtlToggle *toggle, void *closure, intptr_t state, intptr_t unused);
typedef void (*CtlTextFieldFn)(CtlTextField *field, void *closure, const char *text,
                               intptr_t unused);
typedef void (*CtlTextFn)(CtlText *text, void *closure, const char *value, intptr_t unused);
typedef void (*CtlListFn)(CtlList *list, void *closure, intptr_t position, const char *text);
typedef void (*CtlComboFn)(CtlCombo *combo, void *closure, const char *label, intptr_t userData);

class CtlLabel : public Ctl {
 public:
  /* widgetForm: an XmLabel (which takes button presses), else a gadget. */
  CtlLabel(const char *name, Pg *app, WObj *parent, bool widgetForm);
  ~CtlLabel() override;
  /* Slot 0: a button press on the label (widget form), values (1, 0). */
  void setCallback(int index, CtlLabelFn fn, void *closure);
  void setLabel(const char *text);
  void setLabelById(int n);
  /* The named bitmap in the parent's colours, with a stippled insensitive
  ** copy shared by every label of that bitmap. */
  void setPixmap(const char *bitmapName);
  /* 1 end, 2 centre, else beginning. */
  void setAlignment(int a);
  /* (buffer) */
  const char *getLabel();

  CallbackSlot slots[1] = {};

 protected:
  explicit CtlLabel(Pg *app) : Ctl(app) {}
  static void pressEh(Widget, XtPointer, XEvent *, Boolean *);
};

class CtlPushButton : public CtlLabel {
 public:
  CtlPushButton(const char *name, Pg *app, WObj *parent, bool widgetForm);
  /* Slot 0: activate, values (1, 0). */
  void setCallback(int index, CtlLabelFn fn, void *closure);
  void setDefault(bool on);

 private:
  static void activateCb(Widget, XtPointer, XtPointer);
};

class CtlToggle : public CtlLabel {
 public:
  CtlToggle(const char *name, Pg *app, WObj *parent);
  /* Slot 0: value changed, values (new state, 0). */
  void setCallback(int index, CtlToggleFn fn, void *closure);
  /* Without notification. */
  void setState(bool on);
  int getState();

 private:
  static void changedCb(Widget, XtPointer, XtPointer);
};

class CtlTextField : public Ctl {
 public:
  CtlTextField(const char *name, Pg *app, WObj *parent);
  ~CtlTextField() override;
  /* Slot 0: Return, values (text, 0); the text is freed after the call. */
  void setCallback(int index, CtlTextFieldFn fn, void *closure);
  void clear();
  void setText(const char *text);
  void selectAll();
  /* (copy) */
  char *getText();
  /* (copy) converted from the locale's code set to the internal one. */
  char *getInternalText();
  void setMaxLength(int n);
  void setColumns(int n);

  CallbackSlot slots[1] = {};
  Widget text = nullptr;

 protected:
  explicit CtlTextField(Pg *app) : Ctl(app) {}
  static void activateCb(Widget, XtPointer, XtPointer);
};

class CtlTextFieldForm : public CtlTextField {
 public:
  CtlTextFieldForm(const char *name, Pg *app, WObj *parent);
  /* Sets the label's text and manages the label. */
  void setLabel(const char *text);
  void setLabelById(int n);
  void takeFocus();

  Widget label = nullptr;
};

class CtlText : public Ctl {
 public:
  CtlText(const char *name, Pg *app, WObj *parent);
  ~CtlText() override;
  /* Slot 0: activate, values (text, 0); the text is freed after the call. */
  void setCallback(int index, CtlTextFn fn, void *closure);
  void setEditable(bool on);
  void setColumns(int n);
  void setRows(int n);
  void clear();
  void setText(const char *text);
  /* Inserts at the last position and shows it. */
  void insertAtEnd(const char *text);
  /* (copy, X Toolkit memory: XtFree) */
  char *getText();
  /* (copy) as CtlTextField::getInternalText. */
  char *getInternalText();
  /* Reads the whole stream and inserts it at the insertion position: 1, or
  ** 0 when the stream cannot be measured or read whole. The stream stays
  ** open. */
  int insertFile(FILE *stream);
  /* Writes the whole text to the stream and closes it, once: 1, or 0 when
  ** a write or the close failed. */
  int writeFile(FILE *stream);
  /* Writes the whole text over path through a temporary file renamed into
  ** place: 1, or 0 (path untouched) when anything failed. */
  int writeFileAt(const char *path);
  int copy();
  int cut();
  int paste();
  int clearSelection();
  void setBracketFlash(bool on);

  CallbackSlot slots[1] = {};
  Widget text = nullptr;

 protected:
  explicit CtlText(Pg *app) : Ctl(app) {}
  static void activateCb(Widget, XtPointer, XtPointer);
  static void flashCb(Widget, XtPointer, XtPointer);
  bool flash_ = false;
};

class CtlTextScroller : public CtlText {
 public:
  CtlTextScroller(const char *name, Pg *app, WObj *parent);
};

class CtlList : public Ctl {
 public:
  CtlList(const char *name, Pg *app, WObj *parent);
  ~CtlList() override;
  /* Slot 0: default action; slot 1: browse or extended selection; both
  ** (1-based position, item text). */
  void setCallback(int index, CtlListFn fn, void *closure);
  /* 0 browse, 1 extended; other values ignored. */
  void setSelectionMode(int mode);
  void setVisibleItemCount(int n);
  void setItems(ILIST *items);
  void deleteAllItems();
  int getItemCount();
  void getItems(ILIST *out);
  void getSelectedItems(ILIST *out);
  /* 1-based, 0 = last (buffer); null past the count or when empty. */
  const char *getItemText(int n);
  /* (copy) 0 = last, cut to the count; "" for a missing item. */
  char *copyItemText(int n);
  /* (copy) or null. */
  char *getSelectedItemText();
  int getSelectedPosition();
  /* *positions: caller frees with OSfree; null and 0 when none. */
  void getSelectedPositions(int **positions, int *count);
  void addItem(const char *text, int n);
  void deletePosition(int n);
  void replaceItem(int n, const char *text);
  int findItem(const char *text);
  /* *positions: caller frees with OSfree. 1, or 0 without list. */
  int findItemPositions(const char *text, int **positions, int *count);
  void selectPosition(int n);
  void deselectPosition(int n);
  void deselectAll();
  void setTopPosition(int n);
  void setBottomPosition(int n);

  CallbackSlot slots[2] = {};
  Widget list = nullptr;

 private:
  static void defaultCb(Widget, XtPointer, XtPointer);
  static void selectCb(Widget, XtPointer, XtPointer);
  void deliver(int slot, XtPointer callData);
};

class CtlSeparator : public Ctl {
 public:
  /* orientation 1 vertical, else horizontal. */
  CtlSeparator(const char *name, Pg *app, WObj *parent, int orientation);
};

class CtlCombo : public Ctl {
 public:
  CtlCombo(const char *name, Pg *app, WObj *parent);
  ~CtlCombo() override;
  /* Slot 0: an entry chosen, values (its label text, its userData). */
  void setCallback(int index, CtlComboFn fn, void *closure);
  void addItem(const char *label, intptr_t userData);
  void addItemById(int n, intptr_t userData);
  /* 0-based; outside the entries nothing happens. */
  void setSelected(int index);
  void removeAllItems();
  /* (buffer) null when out of range. */
  const char *getSelectedLabel();
  const char *getItemLabel(int index);

  Widget pulldown = nullptr;
  CallbackSlot slots[1] = {};
  int count = 0;
  Widget *entries = nullptr;

 private:
  static void chosenCb(Widget, XtPointer, XtPointer);
};

//----- the process-wide conversion buffer

/* The plain text of a compound string in the conversion buffer ("" for a
** null string); valid until the next conversion. */
const char *CTLconvert(void *xmString);
/* Text converted from the locale's code set to the internal code set when
** they differ, as a new string (OSfree); a copy when they are the same. */
char *CTLinternalText(const char *text);
/* The position of the bracket that opens the one closing before position
** pos of text, or 0 (the start) when none; -1 when the character before pos
** is no closing bracket or pos is 0. */
long CTLmatchingBracket(const char *text, long pos);

#endif
