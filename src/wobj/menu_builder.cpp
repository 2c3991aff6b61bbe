/*
** menu_builder.cpp
** The menu builder: menu bars and button bars from menu description files.
*/
#include <Xm/CascadeBG.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>
#include <Xm/ToggleBG.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "err.h"
#include "falloc.h"
#include "menu.h"
#include "mgr.h"
#include "path.h"
#include "sgml.h"
#include "strpool.h"

/* What lives between beginBuild and endBuild. */
struct MenuBuildContext {
  // The shift by one keeps id 0 apart from the zero that readers take as "no id": a command with
  // id 0 is stored as 1, and readers subtract one again.
  StringPool *ids;    // command name -> id + 1
  StringPool *names;  // "item.%s", "header.%s", "body.%s" -> widget
  Widget menuBar;     // container of the menu-bar manager, or null
  Widget buttonBar;   // container of the button-bar manager, or null
  MenuIdFn idFn;
  MenuNameFn nameFn;
  void *clientData;
};

namespace {

// One arena serves all builders. It holds the widget tables, callback records and copied command
// names, so closures hung on widgets stay valid until the last builder is destroyed.
FallocArena *g_arena = nullptr;
int g_builders = 0;

/* One per created entry. */
struct MenuCallbackRecord {
  MenuBuilder *builder;
  // Kept under a neutral function type; byId tells activateCb which of the two signatures to cast
  // it back to before the call.
  void (*fn)();
  void *clientData;
  int byId;
};

/* What a builder's cascading hook calls. */
struct MenuCascadeRecord {
  MenuBuilder *builder;
  MenuBuilderCascadeFn fn;
  void *data;
};

Widget containerOf(Mgr *m) {
  // A null manager yields a null widget, and records without a parent that would land on that bar
  // are then skipped.
  if (!m) return nullptr;
  return m->container ? m->container : m->widget;
}

}  // namespace

FallocArena *MENUsharedArena() { return g_arena; }

MenuBuilder::MenuBuilder(Pg *pg, int size) : app(pg) {
  ++g_builders;
  if (!g_arena) g_arena = FALLOCnew();
  if (size > 0 && g_arena) {
    // The table is indexed by plain id, from 0 to size - 1. tableSize is set once the allocation
    // succeeded, because the range checks rely on it.
    table = static_cast<Widget *>(FALLOCalloc(g_arena, sizeof(Widget) * static_cast<size_t>(size), 1));
    if (table) tableSize = size;
  }
}

MenuBuilder::~MenuBuilder() {
  endBuild();
  table = nullptr;
  tableSize = 0;
  // The last builder out frees the arena for everyone. No entry may call back after that, as its
  // record and name copy are gone.
  if (--g_builders < 1) {
    FALLOCdestroy(g_arena);
    g_arena = nullptr;
    g_builders = 0;
  }
}

void MenuBuilder::beginBuild(const MenuCommand *ids, void *clientData, MenuIdFn idFn,
                             MenuNameFn nameFn, Mgr *menuBar, Mgr *buttonBar) {
  // Drops a build still open, so calling this twice in a row leaks no pools and the second call
  // starts with no names known.
  endBuild();
  auto *c = new MenuBuildContext{};
  c->ids = STPnew(3);
  c->names = STPnew(3);
  c->menuBar = containerOf(menuBar);
  c->buttonBar = containerOf(buttonBar);
  c->idFn = idFn;
  c->nameFn = nameFn;
  c->clientData = clientData;
  // The list ends at a null name. A command with a negative id is left out of the pool and
  // therefore reports through nameFn, like one that is not listed.
  for (const MenuCommand *e = ids; e && e->name; ++e)
    if (e->id >= 0) STPadd(c->ids, e->name, e->id + 1);
  context = c;
}

// Closes the name lookups: afterwards every ByName call and getMenu find nothing, while calls by
// id go on working through the table. Callbacks also survive, since each record carries its own
// function and client data. Calling it with no build open is harmless.
void MenuBuilder::endBuild() {
  if (!context) return;
  STPdestroy(context->ids);
  STPdestroy(context->names);
  delete context;
  context = nullptr;
}

// Prefixes keep the widgets of one command apart: a menu "file" is filed as "header.file" for its
// cascade button and "body.file" for its pane. A null command is filed under the bare prefix and
// dot.
void MenuBuilder::name(const char *prefix, const char *command, Widget w) {
  if (!context) return;
  std::string key = std::string(prefix) + "." + (command ? command : "");
  STPadd(context->names, key.c_str(), reinterpret_cast<intptr_t>(w));
}

Widget MenuBuilder::lookup(const char *prefix, const char *command) {
  if (!context || !command) return nullptr;
  std::string key = std::string(prefix) + "." + command;
  return reinterpret_cast<Widget>(STPget(context->names, key.c_str()));
}

