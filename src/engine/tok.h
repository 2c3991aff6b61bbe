/*
** tok.h
** The SGML tokenizer: the pull parser that reads every SGML-shaped file of
** the system, and the resolution of entity, DTD and control files.
**
** The tokenizer follows ISO 8879 with the reference concrete syntax and the
** reference delimiter set. Every reader uses the same pattern: TOKnew with
** its four limits, a few TOKsetOption calls, optionally TOKdefineEmpty and
** TOKdefineCdata for elements used without a DTD, TOKopen on a file, TOKnext
** until TOK_END, then TOKclose and TOKdestroy.
**
** Input is read through a 512-byte window per open entity, refilled 256
** bytes at a time; look-ahead never exceeds 256 characters. Every report
** goes through the tokenizer's error module "Tok", whose context text names
** the ISO 8879 clause, the open entities with their lines, the characters
** around the cursor and the open elements.
**
** The tokenizer trusts its caller to give TOKnext buffers at least as large
** as the limits it was created with.
*/
#ifndef ORVEX_TOK_H
#define ORVEX_TOK_H

/* One parse. Taken from its own arena by TOKnew; layout in tokP.h. */
struct Tokenizer;

//----- token codes of TOKnext

enum {
  TOK_START_TAG = 1,        // text: element name (or qualified name); attrs: attribute string
  TOK_END_TAG = 2,          // written or implied; text: element name
  TOK_EMPTY_TAG = 3,        // start tag of an element without content; no end tag follows
  TOK_DATA = 4,             // character data, text of a processing instruction or text entity
  TOK_ENTITY_REF = 5,       // reference returned unexpanded: name, or "#NDATA" / "#SUBDOC"
  TOK_ERROR = 9,            // already reported through the module "Tok"
  TOK_END = 10,             // end of the document
  TOK_PARAM_ENTITY_DECL = 11,
  TOK_ENTITY_DECL = 12,
  TOK_ELEMENT_DECL = 13,
  TOK_ATTLIST_DECL = 14,
  TOK_NOTATION_DECL = 15,
  TOK_IGNORED = 16,         // empty declaration, USEMAP #EMPTY, stretch of an IGNORE section
  TOK_COMMENT_START = 17,
  TOK_COMMENT = 18,
  TOK_COMMENT_END = 19,
  TOK_SECTION_START = 20,   // text: the status keyword that won
  TOK_SECTION_END = 21,
  TOK_DOCTYPE = 22,
  TOK_SUBSET_END = 23,      // "]" of a subset or ">" of a markup declaration
  TOK_PROLOG_END = 24,      // once in the life of a tokenizer
  TOK_PI_START = 25,
  TOK_PI_END = 26,
  TOK_ZOP_PI_START = 27,    // a processing instruction beginning with "ZOP:"
  TOK_ZOP_PI_END = 28,
  TOK_NDATA_START = 29,
  TOK_NDATA_END = 30,
  TOK_SDATA_START = 31,
  TOK_SDATA_END = 32,
};

/* Highest code TOKtokenName names. */
constexpr int TOK_LAST_CODE = 34;

//----- options

enum {
  TOK_OPT_QUALIFIED = 1,        // on: tags carry the qualified name "A,B,C"
  TOK_OPT_RE_SPACE = 2,         // every RE or RS in data becomes SPACE
  TOK_OPT_TAB_SPACE = 3,        // every tab in data becomes SPACE
  TOK_OPT_STRIP_LEADING = 4,    // on: leading separators of data are removed
  TOK_OPT_TRAILING_SPACE = 5,   // on: trailing separators of data become one SPACE
  TOK_OPT_AT_PI = 6,            // on: "<?@...>" behind a start tag is consumed with it
  TOK_OPT_ANY_SUBELEMENT = 7,   // on: an element without a model accepts any subelement
  TOK_OPT_REPORT_IMPLIED = 8,   // implied end tags are reported (5503)
  TOK_OPT_NAMECASE_ENTITY = 16, // entity names are folded to upper case
  TOK_OPT_NAMECASE_GENERAL = 17,// on: names, keywords and declared values folded
  TOK_OPT_OMIT_QUIET = 33,      // omissible end tags implied silently
  TOK_OPT_SHORTTAG = 35,        // on: the SHORTTAG forms
  TOK_OPT_NAME_GROUPS = 39,     // a name group may follow "<", "</", "&", "%"
  TOK_OPT_REPORT_UNDECLARED = 48,
  TOK_OPT_INT_FIRST = 64,       // 64..67 hold integers
  TOK_OPT_INT_LAST = 67,
};

//----- reserved names: the numbers used as types throughout the tokenizer

