/*
** tokP.h
** Private layout and internal functions of the SGML tokenizer.
**
** Sources: tok_object.cpp (creation, options, lifecycle, position, names,
** the error context), tok_input.cpp (input sources, windows, reading,
** echo copies), tok_entity.cpp (entity and element tables, entity look-up),
** tok_delim.cpp (classes, delimiters, modes, recognition), tok_scan.cpp
** (the scanners), tok_find.cpp (file resolution). The declarations, the
** attribute lists and the token loop build on these.
*/
#ifndef ORVEX_TOKP_H
#define ORVEX_TOKP_H

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

#include "tok.h"

struct ErrObject;
struct FallocArena;
struct StringPool;

//----- sizes

constexpr int TOK_WINDOW = 512;          // bytes of an input window
constexpr int TOK_REFILL = 256;          // most bytes one refill reads
constexpr int TOK_LOOKAHEAD = 256;       // farthest peek
constexpr int TOK_CONTEXT_CHARS = 59;    // characters kept before the cursor for the context
constexpr int TOK_MODE_DEPTH = 10;
constexpr int TOK_WORK_SLOTS = 10;
constexpr int TOK_WORK_INITIAL = 5;      // work buffers made at creation
constexpr int TOK_MIN_BUFSIZE = 1024;
constexpr int TOK_STACK_STEP = 10;       // open-element and marked-section stacks grow by this
constexpr int TOK_DELIMS = 31;
constexpr int TOK_AUX_CLAMP = 256;       // TOKnext clamps auxLimit to this
constexpr int TOK_SKIP_WARN = 1024;      // a skipped declaration longer than this is reported
constexpr int TOK_OPTION_WORDS = 4;      // 16-bit words of bit options 0..63
constexpr int TOK_INT_OPTIONS = 4;       // options 64..67
constexpr int TOK_EXPAND_FLAGS = TOK_RESERVED_NAMES + 1;  // by reserved number

/* The magic text of a live tokenizer. */
constexpr char TOK_MAGIC[8] = "TOK****";

/* Internal results of entity look-up (never returned by TOKnext). */
constexpr int TOK_OPENED = 6;   // opened in place: its text is read as if it stood there
constexpr int TOK_DROPPED = 8;  // undefined or unopenable: the reference contributes nothing

/* Results of peek and next besides characters. */
constexpr int TOK_EOF = -1;     // end of the document entity
constexpr int TOK_EOE = -2;     // end of a nested entity

//----- delimiters and modes

enum {
  TOK_D_NONE = 0,
  TOK_D_AND = 1, TOK_D_COM, TOK_D_CRO, TOK_D_DSC, TOK_D_DSO, TOK_D_DTGC, TOK_D_DTGO,
  TOK_D_ERO, TOK_D_ETAGO, TOK_D_GRPC, TOK_D_GRPO, TOK_D_LIT, TOK_D_LITA, TOK_D_MDC,
  TOK_D_MDO, TOK_D_MINUS, TOK_D_MSC, TOK_D_NET, TOK_D_OPT, TOK_D_OR, TOK_D_PERO,
  TOK_D_PIC, TOK_D_PIO, TOK_D_PLUS, TOK_D_REFC, TOK_D_REP, TOK_D_RNI, TOK_D_SEQ,
  TOK_D_STAGO, TOK_D_TAGC, TOK_D_VI,
};

/* Recognition modes, as bits. CXT and REF are never pushed: they only name
** the delimiters tested after another one (contextual constraints) and the
** end of a reference. */
enum {
  TOK_M_CON = 1, TOK_M_CXT = 2, TOK_M_DS = 4, TOK_M_GRP = 8, TOK_M_LIT = 16,
  TOK_M_MD = 32, TOK_M_PI = 64, TOK_M_REF = 128, TOK_M_TAG = 256,
};

//----- character classes

