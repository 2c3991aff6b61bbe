/*
** dialog.h
** The standard dialog: a dialog shell holding a message box (information,
** question, working, warning, error) or a selection box (prompt, list) with
** a chosen subset of the OK, Cancel, Help and Apply buttons.
**
** It is no window object and it never blocks: show pops it up and returns,
** and the answer arrives later as a call of the result callback with the
** dialog's one DialogResult. Closing it through the window manager only
** hides it.
*/
#ifndef ORVEX_DIALOG_H
#define ORVEX_DIALOG_H

#include <X11/Intrinsic.h>

#include <cstdint>

#include "pg.h"

class WObj;
struct ILIST;
class Dialog;

/* Kinds, one bit each. */
enum {
  DIALOG_PROMPT = 2,
  DIALOG_SELECTION = 4,
  DIALOG_INFORMATION = 8,
  DIALOG_QUESTION = 16,
  DIALOG_WORKING = 32,
  DIALOG_WARNING = 64,
  DIALOG_ERROR = 128,
  DIALOG_PLAIN = 256  // made as an information box
};

/* Buttons: mask bits and answer codes. Bit 32 is no button: the labelling
** constructors read 35 as OK and Cancel with OK relabelled. */
enum { DIALOG_OK = 1, DIALOG_CANCEL = 2, DIALOG_HELP = 4, DIALOG_APPLY = 8 };

/* Style and state bits of the flags. */
enum { DIALOG_MODAL = 0x1000, DIALOG_SHOWN = 0x4000 };

constexpr int DIALOG_TEXT_SIZE = 100;

/* The answer; owned by the dialog, reused, valid during the callback. */
struct DialogResult {
  Dialog *dialog;
  int button;                   // DIALOG_OK ... DIALOG_APPLY; 0 before any answer
  char text[DIALOG_TEXT_SIZE];  // a selection box's text, at most 99 characters
  int matched;                  // 0 when the text matched no item of a must-match list
};

typedef void (*DialogResultFn)(DialogResult *result, void *closure);

class Dialog {
 public:
  /* The general constructor; title null: UI text 29; parent null: the
  ** application shell. */
  Dialog(Pg *app, const char *shellName, const char *title, int style, int kind, int buttons,
         WObj *parent);
  /* Modal, with the standard labels of a dialog inside a window. */
  Dialog(Pg *app, const char *shellName, const char *title, int kind, int buttons, WObj *parent);
  /* Modal, without parent, with the standard labels of a lone dialog. */
  Dialog(Pg *app, const char *shellName, const char *title, int kind, int buttons);
  /* Destroys the shell with its box and frees the result record. */
  virtual ~Dialog();
  Dialog(const Dialog &) = delete;
  Dialog &operator=(const Dialog &) = delete;

  virtual void setMessageById(int number);
  /* Selection kinds: the selection label; message kinds: the message. */
  virtual void setMessage(const char *text);
  /* The list kind only: the item names in order, matching required while
  ** the list has items. */
  virtual void setListItems(ILIST *items);
  /* Selection kinds: columns and the text child's maximum length = width,
  ** then the text. */
  virtual void setText(const char *text, int width);

  /* Pops up centred on (x, y), kept on the screen; a negative x or y means
  ** the pointer. The last callback given wins. */
  void show(int x, int y, DialogResultFn fn, void *closure);
  void hide();
  /* OK (1), Cancel (2), Help (4) or Apply (8); other codes do nothing. */
  void setButtonLabel(int button, const char *text);
  void setButtonLabelById(int button, int number);
  void selectText();

  bool isShown() const { return (flags & DIALOG_SHOWN) != 0; }
  int kind() const { return flags & 0x1FE; }
  bool isSelection() const { return (flags & (DIALOG_PROMPT | DIALOG_SELECTION)) != 0; }

  Pg *app;
  Widget shell = nullptr;
  Widget box = nullptr;
  Widget textField = nullptr;
  Widget okButton = nullptr, cancelButton = nullptr, helpButton = nullptr, applyButton = nullptr;
  int flags = 0;
  DialogResult *result = nullptr;
  DialogResultFn resultFn = nullptr;
  void *resultClosure = nullptr;

 private:
  void construct(const char *shellName, const char *title, int style, int kind, int buttons,
                 WObj *parent);
  Widget button(int code) const;
  void answer(int button, int matched);
  static void popupCb(Widget, XtPointer, XtPointer);
  static void selectionCb(Widget, XtPointer, XtPointer);
  static void messageCb(Widget, XtPointer, XtPointer);
  int pointX_ = 0, pointY_ = 0;
};

/* Where a dialog of that size centred on (x, y) goes on a screen of that
** size: centred, then pulled back onto the screen, never below 0. */
void DIALOGplace(int x, int y, int width, int height, int screenWidth, int screenHeight,
                 int *outX, int *outY);

#endif