enum {
  TOK_RN_ANY = 1, TOK_RN_ATTLIST, TOK_RN_CONREF, TOK_RN_CURRENT, TOK_RN_DEFAULT,
  TOK_RN_DOCTYPE, TOK_RN_ELEMENT, TOK_RN_EMPTY, TOK_RN_ENDTAG, TOK_RN_FIXED,
  TOK_RN_IDLINK, TOK_RN_IGNORE, TOK_RN_IMPLIED, TOK_RN_INCLUDE, TOK_RN_INITIAL,
  TOK_RN_LINK, TOK_RN_LINKTYPE, TOK_RN_MD, TOK_RN_MS, TOK_RN_NDATA,
  TOK_RN_O, TOK_RN_PCDATA, TOK_RN_PI, TOK_RN_POSTLINK, TOK_RN_PUBLIC,
  TOK_RN_RCDATA, TOK_RN_RE, TOK_RN_REQUIRED, TOK_RN_RESTORE, TOK_RN_RS,
  TOK_RN_SDATA, TOK_RN_SHORTREF, TOK_RN_SIMPLE, TOK_RN_SPACE, TOK_RN_STARTTAG,
  TOK_RN_SUBDOC, TOK_RN_SYSTEM, TOK_RN_TEMP, TOK_RN_USELINK, TOK_RN_USEMAP,
  TOK_RN_CDATA, TOK_RN_ENTITIES, TOK_RN_ENTITY, TOK_RN_ID, TOK_RN_IDREF,
  TOK_RN_IDREFS, TOK_RN_NOTATION, TOK_RN_NAME, TOK_RN_NAMES, TOK_RN_NMTOKEN,
  TOK_RN_NMTOKENS, TOK_RN_NUMBER, TOK_RN_NUMBERS, TOK_RN_NUTOKEN, TOK_RN_NUTOKENS,
  TOK_RN_ENUMERATED, TOK_RN_LITERAL, TOK_RN_MODEL,
};
constexpr int TOK_RESERVED_NAMES = 58;

//----- creation and options

/* New tokenizer with the four limits (each 0 or more): the longest
** declaration keyword, the size of TOKnext's text buffer, the size of its
** attribute buffer (and the longest literal of a declaration), the longest
** text of a "@" processing instruction read with a start tag. Null on a
** negative limit (6518, no module) or when memory runs out (5598
** "_TOKnew.<step>"). TOKdestroy frees. */
Tokenizer *TOKnew(int nameLimit, int textLimit, int attrLimit, int auxLimit);

/* Options 1..63 are bits (value non-zero sets), 64..67 integers. Any other
** number reports 4580 and gives 0; otherwise 1. */
int TOKsetOption(Tokenizer *tok, int option, int value);
/* The bit (1 when set, 0 when not) or the integer; another number reports
** 4581 and gives -1. */
int TOKgetOption(Tokenizer *tok, int option);
/* Sets the expand flag of an entity or declared-content type (ENDTAG, MD,
** MS, NDATA, PI, SDATA, STARTTAG, SUBDOC, CDATA, (enumerated), (literal)).
** 1, or 0 with 6015 "TOKsetExpand param" for any other type. */
int TOKsetExpand(Tokenizer *tok, int type, int flag);
/* Pooled copies of the data directory, collection directory and book name
** from which external entities are located; null counts as empty. 1 or 0. */
int TOKsetSearchDirs(Tokenizer *tok, const char *dataDir, const char *collection,
                     const char *book);
/* Switches echo copies on: every external entity opened gets a copy, in
** directory, of the characters consumed from it. The first-tag text (or
** null) is stored whether or not the directory is accepted. 1, or 0:
** 6502 empty name, 6534 a directory is set already, 6535 the tokenizer is
** open, 6536 the directory is not writable. */
int TOKsetOutputDir(Tokenizer *tok, const char *directory, const char *firstTagText);
/* Writes "<?ZOP:text>" into the current echo copy. 1, or 0 (no copy open;
** 4584 when text holds the PIC delimiter). */
int TOKinsertPI(Tokenizer *tok, const char *text);

//----- lifecycle

/* Opens path as the document entity "#DOCUMENT" and skips leading
** separators. 1, or 0: already open, the file cannot be found or opened
** (5511), an empty document (4551), a document not beginning with "<"
** (4538). */
int TOKopen(Tokenizer *tok, const char *path);
/* Reads the next token: empties the three buffers (keyword of nameLimit,
** text of textLimit, attributes of attrLimit bytes), fills them as the code
** says and stores in *offset the characters consumed in the innermost
** entity when the token began. Null tokenizer or buffer: 6531, TOK_ERROR. */
int TOKnext(Tokenizer *tok, char *keyword, char *text, char *attrs, long *offset);
/* Closes every open input source and clears the open flags. 1, or 0 for a
** null tokenizer (6501). */
int TOKclose(Tokenizer *tok);
/* Frees everything; closes first when still open. Null is ignored. */
void TOKdestroy(Tokenizer *tok);

//----- definitions without a DTD

/* Declares name EMPTY with an omissible end tag: its start tags come as
** TOK_EMPTY_TAG and no end tag is expected. 1 or 0. */
int TOKdefineEmpty(Tokenizer *tok, const char *name);
/* Declares name with declared content CDATA, or RCDATA when rcdata is set. */
int TOKdefineCdata(Tokenizer *tok, const char *name, int rcdata);

//----- position and names

