/*
** str_map.cpp
** Built-in character tables, mapped compares and the string utilities.
*/
#include "str.h"

#include <cctype>
#include <cstring>

#include "os.h"

namespace {

// Holds the 256-byte identity, upper, lower and class tables and the string routines that work
// through such tables. A map gives each byte its replacement, while a class table holds a set of
// class bits per byte. Substring searches all end in one routine, character-set searches in
// another and the tokenisers in a third that remembers its position between calls. The shared
// tables are writable, so a change made by the locale setup or a table loader affects each later
// call that uses them. Output buffers come from the caller, who must size them; only the
// duplicating functions allocate.
typedef unsigned char Byte;

// The built-in ISO 8859-1 tables are constant-initialised, so they hold their
// content before any constructor of any other module runs: case-insensitive
// compares work from the very first instruction.
struct _Table {
  Byte b[256];
};

constexpr _Table _identityContent() {
  _Table t{};
  for (int i = 0; i < 256; ++i) t.b[i] = static_cast<Byte>(i);
  return t;
}

constexpr _Table _upperContent() {
  _Table t = _identityContent();
  for (int c = 'a'; c <= 'z'; ++c) t.b[c] = static_cast<Byte>(c - 'a' + 'A');
  // Latin-1 pairs lie 0x20 apart, so 0xE9 becomes 0xC9. 0xF7 is the division sign, and 0xFF has no
  // capital in this set, so both keep their identity entry.
  for (int c = 0xE0; c <= 0xFE; ++c)
    if (c != 0xF7) t.b[c] = static_cast<Byte>(c - 0x20);
  return t;
}

constexpr _Table _lowerContent() {
  _Table t = _identityContent();
  for (int c = 'A'; c <= 'Z'; ++c) t.b[c] = static_cast<Byte>(c - 'A' + 'a');
  for (int c = 0xC0; c <= 0xDE; ++c)
    if (c != 0xD7) t.b[c] = static_cast<Byte>(c + 0x20);
  return t;
}

// The ranges cover all 256 bytes without overlapping. This matters because each line assigns
// instead of adding bits: a byte in two classes, such as tab, must get both in one assignment.
constexpr _Table _classContent() {
  _Table t{};
  for (int c = 0x00; c <= 0x08; ++c) t.b[c] = STR_CLASS_CONTROL;
  for (int c = 0x09; c <= 0x0D; ++c) t.b[c] = STR_CLASS_CONTROL | STR_CLASS_SPACE;
  for (int c = 0x0E; c <= 0x1F; ++c) t.b[c] = STR_CLASS_CONTROL;
  t.b[0x7F] = STR_CLASS_CONTROL;
  for (int c = 0x80; c <= 0x9F; ++c) t.b[c] = STR_CLASS_CONTROL;
  t.b[0x20] = STR_CLASS_SPACE;
  for (int c = 0x21; c <= 0x2F; ++c) t.b[c] = STR_CLASS_PUNCT;
  for (int c = 0x3A; c <= 0x40; ++c) t.b[c] = STR_CLASS_PUNCT;
  for (int c = 0x5B; c <= 0x60; ++c) t.b[c] = STR_CLASS_PUNCT;
  for (int c = 0x7B; c <= 0x7E; ++c) t.b[c] = STR_CLASS_PUNCT;
  for (int c = 0xA1; c <= 0xBF; ++c) t.b[c] = STR_CLASS_PUNCT;
  t.b[0xD7] = STR_CLASS_PUNCT;
  t.b[0xF7] = STR_CLASS_PUNCT;
  for (int c = '0'; c <= '9'; ++c) t.b[c] = STR_CLASS_DIGIT;
  for (int c = 'A'; c <= 'Z'; ++c) t.b[c] = STR_CLASS_UPPER;
  for (int c = 0xC0; c <= 0xDF; ++c)
    if (c != 0xD7) t.b[c] = STR_CLASS_UPPER;
  for (int c = 'a'; c <= 'z'; ++c) t.b[c] = STR_CLASS_LOWER;
  for (int c = 0xE0; c <= 0xFF; ++c)
    if (c != 0xF7) t.b[c] = STR_CLASS_LOWER;
  t.b[0xA0] = STR_CLASS_SPACE | STR_CLASS_NOBREAK;
  return t;
}

// constinit makes the compiler reject an initialiser that is not constant, yet leaves the tables
// writable for later changes.
constinit _Table _identity = _identityContent();
constinit _Table _upper = _upperContent();
constinit _Table _lower = _lowerContent();
constinit _Table _classes = _classContent();

// Plain char may be signed: without this cast byte 0xE9 would index a table at -23.
inline Byte _u(char c) { return static_cast<Byte>(c); }

// Difference of two mapped bytes taken as signed characters: 0xE9 sorts
// below 'a' on purpose, as every caller's sort order has always had it.
inline int _signedDiff(Byte a, Byte b) {
  // For 0xE9 against 'a' this gives -23 - 97 = -120.
  return static_cast<int>(static_cast<signed char>(a)) - static_cast<int>(static_cast<signed char>(b));
}

const char *const _blanks = " \t\r\n\f\v";

inline bool _inSet(const char *set, char c) {
  // The terminator is never a member and a null set has none, so a search for characters outside a
  // null set stops at the first character.
  if (!set || c == '\0') return false;
  for (; *set; ++set)
    if (*set == c) return true;
  return false;
}

// Is the occurrence [p, p + len) of s bounded by the ends of s or delimiters?
bool _isWordAt(const char *s, const char *p, size_t len, const char *delimiters) {
  // Null selects white space, whereas an empty string means no delimiters at all, so only the ends
  // of s then bound a word.
  const char *delims = delimiters ? delimiters : _blanks;
  if (p > s && !_inSet(delims, p[-1])) return false;
  return p[len] == '\0' || _inSet(delims, p[len]);
}

bool _matchMapped(const Byte *map, const char *p, const char *sub, size_t len) {
  for (size_t k = 0; k < len; ++k)
    if (map[_u(p[k])] != map[_u(sub[k])]) return false;
  return true;
}

bool _matchPlain(const char *p, const char *sub, size_t len) { return std::memcmp(p, sub, len) == 0; }

// One search routine for the eight find operations: first or last
// occurrence, through a map or plainly, optionally whole words only.
char *_search(const Byte *map, const char *s, const char *sub, bool last, bool word,
              const char *delimiters) {
  // An empty pattern finds nothing, unlike strstr, which would return s.
  if (!s || !sub || !*s || !*sub) return nullptr;
  size_t n = std::strlen(s), len = std::strlen(sub);
  // Keeps n - len below from wrapping around, as both are unsigned.
  if (len > n) return nullptr;
  auto matches = [&](size_t i) {
    const char *p = s + i;
    if (!(map ? _matchMapped(map, p, sub, len) : _matchPlain(p, sub, len))) return false;
    // A match that is not a whole word only rejects this position and the search goes on: "cat" in
    // "concat cat" is refused at 3 and found at 7.
    return !word || _isWordAt(s, p, len, delimiters);
  };
  if (last) {
    // Testing before the decrement lets the unsigned index reach 0 and stop there; with n = 5 and
    // len = 2 it visits 3, 2, 1, 0.
    for (size_t i = n - len + 1; i-- > 0;)
      if (matches(i)) return const_cast<char *>(s + i);
  } else {
    for (size_t i = 0; i + len <= n; ++i)
      if (matches(i)) return const_cast<char *>(s + i);
  }
  return nullptr;
}

char *_findAny(const char *s, const char *set, bool in, bool last) {
  if (!s) return nullptr;
  const char *found = nullptr;
  // The last match is found by walking forward and keeping the latest hit, so one loop serves both
  // directions.
  for (const char *p = s; *p; ++p) {
    if (_inSet(set, *p) == in) {
      if (!last) return const_cast<char *>(p);
      found = p;
    }
  }
  return const_cast<char *>(found);
}

// The strtok-like scanners: each keeps its own position (process-wide, one
// scan at a time per scanner, as strtok does).
template <class InRun> char *_scan(char *&saved, char *s, InRun inRun) {
  // A non-null s starts a new scan; null goes on from the saved position.
  if (s) saved = s;
  char *p = saved;
  if (!p) return nullptr;
  while (*p && !inRun(*p)) ++p;
  if (!*p) {
    // Once no token is left, further calls with null keep returning null until a new string is
    // given.
    saved = nullptr;
    return nullptr;
  }
  char *start = p;
  while (*p && inRun(*p)) ++p;
  if (*p) {
    *p = '\0';
    // The character after the token has been overwritten by the terminator, so the scan resumes
    // behind it. The scanned string must therefore be writable and outlive the scan.
    saved = p + 1;
  } else {
    // The token ended with the string: the position rests on the terminator, and the next call
    // finds nothing.
    saved = p;
  }
  return start;
}

// Separate positions let the three scanners be interleaved, but starting a second scan with the
// same one loses the first.
char *_tokenAnySaved = nullptr;
char *_tokenInClassSaved = nullptr;
char *_tokenNotInClassSaved = nullptr;

}  // namespace

