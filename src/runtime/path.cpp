/*
** path.cpp
** Path templates: the numbered table from which every file name is built.
**
** A path that does not fit its buffer is reported and refused whole; a cut
** path would name some other file.
*/
#include "path.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "err.h"
#include "os.h"

#include "path.msg"

namespace {

struct PathEntry {
  const char *format;
  int expand;  // 1: the formatted result goes through OSexpandPath
};

// The table never changes, so it is complete from the start.
constexpr PathEntry kPathTable[PATH_KINDS] = {
    {"%s/%s", 0},                                  // 0 general join
    {"%s/books", 0},                               // 1 books of a collection
    {"%s/libidx", 0},                              // 2 collection-level index
    {"%s/books/%s", 0},                            // 3 book directory
    {"%s/books/%s/zop", 0},                        // 4 compiled-book directory
    {"/tmp", 0},                                   // 5 temporary directory
    {"%s/booklist.txt", 0},                        // 6 collection book list
    {"%s/booklist.tmp", 0},                        // 7 temporary book list
    {"%s/books/%s/%s.sgm", 0},                     // 8 SGML source
    {"%s/books/%s/%s.vdd", 0},                     // 9 virtual-document description
    {"%s/books/%s/%s.emp", 0},                     // 10
    {"%s/books/%s/zop/%s.lok", 0},                 // 11 lock file
    {"%s/books/%s/zop/%s.edr", 0},                 // 12 element records
    {"%s/books/%s/zop/%s.dat", 0},                 // 13 text data
    {"%s/books/%s/zop/%s.tag", 0},                 // 14 tags
    {"%s/books/%s/zop/%s.tdr", 0},                 // 15 table-of-contents directories
    {".tdr", 0},                                   // 16
    {"%s/index/%s.stp", 0},                        // 17
    {"%s/index/%s.go", 0},                         // 18
    {"%s/books/%s/index", 0},                      // 19 full-text index directory
    {"%s/vocab.dat", 0},                           // 20 vocabulary
    {"%s/vocab.%d", 0},                            // 21
    {"%s/vocab.bwd", 0},                           // 22
    {"%s/vocab.a", 0},                             // 23
    {"%s/index.dat", 0},                           // 24 posting records
    {"%s/index.%d", 0},                            // 25
    {"%s/index.tmp", 0},                           // 26
    {"%s/index.log", 0},                           // 27
    {"%s/AUTOSAVE", 0},                            // 28
    {"%s/BACKUP", 0},                              // 29
    {"%s/config/$LOCALE/styles/default.tv", 1},    // 30 default TOC stylesheet
    {"%s/config/$LOCALE/styles/default.v", 1},     // 31 default view stylesheet
    {"%s/config/$LOCALE/styles/default.rev", 1},   // 32
    {"%s/config/$LOCALE/styles/default.pv", 1},    // 33 default print stylesheet
    {"%s/books/%s/figures", 0},                    // 34 figures directory
    {"%s/books/%s/figures/%s", 0},                 // 35 one figure file
    {"%s/%s.%d", 0},                               // 36 numbered file
    {"%s/bitmaps/%s.ab", 0},                       // 37 splash bitmap
    {"%s/bitmaps/%s.bm", 0},                       // 38 bitmap
    {"%s/config/$LOCALE/font.map", 1},             // 39 font map
    {"%s/icons/%s.bm", 0},                         // 40 icon
    {"%s/tex/inputs/%s.tex", 0},                   // 41
    {"%s/icons/default.bm", 0},                    // 42 default icon
    {"%s/icons", 0},                               // 43
    {"%s/ps", 0},                                  // 44 PostScript directory
    {"%s/help/$LOCALE", 1},                        // 45 help collection of the locale
    {"%s/help/C", 0},                              // 46 help collection of "C"
    {"%s/dtds", 0},                                // 47
    {"%s/ents", 0},                                // 48 entity directory
    {"default", 0},                                // 49
    {"%s/config/rgb.txt", 0},                      // 50
    {"%s/config/$LOCALE/v20.txt", 1},              // 51 version file
    {"%s/config/$LOCALE/errors.txt", 1},           // 52 error-message file
    {"%s/config/$LOCALE/msgs.txt", 1},             // 53 message file
    {"%s/config/$LOCALE/query.txt", 1},            // 54 query keywords
    {"%s/config/$LOCALE/%s.txt", 1},               // 55 value lists of stylesheets
    {"%s/config/$LOCALE/notices/%s.txt", 1},       // 56 notice file
    {"%s/config/$LOCALE/%s.x", 1},                 // 57 byte maps
    {"%s/config/$LOCALE/%s.i", 1},                 // 58 character classes
    {"%s/config/$LOCALE", 1},                      // 59 locale configuration directory
    {"%s/config/$LOCALE/%s/%s.rc", 1},             // 60 menu description file
    {"map.txt", 0},                                // 61 public-identifier map
    {"%s/books/%s/styles", 0},                     // 62 stylesheets of a book
    {"%s/styles", 0},                              // 63
    {".v", 0},                                     // 64 view stylesheet extension
    {".tv", 0},                                    // 65 TOC stylesheet extension
    {".pv", 0},                                    // 66 print stylesheet extension
    {"%s/%s", 0},                                  // 67 stylesheet path
    {"%s/%s.v", 0},                                // 68
    {"%s/%s.tv", 0},                               // 69
    {"%s/%s.pv", 0},                               // 70
    {"%s/paths", 0},                               // 71 saved paths (private)
    {"%s/paths", 0},                               // 72 saved paths (public)
    {"%s.%d", 0},                                  // 73 numbered name
    {"%s/annots", 0},                              // 74 annotation directory
    {"%s/annots/%s/%s", 0},                        // 75 annotation file (private)
    {"%s/annots/%s/%s", 0},                        // 76 annotation file (public)
    {"%s/annots/%s/%s/index.cat", 0},              // 77 annotation catalogue (private)
    {"%s/annots/%s/%s/index.cat", 0},              // 78 annotation catalogue (public)
    {"%s/words", 0},                               // 79 word lists (private)
    {"%s/words", 0},                               // 80 word lists (public)
    {"%s/exports", 0},                             // 81 exported annotations
    {"%s/filters", 0},                             // 82 annotation filters (private)
    {"%s/filters", 0},                             // 83 annotation filters (public)
    {"%s/%s", 0},                                  // 84 file in a user directory
    {"footnote", 0},                               // 85 reserved style names
    {"table", 0},                                  // 86
    {"annot", 0},                                  // 87
    {"#toc-annot", 0},                             // 88 pseudo-element styles
    {"#annot", 0},                                 // 89
    {"#tags", 0},                                  // 90
    {"#text-before", 0},                           // 91
    {"#text-after", 0},                            // 92
    {"#query", 0},                                 // 93 query hits
    {"#header", 0},                                // 94 printed page headers
    {"#footer", 0},                                // 95 printed page footers
    {".zoprc", 0},                                 // 96 configuration file name
};

// The result for kinds outside the table; writable only in type.
char _noPath[1] = "";

constexpr size_t kExpandBound = PATH_EXPANDED_MAX + 1;

int _room(size_t size) { return size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size); }

