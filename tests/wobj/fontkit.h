/*
** fontkit.h
** Fixture fonts for the font and drawing tests: small BDF fonts made at
** test time, compiled with bdftopcf into a directory that mkfontdir lists,
** and the server's font path pinned to that directory (with or without the
** built-in fonts).
*/
#ifndef ORVEX_TESTS_FONTKIT_H
#define ORVEX_TESTS_FONTKIT_H

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit.h"

namespace fontkit {

// One glyph: its code, advance and rows of '#' (ink) and '.' from the top
// of the font's box.
struct Glyph {
  int code;
  int width;
  std::vector<std::string> rows;
};

// The glyphs every fixture font has: "n" (6 wide), "A" (8 wide, all ink)
// and "a" (3 wide, no ink).
inline std::vector<Glyph> standardGlyphs(int height) {
  return {{'n', 6, std::vector<std::string>(height, "#....#")},
          {'A', 8, std::vector<std::string>(height, "########")},
          {'a', 3, std::vector<std::string>(height, "...")}};
}

// A font name of the fixture foundry: the point size in tenths.
inline std::string xlfd(const std::string &family, const std::string &weight, char slant,
                        int decipoints, const std::string &registry = "iso8859-1") {
  return "-orvex-" + family + "-" + weight + "-" + std::string(1, slant) + "-normal--" +
         std::to_string(decipoints / 10) + "-" + std::to_string(decipoints) + "-75-75-p-60-" +
         registry;
}

inline std::string bdf(const std::string &name, int ascent, int descent,
                       const std::vector<Glyph> &glyphs) {
  int height = ascent + descent;
  std::string out = "STARTFONT 2.1\nFONT " + name + "\nSIZE " + std::to_string(height) +
                    " 75 75\nFONTBOUNDINGBOX 8 " + std::to_string(height) + " 0 -" +
                    std::to_string(descent) + "\nSTARTPROPERTIES 2\nFONT_ASCENT " +
                    std::to_string(ascent) + "\nFONT_DESCENT " + std::to_string(descent) +
                    "\nENDPROPERTIES\nCHARS " + std::to_string(glyphs.size()) + "\n";
  for (const Glyph &g : glyphs) {
    out += "STARTCHAR c" + std::to_string(g.code) + "\nENCODING " + std::to_string(g.code) +
           "\nSWIDTH " + std::to_string(g.width * 100) + " 0\nDWIDTH " + std::to_string(g.width) +
           " 0\nBBX " + std::to_string(g.width) + " " + std::to_string(height) + " 0 -" +
           std::to_string(descent) + "\nBITMAP\n";
    for (int r = 0; r < height; ++r) {
      const std::string row = r < static_cast<int>(g.rows.size()) ? g.rows[r] : "";
      int bytes = (g.width + 7) / 8;
      for (int b = 0; b < bytes; ++b) {
        int v = 0;
        for (int i = 0; i < 8; ++i) {
          size_t x = static_cast<size_t>(b * 8 + i);
          if (x < row.size() && row[x] == '#') v |= 0x80 >> i;
        }
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", v);
        out += hex;
      }
      out += "\n";
    }
    out += "ENDCHAR\n";
  }
  return out + "ENDFONT\n";
}

// A font of the standard glyphs under name, ascent 10 and descent 2 unless given.
struct Font {
  std::string name;
  int ascent = 10;
  int descent = 2;
  std::vector<Glyph> glyphs = {};
};

// Compiles the fonts into dir and lists them there (fonts.dir, and
// fonts.alias from alias lines "alias name"). False when a tool fails.
inline bool makeFontDir(const std::string &dir, const std::vector<Font> &fonts,
                        const std::vector<std::string> &aliases = {}) {
  kit::makeDirs(dir);
  int n = 0;
  for (const Font &f : fonts) {
    std::string base = dir + "/f" + std::to_string(n++);
    std::vector<Glyph> glyphs = f.glyphs.empty() ? standardGlyphs(f.ascent + f.descent) : f.glyphs;
    FILE *out = std::fopen((base + ".bdf").c_str(), "w");
    if (!out) return false;
    std::string text = bdf(f.name, f.ascent, f.descent, glyphs);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    std::string cmd = "bdftopcf -o '" + base + ".pcf' '" + base + ".bdf' && rm '" + base + ".bdf'";
    if (std::system(cmd.c_str()) != 0) return false;
  }
  if (!aliases.empty()) {
    FILE *a = std::fopen((dir + "/fonts.alias").c_str(), "w");
    if (!a) return false;
    for (const std::string &line : aliases) std::fprintf(a, "%s\n", line.c_str());
    std::fclose(a);
  }
  return std::system(("mkfontdir '" + dir + "'").c_str()) == 0;
}

// Pins the server's font path; true when the server took it.
inline bool setFontPath(Display *dpy, const std::vector<std::string> &entries) {
  std::vector<char *> list;
  for (const std::string &e : entries) list.push_back(const_cast<char *>(e.c_str()));
  XSetFontPath(dpy, list.data(), static_cast<int>(list.size()));
  XSync(dpy, False);
  int count = 0;
  char **now = XGetFontPath(dpy, &count);
  bool ok = count == static_cast<int>(entries.size());
  if (now) XFreeFontPath(now);
  return ok;
}

// The name the server gave the loaded font (its FONT property).
inline std::string loadedName(Display *dpy, XFontStruct *font) {
  unsigned long atom = 0;
  if (!font || !XGetFontProperty(font, XA_FONT, &atom)) return "";
  char *name = XGetAtomName(dpy, static_cast<Atom>(atom));
  std::string out = name ? name : "";
  if (name) XFree(name);
  return out;
}

}  // namespace fontkit

#endif