unsigned char *const STRidentityMap = _identity.b;
unsigned char *const STRupperMap = _upper.b;
unsigned char *const STRlowerMap = _lower.b;
unsigned char *const CharClassTable = _classes.b;

void STRinitFromLocale(void) {
  // Only these four bits are recomputed from the current C locale; the others, such as digit and
  // control, survive from the table's earlier content. Both case maps are overwritten completely.
  const int rebuilt = STR_CLASS_UPPER | STR_CLASS_LOWER | STR_CLASS_PUNCT | STR_CLASS_SPACE;
  for (int c = 0; c < 256; ++c) {
    int bits = CharClassTable[c] & ~rebuilt;
    if (isupper(c)) bits |= STR_CLASS_UPPER;
    if (islower(c)) bits |= STR_CLASS_LOWER;
    if (ispunct(c)) bits |= STR_CLASS_PUNCT;
    if (isspace(c)) bits |= STR_CLASS_SPACE;
    CharClassTable[c] = static_cast<Byte>(bits);
    STRupperMap[c] = static_cast<Byte>(toupper(c));
    STRlowerMap[c] = static_cast<Byte>(tolower(c));
  }
}

//----- mapped comparison and copying

int STRcompareMapped(const unsigned char *map, const char *a, const char *b) {
  for (; *a && *b; ++a, ++b) {
    Byte x = map[_u(*a)], y = map[_u(*b)];
    if (x != y) return _signedDiff(x, y);
  }
  // When one string is a prefix of the other the longer one is greater: "abc" against "ab" gives
  // 1.
  if (*a) return 1;
  if (*b) return -1;
  return 0;
}

