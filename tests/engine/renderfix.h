/*
** renderfix.h
** What the renderer tests share: a writer-made book and a sheet, a
** renderer on them with the fake client installed, and layout calls with
** the position carried between them.
*/
#ifndef ORVEX_RENDERFIX_H
#define ORVEX_RENDERFIX_H

#include <memory>
#include <string>

#include "render.h"
#include "renderkit.h"
#include "styleskit.h"

namespace renderfix {

struct Pos {
  int x = 0, y = 0, maxY = 0;
  std::string str() const {
    return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(maxY);
  }
};

class RenderTest : public styleskit::StylesTest {
 protected:
  // Opens the book, loads the sheet text and makes the renderer on the
  // book's root with the fake client in the given slots.
  void make(bookkit::Book &b, const std::string &styles, unsigned slots = renderkit::kAll) {
    h = open(b);
    ASSERT_NE(h, nullptr);
    st = sheet(styles);
    ASSERT_NE(st, nullptr);
    rc = std::make_unique<RenderContext>(h, ETroot(h), st, nullptr);
    fc.install(rc.get(), slots);
  }
  // Lays out e in the box 0..right and the band top..bottom.
  eid run(eid e, int flags = 0, int phase = 0, long offset = 0) {
    return rc->renderElement(e, offset, top, bottom, left, right, flags, &p.x, &p.y, &p.maxY,
                             phase);
  }
  StyleValues *style(eid e) { return st->resolve(nullptr, h, e); }

  BookHandle *h = nullptr;
  Styles *st = nullptr;
  std::unique_ptr<RenderContext> rc;
  renderkit::FakeClient fc;
  Pos p;
  int top = 0, bottom = 1000, left = 0, right = 100;
};

}  // namespace renderfix

#endif
