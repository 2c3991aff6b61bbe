/*
** styles.h
** Stylesheets: the property table, loading a sheet file into a Styles
** object, and resolving the style of every element of a book.
**
** A stylesheet is an SGML-tagged text without DTD:
**
**     <sheet levels=3>
**     <group name=Body> <font-family>times</font-family> </group>
**     <style name="CHAPTER,TITLE" group=Body>
**       <font-size>+=4</font-size>
**       <text-before>CNUM(PARENT()). </text-before>
**     </style>
**     </sheet>
**
** Style names are element names or qualified names (element names joined
** by commas, the innermost last) and are folded to upper case; names
** beginning with "#" are "#DEFAULT" and the pseudo-elements. Group names
** are matched as written. Values of string and script properties are
** usually script expressions, evaluated once for each element.
**
** Resolution gives every element (and a few pseudo-elements of an element)
** a StyleValues record, cached in the stylesheet until its cache is
** flushed: on a zoom, root or stylesheet change by the caller, or by
** Styles::checkCache when more than 4096 records are cached. Records are
** never freed singly; a pointer to one is valid until the next flush, and
** the record of a pseudo-element only until another pseudo-element of the
** same element is asked for (each element has one such record, reused).
**
** Reports go through the stylesheet's error module "Styles"; those made
** before it exists (a path that is no file, no memory for the object) go
** without a module.
*/
#ifndef ORVEX_STYLES_H
#define ORVEX_STYLES_H

#include <cstdint>

#include "et.h"

struct ErrObject;
struct FallocArena;
struct HashTable;
struct IndexHandle;
struct StringPool;
class Styles;
struct SoftStyle;

//----- the property table

/* Fields of StyleValues: one slot each. Fields 0 to 14 are inherited from
** the parent element, 15 to 29 are not. */
enum StyleField {
  STYLE_FONT_FAMILY = 0,
  STYLE_FONT_WEIGHT = 1,
  STYLE_FONT_SLANT = 2,
  STYLE_FONT_VIDEO = 3,
  STYLE_FONT_SIZE = 4,
  STYLE_CHARSET = 5,
  STYLE_FOREGROUND = 6,
  STYLE_SCORE = 7,
  STYLE_LEFT_INDENT = 8,
  STYLE_RIGHT_INDENT = 9,
  STYLE_WIDTH = 10,
  STYLE_VERTICAL_OFFSET = 11,
  STYLE_LINE_SPACING = 12,
  STYLE_JUSTIFICATION = 13,
  STYLE_HIDE = 14,
  STYLE_FIRST_INDENT = 15,
  STYLE_SPACE_BEFORE = 16,
  STYLE_SPACE_AFTER = 17,
  STYLE_ICON_POSITION = 18,
  STYLE_HRULE = 19,
  STYLE_VRULE = 20,
  STYLE_BREAK_BEFORE = 21,
  STYLE_BREAK_AFTER = 22,
  STYLE_TITLE_TAG = 23,
  STYLE_SCRIPT = 24,
  STYLE_INLINE = 25,
  STYLE_ICON_TYPE = 26,
  STYLE_TEXT_BEFORE = 27,
  STYLE_TEXT_AFTER = 28,
  STYLE_SELECT = 29,
};
constexpr int STYLE_FIELDS = 30;
constexpr int STYLE_INHERITED = 15;  // fields below this one are inherited
/* The value text of the flag "column" in a SoftStyle (after the 30 fields). */
constexpr int STYLE_COLUMN = 30;
constexpr int STYLE_TEXTS = 31;
/* Bit of StyleValues::bits for the flag "column". */
constexpr unsigned STYLE_BIT_COLUMN = 1;

/* Property types and units. */
enum { STYLE_TYPE_FLAG = 0, STYLE_TYPE_NUMBER = 1, STYLE_TYPE_CODE = 2, STYLE_TYPE_STRING = 3,
       STYLE_TYPE_SCRIPT = 4 };
enum { STYLE_UNIT_NONE = 0, STYLE_UNIT_LENGTH = 1, STYLE_UNIT_FONT = 2 };

/* One row of the property table. */
struct StyleProperty {
  int field;                 // 0..29, or STYLE_COLUMN for the flag
  const char *names[4];      // the property's element names, the first its own; null-ended
  int type;
  int unit;
  bool trim;                 // leading and trailing white space removed per data token
  const char *defaultText;   // number or letter as text, a string, null for none ("off" for the flag)
  int valueList;             // entry of "values.txt" with the allowed words; 0 none
};

/* Whether a row's value comes down from the parent element: fields 0 to 14
** and the flag. */
inline bool STYinherited(const StyleProperty &row) {
  return row.field < STYLE_INHERITED || row.field == STYLE_COLUMN;
}

