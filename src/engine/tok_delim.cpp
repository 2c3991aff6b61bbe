/*
** tok_delim.cpp
** Character classes, the delimiter table and its recognition order, the
** mode stack, the contextual constraints and recognition at the cursor.
*/
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "err.h"
#include "falloc.h"
#include "str.h"
#include "tok.h"
#include "tok.msg"
#include "tokP.h"

namespace {

// One row of the delimiter table. Among delimiters of equal length the lower priority number is
// tried first, and modes is a bit mask of the modes in which the delimiter can be recognised.
struct DelimInfo {
  const char *name;
  int priority;
  int modes;
};

constexpr int CON = TOK_M_CON, CXT = TOK_M_CXT, DS = TOK_M_DS, GRP = TOK_M_GRP, LIT = TOK_M_LIT,
              MD = TOK_M_MD, PI = TOK_M_PI, REF = TOK_M_REF, TAG = TOK_M_TAG;

// The index is the delimiter code, so the rows must stay in the order of the TOK_D_ constants, and
// slot 0 stands for no match. With strings of equal length STAGO (5) is tried before ETAGO (10),
// which is tried before TAGC (15).
const DelimInfo kDelims[TOK_DELIMS + 1] = {
    {"No delimiter", 0, 0},
    {"AND", 90, GRP},           {"COM", 60, CXT | MD},        {"CRO", 30, CON | LIT},
    {"DSC", 80, DS | MD},       {"DSO", 80, CXT | MD},        {"DTGC", 80, GRP},
    {"DTGO", 80, GRP},          {"ERO", 20, CON | LIT},       {"ETAGO", 10, CON},
    {"GRPC", 70, GRP},          {"GRPO", 70, CXT | GRP | MD}, {"LIT", 35, GRP | LIT | MD | TAG},
    {"LITA", 35, GRP | LIT | MD | TAG}, {"MDC", 65, CXT | MD}, {"MDO", 65, CON | DS},
    {"MINUS", 85, MD},          {"MSC", 77, CON | DS},        {"NET", 45, CON | TAG},
    {"OPT", 90, GRP},           {"OR", 90, GRP},              {"PERO", 70, DS | GRP | MD},
    {"PIC", 50, PI},            {"PIO", 50, CON | DS},        {"PLUS", 90, GRP | MD},
    {"REFC", 25, REF},          {"REP", 90, GRP},             {"RNI", 90, GRP | MD},
    {"SEQ", 90, GRP},           {"STAGO", 5, CON | TAG},      {"TAGC", 15, CXT | TAG},
    {"VI", 60, TAG},
};

// Entry i names the mode whose value is 1 << i, so the order here must follow the bit order of the
// mode constants.
const char *const kModeNames[] = {"CON", "CXT", "DS", "GRP", "LIT", "MD", "PI", "REF", "TAG"};

// Adds bit to the class of each character in chars and keeps the bits already there. The cast
// keeps characters above 127 from becoming negative indexes.
void _set(unsigned char *table, const char *chars, int bit) {
  for (const char *p = chars; *p; ++p) table[static_cast<unsigned char>(*p)] |= static_cast<unsigned char>(bit);
}

// Candidates of recognition when an element or marked section restricts it.
bool _restricted(Tokenizer *tok, int mode, const int *&list, int &count) {
  // The lists limit which codes are tried at all. Each one still has to pass the mode, text and
  // context tests of _candidate.
  static const int kCdata[] = {TOK_D_ETAGO, TOK_D_NET};
  static const int kRcdata[] = {TOK_D_ETAGO, TOK_D_NET, TOK_D_CRO, TOK_D_ERO};
  static const int kMsCdata[] = {TOK_D_MSC};
  static const int kMsRcdata[] = {TOK_D_MSC, TOK_D_CRO, TOK_D_ERO};
  if (mode != TOK_M_CON) return false;
  const OpenElement *top = _TOKtopElement(tok);
  // The open element is asked before the marked section, so a CDATA element inside an RCDATA
  // marked section follows the element's list. cdataDeclared is set by _TOKdefineElement once an
  // element of such a type is defined.
  if (tok->cdataDeclared && top && top->def) {
    if (top->def->type == TOK_RN_CDATA) return list = kCdata, count = 2, true;
    if (top->def->type == TOK_RN_RCDATA) return list = kRcdata, count = 4, true;
  }
  if (tok->msDepth > 0) {
    // Only the innermost marked section counts; the status of the sections around it is not
    // consulted.
    int status = tok->msStack[tok->msDepth - 1];
    if (status == TOK_RN_CDATA) return list = kMsCdata, count = 1, true;
    if (status == TOK_RN_RCDATA) return list = kMsRcdata, count = 3, true;
  }
  return false;
}

// Tells whether the current input comes from an entity whose text is taken as a whole.
// _TOKfindDelimAt then finds no delimiter in it, whatever the characters are. Input without an
// entity is scanned as usual.
bool _asText(const InputSource *src) {
  if (!src || !src->entity) return false;
  int t = src->entity->type;
  return t == TOK_RN_PI || t == TOK_RN_NDATA || t == TOK_RN_SDATA || t == TOK_RN_CDATA;
}

// The context test must come last: it can report an error, which is only right once the delimiter
// belongs to the mode and its text is really there.
bool _candidate(Tokenizer *tok, int code, int k, int mode) {
  if (!(kDelims[code].modes & mode)) return false;
  if (!_TOKdelimAt(tok, code, k)) return false;
  return _TOKcheckContext(tok, code, k);
}

}  // namespace

