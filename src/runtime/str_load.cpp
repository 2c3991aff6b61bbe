/*
** str_load.cpp
** Loading the locale's byte maps and character classes, and the named maps.
*/
#include <cstdlib>
#include <cstring>

#include "err.h"
#include "os.h"
#include "path.h"
#include "str.h"

namespace {

// Table files hold lines of up to 78 characters.
constexpr int _LINE = 79;

NamedCharMap *_maps = nullptr;
int _mapCount = 0;
int _mapRoom = 0;
bool _loaded = false;

inline bool _blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

const char *_skipBlanks(const char *p) {
  while (_blank(*p)) ++p;
  return p;
}

// One line of a table file; a line longer than the limit is read whole but
// only its first 78 characters count: the rest is skipped, never read as a
// line of its own. Returns false at the end of the file.
bool _readLine(FILE *f, char *buf) {
  int n = OSreadLine(f, buf, _LINE);
  if (n < 0) return false;
  if (n == _LINE - 1) {
    char rest[_LINE + 1];
    while (OSreadLine(f, rest, _LINE) == _LINE - 1) {
    }
  }
  return true;
}

// A "#name" line: "#name", white space, then the name (its first word, at
// most 63 characters). Returns false for any other line.
bool _nameLine(const char *line, char *name) {
  if (std::strncmp(line, "#name", 5) != 0 || !_blank(line[5])) return false;
  if (name) {
    const char *p = _skipBlanks(line + 5);
    int n = 0;
    while (p[n] && !_blank(p[n]) && n < 63) {
      name[n] = p[n];
      ++n;
    }
    name[n] = '\0';
  }
  return true;
}

// The items of a table line, matched the way scanf matches "'%c'" and "%i":
// a quoted character starts right at p (no blanks skipped), its closing
// quote is only needed when something follows; a number skips leading blanks
// and is read as strtol does with base 0 (decimal, 0x hexadecimal, 0 octal).
// Values are kept as long so that no large number wraps into 0..255.
const char *_quoted(const char *p, long *value, bool needClose) {
  if (*p != '\'' || p[1] == '\0') return nullptr;
  *value = static_cast<unsigned char>(p[1]);
  p += 2;
  if (*p == '\'') return p + 1;
  return needClose ? nullptr : p;
}

const char *_number(const char *p, long *value) {
  p = _skipBlanks(p);
  char *end = nullptr;
  long v = std::strtol(p, &end, 0);
  if (end == p) return nullptr;
  *value = v;
  return end;
}

// One pair line: the forms "'c' 'c'", "'c' n", "n 'c'" and "n n" in that
// order; true with both values when one matches.
bool _pair(const char *line, long *from, long *to) {
  const char *p;
  if ((p = _quoted(line, from, true)) && _quoted(_skipBlanks(p), to, false)) return true;
  if ((p = _quoted(line, from, true)) && _number(p, to)) return true;
  if ((p = _number(line, from)) && _quoted(_skipBlanks(p), to, false)) return true;
  if ((p = _number(line, from)) && _number(p, to)) return true;
  return false;
}

inline bool _byte(long v) { return v >= 0 && v <= 255; }

bool _comment(const char *line) { return line[0] == '\0' || line[0] == '#'; }

void _releaseMaps() {
  OSfree(_maps);
  _maps = nullptr;
  _mapCount = _mapRoom = 0;
}

// The named-map array grows five records at a time.
NamedCharMap *_newNamedMap() {
  if (_mapCount == _mapRoom) {
    int room = _mapRoom + 5;
    void *grown = _maps ? OSrealloc(_maps, sizeof(NamedCharMap) * static_cast<size_t>(room))
                        : OSmalloc(sizeof(NamedCharMap) * static_cast<size_t>(room));
    if (!grown) {
      ERRreport<6006>(nullptr, "named character maps");
      return nullptr;
    }
    _maps = static_cast<NamedCharMap *>(grown);
    _mapRoom = room;
  }
  return &_maps[_mapCount];
}

bool _endsWithX(const char *name) {
  size_t n = std::strlen(name);
  return n >= 2 && STRcompareMapped(STRlowerMap, name + n - 2, ".x") == 0;
}

}  // namespace

