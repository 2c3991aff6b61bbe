/*
** pfonts.h
** The font manager: X fonts for the style requests of the system.
**
** A request names a family, a character set, a weight, a slant and a size
** in points; the manager builds an X logical font description pattern from
** it, maps the family through the aliases of the locale's font map and
** walks a fixed order of fall-backs down to the font "fixed", reporting
** every substitution (2111). The result is cached under the request's
** first pattern. A font found in another character set than the one asked
** for carries a translation table, so that text is drawn in the right
** glyphs.
**
** The font map is an SGML-shaped file of empty FONT elements:
**     <FONT name="times" aliases="Times:TimesRoman" weight="m" slant="r">
** (aliases split at the characters of "sep", ":" by default; weight and
** slant by their first letter, "*" when absent).
*/
#ifndef ORVEX_PFONTS_H
#define ORVEX_PFONTS_H

#include <X11/Xlib.h>
#include <Xm/Xm.h>

#include <cstdint>

class Pg;
struct ErrObject;
struct StringPool;

/* Flag bits of a Pfont. */
enum {
  PFONT_SHARED = 1  // the X font belongs to another Pfont, which alone frees it
};

/* A font handle, owned by its manager until the manager goes. */
struct Pfont {
  XFontStruct *font;
  const char *name;            // the cache name (pooled)
  int flags;
  XmFontList list;             // made by fontList on demand
  unsigned char *translation;  // byte map from the asked-for to the font's character set, or null
  int16_t lineHeight;          // ascent + descent

  /* A Motif font list of the X font with the default tag, made once. */
  XmFontList fontList();
  /* Width of the bytes and the font's ascent and descent (height = their
  ** sum); each out-parameter may be null. */
  void textExtents(const char *text, int length, int *ascent, int *descent, int *width,
                   int *height);
};

class Pfonts {
 public:
  /* Reads the font map of the data root (when there is one) and loads
  ** "fixed" (6110 when even that fails). */
  explicit Pfonts(Pg *app);
  /* Frees every font (a shared X font once), the font lists and the maps. */
  ~Pfonts();
  Pfonts(const Pfonts &) = delete;
  Pfonts &operator=(const Pfonts &) = delete;

  /* The font of a request; any argument may be absent (null, 0, size <= 0).
  ** Charsets "symbol" and "iso8859" stand for adobe-fontspecific and
  ** iso8859-1; weights m, b, d. Null (6110) when not even "fixed" loads. */
  Pfont *query(const char *family, const char *charset, int weight, int slant, int size);
  /* The font of an X name, "fixed" in its place (2111) when it does not
  ** load; null (6110) when neither does. */
  Pfont *loadFont(const char *name);
  /* Reads a font map into the alias map; false when the file cannot be
  ** opened (the aliases stay as they were). */
  bool readFontMap(const char *path);

  Display *display;
  ErrObject *err;
  StringPool *cache;    // request pattern or name -> Pfont
  StringPool *aliases;  // alias -> "name,weight,slant"; null until a map is read

 private:
  Pfont *load(const char *pattern, const char *key);
  bool attachTranslation(Pfont *f, const char *charset, const char *registry);
};

/* Longest pattern a request may build; longer ones are refused. */
constexpr int PFONTS_PATTERN_MAX = 255;

/* The registry and encoding of an X font name: its 13th and 14th fields
** joined by "-" into out (size bytes), "adobe-fontspecific" named
** "symbol". False when the name has not that many fields. */
bool PFONTScharsetOf(const char *xlfd, char *out, int size);

#endif
