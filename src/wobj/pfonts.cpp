/*
** pfonts.cpp
** The font manager: loading with the cache and shared X fonts, the request
** patterns and their fall-backs, translation tables, font lists and text
** extents.
*/
#include "pfonts.h"

#include <X11/Xatom.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "err.h"
#include "os.h"
#include "path.h"
#include "pg.h"
#include "str.h"
#include "strpool.h"

#include "pfonts.msg"

namespace {

// Turns font requests into handles that the manager keeps in one cache until it is destroyed. A
// request becomes a key and a series of ever looser patterns; each try goes through load, which
// creates the handles and enters them in the cache under the key of the request, not the pattern
// that succeeded. When a pattern is itself a cache key, the new handle borrows that handle's X
// font, so teardown has to tell owners from borrowers. The constructor loads "fixed" first, so the
// last fall-back normally needs no server request.
constexpr const char *kFixed = "fixed";

// Zero, '*' and unknown letters all give the wildcard, so an odd weight widens the request instead
// of failing it.
const char *weightName(int w) {
  switch (w) {
    case 'm': return "medium";
    case 'b': return "bold";
    case 'd': return "demibold";
    default: return "*";
  }
}

// Returns its argument for anything but 'i' and 'o'; callers compare the result with s to learn
// whether there is a second slant to try.
int otherSlant(int s) { return s == 'i' ? 'o' : s == 'o' ? 'i' : s; }

// The request pattern; "" when it would be longer than a pattern may be.
std::string pattern(const char *family, const char *weight, int slant, const std::string &size,
                    const char *registry) {
  char buf[PFONTS_PATTERN_MAX + 1];
  int n = std::snprintf(buf, sizeof buf, "-*-%s-%s-%c-*-*-*-%s-*-*-*-*-%s", family, weight, slant,
                        size.c_str(), registry);
  // snprintf returns the length the full text would have had, so a cut pattern is caught here and
  // never reaches the server.
  if (n < 0 || n > PFONTS_PATTERN_MAX) return "";
  return buf;
}

// The size field is in tenths of a point: 12 points arrive as 120 and give "120", while zero or
// less gives the wildcard.
std::string sizeText(int tenths) { return tenths > 0 ? std::to_string(tenths) : "*"; }

}  // namespace

// For "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1" the loop finds 14 fields,
// fields[12] starts at "iso8859-1" and the result is "iso8859-1". Once the arguments pass, out is
// a valid string even on failure; a result too long for it is cut and still counts as success.
bool PFONTScharsetOf(const char *xlfd, char *out, int size) {
  if (!xlfd || !out || size < 1) return false;
  out[0] = '\0';
  // Fields are counted from the foundry, the text after the first "-".
  const char *fields[15] = {};
  int n = 0;
  for (const char *p = xlfd; *p && n < 15; ++p)
    if (*p == '-') fields[n++] = p + 1;
  if (n < 14) return false;
  const char *registry = fields[12];
  // A 15th dash ends the encoding, so the text stops just before it; otherwise it runs to the end
  // of the name.
  const char *encodingEnd = n > 14 ? fields[14] - 1 : registry + std::strlen(registry);
  // Names are case-blind: the charset is given in lower case.
  std::string found(registry, static_cast<size_t>(encodingEnd - registry));
  for (char &c : found) c = static_cast<char>(STRlowerMap[static_cast<unsigned char>(c)]);
  // Compared after lowering, so any letter case of the server's name is recognised.
  if (found == "adobe-fontspecific") found = "symbol";
  std::snprintf(out, static_cast<size_t>(size), "%s", found.c_str());
  return true;
}

//----- font handles

XmFontList Pfont::fontList() {
  if (!list && font) {
    XmFontListEntry entry =
        XmFontListEntryCreate(const_cast<char *>(XmSTRING_DEFAULT_CHARSET), XmFONT_IS_FONT, font);
    if (entry) {
      list = XmFontListAppendEntry(nullptr, entry);
      // The append copies the entry, so this one must be freed here; the X font itself stays with
      // the handle.
      XmFontListEntryFree(&entry);
    }
  }
  return list;
}

// Height comes from the font, not from the glyphs of the text, so it is the same for every string.
// Without a font all results are 0; with empty text only the width is.
void Pfont::textExtents(const char *text, int length, int *ascent, int *descent, int *width,
                        int *height) {
  int direction = 0, a = 0, d = 0;
  XCharStruct overall;
  std::memset(&overall, 0, sizeof overall);
  if (font && text && length > 0) XTextExtents(font, text, length, &direction, &a, &d, &overall);
  int fa = font ? font->ascent : 0, fd = font ? font->descent : 0;
  if (ascent) *ascent = fa;
  if (descent) *descent = fd;
  if (width) *width = overall.width;
  if (height) *height = fa + fd;
}

//----- the manager

