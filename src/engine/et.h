/*
** et.h
** Compiled books and their element tree: opening, relations, content, walkers.
**
** A compiled book is four kinds of file in the book's compiled-book
** directory: element records (.edr), text and attribute data (.dat),
** qualified tags (.tag) and table-of-contents directories (.tdr). Every node
** of the book (element, text, entity reference, other leaf) has a number in
** document order, the root being 1; 0 means none. A subtree is the
** contiguous range from a node to its last descendant.
**
** Texts handed out by the accessors (qualified tags, attribute strings, node
** text, the doctype) live in process-wide buffers that the next call of the
** same accessor overwrites: callers copy what they keep. The TOC level
** filter and the state of the ETtraverse family are process-wide too.
**
** Failures are reported through the book's error module "Et" and given as
** 0, null or -1. A damaged book (record fields pointing outside its files)
** gives empty results and message 6196, never a read outside the files.
*/
#ifndef ORVEX_ET_H
#define ORVEX_ET_H

#include <cstdint>

struct BioId;
struct ErrObject;
struct FallocArena;

/* Number of a node in document order within a book; 0 means none. */
typedef uint32_t eid;

/* An open compiled book. Taken from the book's own arena; layout in etP.h. */
struct BookHandle;

/* Node types, as bit sets: an "element" test is type & ET_ELEMENT. */
constexpr int ET_ELEMENT = 2;
constexpr int ET_ENTITY = 3;
constexpr int ET_SDATA = 19;
constexpr int ET_TEXT = 12;
constexpr int ET_OTHER_LEAF = 36;
constexpr int ET_LEAF_BIT = 4;
constexpr int ET_TEXT_BIT = 8;
constexpr int ET_SDATA_BIT = 16;
constexpr int ET_OTHER_BIT = 32;

/* Walker states. */
constexpr int ET_ENTER = 1;
constexpr int ET_LEAVE = -1;
constexpr int ET_FINISHED = 0;

/* A walker over a subtree that yields every node on entering and on
** leaving, forward (+1) or backward (-1). Malloc'd by ETgenNew. */
struct ElementWalker {
  BookHandle *book;
  eid top;
  int direction;   // +1 forward, -1 backward
  eid current;
  int state;       // ET_ENTER, ET_LEAVE, or ET_FINISHED
  int descend;     // 0: siblings only, children are not entered
  eid guard;       // last node entered: entries must keep their order
  long steps;      // steps left: a sound walk takes at most two per node
};

/* Callback of ETforEach and the ETtraverse family: the node and its
** qualified tag (a copy that the next callback overwrites). Returning 0
** stops the walk. */
typedef int (*ETvisitFn)(eid node, const char *qtag);

//----- opening and closing

/* Opens a book at top level (mode 1, depth 0): its own arena and error
** module "Et". Returns the handle, or null for null arguments or any failure
** (messages of ETopenBook); a failed open leaves nothing open. ETclose frees. */
BookHandle *ETopen(const char *collection, const char *book);

/* The general open. Mode 2 (a sub-book of a virtual document) shares arena
** and err; any other mode creates the book's own arena and module "Et".
** A book directory with a virtual-document description is opened as one.
** Null on failure: 4190 (more than 10 nested opens, reported without an
** error module), 8191 (a shared block pool cannot be made), 2000 (a file
** cannot be opened: its path), 6190 (bad header: path), 6191 (bad version or
** record size), 6192 (fewer than 2 nodes), 8000 "element tags", 6193. */
BookHandle *ETopenBook(FallocArena *arena, ErrObject *err, int mode, const char *collection,
                       const char *book, int depth);

/* Closes the book's files, frees its tags and caches, and unless the handle
** is a sub-book destroys its error module and arena (the handle with it).
** The last close destroys the shared block pools. Null is ignored; a handle
** that is not open is reported as 8011 "ETclose". */
void ETclose(BookHandle *h);