/* The 31 rows in table order. */
constexpr int STYLE_ROWS = 31;
const StyleProperty *STYproperties(void);

//----- resolved values

/* One value slot: by the property's type two signed 16-bit halves (points
** times zoom, device units), one lower-case letter, or a pooled string. */
union StyleSlot {
  struct {
    int16_t points;  // value in points times the zoom
    int16_t device;  // lengths: times point scale and zoom; font sizes: times zoom
  } number;
  char code;
  const char *string;
};

/* The style of one element (element > 0) or pseudo-element (element < 0). */
struct StyleValues {
  Styles *styles;
  BookHandle *book;
  long element;        // eid, negated for a pseudo-element's record
  const char *pseudo;  // pooled pseudo-element name, or null
  StyleSlot slots[STYLE_FIELDS];
  unsigned bits;       // STYLE_BIT_COLUMN

  // What layout and drawing read.
  int device(int field) const { return slots[field].number.device; }
  int points(int field) const { return slots[field].number.points; }
  char code(int field) const { return slots[field].code; }
  const char *string(int field) const { return slots[field].string; }
  bool column() const { return (bits & STYLE_BIT_COLUMN) != 0; }

  /* Sets a code slot to the letter (lower-cased). */
  void setCode(int field, char letter);
  /* Sets a string slot to a copy pooled in the stylesheet, or null. */
  void setString(int field, const char *text);
  /* Sets a number slot's first half to value and derives the second from
  ** the ratio the halves had (the point scale for a length whose first
  ** half was 0, else 1 when it was 0). */
  void setNumber(int field, int value);
};

/* Called with every freshly resolved element record. */
typedef void (*StyleResolveHook)(Styles *styles, void *data, StyleValues *record);

//----- the stylesheet

/* One style or group element of a sheet. Belongs to its Styles. */
struct SoftStyle {
  const char *name;            // upper case; null for a group's style
  const char *group;           // group name as written, or null
  Styles *styles;
  const char *values[STYLE_TEXTS];    // value texts by field, STYLE_COLUMN last; null: not set
  const char *comments[STYLE_TEXTS];  // property comments (editing loads)
  const char *comment;         // the style's comment (editing loads)
  SoftStyle *qualified;        // head of the list of qualified styles ending in this name
  SoftStyle *nextQualified;    // next in the list of the style this one is linked into
  SoftStyle *linkedTo;         // the style whose list holds this one
  SoftStyle *nextDefined;      // all live styles (or all groups) in the order of definition
  bool placeholder;            // made for a qualified name only; has no values
  int commas;                  // commas in the name
};

/* A walker over the styles or groups of a sheet (editing). */
typedef int (*SoftStyleFn)(Styles *styles, SoftStyle *style, void *data);

class Styles {
 public:
  /* An empty stylesheet; null after 8000 "styles data". */
  static Styles *create(void);
  /* Loads the sheet file at path, its entities looked for in the data
  ** directory and the collection directory. Null after 2000 (not a file)
  ** or when memory runs out. */
  static Styles *load(const char *collection, const char *path);
  /* The same keeping comments and entity references for editing. */
  static Styles *loadForEditing(const char *collection, const char *path);
  /* A new stylesheet with copies of every group and style, the sheet
  ** attributes and the entity list; null when memory runs out. */
  static Styles *clone(Styles *source);
  /* Frees the stylesheet with all its records; null is ignored. */
  static void destroy(Styles *styles);

  void setPointScale(double scale) { pointScale_ = scale; }
  double pointScale() const { return pointScale_; }
  void setZoom(double zoom) { zoom_ = zoom; }
  double zoom() const { return zoom_; }
  /* Multiplies the zoom by factor. */
  void scaleZoom(double factor) { zoom_ *= factor; }
  void setIndex(IndexHandle *index) { index_ = index; }
  void setVariables(StringPool *variables) { variables_ = variables; }
  void setResolveHook(StyleResolveHook hook, void *data) { hook_ = hook, hookData_ = data; }
  /* The sheet element's attribute string ("" when none). */
  const char *sheetAttributes() const { return sheetAttrs_ ? sheetAttrs_ : ""; }
  void afterLoad(void) {}
  ErrObject *err() const { return err_; }

  //----- resolution