int STRncompareMapped(const unsigned char *map, const char *a, const char *b, int n) {
  for (; n > 0; --n, ++a, ++b) {
    if (!*a || !*b) {
      if (*a) return 1;
      if (*b) return -1;
      return 0;
    }
    Byte x = map[_u(*a)], y = map[_u(*b)];
    if (x != y) return _signedDiff(x, y);
  }
  return 0;
}

// Lines the strings up at their ends and compares only the length of the shorter, so "file.TXT"
// equals ".txt" under the lower map. An empty string equals any other.
int STRcompareTailMapped(const unsigned char *map, const char *a, const char *b) {
  size_t la = std::strlen(a), lb = std::strlen(b);
  if (la >= lb) return STRcompareMapped(map, a + (la - lb), b);
  return STRcompareMapped(map, a, b + (lb - la));
}

char *STRtranslate(const unsigned char *map, char *s) {
  // The end is tested on the original byte before it is mapped. A map that sends a byte to 0
  // therefore cuts the string for later readers, though the loop still runs to the old end.
  for (char *p = s; *p; ++p) *p = static_cast<char>(map[_u(*p)]);
  return s;
}

char *STRtranslateN(const unsigned char *map, char *s, int n) {
  char *p = s;
  for (; n > 0 && *p; --n, ++p) *p = static_cast<char>(map[_u(*p)]);
  return s;
}

char *STRcopyMapped(const unsigned char *map, char *dst, const char *src) {
  char *d = dst;
  while (*src) *d++ = static_cast<char>(map[_u(*src++)]);
  *d = '\0';
  return dst;
}

char *STRcopyMappedN(const unsigned char *map, char *dst, const char *src, int n) {
  char *d = dst;
  for (; n > 0 && *src; --n) *d++ = static_cast<char>(map[_u(*src++)]);
  // The terminator is written only if the count was not used up: copying "abcd" with n = 3 stores
  // three bytes and no zero. Unlike strncpy it does not pad.
  if (n > 0) *d = '\0';
  return dst;
}

