/*
** tok_scan.cpp
** The scanners: character data with its record-end rules and data options,
** references, names, literals, parameter literals, groups, reading up to a
** delimiter, and skipping separators and declarations.
*/
#include <algorithm>
#include <cstring>
#include <string>

#include "err.h"
#include "str.h"
#include "tok.h"
#include "tok.msg"
#include "tokP.h"

namespace {

constexpr long kNumberCap = 1000000;  // character numbers stop growing here

int &_flags(Tokenizer *tok) {
  OpenElement *top = _TOKtopElement(tok);
  return top ? top->flags : tok->outerFlags;
}

// Can c at the cursor begin a delimiter of the current mode?
bool _mayBeginDelim(Tokenizer *tok, int c) {
  if (c < 0) return false;
  if (_TOKmode(tok) == TOK_M_CON) return tok->classes[TOK_T_DELIMSTART][c] & TOK_S_CON_FIRST;
  return tok->classes[TOK_T_DERIVED][c] & TOK_X_DELIMSTART;
}

// The function character a character reference stands for.
int _characterOf(Tokenizer *tok, const char *ref, bool number) {
  if (number) {
    long value = 0;
    for (const char *p = ref; *p; ++p) value = std::min(kNumberCap, value * 10 + (*p - '0'));
    if (value >= 1 && value <= 255) return static_cast<int>(value);
    ERRreport<4541>(tok->err, value);
    return tok->space;
  }
  std::string upper = ref;
  for (char &ch : upper) ch = static_cast<char>(tok->classes[TOK_T_UPPER][static_cast<unsigned char>(ch)]);
  if (upper == "RE") return tok->re;
  if (upper == "RS") return tok->rs;
  if (upper == "SPACE") return tok->space;
  ERRreport<4577>(tok->err, ref);
  return tok->space;
}

// Skips a name group after ERO or PERO (option 39); the name follows it.
void _skipNameGroup(Tokenizer *tok) {
  if (!_TOKoption(tok, TOK_OPT_NAME_GROUPS) || !_TOKdelimAt(tok, TOK_D_GRPO, 0)) return;
  char *scratch = _TOKborrow(tok);
  if (!scratch) return;
  _TOKgrabGroup(tok, scratch, tok->bufSize);
  _TOKgiveBack(tok, scratch);
}

// The closing delimiter of a literal opened with code d is at the cursor
// of the entity it began in.
bool _closes(Tokenizer *tok, int d, const InputSource *home) {
  return tok->input == home && _TOKdelimAt(tok, d, 0);
}

// Skips what is left of a literal up to and including its closing
// delimiter (within the entity it began in).
void _skipLiteralRest(Tokenizer *tok, int d, const InputSource *home) {
  for (;;) {
    int c = _TOKpeek(tok, 1);
    if (c == TOK_EOF) return;
    if (c == TOK_EOE) {
      if (tok->input == home) return;
      _TOKnext(tok);
      continue;
    }
    if (_closes(tok, d, home)) {
      _TOKconsume(tok, tok->delimLength[d]);
      return;
    }
    _TOKnext(tok);
  }
}

// Collapses runs of separators in buffer[0..len) to one; the new length.
int _compact(Tokenizer *tok, char *buffer, int len) {
  int out = 0;
  for (int i = 0; i < len; ++i) {
    bool sep = _TOKisSeparator(tok, static_cast<unsigned char>(buffer[i]));
    if (sep && out > 0 && _TOKisSeparator(tok, static_cast<unsigned char>(buffer[out - 1]))) continue;
    buffer[out++] = buffer[i];
  }
  return out;
}

// Applies the data options in their order: 4, 5, 2, 3.
int _dataOptions(Tokenizer *tok, char *buffer, int len) {
  if (_TOKoption(tok, TOK_OPT_STRIP_LEADING)) {
    int skip = 0;
    while (skip < len && _TOKisSeparator(tok, static_cast<unsigned char>(buffer[skip]))) ++skip;
    std::memmove(buffer, buffer + skip, static_cast<size_t>(len - skip));
    len -= skip;
  }
  if (_TOKoption(tok, TOK_OPT_TRAILING_SPACE)) {
    int end = len;
    while (end > 0 && _TOKisSeparator(tok, static_cast<unsigned char>(buffer[end - 1]))) --end;
    if (end < len) {
      buffer[end] = static_cast<char>(tok->space);
      len = end + 1;
    }
  }
  const bool reSpace = _TOKoption(tok, TOK_OPT_RE_SPACE);
  const bool tabSpace = _TOKoption(tok, TOK_OPT_TAB_SPACE);
  if (reSpace || tabSpace) {
    const char re = static_cast<char>(tok->re), rs = static_cast<char>(tok->rs);
    const char space = static_cast<char>(tok->space);
    for (int i = 0; i < len; ++i) {
      char c = buffer[i];
      if ((reSpace && (c == re || c == rs)) || (tabSpace && c == '\t')) buffer[i] = space;
    }
  }
  buffer[len] = '\0';
  return len;
}

// The name characters in the window of the innermost source, taken at
// once into buffer while TAGC and, in modes DS, GRP and MD, PERO are single
// characters (which then cannot be there without being seen): the checks of
// the general loop of _TOKgrabName give the same answers for them without
// reading further. The general loop goes on from where this stops.
int _nameRun(Tokenizer *tok, char *buffer, int limit, bool nameToken, const unsigned char *map) {
  InputSource *src = tok->input;
  if (!src || src->echo || src->literal > 0 || tok->delimLength[TOK_D_TAGC] != 1) return 0;
  bool pero = (_TOKmode(tok) & (TOK_M_DS | TOK_M_GRP | TOK_M_MD)) != 0;
  if (pero && tok->delimLength[TOK_D_PERO] != 1) return 0;
  const unsigned char tagc = static_cast<unsigned char>(tok->delims[TOK_D_TAGC][0]);
  const unsigned char pero1 = pero ? static_cast<unsigned char>(tok->delims[TOK_D_PERO][0]) : tagc;
  const unsigned char *derived = tok->classes[TOK_T_DERIVED];
  const unsigned char *w = src->window + src->cursor;
  int len = 0;
  long lines = 0;
  while (len < src->left && len < limit) {
    unsigned char c = w[len];
    if (c == tagc || c == pero1) break;
    int bit = (len == 0 && !nameToken) ? TOK_X_NAMESTART : TOK_X_NAMECHAR;
    if (!(derived[c] & bit)) break;
    if (c == tok->rs) ++lines;
    buffer[len++] = static_cast<char>(map ? map[c] : c);
  }
  src->cursor += len;
  src->left -= len;
  src->consumed += len;
  src->line += lines;
  tok->charCount += len;
  return len;
}

// The record-end rules of character data for character c, with the data
// flags so far: an RS is dropped after an RE or before any data or
// subelement, an RE is dropped at the very start. Updates the flags and the
// after-RE state; false when c is dropped.
inline bool _keepInData(int c, int re, int rs, int &flags, bool &afterRE) {
  if (c == rs) {
    bool drop = afterRE || !(flags & (TOK_E_DATA | TOK_E_SUBELEMENT));
    flags |= TOK_E_RS;
    afterRE = false;
    return !drop;
  }
  if (c == re) {
    bool drop = flags == 0;
    flags |= TOK_E_RE;
    afterRE = true;
    return !drop;
  }
  afterRE = false;
  flags |= TOK_E_DATA;
  return true;
}

// Opens a literal at the cursor: the delimiter that opens it (LIT or LITA)
// is consumed and literal mode pushed. 0 when no literal starts here.
int _openLiteral(Tokenizer *tok) {
  int d = _TOKdelimAt(tok, TOK_D_LIT, 0) ? TOK_D_LIT : _TOKdelimAt(tok, TOK_D_LITA, 0) ? TOK_D_LITA : 0;
  if (!d) return 0;
  _TOKconsume(tok, tok->delimLength[d]);
  _TOKpushMode(tok, TOK_M_LIT);
  return d;
}

// What a literal's reading loop meets before its next character.
enum LiteralEdge { kReadOn, kEntityEnded, kLiteralEnded };

// The end of the document or of the literal's own entity (both reported
// with the line the literal began on), the end of an entity opened inside
// it (passed over), or the closing delimiter (consumed).
LiteralEdge _literalEdge(Tokenizer *tok, int d, const InputSource *home, long begun) {
  int c = _TOKpeek(tok, 1);
  if (c == TOK_EOF) {
    _TOKclause(tok, "10.5.2");
    ERRreport<4554>(tok->err, begun);
    return kLiteralEnded;
  }
  if (c == TOK_EOE) {
    if (tok->input == home) {
      _TOKclause(tok, "9.1");
      ERRreport<4588>(tok->err, begun);
      return kLiteralEnded;
    }
    _TOKnext(tok);
    return kEntityEnded;
  }
  if (_closes(tok, d, home)) {
    _TOKconsume(tok, tok->delimLength[d]);
    return kLiteralEnded;
  }
  return kReadOn;
}

}  // namespace