enum {  // base table
  TOK_C_DIGIT = 1, TOK_C_LOWER = 2, TOK_C_SPECIAL = 4, TOK_C_UPPER = 8,
};
enum {  // function-character table
  TOK_F_RE = 16, TOK_F_RS = 32, TOK_F_SEPCHAR = 64, TOK_F_SPACE = 128,
};
enum {  // naming table
  TOK_N_LCNMCHAR = 1, TOK_N_LCNMSTRT = 2, TOK_N_UCNMCHAR = 4, TOK_N_UCNMSTRT = 8,
};
enum {  // derived table
  TOK_X_SEPARATOR = 1, TOK_X_NAMECHAR = 8, TOK_X_NAMESTART = 16, TOK_X_FUNCTION = 32,
  TOK_X_DELIMSTART = 64,
};
enum {  // delimiter-start table
  TOK_S_CON_FIRST = 1, TOK_S_CON_SECOND = 2, TOK_S_TAG_FIRST = 4,
};
enum {  // data stops: characters that may begin a delimiter (of CON, of any mode), RE, RS
  TOK_STOP_CON = 1, TOK_STOP_OTHER = 2,
};
enum { TOK_T_BASE, TOK_T_FUNCTION, TOK_T_NAMING, TOK_T_DERIVED, TOK_T_DELIMSTART, TOK_T_UPPER };

//----- records

/* What tells whether what was read of a file still stands: the file (device
** and inode), its size, modification and status-change times, and whether
** it was read well after its last change (a change within the same clock
** tick of the file system could otherwise keep the times). */
struct FileStamp {
  uint64_t device, inode;
  int64_t size, modified, changed;  // nanoseconds
  bool settled;
};

/* A declared entity (heap). Table 'G' general, 'P' parameter (which also
** holds "#DOCUMENT", table 'S'). */
struct EntityRecord {
  const char *name;   // pooled in the tokenizer's name pool
  char *text;         // internal text, or the system identifier (heap)
  char *notation;     // heap or null
  char *publicId;     // heap or null
  int type;           // reserved number: TOK_RN_LITERAL, CDATA, SDATA, PI, STARTTAG, ...
  long length;        // length of text
  char *resolved;     // heap: the file an external entity was found in, or null
  unsigned resolvedIn;  // the tokenizer's resolution epoch it was found in
  char *content;      // heap: the whole of a small external entity as last read, or null
  long contentSize;
  long contentEnd;    // where it ends for the tokenizer
  FileStamp stamp;    // of the file content was read from
};

/* A declared attribute (arena); lists are newest first. */
struct AttrDef {
  AttrDef *next;
  const char *name;
  int declaredValue;  // TOK_RN_CDATA..TOK_RN_NUTOKENS, NOTATION, ENUMERATED, 0
  int defaultType;    // TOK_RN_LITERAL, FIXED, REQUIRED, CURRENT, CONREF, IMPLIED
  char *group;        // name token group text, or null
  char *defaultValue; // or null
};

/* An element type (arena), kept in the element pool by name. */
struct ElementDef {
  int type;            // TOK_RN_ANY, EMPTY, RCDATA, CDATA, MODEL, or 0 not declared
  bool declared;       // by an ELEMENT declaration
  bool startOmissible;
  bool endOmissible;
  bool ownsAttrs;      // the attribute list was made for this element
  char *model;         // the group as written with its occurrence indicator, or the keyword
  char *inclusions;
  char *exclusions;
  AttrDef *attrs;
  long lastEndLine;    // line of its last end tag, -1 when never
};

/* One entry of the open-element stack. */
struct InputSource;
struct OpenElement {
  const char *name;     // pooled
  ElementDef *def;      // or null
  long reserved[2];
  char *inclusions;     // heap: the parent's and the element's own, joined by a space
  char *exclusions;
  bool netEnabled;
  int flags;            // TOK_E_* below
  InputSource *source;  // where it started
  long line;
};
enum { TOK_E_RE = 1, TOK_E_RS = 2, TOK_E_DATA = 4, TOK_E_SUBELEMENT = 8 };

