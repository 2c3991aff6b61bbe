/*
** util_attr.cpp
** Attribute strings, base-64 identifiers and word extraction.
*/
#include "util_attr.h"

#include <cctype>
#include <cstring>

#include "err.h"
#include "str.h"

#include "util_attr.msg"

namespace {

//----- attribute strings

bool _UTLisBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// One pair of an attribute string, as spans into it.
struct AttrPair {
  const char *name;
  int nameLength;
  const char *value;
  int valueLength;
};

// A scan over one attribute string; reports a pair without "=" once.
struct AttrScan {
  const char *attrs;
  const char *p;
  bool reported;
};

// Reads the next pair; false at the end of the string.
bool _UTLnextPair(AttrScan *scan, AttrPair *pair) {
  const char *p = scan->p;
  while (*p && _UTLisBlank(*p)) p++;
  if (!*p) {
    scan->p = p;
    return false;
  }
  pair->name = p;
  while (*p && !_UTLisBlank(*p) && *p != '=') p++;
  pair->nameLength = static_cast<int>(p - pair->name);
  const char *nameEnd = p;
  while (*p && _UTLisBlank(*p)) p++;
  if (*p == '=') {
    p++;
    while (*p && _UTLisBlank(*p)) p++;
  } else if (!scan->reported) {
    // No "=": the next token becomes the value, as the readers of these
    // strings have always taken it.
    ERRreport<2131>(nullptr, scan->attrs, static_cast<int>(nameEnd - scan->attrs));
    scan->reported = true;
  }
  if (*p == '"' || *p == '\'') {
    char quote = *p++;
    pair->value = p;
    while (*p && *p != quote) p++;
    pair->valueLength = static_cast<int>(p - pair->value);
    if (*p) p++;
  } else {
    pair->value = p;
    while (*p && !_UTLisBlank(*p)) p++;
    pair->valueLength = static_cast<int>(p - pair->value);
  }
  scan->p = p;
  return true;
}

// Copies at most size - 1 characters of a span, translated through map.
void _UTLcopySpan(char *dst, int size, const char *src, int length, const unsigned char *map) {
  int n = length < size - 1 ? length : size - 1;
  for (int i = 0; i < n; i++)
    dst[i] = static_cast<char>(map[static_cast<unsigned char>(src[i])]);
  dst[n] = 0;
}

//----- words

bool _UTLisSpace(unsigned char c) { return (CharClassTable[c] & STR_CLASS_SPACE) != 0; }
bool _UTLisPunct(unsigned char c) { return (CharClassTable[c] & STR_CLASS_PUNCT) != 0; }
bool _UTLisSeparator(unsigned char c) {
  return (CharClassTable[c] & (STR_CLASS_SPACE | STR_CLASS_PUNCT)) != 0;
}
unsigned char _UTLbyte(const char *p) { return static_cast<unsigned char>(*p); }

// Bounded writer into a caller's buffer (null buffers take nothing).
struct Out {
  char *buffer;
  int size;
  int length;
  void put(char c) {
    if (buffer && length < size - 1) buffer[length++] = c;
  }
  void end() {
    if (buffer && size > 0) buffer[length] = 0;
  }
};

struct WordScan {
  const char *position;
};

WordScan _plainScan;
WordScan _punctScan;
WordScan _wideScan;
WordScan _wide2Scan;

// In two-byte text a byte with the high bit set is half of a character,
// which is a word by itself; it is neither space nor punctuation.
bool _UTLsep(unsigned char c, bool wide) { return !(wide && c >= 0x80) && _UTLisSeparator(c); }
bool _UTLspace(unsigned char c, bool wide) { return !(wide && c >= 0x80) && _UTLisSpace(c); }
bool _UTLpunct(unsigned char c, bool wide) { return !(wide && c >= 0x80) && _UTLisPunct(c); }

const char *_UTLwordPunct(WordScan *scan, const char *text, char *word, int wordSize, char *before,
                          char *after, int punctSize, bool wide) {
  bool first = text != nullptr;
  if (text) scan->position = text;
  Out w{word, wordSize, 0};
  Out b{before, punctSize, 0};
  Out a{after, punctSize, 0};
  const char *p = scan->position;
  if (!p) {
    w.end();
    b.end();
    a.end();
    return nullptr;
  }
  while (*p && _UTLspace(_UTLbyte(p), wide)) p++;
  if (first) {
    for (; *p && _UTLsep(_UTLbyte(p), wide); p++)
      if (!_UTLspace(_UTLbyte(p), wide)) b.put(*p);
  } else {
    for (; *p && _UTLpunct(_UTLbyte(p), wide) && !_UTLspace(_UTLbyte(p), wide); p++) b.put(*p);
  }
  b.end();
  if (!*p) {
    scan->position = p;
    w.end();
    a.end();
    return nullptr;
  }
  const char *start = p;
  if (wide && _UTLbyte(p) >= 0x80) {
    w.put(*p++);
    if (*p) w.put(*p++);
  } else {
    for (; *p && !_UTLsep(_UTLbyte(p), wide) && !(wide && _UTLbyte(p) >= 0x80); p++) w.put(*p);
  }
  w.end();
  // The run after the word; when it holds a space and a word follows, the
  // punctuation behind its last space belongs to that word.
  const char *runEnd = p;
  const char *lastSpace = nullptr;
  for (; *runEnd && _UTLsep(_UTLbyte(runEnd), wide); runEnd++)
    if (_UTLspace(_UTLbyte(runEnd), wide)) lastSpace = runEnd;
  const char *stop = (lastSpace && *runEnd) ? lastSpace + 1 : runEnd;
  for (; p < stop; p++)
    if (!_UTLspace(_UTLbyte(p), wide)) a.put(*p);
  a.end();
  scan->position = stop;
  return start;
}

}  // namespace

