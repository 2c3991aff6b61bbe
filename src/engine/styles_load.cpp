/*
** styles_load.cpp
** The property table, the Styles object, loading a sheet file, cloning,
** the default records and the linking of qualified styles.
*/
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "err.h"
#include "falloc.h"
#include "hash.h"
#include "os.h"
#include "str.h"
#include "strpool.h"
#include "styles.msg"
#include "stylesP.h"
#include "tok.h"
#include "util_attr.h"

namespace {

// Turns a style sheet file into a Styles object and holds the property table that drives parsing,
// defaults and resolution. create() allocates the arenas, pools and cache; _loadFile then lets
// StylesLoader read the sheet, handing style and group elements to _makeStyle, which registers
// them by name. Only when the sheet has been read does linkAndDefaults() hang qualified styles
// under their last tag and rebuild the default records. clone() repeats the same steps from an
// existing object instead of a file. A failed load or clone destroys the half-built object and
// returns null.
constexpr int N = STYLE_TYPE_NUMBER, C = STYLE_TYPE_CODE, S = STYLE_TYPE_STRING,
              X = STYLE_TYPE_SCRIPT, F = STYLE_TYPE_FLAG;
constexpr int LEN = STYLE_UNIT_LENGTH, FNT = STYLE_UNIT_FONT, NO = STYLE_UNIT_NONE;

// Each row gives the field, its accepted names, value type, unit, whether text is trimmed, and the
// default as sheet text. Number and code rows must have a default text, because _buildDefaults
// reads it without a null test. A row with four names, such as vrule, has no closing null, so
// loops over names must also stop at the array's end.
const StyleProperty kRows[STYLE_ROWS] = {
    {STYLE_FONT_FAMILY, {"font-family", "font", nullptr}, S, NO, true, nullptr, 0},
    {STYLE_FONT_WEIGHT, {"font-weight", nullptr}, C, NO, true, "m", 1},
    {STYLE_FONT_SLANT, {"font-slant", nullptr}, C, NO, true, "r", 2},
    {STYLE_FONT_VIDEO, {"font-video", nullptr}, C, NO, true, "r", 3},
    {STYLE_FONT_SIZE, {"font-size", nullptr}, N, FNT, true, "12", 0},
    {STYLE_CHARSET, {"character-set", "charset", nullptr}, S, NO, true, "iso8859-1", 0},
    {STYLE_FOREGROUND, {"foreground", nullptr}, S, NO, true, "black", 0},
    {STYLE_SCORE, {"score", "line", "underline", nullptr}, C, NO, true, "n", 9},
    {STYLE_LEFT_INDENT, {"left-indent", nullptr}, N, LEN, true, "0", 0},
    {STYLE_RIGHT_INDENT, {"right-indent", nullptr}, N, LEN, true, "0", 0},
    {STYLE_FIRST_INDENT, {"first-indent", nullptr}, N, LEN, true, "0", 0},
    {STYLE_WIDTH, {"width", nullptr}, N, LEN, true, "0", 0},
    {STYLE_VERTICAL_OFFSET, {"vertical-offset", nullptr}, N, LEN, true, "0", 0},
    {STYLE_LINE_SPACING, {"line-spacing", "leading", nullptr}, N, LEN, true, "14", 0},
    {STYLE_SPACE_BEFORE, {"space-before", nullptr}, N, LEN, true, "0", 0},
    {STYLE_SPACE_AFTER, {"space-after", nullptr}, N, LEN, true, "0", 0},
    {STYLE_JUSTIFICATION, {"justification", "justify", nullptr}, C, NO, true, "l", 4},
    {STYLE_ICON_POSITION, {"icon-position", "marginalization", "marginalize", nullptr}, C, NO, true,
     "o", 5},
    {STYLE_HIDE, {"hide", nullptr}, C, NO, true, "o", 6},
    {STYLE_HRULE, {"hrule", "hrules", "hbars", nullptr}, C, NO, true, "n", 8},
    {STYLE_VRULE, {"vrule", "vrules", "vbars", "bars"}, C, NO, true, "n", 8},
    {STYLE_BREAK_BEFORE, {"break-before", "break", nullptr}, C, NO, true, "n", 7},
    {STYLE_BREAK_AFTER, {"break-after", nullptr}, C, NO, true, "n", 7},
    {STYLE_TITLE_TAG, {"title-tag", "title", nullptr}, S, NO, true, nullptr, 0},
    {STYLE_SCRIPT, {"script", nullptr}, X, NO, true, nullptr, 0},
    {STYLE_INLINE, {"inline", "display", nullptr}, S, NO, true, nullptr, 0},
    {STYLE_ICON_TYPE, {"icon-type", "icon", nullptr}, S, NO, true, nullptr, 0},
    {STYLE_TEXT_BEFORE, {"text-before", nullptr}, S, NO, false, nullptr, 0},
    {STYLE_TEXT_AFTER, {"text-after", nullptr}, S, NO, false, nullptr, 0},
    {STYLE_SELECT, {"select", "split", nullptr}, S, NO, true, nullptr, 0},
    {STYLE_COLUMN, {"column", nullptr}, F, NO, true, "off", 0},
};

// Every name of a row, at most four.
template <class Fn> void _eachName(const StyleProperty &row, Fn fn) {
  for (const char *name : row.names) {
    if (!name) break;
    fn(name);
  }
}

}  // namespace

