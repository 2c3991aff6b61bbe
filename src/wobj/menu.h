/*
** menu.h
** Menus: Menu, the window object around one Motif menu pane (a pulldown
** with its cascade button, or a pop-up) whose entries code adds, labels,
** toggles and enables one by one; and MenuBuilder, which makes a window's
** whole menu bar and button bar from its menu description files and
** reports every activated entry as a command id or a command name with a
** state.
**
** A Menu is deleted with its pane: destroying the pane through the widget
** tree deletes the object, and deleting the object destroys the pane. The
** builder's widget tables, callback records and command-name copies come
** from one arena shared by every builder of the process, freed when the
** last builder goes. The by-name operations of the builder work only
** during a build (between beginBuild and endBuild): the names are the
** build's own.
*/
#ifndef ORVEX_MENU_H
#define ORVEX_MENU_H

#include <X11/Intrinsic.h>

#include <cstdint>
#include <vector>

#include "win.h"

class Menu;
class MenuBuilder;
class Mgr;

/* Entry callback: (menu, entry data, state): 1 for a push entry, the new
** toggle state for radio and check entries. */
typedef void (*MenuFn)(Menu *menu, intptr_t data, int state);
/* Called whenever the pane is about to be shown. */
typedef void (*MenuCascadeFn)(Menu *menu);

enum { MENU_PUSH = 0, MENU_RADIO = 1, MENU_CHECK = 2 };

class Menu : public WObj {
 public:
  /* A pulldown in parentWidget (null: the application shell) with its header
  ** labelled by label; used for sub-menus. */
  Menu(Pg *app, Widget parentWidget, const char *label);
  /* A pulldown with header, or a pop-up, in the parent's container (null
  ** parent: the application shell). */
  Menu(Pg *app, WObj *parent, const char *label, bool popup);
  /* A Menu without widgets. */
  explicit Menu(Pg *app);
  /* Destroys the pane (and the header) unless they are already going. */
  ~Menu() override;

  void childAdded(WObj *child) override;

  /* Each returns the new entry's index, -1 when none was made. */
  int addItem(const char *label, MenuFn fn, intptr_t data);
  int addBitmapItem(const char *bitmapName, MenuFn fn, intptr_t data);
  int addItemById(int number, MenuFn fn, intptr_t data);
  /* Entry data = the position in the list; an empty label is a separator. */
  void addItems(const char *const *labels, MenuFn fn);
  void addItemsById(const int *numbers, MenuFn fn);
  void addSeparator();
  /* The new pulldown's header goes into this menu's entries. */
  Menu *addSubmenu(const char *label);
  Menu *addSubmenuById(int number);
  void setKind(int kind);
  void setItemSensitive(int index, bool on);
  void setItemSensitiveByLabel(const char *label, bool on);
  void setSensitive(bool on);
  /* Radio and check menus only; without notification. */
  void setItemState(int index, bool on);
  void setItemMnemonic(int index, char c);
  void setMnemonic(char c);
  /* Ctrl+c; characters past '9' that are no letters are capped at '9'. */
  void setItemAccelerator(int index, char c);
  void setCascadingCallback(MenuCascadeFn fn);
  int findItem(const char *label);
  /* Valid until the next conversion; null without that entry. */
  const char *getItemLabel(int index);
  void removeAllItems();
  void popupAtPointer();
  void popdown();
  void setDefaultItem();

  int itemCount() const { return static_cast<int>(entries.size()); }
  Widget item(int index) const {
    return index >= 0 && index < itemCount() ? entries[static_cast<size_t>(index)] : nullptr;
  }

  int kind = MENU_PUSH;
  MenuCascadeFn cascadingHook = nullptr;
  std::vector<Widget> entries;
  Widget pane = nullptr;
  Widget header = nullptr;

 protected:
  void construct(Widget parentWidget, const char *label, bool popup);