int STRloadMapFile(unsigned char *map, const char *path, char *name) {
  FILE *f = path ? OSfopen(path, "rb") : nullptr;
  if (!f) return 0;
  if (name) {
    std::strncpy(name, path, 63);
    name[63] = '\0';
  }
  STRcopyTable(map, STRidentityMap);
  char line[_LINE + 1];
  while (_readLine(f, line)) {
    if (_nameLine(line, name) || _comment(line)) continue;
    long from, to;
    if (_pair(line, &from, &to) && _byte(from) && _byte(to))
      map[from] = static_cast<unsigned char>(to);
  }
  OSfclose(f);
  return 1;
}

int STRloadClassFile(unsigned char *table, int bit, const char *path, char *name) {
  FILE *f = path ? OSfopen(path, "rb") : nullptr;
  if (!f) return 0;
  if (name) {
    std::strncpy(name, path, 63);
    name[63] = '\0';
  }
  STRclearClass(table, bit);
  char line[_LINE + 1];
  while (_readLine(f, line)) {
    if (_nameLine(line, name) || _comment(line)) continue;
    // Blanks and tabs separate the tokens, so a quoted blank is no token:
    // a blank is listed by its number.
    char *p = line;
    while (*p) {
      while (*p == ' ' || *p == '\t') ++p;
      if (!*p) break;
      char *end = p;
      while (*end && *end != ' ' && *end != '\t') ++end;
      char keep = *end;
      *end = '\0';
      long v;
      if ((_quoted(p, &v, false) || (*p != '\'' && _number(p, &v))) && _byte(v))
        table[v] = static_cast<unsigned char>(table[v] | bit);
      *end = keep;
      p = end;
    }
  }
  OSfclose(f);
  return 1;
}

unsigned char *STRfindMap(const char *name) {
  if (!name) return nullptr;
  for (int i = 0; i < _mapCount; ++i)
    if (STRcompareMapped(STRlowerMap, _maps[i].name, name) == 0) return _maps[i].map;
  return nullptr;
}

void STRloadAllTables(const char *dataDir) {
  if (!dataDir) return;
  char dir[1024], path[1024];
  if (PATHbuild(dir, sizeof dir, 59, dataDir)) {
    DIR *d = OSopenDir(dir);
    const char *entry;
    while (d && (entry = OSreadDir(d, 1)) != nullptr) {
      if (!_endsWithX(entry)) continue;
      if (STRcompareMapped(STRlowerMap, entry, "upper.x") == 0) {
        if (PATHbuild(path, sizeof path, 57, dataDir, "upper")) STRloadMapFile(STRupperMap, path, nullptr);
      } else if (STRcompareMapped(STRlowerMap, entry, "lower.x") == 0) {
        if (PATHbuild(path, sizeof path, 57, dataDir, "lower")) STRloadMapFile(STRlowerMap, path, nullptr);
      } else {
        NamedCharMap *rec = _newNamedMap();
        if (rec && PATHbuild(path, sizeof path, 0, dir, entry) &&
            STRloadMapFile(rec->map, path, rec->name))
          ++_mapCount;
      }
    }
    OScloseDir(d);
  }
  static const struct {
    const char *name;
    int bit;
  } classes[] = {{"upper", STR_CLASS_UPPER}, {"lower", STR_CLASS_LOWER},
                 {"punct", STR_CLASS_PUNCT}, {"space", STR_CLASS_SPACE},
                 {"digit", STR_CLASS_DIGIT}, {"control", STR_CLASS_CONTROL}};
  for (const auto &c : classes)
    if (PATHbuild(path, sizeof path, 58, dataDir, c.name) && OSfileKind(path) == 1)
      STRloadClassFile(CharClassTable, c.bit, path, nullptr);
}

void STRloadTables(void) {
  if (_loaded) return;
  _loaded = true;
  OSatExit(_releaseMaps);
  STRloadAllTables(OSdataDir());
}
