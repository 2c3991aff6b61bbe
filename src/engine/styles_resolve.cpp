/*
** styles_resolve.cpp
** Style resolution: finding the style of a qualified tag, applying styles
** and groups over the parent's values, scripts, select, pseudo-elements,
** the root rule and the record cache.
*/
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "err.h"
#include "falloc.h"
#include "hash.h"
#include "os.h"
#include "script.h"
#include "str.h"
#include "strpool.h"
#include "styles.msg"
#include "stylesP.h"

namespace {

// Works out the final property values of a book element and caches them by element id. resolve()
// climbs to the nearest cached ancestor and comes back down, making one record per element, so a
// parent is ready before its child. A record starts from the defaults, takes the parent's
// inherited values, then the texts of its style or that style's group. Pseudo-element records
// share the cache under negated ids. Records and their strings are dropped together by
// clearCache(), so no StyleValues pointer may be kept across a flush.
bool _isNameChar(unsigned char c) {
  return std::isalnum(c) || c == '.' || c == '-' || c == '_' || c >= 0x80;
}

}  // namespace

//----- finding styles

SoftStyle *Styles::findStyle(const char *qtag) {
  // Finds the style whose name is the longest matching tail of an upper-case qualified tag,
  // falling back on the plain style of the last tag. Placeholders count as no style.
  if (!qtag) return nullptr;
  const char *comma = std::strrchr(qtag, ',');
  if (!comma) {
    SoftStyle *s = reinterpret_cast<SoftStyle *>(STPget(stylePool_, qtag));
    return s && !s->placeholder ? s : nullptr;
  }
  SoftStyle *base = reinterpret_cast<SoftStyle *>(STPget(stylePool_, comma + 1));
  if (!base) return nullptr;
  size_t length = std::strlen(qtag);
  for (SoftStyle *q = base->qualified; q; q = q->nextQualified) {
    size_t n = std::strlen(q->name);
    if (n > length || std::strcmp(qtag + length - n, q->name) != 0) continue;
    // The match must start at a tag border: "SEC,TITLE" ends "SUBSEC,TITLE", but the character
    // before it is 'B', so it is refused. The first hit is the best one, as the list runs from
    // most to fewest commas.
    if (n == length || qtag[length - n - 1] == ',') return q;
  }
  return base->placeholder ? nullptr : base;
}

//----- records

StyleValues *Styles::_newRecord(intptr_t key) {
  StyleValues *rec = static_cast<StyleValues *>(FALLOCalloc(recordArena_, sizeof(StyleValues), 1));
  if (!rec) return nullptr;
  if (HSHput(cache_, key, reinterpret_cast<intptr_t>(rec)) < 0) return nullptr;
  cacheCount_++;
  return rec;
}

void Styles::clearCache(void) {
  HSHclear(cache_);
  FALLOCclear(recordArena_);
  STPclear(valuePool_);
  cacheCount_ = 0;
  flushes_++;
  // The defaults must be rebuilt last, because their strings were in the pool just cleared and new
  // records are copied from them.
  if (!_buildDefaults()) ERRreport<8000>(err_, "styles data");
}

// resolve() does not call this itself; a flush halfway down would free the parent records it is
// using. Call it when no record is in use.
void Styles::checkCache(void) {
  if (cacheCount_ > STY_CACHE_LIMIT) clearCache();
}

void StyleValues::setCode(int field, char letter) {
  if (field < 0 || field >= STYLE_FIELDS) return;
  slots[field].code = static_cast<char>(STRlowerMap[static_cast<unsigned char>(letter)]);
}

void StyleValues::setString(int field, const char *text) {
  if (field < 0 || field >= STYLE_FIELDS) return;
  slots[field].string = text && styles ? STPadd(styles->valuePool_, text, 1) : nullptr;
}

// Keeps the slot's ratio of device units to points: with 10 points and 20 device units, setting 15
// gives 30. At 0 points there is no ratio, so a length uses the point scale and other numbers 1.
void StyleValues::setNumber(int field, int value) {
  const StyleProperty *row = _STYrow(field);
  if (!row || row->type != STYLE_TYPE_NUMBER) return;
  StyleSlot &slot = slots[field];
  double ratio;
  if (slot.number.points != 0)
    ratio = static_cast<double>(slot.number.device) / slot.number.points;
  else
    ratio = row->unit == STYLE_UNIT_LENGTH && styles ? styles->pointScale() : 1.0;
  slot.number.points = _STYhalf(value);
  slot.number.device = _STYhalf(value * ratio);
}

//----- applying a style