// Needs an open build. Records are handled in file order, so a menu must come before the items and
// submenus that name it as parent. A record whose parent is unknown is skipped without failing the
// build; false means that there was no context or file name, or that the path, the script or the
// reading failed.
bool MenuBuilder::build(const char *fileName) {
  if (!context || !fileName) return false;
  char path[1024];
  if (!PATHbuild(path, sizeof path, 60, app->dataRoot ? app->dataRoot : "", app->appName,
                 fileName))
    return false;
  SgmlScript *script = SGMnew();
  if (!script) return false;
  if (SGMread(script, path) != 0) {
    ERRreport<2000>(app->err, static_cast<const char *>(path));
    SGMdestroy(script);
    return false;
  }
  SGMrewind(script);
  int kind = 0;
  intptr_t values[SGM_VALUES];
  while (SGMnext(script, SGM_MENU | SGM_ITEM, &kind, values)) {
    if (kind == SGM_MENU)
      makeMenu(values);
    else
      makeItem(values);
  }
  SGMdestroy(script);
  return true;
}

void MenuBuilder::makeMenu(const intptr_t *v) {
  const char *command = reinterpret_cast<const char *>(v[SGM_COMMAND]);
  const char *parent = reinterpret_cast<const char *>(v[SGM_PARENT]);
  const char *label = reinterpret_cast<const char *>(v[SGM_LABEL]);
  const char *bitmap = reinterpret_cast<const char *>(v[SGM_BITMAP]);
  char mnemonic = static_cast<char>(v[SGM_MNEMONIC]);
  // With a parent the new menu becomes a submenu in that menu's pane; without one it goes on the
  // menu bar.
  Widget on = parent ? lookup("body", parent) : context->menuBar;
  if (!on) return;
  // The pane is made on the same widget as its cascade button, as Motif requires of a pulldown and
  // the button that posts it. It must exist first, because the button takes it as XmNsubMenuId.
  Widget body = XmCreatePulldownMenu(on, const_cast<char *>("menu_body"), nullptr, 0);
  if (v[SGM_GENRE] == SGM_GENRE_EXCLUSIVE) XtVaSetValues(body, XmNradioBehavior, True, nullptr);
  Arg args[6];
  int n = 0;
  XtSetArg(args[n], XmNsubMenuId, body), ++n;
  XmString s = nullptr;
  PgBitmap *bm = nullptr;
  // A label wins over a bitmap. The longest path fills four of the six args: submenu, label type,
  // pixmap and mnemonic.
  if (label) {
    s = XmStringCreateLocalized(const_cast<char *>(label));
    XtSetArg(args[n], XmNlabelString, s), ++n;
  } else if (bitmap && app->bitmap(bitmap, nullptr, &bm, 0, 0) && bm) {
    XtSetArg(args[n], XmNlabelType, XmPIXMAP), ++n;
    XtSetArg(args[n], XmNlabelPixmap, bm->pixmap), ++n;
  }
  if (mnemonic) XtSetArg(args[n], XmNmnemonic, static_cast<KeySym>(mnemonic)), ++n;
  Widget cascade = XtCreateManagedWidget("menu_header", xmCascadeButtonGadgetClass, on, args, n);
  // Motif copied the string when the button was created, so ours is released here.
  if (s) XmStringFree(s);
  if (command && std::strcmp(command, "help") == 0)
    XtVaSetValues(on, XmNmenuHelpWidget, cascade, nullptr);
  intptr_t id = command ? STPget(context->ids, command) : 0;
  // For id 4 the pool gives 5, and the button goes to table[4]. An id at or beyond tableSize is
  // not entered, so the calls by id cannot reach it.
  if (id > 0 && id - 1 < tableSize) table[id - 1] = cascade;
  name("header", command, cascade);
  name("body", command, body);
}

