/*
** path.h
** Path templates: the numbered table from which every file name is built.
*/
#ifndef ORVEX_PATH_H
#define ORVEX_PATH_H

#include <cstddef>

/* Number of path kinds; kinds run from 0 to PATH_KINDS - 1. */
constexpr int PATH_KINDS = 97;

/* Longest result of a kind with the expand flag, terminator excluded. */
constexpr int PATH_EXPANDED_MAX = 127;

/* Formats the template of kind with the arguments into buf (size bytes);
** for a kind with the expand flag the result then has $LOCALE, $NAME and ~
** expanded. Returns buf; null for a null buf or when the path does not fit
** in size (or, for an expanded kind, in 127 characters): message 6100 is
** reported then and buf holds "". A kind outside 0..96 gives a static ""
** and leaves buf untouched. */
char *PATHbuild(char *buf, size_t size, int kind, ...);

/* The raw template of kind (a static "" outside 0..96); *outWord, when
** given, is set to 0. The text belongs to the table. */
const char *PATHtemplate(int kind, int *outWord);

#endif
