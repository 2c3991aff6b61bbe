/*
** renderkit.h
** A fake renderer client: a monospace measure, a log line for every call
** with its arguments, scriptable block-edge and page-break callbacks that
** may move the position, and a count of measure calls. Layouts are tested
** as golden call logs. Header only, so that benchmarks can use it too.
*/
#ifndef ORVEX_RENDERKIT_H
#define ORVEX_RENDERKIT_H

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "render.h"
#include "styles.h"

namespace renderkit {

// Slot bits for FakeClient::install.
constexpr unsigned kMeasure = 1u << 0, kDrawText = 1u << 1, kDrawLine = 1u << 2,
                   kDrawIcon = 1u << 3, kBlockEdge = 1u << 4, kPageBreak = 1u << 5,
                   kElementPlaced = 1u << 6, kInlineObject = 1u << 7, kMarkRegion = 1u << 8;
constexpr unsigned kAll = 0x1ff;
// The slots the browser and the printer install.
constexpr unsigned kBrowser = kMeasure | kDrawText | kDrawLine | kDrawIcon | kElementPlaced |
                              kInlineObject | kMarkRegion;
constexpr unsigned kPrinter = kMeasure | kDrawText | kDrawLine | kBlockEdge | kPageBreak |
                              kElementPlaced | kInlineObject;

inline std::string hex(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%x", static_cast<unsigned>(v));
  return b;
}

class FakeClient {
 public:
  // Every character is charWidth wide; the average estimate is estimate
  // (charWidth when 0); ascent and depth are fixed.
  int charWidth = 10;
  int estimate = 0;
  int ascent = 10;
  int depth = 3;
  // A style may measure differently: its char width, or 0 for the default.
  std::function<int(const StyleValues *)> widthOf;
  // What drawIcon answers, and what an inline object takes.
  int iconWidth = 20;
  int objectWidth = 40, objectHeight = 30;
  // Scripts: called after the call is logged; they may move the position.
  std::function<void(eid e, long offset, int *x, int *y, int *maxY, int start)> onBlockEdge;
  std::function<void(eid e, int *y, int *maxY, int section)> onPageBreak;
  std::function<void(eid e, const std::string &text)> onDrawText;
  // Measure calls are counted always and logged only when asked.
  bool logMeasure = false;
  bool logging = true;
  long measures = 0;
  long texts = 0;  // drawText calls
  std::vector<std::string> log;

  void install(RenderContext *rc, unsigned slots) {
    RenderCallbacks c;
    if (slots & kMeasure) c.measure = &FakeClient::measure;
    if (slots & kDrawText) c.drawText = &FakeClient::drawText;
    if (slots & kDrawLine) c.drawLine = &FakeClient::drawLine;
    if (slots & kDrawIcon) c.drawIcon = &FakeClient::drawIcon;
    if (slots & kBlockEdge) c.blockEdge = &FakeClient::blockEdge;
    if (slots & kPageBreak) c.pageBreak = &FakeClient::pageBreak;
    if (slots & kElementPlaced) c.elementPlaced = &FakeClient::elementPlaced;
    if (slots & kInlineObject) c.inlineObject = &FakeClient::inlineObject;
    if (slots & kMarkRegion) c.markRegion = &FakeClient::markRegion;
    rc->setCallbacks(c);
    rc->setClientData(this);
  }

  // The log as one text, a line a call.
  std::string text() const {
    std::string s;
    for (const std::string &l : log) s += l + "\n";
    return s;
  }
  // Only the lines that begin with one of the names.
  std::string only(std::initializer_list<const char *> names) const {
    std::string s;
    for (const std::string &l : log)
      for (const char *n : names)
        if (l.rfind(n, 0) == 0) {
          s += l + "\n";
          break;
        }
    return s;
  }
  void clear() {
    log.clear();
    measures = 0;
    texts = 0;
  }

  int widthFor(const StyleValues *style) const {
    int w = widthOf ? widthOf(style) : 0;
    return w > 0 ? w : charWidth;
  }

 private:
  static FakeClient *self(void *data) { return static_cast<FakeClient *>(data); }
  void add(const std::string &line) {
    if (logging) log.push_back(line);
  }
  static std::string num(long v) { return std::to_string(v); }

