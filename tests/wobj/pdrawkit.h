/*
** pdrawkit.h
** The fixture of the drawing tests: the application shell, a mapped
** drawing area as window target, and pixels read back as pictures of
** characters ('#' black, '.' white, 'r' red, '?' any other colour).
*/
#ifndef ORVEX_TESTS_PDRAWKIT_H
#define ORVEX_TESTS_PDRAWKIT_H

#include "wobjkit.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xutil.h>
#include <Xm/DrawingA.h>

#include <string>
#include <vector>

#include "pcolors.h"
#include "pdraw.h"
#include "win.h"

namespace pdrawkit {

class PdrawTest : public wobjkit::PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    if (HasFatalFailure()) return;
    makePg(xDir());
  }
  void TearDown() override {
    if (canvasShell) XtDestroyWidget(canvasShell);
    canvasShell = nullptr;
    PgTest::TearDown();
  }
  virtual const char *xDir() { return nullptr; }

  // A mapped top-level window holding a drawing area of width x height in
  // the given background; its window object dies with the widget.
  WObj *canvas(int width = 120, int height = 80, unsigned long background = ~0ul) {
    if (background == ~0ul) background = WhitePixel(pg->display, pg->screen);
    canvasShell = XtVaAppCreateShell("canvas", "Orvex", topLevelShellWidgetClass, pg->display,
                                     XtNx, 10, XtNy, 10, nullptr);
    area = XtVaCreateManagedWidget("area", xmDrawingAreaWidgetClass, canvasShell, XtNwidth,
                                   static_cast<Dimension>(width), XtNheight,
                                   static_cast<Dimension>(height), XtNbackground,
                                   static_cast<Pixel>(background), XmNmarginWidth, 0,
                                   XmNmarginHeight, 0, nullptr);
    XtRealizeWidget(canvasShell);
    XtMapWidget(canvasShell);
    EXPECT_TRUE(kit::pumpUntil(pg->context, [&] { return kit::isViewable(area); }));
    kit::pumpIdle(pg->context);
    return new WObj(pg.get(), area);
  }

  // The pixels of (x, y, w, h) of a drawable, one text a row.
  std::vector<std::string> picture(Drawable d, int x, int y, int w, int h) {
    XSync(pg->display, False);
    std::vector<std::string> rows;
    Display *dpy = driver->display();
    XImage *image = XGetImage(dpy, d, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                              AllPlanes, ZPixmap);
    if (!image) return rows;
    unsigned long black = BlackPixel(dpy, DefaultScreen(dpy)), white = WhitePixel(dpy, DefaultScreen(dpy));
    for (int r = 0; r < h; ++r) {
      std::string row;
      for (int c = 0; c < w; ++c) {
        unsigned long p = XGetPixel(image, c, r);
        if (image->depth == 1) row += p ? '.' : '#';  // on this screen black is 0
        else row += p == black ? '#' : p == white ? '.' : p == 0xFF0000 ? 'r' : '?';
      }
      rows.push_back(row);
    }
    XDestroyImage(image);
    return rows;
  }
  unsigned long pixel(Drawable d, int x, int y) {
    XSync(pg->display, False);
    return kit::pixelAt(driver->display(), d, x, y);
  }
  // The smallest box around the black pixels: x1, y1, x2, y2 (all -1 for none).
  std::vector<int> inkBox(Drawable d, int w, int h) {
    std::vector<std::string> rows = picture(d, 0, 0, w, h);
    int x1 = -1, y1 = -1, x2 = -1, y2 = -1;
    for (int y = 0; y < static_cast<int>(rows.size()); ++y)
      for (int x = 0; x < static_cast<int>(rows[y].size()); ++x)
        if (rows[y][x] == '#') {
          if (x1 < 0 || x < x1) x1 = x;
          if (y1 < 0 || y < y1) y1 = y;
          if (x > x2) x2 = x;
          if (y > y2) y2 = y;
        }
    return {x1, y1, x2, y2};
  }

  Widget canvasShell = nullptr;
  Widget area = nullptr;
};

// A colour handle of a raw pixel.
inline Pcolor colour(unsigned long pixel) {
  Pcolor c{};
  c.pixel = static_cast<uint32_t>(pixel);
  return c;
}

}  // namespace pdrawkit

#endif