//----- the table

const StyleProperty *STYproperties(void) { return kRows; }

// Searches by the field value rather than indexing, so the order of the rows need not follow the
// field numbers. An unknown field gives null.
const StyleProperty *_STYrow(int field) {
  for (const StyleProperty &row : kRows)
    if (row.field == field) return &row;
  return nullptr;
}

// Any alias finds its row and case does not matter: "Leading" gives the line-spacing row. Null
// entries are skipped, and a null or unknown name gives null.
const StyleProperty *_STYrowNamed(const char *name) {
  if (!name) return nullptr;
  for (const StyleProperty &row : kRows)
    for (const char *n : row.names)
      if (n && _STYsame(n, name)) return &row;
  return nullptr;
}

std::string _STYupper(const char *text) {
  std::string out(text ? text : "");
  // The cast to unsigned char matters: a byte above 0x7F may be negative as a char and would index
  // before the start of the map.
  for (char &c : out) c = static_cast<char>(STRupperMap[static_cast<unsigned char>(c)]);
  return out;
}

bool _STYsame(const char *a, const char *b) { return STRcompareMapped(STRlowerMap, a, b) == 0; }

// The comma count measures how qualified a name is: "A,B,T" gives 2, a plain tag or null gives 0.
// _link sorts by it.
int _STYcommas(const char *text) {
  int n = 0;
  for (const char *p = text; p && *p; ++p) n += *p == ',';
  return n;
}

// Numbers are kept in 16 bits. The fraction is dropped toward zero and the rest is clamped, so
// 12.9 gives 12 and 40000 gives 32767. NaN is caught first because it would pass both range tests
// and its conversion to an integer is undefined.
int16_t _STYhalf(double value) {
  if (std::isnan(value)) return 0;
  value = std::trunc(value);
  if (value > 32767.0) return 32767;
  if (value < -32768.0) return -32768;
  return static_cast<int16_t>(value);
}

// Lengths get both zoom and point scale on the device side, while font sizes get zoom alone. With
// zoom 1.5 and point scale 2, a length of 14 gives 21 points and 42 device units; a font size of
// 14 gives 21 for both. Rows without a unit pass through unchanged.
void _STYscale(const StyleProperty &row, double value, double zoom, double pointScale,
               double *points, double *device) {
  switch (row.unit) {
    case STYLE_UNIT_LENGTH:
      *points = value * zoom;
      *device = value * pointScale * zoom;
      break;
    case STYLE_UNIT_FONT:
      *points = value * zoom;
      *device = value * zoom;
      break;
    default:
      *points = *device = value;
      break;
  }
}

const StyleProperty *Styles::describe(int field) { return _STYrow(field); }
const StyleProperty *Styles::describe(const char *name) { return _STYrowNamed(name); }

//----- the object