/* One open entity (heap), linked outwards. */
struct InputSource {
  InputSource *next;
  EntityRecord *entity;
  FILE *stream;            // external entities
  const char *fileText;    // or the whole of a small one (its record's content)
  FILE *echo;              // echo copy, or null
  int echoSkip;            // characters pushed back, not to be echoed again
  bool loaded;             // the first window was loaded
  long consumed;           // characters consumed in it
  long textOffset;         // into the internal text
  long line;               // from 1
  long size;               // file size, or length of the internal text
  unsigned char window[TOK_WINDOW];
  int cursor;              // index of the next character in window
  int left;                // characters left in the window from cursor
  int opening;             // bracketed entities: opening delimiter characters still queued
  bool closed;             // the closing delimiters were given (or none are due)
  bool drained;            // stream or text exhausted
  bool dtdMode;            // "#DTD": DS was pushed and is popped on closing
  int literal;             // characters at the cursor produced by a reference: data only
  long ctrlZEnd;           // where reading stops: the size, or a file's first trailing Ctrl-Z
};

/* The token queued for the next call of TOKnext. */
struct PendingEvent {
  int code;     // 0 none; a token code, or TOK_ENTITY_REF for an entity event
  char *name;   // heap
  char *attrs;  // heap or null
  bool net;     // a start tag that ended with NET
};

/* The tokenizer. All memory but the input sources, the windows, the work
** buffers and the heap records comes from its arena. */
struct Tokenizer {
  FallocArena *arena;
  StringPool *names;               // general pooled copies
  InputSource *input;              // innermost open source
  int16_t depth;                   // open sources
  unsigned char expand[TOK_EXPAND_FLAGS];  // by reserved number 0..58
  char *echoDir;
  char *firstTagText;
  const char *dataDir;             // search directories (pooled)
  const char *collection;
  const char *book;
  bool open;
  bool firstStartTag;              // the first start tag of the document was read
  bool instanceStarted;            // code 24 was returned
  bool prologDone;                 // the internal subset ended
  bool echoOn;
  int32_t nameLimit, textLimit, attrLimit, auxLimit;
  int bufSize;
  const char *lastEnded;           // element of the most recent end tag
  int32_t pendingDelim;
  int16_t msDepth, msCapacity;
  int *msStack;                    // marked-section statuses (heap)
  int32_t fatal;
  int32_t modes[TOK_MODE_DEPTH];
  int16_t modeTop;
  int16_t netCount;
  bool inComment;
  bool commentOpen;
  bool inZopPI;
  ErrObject *err;                  // "Tok"
  StringPool *general;             // entity name -> EntityRecord *
  StringPool *parameter;
  StringPool *undefined;           // entity names already reported
  StringPool *elements;            // name -> ElementDef *
  StringPool *notations;           // name -> system identifier
  OpenElement *stack;              // heap
  int16_t stackTop;                // entries in use
  int16_t stackCapacity;
  int outerFlags;                  // TOK_E_* outside every element
  bool cdataDeclared;              // some element was declared CDATA or RCDATA
  int16_t longestDelim;
  unsigned char *classes[6];       // TOK_T_* tables of 256 bytes
  unsigned char re, rs, space;
  const char *clause;              // of the report about to be made
  const char **reserved;           // TOK_RESERVED_NAMES + 1 texts
  StringPool *reservedPool;        // text -> number
  char *delims[TOK_DELIMS + 1];
  int16_t delimLength[TOK_DELIMS + 1];
  int32_t delimOrder[TOK_DELIMS];
  int16_t firstSingle;             // index in delimOrder of the first one-character delimiter
  uint8_t byFirst[TOK_DELIMS];     // the delimiters in recognition order, grouped by first byte
  uint8_t firstFrom[257];          // byFirst[firstFrom[c] .. firstFrom[c + 1]) begin with c
  unsigned char dataStop[256];     // TOK_STOP_* below: where a run of plain data ends
  uint16_t optionBits[TOK_OPTION_WORDS];
  int32_t intOptions[TOK_INT_OPTIONS];
  char *work[TOK_WORK_SLOTS];
  uint16_t workBorrowed;           // bit per slot
  int16_t workInUse;
  int16_t workSize;                // slots made
  char magic[8];
  int32_t charCount;
  int32_t errorCount;
  int32_t dataKind;
  PendingEvent pending;
  char *auxBuffer;                 // "@" processing instruction text (heap, auxLimit + 1)
  char *heldData;                  // data read when the prolog end was returned (heap)
  unsigned resolveEpoch;           // files found before it changed are looked for again
};