int _TOKgrabReference(Tokenizer *tok, char *buffer, int size, bool number) {
  int len = 0;
  bool digits = number && _TOKisDigit(tok, _TOKpeek(tok, 1));
  bool cut = false;
  for (;;) {
    int c = _TOKpeek(tok, 1);
    if (digits ? !_TOKisDigit(tok, c) : !_TOKisNameChar(tok, c)) break;
    _TOKnext(tok);
    if (len < size - 1) buffer[len++] = static_cast<char>(c);
    else cut = true;
  }
  if (cut) {  // the name is kept to the buffer; the rest of it is dropped
    _TOKclause(tok, "Fig. 6");
    ERRreport<4587>(tok->err, size - 1);
  }
  if (size > 0) buffer[len] = '\0';
  if (_TOKdelimAt(tok, TOK_D_REFC, 0)) {
    _TOKconsume(tok, tok->delimLength[TOK_D_REFC]);
  } else {
    int c = _TOKpeek(tok, 1);
    if (c >= 0 && (c == tok->re || c == tok->rs)) _TOKnext(tok);
  }
  return len;
}

int _TOKopenParameterRef(Tokenizer *tok) {
  if (!_TOKdelimAt(tok, TOK_D_PERO, 0)) return 0;
  _TOKconsume(tok, tok->delimLength[TOK_D_PERO]);
  _skipNameGroup(tok);
  char *name = _TOKborrow(tok);
  if (!name) return 0;
  _TOKgrabReference(tok, name, tok->bufSize, false);
  int opened = _TOK_ENTopen(tok, name, 'P', nullptr, 1);
  _TOKgiveBack(tok, name);
  return opened;
}