/* Opens the table-of-contents directory "<name>.tdr" of the book; 1 at once
** when that name is open already. 0 on failure: 2000 (cannot open: path),
** 6190 (short header, wrong magic, version outside 1.0-1.3 or an entry size
** other than 0, 6 and 8: path). A previously open directory is closed. */
int ETopenToc(BookHandle *h, const char *name);
/* Closes the open table-of-contents directory, if any. */
void ETcloseToc(BookHandle *h);
/* Number of entries of the open directory (0 without one). */
long ETtocCount(BookHandle *h);

/* Makes the page of 128 records that holds node current (reloaded when
** force is set). 1, or 0: 4192 "_ETpage" on a virtual document, 2001
** "datafile" when the records cannot be read. */
int ETpage(BookHandle *h, eid node, int force);

//----- header values (node: on a virtual document, of the sub-book holding it)

eid ETroot(BookHandle *h);
long ETrevision(BookHandle *h, eid node);
long ETflags(BookHandle *h, eid node);
/* The 16-character name of the header, terminated; belongs to the handle. */
const char *ETheaderName(BookHandle *h, eid node);
const char *ETbookName(BookHandle *h, eid node);
const char *ETcollection(BookHandle *h, eid node);
/* 2 when the text uses two bytes a character (header flag bit 3), else 1. */
int ETcharWidth(BookHandle *h, eid node);
/* Value of attribute "doctype" of the root element (at most 63 characters)
** in a static buffer; "" when absent. */
const char *ETdoctype(BookHandle *h);
/* Nodes in the subtree of node (0 for no node). */
long ETsubtreeSize(BookHandle *h, eid node);

//----- tree relations (0 means none)

eid ETparent(BookHandle *h, eid node);
eid ETfirstChild(BookHandle *h, eid node);
eid ETnextSibling(BookHandle *h, eid node);
eid ETprevSibling(BookHandle *h, eid node);
eid ETlastChild(BookHandle *h, eid node);
/* n-th child, 1-based; a negative n counts from the last child; 0 gives 0. */
eid ETnthChild(BookHandle *h, eid node, int n);
/* n-th child whose tag equals name through the upper-case map. */
eid ETnthChildWithTag(BookHandle *h, eid node, const char *name, int n);
/* First child whose attribute name (names through the upper-case map) has
** exactly value; with a null name, the first child having any attribute of
** that value. */
eid ETchildWithAttr(BookHandle *h, eid node, const char *name, const char *value);
eid ETlastDescendant(BookHandle *h, eid node);
/* Next sibling of node or of its nearest ancestor below top; 0 at top. */
eid ETnextOutside(BookHandle *h, eid top, eid node);
/* Pre-order successor and predecessor within the book. */
eid ETnext(BookHandle *h, eid node);
eid ETprevious(BookHandle *h, eid node);
/* 1 when top <= node <= the last descendant of top. */
int ETinSubtree(BookHandle *h, eid node, eid top);
/* The node when it is an element, else its nearest element ancestor. */
eid ETelementAncestor(BookHandle *h, eid node);
/* Nearest proper ancestor whose tag equals name (upper-case map). */
eid ETancestorWithTag(BookHandle *h, eid node, const char *name);
/* 1-based position among the parent's children (only those with the node's
** tag when sameTag is set); 0 for the root and for no node. */
int ETsiblingIndex(BookHandle *h, eid node, int sameTag);
/* Follows comma-separated names: for each, the first child whose qualified
** tag is the name or ends with "," and the name (upper-case map). 0 when a
** step fails. */
eid ETfindPath(BookHandle *h, eid node, const char *path);

//----- node content

