/*
** str_jis.cpp
** Japanese code conversion between Shift-JIS, JIS, EUC and the internal code.
*/
#include <cstring>

#include "err.h"
#include "os.h"
#include "str.h"

namespace {

// Converts text between byte code sets through a 16-bit internal code in which zero means no
// character. Sets 1 to 7 put their own number in the high byte; two-byte characters become a row
// and a column, each counted from 33. The string functions repeat the one-character functions
// until the end or the first character that fails. Converting a whole string decodes it into a
// temporary array and encodes that again.
enum { _SJIS = 8, _JIS = 9, _EUC = 10, _TWOBYTE = 13 };

// Internal code of the 0-based character index over the 94 x 94 square.
inline unsigned _fromIndex(int idx) {
  return static_cast<unsigned>(((idx / 94) + 33) << 8 | ((idx % 94) + 33));
}

// Each lead byte covers two rows of 94: 31 leads up to 159 and 20 from 224 make 102 rows, so high
// bytes of the internal code run from 33 to 134.
inline bool _sjisLead(unsigned b) { return (b >= 129 && b <= 159) || (b >= 224 && b <= 243); }
inline bool _eucByte(unsigned b) { return b >= 161 && b <= 254; }

int _localeSet = -1;

}  // namespace

int STRisLeadByte(int set, int byte) {
  unsigned b = static_cast<unsigned char>(byte);
  if (set == _SJIS) return _sjisLead(b) ? 1 : 0;
  if (set == _EUC) return (b >= 161 && b <= 244) ? 1 : 0;
  return 0;
}

unsigned STRtoInternal(int set, unsigned code) {
  if (code > 0xFFFF) return 0;
  unsigned high = code >> 8, low = code & 0xFF;
  if (set >= 1 && set <= 7) return high ? 0 : (static_cast<unsigned>(set) << 8 | code);
  if (set == _SJIS) {
    // ASCII shares page 1 with set 1, while 0x5C and the bytes from 128 go to page 0x20: 0x5C
    // becomes 0x205C and stays distinct from 0x15C.
    if (!high) return (code < 128 && code != 0x5C) ? (0x100 | code) : (0x2000 | code);
    // Trail bytes run 0x40-0x7E and 0x80-0xFC; anything else would index
    // outside the lead byte's two rows (or below the square).
    if (!_sjisLead(high) || low < 0x40 || low == 0x7F || low > 0xFC) return 0;
    // Taking one off from 0x80 on closes the trail gap at 0x7F, and lead 224 follows directly on
    // 159. Bytes 0x88 0x9F give 7 * 188 + 158 - 64 = 1410, row 15 and column 0, hence 0x3021.
    int idx = static_cast<int>(high - (high < 224 ? 129 : 193)) * 188 +
              static_cast<int>(low >= 128 ? low - 1 : low) - 64;
    return _fromIndex(idx);
  }
  if (set == _JIS) {
    if (high == 27 || low == 27) return 0;
    if (high < 33 || high > 134 || low < 33 || low > 126) return 0;
    return _fromIndex(static_cast<int>(high - 33) * 94 + static_cast<int>(low - 33));
  }
  if (set == _EUC) {
    if (!high) return code < 128 ? (0x100 | code) : 0;
    if (high < 161 || high > 244 || !_eucByte(low)) return 0;
    return _fromIndex(static_cast<int>(high - 161) * 94 + static_cast<int>(low - 161));
  }
  return 0;
}

unsigned STRfromInternal(int set, unsigned internal) {
  if (internal > 0xFFFF) return 0;
  unsigned high = internal >> 8, low = internal & 0xFF;
  // Below 128 the low byte fits every set; from 128 on it counts only in the set it came from, so
  // 0x1E9 gives 0xE9 in set 1 and 0 in Shift-JIS.
  if (internal >= 256 && high < 8 && (low < 128 || high == static_cast<unsigned>(set))) return low;
  if (high == 0x20) return low;
  if (high < 33 || high > 134 || low < 33 || low > 126) return 0;
  int idx = static_cast<int>(high - 33) * 94 + static_cast<int>(low - 33);
  switch (set) {
    case _SJIS: {
      // Undoes the index sum: 1410 is row 7 and column 94 + 64 = 158, moved to 159 to pass over
      // 0x7F; the lead is 7 + 129 = 136, giving 0x889F.
      int row = idx / 188, column = idx % 188 + 64;
      if (column >= 127) ++column;
      int lead = row + (row < 31 ? 129 : 193);
      return static_cast<unsigned>(lead << 8 | column);
    }
    case _JIS:
      return _fromIndex(idx);
    case _EUC: {
      // Rows past 0x7E (the Shift-JIS user area, leads 240-243) would need a
      // lead byte above 255: they have no EUC code.
      int lead = idx / 94 + 161;
      if (lead > 0xFF) return 0;
      return static_cast<unsigned>(lead << 8 | ((idx % 94) + 161));
    }
    default:
      return 0;
  }
}

