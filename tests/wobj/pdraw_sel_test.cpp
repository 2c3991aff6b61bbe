/*
** pdraw_sel_test.cpp
** The drawing context on a window: PRIMARY and CLIPBOARD as another
** client (xclip) reads them, their loss, the window background set without
** an expose, exposures, and the colormap installed for the window manager.
*/
#include "pdrawkit.h"

#include <X11/Xatom.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "pcolors.h"

namespace {

using pdrawkit::colour;
using pdrawkit::PdrawTest;

// What the conversion functions saw and give.
struct Served {
  // What convert() hands out for STRING.
  std::string text;
  // One entry for each call of convert(), refused targets included, in step with which.
  std::vector<std::string> targets;
  std::vector<int> which;
  // Filled by lose() only, so it stays empty as long as no loss is reported.
  std::vector<int> lost;
};

bool convert(Pdraw *, void *closure, const char *target, char **value, unsigned long *length,
             int which) {
  Served *s = static_cast<Served *>(closure);
  s->targets.push_back(target);
  s->which.push_back(which);
  // The request has already been recorded, so a test can tell a refused target from one that never
  // got here.
  if (std::strcmp(target, "STRING") != 0) return false;
  *value = XtMalloc(static_cast<Cardinal>(s->text.size()));
  // The length is given separately, so no terminating zero is copied.
  std::memcpy(*value, s->text.data(), s->text.size());
  *length = s->text.size();
  return true;
}

void lose(Pdraw *, void *closure, int which) { static_cast<Served *>(closure)->lost.push_back(which); }

class PdrawWindow : public PdrawTest {
 protected:
  // Runs xclip with the arguments while the application serves its
  // requests; its standard output.
  std::string xclip(const std::vector<std::string> &args) {
    std::string out = tmp.file("xclip.out");
    // xclip has to be a process of its own: it waits for answers that this process gives from its
    // event loop, so a blocking call here would leave both waiting.
    pid_t pid = fork();
    if (pid == 0) {
      int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      // The pointers refer to the strings in args, which stay alive until execvp replaces the
      // process.
      std::vector<char *> argv{const_cast<char *>("xclip")};
      for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      execvp("xclip", argv.data());
      // Reached only if execvp fails. _exit leaves without running the exit handlers and stdio
      // flushes inherited from the test process.
      _exit(127);
    }
    int status = -1;
    // waitpid returns 0 while xclip is still running, so the loop goes on serving requests. If the
    // time runs out, status is still -1, which WIFEXITED does not take for a normal exit, and the
    // check below fails.
    kit::pumpUntil(pg->context, [&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000);
    EXPECT_TRUE(WIFEXITED(status)) << "xclip did not finish";
    return kit::readFile(out);
  }
  ::Window owner(const char *selection) {
    // Asked on the driver connection, so this is the owner the server knows and not what the
    // toolkit believes.
    return XGetSelectionOwner(driver->display(), XInternAtom(driver->display(), selection, False));
  }
};

TEST_F(PdrawWindow, PrimaryAndClipboardAreServedEachWithItsOwnConversion) {
  WObj *obj = canvas();
  Pdraw draw(pg.get(), obj, nullptr);
  Served primary{"the primary text"}, clipboard{"on the clipboard"};
  ASSERT_TRUE(draw.ownSelection(0, 0, convert, lose, &primary));
  ASSERT_TRUE(draw.ownSelection(1, CurrentTime, convert, lose, &clipboard));
  EXPECT_EQ(owner("PRIMARY"), XtWindow(area));
  EXPECT_EQ(owner("CLIPBOARD"), XtWindow(area));
  void *record = nullptr;
  XtVaGetValues(area, XmNuserData, &record, nullptr);
  // While a selection is owned, the widget's user data points to the record of the drawing
  // context; disownSelection() clears both.
  EXPECT_EQ(record, draw.selection);

  EXPECT_EQ(xclip({"-o", "-selection", "primary", "-t", "TARGETS"}), "COMPOUND_TEXT\nSTRING\n");
  EXPECT_EQ(xclip({"-o", "-selection", "clipboard", "-t", "TARGETS"}), "COMPOUND_TEXT\nSTRING\n");
  EXPECT_EQ(xclip({"-o", "-selection", "primary", "-t", "STRING"}), "the primary text");
  EXPECT_EQ(xclip({"-o", "-selection", "clipboard", "-t", "STRING"}), "on the clipboard");
  // A target the conversion refuses gives nothing.
  EXPECT_EQ(xclip({"-o", "-selection", "clipboard", "-t", "TEXT"}), "");
  // The TARGETS requests above left no entry here: that list is answered without calling the
  // conversion.
  EXPECT_EQ(primary.targets, std::vector<std::string>{"STRING"});
  EXPECT_EQ(primary.which, std::vector<int>{0});
  EXPECT_EQ(clipboard.targets, (std::vector<std::string>{"STRING", "TEXT"}));
  EXPECT_EQ(clipboard.which, (std::vector<int>{1, 1}));

  // Another client takes PRIMARY: only PRIMARY is lost.
  XSetSelectionOwner(driver->display(), XA_PRIMARY, driver->root(), CurrentTime);
  driver->sync();
  EXPECT_TRUE(kit::pumpUntil(pg->context, [&] { return !primary.lost.empty(); }));
  EXPECT_EQ(primary.lost, std::vector<int>{0});
  EXPECT_TRUE(clipboard.lost.empty());
  EXPECT_EQ(xclip({"-o", "-selection", "clipboard", "-t", "STRING"}), "on the clipboard");

  // Giving a selection up by choice is not a loss: the owner is gone, but lose() is not called for
  // the clipboard.
  draw.disownSelection();
  kit::pumpIdle(pg->context);
  EXPECT_EQ(owner("CLIPBOARD"), 0u);
  EXPECT_EQ(draw.selection, nullptr);
  XtVaGetValues(area, XmNuserData, &record, nullptr);
  EXPECT_EQ(record, nullptr);
  EXPECT_TRUE(clipboard.lost.empty());
}

TEST_F(PdrawWindow, OtherSelectionsAndTargetsOwnNothing) {
  WObj *obj = canvas();
  Served s{"x"};
  {
    Pdraw draw(pg.get(), obj, nullptr);
    // A selection number other than 0 and 1 is accepted, yet neither PRIMARY nor CLIPBOARD gets an
    // owner.
    EXPECT_TRUE(draw.ownSelection(2, 0, convert, lose, &s));
    EXPECT_EQ(owner("PRIMARY"), 0u);
    EXPECT_EQ(owner("CLIPBOARD"), 0u);
    Pdraw offscreen(pg.get(), 4, 4, pg->depth, nullptr);
    // An off-screen target has no widget to own a selection with, so the call fails.
    EXPECT_FALSE(offscreen.ownSelection(0, 0, convert, lose, &s));
    EXPECT_EQ(owner("PRIMARY"), 0u);
    // Owned as the last step of the block, so that the destructor of draw, and nothing else, has
    // to release it.
    ASSERT_TRUE(draw.ownSelection(0, 0, convert, lose, &s));
  }
  // Destroying the drawing context gives the selection up.
  kit::pumpIdle(pg->context);
  EXPECT_EQ(owner("PRIMARY"), 0u);
  EXPECT_TRUE(s.lost.empty());
}

//----- exposures and the window background

TEST_F(PdrawWindow, WindowBackgroundChangesWithoutAnExpose) {
  WObj *obj = canvas(60, 40);
  Pdraw draw(pg.get(), obj, nullptr);
  int exposes = 0;
  XtAddEventHandler(area, ExposureMask, False,
                    [](Widget, XtPointer c, XEvent *e, Boolean *) {
                      if (e->type == Expose) ++*static_cast<int *>(c);
                    },
                    &exposes);
  kit::pumpIdle(pg->context);
  // Exposures from mapping the window have been pumped by now and must not count.
  exposes = 0;
  // Setting the resource plainly repaints the window.
  XtVaSetValues(area, XtNbackground, static_cast<Pixel>(0x00FF00), nullptr);
  kit::pumpIdle(pg->context);
  // The control for the check below: an ordinary change of the background does cause an expose, so
  // the handler works and a count of 0 means something.
  EXPECT_GT(exposes, 0);
  exposes = 0;
  Pcolor red = colour(0xFF0000);
  draw.setWindowBackground(&red);
  kit::pumpIdle(pg->context);
  EXPECT_EQ(exposes, 0);
  Pixel now = 0;
  XtVaGetValues(area, XtNbackground, &now, nullptr);
  EXPECT_EQ(now, 0xFF0000u);
  XWindowAttributes a;
  XGetWindowAttributes(pg->display, XtWindow(area), &a);
  // Exposures must still be selected after the silent change, or later ones would be missed. The
  // mask is that of the asking connection, so the application's own display is used.
  EXPECT_NE(a.your_event_mask & ExposureMask, 0);
  // The background of the GC follows the widget's when none is given.
  draw.setBackground(nullptr);
  XGCValues v;
  XGetGCValues(pg->display, draw.gc, GCBackground, &v);
  EXPECT_EQ(v.background, 0xFF0000u);
  // A null colour leaves the background as it is.
  draw.setWindowBackground(nullptr);
  XtVaGetValues(area, XtNbackground, &now, nullptr);
  EXPECT_EQ(now, 0xFF0000u);

  // Clearing paints the new background, without an expose.
  draw.clearArea(0, 0, 10, 0);
  kit::pumpIdle(pg->context);
  // A height of 0 reaches to the bottom edge, so the last row of the 40, y 39, is cleared too.
  EXPECT_EQ(pixel(XtWindow(area), 5, 39), 0xFF0000u);
  EXPECT_EQ(exposes, 0);
}

TEST_F(PdrawWindow, SyntheticExposeCoversToTheEdge) {
  WObj *obj = canvas(60, 40);
  Pdraw draw(pg.get(), obj, nullptr);
  std::vector<XExposeEvent> seen;
  XtAddEventHandler(area, ExposureMask, False,
                    [](Widget, XtPointer c, XEvent *e, Boolean *) {
                      if (e->type == Expose) static_cast<std::vector<XExposeEvent> *>(c)->push_back(e->xexpose);
                    },
                    &seen);
  kit::pumpIdle(pg->context);
  seen.clear();
  draw.exposeArea(10, 5, 0, 20, false);
  kit::pumpIdle(pg->context);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].x, 10);
  EXPECT_EQ(seen[0].y, 5);
  // A width of 0 means up to the right edge: 60 - 10 = 50.
  EXPECT_EQ(seen[0].width, 50);
  EXPECT_EQ(seen[0].height, 20);
  EXPECT_EQ(seen[0].count, 0);
  EXPECT_TRUE(seen[0].send_event);
  seen.clear();
  draw.exposeAll(true);
  kit::pumpIdle(pg->context);
  ASSERT_FALSE(seen.empty());
  // With true the exposures come from the server itself, so send_event is not set as it was for
  // the synthetic one.
  EXPECT_FALSE(seen[0].send_event);
}