  /* The style of element e of book, or with a pseudo name the style of that
  ** pseudo-element of e. Null with 8182 without a book, null when memory
  ** runs out. */
  StyleValues *resolve(const char *pseudo, BookHandle *book, eid e);
  /* Drops every record, empties the value pool, rebuilds the defaults. */
  void clearCache(void);
  /* clearCache when more than 4096 records are cached. */
  void checkCache(void);
  /* The view's root element: its record loses script and icon. 0 at first. */
  void setRootElement(eid root) { root_ = root; }
  eid rootElement() const { return root_; }
  /* The style of a qualified tag (upper case, outermost first), or null. */
  SoftStyle *findStyle(const char *qtag);
  /* Records made since the last flush, and flushes since creation. */
  long cacheCount() const { return cacheCount_; }
  long flushCount() const { return flushes_; }
  /* The two default records: the table's defaults, and those with the style
  ** "#DEFAULT" applied, from which every new record starts. */
  const StyleValues *defaults() const { return &defaults_; }
  const StyleValues *rootDefaults() const { return &rootDefaults_; }

  //----- editing (comments and entities come from loadForEditing)

  /* The style of that name (folded to upper case) or, with create, a new
  ** empty one; a placeholder counts as absent. */
  SoftStyle *style(const char *name, bool create);
  /* The style of a group, made when missing with create. */
  SoftStyle *groupStyle(const char *group, bool create);
  /* 1, or 0 when the new name is taken or empty. */
  int renameStyle(SoftStyle *style, const char *name);
  int renameGroup(const char *group, const char *name);
  /* Value text and property comment by field (0..29, STYLE_COLUMN). */
  int setValue(SoftStyle *style, int field, const char *text);
  const char *value(const SoftStyle *style, int field) const;
  int setPropertyComment(SoftStyle *style, int field, const char *text);
  const char *propertyComment(const SoftStyle *style, int field) const;
  int setStyleComment(SoftStyle *style, const char *text);
  const char *styleComment(const SoftStyle *style) const { return style ? style->comment : nullptr; }
  int setSheetComment(const char *text);
  const char *sheetComment() const { return sheetComment_; }
  /* Calls fn for every style (every group) in the order of definition while
  ** it returns non-zero; 1, or 0 when fn stopped. */
  int forEachStyle(SoftStyleFn fn, void *data);
  int forEachGroup(SoftStyleFn fn, void *data);
  /* Removes a style; 1, or 0 when it is not one of this sheet. */
  int removeStyle(SoftStyle *style);
  /* The text of a general entity of an editing load, or null. */
  const char *entityText(const char *name);
  /* The row of a field (0..29, STYLE_COLUMN) or of a property name (any
  ** case, aliases too); null when none. */
  static const StyleProperty *describe(int field);
  static const StyleProperty *describe(const char *name);
  /* The allowed words of a code property, ";"-separated, from the locale's
  ** "values.txt" (read once); null for other properties or without file. */
  static const char *allowedWords(int field);

 private:
  friend struct StylesLoader;
  friend struct StyleValues;
  Styles() = default;
  ~Styles() = default;

  // resolution (styles_resolve.cpp)
  StyleValues *_newRecord(intptr_t key);
  void _apply(StyleValues *rec, SoftStyle *style, const StyleValues *parent, eid element);
  void _applyText(StyleValues *rec, const StyleProperty &row, const char *text, eid element);
  void _select(StyleValues *rec, const char *text, eid element);
  StyleValues *_resolvePseudo(const char *pseudo, BookHandle *book, eid e);
  bool _pushElement(eid e);
  // loading and linking (styles_load.cpp)
  static Styles *_loadFile(const char *collection, const char *path, bool editing);
  bool linkAndDefaults(void);
  bool _buildDefaults(void);
  bool _linkQualified(void);
  bool _link(SoftStyle *s);
  void _unlink(SoftStyle *s);
  bool _release(SoftStyle *s);
  SoftStyle *_makeStyle(const char *name, const char *group);
  const char *_pooled(const char *text);

  double pointScale_ = 1.0;
  double zoom_ = 1.0;
  ErrObject *err_ = nullptr;
  IndexHandle *index_ = nullptr;
  StringPool *variables_ = nullptr;
  FallocArena *recordArena_ = nullptr;
  FallocArena *arena_ = nullptr;
  StringPool *valuePool_ = nullptr;
  StringPool *stylePool_ = nullptr;
  StringPool *groupPool_ = nullptr;
  long cacheCount_ = 0;
  long flushes_ = 0;
  HashTable *cache_ = nullptr;
  StyleValues defaults_{};
  StyleValues rootDefaults_{};
  StringPool *textPool_ = nullptr;
  StringPool *entities_ = nullptr;
  const char *sheetComment_ = nullptr;
  const char *sheetAttrs_ = nullptr;
  eid root_ = 0;
  StyleResolveHook hook_ = nullptr;
  void *hookData_ = nullptr;
  eid *stack_ = nullptr;
  int stackCapacity_ = 0;
  int stackTop_ = 0;
  SoftStyle *firstStyle_ = nullptr;  // live styles and placeholders, in order of definition
  SoftStyle *firstGroup_ = nullptr;
  bool linked_ = false;  // the qualified lists are built: new styles are linked at once
};

#endif
