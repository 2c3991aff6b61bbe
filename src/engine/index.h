/*
** index.h
** Full-text indexes of books: the index files and the index handle, hit
** lists, and the query language (keywords, scanner, grammar, query tree).
**
** An index directory holds "vocab.dat", the sorted vocabulary (lines of a
** kind byte, the text, a zero byte, the decimal occurrence count and a line
** feed), and "index.dat", a keyed record file whose key is the kind byte
** followed by the text. Kinds: 1 words, 2 attributes ("name=value"), 3
** element names, 4 the special records "STRING" (character-folding map) and
** "WRAP" (elements where the word counter wrapped), 8 and 9 punctuation
** before and after a word, 11 a folded word whose value lists its written
** forms.
**
** A posting record is four groups; group g is a 4-byte big-endian count
** followed by that many entries of g + 3 bytes: the element in g + 1 bytes,
** then a 16-bit word offset (kind 3: the element's subtree length). Later
** groups may be left out when the record ends exactly after a group. A
** single posting may sit inline in the key's entry.
**
** Results of the record readers: the number of hits (0 none), -1 no such
** key, -2 out of memory or a broken record, -3 interrupted. A text longer
** than 254 bytes has no key.
**
** Query trees that INDparse makes live in the process-wide parser arena,
** which every parse resets. A tree that INDquery evaluates moves into an
** arena of its own, owned by the query's hit list and destroyed with it by
** INDfreeHits, so that a query run from the progress callback cannot free
** the tree being evaluated.
*/
#ifndef ORVEX_INDEX_H
#define ORVEX_INDEX_H

#include <cstdint>

#include "et.h"

struct FallocArena;
/* An open full-text index. Heap record; layout in indexP.h. */
struct IndexHandle;

/* Open modes. */
constexpr int IND_MODE_READ = 0;
constexpr int IND_MODE_TEMPORARY = 1;
constexpr int IND_MODE_VIRTUAL = 2;

/* Record kinds. */
constexpr int IND_KIND_WORD = 1;
constexpr int IND_KIND_ATTRIBUTE = 2;
constexpr int IND_KIND_ELEMENT = 3;
constexpr int IND_KIND_SPECIAL = 4;
constexpr int IND_KIND_PUNCT_BEFORE = 8;
constexpr int IND_KIND_PUNCT_AFTER = 9;
constexpr int IND_KIND_VARIANTS = 11;

/* Record reader results below 0. */
constexpr int IND_NO_KEY = -1;
constexpr int IND_BROKEN = -2;
constexpr int IND_INTERRUPTED = -3;

/* Result flags of a query. */
enum {
  IND_PARTIAL = 1,
  IND_SYNTAX = 2,
  IND_EMPTY = 4,
  IND_NO_MEMORY = 8,
  IND_CONT_LEVEL = 16,   // CONT without an element on its left
  IND_IN_LEVEL = 32,     // IN without an element on its right
  IND_STOPPED = 256,
  IND_FELL_BACK = 512
};

/* Length-field bits of a hit entry. */
constexpr int IND_HIT_BEFORE = 32;   // punctuation before the hit matched
constexpr int IND_HIT_AFTER = 64;    // punctuation after it matched
constexpr int IND_LENGTH_MASK = 31;

//----- hit lists

constexpr int IND_PAGE_ENTRIES = 4096;

/* One hit: element, word position (an element hit inside evaluation: its
** length in elements), length in the low bits with the flag bits above. */
struct HitEntry {
  uint32_t element;
  uint32_t word;
  uint16_t length;
};
static_assert(sizeof(HitEntry) == 12, "hit entries are 12 bytes");

/* Hits in (element, word) order, in pages of IND_PAGE_ENTRIES entries:
** entry i is slot i % 4096 of page i / 4096. */
struct HitList {
  HitEntry **pages;
  long count;
  long cursor;
  int largest;           // largest length; 32767 when some length is missing
  eid seekElement;       // element of the last seek
  long seekIndex;        // index of the last seek
  IndexHandle *index;
  unsigned char allElements;
  long pageSlots;        // size of the page table
  FallocArena *arena;    // the query tree of INDquery's result, or null
};

/* The navigation record: start element and word, end element and word,
** word position or an element hit's length, punctuation flags (1 before,
** 2 after). */
struct HitPosition {
  uint32_t startElement;
  uint32_t startWord;
  uint32_t endElement;
  uint32_t endWord;
  uint32_t position;
  uint32_t flags;
};