/* ET_ELEMENT, ET_ENTITY, ET_SDATA, ET_TEXT or ET_OTHER_LEAF; 0 for no node. */
int ETtype(BookHandle *h, eid node);
/* 1 when the node is text. */
int ETisText(BookHandle *h, eid node);
/* Qualified tag (at most 2048 characters), "" for node 0 and on failure.
** Process-wide buffer. */
const char *ETqtag(BookHandle *h, eid node);
/* The node's own tag: the text after the last comma of the qualified tag
** (in the same buffer). */
const char *ETtag(BookHandle *h, eid node);
/* The record's counter for elements; 1 for other nodes. */
long ETgcNumber(BookHandle *h, eid node);
/* A leaf's first word number; for other nodes that of the next leaf in
** document order, else of the previous one; -1 when the book has no leaf. */
long ETwordNumber(BookHandle *h, eid node);
/* Attribute string of an element (at most 512 bytes); null for leaves,
** elements without attributes and on failure (2001 "datafile"). */
const char *ETattrs(BookHandle *h, eid node);
/* Value of attribute name into buffer (at most size - 1 characters), compared
** through map (null: identity); buffer, or null when absent. */
char *ETgetAttr(BookHandle *h, eid node, const char *name, char *buffer, int size,
                const unsigned char *map);
int ETattrCount(BookHandle *h, eid node);
/* Name and value of the i-th attribute (1-based); nameBuffer or null. */
char *ETattrAt(BookHandle *h, eid node, int i, char *nameBuffer, char *valueBuffer, int size);
/* Characters of a text node (decoded when the book is compressed); null for
** other nodes, 2194 for a text node without data, 2001 when unreadable. */
const char *ETtext(BookHandle *h, eid node);
/* For a leaf: the .dat handle, with the offset and length of its data;
** null (length -1) for other nodes. */
BioId *ETdataLocation(BookHandle *h, eid node, long *offset, long *length);
/* Length of a leaf's data; -1 for other nodes. */
long ETdataLength(BookHandle *h, eid node);
/* The run of first children whose type holds every bit of mask: the .dat handle,
** the first one's offset and the summed length; null when the run is empty
** or has no data. */
BioId *ETleafRun(BookHandle *h, eid node, int mask, long *offset, long *length);
/* ETleafRun with mask 32: inline objects stored in the book. */
BioId *ETinlineData(BookHandle *h, eid node, long *offset, long *length);
/* Bytes of .dat data from the start of a's data to the start of b's. */
long ETdataDistance(BookHandle *h, eid a, eid b);
/* ETdataDistance(a, b) over the data extent of top's subtree (0.0 when the
** extent is 0). */
double ETdataFraction(BookHandle *h, eid top, eid a, eid b);
/* ETdataDistance(top, node) over the data extent of top's subtree. */
double ETpositionFraction(BookHandle *h, eid top, eid node);

//----- SGML and text of nodes (buffers of size bytes, cut to size - 1)

/* "<" tag, a blank and the attributes when there are some, ">"; "&" name
** ";" for an SDATA reference; "" for text. Returns buffer. */
char *ETstartTag(BookHandle *h, eid node, char *buffer, int size);
/* "<" tag ">" without attributes; "" for text. */
char *ETstartTagName(BookHandle *h, eid node, char *buffer, int size);
/* "</" tag ">"; "" for leaves, entity and SDATA references. */
char *ETendTag(BookHandle *h, eid node, char *buffer, int size);
/* For an SDATA reference the value of its attribute "name" between "&" and
** ";" (between "[" and "]" with brackets set); "" otherwise. */
char *ETentityText(BookHandle *h, eid node, char *buffer, int size, int brackets);
/* The text of the subtree, with its tags when withSgml is set: children
** separated by newlines, at most max - 1 characters; a cut text ends at a
** word boundary. Malloc'd (OSfree); null for max <= 0 or no node. */
char *ETsubtreeText(BookHandle *h, eid node, int max, int withSgml);
/* ETsubtreeText without tags, LF, tab, form feed and vertical tab made blanks. */
char *ETcontent(BookHandle *h, eid node, int max);
/* ETsubtreeText with tags. */
char *ETsgml(BookHandle *h, eid node, int max);

//----- words and locators

/* Words of a text node; -1 when it has no text. */
long ETwordCount(BookHandle *h, eid node);
/* Word n (1 = the first word of top) of top's subtree: the text node that
** holds it and its 1-based index there; with offset given, the byte offset
** of the word's start (of its last character with toEnd set). Returns the
** index, or -1 when the subtree has no such word. */
long ETlocateWord(BookHandle *h, eid top, long n, eid *node, long *index, long *offset, int toEnd);
/* Follows a locator of keyword and argument pairs from start ("REF",
** "TPATH", "PATH", "HREF"; others ignored); a pair that finds nothing leaves
** the current node. Returns the node reached (start for an empty locator). */
eid ETteiLocate(BookHandle *h, eid start, const char *locator);

