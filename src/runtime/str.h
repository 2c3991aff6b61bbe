/*
** str.h
** Character tables, mapped strings and Japanese code conversion.
**
** The system never folds or compares text with the C library's case
** functions: it keeps its own 256-byte tables (an upper-case map, a
** lower-case map and a class table), built in as ISO 8859-1 and replaceable
** per locale from the data directory, plus any number of named maps.
** STRcompareMapped(STRlowerMap, a, b) is the case-insensitive compare of the
** whole system.
**
** Maps and class tables are always indexed by the unsigned byte value;
** strings stay plain `char *`.
*/
#ifndef ORVEX_STR_H
#define ORVEX_STR_H

#include <cstddef>

//----- tables

/* A byte map: byte b maps to map[b]. Functions take it as a pointer to its
** first byte (`const unsigned char *`). */
typedef unsigned char CharMap[256];

/* Class bits of the class table. */
enum {
  STR_CLASS_UPPER = 1,
  STR_CLASS_LOWER = 2,
  STR_CLASS_PUNCT = 4,
  STR_CLASS_SPACE = 8,
  STR_CLASS_DIGIT = 16,
  STR_CLASS_CONTROL = 32,
  STR_CLASS_NOBREAK = 64  // with the space bit: a space that does not break (0xA0)
};

/* The process-wide tables. They are in place before anything runs (built-in
** ISO 8859-1 content) and may be replaced by STRloadTables; the pointers
** themselves never change. Other modules read them and may copy them. */
extern unsigned char *const STRidentityMap;
extern unsigned char *const STRupperMap;
extern unsigned char *const STRlowerMap;
/* The process-wide class table (256 entries of STR_CLASS_* bits) that word
** extraction, the index, the tokenizer and text selection consult. */
extern unsigned char *const CharClassTable;

/* A named map loaded from a ".x" file of the locale directory. */
struct NamedCharMap {
  char name[64];
  CharMap map;
};

//----- loading and lookup

/* Once per process (later calls do nothing): registers the release of the
** named maps with OSatExit, then STRloadAllTables(OSdataDir()). Call after
** OSinit. */
void STRloadTables(void);

/* Loads the locale's tables from dataDir: every ".x" file of the locale
** configuration directory ("upper.x" and "lower.x" replace the case maps,
** any other adds a named map), then the class files "upper", "lower",
** "punct", "space", "digit" and "control" (".i") that exist. Reports 6006
** when the named-map array cannot grow (that map is skipped). */
void STRloadAllTables(const char *dataDir);

/* Reads a byte-map file into map, starting from the identity map. name, when
** not null, is a buffer of at least 64 bytes that receives the "#name" line's
** name (or the first 63 characters of path when the file has none).
** Returns 1, or 0 when the file cannot be opened (map and name untouched). */
int STRloadMapFile(unsigned char *map, const char *path, char *name);

/* Reads a class-list file: clears bit in all 256 entries of table, then sets
** it for every listed character. name as for STRloadMapFile. Returns 1, or 0
** when the file cannot be opened (table untouched). */
int STRloadClassFile(unsigned char *table, int bit, const char *path, char *name);

/* The named map whose name equals name (case-insensitive), or null. The map
** belongs to the table module and lives until exit. */
unsigned char *STRfindMap(const char *name);

/* Rebuilds the class table (upper, lower, punctuation and space bits) and both
** case maps from the C library's classification of the current locale. */
void STRinitFromLocale(void);

//----- mapped comparison and copying (map first; map must not be null unless said)

/* Compares through map: at the first position where map[a] and map[b] differ,
** their difference taken as signed characters; else 1 when a is longer, -1
** when b is longer, 0 when equal. */
int STRcompareMapped(const unsigned char *map, const char *a, const char *b);
/* The same over at most n characters (0 when the first n agree). */
int STRncompareMapped(const unsigned char *map, const char *a, const char *b, int n);
/* Ends-with test: compares the last characters of the longer string with the
** whole shorter one; 0 when the longer ends with the shorter, else the mapped
** difference as STRcompareMapped gives it. */
int STRcompareTailMapped(const unsigned char *map, const char *a, const char *b);

/* Translate s in place (all of it, or at most n characters); return s. */
char *STRtranslate(const unsigned char *map, char *s);
char *STRtranslateN(const unsigned char *map, char *s, int n);
/* Copy src into dst translating each byte; return dst. The N form copies at
** most n characters and writes no terminator when n were copied. */
char *STRcopyMapped(const unsigned char *map, char *dst, const char *src);
char *STRcopyMappedN(const unsigned char *map, char *dst, const char *src, int n);
/* Append src (at most n characters) to dst translating; always terminated;
** return dst. */
char *STRcatMapped(const unsigned char *map, char *dst, const char *src);
char *STRcatMappedN(const unsigned char *map, char *dst, const char *src, int n);
/* OSmalloc copy of s translated through map (a plain copy when map is null);
** null for a null s or when out of memory. The caller frees with OSfree. */
char *STRdupMapped(const unsigned char *map, const char *s);

