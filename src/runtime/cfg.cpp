/*
** cfg.cpp
** Configuration reader, start-up banner and notice file.
*/
#include "cfg.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "err.h"
#include "os.h"
#include "path.h"
#include "str.h"

#include "cfg.msg"

namespace {

// Longest line the reader takes at once (longer lines come in pieces),
// longest value and longest expanded value or file name.
constexpr int LINE_SIZE = 1024;
constexpr int VALUE_SIZE = 256;

// The rights notice of the banner and the two notice lines under it.
const char *const RIGHTS = "Copyright (C) the orvex developers.";
const char *const NOTICE_1 = "Made by the orvex developers. All rights reserved.";
const char *const NOTICE_2 = "Use and copying are governed by the terms this copy came with.";

// Path kind of the notice file.
constexpr int PATH_NOTICE = 56;

// The name of the first call, read again by calls without a name.
char *_cfgFileName = nullptr;

void _CFGforgetName() {
  OSfree(_cfgFileName);
  _cfgFileName = nullptr;
}

bool _CFGisFile(const std::string &path) { return OSfileKind(path.c_str()) == 1; }

bool _CFGsameKey(const char *a, const char *b) { return STRcompareMapped(STRlowerMap, a, b) == 0; }

bool _CFGisBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

char *_CFGcopy(const char *s) {
  size_t n = std::strlen(s) + 1;
  char *copy = static_cast<char *>(OSmalloc(n));
  if (copy) OSmemcpy(copy, s, n);
  return copy;
}

// Stores value into the first row named key that takes it. A row of types
// 0-2 whose destination no longer holds its default has had its value (or
// one of its aliases has): the search passes it by, so the first value
// wins. Returns false only when memory for the value is refused.
bool _CFGstore(ConfigKey *table, const char *key, const char *value) {
  for (ConfigKey *row = table; row->name; row++) {
    if (!row->destination || !_CFGsameKey(row->name, key)) continue;
    intptr_t *dst = row->destination;
    switch (row->type) {
      case CFG_LONG:
      case CFG_CHAR:
      case CFG_STRING:
        if (*dst != row->defaultValue) continue;
        if (row->type == CFG_LONG) {
          *dst = static_cast<intptr_t>(std::atol(value));
        } else if (row->type == CFG_CHAR) {
          *dst = static_cast<intptr_t>(static_cast<signed char>(value[0]));
        } else {
          char *copy = _CFGcopy(value);
          if (!copy) return false;
          *dst = reinterpret_cast<intptr_t>(copy);
        }
        return true;
      case CFG_LIST:
        if (*dst == 0 || *dst == row->defaultValue) {
          char *copy = _CFGcopy(value);
          if (!copy) return false;
          *dst = reinterpret_cast<intptr_t>(copy);
        } else {
          char *old = reinterpret_cast<char *>(*dst);
          size_t have = std::strlen(old);
          size_t add = std::strlen(value);
          char *grown = static_cast<char *>(OSrealloc(old, have + add + 2));
          if (!grown) return false;
          grown[have] = ';';
          OSmemcpy(grown + have + 1, value, add + 1);
          *dst = reinterpret_cast<intptr_t>(grown);
        }
        return true;
      default:
        return true;  // a row of another type ends the search, storing nothing
    }
  }
  return true;
}

// Frees the reader's buffers and closes its file on every way out.
struct ReadState {
  FILE *file = nullptr;
  char *line = nullptr;
  char *value = nullptr;
  char *expanded = nullptr;
  ~ReadState() {
    if (file) OSfclose(file);
    OSfree(line);
    OSfree(value);
    OSfree(expanded);
  }
};

int _CFGreadFile(ConfigKey *table, const char *path, int depth, const char *wanted);

// Reads every file named in a SYSCONFIG value as an include one level down.
void _CFGinclude(ConfigKey *table, const char *list, int depth, char *expanded) {
  const char *p = list;
  while (*p) {
    const char *end = std::strchr(p, ';');
    size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (n > 0) {
      char part[VALUE_SIZE];
      size_t m = n < sizeof part - 1 ? n : sizeof part - 1;
      OSmemcpy(part, p, m);
      part[m] = 0;
      OSexpandPath(part, expanded, VALUE_SIZE);
      // Includes nest one level only; an include named by an include, or a
      // name that is not a readable file, is refused.
      if (depth + 1 > 1 || !_CFGisFile(expanded) ||
          _CFGreadFile(table, expanded, depth + 1, "UNIX") < 0)
        ERRreport<2000>(nullptr, static_cast<const char *>(expanded));
    }
    if (!end) break;
    p = end + 1;
  }
}

// Reads one configuration file. At depth 0 every line counts; deeper, only
// the lines of the section wanted. Returns 1 when read to the end, 0 when
// memory ran out (reported, the read ends), -1 when it cannot be opened.
int _CFGreadFile(ConfigKey *table, const char *path, int depth, const char *wanted) {
  ReadState st;
  st.file = OSfopen(path, "rb");
  if (!st.file) return -1;
  st.line = static_cast<char *>(OSmalloc(LINE_SIZE));
  st.value = static_cast<char *>(OSmalloc(VALUE_SIZE));
  st.expanded = static_cast<char *>(OSmalloc(VALUE_SIZE));
  if (!st.line || !st.value || !st.expanded) {
    ERRreport<6006>(nullptr, "configuration line");
    return 0;
  }
  char section[VALUE_SIZE] = "";
  int length;
  while ((length = OSreadLine(st.file, st.line, LINE_SIZE)) >= 0) {
    if (length == 0 || st.line[0] == '#') continue;
    char *p = st.line;
    while (*p && _CFGisBlank(*p)) p++;
    char *key = p;
    while (*p && !_CFGisBlank(*p)) p++;
    if (p == key) continue;
    if (*p) *p++ = 0;
    while (*p && _CFGisBlank(*p)) p++;
    size_t n = std::strlen(p);
    if (n > VALUE_SIZE - 1) n = VALUE_SIZE - 1;
    OSmemcpy(st.value, p, n);
    while (n > 0 && _CFGisBlank(st.value[n - 1])) n--;
    st.value[n] = 0;

    if (key[0] == '[') {
      // "[NAME]" opens the section NAME: the key without its first and last
      // character. The line goes on as an ordinary key, which no row has.
      size_t k = std::strlen(key);
      size_t s = k >= 2 ? k - 2 : 0;
      if (s > sizeof section - 1) s = sizeof section - 1;
      OSmemcpy(section, key + 1, s);
      section[s] = 0;
    }
    if (depth > 0 && !_CFGsameKey(section, wanted)) continue;

    if (_CFGsameKey(key, "SYSCONFIG")) {
      _CFGinclude(table, st.value, depth, st.expanded);
      continue;
    }
    OSexpandPath(st.value, st.expanded, VALUE_SIZE);
    if (!_CFGstore(table, key, st.expanded)) {
      ERRreport<6006>(nullptr, "configuration value");
      return 0;
    }
  }
  return 1;
}

}  // namespace

