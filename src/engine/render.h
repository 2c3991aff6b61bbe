/*
** render.h
** The element renderer: lays out the elements of a book as lines of text
** in a box, by their resolved styles, and measures and draws through the
** functions its client installs.
**
** The renderer knows nothing of fonts or windows. Its clients (the browser
** pane, the table-of-contents pane and the printer) each install the
** callbacks they serve in the nine slots of RenderCallbacks; a slot left
** null is skipped, and which slots are installed changes the layout: an
** inline object is laid out only through slot 7, and x moves past an icon
** only through slot 3. Every callback receives the context and the client
** data word first.
**
** Positions and sizes are device units (the second halves of the numeric
** style values) and grow downwards. The visible band runs from top to
** bottom: a line is drawn when its lower edge reaches the top of the band
** and its top is not below the bottom. The caller owns x, y and maximum y
** and may carry them from one element to the next.
**
** An element is laid out in phases, which a client may resume at:
**   1 start (block edge, page break, line break, rule above, space before)
**   2 block edge at the text offset   3 element placed
**   4 text before (start tag)   5 own text   6 inline object   7 icon
**   8 children   9 text after (end tag), page break, line break, space after
**   14 column separators, then 10 left rule, 11 right rule,
**   12 rule between siblings, 13 rule below and the closing block edge.
** Text nodes run only the phases that lay out their text (1's block edge,
** 2, 3 and 5, and the closing block edge): breaks, spacing, rules, icons
** and inline objects belong to the element, so that an unstyled text node,
** which copies its parent's values, does not repeat them.
**
** Reports go through the renderer's error module "Render".
*/
#ifndef ORVEX_RENDER_H
#define ORVEX_RENDER_H

#include <cstdint>
#include <vector>

#include "et.h"

class RenderContext;
class Styles;
struct ErrObject;
struct StyleValues;

//----- client callbacks (context and client data first)

/* Slot 0: with a text, its ascent, depth (below the baseline) and width in
** the style's font; with a null text and length 1, a positive estimate of
** one character's width. The three words are zeroed before the call. */
typedef void (*RenderMeasureFn)(RenderContext *rc, void *data, const StyleValues *style,
                                const char *text, int length, int *ascent, int *depth, int *width);
/* Slot 1: one piece of a line at (x, baseline); which is 1 for text before,
** 0 for the element's own text, -1 for text after. */
typedef void (*RenderDrawTextFn)(RenderContext *rc, void *data, const StyleValues *style,
                                 const char *text, int length, int x, int baseline, eid e,
                                 long offset, int which, int flags);
/* Slot 2: a rule from (x1, y1) to (x2, y2); kind is one of RENDER_LINE_*. */
typedef void (*RenderDrawLineFn)(RenderContext *rc, void *data, const StyleValues *style, eid e,
                                 int zero, int x1, int y1, int x2, int y2, int flags, int kind);
/* Slot 3: the element's icon at (x, baseline); returns its width. Called
** with RENDER_MEASURING in flags when the line lies outside the band: the
** client then only tells the width. */
typedef int (*RenderDrawIconFn)(RenderContext *rc, void *data, const StyleValues *style, eid e,
                                int x, int baseline, const char *icon, int flags);
/* Slot 4: an element's start (offset -1, start 1), a line break within a
** text (its offset, start 1), or an element's end when its lines ran past
** the bottom (offset -1, start 0). The client may move x, y and maximum y;
** the layout goes on from what it leaves. */
typedef void (*RenderBlockEdgeFn)(RenderContext *rc, void *data, eid e, long offset, int startX,
                                  int startY, int *x, int *y, int *maxY, int start, int flags);
/* Slot 5: a page break (section 0) or section break (section 1) before or
** after an element; x becomes 0 afterwards. */
typedef void (*RenderPageBreakFn)(RenderContext *rc, void *data, eid e, int *y, int *maxY,
                                  int section);
/* Slot 6: the element begins at this position. */
typedef void (*RenderElementPlacedFn)(RenderContext *rc, void *data, eid e, long offset, int *x,
                                      int *y, int *maxY, int lineSpacing, int flags);
/* Slot 7: lays out (with RENDER_MEASURING only measures) an inline object
** of the type word and the rest of the inline value, advancing x, y and
** maximum y; offset is 0 for a measuring call. */
typedef void (*RenderInlineObjectFn)(RenderContext *rc, void *data, const char *type,
                                     const char *rest, eid e, int width, int *x, int *y,
                                     int *maxY, long offset, int flags);