char *STRcatMapped(const unsigned char *map, char *dst, const char *src) {
  STRcopyMapped(map, dst + std::strlen(dst), src);
  return dst;
}

// Here the result always gets its terminator, so dst needs up to n + 1 bytes from its present end.
char *STRcatMappedN(const unsigned char *map, char *dst, const char *src, int n) {
  char *d = dst + std::strlen(dst);
  for (; n > 0 && *src; --n) *d++ = static_cast<char>(map[_u(*src++)]);
  *d = '\0';
  return dst;
}

// A null map asks for a plain copy. The result comes from OSmalloc and belongs to the caller; null
// means a null s or no memory.
char *STRdupMapped(const unsigned char *map, const char *s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s);
  char *copy = static_cast<char *>(OSmalloc(n + 1));
  if (!copy) return nullptr;
  if (map)
    STRcopyMapped(map, copy, s);
  else
    std::memcpy(copy, s, n + 1);
  return copy;
}

char *STRfindMapped(const unsigned char *map, const char *s, const char *sub) {
  return _search(map, s, sub, false, false, nullptr);
}

char *STRfindMappedLast(const unsigned char *map, const char *s, const char *sub) {
  return _search(map, s, sub, true, false, nullptr);
}

char *STRfindWordMapped(const unsigned char *map, const char *s, const char *word,
                        const char *delimiters) {
  return _search(map, s, word, false, true, delimiters);
}

char *STRfindWordMappedLast(const unsigned char *map, const char *s, const char *word,
                            const char *delimiters) {
  return _search(map, s, word, true, true, delimiters);
}

char *STRfindCharMapped(const unsigned char *map, const char *s, int c) {
  if (!s) return nullptr;
  // c is cut to a byte and mapped as the text is, so either case matches under a case map. The
  // loop ends before the terminator, which thus cannot be found, unlike with strchr.
  Byte want = map[static_cast<Byte>(c)];
  for (const char *p = s; *p; ++p)
    if (map[_u(*p)] == want) return const_cast<char *>(p);
  return nullptr;
}

char *STRfindCharMappedLast(const unsigned char *map, const char *s, int c) {
  if (!s) return nullptr;
  Byte want = map[static_cast<Byte>(c)];
  const char *found = nullptr;
  for (const char *p = s; *p; ++p)
    if (map[_u(*p)] == want) found = p;
  return const_cast<char *>(found);
}

//----- plain string utilities

char *STRfindAny(const char *s, const char *set) { return _findAny(s, set, true, false); }
char *STRfindNotAny(const char *s, const char *set) { return _findAny(s, set, false, false); }
char *STRfindAnyLast(const char *s, const char *set) { return _findAny(s, set, true, true); }
// With a set of blanks this finds the last character to keep when trimming the end of a string.
char *STRfindNotAnyLast(const char *s, const char *set) { return _findAny(s, set, false, true); }

char *STRfind(const char *s, const char *sub) { return _search(nullptr, s, sub, false, false, nullptr); }
char *STRfindLast(const char *s, const char *sub) {
  return _search(nullptr, s, sub, true, false, nullptr);
}

char *STRfindWord(const char *s, const char *word, const char *delimiters) {
  return _search(nullptr, s, word, false, true, delimiters);
}

char *STRfindWordLast(const char *s, const char *word, const char *delimiters) {
  return _search(nullptr, s, word, true, true, delimiters);
}

char *STRdup(const char *s) { return STRdupMapped(nullptr, s); }

char *STRreverse(char *s) {
  if (!s) return s;
  size_t n = std::strlen(s);
  // j is one past the character to swap, so an empty string needs no special case. Bytes are
  // reversed, not characters, which would turn two-byte characters around.
  for (size_t i = 0, j = n; i + 1 < j; ++i, --j) {
    char t = s[i];
    s[i] = s[j - 1];
    s[j - 1] = t;
  }
  return s;
}

