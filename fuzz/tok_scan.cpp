/*
** tok_scan.cpp
** Fuzz target: the input as a document opened by the tokenizer and read
** with its scanners the way tags, declarations, processing instructions
** and marked-section ends are read.
**
** The first byte picks the limits and options; a few internal entities
** (nested, self-referring, "#DEFAULT", bracketed, parameter) are defined so
** that references in the input reach every entity path. After every
** construct the mode stack is back at content, every work buffer has been
** returned and the buffers hold terminated texts within their limits.
*/
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_kit.h"
#include "tok.h"
#include "tokP.h"

namespace {

// Drives the scanners by hand: _TOKgrabData collects text up to a delimiter, the main loop
// consumes that delimiter, and the matching routine reads the construct behind it. All state
// between the steps lives in the tokenizer, while buf is scratch space that the routines
// overwrite. _tag and _declaration push a mode on entry and pop it on their single way out, which
// lets the loop demand an empty mode stack after each construct. Reaching the step cap is no
// failure: the rest of the input stays unread and the document is closed as usual.
constexpr int kMaxSteps = 20000;

void _defineEntities(Tokenizer *tok) {
  struct Def {
    const char *name, *text;
    int type, table;
  };
  // a and b name each other, and self and loop name themselves, so expanding one of them would go
  // on without end unless the tokenizer stops it. p takes in q, whose text brings a lone quote
  // into a group.
  const Def defs[] = {
      {"a", "x&b;y", TOK_RN_LITERAL, 'G'},      {"b", "<i>&#60;&a;</i>", TOK_RN_LITERAL, 'G'},
      {"self", "(&self;)", TOK_RN_LITERAL, 'G'}, {"#DEFAULT", "?", TOK_RN_LITERAL, 'G'},
      {"st", "b x='1'", TOK_RN_STARTTAG, 'G'},   {"et", "b", TOK_RN_ENDTAG, 'G'},
      {"ms", "CDATA[<x>", TOK_RN_MS, 'G'},       {"md", "ENTITY z 'q'", TOK_RN_MD, 'G'},
      {"sd", "[sdata]", TOK_RN_SDATA, 'G'},      {"pi", "pi text", TOK_RN_PI, 'G'},
      {"cd", "<not markup>", TOK_RN_CDATA, 'G'}, {"p", "(a|%q;)", TOK_RN_LITERAL, 'P'},
      {"q", "b\"c", TOK_RN_LITERAL, 'P'},       {"loop", "%loop;", TOK_RN_LITERAL, 'P'},
  };
  for (const Def &d : defs)
    FUZZ_CHECK(_TOK_ENTdefine(tok, d.name, nullptr, nullptr, d.text, d.type, d.table) == 1);
  TOKdefineCdata(tok, "code", 0);
  TOKdefineCdata(tok, "rc", 1);
  TOKdefineEmpty(tok, "br");
}

// Checks what must hold between constructs while the document is open. The search is bounded by
// size, so a missing terminator is reported without reading past the buffer.
void _checkQuiet(Tokenizer *tok, const char *buffer, size_t size) {
  FUZZ_CHECK(tok->workInUse == 0);
  FUZZ_CHECK(std::memchr(buffer, '\0', size) != nullptr);
  FUZZ_CHECK(tok->depth >= 1);
}

// A tag after STAGO or ETAGO: names, literals, "=" and the TAGC.
void _tag(Tokenizer *tok, std::vector<char> &buf, int limit) {
  _TOKpushMode(tok, TOK_M_TAG);
  _TOKgrabName(tok, buf.data(), limit, false, tok->classes[TOK_T_UPPER]);
  // The cap bounds the work for one tag. Anything left after 1000 items is read by the main loop
  // as ordinary data.
  for (int i = 0; i < 1000; ++i) {
    _TOKskipSeparators(tok, TOK_X_SEPARATOR, false);
    int c = _TOKpeek(tok, 1);
    if (c == TOK_EOF) break;
    int d = _TOKfindDelim(tok);
    if (d == TOK_D_TAGC) {
      _TOKconsume(tok, tok->delimLength[d]);
      break;
    }
    // Odd rounds pass true, so both ways of reading a literal are met. A TOK_D_STAGO or
    // TOK_D_ETAGO is left unread, because the main loop takes it as the start of the next
    // construct. When no branch can use the character, _TOKnext steps over it so that the loop
    // moves on.
    if (d == TOK_D_LIT || d == TOK_D_LITA) _TOKgrabLiteral(tok, buf.data(), limit, (i & 1) != 0);
    else if (d == TOK_D_STAGO || d == TOK_D_ETAGO) break;  // an unclosed tag
    else if (d) _TOKconsume(tok, tok->delimLength[d]);
    else if (_TOKisNameChar(tok, c)) _TOKgrabName(tok, buf.data(), limit, true, nullptr);
    else if (!_TOKrecoverName(tok, false, TOK_D_TAGC)) _TOKnext(tok);
  }
  _TOKpopMode(tok);
}

// A markup declaration after MDO: comments, keywords, groups, literals.
void _declaration(Tokenizer *tok, std::vector<char> &buf, int limit) {
  _TOKpushMode(tok, TOK_M_MD);
  for (int i = 0; i < 1000; ++i) {
    _TOKskipSeparators(tok, TOK_X_SEPARATOR, false);
    int c = _TOKpeek(tok, 1);
    if (c == TOK_EOF) break;
    // Unlike TOK_EOF, this value does not end the declaration: it is taken, and reading goes on
    // with what follows.
    if (c == TOK_EOE) {
      _TOKnext(tok);
      continue;
    }
    int d = _TOKfindDelim(tok);
    if (d == TOK_D_MDC) {
      _TOKconsume(tok, tok->delimLength[d]);
      break;
    }
    if (d == TOK_D_COM) {
      _TOKconsume(tok, tok->delimLength[d]);
      // The flag covers only the text of the comment and is cleared before the closing delimiter
      // is handled. The grab can also stop without reaching that delimiter, so it is consumed only
      // when it really comes next.
      tok->inComment = true;
      _TOKgrabUntil(tok, buf.data(), limit, tok->delims[TOK_D_COM], true);
      tok->inComment = false;
      if (_TOKdelimAt(tok, TOK_D_COM, 0)) _TOKconsume(tok, tok->delimLength[TOK_D_COM]);
    } else if (d == TOK_D_GRPO) {
      // limit is bufSize - 1, so the group gets bufSize bytes, still one less than buf holds.
      _TOKgrabGroup(tok, buf.data(), limit + 1);
    } else if (d == TOK_D_LIT || d == TOK_D_LITA) {
      _TOKgrabParamLiteral(tok, buf.data(), limit);
    } else if (d == TOK_D_DSO) {
      // The rest is left to _TOKskipDeclaration, so this loop must not look for TOK_D_MDC
      // afterwards; the break still reaches the pop below.
      _TOKconsume(tok, tok->delimLength[d]);
      _TOKskipDeclaration(tok);
      break;
    } else if (d == TOK_D_PERO) {
      _TOKopenParameterRef(tok);
    } else if (d) {
      _TOKconsume(tok, tok->delimLength[d]);
    } else if (_TOKisNameChar(tok, c)) {
      _TOKgrabName(tok, buf.data(), limit, true, tok->classes[TOK_T_UPPER]);
    } else {
      _TOKnext(tok);
    }
  }
  _TOKpopMode(tok);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzkit::quietRuntime();
  if (size < 1) return 0;
  const uint8_t knobs = data[0];
  std::string path = fuzzkit::writeFile("doc.sgm", data + 1, size - 1);

  // The two low bits pick the text limit and the next bit the third size: knobs 1 gives 21 and
  // 256, knobs 5 gives 21 and 64.
  const int textLimits[] = {2, 21, 64, 1024};
  int textLimit = textLimits[knobs & 3];
  Tokenizer *tok = TOKnew(16, textLimit, 64 + (knobs & 4 ? 0 : 192), 0);
  FUZZ_CHECK(tok != nullptr);
  TOKsetOption(tok, TOK_OPT_RE_SPACE, knobs & 8);
  TOKsetOption(tok, TOK_OPT_TAB_SPACE, knobs & 8);
  TOKsetOption(tok, TOK_OPT_STRIP_LEADING, !(knobs & 16));
  TOKsetOption(tok, TOK_OPT_TRAILING_SPACE, !(knobs & 16));
  TOKsetOption(tok, TOK_OPT_SHORTTAG, !(knobs & 32));
  TOKsetOption(tok, TOK_OPT_NAME_GROUPS, knobs & 64);
  TOKsetOption(tok, TOK_OPT_NAMECASE_ENTITY, knobs & 128);
  // The top bit also sets the entity name-case option above, so these two settings vary only
  // together.
  if (knobs & 128) TOKsetExpand(tok, TOK_RN_LITERAL, 0);
  _defineEntities(tok);

  if (TOKopen(tok, path.c_str())) {
    std::vector<char> text(static_cast<size_t>(textLimit));
    std::vector<char> buf(static_cast<size_t>(tok->bufSize) + 1);
    const int limit = tok->bufSize - 1;
    // Starting below zero lets the first comparison pass even for a count of 0.
    long last = -1;
    for (int step = 0; step < kMaxSteps; ++step) {
      int kind = -1;
      int d = _TOKgrabData(tok, text.data(), textLimit, &kind);
      // The -1 set before the call is not an accepted value, so a scanner that leaves kind
      // untouched fails here. Zero must go with an empty text, and the other two values with some
      // text.
      FUZZ_CHECK(kind == 0 || kind == 32 || kind == 97);
      FUZZ_CHECK(std::strlen(text.data()) < static_cast<size_t>(textLimit));
      FUZZ_CHECK((kind == 0) == (text[0] == '\0'));
      _checkQuiet(tok, text.data(), text.size());
      // A pending event is dropped and the data read again; d is ignored in that round, so no
      // delimiter is consumed.
      if (tok->pending.code) {
        _TOKclearPendingEvent(tok);
        continue;
      }
      if (!d) {
        if (_TOKpeek(tok, 1) == TOK_EOF) break;
        // Only a full buffer stops without a delimiter, so something was read.
        FUZZ_CHECK(TOKgetCharCount(tok) > last);
        last = TOKgetCharCount(tok);
        continue;
      }
      _TOKconsume(tok, tok->delimLength[d]);
      if (d == TOK_D_STAGO || d == TOK_D_ETAGO) {
        _tag(tok, buf, limit);
      } else if (d == TOK_D_MDO) {
        _declaration(tok, buf, limit);
      } else if (d == TOK_D_PIO) {
        _TOKpushMode(tok, TOK_M_PI);
        _TOKgrabUntil(tok, buf.data(), limit, tok->delims[TOK_D_PIC], true);
        if (_TOKdelimAt(tok, TOK_D_PIC, 0)) _TOKconsume(tok, tok->delimLength[TOK_D_PIC]);
        _TOKpopMode(tok);
      } else if (d == TOK_D_MSC) {
        // The TOK_D_MSC was already consumed above, so without a TOK_D_MDC behind it, it is simply
        // passed over.
        if (_TOKdelimAt(tok, TOK_D_MDC, 0)) _TOKconsume(tok, tok->delimLength[TOK_D_MDC]);
      }
      FUZZ_CHECK(tok->modeTop == 0);
      FUZZ_CHECK(tok->fatal == 0);
      // buf starts out zero-filled, so this also holds when no routine has written to it yet.
      _checkQuiet(tok, buf.data(), buf.size());
    }
    // The position is taken before the close, while the document is still open. Lines count from 1
    // and offsets from 0.
    long offset = 0, line = 0;
    TOKgetPosition(tok, nullptr, &offset, &line);
    FUZZ_CHECK(line >= 1 && offset >= 0);
    FUZZ_CHECK(TOKclose(tok) == 1);
    FUZZ_CHECK(TOKgetDepth(tok) == 0);
  }
  TOKdestroy(tok);
  return 0;
}