/* First or last occurrence of sub in s comparing through map; null when
** none or when either string is null or empty. */
char *STRfindMapped(const unsigned char *map, const char *s, const char *sub);
char *STRfindMappedLast(const unsigned char *map, const char *s, const char *sub);
/* The same, only where the occurrence is preceded by the start of s or a
** character of delimiters and followed by the end of s or a character of
** delimiters (null delimiters: blank, tab, CR, LF, FF, VT). */
char *STRfindWordMapped(const unsigned char *map, const char *s, const char *word,
                        const char *delimiters);
char *STRfindWordMappedLast(const unsigned char *map, const char *s, const char *word,
                            const char *delimiters);
/* First or last character of s equal to c through map; null when none. */
char *STRfindCharMapped(const unsigned char *map, const char *s, int c);
char *STRfindCharMappedLast(const unsigned char *map, const char *s, int c);

//----- plain string utilities

/* First or last character of s in (or not in) set; null when none. */
char *STRfindAny(const char *s, const char *set);
char *STRfindNotAny(const char *s, const char *set);
char *STRfindAnyLast(const char *s, const char *set);
char *STRfindNotAnyLast(const char *s, const char *set);
/* First or last occurrence of sub; null when none or for null/empty arguments. */
char *STRfind(const char *s, const char *sub);
char *STRfindLast(const char *s, const char *sub);
/* Whole-word occurrence of word: its neighbours are the ends of s or
** characters of delimiters (null delimiters as for STRfindWordMapped). */
char *STRfindWord(const char *s, const char *word, const char *delimiters);
char *STRfindWordLast(const char *s, const char *word, const char *delimiters);
/* OSmalloc copy; null for null or when out of memory. Caller frees (OSfree). */
char *STRdup(const char *s);
/* Reverses s in place; returns s. */
char *STRreverse(char *s);
/* Copies src into dst replacing the occurrences numbered from..to (1-based,
** counted left to right without overlap; to < 0 means all from `from` on) of
** pattern by replacement; other occurrences stay. An empty pattern copies src
** unchanged. dst must not overlap src and must hold the result. Returns dst. */
char *STRreplace(char *dst, const char *src, const char *replacement, const char *pattern,
                 int from, int to);
/* Splits src at characters of delimiters into fields[0..count-1], each
** holding at most fieldSize - 1 characters (longer fields are cut). With
** skipEmpty, empty fields are neither stored nor counted. Returns the number
** of fields stored (at most count). */
int STRsplit(const char *src, char **fields, int count, int fieldSize, const char *delimiters,
             int skipEmpty);
/* strtok-like: returns the next run of characters of s that belong to set,
** terminated in place; a null s continues from the position saved by the
** previous call (one position for this scanner, process-wide). Null when no
** run is left. */
char *STRtokenAny(char *s, const char *set);
/* In-place insertion at the end or the front (prefix at most n characters);
** s must have room. Return s. */
char *STRappendChar(char *s, int c);
char *STRprependChar(char *s, int c);
char *STRprepend(char *s, const char *prefix);
char *STRprependN(char *s, const char *prefix, int n);

//----- class tables

/* Clears bits in all 256 entries. */
void STRclearClass(unsigned char *table, int bits);
/* Sets bit in table for exactly the characters whose entry in from has any
** bit of mask, and clears it for all others. */
void STRsetClassFrom(unsigned char *table, int bit, const unsigned char *from, int mask);
/* The same for the union or intersection of the classes (a, maskA) and
** (b, maskB), or the complement of (a, maskA). */
void STRsetClassUnion(unsigned char *table, int bit, const unsigned char *a, int maskA,
                      const unsigned char *b, int maskB);
void STRsetClassIntersection(unsigned char *table, int bit, const unsigned char *a, int maskA,
                             const unsigned char *b, int maskB);
