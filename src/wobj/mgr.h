/*
** mgr.h
** Managers: the window objects around Motif container widgets.
**
** Mgr is their base. MgrCanvas is a drawing area that turns X events into
** CanvasEvent records for five callback slots; MgrScrolledWindow holds the
** canvas of every document pane and reports what the user asks of its
** scroll bars, while the pane alone decides the scroll position. The rest
** are the building blocks of the application windows: forms and form
** dialogs, button bars, radio boxes and row-columns, a main window that
** grows its menu bar and button bar when first asked, frames, a selection
** box, a menu bar, and a paned window laid out here on a bulletin board,
** with sashes dragged as XOR lines.
**
** Every manager is made inside its parent's container widget (without one
** it is made without a widget, and every operation then does nothing),
** announced to the parent and deleted with its widget; the destructor of a
** manager destroys its widget. The scrolled window's canvas is the
** exception: its scrolled window deletes it.
**
** The arithmetic (event translation, scroll-bar values, the scroll copies,
** the paned layout and the sash limits) is in display-free functions at
** the end of this header.
*/
#ifndef ORVEX_MGR_H
#define ORVEX_MGR_H

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

#include "win.h"

struct ILIST;

/* A callback of a manager or control; a null function is not called. */
struct CallbackSlot {
  void (*fn)();
  void *closure;
};

class Mgr : public WObj {
 public:
  explicit Mgr(Pg *app) : WObj(app) {}
  /* Disarms deletion with the widget and destroys the widget. */
  ~Mgr() override;

  void setBorderWidth(int pixels);
  /* "menuHelpWidget" := the child's widget. */
  void setHelpWidget(WObj *child);
  /* Unmanages and manages again when managed, so the parent lays it out anew. */
  void remanage();
  bool isManaged();
  /* The keyboard focus to the widget within its nearest shell. */
  void takeFocus();

  int32_t reserved = 0;

 protected:
  /* The widget in which a child of parent is made: its container, else its
  ** widget; null when it has neither (or there is no parent). */
  static Widget parentOf(WObj *parent) { return parent ? parent->parentWidget() : nullptr; }
  /* The construction rule's last steps: bind, then announce to the parent. */
  void bind(WObj *parent, Widget w);
  /* The widget of a child being announced to parent (its container first
  ** when preferContainer). A child that announces itself before it binds
  ** its widget has none yet: it is then parent's newest child. */
  static Widget announced(WObj *child, Widget parent, bool preferContainer);
};

//----- the drawing canvas

enum {
  CANVAS_RESIZE = 0,
  CANVAS_EXPOSE = 1,
  CANVAS_BUTTON = 2,
  CANVAS_MOTION = 3,
  CANVAS_DOUBLE = 4,  // a kind only: double clicks go to the button slot
  CANVAS_KEY = 5
};

/* Slots of MgrCanvas, by callback kind. */
enum { CANVAS_SLOT_RESIZE, CANVAS_SLOT_EXPOSE, CANVAS_SLOT_BUTTON, CANVAS_SLOT_MOTION, CANVAS_SLOT_KEY };

/* Modifier bits of a canvas event (not X's masks). */
enum { CANVAS_MOD_CONTROL = 1 << 0, CANVAS_MOD_SHIFT = 1 << 1 };

/* One translated event; lives only during the callback. */
struct CanvasEvent {
  int32_t kind;       // 0 resize, 1 expose, 2 button, 3 motion, 4 double click, 5 key
  int32_t x, y;       // pointer position; area origin (expose); 0 (resize)
  int32_t width, height;
  int32_t count;      // expose: further exposures the X event announced
  int32_t code;       // button 1 press, -1 release, 0 drag; double 0; motion 1; key navigation or -1
  int32_t buttons;    // bit n: button n
  int32_t modifiers;  // CANVAS_MOD_*
  uint32_t time;      // server time
  const char *text;   // key with code -1: what the key typed (at most one character), else null
};

class MgrCanvas;
typedef void (*CanvasFn)(MgrCanvas *canvas, void *closure, CanvasEvent *event);

class MgrCanvas : public Mgr {
 public:
  MgrCanvas(const char *name, Pg *app, WObj *parent);
  /* Empties the slots and unhooks every source. */
  ~MgrCanvas() override;

  void setResizable(bool on);
  /* Stores slot kind (0..4) and hooks its source on first use. */
  void setCallback(int kind, CanvasFn fn, void *closure);
  void removeCallback(int kind);
  void setBackgroundByName(const char *colour);
  /* 0 when none of the event's buttons is still held; else the pointer's
  ** position and the Shift and Control state go into the event, and 1. */
  int pollPointer(CanvasEvent *event);

