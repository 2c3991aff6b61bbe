/*
** edit.h
** The text editor window: a menu bar made from the menu description file
** "edit" over a scrolled multi-line text. It edits text only; loading,
** saving, closing and help are its owner's, to which it reports numbered
** events. The note windows and the error-log window are editors.
*/
#ifndef ORVEX_EDIT_H
#define ORVEX_EDIT_H

#include <cstdint>

#include "win.h"

class CtlTextScroller;
class MenuBuilder;
class MgrMainWindow;
class TextEditor;

/* Owner events. */
enum {
  EDIT_EVENT_CLOSED = 0,    // "close", right after EDIT_EVENT_CLOSING
  EDIT_EVENT_HELP = 1,      // an entry "help-<topic>": the topic
  EDIT_EVENT_COMMAND = 2,   // an entry not in the command table: its name
  EDIT_EVENT_CLOSING = 3    // "close", first (a note saves its text on it)
};

/* The editor's command ids. */
enum { EDIT_CLOSE = 0, EDIT_COPY = 1, EDIT_CUT = 2, EDIT_PASTE = 3, EDIT_COMMANDS = 4 };

/* argument: 0, or the text of the event (valid during the call). */
typedef void (*TextEditorFn)(TextEditor *editor, int event, intptr_t argument);

struct MenuCommand;

class TextEditor : public WObjShell {
 public:
  TextEditor(Pg *app, WObj *parent, const char *name, const char *title, TextEditorFn owner);
  /* Deletes the menu builder, then the shell. */
  ~TextEditor() override;

  /* Cut and paste are available exactly when the text is editable. */
  void setEditable(bool on);
  void setNoteInfo(void *owner, void *book, int privateNote);
  /* Inserts the file at the insertion position: 1, or 0 when it cannot be
  ** opened or read (the text unchanged). */
  int loadFile(const char *path);
  /* Writes the whole text over path through a temporary file: 1, or 0
  ** (path untouched) when it cannot be written. */
  int saveFile(const char *path);
  void appendString(const char *text);
  void clear();
  /* (copy, X Toolkit memory: XtFree) */
  char *getText();

  /* The command table handed to the menu builder. */
  static const MenuCommand *commands();

  MenuBuilder *menus = nullptr;
  TextEditorFn owner;
  intptr_t client = 0;
  CtlTextScroller *text = nullptr;
  uint8_t editable = 1;
  MgrMainWindow *main = nullptr;

 private:
  void updateSensitivity();
  static void idCb(MenuBuilder *, void *clientData, int id, int state);
  static void nameCb(MenuBuilder *, void *clientData, const char *name, int state);
};

#endif