Styles *Styles::create(void) {
  // The object lives inside its own arena, so the arena must exist first and arena_ has to be set
  // right after construction for destroy() to find it.
  FallocArena *arena = FALLOCnew();
  void *memory = arena ? FALLOCalloc(arena, sizeof(Styles), 1) : nullptr;
  if (!memory) {
    FALLOCdestroy(arena);
    ERRreport<8000>(nullptr, "styles data");
    return nullptr;
  }
  Styles *s = new (memory) Styles();
  s->arena_ = arena;
  s->err_ = ERRnew("Styles");
  s->recordArena_ = FALLOCnew();
  s->valuePool_ = STPnew(8);
  s->stylePool_ = STPnew(8);
  s->groupPool_ = STPnew(4);
  s->textPool_ = STPnew(8);
  s->entities_ = STPnew(4);
  s->cache_ = HSHnew(256);
  // All allocations are tested together here, so destroy() has to cope with an object of which
  // just some parts were created.
  if (!s->err_ || !s->recordArena_ || !s->valuePool_ || !s->stylePool_ || !s->groupPool_ ||
      !s->textPool_ || !s->entities_ || !s->cache_ || !s->_buildDefaults()) {
    ERRreport<8000>(s->err_, "styles data");
    destroy(s);
    return nullptr;
  }
  return s;
}

void Styles::destroy(Styles *s) {
  if (!s) return;
  HSHdestroy(s->cache_);
  STPdestroy(s->valuePool_);
  STPdestroy(s->stylePool_);
  STPdestroy(s->groupPool_);
  STPdestroy(s->textPool_);
  STPdestroy(s->entities_);
  FALLOCdestroy(s->recordArena_);
  OSfree(s->stack_);
  ERRdestroy(s->err_);
  // The arena pointer is copied out because arena_ is a member of the object that the arena holds.
  // The destructor has to run before that memory goes.
  FallocArena *arena = s->arena_;
  s->~Styles();
  FALLOCdestroy(arena);
}

// Sheet text goes to textPool_, which clearCache() leaves alone, so style values, comments and
// entity texts outlive a flush. The stored 1 is merely a non-zero value. For non-null text,
// callers take a null result as a failed allocation.
const char *Styles::_pooled(const char *text) {
  if (!text) return nullptr;
  return STPadd(textPool_, text, 1);
}

const char *Styles::entityText(const char *name) {
  return name ? reinterpret_cast<const char *>(STPget(entities_, name)) : nullptr;
}

//----- the default records

bool Styles::_buildDefaults(void) {
  // Runs at creation, after linking and after each flush. The last is needed because the default
  // strings live in valuePool_, which the flush empties, and because the zoom may have changed.
  StyleValues &d = defaults_;
  d = StyleValues{};
  d.styles = this;
  for (const StyleProperty &row : kRows) {
    // A flag has no slot of its own; its state is a bit in bits. It must be skipped before slots
    // is indexed with its field.
    if (row.type == STYLE_TYPE_FLAG) {
      if (row.defaultText && _STYsame(row.defaultText, "on")) d.bits |= STYLE_BIT_COLUMN;
      continue;
    }
    StyleSlot &slot = d.slots[row.field];
    switch (row.type) {
      case STYLE_TYPE_NUMBER: {
        // Scaled as every other number, so that a default size reaches the
        // device at the zoom and point scale of the flush that rebuilt it.
        double points, device;
        // At zoom 1 and point scale 2, the line-spacing default "14" becomes 14 points and 28
        // device units, while the font-size default "12" stays 12 in both.
        _STYscale(row, std::strtod(row.defaultText, nullptr), zoom_, pointScale_, &points, &device);
        slot.number.points = _STYhalf(points);
        slot.number.device = _STYhalf(device);
        break;
      }
      case STYLE_TYPE_CODE:
        slot.code = row.defaultText[0];
        break;
      default:
        slot.string = nullptr;
        if (row.defaultText) {
          slot.string = STPadd(valuePool_, row.defaultText, 1);
          if (!slot.string) return false;
        }
        break;
    }
  }
  // Two records are kept: defaults_ holds the table's values alone, rootDefaults_ the same with
  // the sheet's "#DEFAULT" style on top. While create() runs no style is registered yet, so both
  // are equal then.
  rootDefaults_ = defaults_;
  SoftStyle *def = reinterpret_cast<SoftStyle *>(STPget(stylePool_, "#DEFAULT"));
  if (def && !def->placeholder) _apply(&rootDefaults_, def, nullptr, 0);
  return true;
}