  CallbackSlot slots[5];

 private:
  void hook(int kind);
  void unhook(int kind);
  void deliver(int slot, CanvasEvent *event);
  void translateInput(XEvent *event);
  void translateExpose(XEvent *event);
  void paintBorder(bool focused);
  void queryPosition(CanvasEvent *event);
  static void resizeCb(Widget, XtPointer, XtPointer);
  static void exposeCb(Widget, XtPointer, XtPointer);
  static void inputCb(Widget, XtPointer, XtPointer);
  static void graphicsExposeEh(Widget, XtPointer, XEvent *, Boolean *);
  static void buttonMotionEh(Widget, XtPointer, XEvent *, Boolean *);
  static void motionEh(Widget, XtPointer, XEvent *, Boolean *);
  static void focusEh(Widget, XtPointer, XEvent *, Boolean *);
  bool hooked_[5] = {};
  bool inputHooked_ = false;
  char keyText_[2] = {};
};

//----- the scrolled window

enum {
  SCROLL_HORIZONTAL = 1,  // construction flags
  SCROLL_VERTICAL = 2,
  SCROLL_AUTOMATIC = 4,
  SCROLL_CONTINUOUS = 8
};

/* Scroll actions reported to slot 1. */
enum {
  SCROLL_ABSOLUTE = 0,
  SCROLL_PAGE_BACK = 1,
  SCROLL_PAGE_FORWARD = 2,
  SCROLL_LINE_BACK = 3,
  SCROLL_LINE_FORWARD = 4,
  SCROLL_DRAG = 5
};

class MgrScrolledWindow;
/* orientation 1 horizontal, 2 vertical. */
typedef void (*ScrollFn)(MgrScrolledWindow *window, void *closure, int orientation, int action,
                         int value);

class MgrScrolledWindow : public Mgr {
 public:
  MgrScrolledWindow(const char *name, Pg *app, WObj *parent, int flags);
  /* Without widgets, for panes that build their own. */
  explicit MgrScrolledWindow(Pg *app);
  /* Deletes the drawing canvas. */
  ~MgrScrolledWindow() override;

  void childAdded(WObj *child) override;

  /* Slot 1 receives the scroll actions; slot 0 is kept for the pane. */
  void setCallback(int index, ScrollFn fn, void *closure);
  /* bit 0 of bar: horizontal, else vertical; -1 keeps a value. */
  void setScrollValues(int bar, int value, int sliderSize, int maximum, int increment);
  void getScrollValues(int *hValue, int *vValue, int *hSlider, int *vSlider);
  int getScrollValue(int bar);
  void showScrollBar(int bar);
  void hideScrollBar(int bar);
  void removeScrollBars();
  void pageUp();
  void pageDown();
  void lineUp();
  void lineDown();
  void pageLeft();
  void pageRight();
  void lineLeft();
  void lineRight();

  /* Made on first use; name null: this window's name up to its first "_",
  ** then "_draw". */
  MgrCanvas *getDrawCanvas(const char *name);
  /* Moves the contents of the width x height area by (dx, dy) and clears
  ** what was uncovered, without exposures. */
  void scrollCanvas(int dx, int dy, int width, int height);
  void setCanvasCallback(int kind, CanvasFn fn, void *closure);
  void removeCanvasCallback(int kind);
  void setCanvasBackground(const char *colour);
  void setCanvasSize(int width, int height);
  void showBusyCursor();
  void clearCursor();
  void setCursor(const char *name);
  int pollCanvasPointer(CanvasEvent *event);
  void getCanvasGeometry(MgrCanvas **canvas, int *x, int *y, int *width, int *height);

  CallbackSlot slots[2];
  Widget hbar;
  Widget vbar;
  Widget workArea;  // kept null
  /* The last value the pane applied to each bar: a bar proposes, the pane
  ** accepts, and a proposal it did not accept is undone. */
  int acceptedH;
  int acceptedV;
  MgrCanvas *canvas;

 private:
  Widget makeBar(Widget sw, const char *name, bool vertical, int flags);
  void report(int orientation, int action, int value);
  static void barCb(Widget, XtPointer, XtPointer);
};

//----- the other managers