char *STRreplace(char *dst, const char *src, const char *replacement, const char *pattern,
                 int from, int to) {
  if (!dst) return dst;
  if (!src) {
    *dst = '\0';
    return dst;
  }
  size_t plen = pattern ? std::strlen(pattern) : 0;
  size_t rlen = replacement ? std::strlen(replacement) : 0;
  char *d = dst;
  // Without a pattern there is nothing to count, and src is copied whole; memmove allows the two
  // to overlap here.
  if (plen == 0) {
    std::memmove(d, src, std::strlen(src) + 1);
    return dst;
  }
  int number = 0;
  const char *p = src;
  while (*p) {
    if (std::strncmp(p, pattern, plen) == 0) {
      ++number;
      // Occurrences are numbered from 1 and kept ones count too; a negative to means no upper
      // limit. Replacing "a" by "b" in "a-a-a" with from = 2 and to = 2 gives "a-b-a".
      bool replace = number >= from && (to < 0 || number <= to);
      if (replace) {
        std::memcpy(d, replacement, rlen);
        d += rlen;
      } else {
        std::memcpy(d, p, plen);
        d += plen;
      }
      // Skipping the whole match means occurrences never overlap: "aa" is counted once in "aaa".
      p += plen;
    } else {
      *d++ = *p++;
    }
  }
  *d = '\0';
  return dst;
}

int STRsplit(const char *src, char **fields, int count, int fieldSize, const char *delimiters,
             int skipEmpty) {
  if (!src || !fields || count <= 0 || fieldSize < 1) return 0;
  int stored = 0;
  const char *start = src;
  for (const char *p = src;; ++p) {
    // The terminator falls through like a delimiter, which closes the last field before the loop
    // ends.
    if (*p && !_inSet(delimiters, *p)) continue;
    size_t len = static_cast<size_t>(p - start);
    // "a,,b" yields three fields, the middle one empty, or two with skipEmpty. An empty src yields
    // one empty field unless skipEmpty is set.
    if (len > 0 || !skipEmpty) {
      // A field that is too long is cut to fieldSize - 1 characters to leave room for its
      // terminator.
      size_t keep = len < static_cast<size_t>(fieldSize - 1) ? len : static_cast<size_t>(fieldSize - 1);
      std::memcpy(fields[stored], start, keep);
      fields[stored][keep] = '\0';
      // Once count fields are stored the rest of src is dropped, not joined to the last field.
      if (++stored == count) break;
    }
    if (!*p) break;
    start = p + 1;
  }
  return stored;
}

// Tokens are runs of characters from set; strtok, by contrast, takes the characters that separate
// them.
char *STRtokenAny(char *s, const char *set) {
  return _scan(_tokenAnySaved, s, [set](char c) { return _inSet(set, c); });
}

char *STRappendChar(char *s, int c) {
  size_t n = std::strlen(s);
  s[n] = static_cast<char>(c);
  s[n + 1] = '\0';
  return s;
}

char *STRprependChar(char *s, int c) {
  // The length plus one moves the terminator along; s must have one spare byte.
  std::memmove(s + 1, s, std::strlen(s) + 1);
  s[0] = static_cast<char>(c);
  return s;
}

char *STRprepend(char *s, const char *prefix) {
  return STRprependN(s, prefix, prefix ? static_cast<int>(std::strlen(prefix)) : 0);
}

char *STRprependN(char *s, const char *prefix, int n) {
  if (!prefix || n <= 0) return s;
  size_t plen = std::strlen(prefix);
  // n is only an upper limit, so a shorter prefix is inserted whole.
  if (static_cast<size_t>(n) < plen) plen = static_cast<size_t>(n);
  // The old text must move before the prefix is written over its start. prefix must not point into
  // s, since this move would shift it first.
  std::memmove(s + plen, s, std::strlen(s) + 1);
  std::memcpy(s, prefix, plen);
  return s;
}

//----- class tables

void STRclearClass(unsigned char *table, int bits) {
  for (int c = 0; c < 256; ++c) table[c] = static_cast<Byte>(table[c] & ~bits);
}

static inline void _setBit(unsigned char *table, int c, int bit, bool on) {
  table[c] = static_cast<Byte>(on ? (table[c] | bit) : (table[c] & ~bit));
}

// Writes the bit for all 256 bytes, clearing it where from has none of the mask bits, so earlier
// members do not stay. table and from may be the same, as each entry depends only on its own
// index.
void STRsetClassFrom(unsigned char *table, int bit, const unsigned char *from, int mask) {
  for (int c = 0; c < 256; ++c) _setBit(table, c, bit, (from[c] & mask) != 0);
}

