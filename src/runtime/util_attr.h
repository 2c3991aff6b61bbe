/*
** util_attr.h
** Attribute strings, base-64 identifiers and word extraction.
**
** Attribute string: name=value pairs separated by white space (the C
** library's space class); blanks may stand around "="; a value is quoted
** with double or single quotes (to the matching quote or the end of the
** string, quotes removed) or runs to the next white space.
**
** Word: a maximal run of characters that are neither space nor punctuation
** in the process-wide class table (CharClassTable). The index, the element
** tree and the renderer count words with these functions, so word numbers
** agree everywhere.
*/
#ifndef ORVEX_UTIL_ATTR_H
#define ORVEX_UTIL_ATTR_H

//----- attribute strings

/* Copies the value of the first pair whose name is name into buffer (at most
** size - 1 characters, terminated) and returns buffer. A pair matches when
** its name begins with name compared through map (null: identity) over the
** length of name and the character after that is white space or "=".
** Returns null for null attrs or buffer, a size below 1, or no match (buffer
** then holds the empty string). A pair without "=" is reported as 2131 (the
** attribute string and the offset where "=" was expected) once per call; its
** next token is taken as its value. */
char *UTLgetAttr(const char *attrs, const char *name, char *buffer, int size,
                 const unsigned char *map);

/* The i-th pair (1-based): its name translated through map (null: identity)
** into nameBuffer and its value into valueBuffer, each at most size - 1
** characters. Returns nameBuffer, or null when there is no such pair or an
** argument is null. Reports 2131 as UTLgetAttr does. */
char *UTLgetAttrAt(const char *attrs, int i, char *nameBuffer, char *valueBuffer, int size,
                   const unsigned char *map);

/* The number of pairs of attrs (0 for null); reports 2131 as UTLgetAttr does. */
int UTLcountAttrs(const char *attrs);

//----- identifiers

/* number in base 64 over "a-zA-Z0-9-." (digit values 0..63), most
** significant digit first; 0 gives "". The text lives in a static buffer
** that the next call overwrites. */
const char *UTLencodeId(unsigned long number);

/* The reverse of UTLencodeId; a character outside the alphabet counts as the
** digit 0; null gives 0. */
unsigned long UTLdecodeId(const char *text);

//----- words
//
// The scanners are strtok-like: a non-null text starts a new scan, a null
// text continues where the previous call of the same function stopped. Each
// function keeps one position, process-wide; the text must stay alive and
// unchanged while it is scanned. Results point into the text.

/* Skips spaces and punctuation and returns the next word's start, copying the
** word (at most size - 1 characters) into buffer when buffer is not null;
** null at the end. */
const char *UTLnextWord(const char *text, char *buffer, int size);

/* The next word with the punctuation around it. before receives, on the
** first call of a scan, the spaces and punctuation in front of the first
** word with the spaces removed, on later calls the punctuation directly in
** front of the word. after receives the punctuation that follows the word
** up to the next word, spaces removed; when that run holds a space, the
** punctuation directly in front of the next word is left to that word's
** before. word takes at most wordSize - 1 characters, before and after at
** most punctSize - 1. Null buffers are skipped. Returns the word's start, or
** null at the end. */
const char *UTLnextWordPunct(const char *text, char *word, int wordSize, char *before, char *after,
                             int punctSize);

/* As UTLnextWordPunct for text with two-byte characters: a byte with the
** high bit set starts a word of exactly two bytes. The two functions keep a
** position each, so two scans may run interleaved. */
const char *UTLnextWordPunctWide(const char *text, char *word, int wordSize, char *before,
                                 char *after, int punctSize);
const char *UTLnextWordPunctWide2(const char *text, char *word, int wordSize, char *before,
                                  char *after, int punctSize);

/* The number of words of text (0 for null). Keeps no position. */
int UTLcountWords(const char *text);

#endif