class MgrForm : public Mgr {
 public:
  MgrForm(const char *name, Pg *app, WObj *parent);
  void setSpacing(int n);
  void setResizable(WObj *child, bool on);
  void setTraversalOn(bool on);
  /* An offset < 0 keeps the current offset. */
  void attachTop(WObj *child, int offset);
  void attachBottom(WObj *child, int offset);
  void attachLeft(WObj *child, int offset);
  void attachRight(WObj *child, int offset);
  void attachTopTo(WObj *child, WObj *sibling, int offset);
  void attachBottomTo(WObj *child, WObj *sibling, int offset);
  void attachLeftTo(WObj *child, WObj *sibling, int offset);
  void attachRightTo(WObj *child, WObj *sibling, int offset);

 protected:
  explicit MgrForm(Pg *app) : Mgr(app) {}

 private:
  void attach(WObj *child, WObj *sibling, int edge, int offset);
};

class MgrDialog : public MgrForm {
 public:
  /* parent may be null: the dialog is then made on the application shell. */
  MgrDialog(const char *name, Pg *app, WObj *parent, bool modal);
  void setTitle(const char *text);
};

class MgrButtonBar : public Mgr {
 public:
  MgrButtonBar(const char *name, Pg *app, WObj *parent);
  void setSpacing(int n);
};

/* Orientation arguments: 2 vertical, anything else horizontal. */
class MgrRadioBox : public Mgr {
 public:
  MgrRadioBox(const char *name, Pg *app, WObj *parent, int orientation);
  void setSpacing(int n);
};

class MgrRowColumn : public Mgr {
 public:
  MgrRowColumn(const char *name, Pg *app, WObj *parent, int orientation);
  void setSpacing(int n);
  void setPackColumns(bool on);
};

class MgrMenuBar : public Mgr {
 public:
  MgrMenuBar(const char *name, Pg *app, WObj *parent);
  void setSpacing(int n);
};

class MgrMainWindow : public Mgr {
 public:
  /* location 1: the button bar above the work area, else below. */
  MgrMainWindow(const char *name, Pg *app, WObj *parent, int location);
  /* The last added child becomes the work area. */
  void childAdded(WObj *child) override;
  /* "menubar", made and managed on first use. */
  MgrMenuBar *getMenuBar();
  /* "buttonbar", made and managed on first use as the command window. */
  MgrButtonBar *getButtonBar();

  MgrButtonBar *buttonBar;
  MgrMenuBar *menuBar;
  Widget workArea;

 private:
  void setAreas();
  bool making_ = false;
};

class MgrFrame : public Mgr {
 public:
  MgrFrame(const char *name, Pg *app, WObj *parent);
  /* Attaches the child's four edges to the frame. */
  void childAdded(WObj *child) override;
};

class MgrSelectionBox;
/* Slot 0: OK (isOk 1) and Cancel (0) with the selection text. */
typedef void (*SelectionDoneFn)(MgrSelectionBox *box, void *closure, const char *text, int isOk);
/* Slot 1: an item browsed, with its text and 1-based position. */
typedef void (*SelectionBrowseFn)(MgrSelectionBox *box, void *closure, const char *text,
                                  int position);

class MgrSelectionBox : public Mgr {
 public:
  /* parent may be null: the box is then made on the application shell. */
  MgrSelectionBox(const char *name, Pg *app, WObj *parent);
  ~MgrSelectionBox() override;
  void setCallback(int index, void (*fn)(), void *closure);
  void setDoneCallback(SelectionDoneFn fn, void *closure) {
    setCallback(0, reinterpret_cast<void (*)()>(fn), closure);
  }
  void setBrowseCallback(SelectionBrowseFn fn, void *closure) {
    setCallback(1, reinterpret_cast<void (*)()>(fn), closure);
  }
  /* The item names of the list; null empties it. */
  void setItems(ILIST *items);
  /* Selects item n (1-based) and calls slot 1. */
  void selectPosition(int n);
  void setTopPosition(int n);
  void showTextEntry();
  void hideTextEntry();
  void setListLabel(const char *text);
  void setListLabelById(int n);
  void setSelectionLabel(const char *text);
  void setSelectionLabelById(int n);
  void setText(const char *text);
  void setButtonLabel(bool isOk, const char *text);
  void setButtonLabelById(bool isOk, int n);
  void setVisibleItemCount(int n);

  CallbackSlot slots[2];

 private:
  void setLabel(const char *resource, const char *text);
  const char *convert(void *xmString);
  static void doneCb(Widget, XtPointer, XtPointer);
  static void browseCb(Widget, XtPointer, XtPointer);
  char *text_ = nullptr;
};

/* One child of the paned window, in the order added; sizes along the axis. */
struct PaneRecord {
  Widget widget;    // null once the child is destroyed
  int minimum;      // 50 at first; <= 0: none
  int maximum;      // -1 at first; <= 0: none
};