  static void measure(RenderContext *, void *data, const StyleValues *style, const char *text,
                      int length, int *asc, int *dep, int *width) {
    FakeClient *c = self(data);
    c->measures++;
    int cw = c->widthFor(style);
    if (!text) {
      *width = c->estimate > 0 ? c->estimate : cw;
    } else {
      *asc = c->ascent;
      *dep = c->depth;
      *width = length * cw;
    }
    if (c->logMeasure)
      c->add("measure " + (text ? "'" + std::string(text, static_cast<size_t>(length)) + "'"
                                : std::string("null")) +
             " " + num(length));
  }
  static void drawText(RenderContext *, void *data, const StyleValues *, const char *text,
                       int length, int x, int baseline, eid e, long offset, int which,
                       int flags) {
    FakeClient *c = self(data);
    c->texts++;
    std::string t(text, static_cast<size_t>(length));
    c->add("text '" + t + "' x=" + num(x) + " b=" + num(baseline) + " e=" + num(e) +
           " off=" + num(offset) + " which=" + num(which) + " fl=" + hex(flags));
    if (c->onDrawText) c->onDrawText(e, t);
  }
  static void drawLine(RenderContext *, void *data, const StyleValues *style, eid e, int zero,
                       int x1, int y1, int x2, int y2, int flags, int kind) {
    FakeClient *c = self(data);
    c->add("line " + num(kind) + " e=" + num(e) + " (" + num(x1) + "," + num(y1) + ")-(" +
           num(x2) + "," + num(y2) + ") z=" + num(zero) +
           " style=" + num(style ? style->element : 0) + " fl=" + hex(flags));
  }
  static int drawIcon(RenderContext *, void *data, const StyleValues *, eid e, int x,
                      int baseline, const char *icon, int flags) {
    FakeClient *c = self(data);
    c->add("icon '" + std::string(icon ? icon : "(null)") + "' e=" + num(e) + " x=" + num(x) +
           " b=" + num(baseline) + " fl=" + hex(flags));
    return c->iconWidth;
  }
  static void blockEdge(RenderContext *, void *data, eid e, long offset, int startX, int startY,
                        int *x, int *y, int *maxY, int start, int flags) {
    FakeClient *c = self(data);
    c->add("edge e=" + num(e) + " off=" + num(offset) + " from=" + num(startX) + "," +
           num(startY) + " at=" + num(*x) + "," + num(*y) + "," + num(*maxY) +
           " start=" + num(start) + " fl=" + hex(flags));
    if (c->onBlockEdge) c->onBlockEdge(e, offset, x, y, maxY, start);
  }
  static void pageBreak(RenderContext *, void *data, eid e, int *y, int *maxY, int section) {
    FakeClient *c = self(data);
    c->add("page e=" + num(e) + " at=" + num(*y) + "," + num(*maxY) + " section=" +
           num(section));
    if (c->onPageBreak) c->onPageBreak(e, y, maxY, section);
  }
  static void elementPlaced(RenderContext *, void *data, eid e, long offset, int *x, int *y,
                            int *maxY, int lineSpacing, int flags) {
    FakeClient *c = self(data);
    c->add("placed e=" + num(e) + " off=" + num(offset) + " at=" + num(*x) + "," + num(*y) +
           "," + num(*maxY) + " ls=" + num(lineSpacing) + " fl=" + hex(flags));
  }
  static void inlineObject(RenderContext *, void *data, const char *type, const char *rest, eid e,
                           int width, int *x, int *y, int *maxY, long offset, int flags) {
    FakeClient *c = self(data);
    c->add("object '" + std::string(type) + "' '" + std::string(rest) + "' e=" + num(e) +
           " w=" + num(width) + " at=" + num(*x) + "," + num(*y) + "," + num(*maxY) +
           " off=" + num(offset) + " fl=" + hex(flags));
    *x += c->objectWidth;
    if (*maxY < *y + c->objectHeight) *maxY = *y + c->objectHeight;
  }
  static void markRegion(RenderContext *, void *data, eid e, int x, int above, int below,
                         int kind, int ofText, int flags) {
    FakeClient *c = self(data);
    c->add("mark " + num(kind) + " e=" + num(e) + " x=" + num(x) + " " + num(above) + ".." +
           num(below) + " text=" + num(ofText) + " fl=" + hex(flags));
  }
};

}  // namespace renderkit

#endif
