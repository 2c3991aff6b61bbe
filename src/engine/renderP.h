/*
** renderP.h
** What the renderer's sources share: the code letters the layout tests,
** the limits of generated texts and the names of the pseudo-elements.
*/
#ifndef ORVEX_RENDERP_H
#define ORVEX_RENDERP_H

#include <algorithm>

#include "render.h"
#include "str.h"
#include "styles.h"

/* Longest text before or after an element that is laid out, and longest tag. */
constexpr int RENDER_GENERATED_MAX = 1023;
constexpr int RENDER_TAG_MAX = 64;
/* What x advances past an icon in the line, beyond its width. */
constexpr int RENDER_ICON_GAP = 12;

/* The pseudo-elements of generated text: "#tags", "#text-before", "#text-after". */
const char *_RENDERpseudo(int which, bool tags);

/* A break may fall on a space that is not a no-break space. */
inline bool _RENDERbreaks(char c) {
  return (CharClassTable[static_cast<unsigned char>(c)] & (STR_CLASS_SPACE | STR_CLASS_NOBREAK)) ==
         STR_CLASS_SPACE;
}

/* Break codes: "l" or "t" a new line, "p" or "s" a page break. */
inline bool _RENDERnewLine(char code) { return code == 'l' || code == 't'; }
inline bool _RENDERpage(char code) { return code == 'p' || code == 's'; }

/* A new line before or after in a style: the break code or a positive space. */
inline bool _RENDERlineBefore(const StyleValues *s) {
  return _RENDERnewLine(s->code(STYLE_BREAK_BEFORE)) || s->device(STYLE_SPACE_BEFORE) > 0;
}
inline bool _RENDERlineAfter(const StyleValues *s) {
  return _RENDERnewLine(s->code(STYLE_BREAK_AFTER)) || s->device(STYLE_SPACE_AFTER) > 0;
}

/* Integer halves and quotients rounded down, also below zero. */
inline int _RENDERfloorDiv(int a, int b) {
  int q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

#endif
