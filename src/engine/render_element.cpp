/*
** render_element.cpp
** Element layout: the phases of an element, breaks and spacing, rules,
** icons, inline objects, columns and their separators, hiding, and
** resuming an element at a phase and a text offset.
*/
#include <cstring>
#include <string>

#include "renderP.h"

namespace {

// The phases in the order they run: the separators come before the rules.
constexpr int kOrder[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 10, 11, 12, 13};

// Turns a phase number into its place in kOrder, so that phases compare by when they run and not
// by number. Phase 14 has rank 9 and phase 10 has rank 10, so a start at 14 runs 14, 10, 11, 12
// and 13, while a start at 10 leaves 14 out.
int _rank(int phase) {
  for (int i = 0; i < static_cast<int>(sizeof kOrder / sizeof kOrder[0]); i++)
    if (kOrder[i] == phase) return i;
  // A number that is not in the list gives -1, on which _layout returns 0 before it runs a phase.
  return -1;
}

// The zero test has to come first: strchr also finds the ending zero of the list, so an unset code
// would match every list.
bool _has(char code, const char *letters) { return code && std::strchr(letters, code) != nullptr; }

}  // namespace

/* What one element's layout keeps from phase to phase. */
struct RenderContext::Frame {
  eid e = 0;
  const StyleValues *style = nullptr;
  const StyleValues *parentStyle = nullptr;
  bool text = false;     // a text node: only its text phases run
  bool column = false;   // a column element
  // Phase 13 puts such an element's y back to yEntry and its x at the right edge.
  bool ownColumn = false;  // a column element whose parent is not one
  int flags = 0;
  int left = 0, right = 0;
  bool lineBefore = false, lineAfter = false;
  // xEntry and yEntry hold the position before the first phase. yAfterBreak is read again in phase
  // 1, after a page break or new line but before the space before. The closing block edge is given
  // xEntry and yAfterBreak.
  int xEntry = 0, yEntry = 0, yAfterBreak = 0;
  int top = 0, bottom = 0;
};

// The column bit is taken from columnMode_ at the moment of each callback, because the mode can
// change between phases and inside children.
int RenderContext::_flags(int flags) const {
  return (flags & ~RENDER_COLUMN) | (columnMode_ ? RENDER_COLUMN : 0);
}

// Entry point for one element and its subtree. x, y and maxY are kept as pointers, so the phases,
// the children and the callbacks all move the caller's own values. The result is the last element
// found to start, or to finish its own text, above the bottom of the band, or 0 if there was none.
eid RenderContext::renderElement(eid e, long textOffset, int top, int bottom, int left, int right,
                                 int flags, int *x, int *y, int *maxY, int phase) {
  // While this bit is set _layout returns 0 at once, so one left from before would suppress this
  // whole call.
  flags_ &= ~1;
  if (!usable() || !x || !y || !maxY) return 0;
  textOffset_ = textOffset;
  top_ = top;
  bottom_ = bottom;
  left_ = left;
  right_ = right;
  x_ = x;
  y_ = y;
  maxY_ = maxY;
  // Both removed bits are the layout's own state: the column bit follows columnMode_, and phase 4
  // sets RENDER_PAST.
  return _layout(e, textOffset, flags & ~(RENDER_COLUMN | RENDER_PAST), phase, true);
}