void MenuBuilder::makeItem(const intptr_t *v) {
  const char *command = reinterpret_cast<const char *>(v[SGM_COMMAND]);
  const char *parent = reinterpret_cast<const char *>(v[SGM_PARENT]);
  const char *label = reinterpret_cast<const char *>(v[SGM_LABEL]);
  const char *bitmap = reinterpret_cast<const char *>(v[SGM_BITMAP]);
  const char *accel = reinterpret_cast<const char *>(v[SGM_ACCEL]);
  char mnemonic = static_cast<char>(v[SGM_MNEMONIC]);
  intptr_t genre = v[SGM_GENRE];
  // An item without a parent belongs to the button bar, not to the menu bar.
  Widget on = parent ? lookup("body", parent) : context->buttonBar;
  if (!on) return;
  // Exclusive and nonexclusive serve MENU records: such an item makes nothing.
  if (genre == SGM_GENRE_EXCLUSIVE || genre == SGM_GENRE_NONEXCLUSIVE) return;
  WidgetClass cls = genre == SGM_GENRE_SEPARATOR ? xmSeparatorGadgetClass
                    : genre == SGM_GENRE_RADIO   ? xmToggleButtonGadgetClass
                                                 : xmPushButtonGadgetClass;
  const char *widgetName = genre == SGM_GENRE_SEPARATOR ? "separator"
                           : on == context->buttonBar   ? "button_item"
                                                        : "menu_item";
  Arg args[10];
  int n = 0;
  XmString s = nullptr, accelText = nullptr;
  char accelBuf[96];
  if (genre == SGM_GENRE_SEPARATOR) {
    // A separator runs across its row: vertical on a horizontal bar, horizontal in a vertical menu
    // pane.
    unsigned char orientation = XmHORIZONTAL;
    XtVaGetValues(on, XmNorientation, &orientation, nullptr);
    XtSetArg(args[n], XmNorientation, orientation == XmHORIZONTAL ? XmVERTICAL : XmHORIZONTAL), ++n;
  } else {
    if (label) {
      s = XmStringCreateLocalized(const_cast<char *>(label));
      XtSetArg(args[n], XmNlabelString, s), ++n;
    } else if (bitmap) {
      // Only the type is set now; the pixmap follows once the widget exists. With both a label and
      // a bitmap the type stays text, so the label is what shows.
      XtSetArg(args[n], XmNlabelType, XmPIXMAP), ++n;
    }
    if (mnemonic) XtSetArg(args[n], XmNmnemonic, static_cast<KeySym>(mnemonic)), ++n;
    if (accel) {
      // Accelerator "S" gives the binding "Ctrl<Key>S" and the displayed text "Ctrl-S". The args
      // keep a pointer to accelBuf, so it must stay in scope until the widget is created.
      std::snprintf(accelBuf, sizeof accelBuf, "Ctrl<Key>%s", accel);
      char text[80];
      std::snprintf(text, sizeof text, "Ctrl-%s", accel);
      accelText = XmStringCreateLocalized(text);
      XtSetArg(args[n], XmNaccelerator, accelBuf), ++n;
      XtSetArg(args[n], XmNacceleratorText, accelText), ++n;
    }
    if (genre == SGM_GENRE_RADIO) XtSetArg(args[n], XmNvisibleWhenOff, True), ++n;
    if (genre == SGM_GENRE_DEFAULT) XtSetArg(args[n], XmNshowAsDefault, 1), ++n;
  }
  Widget w = XtCreateManagedWidget(widgetName, cls, on, args, n);
  if (s) XmStringFree(s);
  if (accelText) XmStringFree(accelText);
  app->addHelpCallback(w);
  PgBitmap *bm = nullptr;
  if (bitmap && genre != SGM_GENRE_SEPARATOR && app->bitmap(bitmap, nullptr, &bm, 0, 0) && bm)
    XtVaSetValues(w, XmNlabelPixmap, bm->pixmap, XmNlabelInsensitivePixmap, bm->pixmap, nullptr);
  // Separators get no id, name or callback, so they cannot be hidden or disabled later.
  if (genre == SGM_GENRE_SEPARATOR) return;
  intptr_t id = command ? STPget(context->ids, command) : 0;
  if (id > 0 && id - 1 < tableSize) table[id - 1] = w;
  name("item", command, w);
  if (!g_arena) return;
  auto *record = static_cast<MenuCallbackRecord *>(FALLOCalloc(g_arena, sizeof(MenuCallbackRecord), 1));
  if (!record) return;
  record->builder = this;
  // Copied out of the context, which endBuild deletes long before the user picks an entry.
  record->clientData = context->clientData;
  // An id outside the table still reports by id; the table limits just the later calls on the
  // widget.
  if (id > 0) {
    record->fn = reinterpret_cast<void (*)()>(context->idFn);
    record->byId = 1;
    XtVaSetValues(w, XmNuserData, reinterpret_cast<XtPointer>(id - 1), nullptr);
  } else {
    record->fn = reinterpret_cast<void (*)()>(context->nameFn);
    record->byId = 0;
    // The callback reads this name long after the build, so the widget holds an arena copy rather
    // than the pointer from the record.
    char *copy = FALLOCstrdup(g_arena, command ? command : "");
    XtVaSetValues(w, XmNuserData, copy, nullptr);
  }
  XtAddCallback(w, genre == SGM_GENRE_RADIO ? XmNvalueChangedCallback : XmNactivateCallback,
                &MenuBuilder::activateCb, record);
}