// Fills the character tables from scratch, the derived one from the three before it. This wipes
// the delimiter-start flags and sets the re and rs that the stop table depends on, so
// _TOKsortDelims has to run afterwards.
void _TOKbuildClasses(Tokenizer *tok) {
  unsigned char *base = tok->classes[TOK_T_BASE];
  unsigned char *fn = tok->classes[TOK_T_FUNCTION];
  unsigned char *naming = tok->classes[TOK_T_NAMING];
  unsigned char *derived = tok->classes[TOK_T_DERIVED];
  for (int t = 0; t < TOK_T_UPPER; ++t) std::memset(tok->classes[t], 0, 256);
  _set(base, "0123456789", TOK_C_DIGIT);
  _set(base, "abcdefghijklmnopqrstuvwxyz", TOK_C_LOWER);
  _set(base, "()+,-./:='?", TOK_C_SPECIAL);
  _set(base, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", TOK_C_UPPER);
  fn[static_cast<unsigned char>('\r')] |= TOK_F_RE;
  fn[static_cast<unsigned char>('\n')] |= TOK_F_RS;
  fn[static_cast<unsigned char>('\t')] |= TOK_F_SEPCHAR;
  fn[static_cast<unsigned char>(' ')] |= TOK_F_SPACE;
  _set(naming, "-.", TOK_N_LCNMCHAR | TOK_N_UCNMCHAR);
  // The order of the tests matters, as later ones read bits set in d by earlier ones. A letter
  // becomes a name start and through that a name character, while '-' becomes a name character
  // only, by its naming bits.
  for (int c = 0; c < 256; ++c) {
    unsigned char d = 0;
    if (fn[c] & (TOK_F_RE | TOK_F_RS | TOK_F_SEPCHAR | TOK_F_SPACE)) d |= TOK_X_SEPARATOR;
    if (c == '\f' || c == '\v') d |= TOK_X_SEPARATOR;
    if ((base[c] & (TOK_C_LOWER | TOK_C_UPPER)) || (naming[c] & (TOK_N_LCNMSTRT | TOK_N_UCNMSTRT)))
      d |= TOK_X_NAMESTART;
    if ((d & TOK_X_NAMESTART) || (base[c] & TOK_C_DIGIT) ||
        (naming[c] & (TOK_N_LCNMCHAR | TOK_N_UCNMCHAR)))
      d |= TOK_X_NAMECHAR;
    if ((d & TOK_X_SEPARATOR) || (fn[c] & 15)) d |= TOK_X_FUNCTION;
    derived[c] = d;
  }
  std::memcpy(tok->classes[TOK_T_UPPER], STRupperMap, 256);
  tok->re = 13;
  tok->rs = 10;
  tok->space = ' ';
  // The lowest character code with the space flag becomes the space character; the assignment
  // above serves when no character has the flag.
  for (int c = 0; c < 256; ++c)
    if (fn[c] & TOK_F_SPACE) {
      tok->space = static_cast<unsigned char>(c);
      break;
    }
}

// Rebuilds everything that depends on the delimiter strings: the recognition order, the index by
// first byte, the start flags and the stop table. It must run after any change of a string or its
// length.
void _TOKsortDelims(Tokenizer *tok) {
  int order[TOK_DELIMS];
  for (int i = 0; i < TOK_DELIMS; ++i) order[i] = i + 1;
  // Longer strings go first because a short one may be the beginning of a longer one: "<" tried
  // before "</" would hide it. Equal lengths go by priority, and the stable sort leaves full ties,
  // such as LIT and LITA at 35, in code order.
  std::stable_sort(order, order + TOK_DELIMS, [tok](int a, int b) {
    if (tok->delimLength[a] != tok->delimLength[b]) return tok->delimLength[a] > tok->delimLength[b];
    return kDelims[a].priority < kDelims[b].priority;
  });
  tok->longestDelim = 0;
  // TOK_DELIMS here means that there is no delimiter of one character. As lengths fall along the
  // order, the first one of length 1 marks where the single characters begin.
  tok->firstSingle = TOK_DELIMS;
  for (int i = 0; i < TOK_DELIMS; ++i) {
    tok->delimOrder[i] = order[i];
    tok->longestDelim = std::max(tok->longestDelim, tok->delimLength[order[i]]);
    if (tok->delimLength[order[i]] == 1 && tok->firstSingle == TOK_DELIMS)
      tok->firstSingle = static_cast<int16_t>(i);
  }
  // The same order by first byte, for recognition at a known character.
  int counts[256] = {};
  for (int code = 1; code <= TOK_DELIMS; ++code)
    if (tok->delimLength[code] > 0) ++counts[static_cast<unsigned char>(tok->delims[code][0])];
  tok->firstFrom[0] = 0;
  // Running totals turn the counts into ranges: the codes starting with c lie in byFirst from
  // firstFrom[c] up to but not including firstFrom[c + 1]. With two codes on lower bytes and three
  // on '<' (60), firstFrom[60] is 2 and firstFrom[61] is 5.
  for (int c = 0; c < 256; ++c) tok->firstFrom[c + 1] = static_cast<uint8_t>(tok->firstFrom[c] + counts[c]);
  int fill[256];
  for (int c = 0; c < 256; ++c) fill[c] = tok->firstFrom[c];
  // Filling in sorted order keeps each range longest first, which lets _TOKfindDelimAt take the
  // first candidate that passes. Empty delimiters get no place.
  for (int i = 0; i < TOK_DELIMS; ++i) {
    int code = order[i];
    if (tok->delimLength[code] > 0)
      tok->byFirst[fill[static_cast<unsigned char>(tok->delims[code][0])]++] = static_cast<uint8_t>(code);
  }
  unsigned char *derived = tok->classes[TOK_T_DERIVED];
  unsigned char *starts = tok->classes[TOK_T_DELIMSTART];
  std::memset(starts, 0, 256);
  // The old flags are cleared first, or the first character of a replaced delimiter would still
  // count as a start.
  for (int c = 0; c < 256; ++c) derived[c] = static_cast<unsigned char>(derived[c] & ~TOK_X_DELIMSTART);
  for (int code = 1; code <= TOK_DELIMS; ++code) {
    const unsigned char *s = reinterpret_cast<const unsigned char *>(tok->delims[code]);
    if (!s || !s[0]) continue;
    derived[s[0]] |= TOK_X_DELIMSTART;
    // Content delimiters also mark their second character, so a pair of characters can be ruled
    // out without comparing whole strings.
    if (kDelims[code].modes & TOK_M_CON) {
      starts[s[0]] |= TOK_S_CON_FIRST;
      if (s[1]) starts[s[1]] |= TOK_S_CON_SECOND;
    }
    if (kDelims[code].modes & TOK_M_TAG) starts[s[0]] |= TOK_S_TAG_FIRST;
  }
  // Joins the tests into one byte per character: one bit for content, where only content
  // delimiters matter, and one for the other modes, where a start of any delimiter does. Record
  // boundaries stop both.
  for (int c = 0; c < 256; ++c) {
    bool boundary = c == tok->re || c == tok->rs;
    tok->dataStop[c] = static_cast<unsigned char>(
        ((starts[c] & TOK_S_CON_FIRST) || boundary ? TOK_STOP_CON : 0) |
        ((derived[c] & TOK_X_DELIMSTART) || boundary ? TOK_STOP_OTHER : 0));
  }
}

// Replaces one delimiter string and rebuilds the tables. A null string counts as empty, which
// leaves the delimiter unrecognised. The old string stays in force on failure, as nothing is
// assigned before the checks and the copy have succeeded.
int _TOKsetDelim(Tokenizer *tok, int code, const char *string) {
  if (code < 0 || code > TOK_DELIMS) {
    ERRreport<4532>(tok->err, code);
    return 0;
  }
  int length = static_cast<int>(std::strlen(string ? string : ""));
  // Half the look-ahead leaves room for a second delimiter straight after the first, which the
  // contextual constraints look for.
  if (length > TOK_LOOKAHEAD / 2) {  // recognition looks at most this far
    ERRreport<6502>(tok->err, "_TOKsetDelim: delimiter too long");
    return 0;
  }
  char *copy = FALLOCstrdup(tok->arena, string ? string : "");
  if (!copy) {
    ERRreport<5598>(tok->err, "_TOKsetDelim");
    return 0;
  }
  tok->delims[code] = copy;
  tok->delimLength[code] = static_cast<int16_t>(length);
  _TOKsortDelims(tok);
  return 1;
}

// Returns the tokenizer's own string, not a copy, so it is only current until the delimiter is set
// again.
const char *TOKgetDelim(Tokenizer *tok, int code) {
  if (!_TOKvalid(tok)) return nullptr;
  if (code < 1 || code > TOK_DELIMS) {
    ERRreport<4532>(tok->err, code);
    return nullptr;
  }
  return tok->delims[code];
}

// Code 0 gives "No delimiter". Text that does not fit is cut but still terminated, and a null
// buffer or a size below 1 is left alone.
char *TOKdelimName(int code, char *buffer, int size) {
  if (!buffer || size <= 0) return buffer;
  if (code >= 0 && code <= TOK_DELIMS) std::snprintf(buffer, static_cast<size_t>(size), "%s", kDelims[code].name);
  else std::snprintf(buffer, static_cast<size_t>(size), "Unknown delimiter code %d", code);
  return buffer;
}

// Only single modes have a name. A combination matches no 1 << i, so the value 3 comes out as
// "Unknown mode 3".
char *TOKmodeName(int mode, char *buffer, int size) {
  if (!buffer || size <= 0) return buffer;
  if (mode == 0) {
    std::snprintf(buffer, static_cast<size_t>(size), "NONE");
    return buffer;
  }
  for (int i = 0; i < 9; ++i)
    if (mode == (1 << i)) {
      std::snprintf(buffer, static_cast<size_t>(size), "%s", kModeNames[i]);
      return buffer;
    }
  std::snprintf(buffer, static_cast<size_t>(size), "Unknown mode %d", mode);
  return buffer;
}

//----- modes


void _TOKpushMode(Tokenizer *tok, int mode) {
  // modeTop is the index of the current mode, not a count, hence the + 1. When the stack is full
  // the current mode stays as it was.
  if (tok->modeTop + 1 >= TOK_MODE_DEPTH) {
    ERRreport<6582>(tok->err, mode);
    return;
  }
  tok->modes[++tok->modeTop] = mode;
}

// Slot 0 holds the bottom mode and cannot be popped. An attempt marks the tokenizer fatal and
// restores content mode there, so that there is still a valid current mode to read.
void _TOKpopMode(Tokenizer *tok) {
  if (tok->modeTop <= 0) {
    ERRreport<6585>(tok->err);
    tok->fatal = 1;
    tok->modeTop = 0;
    tok->modes[0] = TOK_M_CON;
    return;
  }
  --tok->modeTop;
}

//----- recognition


bool _TOKcheckContext(Tokenizer *tok, int code, int k) {
  // after is the offset just past the delimiter, while _TOKpeek counts characters from 1. For a
  // delimiter of length 2 at k = 0, after is 2 and c is the third character.
  int after = k + tok->delimLength[code];
  int c = _TOKpeek(tok, after + 1);
  switch (code) {
    case TOK_D_CRO: return _TOKisNameStart(tok, c) || _TOKisDigit(tok, c);
    // A reference needs a name straight after it, so the ampersand in "a & b" is data. A name
    // group is accepted instead only when that option is on.
    case TOK_D_ERO:
    case TOK_D_PERO:
      if (_TOKisNameStart(tok, c)) return true;
      return _TOKoption(tok, TOK_OPT_NAME_GROUPS) && _TOKdelimAt(tok, TOK_D_GRPO, after);
    // In "a < b" the "<" is data. An empty tag "<>" or a group "<(" needs its option; without it
    // the error is reported and the delimiter is refused, so this test is not free of side
    // effects.
    case TOK_D_STAGO:
    case TOK_D_ETAGO:
      if (_TOKisNameStart(tok, c)) return true;
      if (_TOKdelimAt(tok, TOK_D_TAGC, after)) {
        if (_TOKoption(tok, TOK_OPT_SHORTTAG)) return true;
        _TOKclause(tok, "9.6.1");
        ERRreport<4528>(tok->err);
        return false;
      }
      if (_TOKdelimAt(tok, TOK_D_GRPO, after)) {
        if (_TOKoption(tok, TOK_OPT_NAME_GROUPS)) return true;
        _TOKclause(tok, "9.6.1");
        ERRreport<4529>(tok->err);
        return false;
      }
      return false;
    // Accepts a declaration name, a comment, a subset as in "<![", or the empty declaration "<!>".
    case TOK_D_MDO:
      return _TOKisNameStart(tok, c) || _TOKdelimAt(tok, TOK_D_COM, after) ||
             _TOKdelimAt(tok, TOK_D_DSO, after) || _TOKdelimAt(tok, TOK_D_MDC, after);
    // Closes a section only when the declaration's end follows, as in "]]>"; a "]]" alone in text
    // stays data.
    case TOK_D_MSC: return _TOKdelimAt(tok, TOK_D_MDC, after);
    // In content it counts only while a NET-enabling element is open, so the slash of "and/or" is
    // otherwise plain text.
    case TOK_D_NET: {
      int mode = _TOKmode(tok);
      return mode == TOK_M_TAG || (mode == TOK_M_CON && tok->netCount > 0);
    }
    default: return true;
  }
}

// Returns the code of the delimiter k characters past the cursor, or 0 when there is none that the
// mode and context allow. Nothing is consumed, but the window may be refilled.
int _TOKfindDelimAt(Tokenizer *tok, int k, int mode) {
  if (_asText(tok->input)) return 0;
  const int *list = nullptr;
  int count = 0;
  if (_restricted(tok, mode, list, count)) {
    // Restricted candidates, still longest first.
    int best = 0;
    // A code no longer than the best so far is skipped before it is tested, so equal lengths keep
    // the earlier list entry and no context error is reported for a loser.
    for (int i = 0; i < count; ++i) {
      int code = list[i];
      if (best && tok->delimLength[code] <= tok->delimLength[best]) continue;
      if (_candidate(tok, code, k, mode)) best = code;
    }
    return best;
  }
  // Only delimiters beginning with the character at k can be there. The
  // window is first made to hold what the longest one of the mode needs,
  // as trying every delimiter in turn would, so that refills (and what the
  // reports show of the input) come where they always came.
  InputSource *src = tok->input;
  if (!src || k < 0) return 0;
  for (int i = 0; i < TOK_DELIMS; ++i) {
    int code = tok->delimOrder[i];
    int len = tok->delimLength[code];
    if (len == 0 || !(kDelims[code].modes & mode) || k + len > TOK_LOOKAHEAD) continue;
    _TOKpeek(tok, k + len);
    break;
  }
  // Tested after the peek, which can bring in more characters; too few left now means the input
  // has ended before k.
  if (src->left <= k) return 0;
  unsigned char c = src->window[src->cursor + k];
  // A longer delimiter that fails its context gives way to a shorter one. For "</ 5", ETAGO fails
  // on the blank, then STAGO fails on the slash, and the result is 0.
  for (int i = tok->firstFrom[c]; i < tok->firstFrom[c + 1]; ++i)
    if (_candidate(tok, tok->byFirst[i], k, mode)) return tok->byFirst[i];
  return 0;
}

int _TOKfindDelim(Tokenizer *tok) { return _TOKfindDelimAt(tok, 0, _TOKmode(tok)); }