// Lays out the text before (which 1) or after (which -1) the element, or its tag in tags mode.
// resumedHere says that layout starts at this very phase; the new line and space before the text
// are then not made a second time.
void RenderContext::_generated(Frame &f, int which, long offset, bool resumedHere) {
  const bool tags = tagsMode();
  if (tags ? !(ETtype(book_, f.e) & ET_ELEMENT) : f.text) return;
  const StyleValues *gs = f.style;
  const char *text = generateText(f.e, which, &gs);
  if (!text || !gs) return;
  // The element has one pseudo-element record, which the look-ahead of a
  // centred line may replace: the layout works on a copy.
  StyleValues style = *gs;
  long length = static_cast<long>(std::strlen(text));
  length = std::min<long>(length, tags ? RENDER_TAG_MAX : RENDER_GENERATED_MAX);
  // The offset is held within the shortened text. Offset 1500 into a text of 2000 characters
  // becomes 1023, which leaves a length of 0 to lay out.
  offset = std::max(0L, std::min(offset, length));
  if (tags) {
    _layoutRun(&style, text + offset, length - offset, false, f.left, f.right, f.e, offset, which,
               f.flags | RENDER_TAG_TEXT);
    return;
  }
  // A pseudo-element without a style of its own copies every value of its
  // element, breaks and spaces too, which the element has made already:
  // only a style of the generated text gives it breaks and spaces.
  std::string qtag = ETqtag(book_, f.e);
  // The key for the style lookup is the element's qtag, a comma and the pseudo-element's name, all
  // in upper case.
  qtag += ',';
  qtag += _RENDERpseudo(which, false);
  for (char &c : qtag) c = static_cast<char>(STRupperMap[static_cast<unsigned char>(c)]);
  if (!styles_->findStyle(qtag.c_str())) {
    _layoutRun(&style, text + offset, length - offset, false, f.left, f.right, f.e, offset, which,
               f.flags);
    if (*x_ < f.left) *x_ = f.left;
    return;
  }
  if (!resumedHere && _RENDERlineBefore(&style)) {
    // A break code alone also asks for a new line, so the space can be zero or negative here; a
    // negative one counts as 0.
    int space = std::max(0, style.device(STYLE_SPACE_BEFORE));
    *y_ = std::max(*y_, *maxY_);
    *x_ = f.left;
    *y_ += space;
    if (!columnMode_ && cb_.markRegion)
      cb_.markRegion(this, clientData_, f.e, *x_, *y_ - space, *y_, RENDER_MARK_SPACE_BEFORE, 1,
                     _flags(f.flags));
  }
  _layoutRun(&style, text + offset, length - offset, false, f.left, f.right, f.e, offset, which,
             f.flags);
  if (_RENDERlineAfter(&style)) {
    *y_ = std::max(*y_, *maxY_);
    *x_ = f.left;
    *y_ += std::max(0, style.device(STYLE_SPACE_AFTER));
  }
  if (*x_ < f.left) *x_ = f.left;
}

