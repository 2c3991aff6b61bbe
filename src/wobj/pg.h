/*
** pg.h
** The application shell: the one object of the process that owns the X
** connection.
**
** It opens (or adopts) the display and the X Toolkit application context,
** makes the unmapped application shell that every window is parented to,
** extends the application-defaults search path and the server's font path
** with the X directory, measures the screen and catches X errors. It then
** serves the window objects: preferences in "$HOME/.Xzop", root-window
** properties and cut buffer 0, event pumps, the busy cursor and the bell,
** work procedures, user-interface texts by message number, cached named
** bitmaps and cursors, the splash window and the help request of a widget.
**
** Every other object of the window layer and above holds a pointer to it
** and reads its public fields directly. Failures are results; what is worth
** telling is reported through the "Pg" error module.
*/
#ifndef ORVEX_PG_H
#define ORVEX_PG_H

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstdint>

struct ErrObject;
struct HashTable;
struct StringPool;

/* A named bitmap; owned by the application shell's cache. */
struct PgBitmap {
  Pixmap bitmap;       // 1-bit pixmap as read from the file
  Pixmap pixmap;       // the bitmap itself, or its first copy at the screen depth in colour
  Pixmap insensitive;  // stippled copy a label control makes; 0 until then
  XImage *image;       // made by a user of the bitmap; null until then
  int16_t width;
  int16_t height;
};

/* A named cursor; owned by the application shell's cache. */
struct PgCursor {
  Cursor cursor;
};

/* Help hook: (hook data, application name, widget path) -> result. */
typedef int (*PgHelpHook)(void *data, const char *appName, const char *widgetPath);

class Pg {
 public:
  /* Opens the display from the command line (the toolkit removes its own
  ** options from argc/argv) under a context of its own. xDir, when given,
  ** is the X directory: its defaults/<locale> directory goes in front of
  ** the user's application-defaults search path, its fonts directory onto
  ** the server's font path; it is not kept. When the display cannot be
  ** opened, 8120 is reported and the process exits with status 1. */
  Pg(const char *appName, const char *appClass, const char *xDir, int *argc, char **argv,
     bool synchronize);
  /* Adopts a display and context; nothing is added to the search paths, no
  ** error handler is installed and the context stays the caller's. A null
  ** display ends the process with status 1. */
  Pg(const char *appName, const char *appClass, Display *display, XtAppContext context);
  /* Saves the preferences, frees the caches, and destroys the context when
  ** this object made it (which closes the display). */
  ~Pg();
  Pg(const Pg &) = delete;
  Pg &operator=(const Pg &) = delete;

  void setDataRoot(const char *dir);

  //----- events
  /* Runs the toolkit main loop; does not come back. */
  void mainLoop();
  void processEvent();
  /* Syncs, then dispatches everything queued without waiting. */
  void processPendingEvents();
  void flush();
  void bell(int volume, int count);
  /* The watch cursor on the root window; no nesting count. */
  void busyOn();
  void busyOff();
  XtWorkProcId addWorkProc(XtWorkProc proc, XtPointer closure);
  void removeWorkProc(XtWorkProcId id);
  Time lastEventTime();
  int bitsPerPixel();

  //----- root-window properties (type STRING, format 8) and cut buffer 0
  void deleteProperty(const char *name);
  void setProperty(const char *name, const char *bytes, int length);
  void appendProperty(const char *name, const char *bytes, int length);
  /* At most 65536 bytes from offset 0, not deleted; *data is X memory
  ** (XFree). False when the request fails or nothing comes back. */
  bool getProperty(const char *name, unsigned char **data, unsigned long *count);
  void storeCutBuffer(const char *bytes, int length);

  //----- texts, bitmaps, cursors, splash
  /* The message file's text of number. With cache, the text is pooled and
  ** later calls (with or without cache) give the same pointer; without, a
  ** text not cached lives until the next look-up. */
  const char *stringById(int number, bool cache);
  /* Named bitmap from path (when it names a file) or the bitmaps or icons
  ** directory of the data root. Colours (either non-zero) give a display
  ** pixmap at the screen depth, made once. False (6150) when missing. */
  bool bitmap(const char *name, const char *path, PgBitmap **out, unsigned long foreground,
              unsigned long background);
  /* Named cursor, replaced by the preference "<name>Cursor" when set: a
  ** cursor-font glyph or a bitmap. */
  bool cursor(const char *name, PgCursor **out);
  /* The splash bitmap centred on the screen with "#number date" under it;
  ** for seconds > 0 kept up that long while events are dispatched, else
  ** kept until endSplash. */
  void showSplash(long number, int seconds);
  void endSplash();

  //----- preferences
  /* Copies the value of key (cut to size - 1 characters) into buffer;
  ** null when the key is set neither in the preference file nor in the
  ** application resources. */
  char *getResource(const char *key, char *buffer, int size);
  /* TRUE 1, FALSE 0 (any case), else atoi; missing 0. */
  int getResourceInt(const char *key, int *out);
  /* Every fifth call saves the file. */
  void setResource(const char *key, const char *value);
  void setResourceInt(const char *key, int value);
  /* Writes this instance's settings over the file as it is now (the old
  ** file kept as ".Xzop.old"); 1, or 0 when the file cannot be written. */
  int saveResources();

  //----- help
  void setHelpHook(PgHelpHook fn, void *data);
  void addHelpCallback(Widget w);
  static void requestHelp(Widget w, XtPointer closure, XtPointer callData);

  ErrObject *err;
  char *appName;
  char *appClass;
  char *dataRoot;
  Display *display;
  XtAppContext context;
  Window root;
  Widget shell;
  int screenWidth;
  int screenHeight;
  int screen;
  int depth;
  double fontPixelsPerPoint;
  double screenPixelsPerPoint;
  PgHelpHook helpHook;
  void *helpData;
  GC gc;
  StringPool *uiPool;
  HashTable *uiCache;
  StringPool *bitmaps;
  StringPool *cursors;
  XrmDatabase prefs;    // the file as last read, with this instance's settings over it
  XrmDatabase changes;  // this instance's settings since the last save
  int ownsContext;

 private:
  void construct(bool own, const char *name, const char *className, const char *xDir, int *argc,
                 char **argv, bool synchronize);
  void loadPreferences();
};

/* Font pixels per point for a server of the given vendor release: from
** release 5000 on the screen value; below, the mean height of 10-point
** times and helvetica over ten, 1.0 when neither loads. */
double PGfontPixelsPerPoint(Display *display, int vendorRelease, double screenValue);
/* Appends dir (made absolute) to the server's font path unless an entry
** names the same directory; 1 when added, 0 when already there, -1 on
** failure. */
int PGaddFontDir(Pg *pg, const char *dir);

#endif