void STRsetClassUnion(unsigned char *table, int bit, const unsigned char *a, int maskA,
                      const unsigned char *b, int maskB) {
  for (int c = 0; c < 256; ++c) _setBit(table, c, bit, (a[c] & maskA) || (b[c] & maskB));
}

void STRsetClassIntersection(unsigned char *table, int bit, const unsigned char *a, int maskA,
                             const unsigned char *b, int maskB) {
  // Each mask is met by any one of its bits, so upper and lower together in maskA mean any letter.
  for (int c = 0; c < 256; ++c) _setBit(table, c, bit, (a[c] & maskA) && (b[c] & maskB));
}

void STRsetClassComplement(unsigned char *table, int bit, const unsigned char *a, int maskA) {
  for (int c = 0; c < 256; ++c) _setBit(table, c, bit, (a[c] & maskA) == 0);
}

void STRaddClassChars(unsigned char *table, int bit, const char *chars) {
  if (!chars) return;
  for (; *chars; ++chars) _setBit(table, _u(*chars), bit, true);
}

void STRaddClassChar(unsigned char *table, int bit, int c) {
  _setBit(table, static_cast<Byte>(c), bit, true);
}

// mask names the bits to keep, so removing a class from these characters takes the inverse of its
// bit.
void STRandClassChars(unsigned char *table, int mask, const char *chars) {
  if (!chars) return;
  for (; *chars; ++chars) table[_u(*chars)] = static_cast<Byte>(table[_u(*chars)] & mask);
}

void STRremoveClassChar(unsigned char *table, int bit, int c) {
  _setBit(table, static_cast<Byte>(c), bit, false);
}

void STRcopyTable(unsigned char *dst, const unsigned char *src) { std::memmove(dst, src, 256); }

void STRbuildMap(unsigned char *map, const char *from, const char *to) {
  STRcopyTable(map, STRidentityMap);
  if (!from || !to) return;
  // Pairs end with the shorter string, and a later duplicate in from wins: "aba" to "xyz" sends
  // 'a' to 'z' and 'b' to 'y'.
  for (; *from && *to; ++from, ++to) map[_u(*from)] = _u(*to);
}

int STRclassChars(const unsigned char *table, int bits, char *out) {
  int n = 0;
  // Byte 0 is left out because it would end the result. With 255 possible members and the
  // terminator, out can need 256 bytes.
  for (int c = 1; c < 256; ++c)
    if (table[c] & bits) out[n++] = static_cast<char>(c);
  out[n] = '\0';
  return n;
}

char *STRtokenInClass(char *s, const unsigned char *table, int bits) {
  return _scan(_tokenInClassSaved, s, [table, bits](char c) { return (table[_u(c)] & bits) != 0; });
}

char *STRtokenNotInClass(char *s, const unsigned char *table, int bits) {
  return _scan(_tokenNotInClassSaved, s,
               [table, bits](char c) { return (table[_u(c)] & bits) == 0; });
}

// An entry that maps to itself counts as unset and is filled from src; a real mapping in dst wins
// over src.
void STRmergeMaps(unsigned char *dst, const unsigned char *src) {
  for (int c = 0; c < 256; ++c)
    if (dst[c] == c) dst[c] = src[c];
}

void STRreconcileMaps(unsigned char *a, unsigned char *b) {
  for (int c = 0; c < 256; ++c) {
    // Whichever map leaves c alone takes the other's entry. Where both change c, each keeps its
    // own, so the maps may still differ there.
    if (a[c] == c)
      a[c] = b[c];
    else if (b[c] == c)
      b[c] = a[c];
  }
}

void STRshuffleMap(unsigned char *map) {
  STRcopyTable(map, STRidentityMap);
  for (int round = 0; round < 2; ++round) {
    // Starting from the identity and only swapping entries keeps every value present exactly once,
    // so the result can be inverted.
    for (int i = 255; i > 0; --i) {
      // Picks from 0 to i, which relies on OSrand giving no negative number; a negative remainder
      // would index before the table.
      int j = OSrand() % (i + 1);
      Byte t = map[i];
      map[i] = map[j];
      map[j] = t;
    }
  }
}
