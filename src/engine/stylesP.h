/*
** stylesP.h
** What the stylesheet sources share: the table's look-ups, the record
** helpers and the values of numbers.
*/
#ifndef ORVEX_STYLESP_H
#define ORVEX_STYLESP_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "styles.h"

/* Longest style name, select result and attribute value read. */
constexpr int STY_NAME_MAX = 1023;
/* Records cached before checkCache flushes. */
constexpr long STY_CACHE_LIMIT = 4096;
/* Growth of the element stack. */
constexpr int STY_STACK_STEP = 30;
/* The character that stands for an entity reference in a value text. */
constexpr char STY_ENTITY_MARK = 28;

/* The row of a field (0..29, STYLE_COLUMN), or null. */
const StyleProperty *_STYrow(int field);
/* The row of a property name compared without regard to case, or null. */
const StyleProperty *_STYrowNamed(const char *name);
/* Commas in a text. */
int _STYcommas(const char *text);
/* A double made 16 bits: truncated toward zero and held to the range. */
int16_t _STYhalf(double value);
/* The two halves of a number of the row at the zoom and point scale. */
void _STYscale(const StyleProperty &row, double value, double zoom, double pointScale,
               double *points, double *device);
/* A copy through the upper-case map. */
std::string _STYupper(const char *text);
/* Case-insensitive equality through the lower-case map. */
bool _STYsame(const char *a, const char *b);

#endif