//----- colormaps

class PdrawDepth8 : public PdrawWindow {
 protected:
  int depth() const override { return 8; }
};

TEST_F(PdrawDepth8, PrivateColormapIsInstalledForTheWindowManager) {
  WObj *obj = canvas(40, 20);
  Pcolors colors(pg.get());
  // The order matters: a colour looked up between preparing and using the private colormap is
  // tracked, and its pixel keeps its colour there. The private map has to be current before
  // setColormap() takes it over.
  colors.preparePrivateColormap(nullptr);
  Pcolor *c = colors.lookup("#203040");
  colors.usePrivateColormap();
  Pdraw draw(pg.get(), obj, nullptr);
  draw.setColormap(&colors);
  EXPECT_EQ(draw.colormap, colors.privateMap);
  draw.installColormap();
  // The driver connection asks next, and it sees the property and the colormap only after the
  // server has handled the application's requests.
  XSync(pg->display, False);
  Display *d = driver->display();
  ::Window *windows = nullptr;
  int count = 0;
  ASSERT_TRUE(XGetWMColormapWindows(d, XtWindow(canvasShell), &windows, &count));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(windows[0], XtWindow(canvasShell));
  XFree(windows);
  XWindowAttributes a;
  XGetWindowAttributes(d, XtWindow(canvasShell), &a);
  EXPECT_EQ(a.colormap, colors.privateMap);
  // Pixels handed out before keep their colour there.
  XColor cell{};
  cell.pixel = c->pixel;
  XQueryColor(d, colors.privateMap, &cell);
  EXPECT_EQ(cell.red >> 8, 0x20);
  EXPECT_EQ(cell.green >> 8, 0x30);
  EXPECT_EQ(cell.blue >> 8, 0x40);
  // Colours of RGB values come from the manager, or from this colormap.
  EXPECT_EQ(draw.allocColor(&colors, 0x20, 0x30, 0x40), colors.lookupRgb(0x20, 0x30, 0x40)->pixel);
  // This context was given no manager, so its colour is allocated in the default colormap and is
  // looked up there.
  Pdraw plain(pg.get(), obj, nullptr);
  unsigned long p = plain.allocColor(nullptr, 0x11, 0x22, 0x33);
  ASSERT_NE(p, 0u);
  cell.pixel = p;
  XQueryColor(d, DefaultColormap(d, DefaultScreen(d)), &cell);
  EXPECT_EQ(cell.green >> 8, 0x22);
}

}  // namespace
