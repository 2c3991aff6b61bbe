/*
** sgml.h
** Reading the system's own SGML-shaped files: menu description files, and
** the pieces every small reader and writer of such files shares.
**
** Menu description files describe a window's menu bar and button bar with
** three empty elements, MENU, ITEM and OPTION (names and attribute names
** compared without case, values of at most 63 characters, any other markup
** ignored). SGMread turns one or more files into a chain of records that the
** menu builder walks; it gives no meaning to commands or labels.
*/
#ifndef ORVEX_SGML_H
#define ORVEX_SGML_H

#include <cstdint>
#include <string>

struct FallocArena;
struct Tokenizer;

//----- menu description files

/* Record kinds, usable as a mask. */
constexpr int SGM_MENU = 1;    // a cascade header with its pulldown
constexpr int SGM_ITEM = 2;    // one entry
constexpr int SGM_OPTION = 4;  // a named option

/* Value words of MENU and ITEM records. */
enum {
  SGM_COMMAND = 0,   // string or null
  SGM_PARENT = 1,    // string or null
  SGM_LABEL = 2,     // string or null
  SGM_BITMAP = 3,    // string or null
  SGM_ACCEL = 4,     // string or null
  SGM_MNEMONIC = 5,  // the first character of the attribute, 0 when empty
  SGM_GENRE = 6,     // SGM_GENRE_ITEM ... SGM_GENRE_NONEXCLUSIVE
};
/* Value words of OPTION records. */
enum { SGM_OPTION_NAME = 0, SGM_OPTION_VALUE = 1 };

/* Genres of MENU and ITEM records. */
enum {
  SGM_GENRE_ITEM = 0,
  SGM_GENRE_SEPARATOR = 1,
  SGM_GENRE_RADIO = 2,
  SGM_GENRE_DEFAULT = 3,
  SGM_GENRE_EXCLUSIVE = 4,
  SGM_GENRE_NONEXCLUSIVE = 5,
};

constexpr int SGM_VALUES = 12;

/* One record, zeroed from the description's arena. */
struct SgmlScriptEntry {
  int kind;
  intptr_t values[SGM_VALUES];
  SgmlScriptEntry *next;
};

/* A description: the records of every file read into it, in file order. */
struct SgmlScript {
  FallocArena *arena;      // records and their strings
  SgmlScriptEntry *first;
  SgmlScriptEntry *cursor; // while reading: the last record; while walking: the next
};

/* New empty description; null (6006 "SgmlScript") when no arena can be had.
** SGMdestroy frees. */
SgmlScript *SGMnew(void);
/* Appends the records of the file at path. 0, also when elements of the
** file were reported (4170 with the file and its line) and skipped; -1 when
** no tokenizer can be made or the file cannot be opened. */
int SGMread(SgmlScript *script, const char *path);
/* Puts the cursor on the first record. */
void SGMrewind(SgmlScript *script);
/* The next record whose kind is in mask: its kind and value words (null
** out arguments are skipped), and the cursor moves past it. 1, or 0 at the
** end. */
int SGMnext(SgmlScript *script, int mask, int *kind, intptr_t *values);
/* Frees the arena with every record and string; null is ignored. */
void SGMdestroy(SgmlScript *script);

//----- reading small SGML files

/* The reading loop of the system's small SGML files (annotations, history,
** menus, virtual documents): a tokenizer with option 1 off, element names
** folded to upper case, the buffers sized to its limits. */
class SgmlFileReader {
 public:
  SgmlFileReader() = default;
  ~SgmlFileReader();
  SgmlFileReader(const SgmlFileReader &) = delete;
  SgmlFileReader &operator=(const SgmlFileReader &) = delete;

  /* Makes the tokenizer with the limits (the fourth is 0) and opens path.
  ** False when either fails (nothing is reported here). */
  bool open(const char *path, int nameLimit, int textLimit, int attrLimit);
  /* Declares an element EMPTY; false without an open tokenizer. */
  bool defineEmpty(const char *name);
  /* The next token code; TOK_END at the end (and for ever after). */
  int next();
  /* Buffers of the last token. */
  const char *keyword() const { return keyword_.data(); }
  const char *text() const { return text_.data(); }
  const char *attrs() const { return attrs_.data(); }
  /* True when the last token's element name equals name (upper-case map). */
  bool is(const char *name) const;
  /* After a start tag: reads past the end of that element and its content. */
  void skipElement();
  /* After a start tag: the data up to its end tag, joined; the end tag is
  ** consumed. Markup inside is skipped. */
  std::string contentText();
  /* Line of the innermost entity. */
  long line();
  Tokenizer *tokenizer() const { return tok_; }

 private:
  Tokenizer *tok_ = nullptr;
  bool ended_ = false;
  std::string keyword_, text_, attrs_;
};

//----- character references in what the system writes

/* value with the characters that would end a literal delimited by quote
** ('"' or '\''), and an "&" that would open a reference, written as
** character references. A value without them comes back unchanged. */
std::string SGFencodeAttr(const char *value, char quote);
/* value as element content: "<" and an "&" that would open a reference
** written as character references. */
std::string SGFencodeContent(const char *value);
/* Copies in to out (size bytes, always terminated) with the decimal
** character references "&#N;" of characters 1 to 255 turned back into
** characters; everything else is copied as it stands. */
void SGFdecodeReferences(const char *in, char *out, int size);

#endif
