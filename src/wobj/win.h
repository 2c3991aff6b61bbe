/*
** win.h
** Window objects: WObj, the small object bound to one widget that every
** manager, control, menu, pane and window derives from, and WObjShell,
** the base of the top-level windows.
**
** A window object is made inside its parent's container widget (the
** parent's widget when it has no container; without either the object is
** made without a widget), calls the parent's childAdded, then setWidget,
** which arms its deletion with the widget: destroying the widget deletes
** the object exactly once. Shells disarm that; their owners delete them.
** Every operation on an object without a widget does nothing.
*/
#ifndef ORVEX_WIN_H
#define ORVEX_WIN_H

#include <X11/Intrinsic.h>

#include <cstdint>

#include "err.h"
#include "pg.h"

class WObj {
 public:
  explicit WObj(Pg *app);
  WObj(Pg *app, Widget widget);
  /* Removes the destroy-callback registration; the widget stays (derived
  ** classes destroy theirs). */
  virtual ~WObj();
  WObj(const WObj &) = delete;
  WObj &operator=(const WObj &) = delete;

  /* Called by every child's constructor once the child's widget exists. */
  virtual void childAdded(WObj *child);
  /* Each pointer may be null; the default stores 0. */
  virtual void getSizeHints(int *minWidth, int *minHeight, int *maxWidth, int *maxHeight);
  virtual bool setActive(bool active);

  void setWidget(Widget w);
  void setContainer(Widget w);
  /* Never more than one registration, however often it is called. */
  void setDeleteWithWidget(bool on);
  /* The widget's destroy callback: deletes the object. */
  static void destroyCallback(Widget w, XtPointer closure, XtPointer callData);
  /* Where children of this object are made: the container, else the widget. */
  Widget parentWidget() const { return container ? container : widget; }

  void move(int x, int y);
  /* A value <= 0 leaves that dimension alone. */
  void setSize(int width, int height);
  /* The server's geometry once the widget has a window, else its resources. */
  void getGeometry(int *x, int *y, int *width, int *height);
  void manage();
  void unmanage();
  void raise();
  void lower();
  /* A named cursor of the application shell; null undefines it. */
  void setCursor(const char *name);
  void busyOn();
  void busyOff();

  /* One-call dialogs on the widget (the application shell without one);
  ** they go away when the user presses OK. Error and numbered texts are
  ** decorated: upper-case first letter, final ".". */
  void showMessage(const char *text);
  void showError(const char *text);
  /* Message (or error) n of the message (error) file formatted with args;
  ** a text whose conversions do not take the arguments' types is shown
  ** as the file's text for a missing number. */
  template <class... A> void showMessageNumber(int n, A... args) {
    showNumbered(false, n, errcheck::Signature<std::tuple<errcheck::promote_t<A>...>>::text,
                 args...);
  }
  template <class... A> void showErrorNumber(int n, A... args) {
    showNumbered(true, n, errcheck::Signature<std::tuple<errcheck::promote_t<A>...>>::text,
                 args...);
  }

  Pg *app;
  Widget widget;
  Widget container;

 private:
  void showNumbered(bool error, int n, const char *signature, ...);
};

/* Close function of a shell: called with its closure. */
typedef void (*WObjCloseFn)(void *closure);

/* Style flags of WObjShell. */
enum {
  WOBJ_SHELL_TOPLEVEL = 0x01,  // application-level shell of class topLevelShell (else wmShell)
  WOBJ_SHELL_TRANSIENT = 0x02,
  WOBJ_SHELL_POPUP_GRAB = 0x20,  // transient pop-up with a non-exclusive grab
  WOBJ_SHELL_POPUP = 0x40        // transient pop-up without grab
};

class WObjShell : public WObj {
 public:
  /* parent may be null (or have neither container nor widget): then a new
  ** application-level shell on the display. className is not used. */
  WObjShell(Pg *app, const char *name, const char *className, const char *title, int flags,
            WObj *parent);
  /* Removes the event handlers and destroys the shell with its children. */
  ~WObjShell() override;

  void childAdded(WObj *child) override;
  virtual void mapped();
  virtual void unmapped();

  /* Applied at the first show; values <= 0 are left unset. */
  void setSizes(int width, int height, int minWidth, int minHeight, int maxWidth, int maxHeight);
  void show();
  /* Withdraws the window (pop-ups are popped down); it comes back where it was. */
  void hide();
  void iconify();
  void setTitle(const char *text);
  void setCloseCallback(WObjCloseFn fn, void *closure);
  void setCloseOnFocusOut(bool on);
  void setSaveUnder(bool on);
  void setAllowShellResize(bool on);
  void setIconBitmap(const char *name);
  void addGrab();
  void removeGrab();

  bool isPopup() const { return (flags & (WOBJ_SHELL_POPUP_GRAB | WOBJ_SHELL_POPUP)) != 0; }

  WObjCloseFn closeFn;
  void *closeClosure;
  Atom deleteAtom;
  int32_t flags;
  int16_t width, height, minWidth, minHeight, maxWidth, maxHeight;
  Widget shell;

 private:
  void realize();
  static void shellEvent(Widget w, XtPointer closure, XEvent *event, Boolean *more);
  static void focusEvent(Widget w, XtPointer closure, XEvent *event, Boolean *more);
  bool focusHandler_ = false;
};

#endif