//----- object (tok_object.cpp)

/* True for a live tokenizer; 6501 for null, 6502 for a bad magic. */
bool _TOKvalid(Tokenizer *tok);
/* Bit option test. */
inline bool _TOKoption(const Tokenizer *tok, int option) {
  return (tok->optionBits[option / 16] >> (option % 16)) & 1u;
}
/* Sets the clause of the next report. */
inline void _TOKclause(Tokenizer *tok, const char *clause) { tok->clause = clause; }
/* Borrows a work buffer of bufSize bytes (null when all slots are used);
** every borrower gives it back on every path. */
char *_TOKborrow(Tokenizer *tok);
void _TOKgiveBack(Tokenizer *tok, char *buffer);
/* The qualified name of the open elements, joined by ",", into buffer. */
int _TOKqualifiedName(Tokenizer *tok, char *buffer, int size);

//----- input (tok_input.cpp)

/* Opens an entity: by record, or by name in table 'G', 'P' or 'S' (falling
** back to "#DEFAULT"; 4514 when reporting). 4516 for an entity already
** open, 5511 when its file is not found. 1 or 0. */
int _TOK_ENTopen(Tokenizer *tok, const char *name, int table, EntityRecord *record, int report);
/* Pops the innermost source (pops DS for "#DTD"). */
void _TOK_ENTclose(Tokenizer *tok);
/* Closes every source. */
void _TOKcloseAll(Tokenizer *tok);
/* The n-th character ahead (1..256) in the innermost source, TOK_EOF at the
** end of the document entity, TOK_EOE at the end of a nested one. Inline
** while the window holds the character; the rest in _TOKpeekSlow. */
int _TOKpeekSlow(Tokenizer *tok, int n);
inline int _TOKpeek(Tokenizer *tok, int n) {
  const InputSource *src = tok->input;
  if (src && n >= 1 && n <= TOK_LOOKAHEAD && src->left >= n) return src->window[src->cursor + n - 1];
  return _TOKpeekSlow(tok, n);
}
/* Consumes one character; at the end of a nested source pops it and gives
** TOK_EOE; TOK_EOF at the end of the document entity (which stays open).
** Inline for a character in the window of a source without echo copy. */
int _TOKnextSlow(Tokenizer *tok);
inline int _TOKnext(Tokenizer *tok) {
  InputSource *src = tok->input;
  if (!src || src->left <= 0 || src->echo) return _TOKnextSlow(tok);
  int c = src->window[src->cursor++];
  --src->left;
  ++src->consumed;
  ++tok->charCount;
  if (c == tok->rs) ++src->line;
  if (src->literal > 0) --src->literal;
  return c;
}
/* Returns c to the window before the cursor (6579 when full); 1 or 0. */
int _TOKpushBack(Tokenizer *tok, int c);
/* Consumes n characters (stops at the end of the innermost source). */
void _TOKconsume(Tokenizer *tok, int n);
/* The input at k characters ahead (0 the cursor) equals s, plainly or
** through map (null: plain). Nothing is consumed. */
bool _TOKmatchAt(Tokenizer *tok, int k, const char *s, const unsigned char *map);
inline bool _TOKmatch(Tokenizer *tok, const char *s, const unsigned char *map) {
  return _TOKmatchAt(tok, 0, s, map);
}
/* Current line of the innermost source (0 when none). */
long _TOKline(Tokenizer *tok);
/* Echo control of the innermost copy: writes text into it (when open). */
void _TOKechoWrite(Tokenizer *tok, const char *text);
/* Characters of a reference at the cursor that are data (no recognition). */
inline int _TOKliteralAhead(const Tokenizer *tok) { return tok->input ? tok->input->literal : 0; }