// Refuses a path that does not fit: buf holds "" and the caller gets null.
char *_refuse(char *buf, size_t size, int kind, size_t room) {
  if (size > 0) buf[0] = '\0';
  ERRreport<6100>(nullptr, kind, _room(room > 0 ? room - 1 : 0));
  return nullptr;
}

}  // namespace

char *PATHbuild(char *buf, size_t size, int kind, ...) {
  if (!buf) return nullptr;
  if (kind < 0 || kind >= PATH_KINDS) return _noPath;
  const PathEntry &entry = kPathTable[kind];

  va_list args;
  va_start(args, kind);
  if (!entry.expand) {
    int n = std::vsnprintf(buf, size, entry.format, args);
    va_end(args);
    if (n < 0 || static_cast<size_t>(n) >= size) return _refuse(buf, size, kind, size);
    return buf;
  }

  // The formatted text and its expansion both stay within the bound of
  // expanded paths; a longer one is refused rather than cut. The template
  // is formatted aside, since "$LOCALE" may expand to something shorter.
  size_t room = size < kExpandBound ? size : kExpandBound;
  char formatted[kExpandBound];
  int n = std::vsnprintf(formatted, sizeof formatted, entry.format, args);
  va_end(args);
  if (n < 0 || static_cast<size_t>(n) >= kExpandBound) return _refuse(buf, size, kind, room);
  // One byte more than the bound tells a cut expansion from a fitting one.
  char expanded[kExpandBound + 1];
  OSexpandPath(formatted, expanded, sizeof expanded);
  size_t len = std::strlen(expanded);
  if (len >= room) return _refuse(buf, size, kind, room);
  std::memcpy(buf, expanded, len + 1);
  return buf;
}

const char *PATHtemplate(int kind, int *outWord) {
  if (outWord) *outWord = 0;
  if (kind < 0 || kind >= PATH_KINDS) return _noPath;
  return kPathTable[kind].format;
}