void Styles::_applyText(StyleValues *rec, const StyleProperty &row, const char *text, eid element) {
  std::string expanded;
  if (std::strchr(text, STY_ENTITY_MARK)) {
    // An entity reference of an editing load: the mark and the longest
    // following name that the sheet declares become the entity's text.
    for (const char *p = text; *p;) {
      if (*p != STY_ENTITY_MARK) {
        expanded += *p++;
        continue;
      }
      const char *name = ++p;
      const char *end = name;
      while (*end && _isNameChar(static_cast<unsigned char>(*end))) ++end;
      const char *found = nullptr;
      // The name is shortened from its end until a declared one fits: with only "bullet" declared,
      // "bulletx" gives the entity's text and then "x". If none fits, the mark is dropped and the
      // name stays as plain text.
      for (; end > name && !found; --end) {
        std::string candidate(name, static_cast<size_t>(end - name));
        found = entityText(candidate.c_str());
        if (found) {
          expanded += found;
          p = end;
        }
      }
    }
    text = expanded.c_str();
  }
  std::string value;
  // Script text is stored as written; all other values are evaluated for the element now.
  if (row.type == STYLE_TYPE_SCRIPT) {
    value = text;
  } else {
    value = SCRevalForElement(rec->book, index_, variables_, element, text);
  }
  // An empty result leaves the slot as it is, so the inherited or default value stands.
  if (value.empty()) return;
  StyleSlot &slot = rec->slots[row.type == STYLE_TYPE_FLAG ? 0 : row.field];
  switch (row.type) {
    case STYLE_TYPE_NUMBER: {
      const char *v = value.c_str();
      int sign = 0;
      if (v[0] == '+' && v[1] == '=') sign = 1;
      if (v[0] == '-' && v[1] == '=') sign = -1;
      double number = std::strtod(sign ? v + 2 : v, nullptr);
      double points, device;
      _STYscale(row, number, zoom_, pointScale_, &points, &device);
      if (sign) {
        // The slot already holds the parent's or default value, so "+=5" on 10 points gives 15 at
        // zoom 1. A plain "-5" lacks the equals sign and is an ordinary negative number.
        points = slot.number.points + sign * points;
        device = slot.number.device + sign * device;
      }
      slot.number.points = _STYhalf(points);
      slot.number.device = _STYhalf(device);
      break;
    }
    case STYLE_TYPE_CODE:
      // "on" and "off" share their first letter, so the break fields need their own letters here;
      // other codes are told apart by the first letter alone.
      if ((row.field == STYLE_BREAK_BEFORE || row.field == STYLE_BREAK_AFTER) &&
          _STYsame(value.c_str(), "on"))
        slot.code = 't';
      else if ((row.field == STYLE_BREAK_BEFORE || row.field == STYLE_BREAK_AFTER) &&
               _STYsame(value.c_str(), "off"))
        slot.code = 'f';
      else
        slot.code = static_cast<char>(STRlowerMap[static_cast<unsigned char>(value[0])]);
      break;
    case STYLE_TYPE_FLAG:
      if (_STYsame(value.c_str(), "on") || _STYsame(value.c_str(), "yes") ||
          _STYsame(value.c_str(), "true"))
        rec->bits |= STYLE_BIT_COLUMN;
      else
        rec->bits &= ~STYLE_BIT_COLUMN;
      break;
    default:
      slot.string = STPadd(valuePool_, value.c_str(), 1);
      break;
  }
}

void Styles::_apply(StyleValues *rec, SoftStyle *style, const StyleValues *parent, eid element) {
  if (parent && parent != rec) {
    // With a style, only the first STYLE_INHERITED slots come from the parent, so inherited fields
    // must be numbered first. Without one, the element takes every field and bit of its parent.
    int count = style ? STYLE_INHERITED : STYLE_FIELDS;
    std::memcpy(rec->slots, parent->slots, sizeof(StyleSlot) * static_cast<size_t>(count));
    if (style)
      rec->bits = (rec->bits & ~STYLE_BIT_COLUMN) | (parent->bits & STYLE_BIT_COLUMN);
    else
      rec->bits = parent->bits;
  }
  if (!style) return;
  SoftStyle *group =
      style->group ? reinterpret_cast<SoftStyle *>(STPget(groupPool_, style->group)) : nullptr;
  for (int i = 0; i < STYLE_ROWS; ++i) {
    const StyleProperty &row = STYproperties()[i];
    const char *text = style->values[row.field];
    // The group only fills in properties for which the style itself has no text.
    if (!text && group) text = group->values[row.field];
    if (text) _applyText(rec, row, text, element);
  }
}

void Styles::_select(StyleValues *rec, const char *text, eid element) {
  std::string value = SCRevalForElement(rec->book, index_, variables_, element, text);
  if (value.size() > STY_NAME_MAX) value.resize(STY_NAME_MAX);
  value = _STYupper(value.c_str());
  for (size_t i = 0; i <= value.size(); ++i) {
    if (i < value.size() && value[i] != ',') continue;
    // Each leading part of the list is tried in turn: "A,B" applies the style found for "A", then
    // the one found for "A,B", which may override it.
    std::string name = value.substr(0, i);
    SoftStyle *s = findStyle(name.c_str());
    if (s) _apply(rec, s, nullptr, element);
  }
}