/* Name of the innermost open entity ("#DOCUMENT" for the file of TOKopen;
** belongs to the tokenizer), characters consumed in it, its line; null out
** arguments are skipped. Returns the line; 0 and "" when nothing is open. */
long TOKgetPosition(Tokenizer *tok, const char **entity, long *offset, long *line);
/* Size of the innermost source; total characters read; entity depth. */
long TOKgetEntitySize(Tokenizer *tok);
long TOKgetCharCount(Tokenizer *tok);
int TOKgetDepth(Tokenizer *tok);

/* Text of message 1500 + code for codes 1..34, else "Unknown Token Type",
** into buffer (size bytes). Returns buffer. */
char *TOKtokenName(int code, char *buffer, int size);
/* Name of a delimiter code ("No delimiter" for 0, "Unknown delimiter code
** %d" otherwise) into buffer. */
char *TOKdelimName(int code, char *buffer, int size);
/* Name of a recognition mode bit ("NONE" for 0, "Unknown mode %d"). */
char *TOKmodeName(int mode, char *buffer, int size);
/* The current string of delimiter code 1..31 (belongs to the tokenizer);
** null with 4532 for a bad code. */
const char *TOKgetDelim(Tokenizer *tok, int code);

/* Text of reserved name 1..58 (belongs to the tokenizer); "(error)" and
** 6543 for another number. */
const char *TOKreservedName(Tokenizer *tok, int number);
/* Number of a reserved name, compared after folding to upper case; 0 when
** none. */
int TOKreservedNumber(Tokenizer *tok, const char *text);
/* Replaces the text of reserved name 1..58. 1 or 0. */
int TOKsetReservedName(Tokenizer *tok, int number, const char *text);

//----- DTD and entity file resolution
//
// Identifiers become files by trying the system identifier, then the
// public-identifier map "map.txt", then the search directories: HOME, the
// book directory, the collection's "ents" directory and the data
// directory's "ents" directory. Null directories count as empty; a search
// directory that comes out empty is not tried. Out paths are UTL_PATH_SIZE
// bytes. A missing file is not reported unless the report flag is set
// (6511 for every path tried); the result is then 0 (null) and out is "".

constexpr int UTL_PATH_SIZE = 256;
constexpr int UTL_WANT_FILE = 1;
constexpr int UTL_WANT_DIRECTORY = 2;

/* The generic public identifiers of books without files of their own. */
extern const char UTL_GENERIC_DTD[];     // "-//ZOP/GENERIC DTD//EN"
extern const char UTL_GENERIC_CTL[];     // "-//ZOP//GENERIC CTL//EN"
extern const char UTL_GENERIC_QRS[];     // "-//ZOP//GENERIC QRS//EN"
extern const char UTL_GENERIC_STYLES[];  // "-//ZOP//GENERIC STYLES//EN"

/* The general resolver: wanted kind UTL_WANT_FILE or UTL_WANT_DIRECTORY. */
char *UTLresolveEntityFile(const char *dataDir, const char *collection, const char *book,
                           const char *systemId, const char *publicId, char *out, int wanted,
                           int report);
/* The resolver for a file. */
char *UTLfindEntityFile(const char *dataDir, const char *collection, const char *book,
                        const char *systemId, const char *publicId, char *out, int report);
/* The map entry of publicId with its variables expanded; 0 when none. */
char *UTLlookupPublicId(const char *dataDir, const char *collection, const char *book,
                        const char *publicId, char *out);
/* The path of the map file that look-ups read; 0 when there is none. */
char *UTLfindMapFile(const char *dataDir, const char *collection, const char *book, char *out);
/* fileName in the book directory when that is a file, else the resolver. */
char *UTLfindBookFile(const char *dataDir, const char *collection, const char *book,
                      const char *systemId, const char *publicId, const char *fileName,
                      char *out);
/* "<book>.dtd"; the system identifier defaults to that name, the public one
** to the generic DTD identifier. */
char *UTLfindDtdFile(const char *dataDir, const char *collection, const char *book,
                     const char *systemId, const char *publicId, char *out);
/* "<book>.ctl" through the generic CTL identifier. */
char *UTLfindCtlFile(const char *dataDir, const char *collection, const char *book, char *out);
/* "<book>.qrs" through the generic QRS identifier; word is not used. */
char *UTLfindQrsFile(const char *dataDir, const char *collection, const char *book,
                     const char *word, char *out);
/* The stylesheet directory of a book: its own "styles" directory (*how 1),
** else the identifiers of the first line of "styles.ent" or the generic
** STYLES identifier resolved as a directory (*how 4); 0 and *how 0 when
** none. how may be null. */
char *UTLfindStylesDir(const char *dataDir, const char *collection, const char *book, char *out,
                       int *how);

/* Answers the value of a variable name (null: no value); the text is
** copied at once. */
typedef const char *(*UtlVarFn)(void *context, const char *name);
/* Copies input to output (size bytes, always terminated) replacing "$NAME",
** "$(NAME)" by the callback's value and "#NAME" by "(value)"; a backslash
** makes the next character literal. Returns output. */
char *UTLexpandVars(UtlVarFn lookup, void *context, const char *input, char *output, int size);

#endif