//----- styles and their lists

SoftStyle *Styles::_makeStyle(const char *name, const char *group) {
  SoftStyle *s = static_cast<SoftStyle *>(FALLOCalloc(arena_, sizeof(SoftStyle), 1));
  if (!s) {
    ERRreport<8000>(err_, "soft style struct");
    return nullptr;
  }
  s->styles = this;
  if (group) {
    intptr_t previous = 0;
    // A style may name a group that is defined later: only the name is entered here, with value 0,
    // and _apply looks the group up when the style is used.
    s->group = STPintern(groupPool_, group, 0, &previous);
    if (!s->group) {
      ERRreport<8000>(err_, "soft style struct");
      return nullptr;
    }
  }
  if (!name) {
    // A group's style: it replaces an earlier group of that name silently.
    if (!s->group) return nullptr;
    // The old group must be fetched before STPadd replaces the pool's value, or it could no longer
    // be found and cut out of the list.
    SoftStyle *old = reinterpret_cast<SoftStyle *>(STPget(groupPool_, s->group));
    STPadd(groupPool_, s->group, reinterpret_cast<intptr_t>(s));
    SoftStyle **pp = &firstGroup_;
    while (*pp && *pp != old) pp = &(*pp)->nextDefined;
    if (old && *pp) *pp = old->nextDefined;
    for (pp = &firstGroup_; *pp;) pp = &(*pp)->nextDefined;
    *pp = s;
    return s;
  }
  // Style names are stored in upper case and later compared byte by byte, so names passed to
  // findStyle must be in upper case too.
  std::string upper = _STYupper(name);
  s->name = STPadd(stylePool_, upper.c_str(), reinterpret_cast<intptr_t>(s));
  if (!s->name) {
    ERRreport<8000>(err_, "soft style struct");
    return nullptr;
  }
  s->commas = _STYcommas(s->name);
  // Find the earlier style of the name among the definitions (the pool
  // now holds the new one).
  SoftStyle *old = nullptr;
  for (SoftStyle *t = firstStyle_; t; t = t->nextDefined)
    if (t->name && std::strcmp(t->name, s->name) == 0) old = t;
  if (old) {
    // Filling in a placeholder is the normal case of a base defined after its qualified styles, so
    // only the redefinition of a real style is reported.
    if (!old->placeholder) ERRreport<2182>(err_, s->name);
    // The new style takes over the list of qualified styles of the old one
    // (a placeholder's or a redefined style's) and its place in a list.
    s->qualified = old->qualified;
    // The back pointers have to follow the list, or a later _unlink of one of these styles would
    // search the list of the replaced style.
    for (SoftStyle *q = s->qualified; q; q = q->nextQualified) q->linkedTo = s;
    old->qualified = nullptr;
    // The old style must leave its base's list, since findStyle takes the first match there and
    // could otherwise still return it.
    if (old->linkedTo) _unlink(old);
    // This loop needs no null test, because old was found in this very list just above.
    SoftStyle **pp = &firstStyle_;
    while (*pp != old) pp = &(*pp)->nextDefined;
    *pp = old->nextDefined;
  }
  SoftStyle **pp = &firstStyle_;
  while (*pp) pp = &(*pp)->nextDefined;
  *pp = s;
  // While a sheet is loading, linked_ is false and _linkQualified does all the linking at the end.
  // A style added after that has to be linked at once.
  if (linked_ && s->commas > 0 && !_link(s)) return nullptr;
  return s;
}

