/*
** render_text.cpp
** The renderer's context and callbacks, generated text, fitting text into
** a width, and the layout of a run of text into lines.
*/
#include <cstring>
#include <string>

#include "err.h"
#include "path.h"
#include "render.msg"
#include "renderP.h"

// Breaks text into lines, measures it and hands it to the drawing callback, and also supplies the
// tags and generated texts that the element layout asks for. _layoutRun copies a run into the
// context's buffer and splits verbatim text at line ends; _layoutLine then takes from _fit as much
// as the room allows, draws it and starts new lines. The current position lies behind x_, y_ and
// maxY_, which point at the caller's variables, so these and the band must be set before a run is
// laid out. A run ends without a line break, which lets the next one continue on the same line.
const char *_RENDERpseudo(int which, bool tags) {
  // Path kinds 90, 91 and 92 name the pseudo-elements of generated text.
  return PATHtemplate(tags ? 90 : which > 0 ? 91 : 92, nullptr);
}

//----- the context

RenderContext::RenderContext(BookHandle *book, eid root, Styles *styles, void *clientData)
    : book_(book), root_(root), styles_(styles), clientData_(clientData) {
  err_ = ERRnew("Render");
  text_.resize(RENDER_TEXT_SIZE);
  // A missing book or style set is reported but the object is still built; renderElement,
  // renderText and generateText test usable() before they work.
  if (!book_ || !styles_) ERRreport<8162>(err_);
}

RenderContext::~RenderContext() { ERRdestroy(err_); }

// A null book or style set keeps the present one, but the root is replaced in every case. With
// root 0 the look-ahead of centred lines stops at the end of the current text.
void RenderContext::reset(BookHandle *book, eid root, Styles *styles) {
  if (book) book_ = book;
  if (styles) styles_ = styles;
  root_ = root;
  columnTop_ = RENDER_NO_COLUMN_TOP;
  hasColumnTop_ = false;
}

// The slot decides which signature the pointer is cast back to, so fn must really have that slot's
// type. Unknown slots are ignored.
void RenderContext::setCallback(int slot, RenderFn fn) {
  switch (slot) {
    case 0: cb_.measure = reinterpret_cast<RenderMeasureFn>(fn); break;
    case 1: cb_.drawText = reinterpret_cast<RenderDrawTextFn>(fn); break;
    case 2: cb_.drawLine = reinterpret_cast<RenderDrawLineFn>(fn); break;
    case 3: cb_.drawIcon = reinterpret_cast<RenderDrawIconFn>(fn); break;
    case 4: cb_.blockEdge = reinterpret_cast<RenderBlockEdgeFn>(fn); break;
    case 5: cb_.pageBreak = reinterpret_cast<RenderPageBreakFn>(fn); break;
    case 6: cb_.elementPlaced = reinterpret_cast<RenderElementPlacedFn>(fn); break;
    case 7: cb_.inlineObject = reinterpret_cast<RenderInlineObjectFn>(fn); break;
    case 8: cb_.markRegion = reinterpret_cast<RenderMarkRegionFn>(fn); break;
    default: break;
  }
}

void RenderContext::setTagsMode(bool withAttributes) {
  // Bit 4 is cleared first, so that going from tags with attributes to plain tag names takes
  // effect.
  flags_ = (flags_ & ~4) | 2 | (withAttributes ? 4 : 0);
}

void RenderContext::clearTagsMode(void) { flags_ &= ~6; }