/* Entry i of a list (no bounds check). */
inline HitEntry &INDentry(HitList *list, long i) {
  return list->pages[i / IND_PAGE_ENTRIES][i % IND_PAGE_ENTRIES];
}

/* A new empty list of the handle (null: 6006 "hit list"). */
HitList *INDnewHits(IndexHandle *h);
/* Appends one entry; 0, or -1 when a page cannot be had (6006). */
int INDappendHit(HitList *list, uint32_t element, uint32_t word, uint16_t length);
/* Cuts the list to n entries, freeing the pages left empty. */
void INDtruncateHits(HitList *list, long n);
/* Frees the list's pages and the list, and destroys the arena of its
** query tree (a list from INDquery). */
void INDfreeHits(HitList *list);
/* Frees the list's pages and the list only (results inside evaluation). */
void INDdropHits(HitList *list);
/* The number of hits; 0 for null. */
long INDhitCount(HitList *list);

/* The ordered union of a[0..na) and b[0..nb) by (element, word) into a new
** list *out: of two entries equal in both only a's stays. On an
** element-level index entries compare by element only and an element in
** both becomes one entry whose word fields are summed (its length a's). Each entry steps
** the progress countdown; an interrupt stops the merge with what is merged
** so far. The count, or -2 out of memory (6006 "merged index record"). */
long INDmerge(IndexHandle *h, const HitEntry *const *a, long na, const HitEntry *const *b, long nb,
              HitList **out);
/* INDmerge of two lists (either may be null or empty). */
long INDmergeLists(IndexHandle *h, HitList *a, HitList *b, HitList **out);

//----- the index handle

/* Opens the index in directory indexDir for book. dataDir (may be null)
** locates the query keywords. Modes: 0 read (index.dat and vocab.dat are
** opened; the "STRING" record becomes the folding map), 1 temporary (no
** file is opened; the folding map is the named map "accents"), 2 virtual
** document (book must be one: a placeholder per sub-book with its index
** directory, nothing opened; 6006 "Indexes for virtual document" for
** memory). Null on failure: not a directory, a file that cannot be opened,
** another mode (6006 "new Index main struct" for memory). */
IndexHandle *INDopen(const char *dataDir, const char *indexDir, int mode, BookHandle *book);
/* Closes the index and frees the handle; -1 for null and for a handle
** whose magic is wrong (6383), which is then left alone. */
int INDclose(IndexHandle *h);
/* Temporary mode only: removes every file of the index directory (dot
** files skipped). 0, or -1. */
int INDclear(IndexHandle *h);
void INDsetAccentOptions(IndexHandle *h, int skipPlain, int skipAccented);
void INDsetElementLevel(IndexHandle *h, int flag);
/* Proximity window: n when 1 <= n <= 200, else 20. */
void INDsetWindow(IndexHandle *h, int n);
int INDwindow(IndexHandle *h);
int INDisElementLevel(IndexHandle *h);
BookHandle *INDbook(IndexHandle *h);
/* The folding map, or null. Belongs to the handle. */
const unsigned char *INDfoldingMap(IndexHandle *h);

/* The progress callback, called every 200 evaluation steps. */
typedef void (*IndProgressFn)(IndexHandle *h, void *argument);
void INDsetProgress(IndexHandle *h, IndProgressFn fn, void *argument);
/* Asks the running evaluation to stop at its next step. */
void INDinterrupt(IndexHandle *h);
/* Steps the progress countdown (calling the callback at 0); 1 when the
** interrupt flag is set. */
int INDstep(IndexHandle *h);
/* Clears the interrupt flag and restarts the countdown at 200. */
void INDresetProgress(IndexHandle *h);

//----- vocabulary

/* Positions the vocabulary at the first record whose key is not below kind
** and prefix (null: kind alone) and remembers kind. 0, or -1. */
int INDvocabSeek(IndexHandle *h, int kind, const char *prefix);
/* Reads the record at the position and advances: 1 with its text (without
** the kind byte, in text, at least 1024 bytes) and its count when it has
** the remembered kind; 0 at the end of that kind or on a read error. */
int INDvocabNext(IndexHandle *h, char *text, long *count);

//----- posting records