// Lays out one element from a starting phase and calls itself for the children in phase 8. Only
// the element named by renderElement comes with given set, so the style cache is checked once,
// before any frame holds a style pointer.
eid RenderContext::_layout(eid e, long offset, int flags, int phase, bool given) {
  if (flags_ & 1) return 0;
  if (given) styles_->checkCache();
  const StyleValues *st = styles_->resolve(nullptr, book_, e);
  if (!st) return 0;
  Frame f;
  f.e = e;
  f.style = st;
  f.text = (ETtype(book_, e) & ET_TEXT_BIT) != 0;
  const eid parent = ETparent(book_, e);
  f.parentStyle = parent ? styles_->resolve(nullptr, book_, parent) : nullptr;
  const bool parentColumn = f.parentStyle && f.parentStyle->column();

  // Column mode: a column element switches it on; one whose parent is not
  // a column element begins a column of its own.
  f.column = st->column();
  f.ownColumn = f.column && !parentColumn;
  if (f.column) {
    // The end of a column does not switch this off. A non-column element does, in phase 1 if it
    // has a line before or in phase 9 if it has a line after.
    columnMode_ = true;
    if (f.ownColumn) {
      // Phase 1 compares y with this top, and looks at placed_, to tell whether the column already
      // has something above a new line.
      columnTop_ = *y_;
      hasColumnTop_ = true;
      placed_ = false;
    }
  }
  // In column mode an element below the band is still laid out, since the next column goes back up
  // to the top.
  if (_below(*y_) && !(flags & RENDER_ALL) && !columnMode_) return 0;
  const char hide = st->code(STYLE_HIDE);
  const char parentHide = f.parentStyle ? f.parentStyle->code(STYLE_HIDE) : 0;
  // Code 'a' drops the element with its children. Code 'c' drops it only under a parent with 'a'
  // or 'c'; otherwise the element itself is laid out and phase 8 skips its children.
  if (hide == 'a' || (hide == 'c' && (parentHide == 'a' || parentHide == 'c'))) return 0;
  if ((flags & (RENDER_NO_CHILDREN | RENDER_END_ONLY)) && f.column && (!parent || parentColumn))
    return 0;

  // The box.
  f.left = left_ + st->device(STYLE_LEFT_INDENT);
  // Indents count from the margins of the whole call, not from the parent's box: a child with
  // indent 30 under a parent with indent 20 starts at left_ + 30.
  f.right = right_ - st->device(STYLE_RIGHT_INDENT);
  const int width = st->device(STYLE_WIDTH);
  // A width can narrow the box but not widen it. In a box from 0 to 500, width 200 moves the right
  // edge to 200 and width 600 changes nothing.
  if (width > 0 && f.left + width < f.right) f.right = f.left + width;
  f.lineBefore = _RENDERlineBefore(st);
  f.lineAfter = _RENDERlineAfter(st);
  const char breakBefore = st->code(STYLE_BREAK_BEFORE);
  const char breakAfter = st->code(STYLE_BREAK_AFTER);
  const int ls = st->device(STYLE_LINE_SPACING);
  const int sb = std::max(0, st->device(STYLE_SPACE_BEFORE));
  const int sa = std::max(0, st->device(STYLE_SPACE_AFTER));
  const char just = st->code(STYLE_JUSTIFICATION);

  int start = phase;
  if (phase == 0) {
    // Phase 0 lets the flags choose: the text after for RENDER_END_ONLY, phase 2 for
    // RENDER_RESUME, else the start, where an offset has no meaning and is dropped.
    start = (flags & RENDER_END_ONLY) ? 9 : (flags & RENDER_RESUME) ? 2 : 1;
    if (start == 1) offset = 0;
  }
  const int from = _rank(start);
  if (from < 0) return 0;
  auto at = [&](int p) { return _rank(p) >= from; };
  // The offset belongs to the text at which layout starts: for a start up to phase 6 it counts in
  // the early texts, for phase 9 in the text after. The other text is then laid out whole.
  const long textOffset = start <= 6 ? offset : 0;
  const long afterOffset = start == 9 ? offset : 0;
  // Flags and column mode are read at each call, not fixed here, because both can change as the
  // phases run.
  auto visible = [&](int y) { return !_below(y) || (f.flags & RENDER_ALL) || columnMode_; };

  f.flags = flags;
  f.xEntry = *x_;
  f.yEntry = *y_;
  f.yAfterBreak = *y_;
  f.top = *y_;
  eid result = 0;
  bool setPast = false;

  // 1: the start.
  if (at(1)) {
    // Offset -1 marks the edge of the element as a whole, unlike the text offset passed in phase
    // 2. The callback gets the position by pointer and may move it, so y is read again after it.
    if (!f.column && cb_.blockEdge)
      cb_.blockEdge(this, clientData_, e, -1, 0, 0, x_, y_, maxY_, 1, _flags(f.flags));
    if (!_below(*y_)) result = e;
    f.yAfterBreak = *y_;
    f.top = *y_;
    if (!f.text) {
      if (_RENDERpage(breakBefore)) {
        if (cb_.pageBreak) cb_.pageBreak(this, clientData_, e, y_, maxY_, breakBefore == 's');
        *x_ = 0;
      }
      if (!f.lineBefore) {
        // With a negative first indent x is left alone, so that the text can begin to the left of
        // the box.
        if (*x_ < f.left && st->device(STYLE_FIRST_INDENT) >= 0) *x_ = f.left;
      } else {
        *x_ = f.left + st->device(STYLE_FIRST_INDENT);
        // In a column maxY_ may come from a taller neighbour, so y moves by one line spacing
        // instead. With a column top of 100 and a spacing of 12, an element with nothing placed
        // before it stays at 100, and one that follows text on that line goes to 112.
        if (!columnMode_)
          *y_ = std::max(*y_, *maxY_);
        else if ((hasColumnTop_ && *y_ > columnTop_) || placed_)
          *y_ += ls;
      }
      f.yAfterBreak = *y_;
      f.top = f.lineBefore ? std::max(*y_, *maxY_) : *y_;
      // The rule is drawn before the space is added to y, which puts the space between the rule
      // and the text.
      if (_has(st->code(STYLE_HRULE), "bsc") && cb_.drawLine && visible(f.top))
        cb_.drawLine(this, clientData_, st, e, 0, f.left, f.top, f.right, f.top, _flags(f.flags),
                     RENDER_LINE_ABOVE);
      *y_ += sb;
      if (f.lineBefore) {
        if (!columnMode_ && cb_.markRegion)
          cb_.markRegion(this, clientData_, e, *x_, *y_ - sb, *y_, RENDER_MARK_SPACE_BEFORE, 0,
                         _flags(f.flags));
        if (!f.column) columnMode_ = false;
      }
    }
  }

  // 2 and 3: where the element (or its text at the offset) begins.
  if (at(2) && !f.column && cb_.blockEdge)
    cb_.blockEdge(this, clientData_, e, textOffset, 0, 0, x_, y_, maxY_, 1, _flags(f.flags));
  if (at(3) && cb_.elementPlaced && (!_below(*y_) || (f.flags & RENDER_ALL)))
    cb_.elementPlaced(this, clientData_, e, textOffset, x_, y_, maxY_, ls, _flags(f.flags));

  // 4: the text before, or the start tag.
  if (at(4)) {
    _generated(f, 1, textOffset, start == 4);
    // The flag accompanies the phases up to 9 and comes off again before phase 13, where it would
    // hold back this element's own closing block edge.
    if (*maxY_ > bottom_ && !columnMode_ && !(f.flags & RENDER_PAST)) {
      f.flags |= RENDER_PAST;
      setPast = true;
    }
  }

  // 5: the element's own text.
  if (at(5)) {
    // Code 't' hides the element's own text only; its generated text is still laid out.
    if (hide != 't' && f.text) {
      const char *text = ETtext(book_, e);
      if (text) {
        long length = static_cast<long>(std::strlen(text));
        long from5 = std::max(0L, std::min(textOffset, length));
        _layoutRun(st, text + from5, length - from5, false, f.left, f.right, e, from5, 0, f.flags);
      }
    }
    if (!_below(*y_)) result = e;
  }

  // 6: the inline object.
  const char *inlineValue = st->string(STYLE_INLINE);
  if (at(6) && !f.text && cb_.inlineObject && inlineValue && *inlineValue) {
    // The first word is the object's type and what follows is its data: "equation x+1" gives
    // "equation" and "x+1". A value of blanks alone gives an empty type and no call.
    std::string value = inlineValue;
    size_t b = value.find_first_not_of(" \t\n\r");
    if (b == std::string::npos) b = value.size();
    size_t end = value.find_first_of(" \t\n\r", b);
    if (end == std::string::npos) end = value.size();
    std::string type = value.substr(b, end - b);
    size_t restAt = value.find_first_not_of(" \t\n\r", end);
    std::string rest = restAt == std::string::npos ? "" : value.substr(restAt);
    // The length is tested first, so the loop stays inside the word and "equations" does not
    // match.
    bool equation = type.size() == 8;
    for (size_t i = 0; equation && i < 8; i++)
      equation = STRlowerMap[static_cast<unsigned char>(type[i])] == "equation"[i];
    if (!type.empty()) {
      if (start != 6 && equation && (!f.lineBefore || just == 'c' || just == 'r') &&
          visible(*y_)) {
        // The measuring call works on copies, so the real position stays put until the shift below
        // is known.
        int mx = *x_, my = *y_, mm = *maxY_;
        cb_.inlineObject(this, clientData_, type.c_str(), rest.c_str(), e, f.right - *x_, &mx, &my,
                         &mm, 0, _flags(f.flags) | RENDER_MEASURING);
        // An equation within a line moves to the next line if it would reach the right edge. One
        // on its own line is shifted by the spare room: with the right edge at 500 and a measured
        // end at 300, centring adds 100 to x and right alignment adds 200.
        if (!f.lineBefore) {
          if (mx >= f.right) {
            *x_ = f.left;
            *y_ += ls;
          }
        } else if (just == 'c') {
          *x_ += _RENDERfloorDiv(f.right - mx, 2);
        } else if (just == 'r') {
          *x_ += f.right - mx;
        }
      }
      if (visible(*y_))
        cb_.inlineObject(this, clientData_, type.c_str(), rest.c_str(), e, f.right - *x_, x_, y_,
                         maxY_, textOffset, _flags(f.flags));
    }
  }

  // 7: the icon. It is always asked for, measuring only outside the band,
  // so that x moves past it the same way wherever its line lies.
  const char iconPosition = st->code(STYLE_ICON_POSITION);
  if (at(7) && !f.text && iconPosition != 'o' && cb_.drawIcon) {
    bool shown = (f.flags & RENDER_ALL) ||
                 (*y_ + ls > top_ && (columnMode_ || !_below(*y_)));
    const char *icon = st->string(STYLE_ICON_TYPE);
    int w = cb_.drawIcon(this, clientData_, st, e, *x_, *y_ + ls, icon ? icon : "",
                         _flags(f.flags) | (shown ? 0 : RENDER_MEASURING));
    // Icons at 'l' and 'r' take no room in the line. Elsewhere an icon 20 wide moves x by 32.
    if (iconPosition != 'l' && iconPosition != 'r') *x_ += w + RENDER_ICON_GAP;
    *maxY_ = std::max(*maxY_, *y_ + ls);
    placed_ = true;
  }

  // 8: the children, recording the separators of a parent with vrule "c".
  std::vector<int> separators;
  bool stoppedEarly = false;
  if (at(8)) {
    if (visible(*y_)) {
      // This return also leaves out the text after, the rules and the closing edge.
      if ((f.flags & RENDER_NO_CHILDREN) && !f.column) return result;
      if (hide != 'c') {
        const bool separate = st->code(STYLE_VRULE) == 'c';
        const int childFlags = f.flags & RENDER_CHILD_FLAGS;
        for (eid c = ETfirstChild(book_, e); c; c = ETnextSibling(book_, c)) {
          if (separate) {
            const StyleValues *cs = styles_->resolve(nullptr, book_, c);
            // Hidden children and those without a width record no position.
            if (cs && cs->code(STYLE_HIDE) != 'a' && cs->device(STYLE_WIDTH) > 0) {
              int cl = left_ + cs->device(STYLE_LEFT_INDENT);
              int cr = std::min(right_ - cs->device(STYLE_RIGHT_INDENT),
                                cl + cs->device(STYLE_WIDTH));
              // The previous child's right edge becomes the middle of the gap once the next
              // child's left edge is known. Children at 0 to 100 and 120 to 220 leave 110 and 220,
              // and phase 14 draws the line at 110.
              if (!separators.empty())
                separators.back() = _RENDERfloorDiv(separators.back() + cl, 2);
              if (separators.empty()) separators.reserve(10);
              separators.push_back(cr);
            }
          }
          eid r = _layout(c, 0, childFlags, 0, false);
          if (r) result = r;
          // Children after this one would lie below the band. stoppedEarly then also skips the
          // text after, the rule below and the closing edge, since the element has not ended.
          if (_below(*y_) && !(f.flags & RENDER_ALL) && !columnMode_) {
            stoppedEarly = true;
            break;
          }
        }
      }
    } else {
      stoppedEarly = true;
    }
    if (stoppedEarly) *maxY_ = std::max(*maxY_, *y_);
  }

  // 9: the text after, or the end tag; the break and space after.
  if (at(9) && !stoppedEarly) {
    _generated(f, -1, afterOffset, start == 9);
    if (!(f.flags & RENDER_NO_AFTER) && !f.text) {
      if (_RENDERpage(breakAfter)) {
        if (cb_.pageBreak) cb_.pageBreak(this, clientData_, e, y_, maxY_, breakAfter == 's');
        *x_ = 0;
      }
      if (f.lineAfter) {
        // Outside columns the next line clears the lowest thing placed so far; inside one, maxY_
        // may belong to a neighbour.
        if (!columnMode_)
          *y_ = std::max(*y_, *maxY_);
        else
          *y_ += ls;
        *y_ += sa;
        if (!columnMode_ && cb_.markRegion)
          cb_.markRegion(this, clientData_, e, *x_, *y_ - sa, *y_, RENDER_MARK_SPACE_AFTER, 0,
                         _flags(f.flags));
        // The mode ends only after the space has been added and reported. x then returns to the
        // parent's left indent, where the parent's content goes on.
        if (!f.column) columnMode_ = false;
        *x_ = left_ + (f.parentStyle ? f.parentStyle->device(STYLE_LEFT_INDENT) : 0);
      }
    }
  }
  // The side rules and separators run from f.top to this value, so it has to wait for the children
  // and the text after.
  f.bottom = std::max(*y_, *maxY_);
  if (setPast) f.flags &= ~RENDER_PAST;

  // 14: the column separators, all but the last recorded position.
  if (at(14) && cb_.drawLine && visible(f.top))
    for (size_t i = 0; i + 1 < separators.size(); i++)
      cb_.drawLine(this, clientData_, st, e, 0, separators[i], f.top, separators[i], f.bottom,
                   _flags(f.flags), RENDER_LINE_SEPARATOR);

  // 10 to 12: the rules on the sides and between siblings.
  if (!f.text && cb_.drawLine) {
    const char vrule = st->code(STYLE_VRULE);
    if (at(10) && _has(vrule, "bcs") && visible(f.top))
      cb_.drawLine(this, clientData_, st, e, 0, f.left, f.top, f.left, f.bottom, _flags(f.flags),
                   RENDER_LINE_LEFT);
    if (at(11) && _has(vrule, "acs") && visible(f.top))
      cb_.drawLine(this, clientData_, st, e, 0, f.right, f.top, f.right, f.bottom,
                   _flags(f.flags), RENDER_LINE_RIGHT);
    // Each child with a next sibling draws this line in its parent's style, so the last child
    // draws none.
    if (at(12) && f.parentStyle && f.parentStyle->code(STYLE_HRULE) == 'c' &&
        ETnextSibling(book_, e) && visible(f.bottom))
      cb_.drawLine(this, clientData_, f.parentStyle, e, 0, f.left, f.bottom, f.right, f.bottom,
                   _flags(f.flags), RENDER_LINE_BETWEEN);
  }

  // 13: a column of its own hands its top back to the next column; the
  // rule below and the closing block edge.
  if (at(13)) {
    // A column entered at y 100 with its right edge at 200 leaves y at 100 and x at 200. maxY_ is
    // not put back, so content after the columns can still clear the tallest.
    if (f.ownColumn) {
      *y_ = f.yEntry;
      *x_ = f.right;
    }
    if (!stoppedEarly && !(f.flags & RENDER_NO_AFTER)) {
      if (!f.text && cb_.drawLine && _has(st->code(STYLE_HRULE), "acs") && visible(f.bottom))
        cb_.drawLine(this, clientData_, st, e, 0, f.left, f.bottom, f.right, f.bottom,
                     _flags(f.flags), RENDER_LINE_BELOW);
      // The closing edge is reported only when content went past the bottom of the band, and it
      // carries the entry position.
      if (*maxY_ > bottom_ && !columnMode_ && !(f.flags & RENDER_PAST) && cb_.blockEdge)
        cb_.blockEdge(this, clientData_, e, -1, f.xEntry, f.yAfterBreak, x_, y_, maxY_, 0,
                      _flags(f.flags));
    }
  }
  return result;
}