// With a negative n the text runs to its ending zero; otherwise exactly n characters are treated.
// Each blank is replaced one for one, so offsets into the text stay valid.
void RenderContext::blankWhitespace(char *text, long n) {
  if (!text) return;
  for (long i = 0; n < 0 ? text[i] != '\0' : i < n; i++) {
    char c = text[i];
    if (c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v') text[i] = ' ';
  }
}

// Sends x to one of the two margins. With left 0, indent 20 and right 500, x 20 gives 20, while x
// 21 gives 500 less the right indent.
void RenderContext::marginX(const StyleValues *style, int left, int right, int *x) const {
  if (!style || !x) return;
  int edge = left + style->device(STYLE_LEFT_INDENT);
  *x = *x <= edge ? edge : right - style->device(STYLE_RIGHT_INDENT);
}

// style works both ways: a style passed in serves as the element's own, and on success it is
// replaced by that of the pseudo-element. A null or empty text returns null and leaves it alone.
// Tags are built in tag_, so the next call in tags mode overwrites the text returned here.
const char *RenderContext::generateText(eid e, int which, const StyleValues **style) {
  if (!usable()) return nullptr;
  const StyleValues *own = style && *style ? *style : styles_->resolve(nullptr, book_, e);
  const char *text;
  if (tagsMode()) {
    if (which > 0) {
      if (flags_ & 4)
        ETstartTag(book_, e, tag_, RENDER_TAG_MAX + 1);
      else
        ETstartTagName(book_, e, tag_, RENDER_TAG_MAX + 1);
    } else {
      ETendTag(book_, e, tag_, RENDER_TAG_MAX + 1);
    }
    text = tag_;
  } else {
    if (!own) return nullptr;
    text = own->string(which > 0 ? STYLE_TEXT_BEFORE : STYLE_TEXT_AFTER);
  }
  if (!text || !*text) return nullptr;
  if (style) {
    const StyleValues *pseudo = styles_->resolve(_RENDERpseudo(which, tagsMode()), book_, e);
    *style = pseudo ? pseudo : own;
  }
  return text;
}

//----- measuring and fitting

int RenderContext::_measure(const StyleValues *style, const char *text, long length, int *depth) {
  int ascent = 0, down = 0, width = 0;
  // A null text asks for the average character width. An empty piece skips the callback and
  // measures 0.
  if (cb_.measure && (!text || length > 0))
    cb_.measure(this, clientData_, style, text, static_cast<int>(length), &ascent, &down, &width);
  measuredWidth_ = width;
  measuredDepth_ = down;
  if (depth) *depth = down;
  return width;
}

int RenderContext::_averageWidth(const StyleValues *style) {
  return _measure(style, nullptr, 1, nullptr);
}

// Finds how many characters fit into maxWidth. It starts from a guess based on the average width,
// then takes off or adds whole words, so a long text need not be measured from end to end. With
// force set, a first word that is too long is cut between characters.
RenderContext::Fit RenderContext::_fit(const StyleValues *style, const char *text, long length,
                                       bool force, int maxWidth, int average) {
  Fit r;
  if (length <= 0) return r;
  if (maxWidth < 1) {
    // Nothing fits; a forced line still takes one character, so that a
    // box narrower than a character shows its text one character a line.
    if (force) {
      r.count = 1;
      r.width = _measure(style, text, 1, &r.depth);
    }
    return r;
  }
  if (average < 0) average = _averageWidth(style);
  long guess = length;
  if (average > 0) {
    // The division is kept for the next line of the same width and style average: 300 wide at an
    // average of 7 gives a guess of 42 characters.
    if (average != guessAverage_ || maxWidth != guessWidth_) {
      guessAverage_ = average;
      guessWidth_ = maxWidth;
      guess_ = maxWidth / average;
    }
    guess = std::min(guess_, length);
  }
  // The forced count further down starts from this value, before it is moved to the end of a word.
  const long first = guess;
  // The guess moves to the end of a word.
  long g = guess;
  // In "one two three" a guess of 5 falls inside "two" and moves on to 7; a guess of 4 follows a
  // space and moves back to 3.
  if (g > 0 && g < length && !_RENDERbreaks(text[g - 1]) && !_RENDERbreaks(text[g])) {
    while (g < length && !_RENDERbreaks(text[g])) g++;
  } else {
    while (g > 0 && g < length && _RENDERbreaks(text[g - 1])) g--;
  }
  int depth = 0;
  int total = g > 0 ? _measure(style, text, g, &depth) : 0;
  if (g == length && total <= maxWidth) {
    r.count = g;
    r.width = total;
    r.depth = depth;
    return r;
  }
  long n = g;
  if (total > maxWidth) {
    // Words come off the end, each with the break spaces before it.
    while (n > 0 && total > maxWidth) {
      // Only the piece taken off is measured, and its width is subtracted. "one two" that is too
      // wide goes from 7 to 3, losing the word and the space before it.
      long end = n;
      while (n > 0 && !_RENDERbreaks(text[n - 1])) n--;
      while (n > 0 && _RENDERbreaks(text[n - 1])) n--;
      total = n > 0 ? total - _measure(style, text + n, end - n, nullptr) : 0;
    }
    if (n == 0) depth = 0;
  } else if (total < maxWidth) {
    // Whole words go on while they fit, each with the break spaces before it.
    while (n < length && total < maxWidth) {
      long end = n;
      while (end < length && _RENDERbreaks(text[end])) end++;
      while (end < length && !_RENDERbreaks(text[end])) end++;
      int d = 0;
      int w = _measure(style, text + n, end - n, &d);
      // The word that would overflow is left for the next line together with the spaces before it.
      if (total + w > maxWidth) break;
      total += w;
      depth = std::max(depth, d);
      n = end;
    }
  }
  if (n == 0 && force) {
    // No whole word fits: characters are counted from the first guess.
    long c = std::max(0L, std::min(first, length));
    int w = c > 0 ? _measure(style, text, c, &depth) : 0;
    if (w < maxWidth) {
      while (w < maxWidth && c < length) w = _measure(style, text, ++c, &depth);
    } else {
      while (w > maxWidth && c > 1) w = _measure(style, text, --c, &depth);
    }
    // Counting upwards stops at the first width that reaches the limit, which may be one character
    // too many. An exact fit is kept.
    if (w > maxWidth && c > 1) w = _measure(style, text, --c, &depth);
    if (c < 1) w = _measure(style, text, c = 1, &depth);
    n = c;
    total = w;
  }
  r.count = n;
  r.width = n > 0 ? total : 0;
  r.depth = n > 0 ? depth : 0;
  return r;
}

//----- laying out a run of text

const char *RenderContext::_copyText(const char *text, long length) {
  // The buffer grows when needed and does not shrink. The copy has no ending zero, so its length
  // must travel with it.
  if (static_cast<size_t>(length) > text_.size()) text_.resize(static_cast<size_t>(length));
  if (length > 0) std::memmove(text_.data(), text, static_cast<size_t>(length));
  return text_.data();
}

bool RenderContext::_visibleLine(int lineBottom, int flags) const {
  if (flags & RENDER_ALL) return true;
  // A line that only partly enters the band at its top is drawn too, because its lower edge is
  // what counts.
  return lineBottom >= top_ && (!_below(*y_) || columnMode_);
}

void RenderContext::_lineBreak(int left, eid e, long offset, bool column, int flags) {
  *x_ = left;
  // The callback may move the position, for instance to another page, so callers must read y again
  // after this.
  if (!column && cb_.blockEdge)
    cb_.blockEdge(this, clientData_, e, offset, 0, 0, x_, y_, maxY_, 1, _flags(flags));
}

int RenderContext::_lookAhead(eid e, int which, const char *rest, long restLength,
                              const StyleValues *style, int room) {
  // The width of what follows the piece on the same line: the rest of this
  // text, then the texts of the nodes that follow, until a break.
  int total = 0;
  if (restLength > 0 && room > 0) {
    Fit f = _fit(style, rest, restLength, false, room, -1);
    total += f.width;
    room -= f.width;
    // If the rest does not fit, the line ends within this text and nothing after it can share the
    // line.
    if (f.count < restLength) return total;
  }
  if (room <= 0 || !root_) return total;
  // For a text after the element the walk starts at leaving it, so that its children, which are
  // already laid out, are not counted again.
  ElementWalker *w = ETgenNew(book_, root_, e, which < 0 ? ET_LEAVE : ET_ENTER, 1, 1);
  if (!w) return total;
  eid n;
  int state;
  std::string copy;
  while (room > 0 && ETgenNext(w, &n, &state)) {
    // The element's own text is already in the width passed by the caller.
    if (n == e && state == ET_ENTER) continue;
    const StyleValues *s = styles_->resolve(nullptr, book_, n);
    if (!s) continue;
    if (state == ET_LEAVE) {
      if (_RENDERlineAfter(s)) break;
      eid parent = s->column() ? ETparent(book_, n) : 0;
      const StyleValues *ps = parent ? styles_->resolve(nullptr, book_, parent) : nullptr;
      if (ps && ps->column()) break;
      continue;
    }
    if (_RENDERlineBefore(s)) break;
    if (s->code(STYLE_HIDE) != 'o') continue;
    // What the layout itself will draw: generated text only for the nodes
    // that get it (a text node copies its parent's text before but does
    // not show it), else the node's own text.
    const StyleValues *ts = s;
    const int type = ETtype(book_, n);
    const bool generates = tagsMode() ? (type & ET_ELEMENT) != 0 : !(type & ET_TEXT_BIT);
    const char *t = generates ? generateText(n, 1, &ts) : nullptr;
    if (!t) {
      ts = s;
      t = (type & ET_TEXT_BIT) ? ETtext(book_, n) : nullptr;
    }
    if (!t || !*t) continue;
    // Blanking needs a copy, since the text may belong to the book or to a style.
    copy = t;
    if (ts->code(STYLE_JUSTIFICATION) != 'v') blankWhitespace(copy.data(), -1);
    long length = static_cast<long>(copy.size());
    Fit f = _fit(ts, copy.data(), length, false, room, -1);
    // This first word would go to the next line, so it ends the current one.
    if (f.count == 0) break;
    total += f.width;
    room -= f.width;
    if (f.count < length) break;
  }
  ETgenDestroy(w);
  return total;
}

// Returns the offset of the first character not laid out. It falls short of the end when the band
// is full or when nothing fits twice in a row.
long RenderContext::_layoutLine(const StyleValues *style, const char *text, long length,
                                bool force, int left, int right, eid e, long offset, int which,
                                int flags, bool verbatim) {
  const int ls = style->device(STYLE_LINE_SPACING);
  const int voff = style->device(STYLE_VERTICAL_OFFSET);
  const char just = style->code(STYLE_JUSTIFICATION);
  const bool column = style->column();
  int average = -1;
  int empty = 0;
  long pos = 0;
  while (pos < length) {
    if (_below(*y_) && !(flags & RENDER_ALL) && !columnMode_) break;
    // At the left edge at least one character is taken, which guarantees progress. Further right,
    // a word that does not fit may wait for the next line.
    bool atLeft = *x_ <= left;
    int room = right - *x_;
    if (average < 0 && room >= 1) average = _averageWidth(style);
    Fit f = _fit(style, text + pos, length - pos, force || atLeft, room, average);
    if (f.count == 0) {
      // The first empty fit starts a new line. A second in a row would repeat without end, so it
      // is reported and the run stops.
      if (++empty >= 2) {
        ERRreport<2340>(err_, e, offset + pos);
        break;
      }
    } else {
      empty = 0;
      // Only the piece that opens a line is shifted, and its look-ahead counts what will follow
      // it. With 500 of room and a total of 200, 'c' moves x by 150 and 'r' by 300.
      if ((just == 'c' || just == 'r') && atLeft) {
        int width = f.width + _lookAhead(e, which, text + pos + f.count, length - pos - f.count,
                                         style, room - f.width);
        int spare = right - *x_ - width;
        if (spare > 0) *x_ += just == 'c' ? spare / 2 : spare;
      }
      *maxY_ = std::max(*maxY_, *y_ + ls + f.depth);
      if (cb_.drawText && _visibleLine(*y_ + ls + f.depth, flags)) {
        // The look-ahead has measured other pieces since, so the values for this one are put back
        // before the callback runs.
        measuredWidth_ = f.width;
        measuredDepth_ = f.depth;
        cb_.drawText(this, clientData_, style, text + pos, static_cast<int>(f.count), *x_,
                     *y_ - voff + ls, e, offset + pos, which, _flags(flags));
      }
      *x_ += f.width;
      pos += f.count;
      placed_ = true;
    }
    if (pos >= length) break;
    if (!verbatim) {
      // Blanks that are all that is left of the text end it on this line:
      // breaking for them would only make an empty line.
      long p = pos;
      while (p < length && _RENDERbreaks(text[p])) p++;
      if (p == length) {
        pos = length;
        break;
      }
    }
    *y_ += ls;
    // The next line starts with a word, and the offset given to the line break already counts the
    // skipped spaces. Verbatim text keeps them.
    if (!verbatim)
      while (pos < length && _RENDERbreaks(text[pos])) pos++;
    _lineBreak(left, e, offset + pos, column, flags);
  }
  return offset + pos;
}

long RenderContext::_layoutRun(const StyleValues *style, const char *text, long length,
                               bool force, int left, int right, eid e, long offset, int which,
                               int flags) {
  if (!text || !style) return offset;
  // A negative length means that the text ends at its zero, as renderText passes it.
  if (length < 0) length = static_cast<long>(std::strlen(text));
  // The text is laid out from the context's own copy: the look-ahead of
  // centred lines reads other nodes' texts through the shared buffers.
  char *t = const_cast<char *>(_copyText(text, length));
  const bool verbatim = style->code(STYLE_JUSTIFICATION) == 'v';
  if (!verbatim) {
    blankWhitespace(t, length);
    return _layoutLine(style, t, length, force, left, right, e, offset, which, flags, false);
  }
  // Verbatim: every newline or return ends a line (so CR LF makes two).
  const int ls = style->device(STYLE_LINE_SPACING);
  long start = 0;
  // The loop goes one past the end so that the last line is laid out without a newline: "ab\ncd"
  // lays "ab" at i 2 and "cd" at i 5.
  for (long i = 0; i <= length; i++) {
    if (i < length && t[i] != '\n' && t[i] != '\r') continue;
    // The move to a new line happens when the next piece begins, not at the newline itself. The
    // first piece therefore continues the current line, and a text ending in a newline still
    // leaves x at the start of a fresh one.
    if (start > 0) {
      if (_below(*y_) && !(flags & RENDER_ALL) && !columnMode_) return offset + start;
      *y_ += ls;
      _lineBreak(left, e, offset + start, style->column(), flags);
    }
    long reached = _layoutLine(style, t + start, i - start, force, left, right, e, offset + start,
                               which, flags, true);
    // The piece stopped short, so the lines after it must not be laid out; the caller gets the
    // offset that was reached.
    if (reached < offset + i) return reached;
    start = i + 1;
  }
  return offset + length;
}

// Lays out a text in a given style without the element phases: no icons, rules or children, just
// the indents, the new lines and spaces, and the run itself.
void RenderContext::renderText(const StyleValues *style, eid e, const char *text, int left,
                               int right, int top, int bottom, int *x, int *y, int *maxY,
                               int flags) {
  if (!usable() || !style || !text || !x || !y || !maxY) return;
  top_ = top;
  bottom_ = bottom;
  x_ = x;
  y_ = y;
  maxY_ = maxY;
  textOffset_ = 0;
  left += style->device(STYLE_LEFT_INDENT);
  right -= style->device(STYLE_RIGHT_INDENT);
  // Here a width sets the right edge even beyond the given margin, unlike in _layout, where it can
  // only narrow the box.
  if (style->device(STYLE_WIDTH) > 0) right = left + style->device(STYLE_WIDTH);
  left_ = left;
  right_ = right;
  // The new line starts below everything placed so far, and a negative space counts as 0.
  if (_RENDERlineBefore(style)) {
    *y = std::max(*y, *maxY) + std::max(0, style->device(STYLE_SPACE_BEFORE));
    *x = left;
  }
  _layoutRun(style, text, -1, false, left, right, e, 0, 0, flags);
  if (_RENDERlineAfter(style)) {
    *y = std::max(*y, *maxY) + std::max(0, style->device(STYLE_SPACE_AFTER));
    *x = left;
  }
}