/* Slot 8: vertical space of an element (kind RENDER_MARK_SPACE_BEFORE or
** RENDER_MARK_SPACE_AFTER) from yAbove to yBelow; ofText is 1 for the space
** of its text before. */
typedef void (*RenderMarkRegionFn)(RenderContext *rc, void *data, eid e, int x, int yAbove,
                                   int yBelow, int kind, int ofText, int flags);

/* The nine slots; null slots are skipped. */
struct RenderCallbacks {
  RenderMeasureFn measure = nullptr;               // 0
  RenderDrawTextFn drawText = nullptr;             // 1
  RenderDrawLineFn drawLine = nullptr;             // 2
  RenderDrawIconFn drawIcon = nullptr;             // 3
  RenderBlockEdgeFn blockEdge = nullptr;           // 4
  RenderPageBreakFn pageBreak = nullptr;           // 5
  RenderElementPlacedFn elementPlaced = nullptr;   // 6
  RenderInlineObjectFn inlineObject = nullptr;     // 7
  RenderMarkRegionFn markRegion = nullptr;         // 8
};
constexpr int RENDER_SLOTS = 9;

/* Any callback, for RenderContext::setCallback by slot number; convert
** with renderFn. */
typedef void (*RenderFn)(void);
template <class F> inline RenderFn renderFn(F fn) { return reinterpret_cast<RenderFn>(fn); }

//----- flags of renderElement, passed on to every callback

constexpr int RENDER_MEASURING = 0x4;    // a measuring call (equations, icons outside the band)
constexpr int RENDER_ALL = 0x8;          // lay out and draw everything, ignoring the bottom
constexpr int RENDER_NO_CHILDREN = 0x10; // leave out the children
constexpr int RENDER_END_ONLY = 0x20;    // only the end of the element (phases 9 on)
constexpr int RENDER_RESUME = 0x40;      // resume at phase 2
constexpr int RENDER_TAG_TEXT = 0x80;    // the text is tag markup
constexpr int RENDER_NO_AFTER = 0x100;   // no break or spacing after the element
constexpr int RENDER_COLUMN = 0x800;     // column mode (set by the renderer)
constexpr int RENDER_PAST = 0x1000;      // the bottom has been passed (set by the renderer)
/* The flags children are laid out with. */
constexpr int RENDER_CHILD_FLAGS = 0x1e0d;

/* Kinds of drawLine. */
constexpr int RENDER_LINE_ABOVE = 1;
constexpr int RENDER_LINE_SEPARATOR = 8;
constexpr int RENDER_LINE_LEFT = 10;
constexpr int RENDER_LINE_RIGHT = 11;
constexpr int RENDER_LINE_BETWEEN = 12;
constexpr int RENDER_LINE_BELOW = 13;
/* Kinds of markRegion. */
constexpr int RENDER_MARK_SPACE_BEFORE = 2;
constexpr int RENDER_MARK_SPACE_AFTER = 14;

/* Size of the context's text buffer at creation. */
constexpr int RENDER_TEXT_SIZE = 2048;
/* The column top of a context that has begun no group of columns. */
constexpr int RENDER_NO_COLUMN_TOP = 65535;

class RenderContext {
 public:
  /* A renderer for the subtree of root. Without book or stylesheet 8162 is
  ** reported and the context stays unusable: it lays out nothing. Made with
  ** new, or placed in the caller's memory with placement new. */
  RenderContext(BookHandle *book, eid root, Styles *styles, void *clientData);
  ~RenderContext();
  RenderContext(const RenderContext &) = delete;
  RenderContext &operator=(const RenderContext &) = delete;

  bool usable() const { return book_ && styles_; }
  /* A null book or stylesheet keeps the old one; the column top is
  ** forgotten. */
  void reset(BookHandle *book, eid root, Styles *styles);
  /* Installs fn in slot 0..8 (converted back to the slot's type); other
  ** slot numbers are ignored. */
  void setCallback(int slot, RenderFn fn);
  /* Installs all nine slots at once. */
  void setCallbacks(const RenderCallbacks &callbacks) { cb_ = callbacks; }
  const RenderCallbacks &callbacks() const { return cb_; }
  void setClientData(void *data) { clientData_ = data; }
  void *clientData() const { return clientData_; }

  /* Tags mode: start and end tags (with their attributes when asked) in the
  ** style "#tags" instead of the generated texts. */
  void setTagsMode(bool withAttributes);
  void clearTagsMode(void);
  bool tagsMode() const { return (flags_ & 2) != 0; }
  /* Every element laid out from now on returns at once, until the next
  ** renderElement. */
  void abort(void) { flags_ |= 1; }
  bool stopped() const { return (flags_ & 1) != 0; }