// Hangs a qualified style under the style of its last tag: "SEC,TITLE" goes into the qualified
// list of "TITLE". A name without a comma needs no link and counts as success.
bool Styles::_link(SoftStyle *s) {
  const char *comma = std::strrchr(s->name, ',');
  if (!comma) return true;
  const char *last = comma + 1;
  SoftStyle *base = reinterpret_cast<SoftStyle *>(STPget(stylePool_, last));
  if (!base) {
    // The base tag may have no style of its own. A placeholder then carries the list; findStyle
    // goes through it but does not return it as a style.
    base = static_cast<SoftStyle *>(FALLOCalloc(arena_, sizeof(SoftStyle), 1));
    if (!base) return false;
    base->styles = this;
    base->placeholder = true;
    base->name = STPadd(stylePool_, last, reinterpret_cast<intptr_t>(base));
    if (!base->name) return false;
    SoftStyle **pp = &firstStyle_;
    while (*pp) pp = &(*pp)->nextDefined;
    *pp = base;
  }
  // Most commas first; among equal counts the earlier linked first.
  SoftStyle **pp = &base->qualified;
  while (*pp && (*pp)->commas >= s->commas) pp = &(*pp)->nextQualified;
  // With comma counts 3, 2, 1 in the list, a new style with 2 goes between the 2 and the 1.
  // findStyle relies on this order to meet the most specific match first.
  s->nextQualified = *pp;
  *pp = s;
  s->linkedTo = base;
  return true;
}

void Styles::_unlink(SoftStyle *s) {
  if (!s->linkedTo) return;
  SoftStyle **pp = &s->linkedTo->qualified;
  while (*pp && *pp != s) pp = &(*pp)->nextQualified;
  // The style's own nextQualified is cleared only after its successor has been hooked to its
  // predecessor; otherwise the rest of the list would be lost.
  if (*pp) *pp = s->nextQualified;
  s->linkedTo = nullptr;
  s->nextQualified = nullptr;
}

bool Styles::_linkQualified(void) {
  for (SoftStyle *s = firstStyle_; s; s = s->nextDefined) {
    // All links are cleared in a pass of their own before any is made, so that calling this again
    // cannot enter a style twice.
    s->qualified = nullptr;
    s->nextQualified = nullptr;
    s->linkedTo = nullptr;
  }
  // _link may append placeholders to the list being walked. The loop reaches them as well, but
  // they are skipped and have no comma anyway.
  for (SoftStyle *s = firstStyle_; s; s = s->nextDefined)
    if (!s->placeholder && s->commas > 0 && !_link(s)) return false;
  linked_ = true;
  return true;
}

//----- loading

struct StylesLoader {
  // State of one sheet being read. The loader owns the tokenizer, the name pool and the buffers
  // and frees them in its destructor; the Styles object belongs to the caller. A failed allocation
  // deep in a helper sets failed, which the reading loops test.
  Styles *s = nullptr;
  Tokenizer *tok = nullptr;
  bool editing = false;
  bool failed = false;
  StringPool *names = nullptr;  // lower-case property name -> row index + 1
  int limit = 1024;
  std::unique_ptr<char[]> keyword, text, attrs;
  long offset = 0;
  std::string comment;     // comments since the last element (editing)
  std::string commentDecl; // pieces of the comment declaration being read
  bool inComment = false;

  ~StylesLoader() {
    STPdestroy(names);
    if (tok) {
      TOKclose(tok);
      TOKdestroy(tok);
    }
  }

  // Filters the token stream for the other methods: comments, processing instructions and entity
  // declarations are handled here, and all other codes are returned with their text in the
  // buffers.
  int next() {
    for (;;) {
      int code = TOKnext(tok, keyword.get(), text.get(), attrs.get(), &offset);
      switch (code) {
        case TOK_COMMENT_START:
          inComment = true;
          commentDecl.clear();
          continue;
        case TOK_COMMENT:
          if (editing) commentDecl += text.get();
          continue;
        case TOK_COMMENT_END:
          if (editing && inComment) {
            if (!comment.empty()) comment += '\n';
            comment += commentDecl;
          }
          inComment = false;
          continue;
        case TOK_PI_START:
        case TOK_ZOP_PI_START: {
          // A processing instruction's text is no value text.
          int end = code == TOK_PI_START ? TOK_PI_END : TOK_ZOP_PI_END;
          // The end of input and errors also stop this loop, so an unclosed instruction cannot
          // swallow tokens for ever; such a code is passed on to the caller.
          do code = TOKnext(tok, keyword.get(), text.get(), attrs.get(), &offset);
          while (code != end && code != TOK_END && code != TOK_ERROR);
          if (code == end) continue;
          return code;
        }
        case TOK_ENTITY_DECL:
          // Entity declarations matter only for editing, where references stay unexpanded in the
          // values. The text buffer has the entity's name, attrs its value, and entityText() later
          // reads the pair.
          if (editing && text[0]) {
            const char *value = s->_pooled(attrs.get());
            if (!value || !STPadd(s->entities_, text.get(), reinterpret_cast<intptr_t>(value))) {
              ERRreport<8000>(s->err_, "style fields string");
              failed = true;
            }
          }
          continue;
        default:
          return code;
      }
    }
  }