/* Reads and decodes the posting record of kind and text into *out (set to
** null first). The hit count, 0, -1, -2 or -3 as above. */
long INDreadRecord(IndexHandle *h, int kind, const char *text, HitList **out);
/* INDreadRecord with the word positions adjusted by the WRAP list (kinds
** 1, 8 and 9), the accent variants of a kind-1 word unless noVariants, and
** kind 8 or 9 read again as kind 1 when the key is missing. */
long INDreadWord(IndexHandle *h, int kind, const char *text, HitList **out, int noVariants);

//----- query language

/* Token codes. */
enum {
  IND_TOK_END = 0,
  IND_TOK_OR = 257,
  IND_TOK_AND = 258,
  IND_TOK_NOT = 259,
  IND_TOK_WITH = 260,
  IND_TOK_IN = 261,
  IND_TOK_NULL = 263,
  IND_TOK_WITHIN = 264,
  IND_TOK_CONT = 265,
  IND_TOK_DIRECTLY = 267,
  IND_TOK_BEFORE = 268,
  IND_TOK_AFTER = 269,
  IND_TOK_OF = 270,
  IND_TOK_WORDS = 271,
  IND_TOK_OPEN = 272,
  IND_TOK_CLOSE = 273,
  IND_TOK_LESS = 274,
  IND_TOK_GREATER = 275,
  IND_TOK_ELLIPSIS = 277,
  IND_TOK_WORD = 278,
  IND_TOK_PUNCT = 279,
  IND_TOK_PATTERN = 280,
  IND_TOK_PUNCT_PATTERN = 281,
  IND_TOK_EQUALS = 284
};

/* Query tree node kinds. */
enum {
  IND_NODE_ELEMENT = 0,
  IND_NODE_TEST = 1,
  IND_NODE_CONTAIN = 2,
  IND_NODE_NEAR = 3,
  IND_NODE_PHRASE = 4,
  IND_NODE_NUMBER = 5,
  IND_NODE_BOOL = 6
};

/* Attribute test operators. */
enum { IND_TEST_EQ = 0, IND_TEST_NULL = 3, IND_TEST_LT = 4, IND_TEST_GT = 5, IND_TEST_LE = 6,
       IND_TEST_GE = 7 };
/* Containment operators. */
enum { IND_CONT = 0, IND_DIRECT_CONT = 1, IND_IN = 2, IND_DIRECT_IN = 3 };
/* Proximity relations. */
enum { IND_BEFORE = 0, IND_AFTER = 1, IND_EITHER = 2 };
/* Boolean operators. */
enum { IND_AND = 0, IND_OR = 1, IND_ELEMENT_AND = 3 };

/* Most entries of a phrase. */
constexpr int IND_PHRASE_MAX = 20;

/* One phrase entry: the word or word pattern, the punctuation before and
** after it; each may be null. */
struct QueryEntry {
  char *word;
  char *before;
  char *after;
};

/* A query tree node, in the parser arena. Fields by kind:
**   0 element: name ("*" any), left = condition (kinds 1 and 6) or null;
**   1 test: name, negated, op (IND_TEST_*), left = value (phrase of one
**     entry or number);
**   2 containment: left, negated, op (IND_CONT..IND_DIRECT_IN), right;
**   3 proximity: left, right, negated, distance, op = relation;
**   4 phrase: negated, count, entries;
**   5 number: number;
**   6 boolean: left, op (IND_AND, IND_OR, IND_ELEMENT_AND), right.
** level: 1 element, 0 word, 2 tests, 3 numbers. split marks an element
** split by its condition; useCount counts the parents of a shared node. */
struct QueryNode {
  int kind;
  int level;
  int split;
  int useCount;
  int op;
  int negated;
  const char *name;
  QueryNode *left;
  QueryNode *right;
  int distance;
  int number;
  int count;
  QueryEntry *entries;
};

/* Builds the keyword table on first use (from "query.txt" of the data
** directory, path kind 54, with built-in defaults) and counts a use. */
void INDloadKeywords(const char *dataDir);
/* Drops a use; the table goes at 0. */
void INDreleaseKeywords(void);
/* The token of a word in the keyword table (lower-cased, its first 63
** characters), or 0; the current use count through *uses when not null. */
int INDkeyword(const char *word, int *uses);