 private:
  friend class MenuBuilder;
  int append(Widget w);
  Widget makeEntry(const char *label, const char *bitmapName, MenuFn fn, intptr_t data);
  static void entryCb(Widget, XtPointer, XtPointer);
  static void cascadeCb(Widget, XtPointer, XtPointer);
  static void headerGone(Widget, XtPointer, XtPointer);
  static void entryGone(Widget, XtPointer, XtPointer);
};

class MenuPulldown : public Menu {
 public:
  MenuPulldown(const char *label, Pg *app, WObj *parent) : Menu(app, parent, label, false) {}
};

class MenuPopup : public Menu {
 public:
  MenuPopup(const char *label, Pg *app, WObj *parent) : Menu(app, parent, label, true) {}
};

class MenuRadio : public Menu {
 public:
  MenuRadio(const char *label, Pg *app, WObj *parent) : Menu(app, parent, label, false) {
    setKind(MENU_RADIO);
  }
};

class MenuCheck : public Menu {
 public:
  MenuCheck(const char *label, Pg *app, WObj *parent) : Menu(app, parent, label, false) {
    setKind(MENU_CHECK);
  }
};

/* A window's command table: {name, id} pairs ending with a null name; an
** id below 0 leaves the name out (it arrives by name). */
struct MenuCommand {
  const char *name;
  int id;
};

/* Command callbacks: state 0 for a toggle now off, else 1. */
typedef void (*MenuIdFn)(MenuBuilder *builder, void *clientData, int id, int state);
typedef void (*MenuNameFn)(MenuBuilder *builder, void *clientData, const char *name, int state);
typedef void (*MenuBuilderCascadeFn)(MenuBuilder *builder, void *data);

struct MenuBuildContext;

class MenuBuilder {
 public:
  /* A table of tableSize zeroed widget slots (none for 0). */
  MenuBuilder(Pg *app, int tableSize);
  /* Ends an open build; the last builder frees the shared arena. */
  ~MenuBuilder();
  MenuBuilder(const MenuBuilder &) = delete;
  MenuBuilder &operator=(const MenuBuilder &) = delete;

  /* Either manager may be null. */
  void beginBuild(const MenuCommand *ids, void *clientData, MenuIdFn idFn, MenuNameFn nameFn,
                  Mgr *menuBar, Mgr *buttonBar);
  /* Reads the named menu description file of the application and makes
  ** its menus and entries; false (2000 with the path) when the file cannot
  ** be read, and nothing is made. */
  bool build(const char *fileName);
  void endBuild();

  /* A new Menu (delete it) around the pulldown of the command; null when
  ** none is registered. */
  Menu *getMenu(const char *command);
  /* Later records may name the command as their parent. */
  void registerMenu(const char *command, Menu *menu);

  /* Ids outside the table, and empty slots, change nothing. */
  void setItemSensitive(int id, bool on);
  void showItem(int id);
  void hideItem(int id);
  void setItemState(int id, bool on);
  /* 0 for an empty slot, 1 for a widget that is no toggle, else its state. */
  int getItemState(int id);
  Widget itemWidget(int id) const;

  /* During a build only. */
  void setItemSensitiveByName(const char *command, bool on);
  void setItemStateByName(const char *command, bool on);
  void showItemByName(const char *command);
  void hideItemByName(const char *command);
  void showMenu(const char *command);
  void hideMenu(const char *command);
  void setCascadingCallbackByName(const char *command, MenuBuilderCascadeFn fn, void *data);
  /* The widget registered under "item.<command>" ("header.", "body."). */
  Widget lookup(const char *prefix, const char *command);

  MenuBuildContext *context = nullptr;
  Widget *table = nullptr;
  int tableSize = 0;
  Pg *app;

 private:
  void makeMenu(const intptr_t *values);
  void makeItem(const intptr_t *values);
  void name(const char *prefix, const char *command, Widget w);
  static void activateCb(Widget, XtPointer, XtPointer);
  static void cascadeCb(Widget, XtPointer, XtPointer);
};

/* The arena shared by every builder: null when none lives. */
struct FallocArena *MENUsharedArena();
/* The accelerator character setItemAccelerator uses for c; 0 for none. */
char MENUacceleratorChar(char c);

#endif