int _TOKgrabData(Tokenizer *tok, char *buffer, int n, int *kind) {
  int len = 0;
  int stop = 0;
  bool afterRE = false;
  if (kind) *kind = 0;
  if (!buffer || n <= 0) return 0;
  for (;;) {
    if (len >= n - 1) break;
    if (len > 0 && len >= n - 20 && _TOKisSeparator(tok, static_cast<unsigned char>(buffer[len - 1])))
      break;
    int c = _TOKpeek(tok, 1);
    if (c == TOK_EOF) break;
    if (c == TOK_EOE) {
      _TOKnext(tok);  // the end of a nested entity: read on in the outer one
      continue;
    }
    bool literal = _TOKliteralAhead(tok) > 0;
    if (!literal && !tok->input->echo && len < n - 20) {
      // A run of characters in the window that cannot begin a delimiter,
      // taken at once; record boundaries are kept or dropped as below
      // (the rules above apply to each of them unchanged).
      InputSource *src = tok->input;
      const unsigned char *w = src->window + src->cursor;
      bool con = _TOKmode(tok) == TOK_M_CON;
      const unsigned char *table = tok->classes[con ? TOK_T_DELIMSTART : TOK_T_DERIVED];
      const unsigned char bit = con ? static_cast<unsigned char>(TOK_S_CON_FIRST)
                                    : static_cast<unsigned char>(TOK_X_DELIMSTART);
      const unsigned char *stops = tok->dataStop;
      const unsigned char stopBit = con ? static_cast<unsigned char>(TOK_STOP_CON)
                                     : static_cast<unsigned char>(TOK_STOP_OTHER);
      const int rs = tok->rs, re = tok->re;
      int limit = std::min(src->left, n - 20 - len);
      int &flags = _flags(tok);
      int f = flags;
      int i = 0;
      long lines = 0;
      while (i < limit) {
        int j = i;
        while (j < limit && !(stops[w[j]] & stopBit)) ++j;
        if (j > i) {  // plain characters
          std::memcpy(buffer + len, w + i, static_cast<size_t>(j - i));
          len += j - i;
          i = j;
          f |= TOK_E_DATA;
          afterRE = false;
          if (i == limit) break;
        }
        unsigned char ch = w[i];
        if (table[ch] & bit) break;
        ++i;
        if (ch == rs) ++lines;
        if (!_keepInData(ch, re, rs, f, afterRE)) continue;
        buffer[len++] = static_cast<char>(ch);
      }
      if (i > 0) {
        flags = f;
        src->cursor += i;
        src->left -= i;
        src->consumed += i;
        src->line += lines;
        tok->charCount += i;
        continue;
      }
    }
    if (!literal && _mayBeginDelim(tok, c)) {
      int d = _TOKfindDelim(tok);
      if (d == TOK_D_ERO) {
        _TOKconsume(tok, tok->delimLength[d]);
        _skipNameGroup(tok);
        char *name = _TOKborrow(tok);
        if (!name) break;
        _TOKgrabReference(tok, name, tok->bufSize, false);
        EntityRecord *record = nullptr;
        int r = _TOKlookupEntity(tok, name, &record);
        if (r != TOK_OPENED && r != TOK_DROPPED) {
          _TOKsetPendingEvent(tok, r, name, nullptr);
          _TOKgiveBack(tok, name);
          break;
        }
        _TOKgiveBack(tok, name);
        afterRE = false;
        continue;
      }
      if (d == TOK_D_CRO) {
        _TOKconsume(tok, tok->delimLength[d]);
        char *ref = _TOKborrow(tok);
        if (!ref) break;
        _TOKgrabReference(tok, ref, tok->bufSize, true);
        int ch = _characterOf(tok, ref, _TOKisDigit(tok, static_cast<unsigned char>(ref[0])));
        _TOKgiveBack(tok, ref);
        if (_TOKpushBack(tok, ch)) ++tok->input->literal;
        continue;
      }
      if (d == TOK_D_PERO) {
        _TOKopenParameterRef(tok);
        continue;
      }
      if (d) {
        stop = d;
        break;
      }
    }
    c = _TOKnext(tok);
    if (c < 0) continue;
    int &flags = _flags(tok);
    // In a literal, record ends are plain characters.
    if (!(literal ? _keepInData(c, -1, -1, flags, afterRE)
                  : _keepInData(c, tok->re, tok->rs, flags, afterRE)))
      continue;
    buffer[len++] = static_cast<char>(c);
  }
  if (stop == TOK_D_ETAGO && len > 0) {
    unsigned char last = static_cast<unsigned char>(buffer[len - 1]);
    if (last == tok->re || last == tok->rs) --len;
  }
  buffer[len] = '\0';
  len = _dataOptions(tok, buffer, len);
  int k = 0;
  for (int i = 0; i < len && k != 97; ++i)
    k = _TOKisSeparator(tok, static_cast<unsigned char>(buffer[i])) ? 32 : 97;
  tok->dataKind = k;
  if (kind) *kind = k;
  tok->pendingDelim = stop;
  return stop;
}