enum { PANED_HORIZONTAL = 1, PANED_VERTICAL = 2 };

class MgrPanedWindow : public Mgr {
 public:
  /* orientation 1: panes side by side; 2: stacked. */
  MgrPanedWindow(const char *name, Pg *app, WObj *parent, int orientation);
  ~MgrPanedWindow() override;
  void childAdded(WObj *child) override;
  void setPaneMinimum(WObj *child, int size);
  void setPaneMaximum(WObj *child, int size);
  void setOrientation(int orientation);

  std::vector<PaneRecord> panes;
  int orientation;
  int paneCount() const { return static_cast<int>(panes.size()); }

 private:
  PaneRecord *record(WObj *child);
  void layout(Widget mapped);
  void drawSashes();
  void drag(int pressAlong);
  void clear();
  static void boardEh(Widget, XtPointer, XEvent *, Boolean *);
  static void paneEh(Widget, XtPointer, XEvent *, Boolean *);
  static void paneDestroyed(Widget, XtPointer, XtPointer);
  int boardAlong_ = -1, boardAcross_ = -1;
};

//----- display-free arithmetic

/* Navigation code of a keysym (arrows, Prior, Next, Home, End and their
** function-key twins); -1 for every other key. */
int MGRnavigationCode(KeySym sym);
/* Modifier bits of an X state: Control bit 0, Shift bit 1. */
int MGRmodifiers(unsigned state);
/* Button mask of a press or release (button > 0) or of a motion event
** (button 0, state the buttons held); 0 for motion with no button held,
** which reaches no callback. Without multiMouse every mask is 10. */
int MGRbuttonMask(bool multiMouse, unsigned button, unsigned state);

/* The process-wide double-click clock: 250 ms, unsigned 32-bit server time,
** and no double click before a first press was seen. */
class MgrClickClock {
 public:
  static constexpr uint32_t kDoubleClickMs = 250;
  /* True when this press came less than 250 ms after the previous one;
  ** remembers its time either way. */
  bool press(uint32_t time);

 private:
  bool seen_ = false;
  uint32_t last_ = 0;
};

/* Grows the expose area of event to the bounding box with another area. */
void MGRmergeArea(CanvasEvent *event, int x, int y, int width, int height);

/* Scroll action of a scroll-bar callback reason; -1 for other reasons. */
int MGRscrollAction(int reason);

/* What setScrollValues gives a bar: maximum, slider and value that the
** bar takes together (maximum >= 1, 1 <= slider <= maximum, 0 <= value <=
** maximum - slider); accepted tells whether the asked value was taken. */
struct MgrBarValues {
  int maximum, slider, value;
  bool accepted;
};
MgrBarValues MGRbarValues(int curValue, int curSlider, int curMaximum, int value, int sliderSize,
                          int maximum);
/* The value a bar of that slider and maximum can show nearest to value. */
int MGRclampBarValue(int value, int slider, int maximum);

/* The copies and clears of scrollCanvas, in order: a copy has a source and
** a destination, a clear only a rectangle. A distance as large as the
** area along its axis clears the whole area and copies nothing. */
struct MgrScrollStep {
  bool copy;
  int x, y, width, height;  // source of a copy; rectangle of a clear
  int toX, toY;             // destination of a copy
};
std::vector<MgrScrollStep> MGRscrollSteps(int dx, int dy, int width, int height);

/* One pane as the layout sees it, along and across the axis. */
struct MgrPane {
  bool managed;
  int along;        // size along the axis
  int margin;       // the pane's own margin along the axis
  int across;       // size across (set by the layout)
  int position;     // start along the axis (set by the layout)
  int offset;       // start across the axis (set by the layout)
  int minimum, maximum;
};
struct MgrBoard {
  int along, marginAlong;
  int across, marginAcross;
};
/* The layout: mapped is the index of a pane just mapped, or -1. */
void MGRpaneLayout(const MgrBoard &board, std::vector<MgrPane> &panes, int mapped);
/* The sash at coordinate c along the axis: the panes before and after it
** and the limits of the movement; false (nothing to drag) inside a pane or
** with no pane on one side. */
struct MgrSash {
  int before, after;
  int lower, upper;
};
bool MGRfindSash(const std::vector<MgrPane> &panes, int c, MgrSash *sash);
/* The middle of each gap between managed panes that follow each other. */
std::vector<int> MGRsashLines(const std::vector<MgrPane> &panes);

#endif