char *UTLgetAttr(const char *attrs, const char *name, char *buffer, int size,
                 const unsigned char *map) {
  if (!attrs || !buffer || size < 1) return nullptr;
  buffer[0] = 0;
  if (!name) return nullptr;
  if (!map) map = STRidentityMap;
  int length = static_cast<int>(std::strlen(name));
  AttrScan scan{attrs, attrs, false};
  AttrPair pair;
  while (_UTLnextPair(&scan, &pair)) {
    // The pair's name must be the wanted name through the map and end right
    // after it at a blank or "="; a name that ends the string does not match.
    if (pair.nameLength != length) continue;
    char endChar = pair.name[length];
    if (endChar != '=' && !_UTLisBlank(endChar)) continue;
    bool same = true;
    for (int i = 0; i < length && same; i++)
      same = map[static_cast<unsigned char>(pair.name[i])] == map[static_cast<unsigned char>(name[i])];
    if (!same) continue;
    _UTLcopySpan(buffer, size, pair.value, pair.valueLength, STRidentityMap);
    return buffer;
  }
  return nullptr;
}

char *UTLgetAttrAt(const char *attrs, int i, char *nameBuffer, char *valueBuffer, int size,
                   const unsigned char *map) {
  if (!attrs || !nameBuffer || !valueBuffer || size < 1 || i < 1) return nullptr;
  if (!map) map = STRidentityMap;
  AttrScan scan{attrs, attrs, false};
  AttrPair pair;
  for (int n = 1; _UTLnextPair(&scan, &pair); n++) {
    if (n != i) continue;
    _UTLcopySpan(nameBuffer, size, pair.name, pair.nameLength, map);
    _UTLcopySpan(valueBuffer, size, pair.value, pair.valueLength, STRidentityMap);
    return nameBuffer;
  }
  return nullptr;
}

int UTLcountAttrs(const char *attrs) {
  if (!attrs) return 0;
  AttrScan scan{attrs, attrs, false};
  AttrPair pair;
  int n = 0;
  while (_UTLnextPair(&scan, &pair)) n++;
  return n;
}

namespace {
const char _idAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.";
}

const char *UTLencodeId(unsigned long number) {
  // 64 bits take at most 11 digits of 6 bits.
  static char text[16];
  char digits[16];
  int n = 0;
  for (; number; number >>= 6) digits[n++] = _idAlphabet[number & 63];
  for (int i = 0; i < n; i++) text[i] = digits[n - 1 - i];
  text[n] = 0;
  return text;
}

unsigned long UTLdecodeId(const char *text) {
  if (!text) return 0;
  unsigned long value = 0;
  for (; *text; text++) {
    const char *digit = std::strchr(_idAlphabet, *text);
    value = (value << 6) | (digit ? static_cast<unsigned long>(digit - _idAlphabet) : 0);
  }
  return value;
}

const char *UTLnextWord(const char *text, char *buffer, int size) {
  if (text) _plainScan.position = text;
  const char *p = _plainScan.position;
  if (!p) return nullptr;
  while (*p && _UTLisSeparator(_UTLbyte(p))) p++;
  if (!*p) {
    _plainScan.position = p;
    return nullptr;
  }
  const char *start = p;
  Out w{buffer, size, 0};
  for (; *p && !_UTLisSeparator(_UTLbyte(p)); p++) w.put(*p);
  w.end();
  _plainScan.position = p;
  return start;
}

const char *UTLnextWordPunct(const char *text, char *word, int wordSize, char *before, char *after,
                             int punctSize) {
  return _UTLwordPunct(&_punctScan, text, word, wordSize, before, after, punctSize, false);
}

const char *UTLnextWordPunctWide(const char *text, char *word, int wordSize, char *before,
                                 char *after, int punctSize) {
  return _UTLwordPunct(&_wideScan, text, word, wordSize, before, after, punctSize, true);
}

const char *UTLnextWordPunctWide2(const char *text, char *word, int wordSize, char *before,
                                  char *after, int punctSize) {
  return _UTLwordPunct(&_wide2Scan, text, word, wordSize, before, after, punctSize, true);
}

int UTLcountWords(const char *text) {
  if (!text) return 0;
  int n = 0;
  bool inWord = false;
  for (const char *p = text; *p; p++) {
    bool sep = _UTLisSeparator(_UTLbyte(p));
    if (!sep && !inWord) n++;
    inWord = !sep;
  }
  return n;
}