const char *STRdecodeChar(const char *p, int set, unsigned short *code) {
  const unsigned char *q = reinterpret_cast<const unsigned char *>(p);
  if (!q || !*q) {
    *code = 0;
    return p;
  }
  unsigned c = *q++;
  if (STRisLeadByte(set, static_cast<int>(c))) {
    // A lead byte at the very end has no trail: it yields no character and
    // leaves the terminator where it is.
    if (!*q) {
      *code = 0;
      return reinterpret_cast<const char *>(q);
    }
    c = c << 8 | *q++;
  }
  *code = static_cast<unsigned short>(STRtoInternal(set, c));
  return reinterpret_cast<const char *>(q);
}

// out needs room for one code per byte plus the closing zero. An undecodable character ends the
// result early and the rest is dropped.
int STRdecodeString(const char *bytes, int set, unsigned short *out) {
  int n = 0;
  const char *p = bytes;
  while (p && *p) {
    unsigned short code;
    p = STRdecodeChar(p, set, &code);
    if (!code) break;
    out[n++] = code;
  }
  out[n] = 0;
  return n;
}

// Writes up to two bytes and adds no terminator on success; only a failure sets out[0] to zero.
int STRencodeChar(unsigned code, char *out, int set) {
  unsigned r = STRfromInternal(set, code);
  if (!r) {
    out[0] = '\0';
    return 0;
  }
  if (r > 0xFF) {
    out[0] = static_cast<char>(r >> 8);
    out[1] = static_cast<char>(r & 0xFF);
    return 2;
  }
  out[0] = static_cast<char>(r);
  return 1;
}

int STRencodeString(const unsigned short *codes, char *out, int set) {
  int n = 0;
  for (; codes && *codes; ++codes) {
    int len = STRencodeChar(*codes, out + n, set);
    if (!len) break;
    n += len;
  }
  out[n] = '\0';
  return n;
}

int STRdecodeStringSingle(const char *bytes, unsigned short *out) { return STRdecodeString(bytes, 1, out); }
int STRencodeStringSingle(const unsigned short *codes, char *out) { return STRencodeString(codes, out, 1); }
const char *STRdecodeCharSingle(const char *p, unsigned short *code) { return STRdecodeChar(p, 1, code); }
int STRencodeCharSingle(unsigned code, char *out) { return STRencodeChar(code, out, 1); }

char *STRconvertCodeSet(const char *src, int srcSet, char *dst, int dstSet) {
  // With equal sets nothing is copied and dst stays untouched, so callers must use the returned
  // pointer.
  if (srcSet == dstSet) return const_cast<char *>(src);
  if (!src) {
    dst[0] = '\0';
    return dst;
  }
  size_t len = std::strlen(src);
  // 2 x length + 2 bytes: one internal code per source byte and the end.
  unsigned short *work = static_cast<unsigned short *>(OSmalloc(2 * len + 2));
  if (!work) {
    ERRreport<6006>(nullptr, "code set conversion");
    dst[0] = '\0';
    return dst;
  }
  STRdecodeString(src, srcSet, work);
  // No character grows in conversion, so dst needs at most strlen(src) + 1 bytes.
  STRencodeString(work, dst, dstSet);
  OSfree(work);
  return dst;
}

static int _localeCodeSet() {
  if (_localeSet < 0) _localeSet = OSlocaleCodeSet();
  return _localeSet;
}

char *STRconvertToLocale(const char *src, int srcSet, char *dst) {
  return STRconvertCodeSet(src, srcSet, dst, _localeCodeSet());
}

int STRencodeToLocale(const unsigned short *codes, char *out) {
  return STRencodeString(codes, out, _localeCodeSet());
}

int STRcharBytes(int set, const char *p) {
  const unsigned char *q = reinterpret_cast<const unsigned char *>(p);
  if (set >= 1 && set <= 7) return 1;
  bool two;
  if (set == _SJIS)
    two = _sjisLead(q[0]);
  else if (set == _EUC)
    two = q[0] >= 161 && q[0] <= 244;
  else if (set == _JIS || set == _TWOBYTE)
    two = true;
  else
    return 0;
  // The second byte is read only after a non-zero first one, so the terminator itself counts as 1.
  return (two && q[0] && q[1]) ? 2 : 1;
}