int _TOKgrabName(Tokenizer *tok, char *buffer, int limit, bool nameToken,
                 const unsigned char *map) {
  int len = 0;
  if (limit < 0) limit = 0;
  len = _nameRun(tok, buffer, limit, nameToken, map);
  for (;;) {
    int c = _TOKpeek(tok, 1);
    if (c == TOK_EOF) break;
    if (c == TOK_EOE) {
      _TOKnext(tok);  // a name ends with its entity
      break;
    }
    if (_TOKdelimAt(tok, TOK_D_TAGC, 0)) break;
    int mode = _TOKmode(tok);
    if ((mode & (TOK_M_DS | TOK_M_GRP | TOK_M_MD)) && _TOKdelimAt(tok, TOK_D_PERO, 0) &&
        _TOKcheckContext(tok, TOK_D_PERO, 0)) {
      _TOKopenParameterRef(tok);
      continue;
    }
    bool ok = (len == 0 && !nameToken) ? _TOKisNameStart(tok, c) : _TOKisNameChar(tok, c);
    if (!ok) break;
    if (len >= limit) {
      _TOKclause(tok, "Fig. 6");
      ERRreport<4587>(tok->err, limit);
      break;
    }
    _TOKnext(tok);
    buffer[len++] = static_cast<char>(map ? map[c] : c);
  }
  buffer[len] = '\0';
  return len;
}