/* Parses text into a tree in the parser arena (reset first). Null for a
** syntax or level error; *flags receives the level errors (16, 32) or 0;
** *elementLevel 1 when the root has level 1. Out pointers may be null.
** Conditions after WITH need an element before it (else a syntax error);
** a phrase holds at most 19 entries (the twentieth is a syntax error);
** nesting deeper than 1000 levels, a tree deeper than that (a chain of
** 1000 ORs, say) or of more than 50000 nodes is a syntax error too. */
QueryNode *INDparse(const char *dataDir, const char *text, int *flags, int *elementLevel);

/* The scanner alone, for tools and tests: the tokens of text, each with its
** value (word, pattern or punctuation) when it has one, through fn; stops
** when fn returns 0. */
typedef int (*IndTokenFn)(void *data, int token, const char *value);
void INDscan(const char *text, IndTokenFn fn, void *data);

//----- queries and their hit lists

/* Parses text and evaluates it on the index. The result flags (IND_PARTIAL
** ... IND_FELL_BACK) go to *flags. Null for no handle, a null text (flag 4),
** a syntax error (2, with the parser's 16 or 32), no hit (4), no memory (8)
** and an interrupt (flags exactly 256). An element-level result (the root
** has level 1) holds {element, 0, length in elements}; a word result
** {element, word position, length | IND_HIT_BEFORE | IND_HIT_AFTER}. A NOT
** phrase that stands under no AND and no CONT is a syntax error. On a
** virtual-document handle every sub-index is opened and queried in turn
** and the elements renumbered into the virtual document. */
HitList *INDquery(IndexHandle *h, const char *text, int *flags);

/* Evaluates one node of a normalised tree into a list in evaluation form
** (element hits carry their length in elements in the word field); for a
** phrase node, entry >= 0 evaluates that entry alone as a term. Null when
** the result is empty; *flags gathers the result flags. */
HitList *INDevaluate(IndexHandle *h, QueryNode *node, int entry, int *flags);

/* The vocabulary walk: every record of kind whose text matches pattern
** (firstWildcard: its first wildcard, or null to find it) has its postings
** read (with variants) and merged into *out. The count; -1 when the
** vocabulary cannot be positioned, -2 for a record that cannot be read or
** merged, -3 interrupted. */
long INDreadPattern(IndexHandle *h, int kind, const char *pattern, const char *firstWildcard,
                    HitList **out);

/* n hits of the given elements; positions (else 0) and lengths (else 1
** with positions, else the element's length in elements, 0 from 32767 on).
** Largest length 32767. Null for n < 1 or no memory. */
HitList *INDmakeHits(IndexHandle *h, long n, const uint32_t *elements, const int16_t *words,
                     const uint16_t *lengths);

/* Combination operators of INDcombineHits. */
enum {
  IND_COMBINE_INSIDE = 0,       // A inside B (B an element result)
  IND_COMBINE_NOT_INSIDE = 1,
  IND_COMBINE_CONTAINING = 2,   // A containing B (A an element result)
  IND_COMBINE_NOT_CONTAINING = 3,
  IND_COMBINE_UNION = 4,
  IND_COMBINE_NEAR = 5          // proximity AND
};
/* Combines two results; with freeInputs set both are freed. Neither input
** is changed. Null with flag 4 when either is empty or the result is, 2
** when the operands do not fit the operator. */
HitList *INDcombineHits(IndexHandle *h, HitList *a, HitList *b, int op, int *flags,
                        int freeInputs);

/* Navigation: 0, or -1 (nothing there; the cursor unchanged). */
/* The first hit at or after (startElement, startWord); when every hit lies
** before, the last hit. */
int INDfirstHit(HitList *list, HitPosition *pos);
int INDnextHit(HitList *list, HitPosition *pos);
int INDprevHit(HitList *list, HitPosition *pos);
/* The first hit that ends at or after (startElement, startWord). */
int INDseekHit(HitList *list, HitPosition *pos);
/* From the cursor, the next (previous) hit that ends at or after
** (element, word); on failure cursor and record stay as they were. */
int INDnextHitAfter(HitList *list, eid element, uint32_t word, HitPosition *pos);
int INDprevHitAfter(HitList *list, eid element, uint32_t word, HitPosition *pos);
/* Hits inside the element's subtree; -1 when every hit lies before it. */
long INDcountHitsIn(HitList *list, eid element);
int INDhasHitIn(HitList *list, eid element);

#endif