  // The comments gathered, pooled, and forgotten; null when none.
  const char *takeComment() {
    if (comment.empty()) return nullptr;
    const char *c = s->_pooled(comment.c_str());
    if (!c) {
      ERRreport<8000>(s->err_, "comment buffer");
      failed = true;
    }
    comment.clear();
    return c;
  }

  void position(const char **entity, long *line) {
    TOKgetPosition(tok, entity, nullptr, line);
  }

  const StyleProperty *property(const char *name) {
    std::string lower(name);
    for (char &c : lower) c = static_cast<char>(STRlowerMap[static_cast<unsigned char>(c)]);
    intptr_t row = STPget(names, lower.c_str());
    // The pool stores the index plus one because a result of 0 means that the name is absent;
    // font-family, row 0, is stored as 1.
    return row ? &kRows[row - 1] : nullptr;
  }

  bool setup(const char *collection, const char *path) {
    if (editing) {
      limit = 1024;
      tok = TOKnew(1024, 1024, 1024, 0);
    } else {
      tok = TOKnew(16, 1024, 1024, 0);
    }
    // The buffers have the same sizes as those given to TOKnew above, and TOKnext writes into
    // them. Change both together.
    keyword.reset(new (std::nothrow) char[static_cast<size_t>(editing ? 1024 : 16)]);
    text.reset(new (std::nothrow) char[1024]);
    attrs.reset(new (std::nothrow) char[1024]);
    names = STPnew(6);
    if (!tok || !keyword || !text || !attrs || !names) return false;
    TOKsetOption(tok, TOK_OPT_QUALIFIED, 0);
    TOKsetOption(tok, TOK_OPT_RE_SPACE, 1);
    TOKsetOption(tok, TOK_OPT_TAB_SPACE, 1);
    TOKsetOption(tok, TOK_OPT_STRIP_LEADING, 0);
    TOKsetOption(tok, TOK_OPT_TRAILING_SPACE, 0);
    if (editing) {
      // References to the sheet's own entities come back as references.
      TOKsetExpand(tok, TOK_RN_CDATA, 0);
      TOKsetExpand(tok, TOK_RN_LITERAL, 0);
    }
    TOKsetSearchDirs(tok, OSdataDir(), collection, nullptr);
    for (int i = 0; i < STYLE_ROWS; ++i) {
      const StyleProperty &row = kRows[i];
      bool ok = true;
      _eachName(row, [&](const char *name) {
        // Every alias is entered with the same row number, so readProperties sees no difference
        // between "leading" and "line-spacing".
        if (!STPadd(names, name, i + 1)) ok = false;
        if (row.type == STYLE_TYPE_STRING || row.type == STYLE_TYPE_SCRIPT)
          TOKdefineCdata(tok, name, 1);
      });
      if (!ok) return false;
    }
    return TOKopen(tok, path) == 1;
  }