  /* Lays out element e and its children into the box from left to right,
  ** drawing what meets the band from top to bottom, from the given phase
  ** (0: the whole element; see the file comment) and text offset; advances
  ** x, y and maximum y. The result is the last element whose layout began
  ** at or above the bottom, or 0. */
  eid renderElement(eid e, long textOffset, int top, int bottom, int left, int right, int flags,
                    int *x, int *y, int *maxY, int phase);
  /* Lays out text as the content of an element of that style: the box is
  ** narrowed by the style's indents and always to left + width when a width
  ** is set; breaks and spaces before and after are made. */
  void renderText(const StyleValues *style, eid e, const char *text, int left, int right, int top,
                  int bottom, int *x, int *y, int *maxY, int flags);
  /* The generated text before (which 1) or after (-1) element e: the start
  ** or end tag in tags mode (at most 64 characters), else the style's
  ** text-before or text-after value; null when empty. *style gives the
  ** element's style (resolved when null) and receives the style of the
  ** generated text ("#tags", "#text-before" or "#text-after") when there is
  ** one. The text lives until the next call or the next cache flush. */
  const char *generateText(eid e, int which, const StyleValues **style);
  /* x becomes left plus the left indent when it is at or before that, else
  ** right minus the right indent. */
  void marginX(const StyleValues *style, int left, int right, int *x) const;
  /* Turns newline, return, tab, form feed and vertical tab into blanks, in
  ** place; n characters, or up to the terminator for -1. */
  static void blankWhitespace(char *text, long n);

  //----- what the clients may read during a callback
  BookHandle *book() const { return book_; }
  eid root() const { return root_; }
  Styles *styles() const { return styles_; }
  int top() const { return top_; }
  int bottom() const { return bottom_; }
  int left() const { return left_; }
  int right() const { return right_; }
  long textOffset() const { return textOffset_; }
  /* The width and depth of the piece being drawn (or of the last measure). */
  int measuredWidth() const { return measuredWidth_; }
  int measuredDepth() const { return measuredDepth_; }
  /* RENDER_NO_COLUMN_TOP until a group of columns begins. */
  int columnTop() const { return hasColumnTop_ ? columnTop_ : RENDER_NO_COLUMN_TOP; }
  bool columnMode() const { return columnMode_; }
  bool placed() const { return placed_; }
  ErrObject *err() const { return err_; }

 private:
  struct Fit {
    long count = 0;
    int width = 0;
    int depth = 0;
  };
  struct Frame;

  // text layout (render_text.cpp)
  int _measure(const StyleValues *style, const char *text, long length, int *depth);
  int _averageWidth(const StyleValues *style);
  Fit _fit(const StyleValues *style, const char *text, long length, bool force, int maxWidth,
           int average);
  long _layoutRun(const StyleValues *style, const char *text, long length, bool force, int left,
                  int right, eid e, long offset, int which, int flags);
  long _layoutLine(const StyleValues *style, const char *text, long length, bool force, int left,
                   int right, eid e, long offset, int which, int flags, bool verbatim);
  int _lookAhead(eid e, int which, const char *rest, long restLength, const StyleValues *style,
                 int room);
  void _lineBreak(int left, eid e, long offset, bool column, int flags);
  const char *_copyText(const char *text, long length);
  bool _visibleLine(int lineBottom, int flags) const;

  // element layout (render_element.cpp)
  eid _layout(eid e, long offset, int flags, int phase, bool given);
  bool _below(int y) const { return y > bottom_; }
  void _generated(Frame &f, int which, long offset, bool resumedHere);
  int _flags(int flags) const;

  BookHandle *book_ = nullptr;
  eid root_ = 0;
  Styles *styles_ = nullptr;
  RenderCallbacks cb_;
  void *clientData_ = nullptr;
  ErrObject *err_ = nullptr;
  int flags_ = 0;  // 1 stop, 2 tags mode, 4 tags with attributes
  std::vector<char> text_;  // the text being laid out
  char tag_[72] = {};       // generated tags
  long textOffset_ = 0;
  int top_ = 0, bottom_ = 0, left_ = 0, right_ = 0;
  int *x_ = nullptr, *y_ = nullptr, *maxY_ = nullptr;
  int columnTop_ = RENDER_NO_COLUMN_TOP;
  bool hasColumnTop_ = false;
  int measuredWidth_ = 0, measuredDepth_ = 0;
  bool placed_ = false;
  bool columnMode_ = false;
  // The guess of the last fit: character width and maximum width.
  int guessAverage_ = 0, guessWidth_ = 0;
  long guess_ = 0;
};

#endif