void MenuBuilder::activateCb(Widget w, XtPointer closure, XtPointer) {
  auto *record = static_cast<MenuCallbackRecord *>(closure);
  if (!record->fn) return;
  XtPointer data = nullptr;
  XtVaGetValues(w, XmNuserData, &data, nullptr);
  // State is 0 for a toggle just switched off and 1 for one switched on or for a push button. In a
  // radio menu one choice can thus call twice: 0 for the old entry, 1 for the new.
  int state = XmIsToggleButtonGadget(w) && !XmToggleButtonGadgetGetState(w) ? 0 : 1;
  if (record->byId)
    reinterpret_cast<MenuIdFn>(record->fn)(record->builder, record->clientData,
                                           static_cast<int>(reinterpret_cast<intptr_t>(data)),
                                           state);
  else
    reinterpret_cast<MenuNameFn>(record->fn)(record->builder, record->clientData,
                                             static_cast<const char *>(data), state);
}

// Works during a build, for a menu already made. Each call creates a new Menu and puts it in the
// pane's XmNuserData, replacing what was there.
Menu *MenuBuilder::getMenu(const char *command) {
  Widget body = lookup("body", command);
  if (!body) return nullptr;
  Menu *menu = new Menu(app);
  menu->pane = body;
  menu->header = lookup("header", command);
  if (menu->header) XtAddCallback(menu->header, XmNdestroyCallback, &Menu::headerGone, menu);
  XtVaSetValues(body, XmNuserData, menu, nullptr);
  menu->setWidget(body);
  return menu;
}

// Files an existing pane as a parent for records read later, so call it between beginBuild and
// build. No header is filed, so showMenu and hideMenu do not find the menu through this.
void MenuBuilder::registerMenu(const char *command, Menu *menu) {
  if (context && menu && menu->pane) name("body", command, menu->pane);
}

// The one range check for all calls by id: an id out of range or never filled gives null, and
// those calls then do nothing.
Widget MenuBuilder::itemWidget(int id) const {
  return table && id >= 0 && id < tableSize ? table[id] : nullptr;
}

void MenuBuilder::setItemSensitive(int id, bool on) {
  if (Widget w = itemWidget(id)) XtSetSensitive(w, on ? True : False);
}

void MenuBuilder::showItem(int id) {
  if (Widget w = itemWidget(id)) XtManageChild(w);
}

void MenuBuilder::hideItem(int id) {
  if (Widget w = itemWidget(id)) XtUnmanageChild(w);
}

void MenuBuilder::setItemState(int id, bool on) {
  Widget w = itemWidget(id);
  // The last False suppresses the value-changed callback, so setting a state from the program does
  // not reach the client's function.
  if (w && XmIsToggleButtonGadget(w)) XmToggleButtonGadgetSetState(w, on ? True : False, False);
}

// Agrees with the state passed to callbacks: a push button counts as 1. An unknown id gives 0, the
// same as a toggle that is off.
int MenuBuilder::getItemState(int id) {
  Widget w = itemWidget(id);
  if (!w) return 0;
  if (!XmIsToggleButtonGadget(w)) return 1;
  return XmToggleButtonGadgetGetState(w) ? 1 : 0;
}

void MenuBuilder::setItemSensitiveByName(const char *command, bool on) {
  if (Widget w = lookup("item", command)) XtSetSensitive(w, on ? True : False);
}

void MenuBuilder::setItemStateByName(const char *command, bool on) {
  Widget w = lookup("item", command);
  if (w && XmIsToggleButtonGadget(w)) XmToggleButtonGadgetSetState(w, on ? True : False, False);
}

void MenuBuilder::showItemByName(const char *command) {
  if (Widget w = lookup("item", command)) XtManageChild(w);
}

void MenuBuilder::hideItemByName(const char *command) {
  if (Widget w = lookup("item", command)) XtUnmanageChild(w);
}

void MenuBuilder::showMenu(const char *command) {
  // Acts on the cascade button, so the whole menu appears in or leaves its bar; its items are
  // untouched.
  if (Widget w = lookup("header", command)) XtManageChild(w);
}

void MenuBuilder::hideMenu(const char *command) {
  if (Widget w = lookup("header", command)) XtUnmanageChild(w);
}

void MenuBuilder::setCascadingCallbackByName(const char *command, MenuBuilderCascadeFn fn,
                                             void *data) {
  Widget w = lookup("header", command);
  if (!w || !fn || !g_arena) return;
  auto *record = static_cast<MenuCascadeRecord *>(FALLOCalloc(g_arena, sizeof(MenuCascadeRecord), 1));
  if (!record) return;
  *record = {this, fn, data};
  // Xt appends to the callback list, so a second call for the same menu adds a hook instead of
  // replacing the first.
  XtAddCallback(w, XmNcascadingCallback, &MenuBuilder::cascadeCb, record);
}

// Motif calls this just before the submenu is mapped, which lets the hook bring entries up to date
// before they are seen.
void MenuBuilder::cascadeCb(Widget, XtPointer closure, XtPointer) {
  auto *record = static_cast<MenuCascadeRecord *>(closure);
  record->fn(record->builder, record->data);
}