//----- resolving

bool Styles::_pushElement(eid e) {
  if (stackTop_ == stackCapacity_) {
    int capacity = stackCapacity_ + STY_STACK_STEP;
    size_t bytes = sizeof(eid) * static_cast<size_t>(capacity);
    eid *grown = static_cast<eid *>(stack_ ? OSrealloc(stack_, bytes) : OSmalloc(bytes));
    // The result goes to a separate variable so that stack_ stays valid, and is still freed by
    // destroy(), when growing fails.
    if (!grown) {
      ERRreport<8000>(err_, "element stack");
      return false;
    }
    stack_ = grown;
    stackCapacity_ = capacity;
  }
  stack_[stackTop_++] = e;
  return true;
}

StyleValues *Styles::resolve(const char *pseudo, BookHandle *book, eid e) {
  if (!book) {
    ERRreport<8182>(err_);
    return nullptr;
  }
  if (pseudo) return _resolvePseudo(pseudo, book, e);
  if (StyleValues *rec = reinterpret_cast<StyleValues *>(HSHget(cache_, static_cast<intptr_t>(e))))
    return rec;
  if (!e) return nullptr;
  stackTop_ = 0;
  StyleValues *parent = nullptr;
  for (eid n = e; n; n = ETparent(book, n)) {
    parent = reinterpret_cast<StyleValues *>(HSHget(cache_, static_cast<intptr_t>(n)));
    if (parent) break;
    if (!_pushElement(n)) return nullptr;
  }
  std::string qtag;
  StyleValues *rec = nullptr;
  while (stackTop_ > 0) {
    eid n = stack_[--stackTop_];
    rec = _newRecord(static_cast<intptr_t>(n));
    if (!rec) {
      ERRreport<8000>(err_, "styles data");
      return nullptr;
    }
    // Every record starts from the sheet's own defaults: the table's with
    // "#DEFAULT" applied.
    *rec = rootDefaults_;
    rec->styles = this;
    rec->book = book;
    rec->element = static_cast<long>(n);
    rec->pseudo = nullptr;
    qtag = _STYupper(ETqtag(book, n));
    SoftStyle *style = findStyle(qtag.c_str());
    if (style && style->values[STYLE_SELECT]) {
      if (parent) {
        // _select applies its styles without a parent, so the inherited values have to be copied
        // in first.
        std::memcpy(rec->slots, parent->slots, sizeof(StyleSlot) * STYLE_INHERITED);
        rec->bits = (rec->bits & ~STYLE_BIT_COLUMN) | (parent->bits & STYLE_BIT_COLUMN);
      }
      _select(rec, style->values[STYLE_SELECT], n);
    } else {
      _apply(rec, style, parent, n);
    }
    // The hook runs before any child is built, so its changes are inherited. It must not resolve
    // uncached elements, since stack_ is shared and stackTop_ would restart at 0.
    if (hook_) hook_(this, hookData_, rec);
    // The root rule comes after style and hook and so overrides both.
    if (n == root_) {
      rec->slots[STYLE_SCRIPT].string = nullptr;
      rec->slots[STYLE_ICON_TYPE].string = nullptr;
      rec->slots[STYLE_ICON_POSITION].code = 'o';
      if (!rec->slots[STYLE_INLINE].string) rec->slots[STYLE_HIDE].code = 'o';
    }
    parent = rec;
  }
  return rec;
}

StyleValues *Styles::_resolvePseudo(const char *pseudo, BookHandle *book, eid e) {
  intptr_t key = -static_cast<intptr_t>(e);
  StyleValues *rec = reinterpret_cast<StyleValues *>(HSHget(cache_, key));
  // An element has one pseudo record at a time. Asking for another pseudo overwrites it in place,
  // so an earlier pointer then shows the new values.
  if (rec && rec->pseudo && _STYsame(rec->pseudo, pseudo)) return rec;
  StyleValues *element = resolve(nullptr, book, e);
  if (!element) return nullptr;
  if (!rec) rec = _newRecord(key);
  if (!rec) {
    ERRreport<8000>(err_, "styles data");
    return nullptr;
  }
  *rec = rootDefaults_;
  rec->styles = this;
  rec->book = book;
  rec->element = -static_cast<long>(e);
  rec->pseudo = STPadd(valuePool_, pseudo, 1);
  std::string tag = _STYupper(ETqtag(book, e));
  tag += ',';
  tag += _STYupper(pseudo);
  // For the tag "SEC,P" and pseudo "label" the search is for "SEC,P,LABEL", so "P,LABEL" or plain
  // "LABEL" can also match. The element's own record serves as parent.
  _apply(rec, findStyle(tag.c_str()), element, e);
  return rec;
}