  // Reads the property elements of style up to its end tag (element is
  // "STYLE" or "GROUP"); the code that ended it.
  int readProperties(SoftStyle *style, const char *element) {
    const StyleProperty *open = nullptr;  // the property element being read
    std::string value;
    auto store = [&]() {
      // Clearing open at the end makes a second call do nothing, so the end of a property and the
      // end of its style may both call this.
      if (!open) return;
      const char *v = value.empty() ? nullptr : s->_pooled(value.c_str());
      if (!value.empty() && !v) {
        ERRreport<8000>(s->err_, open->field == STYLE_COLUMN ? "boolean flag string" : "style fields string");
        failed = true;
      }
      // An empty property is stored as null, the same as one not given, so _apply falls back on
      // the group's text for it.
      style->values[open->field] = v;
      open = nullptr;
    };
    for (;;) {
      int code = next();
      switch (code) {
        case TOK_START_TAG:
        case TOK_EMPTY_TAG: {
          // The comment is taken before the name is checked, so that a comment in front of an
          // unknown property is not attached to the next one.
          const char *comment = editing ? takeComment() : nullptr;
          const StyleProperty *row = property(text.get());
          if (!row) {
            const char *entity;
            long line;
            position(&entity, &line);
            ERRreport<2180>(s->err_, entity, line, text.get());
            break;
          }
          store();
          open = row;
          value.clear();
          // A property given twice in one style keeps its last value, even when the last one is
          // empty.
          style->values[row->field] = nullptr;
          if (comment) style->comments[row->field] = comment;
          if (code == TOK_EMPTY_TAG) store();
          break;
        }
        case TOK_DATA: {
          const char *data = text.get();
          if (!open) {
            // Blanks between the property elements are layout, not text.
            const char *p = data;
            while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
            if (!*p) break;
            const char *entity;
            long line;
            position(&entity, &line);
            ERRreport<2181>(s->err_, entity, line, data);
            break;
          }
          // Trimming turns " 14 " into "14". In text-before and text-after, whose rows are not
          // trimmed, blanks are part of the text and stay.
          if (open->trim) {
            const char *b = data, *e = data + std::strlen(data);
            while (b < e && std::isspace(static_cast<unsigned char>(*b))) ++b;
            while (e > b && std::isspace(static_cast<unsigned char>(e[-1]))) --e;
            value.append(b, static_cast<size_t>(e - b));
          } else {
            value += data;
          }
          break;
        }
        case TOK_ENTITY_REF:
          if (editing && open) {
            // The reference is kept as a mark followed by the entity's name; _applyText replaces
            // it when the style is applied.
            value += STY_ENTITY_MARK;
            value += text.get();
          }
          break;
        case TOK_END_TAG:
          // Rows are compared, not names, so the end tag may use another alias of the same
          // property. End tags that match neither the property nor the element are ignored.
          if (open && property(text.get()) == open) {
            store();
          } else if (std::strcmp(text.get(), element) == 0) {
            store();
            return code;
          }
          break;
        case TOK_ERROR:
        case TOK_END:
          store();
          return code;
        default:
          break;
      }
      if (failed) return TOK_END;
    }
  }

  // Reads the top level of the sheet, where style, group and sheet elements are known and others
  // are reported and passed over. True means that the end of the input was reached.
  bool run() {
    for (;;) {
      int code = next();
      if (failed) return false;
      if (code == TOK_END) return true;
      if (code != TOK_START_TAG && code != TOK_EMPTY_TAG) continue;
      const char *name = text.get();
      if (_STYsame(name, "style") || _STYsame(name, "group")) {
        bool isStyle = _STYsame(name, "style");
        std::string element = isStyle ? "STYLE" : "GROUP";
        std::string nameAttr, groupAttr;
        bool hasGroup = false;
        {
          std::unique_ptr<char[]> value(new (std::nothrow) char[STY_NAME_MAX + 1]);
          if (!value) {
            ERRreport<8000>(s->err_, "attribute buffer");
            return false;
          }
          if (UTLgetAttr(attrs.get(), "name", value.get(), STY_NAME_MAX + 1, STRlowerMap))
            nameAttr = value.get();
          if (isStyle) {
            if (UTLgetAttr(attrs.get(), "group", value.get(), STY_NAME_MAX + 1, STRlowerMap)) {
              groupAttr = value.get();
              // The flag keeps a missing group attribute apart from an empty one; only a missing
              // one passes null to _makeStyle.
              hasGroup = true;
            }
          } else if (!UTLgetAttr(attrs.get(), "name", value.get(), STY_NAME_MAX + 1, STRlowerMap)) {
            // A group without a name attribute takes its whole attribute text as its name, so
            // attributes reading "notes" give the group "NOTES".
            nameAttr = _STYupper(attrs.get());
          }
        }
        const char *comment = editing ? takeComment() : nullptr;
        SoftStyle *style = isStyle ? s->_makeStyle(nameAttr.c_str(), hasGroup ? groupAttr.c_str() : nullptr)
                                   : s->_makeStyle(nullptr, nameAttr.c_str());
        if (!style) return false;
        style->comment = comment;
        if (code == TOK_EMPTY_TAG) continue;
        code = readProperties(style, element.c_str());
        if (failed) return false;
        if (code == TOK_END) return true;
      } else if (_STYsame(name, "sheet")) {
        if (editing) s->sheetComment_ = takeComment();
        s->sheetAttrs_ = s->_pooled(attrs.get());
        if (!s->sheetAttrs_) {
          ERRreport<8000>(s->err_, "attribute buffer");
          return false;
        }
      } else {
        const char *entity;
        long line;
        position(&entity, &line);
        ERRreport<2183>(s->err_, entity, line, name);
      }
    }
  }
};