Pfonts::Pfonts(Pg *app)
    : display(app->display), err(ERRnew("Pfonts")), cache(STPnew(6)), aliases(nullptr) {
  if (app->dataRoot) {
    char path[1024];
    if (PATHbuild(path, sizeof path, 39, app->dataRoot) && OSfileKind(path) == 1)
      readFontMap(path);
  }
  // Cached under its own name, which lets load share this X font with every request that later
  // ends at "fixed".
  if (!load(kFixed, kFixed)) ERRreport<6110>(err, kFixed);
}

Pfonts::~Pfonts() {
  if (cache) {
    // Font lists first: they may point at an X font that another handle owns.
    intptr_t value;
    STPfirst(cache);
    while (STPnext(cache, nullptr, &value)) {
      Pfont *f = reinterpret_cast<Pfont *>(value);
      if (f && f->list) {
        XmFontListFree(f->list);
        f->list = nullptr;
      }
    }
    STPfirst(cache);
    while (STPnext(cache, nullptr, &value)) {
      Pfont *f = reinterpret_cast<Pfont *>(value);
      if (!f) continue;
      // A borrowed X font is skipped, since the handle that loaded it is in the same cache and
      // frees it; freeing it here too would release it twice.
      if (f->font && !(f->flags & PFONT_SHARED)) XFreeFont(display, f->font);
      OSfree(f);
    }
  }
  STPdestroy(cache);
  STPdestroy(aliases);
  ERRdestroy(err);
}

// Looks for the key first, then for the pattern as a key of another handle, and only then asks the
// server. A failure is not cached, so the same pattern is asked for again next time.
Pfont *Pfonts::load(const char *pat, const char *key) {
  if (!pat || !*pat || !key) return nullptr;
  if (intptr_t hit = STPget(cache, key)) return reinterpret_cast<Pfont *>(hit);
  Pfont *other = reinterpret_cast<Pfont *>(STPget(cache, pat));
  XFontStruct *font = other ? other->font : XLoadQueryFont(display, pat);
  if (!font) return nullptr;
  // Zeroed memory matters: the null list and translation are what fontList and query test later.
  Pfont *f = static_cast<Pfont *>(OScalloc(sizeof(Pfont)));
  const char *name = f ? STPadd(cache, key, reinterpret_cast<intptr_t>(f)) : nullptr;
  if (!f || !name) {
    ERRreport<8000>(err, "Pfont structure");
    OSfree(f);
    // Only a font loaded by this call is given back; a borrowed one is still in use by the other
    // handle.
    if (!other) XFreeFont(display, font);
    return nullptr;
  }
  f->font = font;
  f->name = name;
  if (other) {
    // One X font, freed once: by the handle that loaded it.
    f->flags = other->flags | PFONT_SHARED;
    f->lineHeight = other->lineHeight;
  } else {
    int height = 0;
    // Only the height is taken, so the letter measured has no influence.
    f->textExtents("n", 1, nullptr, nullptr, nullptr, &height);
    f->lineHeight = static_cast<int16_t>(height);
  }
  return f;
}

Pfont *Pfonts::loadFont(const char *name) {
  if (!name) return nullptr;
  if (Pfont *f = load(name, name)) return f;
  ERRreport<2111>(err, kFixed, name);
  // Stored under the requested name: the next call with that name hits the cache and reports
  // nothing.
  if (Pfont *f = load(kFixed, name)) return f;
  ERRreport<6110>(err, kFixed);
  return nullptr;
}

// Finds the character set of the loaded font and, when it differs from the one asked for, looks up
// the map between them. False means that no table was set, either because none is needed or
// because none was found; query keeps the font in both cases.
bool Pfonts::attachTranslation(Pfont *f, const char *charset, const char *registry) {
  // The registry the server really gave: the loaded font's own name.
  char found[64] = "";
  unsigned long atom = 0;
  bool named = false;
  // The value of the FONT property is an atom, and the name of that atom is the full font name.
  if (XGetFontProperty(f->font, XA_FONT, &atom) && atom) {
    char *fontName = XGetAtomName(display, static_cast<Atom>(atom));
    if (fontName) {
      named = PFONTScharsetOf(fontName, found, sizeof found);
      XFree(fontName);
    }
  }
  if (!named) {
    int count = 0;
    char **names = XListFonts(display, f->name, 1, &count);
    if (names && count > 0) named = PFONTScharsetOf(names[0], found, sizeof found);
    if (names) XFreeFontNames(names);
  }
  // The same set by its registry name ("iso8859" asked, "iso8859-1" found) needs no table.
  if (!named || STRcompareMapped(STRlowerMap, found, charset) == 0 ||
      STRcompareMapped(STRlowerMap, found, registry) == 0)
    return false;
  // The map name is the asked set, a dash and the found set: "iso8859" asked and "koi8-r" found
  // give "iso8859-koi8-r".
  char table[160];
  std::snprintf(table, sizeof table, "%s-%s", charset, found);
  f->translation = STRfindMap(table);
  if (!f->translation) ERRreport<4111>(nullptr, table);
  return f->translation != nullptr;
}