//----- entity and element tables (tok_entity.cpp)

/* Defines an entity in table 'G', 'P' or 'S'; the first definition stays
** except "#DOCUMENT" of 'S'. 1 defined or kept, 0 on memory failure (5598
** "_TOK_ENTdefine"). The name is folded with option 16. */
int _TOK_ENTdefine(Tokenizer *tok, const char *name, const char *notation, const char *publicId,
                   const char *text, int type, int table);
/* Frees a record and everything it holds. */
void _TOKfreeEntity(EntityRecord *e);
/* The record of name in 'G' or 'P', or null. */
EntityRecord *_TOKfindEntity(Tokenizer *tok, const char *name, int table);
/* Defines an element (names and texts copied, folded with option 17); an
** element already declared reports 4522 and keeps its first definition.
** The element def, or null. */
ElementDef *_TOKdefineElement(Tokenizer *tok, const char *name, int type, int startOmissible,
                              int endOmissible, const char *model, const char *inclusions,
                              const char *exclusions, bool declared);
/* The element def of name (exact), or null. */
ElementDef *_TOKfindElement(Tokenizer *tok, const char *name);
/* Expand flag of a type (reserved number). */
bool _TOKexpands(Tokenizer *tok, int type);
/* An entity reference met in data: TOK_OPENED (opened in place),
** TOK_DROPPED (undefined, reported once (4514), or not openable), or the
** code it must come as: TOK_ENTITY_REF (unexpanded, SUBDOC), TOK_PI_START,
** TOK_NDATA_START, TOK_SDATA_START; these are not opened here. *record
** receives the entity (may be null). */
int _TOKlookupEntity(Tokenizer *tok, const char *name, EntityRecord **record);
/* Queues an event (a queued event not yet delivered: 4518, replaced). */
void _TOKsetPendingEvent(Tokenizer *tok, int code, const char *name, const char *attrs);
void _TOKclearPendingEvent(Tokenizer *tok);
/* The innermost open element, or null. */
inline OpenElement *_TOKtopElement(Tokenizer *tok) {
  return tok->stackTop > 0 ? &tok->stack[tok->stackTop - 1] : nullptr;
}

//----- delimiters and modes (tok_delim.cpp)

/* Builds the class tables from the reference syntax. */
void _TOKbuildClasses(Tokenizer *tok);
/* Replaces a delimiter string (null: empty) and rebuilds order, lengths
** and start bits. 1, or 0 with 4532 for a code outside 0..31. */
int _TOKsetDelim(Tokenizer *tok, int code, const char *string);
/* Rebuilds the recognition order and the derived start bits. */
void _TOKsortDelims(Tokenizer *tok);
inline int _TOKmode(const Tokenizer *tok) { return tok->modes[tok->modeTop]; }
void _TOKpushMode(Tokenizer *tok, int mode);   // 6582 beyond ten
void _TOKpopMode(Tokenizer *tok);              // 6585 and the fatal flag below CON
/* The delimiter at the cursor in the current mode, or 0. */
int _TOKfindDelim(Tokenizer *tok);
/* The same at k characters ahead, in mode (which may be CXT or REF). */
int _TOKfindDelimAt(Tokenizer *tok, int k, int mode);
/* The string of code is at k characters ahead (inline while the window
** holds it). */
inline bool _TOKdelimAt(Tokenizer *tok, int code, int k) {
  if (code < 1 || code > TOK_DELIMS) return false;
  int len = tok->delimLength[code];
  const InputSource *src = tok->input;
  if (len > 0 && src && k >= 0 && k + len <= TOK_LOOKAHEAD && src->left >= k + len) {
    const unsigned char *at = src->window + src->cursor + k;
    const char *d = tok->delims[code];
    for (int i = 0; i < len; ++i)
      if (at[i] != static_cast<unsigned char>(d[i])) return false;
    return true;
  }
  return _TOKmatchAt(tok, k, tok->delims[code], nullptr);
}
/* The contextual constraint of code holds after its string at k. */
bool _TOKcheckContext(Tokenizer *tok, int code, int k);
/* Class tests. */
inline bool _TOKisSeparator(const Tokenizer *tok, int c) {
  return c >= 0 && (tok->classes[TOK_T_DERIVED][c] & TOK_X_SEPARATOR);
}
inline bool _TOKisNameStart(const Tokenizer *tok, int c) {
  return c >= 0 && (tok->classes[TOK_T_DERIVED][c] & TOK_X_NAMESTART);
}
inline bool _TOKisNameChar(const Tokenizer *tok, int c) {
  return c >= 0 && (tok->classes[TOK_T_DERIVED][c] & TOK_X_NAMECHAR);
}
inline bool _TOKisDigit(const Tokenizer *tok, int c) {
  return c >= 0 && (tok->classes[TOK_T_BASE][c] & TOK_C_DIGIT);
}