int _TOKrecoverName(Tokenizer *tok, bool nameToken, int expectedDelim) {
  auto fits = [&](int c) { return nameToken ? _TOKisNameChar(tok, c) : _TOKisNameStart(tok, c); };
  int c = _TOKpeek(tok, 1);
  if (fits(c)) return 1;
  if (c == TOK_EOF) return 0;
  if (nameToken) ERRreport<5505>(tok->err, c);
  else ERRreport<5506>(tok->err, c);
  for (;;) {
    c = _TOKpeek(tok, 1);
    if (c == TOK_EOF) return 0;
    if (fits(c)) return 1;
    if (expectedDelim && _TOKdelimAt(tok, expectedDelim, 0)) return 0;
    _TOKnext(tok);
  }
}

int _TOKgrabLiteral(Tokenizer *tok, char *buffer, int limit, bool cdata) {
  int d = _openLiteral(tok);
  if (!d) return 0;
  if (limit < 0) limit = 0;
  const InputSource *home = tok->input;
  long begun = _TOKline(tok);
  int len = 0;
  bool space = false;  // a run of separators waits (collapsed values)
  bool warned = false;
  for (;;) {
    LiteralEdge edge = _literalEdge(tok, d, home, begun);
    if (edge == kLiteralEnded) break;
    if (edge == kEntityEnded) continue;
    int c = _TOKnext(tok);
    if (c == '>' && !warned) {
      warned = true;
      ERRreport<2525>(tok->err);
    }
    bool sep = _TOKisSeparator(tok, c);
    if (sep && !cdata) {
      space = len > 0;
      continue;
    }
    int need = (space ? 1 : 0) + 1;
    if (len + need > limit) {
      _skipLiteralRest(tok, d, home);
      _TOKclause(tok, "Fig. 6");
      ERRreport<4589>(tok->err, begun, _TOKline(tok));
      break;
    }
    if (space) buffer[len++] = static_cast<char>(tok->space);
    space = false;
    buffer[len++] = static_cast<char>(sep ? tok->space : c);
  }
  buffer[len] = '\0';
  _TOKpopMode(tok);
  return d;
}

int _TOKgrabParamLiteral(Tokenizer *tok, char *buffer, int limit) {
  int d = _openLiteral(tok);
  if (!d) return 0;
  if (limit < 0) limit = 0;
  const InputSource *home = tok->input;
  long begun = _TOKline(tok);
  int len = 0;
  bool compacted = false;
  for (;;) {
    LiteralEdge edge = _literalEdge(tok, d, home, begun);
    if (edge == kLiteralEnded) break;
    if (edge == kEntityEnded) continue;
    if (_TOKdelimAt(tok, TOK_D_PERO, 0) && _TOKcheckContext(tok, TOK_D_PERO, 0)) {
      _TOKopenParameterRef(tok);
      continue;
    }
    if (len >= limit) {
      if (!compacted) len = _compact(tok, buffer, len);
      compacted = true;
      if (len >= limit) {
        _skipLiteralRest(tok, d, home);
        _TOKclause(tok, "Fig. 6");
        ERRreport<4591>(tok->err, begun, _TOKline(tok));
        buffer[len] = '\0';
        _TOKpopMode(tok);
        return d;
      }
    }
    int c = _TOKnext(tok);
    // Once compacted, the rest keeps to one separator a run as well.
    if (compacted && _TOKisSeparator(tok, c) && len > 0 &&
        _TOKisSeparator(tok, static_cast<unsigned char>(buffer[len - 1])))
      continue;
    buffer[len++] = static_cast<char>(c);
  }
  buffer[len] = '\0';
  if (compacted) {
    _TOKclause(tok, "Fig. 6");
    ERRreport<4590>(tok->err, begun, _TOKline(tok));
  }
  _TOKpopMode(tok);
  return d;
}