int CFGread(ConfigKey *table, const char *fileName, const char *envName, const char *caller) {
  (void)caller;
  if (!table) return 0;
  if (fileName && !_cfgFileName) {
    _cfgFileName = _CFGcopy(fileName);
    if (_cfgFileName) OSatExit(_CFGforgetName);
  }
  const char *name = fileName ? fileName : (_cfgFileName ? _cfgFileName : "");

  // Defaults first; an alias row takes the default of the row before it.
  for (ConfigKey *row = table; row->name; row++) {
    if (row != table && row->destination == row[-1].destination) {
      row->defaultValue = row[-1].defaultValue;
      continue;
    }
    if (row->destination) *row->destination = row->defaultValue;
  }

  std::string candidate;
  const char *fromEnv = envName ? OSgetenv(envName) : nullptr;
  if (fromEnv) {
    candidate = fromEnv;
  } else if (_CFGisFile(name)) {
    candidate = name;
  } else {
    // Without HOME the home candidate fails and the fixed places follow.
    const char *home = OSgetenv("HOME");
    if (home) candidate = std::string(home) + "/" + name;
  }
  if (!_CFGisFile(candidate)) candidate = std::string("/usr/zop/data/") + name;
  if (!_CFGisFile(candidate)) candidate = std::string("/usr/local/lib/") + name;
  int read = _CFGisFile(candidate) ? _CFGreadFile(table, candidate.c_str(), 0, "") : -1;
  if (read < 0) {
    ERRreportText(nullptr, 6000, "Can't find config file '%s'", name);
    return 0;
  }
  return read;
}

void CFGprintBanner(const char *product, const char *version, const char *date) {
  if (!product) product = "";
  if (!version) version = "";
  if (date && !*date) date = OSbuildDate();
  if (date)
    OSprintErrorLine("%s %s, %s. %s", product, version, date, RIGHTS);
  else
    OSprintErrorLine("%s %s, %s", product, version, RIGHTS);
  OSprintErrorLine("Issue #%ld", OSissueNumber(0));
  OSprintErrorLine("%s", NOTICE_1);
  OSprintErrorLine("%s", NOTICE_2);
  OSprintErrorLine("%s", "");
}

void CFGprintNotice(const char *directory, const char *name) {
  char path[1024];
  path[0] = 0;
  PATHbuild(path, sizeof path, PATH_NOTICE, directory ? directory : "", name ? name : "");
  if (!path[0] || OSfileKind(path) != 1) return;
  FILE *f = OSfopen(path, "rb");
  if (!f) return;
  // Lines are text, never formats: "%s" in a notice prints as it stands.
  char line[256];
  while (OSreadLine(f, line, sizeof line) >= 0) OSprintErrorLine("%s", line);
  OSprintErrorLine("%s", "");
  OSfclose(f);
}