//----- scanners (tok_scan.cpp)

/* Character data into buffer (n bytes). Returns the delimiter that stopped
** it (kept as tok->pendingDelim, not consumed), or 0: at the end of the
** document, when the buffer is full, or when an entity event was queued
** (tok->pending.code; its name may be up to bufSize - 1 characters, longer
** than the text buffer). *kind: 0 empty, 32 separators only, 97 other. */
int _TOKgrabData(Tokenizer *tok, char *buffer, int n, int *kind);
/* Name characters into buffer (limit + 1 bytes), at most limit characters
** (4587 beyond, the rest left in the input); unless nameToken the first
** must start a name. Folds through map when not null. A parameter
** reference met in modes DS, GRP and MD is read in place; the name ends
** with a nested entity. Returns the length. */
int _TOKgrabName(Tokenizer *tok, char *buffer, int limit, bool nameToken,
                 const unsigned char *map);
/* Recovery before a name: 5506 (name) or 5505 (name token) with the
** character, skipping to a name (start) character or to the expected
** delimiter. 1 when a name can be read now. */
int _TOKrecoverName(Tokenizer *tok, bool nameToken, int expectedDelim);
/* Attribute value literal or minimum literal at the cursor into buffer
** (limit + 1 bytes, at most limit characters; a longer one is reported and
** skipped to its end). cdata: separators become SPACE one for one, else
** runs collapse and ends are dropped. Returns the delimiter code (LIT or
** LITA), or 0 when none is at the cursor. */
int _TOKgrabLiteral(Tokenizer *tok, char *buffer, int limit, bool cdata);
/* Parameter literal (entity text) at the cursor into buffer (limit + 1
** bytes); parameter references are read in place. Returns LIT, LITA or 0. */
int _TOKgrabParamLiteral(Tokenizer *tok, char *buffer, int limit);
/* A group from GRPO to its matching GRPC into buffer (size bytes). Returns
** the length, or -1 (4525) when no group is at the cursor. */
int _TOKgrabGroup(Tokenizer *tok, char *buffer, int size);
/* Reads into buffer (count + 1 bytes) up to (not including) the string
** until, and unless plain also up to TAGC or MDC, at most count
** characters. Returns the length. */
int _TOKgrabUntil(Tokenizer *tok, char *buffer, int count, const char *until, bool plain);
/* Skips characters whose derived class has one of the bits (and, with
** comments, "--...--" comments). Returns the characters skipped. */
int _TOKskipSeparators(Tokenizer *tok, int bits, bool comments);
/* Skips to and consumes the MDC balancing the current declaration; 4520
** when more than 1024 characters were skipped. */
void _TOKskipDeclaration(Tokenizer *tok);
/* Reads a reference after ERO, CRO or PERO (already consumed): the name or
** number into buffer, then REFC or one RE or RS. Returns the length. */
int _TOKgrabReference(Tokenizer *tok, char *buffer, int size, bool number);
/* Consumes PERO, the name and its end at the cursor and opens the parameter
** entity in place. 1 when opened. */
int _TOKopenParameterRef(Tokenizer *tok);