void STRsetClassComplement(unsigned char *table, int bit, const unsigned char *a, int maskA);
/* Set bit for every character of chars, or for c; AND the entries of the
** characters of chars with mask; clear bit for c. */
void STRaddClassChars(unsigned char *table, int bit, const char *chars);
void STRaddClassChar(unsigned char *table, int bit, int c);
void STRandClassChars(unsigned char *table, int mask, const char *chars);
void STRremoveClassChar(unsigned char *table, int bit, int c);
/* Copies 256 bytes from src to dst. */
void STRcopyTable(unsigned char *dst, const unsigned char *src);
/* map becomes the identity, then from[i] maps to to[i] for every place both
** strings have a character. */
void STRbuildMap(unsigned char *map, const char *from, const char *to);
/* Writes the characters 1-255 whose entry has any of bits into out (room for
** 256 bytes), terminated; returns their count. */
int STRclassChars(const unsigned char *table, int bits, char *out);
/* strtok-like scanners with a saved position each (process-wide): the next
** run of characters whose entry has any of bits (InClass) or none of them
** (NotInClass), terminated in place; a null s continues. Null when none. */
char *STRtokenInClass(char *s, const unsigned char *table, int bits);
char *STRtokenNotInClass(char *s, const unsigned char *table, int bits);
/* Map utilities: dst takes src's entry wherever dst is the identity; two maps
** are reconciled entry by entry (where one is the identity it takes the
** other's entry); a map is built as the identity and shuffled twice with
** OSrand. */
void STRmergeMaps(unsigned char *dst, const unsigned char *src);
void STRreconcileMaps(unsigned char *a, unsigned char *b);
void STRshuffleMap(unsigned char *map);

//----- Japanese code conversion
//
// Code sets: 1-7 single-byte, 8 Shift-JIS, 9 JIS (7-bit, no escapes),
// 10 EUC, 13 two-byte. Conversion goes through a 16-bit internal code: the
// 7-bit JIS X 0208 code (row << 8 | cell, each 0x21-0x7E) for two-byte
// characters, (set << 8) | byte for single-byte characters (ASCII from
// Shift-JIS or EUC gets set 1), and 0x2000 | byte for the Shift-JIS single
// bytes that are not ASCII (0x5C and half-width katakana). 0 ends a string
// of internal codes.

/* 1 when byte is the lead byte of a two-byte character in set (Shift-JIS
** 129-159 and 224-243, EUC 161-244), else 0. */
int STRisLeadByte(int set, int byte);
/* Internal code of a character of set: one byte in the low byte, or a
** two-byte character as (lead << 8) | trail. 0 when it has none. */
unsigned STRtoInternal(int set, unsigned code);
/* Code of an internal character in set: a single byte, or (lead << 8) |
** trail. 0 when it has none. */
unsigned STRfromInternal(int set, unsigned internal);

/* Decodes the bytes of set into internal codes, terminated by 0; a character
** without code ends the output there. A lead byte followed by the string's
** end is dropped (the terminator is never consumed). out needs room for
** strlen(bytes) + 1 codes. Returns the number of codes stored. */
int STRdecodeString(const char *bytes, int set, unsigned short *out);
/* Encodes internal codes into bytes of set, terminated; a code without
** representation ends the output there. out needs room for twice the number
** of codes plus one. Returns the number of bytes stored. */
int STRencodeString(const unsigned short *codes, char *out, int set);
/* Decodes the character at p into *code (0 when it has none or p is at the
** end); returns the position after it (p itself at the end). */
const char *STRdecodeChar(const char *p, int set, unsigned short *code);
/* Encodes one internal code into out (one or two bytes, not terminated);
** returns the byte count, 0 when it has no code in set (then one 0 byte is
** written). */
int STRencodeChar(unsigned code, char *out, int set);
/* The four entry points above with the set fixed to 1. */
int STRdecodeStringSingle(const char *bytes, unsigned short *out);
int STRencodeStringSingle(const unsigned short *codes, char *out);
const char *STRdecodeCharSingle(const char *p, unsigned short *code);
int STRencodeCharSingle(unsigned code, char *out);

/* Converts src from srcSet to dstSet. The same set returns src itself;
** otherwise the text is written into dst (room for 2 x strlen(src) + 1
** bytes) and dst is returned. When the work buffer cannot be allocated,
** reports 6006 and returns dst holding the empty string. */
char *STRconvertCodeSet(const char *src, int srcSet, char *dst, int dstSet);
/* STRconvertCodeSet towards the locale's code set (OSlocaleCodeSet, read
** once and kept). */
char *STRconvertToLocale(const char *src, int srcSet, char *dst);
/* STRencodeString in the locale's code set. */
int STRencodeToLocale(const unsigned short *codes, char *out);
/* Bytes of the character at p in set: 1 for sets 1-7; 1 or 2 for Shift-JIS
** (lead byte) and EUC (161-244); 2 for sets 9 and 13; 0 for any other set.
** A two-byte answer is never given when the byte after p ends the string
** (then 1), so a walk by this count never steps over the terminator. */
int STRcharBytes(int set, const char *p);

#endif