// Each successful step stores its handle under the key, so the walk through the fall-backs happens
// once per distinct request. For "times", "iso8859", 'b', 'i', 12 the key is
// "-*-times-bold-i-*-*-*-120-*-*-*-*-iso8859-1".
Pfont *Pfonts::query(const char *family, const char *charset, int weight, int slant, int size) {
  const std::string requestedSize = sizeText(size > 0 ? size * 10 : 0);
  const char *registry = !charset                            ? "*-*"
                         : std::strcmp(charset, "symbol") == 0  ? "adobe-fontspecific"
                         : std::strcmp(charset, "iso8859") == 0 ? "iso8859-1"
                                                                : charset;
  std::string fam = family ? family : "*";
  int w = weight ? weight : '*';
  int s = slant ? slant : '*';

  // The key: the pattern as asked, also when too long to send.
  std::string key = "-*-" + fam + "-" + weightName(w) + "-" + static_cast<char>(s) +
                    "-*-*-*-" + requestedSize + "-*-*-*-*-" + registry;
  // The key is built before the alias is applied, so an alias and its real family have separate
  // entries, though they may share one X font.
  if (intptr_t hit = STPget(cache, key.c_str())) return reinterpret_cast<Pfont *>(hit);

  if (fam[0] != '*' && aliases) {
    const char *mapped = reinterpret_cast<const char *>(STPget(aliases, fam.c_str()));
    size_t n = mapped ? std::strlen(mapped) : 0;
    if (n >= 4 && mapped[0] != '*') {
      // The value ends in a comma, one letter, a comma and one letter. For "times,m,r" n is 9: the
      // first 5 characters are the family, index 6 the weight and index 8 the slant. A letter from
      // the map overrides the request, "*" leaves it alone.
      fam.assign(mapped, n - 4);
      if (mapped[n - 3] != '*') w = mapped[n - 3];
      if (mapped[n - 1] != '*') s = mapped[n - 1];
    }
  }

  // A family that would not fit a pattern, or that names a path, is not
  // sent to the server: the request goes to "fixed".
  const char *wn = weightName(w);
  std::string first = fam.find('/') == std::string::npos
                          ? pattern(fam.c_str(), wn, s, requestedSize, registry)
                          : std::string();
  // Holds the latest pattern tried, for the report when everything but "fixed" has failed.
  std::string last = key;
  auto attempt = [&](const std::string &p) -> Pfont * {
    if (p.empty()) return nullptr;
    last = p;
    return load(p.c_str(), key.c_str());
  };

  if (!first.empty()) {
    // 1 to 3: as asked, the other slant, any slant.
    if (Pfont *f = attempt(first)) return f;
    // Only 'i' and 'o' have another slant; for the rest this would repeat the first pattern.
    if (otherSlant(s) != s)
      if (Pfont *f = attempt(pattern(fam.c_str(), wn, otherSlant(s), requestedSize, registry)))
        return f;
    if (s != '*')
      if (Pfont *f = attempt(pattern(fam.c_str(), wn, '*', requestedSize, registry))) return f;

    // 4: any character set, translated when it is another one.
    if (std::strcmp(registry, "*-*") != 0) {
      if (Pfont *f = attempt(pattern(fam.c_str(), wn, s, requestedSize, "*-*"))) {
        if (charset && !f->translation) attachTranslation(f, charset, registry);
        return f;
      }
    }

    // 5: the nearest size, smaller first.
    for (int d = 1; size > 0 && d <= 20 && d < size; ++d) {
      std::string smaller = sizeText((size - d) * 10);
      std::string p = pattern(fam.c_str(), wn, s, smaller, registry);
      Pfont *f = attempt(p);
      if (!f && s != '*' && otherSlant(s) != s) {
        p = pattern(fam.c_str(), wn, otherSlant(s), smaller, registry);
        f = attempt(p);
      }
      // The larger size is tried only in the slant asked for, after the smaller one has failed in
      // both slants.
      if (!f) {
        p = pattern(fam.c_str(), wn, s, sizeText((size + d) * 10), registry);
        f = attempt(p);
      }
      if (f) {
        ERRreport<2111>(nullptr, p.c_str(), key.c_str());
        return f;
      }
    }

    // 6: any weight.
    if (w != '*' && std::strcmp(wn, "*") != 0) {
      // Goes back to the requested size and slant; only the weight is freed.
      std::string p = pattern(fam.c_str(), "*", s, requestedSize, registry);
      if (Pfont *f = attempt(p)) {
        ERRreport<2111>(nullptr, p.c_str(), key.c_str());
        return f;
      }
    }
  }

  // 7: "fixed".
  if (Pfont *f = load(kFixed, key.c_str())) {
    ERRreport<2111>(err, kFixed, last.c_str());
    return f;
  }
  ERRreport<6110>(err, kFixed);
  return nullptr;
}