//----- declarations and the token loop (built on the above)

/* After MDO: the declaration's token code (tok_decl.cpp). A declaration
** that parses leaves its MDC for the next call (code 23). */
int _TOKparseDeclaration(Tokenizer *tok, char *keyword, char *text, char *attrs);
/* After MDO with DSO at the cursor: the status keywords; code 20 with the
** winner in text, or 9. */
int _TOKparseMarkedSection(Tokenizer *tok, char *keyword, char *text);
/* The SGML declaration is not supported: 5512 (6542 without arguments), 0. */
int _TOKparseSgmlDeclaration(Tokenizer *tok, const char *text);
/* PUBLIC or SYSTEM and its literals into two buffers of attrLimit bytes:
** 'P', 'S', or '?' (4517) for another keyword. */
int _TOKparseExternalId(Tokenizer *tok, char *publicId, char *systemId, bool reportMissing);
/* A new attribute definition at the head of list (arena copies); the new
** head, or list on memory failure (5598). */
AttrDef *_TOKdefineAttr(Tokenizer *tok, AttrDef *list, const char *name, int declaredValue,
                        int defaultType, const char *group, const char *defaultValue);
/* Notation name -> system identifier; 4521 for a second definition. */
int _TOKdefineNotation(Tokenizer *tok, const char *name, const char *systemId);
/* The system identifier of a notation ("" when none). */
const char *_TOKnotationSystemId(Tokenizer *tok, const char *name);
/* The folding option of values of a declared value (0: CDATA, never). */
int _TOKvalueFoldOption(int declaredValue);

/* The attribute list of a start tag into attrs (attrLimit
** bytes), then the defaulted attributes and the description of the first
** data entity an ENTITY value names (tok_attr.cpp). *net: the tag ended
** with NET; *conref: a CONREF attribute was given. Returns the length. */
int _TOKparseAttrSpecs(Tokenizer *tok, ElementDef *def, char *attrs, bool *net, bool *conref);
/* " nd.ent='...' ..." or " sd.ent='...' ..." of an NDATA or SUBDOC entity
** into out (size bytes); the length. */
int _TOKdescribeEntity(Tokenizer *tok, EntityRecord *e, char *out, int size);
/* word stands in text as a whole word (separators "() |&,+*?", RE, RS,
** tab). */
bool _TOKhasWord(const char *text, const char *word);

/* Where a start tag of name may stand, from the innermost open element
** outwards (tok_next.cpp): the stack level it fits at (0 with nothing
** open), -1 included by an inclusion, -2 nowhere. A word search in the
** content models, no order or occurrence checking. */
int _TOKcheckTag(Tokenizer *tok, const char *name);
/* Kind 1 start, 2 end, 3 empty start of the name in text: decided against
** the open elements (6015 for another kind). */
int _TOKhandleTagStack(Tokenizer *tok, int kind, char *text, char *attrs);
/* Makes the token of an entity event queued by _TOKgrabData. */
int _TOKentityTokens(Tokenizer *tok, EntityRecord *record, int code, char *text, char *attrs);
/* Pops the innermost element; 0 on an empty stack. */
int _TOKcloseTag(Tokenizer *tok, bool byNet);

//----- file stamps (tok_find.cpp)

/* The stamp of a file examined at the time now (nanoseconds). */
FileStamp _TOKstamp(const struct stat &st, int64_t now);
/* The file examined is the one stamp was taken of, unchanged. */
bool _TOKsameFile(const FileStamp &stamp, const struct stat &st);
/* The present time in nanoseconds (0 when unknown, which settles nothing). */
int64_t _TOKnow();

//----- reserved names (tok_names.cpp)

/* Builds the per-tokenizer table; false on memory failure. */
bool _TOKbuildReserved(Tokenizer *tok);

//----- the error context (tok_object.cpp)

void _TOKcontext(ErrObject *err, void *data, int number, char *buffer, int capacity);

#endif
