/*
** cix.h
** The collection-level index: cross-book questions over the index
** directory "libidx" of a collection.
**
** The directory holds "books.lst" (else "books"), a keyed record file that
** maps book names to their unit ranges and back and holds the element
** classes, and two full-text index directories: "freqs", whose units are
** books (a posting's 16-bit field is the word's number of occurrences in
** the book), and "elems", whose units are the elements of all books, each
** book's elements one run of unit numbers.
**
** Keys of "books.lst": a book name -> its first and last unit (two 32-bit
** big-endian words; in "freqs" the first is the book's number); the decimal
** book number -> the name; byte 1, a class name, "#" and a book name,
** lower-cased -> the class's alternatives in that book ("#" between them);
** byte 1 and a class name -> its alternatives in any book.
*/
#ifndef ORVEX_CIX_H
#define ORVEX_CIX_H

#include "index.h"

struct IBASE;
struct ILIST;

struct CixIndex {
  char *dir;            // copy
  IBASE *books;         // "books.lst" or "books"
  IndexHandle *freqs;   // or null
  IndexHandle *elems;   // or null
};

constexpr int CIX_QUERY_MAX = 767;

struct CixResult {
  int level;            // 0 books ("freqs"), 1 elements ("elems")
  HitList *hits;
  HitPosition *cursor;  // or null
  char query[CIX_QUERY_MAX + 1];
};

/* Opens the index in dir. Mode 1 keeps only the directory; otherwise the
** book list (its magic and version checked) and at least one of the two
** indexes must open. Null on failure. */
CixIndex *CIXopen(const char *dir, int mode);
void CIXclose(CixIndex *index);
/* The two accent flags of "freqs" (INDsetAccentOptions). */
void CIXsetAccentOptions(CixIndex *index, int skipPlain, int skipAccented);
/* Runs text on "freqs" (level 0) or "elems" (level 1). Null when the
** result's flags carry 2, 4 or 8 (they still go to *flags). */
CixResult *CIXquery(CixIndex *index, const char *text, int level, int *flags);
void CIXfreeResult(CixResult *result);
/* The hits of the result in the named book into *count: 1; 2 when the
** book has none; 3 when the name is not in the book list. */
int CIXbookHits(CixIndex *index, CixResult *result, int unused, const char *book, long *count);
/* Runs the result's query text on the book's own index: 1 with *count, or
** 0 when the book or its index cannot be opened. */
int CIXcountInBook(CixResult *result, const char *collection, const char *book, long *count);
/* The query restricted to the elements of the class in the book, written
** to out (at least 249 bytes): "q inside (<a> or <b>)". 1, or 0 when the
** class is unknown or the text would pass 248 characters. */
int CIXinsideQuery(CixIndex *index, const char *book, const char *text, const char *className,
                   char *out);
/* Appends every element name of "elems" to list: 1; 6 when only "freqs"
** exists; 7 when neither does. */
int CIXlistElementNames(CixIndex *index, ILIST *list);
/* The name stored under the book number into name (size bytes): 1 or 0. */
int CIXbookName(CixIndex *index, long number, int unused, char *name, int size);
/* Gives the result a cursor at its start: 1, or 0. */
int CIXresetCursor(CixIndex *index, CixResult *result);
/* The first (at the start), next or previous hit: 1 with the book's name
** (name, size bytes) and its count; 4 when there is none; 0 when the
** hit's unit names no book. */
int CIXnextBook(CixIndex *index, CixResult *result, int unused, char *name, int size, long *count);
int CIXprevBook(CixIndex *index, CixResult *result, int unused, char *name, int size, long *count);

#endif