Styles *Styles::_loadFile(const char *collection, const char *path, bool editing) {
  if (!path || OSfileKind(path) != 1) {
    // No Styles object exists yet, so the error is reported without an error handle.
    ERRreport<2000>(nullptr, path ? path : "");
    return nullptr;
  }
  Styles *s = create();
  if (!s) return nullptr;
  bool ok;
  {
    // The block ends the loader's life, and with it closes the sheet file, before the styles are
    // linked or the object is destroyed.
    StylesLoader loader;
    loader.s = s;
    loader.editing = editing;
    ok = loader.setup(collection, path) && loader.run() && !loader.failed;
  }
  ok = ok && s->linkAndDefaults();
  if (!ok) {
    destroy(s);
    return nullptr;
  }
  return s;
}

// Call this once all styles are in. The defaults made by create() know no styles, so they are
// built again to take in "#DEFAULT".
bool Styles::linkAndDefaults(void) {
  if (!_linkQualified() || !_buildDefaults()) {
    ERRreport<8000>(err_, "styles data");
    return false;
  }
  return true;
}

Styles *Styles::load(const char *collection, const char *path) {
  return _loadFile(collection, path, false);
}

Styles *Styles::loadForEditing(const char *collection, const char *path) {
  return _loadFile(collection, path, true);
}

//----- cloning

Styles *Styles::clone(Styles *source) {
  // Copies the sheet only: groups, styles, sheet attributes and entities. Comments are not carried
  // over, and the cache, hook and zoom are those of a fresh object.
  if (!source) return nullptr;
  Styles *s = create();
  if (!s) return nullptr;
  bool ok = true;
  auto copy = [&](const SoftStyle *from, SoftStyle *to) {
    for (int i = 0; i < STYLE_TEXTS; ++i) {
      if (!from->values[i]) continue;
      // Texts are pooled anew because the source's pool goes away with the source, which may be
      // destroyed before the clone.
      to->values[i] = s->_pooled(from->values[i]);
      ok = ok && to->values[i];
    }
  };
  for (SoftStyle *g = source->firstGroup_; g && ok; g = g->nextDefined) {
    SoftStyle *to = s->_makeStyle(nullptr, g->group);
    if (!to) ok = false;
    else copy(g, to);
  }
  for (SoftStyle *t = source->firstStyle_; t && ok; t = t->nextDefined) {
    // Placeholders are left out since linkAndDefaults() creates the ones the clone needs.
    if (t->placeholder) continue;
    SoftStyle *to = s->_makeStyle(t->name, t->group);
    if (!to) ok = false;
    else copy(t, to);
  }
  if (ok && source->sheetAttrs_) ok = (s->sheetAttrs_ = s->_pooled(source->sheetAttrs_)) != nullptr;
  // The walk through the entities keeps its position in the source's pool, so the source must not
  // be in the middle of another such walk.
  STPfirst(source->entities_);
  const char *name;
  intptr_t value;
  while (ok && STPnext(source->entities_, &name, &value)) {
    if (!value) continue;
    const char *text = s->_pooled(reinterpret_cast<const char *>(value));
    ok = text && STPadd(s->entities_, name, reinterpret_cast<intptr_t>(text));
  }
  if (!ok || !s->linkAndDefaults()) {
    destroy(s);
    return nullptr;
  }
  return s;
}