int _TOKgrabGroup(Tokenizer *tok, char *buffer, int size) {
  if (!_TOKdelimAt(tok, TOK_D_GRPO, 0)) {
    ERRreport<4525>(tok->err);
    return -1;
  }
  _TOKpushMode(tok, TOK_M_GRP);
  int len = 0;
  int level = 0;
  bool cut = false;
  auto add = [&](const char *s, int n) {
    if (cut || len + n > size - 1) {
      cut = true;
      return;
    }
    std::memcpy(buffer + len, s, static_cast<size_t>(n));
    len += n;
  };
  for (;;) {
    int c = _TOKpeek(tok, 1);
    if (c == TOK_EOF) break;
    if (c == TOK_EOE) {
      _TOKnext(tok);
      continue;
    }
    int d = _TOKfindDelim(tok);
    if (d == TOK_D_PERO) {
      if (!_TOKopenParameterRef(tok)) continue;
      continue;
    }
    if (d) {
      add(tok->delims[d], tok->delimLength[d]);
      _TOKconsume(tok, tok->delimLength[d]);
      if (d == TOK_D_GRPO) ++level;
      if (d == TOK_D_GRPC && --level == 0) break;
      continue;
    }
    if (c == '>') {
      ERRreport<5510>(tok->err);
      break;
    }
    _TOKnext(tok);
    char ch = static_cast<char>(c);
    add(&ch, 1);
  }
  if (size > 0) buffer[std::min(len, size - 1)] = '\0';
  _TOKpopMode(tok);
  if (cut) {
    _TOKclause(tok, "13.4.8");
    ERRreport<4524>(tok->err);
  }
  return len;
}

int _TOKgrabUntil(Tokenizer *tok, char *buffer, int count, const char *until, bool plain) {
  int len = 0;
  if (count < 0) count = 0;
  for (;;) {
    if (until && *until && _TOKmatch(tok, until, nullptr)) break;
    if (!plain && (_TOKdelimAt(tok, TOK_D_TAGC, 0) || _TOKdelimAt(tok, TOK_D_MDC, 0))) break;
    int c = _TOKpeek(tok, 1);
    if (c == TOK_EOF) break;
    if (c == TOK_EOE) {
      _TOKnext(tok);
      continue;
    }
    if (!tok->inComment && _TOKdelimAt(tok, TOK_D_PERO, 0) && _TOKcheckContext(tok, TOK_D_PERO, 0)) {
      _TOKopenParameterRef(tok);
      continue;
    }
    if (len >= count) break;
    buffer[len++] = static_cast<char>(_TOKnext(tok));
  }
  buffer[len] = '\0';
  return len;
}

int _TOKskipSeparators(Tokenizer *tok, int bits, bool comments) {
  int skipped = 0;
  for (;;) {
    int c = _TOKpeek(tok, 1);
    if (c == TOK_EOF) break;
    if (c == TOK_EOE) {
      _TOKnext(tok);
      continue;
    }
    if (tok->classes[TOK_T_DERIVED][c] & bits) {
      _TOKnext(tok);
      ++skipped;
      continue;
    }
    if (comments && _TOKdelimAt(tok, TOK_D_COM, 0)) {
      int com = tok->delimLength[TOK_D_COM];
      _TOKconsume(tok, com);
      skipped += com;
      for (;;) {
        int ch = _TOKpeek(tok, 1);
        if (ch == TOK_EOF) return skipped;
        if (_TOKdelimAt(tok, TOK_D_COM, 0)) {
          _TOKconsume(tok, com);
          skipped += com;
          break;
        }
        _TOKnext(tok);
        ++skipped;
      }
      continue;
    }
    break;
  }
  return skipped;
}

void _TOKskipDeclaration(Tokenizer *tok) {
  long begun = _TOKline(tok);
  long skipped = 0;
  int level = 0;
  const char *open = tok->delims[TOK_D_STAGO];
  for (;;) {
    int c = _TOKpeek(tok, 1);
    if (c == TOK_EOF) break;
    if (c == TOK_EOE) {
      _TOKnext(tok);
      continue;
    }
    if (_TOKdelimAt(tok, TOK_D_MDC, 0)) {
      _TOKconsume(tok, tok->delimLength[TOK_D_MDC]);
      if (level == 0) break;
      --level;
      continue;
    }
    if (*open && _TOKmatch(tok, open, nullptr)) ++level;
    _TOKnext(tok);
    ++skipped;
  }
  if (skipped > TOK_SKIP_WARN) ERRreport<4520>(tok->err, begun, _TOKline(tok));
}