//----- table of contents (of the open directory; 6195 without one)

/* Entry i (0-based) without moving the position; 1, or 0 outside. */
int ETtocEntry(BookHandle *h, long i, eid *node, int *level, long *count);
/* Positions at entry i and clears the level filter; 1, or 0 outside. */
int ETtocSeek(BookHandle *h, long i);
/* Positions at entry i and sets the (process-wide) level filter. */
int ETtocSeekLevel(BookHandle *h, long i, int level);
/* The entry at the position, then advances, skipping the subtrees of
** entries deeper than a filter above 0. 1, or 0 at the end. */
int ETtocNext(BookHandle *h, long *index, eid *node, int *level, long *count);

//----- walkers

/* A walker over top's subtree starting at start in startState. Null unless
** top is a node and start lies in top's subtree. ETgenDestroy frees. */
ElementWalker *ETgenNew(BookHandle *h, eid top, eid start, int startState, int direction,
                        int descend);
/* The current node and state, then advances; 0 when finished. */
int ETgenNext(ElementWalker *w, eid *node, int *state);
/* Sets the current node and state, then advances once. */
void ETgenSeek(ElementWalker *w, eid node, int state);
void ETgenDestroy(ElementWalker *w);

/* Calls fn for the nodes of node's subtree in document order while it
** returns non-zero. */
void ETforEach(BookHandle *h, eid node, ETvisitFn fn);
/* Depth-first walk of node's subtree: pre before and post after the
** children (first to last, or last to first); either may be null; a callback
** returning 0 stops the whole walk. Not reentrant. Returns 1, or 0 when a
** callback stopped it. */
int ETtraverse(BookHandle *h, eid node, ETvisitFn pre, ETvisitFn post);
int ETtraverseReverse(BookHandle *h, eid node, ETvisitFn pre, ETvisitFn post);
/* The same walk of start and its following (preceding) siblings, then up
** through the ancestors (post of each, top's included) and on with their
** following (preceding) siblings, until top. */
int ETtraverseFrom(BookHandle *h, eid top, eid start, ETvisitFn pre, ETvisitFn post);
int ETtraverseFromReverse(BookHandle *h, eid top, eid start, ETvisitFn pre, ETvisitFn post);

//----- virtual documents (made by the virtual-document module)

/* Opens the book directory's virtual-document description into h: 1 opened,
** 0 no description (a real book is read), -1 failure. */
int ETopenVirtual(BookHandle *h, const char *collection, const char *book);
/* 0 virtual document, 1 book, 2 sub-book. */
int ETopenMode(BookHandle *h);
/* The sub-book and local node of a virtual node: 1, or 0 for node 1, for
** numbers outside every sub-book and for a real book. */
int ETvirtualToLocal(BookHandle *h, eid node, BookHandle **sub, eid *local);
/* The virtual number of a sub-book's local node (its root gives 1): 1, or 0
** when sub is not a sub-book of h or local lies outside it. */
int ETlocalToVirtual(BookHandle *sub, eid local, BookHandle *h, eid *node);
/* ETlocalToVirtual for the sub-book of exactly that name. */
int ETlocalToVirtualByName(BookHandle *h, eid *node, const char *name, eid local);
/* Number of sub-books; 0 for a real book. */
int ETsubBookCount(BookHandle *h);
/* Fills caller arrays (each may be null) with one entry per sub-book: the
** handle, the collection directory and the book name (these two belong to
** the virtual document). */
void ETsubBooks(BookHandle *h, BookHandle **handles, const char **collections,
                const char **names);

/* A number unique to this open of a book within the process (never 0 for
** an open handle): caches keyed by it cannot mistake a book opened later at
** the same address for this one. 0 for a handle that is not open. */
unsigned long ETserial(BookHandle *h);

#endif
