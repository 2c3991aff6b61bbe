/*
** edit.cpp
** The text editor window.
*/
#include "edit.h"

#include <cstdio>
#include <cstring>

#include "ctl.h"
#include "menu.h"
#include "mgr.h"

namespace {

// Builds a window with a menu bar over a text scroller and routes the menu choices. Commands in
// this null-terminated table reach idCb by number and act on the text, except for close, which
// goes to the owner; choices that reach nameCb go to the owner as strings. The file and text
// methods pass their work to the scroller.
const MenuCommand kCommands[] = {
    {"cut", EDIT_CUT}, {"copy", EDIT_COPY}, {"paste", EDIT_PASTE}, {"close", EDIT_CLOSE},
    {nullptr, 0}};

}  // namespace

const MenuCommand *TextEditor::commands() { return kCommands; }

TextEditor::TextEditor(Pg *pg, WObj *parent, const char *name, const char *title,
                       TextEditorFn ownerFn)
    : WObjShell(pg, name, "Edit", title, WOBJ_SHELL_TOPLEVEL, parent), owner(ownerFn) {
  menus = new MenuBuilder(pg, EDIT_COMMANDS);
  main = new MgrMainWindow("main", pg, this, 0);
  // Both callbacks are static, so this goes along as the client data that they cast back to the
  // editor.
  menus->beginBuild(kCommands, this, &TextEditor::idCb, &TextEditor::nameCb, main->getMenuBar(),
                    nullptr);
  menus->build("edit");
  text = new CtlTextScroller("textedit", pg, main);
  text->setSize(200, 120);
  main->manage();
  updateSensitivity();
  menus->endBuild();
}

// Deletes only the menu builder; main and text are not deleted here.
TextEditor::~TextEditor() {
  delete menus;
  menus = nullptr;
}

// Copying leaves the text unchanged, so it stays available in a read-only editor, while cut and
// paste follow editable.
void TextEditor::updateSensitivity() {
  menus->setItemSensitive(EDIT_COPY, true);
  menus->setItemSensitive(EDIT_CUT, editable != 0);
  menus->setItemSensitive(EDIT_PASTE, editable != 0);
}

void TextEditor::setEditable(bool on) {
  text->setEditable(on);
  // Must be set before updateSensitivity, which reads it.
  editable = on ? 1 : 0;
  updateSensitivity();
}

void TextEditor::setNoteInfo(void *, void *, int) {}

// Returns 0 for a null path or a file that cannot be opened. A failed close also gives 0, although
// the text may already have been inserted.
int TextEditor::loadFile(const char *path) {
  FILE *f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return 0;
  int ok = text->insertFile(f);
  if (std::fclose(f) != 0) ok = 0;
  return ok;
}

int TextEditor::saveFile(const char *path) { return text->writeFileAt(path); }

void TextEditor::appendString(const char *value) { text->insertAtEnd(value); }

void TextEditor::clear() { text->clear(); }

char *TextEditor::getText() { return text->getText(); }

void TextEditor::idCb(MenuBuilder *, void *clientData, int id, int) {
  TextEditor *self = static_cast<TextEditor *>(clientData);
  switch (id) {
    case EDIT_COPY: self->text->copy(); break;
    case EDIT_CUT: self->text->cut(); break;
    case EDIT_PASTE: self->text->paste(); break;
    case EDIT_CLOSE: {
      // The owner may delete the editor on either event.
      TextEditorFn fn = self->owner;
      // Without an owner, close does nothing. With one, the local copy lets the second call go out
      // without reading the editor again.
      if (!fn) break;
      fn(self, EDIT_EVENT_CLOSING, 0);
      fn(self, EDIT_EVENT_CLOSED, 0);
      break;
    }
    default: break;
  }
}

void TextEditor::nameCb(MenuBuilder *, void *clientData, const char *name, int) {
  TextEditor *self = static_cast<TextEditor *>(clientData);
  if (!name || !*name || !self->owner) return;
  // "help-index" is sent as a help event with "index", and "save" as a command with the whole
  // name. The owner gets a pointer into name, not a copy.
  if (std::strncmp(name, "help-", 5) == 0)
    self->owner(self, EDIT_EVENT_HELP, reinterpret_cast<intptr_t>(name + 5));
  else
    self->owner(self, EDIT_EVENT_COMMAND, reinterpret_cast<intptr_t>(name));
}
