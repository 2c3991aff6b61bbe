/*
** tok_next.cpp
** The token loop: TOKnext, the queued token, the open-element stack with
** the end tags implied by the content models, start and end tags, NET,
** processing instructions, comments, marked sections and the tokens of
** entity references.
*/
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "err.h"
#include "os.h"
#include "str.h"
#include "strpool.h"
#include "tok.h"
#include "tok.msg"
#include "tokP.h"

namespace {

// Where a start tag may stand (_TOKcheckTag), besides a stack level.
constexpr int kIncluded = -1;
// Negative like kIncluded, so it can't be mistaken for a stack level, which counts from 0.
// _placeStart reports it but still opens the element.
constexpr int kNowhere = -2;

// Copies from into to (size bytes, cut and terminated).
void _copy(char *to, const char *from, int size) {
  // With no room even for the terminator, the target is left untouched.
  if (size <= 0) return;
  size_t n = from ? std::strlen(from) : 0;
  // One byte is reserved for the terminator: a text of 9 characters copied with size 8 keeps 7. A
  // null source has length 0 and gives an empty string.
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  if (n) std::memcpy(to, from, n);
  to[n] = '\0';
}

// Only looks, k characters past the cursor; nothing is consumed, so several delimiters can be
// tried at one place.
bool _at(Tokenizer *tok, int delim, int k = 0) { return _TOKdelimAt(tok, delim, k); }

// Goes by the delimiter's length alone, without comparing text, so callers first make sure that it
// stands at the cursor.
void _consume(Tokenizer *tok, int delim) { _TOKconsume(tok, tok->delimLength[delim]); }

// MSC followed by MDC.
bool _atSectionEnd(Tokenizer *tok) { return _at(tok, TOK_D_MSC) && _at(tok, TOK_D_MDC, tok->delimLength[TOK_D_MSC]); }

// MDO followed by DSO.
bool _atSectionStart(Tokenizer *tok) { return _at(tok, TOK_D_MDO) && _at(tok, TOK_D_DSO, tok->delimLength[TOK_D_MDO]); }

// The name of the innermost element, or the qualified name with option 1.
void _elementText(Tokenizer *tok, const char *name, char *text) {
  // The qualified name is made without the name argument, so callers run this while the element is
  // still on the stack: before _TOKcloseTag, or after _TOKopenTag.
  if (_TOKoption(tok, TOK_OPT_QUALIFIED)) {
    _TOKqualifiedName(tok, text, tok->textLimit);
    if (!text[0]) ERRreport<6517>(tok->err);
  } else {
    _copy(text, name, tok->textLimit);
  }
}

// Ends the innermost element: its name (or qualified name) in text.
int _endInnermost(Tokenizer *tok, char *text, bool byNet) {
  // The stack must not be empty, as top is used unchecked; _placeStart, _placeEnd and _net see to
  // that before they come here.
  OpenElement *top = _TOKtopElement(tok);
  // Taken out of the stack entry because _TOKcloseTag may shrink the stack and move it, which
  // would leave top dangling. The name itself lives in the tok->names pool.
  const char *name = top->name;
  _elementText(tok, name, text);
  _TOKcloseTag(tok, byNet);
  // An empty start tag may later take its name from here.
  tok->lastEnded = name;
  return TOK_END_TAG;
}

// An end tag implied for the innermost element.
int _impliedEnd(Tokenizer *tok, char *text, char *attrs) {
  OpenElement *top = _TOKtopElement(tok);
  // The quiet option silences the report only where the declaration lets the end tag be omitted;
  // an undeclared element is still reported.
  bool quiet = _TOKoption(tok, TOK_OPT_OMIT_QUIET) && top->def && top->def->endOmissible;
  if (_TOKoption(tok, TOK_OPT_REPORT_IMPLIED) && !quiet) {
    _TOKclause(tok, "7.3.1");
    ERRreport<5503>(tok->err, top->name);
  }
  // When a start tag forced this end, attrs still holds that tag's attributes. They were queued
  // before, and the end tag must not show them.
  attrs[0] = '\0';
  return _endInnermost(tok, text, false);
}

// Joins two exception texts with a space; null when both are empty.
char *_joined(const char *a, const char *b) {
  size_t na = a ? std::strlen(a) : 0, nb = b ? std::strlen(b) : 0;
  if (!na && !nb) return nullptr;
  // The two extra bytes are for the space and the terminator: "a b" with "c" takes 3 + 1 + 2 = 6
  // bytes and gives "a b c".
  char *s = static_cast<char *>(OSmalloc(na + nb + 2));
  if (!s) return nullptr;
  char *p = s;
  if (na) std::memcpy(p, a, na), p += na;
  if (na && nb) *p++ = ' ';
  if (nb) std::memcpy(p, b, nb), p += nb;
  *p = '\0';
  return s;
}

// Pushes an element; false (6514) when the stack cannot grow.
bool _TOKopenTag(Tokenizer *tok, const char *name, ElementDef *def, bool net) {
  // Grows by one step when full. The new block goes to a local first, so that a failure keeps the
  // old stack and its capacity.
  if (tok->stackTop >= tok->stackCapacity) {
    int capacity = tok->stackCapacity + TOK_STACK_STEP;
    OpenElement *grown = static_cast<OpenElement *>(
        OSrealloc(tok->stack, static_cast<size_t>(capacity) * sizeof(OpenElement)));
    if (!grown) {
      ERRreport<6514>(tok->err);
      return false;
    }
    tok->stack = grown;
    tok->stackCapacity = static_cast<int16_t>(capacity);
  }
  // Fetched after the growth above, since reallocation may move the entries and an earlier pointer
  // would be stale.
  const OpenElement *parent = _TOKtopElement(tok);
  OpenElement e{};
  // Done before the exception lists are allocated, so that a failure here has nothing to free.
  e.name = STPadd(tok->names, name, 1);
  if (!e.name) {
    ERRreport<6514>(tok->err);
    return false;
  }
  e.def = def;
  // Each element carries its parent's exceptions followed by its own, in a copy that it owns: a
  // parent's "fn" and its own "tbl" give "fn tbl". _TOKcheckTag thus finds inherited exceptions at
  // one level, and popping must free both lists.
  e.inclusions = _joined(parent ? parent->inclusions : nullptr, def ? def->inclusions : nullptr);
  e.exclusions = _joined(parent ? parent->exclusions : nullptr, def ? def->exclusions : nullptr);
  e.netEnabled = net;
  e.flags = 0;
  e.source = tok->input;
  e.line = _TOKline(tok);
  tok->stack[tok->stackTop++] = e;
  // Matched by the decrement in _TOKcloseTag; an entry popped in another way must not have net
  // set.
  if (net) tok->netCount++;
  return true;
}

// A "@" processing instruction directly behind a start tag goes with it:
// its text (up to the auxiliary limit) is read and dropped.
void _consumeAtPI(Tokenizer *tok) {
  if (!_TOKoption(tok, TOK_OPT_AT_PI)) return;
  int pio = tok->delimLength[TOK_D_PIO];
  if (!pio || !_at(tok, TOK_D_PIO) || _TOKpeek(tok, pio + 1) != '@') return;
  // Echo is off while the instruction is read, then an empty one is written in its place: with PIO
  // "<?" and PIC ">", the copy gets "<?@>". The former echo state is restored before that.
  bool echo = tok->echoOn;
  tok->echoOn = false;
  _TOKconsume(tok, pio + 1);
  int limit = std::min(tok->auxLimit, TOK_AUX_CLAMP);
  int len = 0;
  for (;;) {
    int c = _TOKpeek(tok, 1);
    // The end of the entity also ends the instruction; it is left unread for the next token.
    if (c == TOK_EOF || c == TOK_EOE) break;
    if (_at(tok, TOK_D_PIC)) {
      _consume(tok, TOK_D_PIC);
      break;
    }
    _TOKnext(tok);
    // Characters past the limit are still read, just not stored. The terminator may land at index
    // limit, so the buffer needs one byte more than the limit.
    if (tok->auxBuffer && len < limit) tok->auxBuffer[len++] = static_cast<char>(c);
  }
  if (tok->auxBuffer) tok->auxBuffer[len] = '\0';
  tok->echoOn = echo;
  if (echo) {
    _TOKechoWrite(tok, tok->delims[TOK_D_PIO]);
    _TOKechoWrite(tok, "@");
    _TOKechoWrite(tok, tok->delims[TOK_D_PIC]);
  }
}

// A start tag of name (in text) whose attributes are in attrs: decided,
// queued behind an implied end tag, or pushed.
int _placeStart(Tokenizer *tok, char *text, char *attrs, bool net, bool conref) {
  // An undeclared element, or one met with an empty stack, skips the placement check and is opened
  // at once.
  ElementDef *def = _TOKfindElement(tok, text);
  bool empty = conref || (def && def->type == TOK_RN_EMPTY);
  int code = empty ? TOK_EMPTY_TAG : TOK_START_TAG;
  if (def && tok->stackTop > 0) {
    // The top level takes the element as it is; a lower level means that the elements above it
    // must end first. An inclusion opens it without ending anything, and so does kNowhere after
    // its report.
    int where = _TOKcheckTag(tok, text);
    if (where == tok->stackTop - 1) {
      tok->stack[where].flags |= TOK_E_SUBELEMENT;
    } else if (where >= 0) {
      // Queued before _impliedEnd overwrites text and attrs. One element ends per call and the tag
      // is then placed anew: with DOC, SEC and P open and a tag that only DOC accepts, the calls
      // return the end of P, the end of SEC, then the start tag.
      _TOKsetPendingEvent(tok, code, text, attrs);
      // Set after the event is queued, as the queueing call has no argument for it. A CONREF tag
      // needs no such field: its code is already TOK_EMPTY_TAG.
      tok->pending.net = net;
      return _impliedEnd(tok, text, attrs);
    } else if (where == kNowhere) {
      ERRreport<4585>(tok->err, text);
    }
  }
  // A copy, because _elementText writes into text while it reads the name.
  std::string name = text;
  // Net is withheld from an empty element, whose removal below does not go through _TOKcloseTag
  // and would leave netCount too high.
  if (!_TOKopenTag(tok, name.c_str(), def, net && !empty)) return TOK_ERROR;
  _elementText(tok, name.c_str(), text);
  // It was pushed so that its qualified name could be formed. Now it is removed by hand, without
  // an end tag and without touching lastEnded or lastEndLine.
  if (empty) {
    OpenElement *top = _TOKtopElement(tok);
    OSfree(top->inclusions);
    OSfree(top->exclusions);
    tok->stackTop--;
  }
  _consumeAtPI(tok);
  return code;
}

// An end tag of name (in text).
int _placeEnd(Tokenizer *tok, char *text, char *attrs) {
  // Searches from the innermost element outwards, so of several open elements with one name the
  // nearest ends.
  int i = tok->stackTop - 1;
  while (i >= 0 && std::strcmp(tok->stack[i].name, text) != 0) --i;
  if (i < 0) {
    ElementDef *def = _TOKfindElement(tok, text);
    // Nothing is popped for an end tag that matches no open element. The report gives the line
    // where such an element last ended, or -1 when it is undeclared.
    ERRreport<4586>(tok->err, text, def ? def->lastEndLine : -1L);
    return TOK_ERROR;
  }
  // Elements inside the named one end first, one per call, while this end tag waits in the queue
  // and is placed again each time.
  if (i < tok->stackTop - 1) {
    _TOKsetPendingEvent(tok, TOK_END_TAG, text, nullptr);
    return _impliedEnd(tok, text, attrs);
  }
  return _endInnermost(tok, text, false);
}

// A name group after "<" or "</" (option 39) is read and passed over.
void _skipTagGroup(Tokenizer *tok) {
  if (!_TOKoption(tok, TOK_OPT_NAME_GROUPS) || !_at(tok, TOK_D_GRPO)) return;
  char *scratch = _TOKborrow(tok);
  if (!scratch) return;
  // Read into a borrowed buffer only to move past it; the buffer goes back at once.
  _TOKgrabGroup(tok, scratch, tok->bufSize);
  _TOKgiveBack(tok, scratch);
}

// With general name folding off the result is null rather than a table; both tag handlers pass it
// on to _TOKgrabName.
const unsigned char *_nameMap(Tokenizer *tok) {
  return _TOKoption(tok, TOK_OPT_NAMECASE_GENERAL) ? tok->classes[TOK_T_UPPER] : nullptr;
}

int _TOKhandleStartTag(Tokenizer *tok, char *text, char *attrs) {
  // Written before the tag's opening delimiter is consumed, so that in the echo copy the
  // instruction stands ahead of the tag. The flag below is set even if nothing was written, so
  // later tags never bring it.
  if (!tok->firstStartTag && tok->firstTagText && tok->echoOn) {
    _TOKechoWrite(tok, tok->delims[TOK_D_PIO]);
    _TOKechoWrite(tok, "ZOP:");
    _TOKechoWrite(tok, tok->firstTagText);
    _TOKechoWrite(tok, tok->delims[TOK_D_PIC]);
  }
  tok->firstStartTag = true;
  _consume(tok, TOK_D_STAGO);
  // Tag mode covers the group, name and attributes; it is popped before _placeStart, which may
  // read on into the content behind the tag.
  _TOKpushMode(tok, TOK_M_TAG);
  _skipTagGroup(tok);
  // Emptied so that the test below can tell a tag without a name.
  text[0] = '\0';
  if (_TOKisNameStart(tok, _TOKpeek(tok, 1))) _TOKgrabName(tok, text, tok->textLimit - 1, false, _nameMap(tok));
  if (!text[0]) {
    // An empty start tag.
    const OpenElement *top = _TOKtopElement(tok);
    // With the quiet option "<>" repeats the innermost open element, otherwise the one that ended
    // last: after "<p>one</p>" that is p. With neither at hand the name stays empty.
    if (_TOKoption(tok, TOK_OPT_OMIT_QUIET)) _copy(text, top ? top->name : "", tok->textLimit);
    else _copy(text, tok->lastEnded, tok->textLimit);
  }
  ElementDef *def = _TOKfindElement(tok, text);
  if (!def && _TOKoption(tok, TOK_OPT_REPORT_UNDECLARED)) {
    _TOKclause(tok, "7.8");
    ERRreport<4544>(tok->err, text);
  }
  bool net = false, conref = false;
  // Fills attrs and reports whether the tag ended in a way that enables NET and whether a CONREF
  // attribute makes the element empty.
  _TOKparseAttrSpecs(tok, def, attrs, &net, &conref);
  _TOKpopMode(tok);
  return _placeStart(tok, text, attrs, net, conref);
}

int _TOKhandleEndTag(Tokenizer *tok, char *text, char *attrs) {
  _consume(tok, TOK_D_ETAGO);
  _TOKpushMode(tok, TOK_M_TAG);
  _skipTagGroup(tok);
  text[0] = '\0';
  if (_TOKisNameStart(tok, _TOKpeek(tok, 1))) _TOKgrabName(tok, text, tok->textLimit - 1, false, _nameMap(tok));
  _TOKskipSeparators(tok, TOK_X_SEPARATOR, false);
  // With SHORTTAG the tag may also stop right before another tag, whose delimiter is left for the
  // next token. Anything else is reported as 4540, yet the end tag still takes effect.
  if (_at(tok, TOK_D_TAGC)) {
    _consume(tok, TOK_D_TAGC);
  } else if (!(_TOKoption(tok, TOK_OPT_SHORTTAG) && (_at(tok, TOK_D_STAGO) || _at(tok, TOK_D_ETAGO)))) {
    _TOKclause(tok, "7.5");
    ERRreport<4540>(tok->err, text);
  }
  _TOKpopMode(tok);
  if (!text[0]) {
    // An empty end tag ends the innermost element.
    const OpenElement *top = _TOKtopElement(tok);
    // With no element open the name stays empty, and _placeEnd then reports it as an end tag that
    // matches nothing.
    _copy(text, top ? top->name : "", tok->textLimit);
  }
  return _placeEnd(tok, text, attrs);
}

int _net(Tokenizer *tok, char *text) {
  // Consumed before the check, so that a NET nobody enabled is reported once and the next call
  // moves on.
  _consume(tok, TOK_D_NET);
  bool enabled = false;
  for (int i = 1; i < tok->stackTop; ++i) enabled = enabled || tok->stack[i].netEnabled;
  if (!enabled || !tok->stackTop) {
    _TOKclause(tok, "7.5");
    ERRreport<5585>(tok->err);
    return TOK_ERROR;
  }
  // The innermost element ends even when an outer one enabled NET. Passing true keeps _TOKcloseTag
  // from reporting an element that was to be ended by NET.
  return _endInnermost(tok, text, true);
}

int _comment(Tokenizer *tok, char *text) {
  int limit = std::max(0, tok->textLimit - 2);
  if (limit > 0) {
    _TOKgrabUntil(tok, text, limit, tok->delims[TOK_D_COM], true);
  } else {
    // A text buffer with no room for comment text: the text is passed
    // over, so that every call moves on.
    while (!_at(tok, TOK_D_COM) && _TOKpeek(tok, 1) != TOK_EOF) _TOKnext(tok);
    if (tok->textLimit > 0) text[0] = '\0';
  }
  // If the closing delimiter is not reached, the comment was longer than the buffer: commentOpen
  // stays true and TOKnext comes back here for the next piece. At the end of the input it is
  // cleared.
  if (_at(tok, TOK_D_COM)) {
    _consume(tok, TOK_D_COM);
    tok->commentOpen = false;
  } else {
    tok->commentOpen = _TOKpeek(tok, 1) != TOK_EOF;
  }
  return TOK_COMMENT;
}

// The code that a reference to e comes as (as _TOKlookupEntity decides),
// without opening anything.
int _referenceCode(Tokenizer *tok, const EntityRecord *e) {
  switch (e->type) {
    case TOK_RN_SUBDOC: return TOK_ENTITY_REF;
    case TOK_RN_NDATA: return _TOKexpands(tok, e->type) ? TOK_NDATA_START : TOK_ENTITY_REF;
    case TOK_RN_SDATA: return _TOKexpands(tok, e->type) ? TOK_SDATA_START : TOK_ENTITY_REF;
    case TOK_RN_PI: return _TOKexpands(tok, e->type) ? TOK_PI_START : TOK_ENTITY_REF;
    default: return _TOKexpands(tok, e->type) ? TOK_OPENED : TOK_ENTITY_REF;
  }
}

int usePendingEvent(Tokenizer *tok, char *text, char *attrs) {
  PendingEvent ev = tok->pending;
  // Emptied before the event is handled, because _placeStart and _placeEnd may queue the same tag
  // again; clearing it afterwards would lose that.
  tok->pending = PendingEvent{};
  _copy(text, ev.name, tok->textLimit);
  _copy(attrs, ev.attrs, tok->attrLimit);
  int code;
  switch (ev.code) {
    case TOK_START_TAG:
    case TOK_EMPTY_TAG:
      // A queued empty tag passes as CONREF, so it stays empty even when its declaration does not
      // say EMPTY.
      code = _placeStart(tok, text, attrs, ev.net, ev.code == TOK_EMPTY_TAG);
      break;
    case TOK_END_TAG:
      attrs[0] = '\0';
      code = _placeEnd(tok, text, attrs);
      break;
    case TOK_ENTITY_REF:
    case TOK_PI_START:
    case TOK_NDATA_START:
    case TOK_SDATA_START: {
      attrs[0] = '\0';
      // Looked up again by name, as the event holds no record. If the entity would now come as a
      // different code than the queued one, it is refused with 6503.
      EntityRecord *e = _TOKfindEntity(tok, ev.name, 'G');
      if (!e) e = _TOKfindEntity(tok, "#DEFAULT", 'G');
      if (!e || _referenceCode(tok, e) != ev.code) {
        ERRreport<6503>(tok->err, ev.name ? ev.name : "");
        code = TOK_ERROR;
      } else {
        code = _TOKentityTokens(tok, e, ev.code, text, attrs);
      }
      break;
    }
    default:
      ERRreport<6502>(tok->err, "usePendingEvent eventType bad");
      code = TOK_ERROR;
      break;
  }
  // The event owns both strings. They are freed last, since the entity case still uses the name.
  OSfree(ev.name);
  OSfree(ev.attrs);
  return code;
}

// The characters of a PI, NDATA or SDATA entity opened as text, then its
// end.
int _entityText(Tokenizer *tok, char *text) {
  // Read now, because the _TOKnext that pops the entity also frees its InputSource.
  int type = tok->input->entity->type;
  if (tok->textLimit < 2) {
    // No room for any of it: the text is passed over.
    while (_TOKpeek(tok, 1) >= 0) _TOKnext(tok);
  }
  int len = 0;
  // A long text comes in pieces, and the end code in a call of its own: 10 characters with a
  // textLimit of 5 give data of 4, 4 and 2, then the end.
  while (len < tok->textLimit - 1) {
    int c = _TOKpeek(tok, 1);
    if (c < 0) break;
    text[len++] = static_cast<char>(_TOKnext(tok));
  }
  text[len] = '\0';
  if (len > 0) return TOK_DATA;
  _TOKnext(tok);  // pops the entity
  return type == TOK_RN_PI ? TOK_PI_END : type == TOK_RN_NDATA ? TOK_NDATA_END : TOK_SDATA_END;
}

// Skips an ignored marked section up to its MSC; sections nested in it
// are counted, so that their ends do not end it.
int _ignoredSection(Tokenizer *tok) {
  // Reached on the call after TOK_IGNORED, which leaves the section's end unread; an empty section
  // comes here directly.
  if (_atSectionEnd(tok)) {
    _TOKconsume(tok, tok->delimLength[TOK_D_MSC] + tok->delimLength[TOK_D_MDC]);
    tok->msDepth--;
    return TOK_SECTION_END;
  }
  // With the usual delimiters, "a <![ x ]]> b ]]>" raises this to 1 and back to 0, and only the
  // second "]]>" ends the skipping.
  int nested = 0;
  for (;;) {
    int c = _TOKpeek(tok, 1);
    if (c == TOK_EOF) {
      _TOKclause(tok, "10.4");
      ERRreport<4566>(tok->err);
      return TOK_END;
    }
    // The entity's end is read over, so the section goes on in the source that referred to it.
    if (c == TOK_EOE) {
      _TOKnext(tok);
      continue;
    }
    if (_atSectionStart(tok)) {
      _TOKconsume(tok, tok->delimLength[TOK_D_MDO] + tok->delimLength[TOK_D_DSO]);
      nested++;
      continue;
    }
    if (_atSectionEnd(tok)) {
      if (nested == 0) return TOK_IGNORED;
      _TOKconsume(tok, tok->delimLength[TOK_D_MSC] + tok->delimLength[TOK_D_MDC]);
      nested--;
      continue;
    }
    _TOKnext(tok);
  }
}

// Decides whether a run of separators is reported or dropped. It counts as data only in content,
// inside a declared element that either has no content model or names #PCDATA in it: blanks
// between the children of a model without #PCDATA disappear.
bool _separatorData(Tokenizer *tok) {
  if (_TOKmode(tok) != TOK_M_CON) return false;
  const OpenElement *top = _TOKtopElement(tok);
  if (!top || !top->def) return false;
  if (top->def->type != TOK_RN_MODEL) return true;
  return top->def->model && std::strstr(top->def->model, "#PCDATA") != nullptr;
}

// The pending delimiter's token.
int _delimiter(Tokenizer *tok, int d, char *keyword, char *text, char *attrs) {
  // Cleared first, since the DSC case may set it again.
  tok->pendingDelim = 0;
  switch (d) {
    case TOK_D_COM:
      _consume(tok, TOK_D_COM);
      return _comment(tok, text);
    case TOK_D_DSC:
      // Two calls share this delimiter. The first returns the end of the prolog and leaves DSC
      // pending, so TOKnext skips its scan and comes straight back; the second consumes it and
      // closes the subset.
      if (!tok->instanceStarted) {
        tok->instanceStarted = true;
        tok->pendingDelim = d;  // read again on the next call
        return TOK_PROLOG_END;
      }
      _consume(tok, TOK_D_DSC);
      _TOKpopMode(tok);
      tok->prologDone = true;
      return TOK_SUBSET_END;
    case TOK_D_ETAGO:
      return _TOKhandleEndTag(tok, text, attrs);
    case TOK_D_MDC:
      _consume(tok, TOK_D_MDC);
      _TOKpopMode(tok);
      // MDC closes either a comment declaration or a declaration subset; this flag tells them
      // apart.
      if (tok->inComment) {
        tok->inComment = false;
        tok->commentOpen = false;
        return TOK_COMMENT_END;
      }
      return TOK_SUBSET_END;
    case TOK_D_MDO:
      _consume(tok, TOK_D_MDO);
      return _TOKparseDeclaration(tok, keyword, text, attrs);
    case TOK_D_MSC:
      // Without an open section the delimiter is still consumed, so that scanning moves on, and
      // msDepth is not taken below 0.
      if (tok->msDepth <= 0) {
        _TOKclause(tok, "10.4");
        ERRreport<4537>(tok->err);
        _consume(tok, TOK_D_MSC);
        if (_at(tok, TOK_D_MDC)) _consume(tok, TOK_D_MDC);
        return TOK_ERROR;
      }
      _consume(tok, TOK_D_MSC);
      if (_at(tok, TOK_D_MDC)) _consume(tok, TOK_D_MDC);
      tok->msDepth--;
      return TOK_SECTION_END;
    case TOK_D_NET:
      return _net(tok, text);
    case TOK_D_PIC: {
      _consume(tok, TOK_D_PIC);
      _TOKpopMode(tok);
      bool zop = tok->inZopPI;
      tok->inZopPI = false;
      // Turned back on only when there is an echo directory, whatever kind of instruction has
      // ended.
      tok->echoOn = tok->echoDir != nullptr;
      return zop ? TOK_ZOP_PI_END : TOK_PI_END;
    }
    case TOK_D_PIO: {
      int pio = tok->delimLength[TOK_D_PIO];
      bool zop = _TOKmatchAt(tok, pio, "ZOP:", nullptr);
      // "ZOP:" instructions stay out of the echo copy.
      if (zop) tok->echoOn = false;
      // Comes after echo is switched off, so the opening delimiter of a "ZOP:" instruction is not
      // copied either.
      _consume(tok, TOK_D_PIO);
      _TOKpushMode(tok, TOK_M_PI);
      if (zop) {
        // The 4 characters of "ZOP:" matched above.
        _TOKconsume(tok, 4);
        tok->inZopPI = true;
        return TOK_ZOP_PI_START;
      }
      return TOK_PI_START;
    }
    case TOK_D_STAGO:
      return _TOKhandleStartTag(tok, text, attrs);
    // A delimiter with no handling here is reported and one character of it returned as data, so
    // that the call still advances.
    default: {
      char mode[32], delim[32];
      TOKmodeName(_TOKmode(tok), mode, sizeof mode);
      TOKdelimName(d, delim, sizeof delim);
      ERRreport<4570>(tok->err, mode, delim);
      int c = _TOKnext(tok);
      text[0] = c >= 0 ? static_cast<char>(c) : '\0';
      text[1] = '\0';
      return TOK_DATA;
    }
  }
}

}  // namespace

// Looks from the innermost element outwards for one that accepts name. The result is that
// element's level, or a negative constant when it is an inclusion or fits nowhere.
int _TOKcheckTag(Tokenizer *tok, const char *name) {
  if (tok->stackTop == 0) return 0;
  bool anySubelement = _TOKoption(tok, TOK_OPT_ANY_SUBELEMENT);
  for (int i = tok->stackTop - 1; i >= 0; --i) {
    const OpenElement &e = tok->stack[i];
    const ElementDef *def = e.def;
    // Tested before the exclusions, so a name in the element's own model is accepted even if it is
    // excluded.
    if (def && def->type == TOK_RN_MODEL && _TOKhasWord(def->model, name)) return i;
    // An excluded name is not refused outright; the search goes on further out, where the
    // exclusion may not hold.
    if (_TOKhasWord(e.exclusions, name)) continue;
    if (def && def->type == TOK_RN_ANY) return i;
    if (_TOKhasWord(e.inclusions, name)) return kIncluded;
    // An element without a model takes any child except one of its own name, which is sought
    // further out and so ends this one. The option lifts that exception.
    if ((!def || !def->model) && (anySubelement || std::strcmp(name, e.name) != 0)) return i;
  }
  return kNowhere;
}

int _TOKcloseTag(Tokenizer *tok, bool byNet) {
  if (tok->stackTop <= 0) return 0;
  OpenElement &e = tok->stack[tok->stackTop - 1];
  OSfree(e.inclusions);
  OSfree(e.exclusions);
  e.inclusions = e.exclusions = nullptr;
  if (e.netEnabled) {
    tok->netCount--;
    // NET was announced for this element but something else ended it.
    if (!byNet) ERRreport<2528>(tok->err, e.name);
  }
  // Kept for the report that _placeEnd makes when an end tag comes too late.
  if (e.def) e.def->lastEndLine = _TOKline(tok);
  tok->stackTop--;
  // Gives back at most one step per call. The reference e may be stale after the reallocation, so
  // its uses all stand above; if no smaller block is had, the present one stays.
  if (tok->stackCapacity - tok->stackTop > 13 && tok->stackCapacity > TOK_STACK_STEP) {
    int capacity = tok->stackCapacity - TOK_STACK_STEP;
    OpenElement *shrunk = static_cast<OpenElement *>(
        OSrealloc(tok->stack, static_cast<size_t>(capacity) * sizeof(OpenElement)));
    if (shrunk) {
      tok->stack = shrunk;
      tok->stackCapacity = static_cast<int16_t>(capacity);
    }
  }
  return 1;
}

// Lets a caller place a tag by its name without reading markup: 1 is a start tag, 2 an end tag, 3
// a start tag treated as empty. The name must be in text, and implied end tags are queued as for
// tags that were read.
int _TOKhandleTagStack(Tokenizer *tok, int kind, char *text, char *attrs) {
  switch (kind) {
    case 1: return _placeStart(tok, text, attrs, false, false);
    case 2: return _placeEnd(tok, text, attrs);
    case 3: return _placeStart(tok, text, attrs, false, true);
    default:
      ERRreport<6015>(tok->err, "_TOKhandleTagStack");
      return TOK_ERROR;
  }
}

int _TOKentityTokens(Tokenizer *tok, EntityRecord *record, int code, char *text, char *attrs) {
  switch (code) {
    case TOK_ENTITY_REF:
      // These two put a fixed word in text and the entity's description in attrs; other types give
      // just their name.
      if (record->type == TOK_RN_NDATA || record->type == TOK_RN_SUBDOC) {
        _copy(text, record->type == TOK_RN_NDATA ? "#NDATA" : "#SUBDOC", tok->textLimit);
        _TOKdescribeEntity(tok, record, attrs, tok->attrLimit);
      } else {
        _copy(text, record->name, tok->textLimit);
      }
      return TOK_ENTITY_REF;
    case TOK_PI_START:
    case TOK_NDATA_START:
    case TOK_SDATA_START:
      // Opening it makes it tok->input, so the next TOKnext goes to _entityText, which delivers
      // the characters and then the matching end code.
      if (!_TOK_ENTopen(tok, record->name, 'G', record, 1)) return TOK_ERROR;
      if (code == TOK_NDATA_START) _copy(attrs, record->notation, tok->attrLimit);
      return code;
    default:
      ERRreport<6502>(tok->err, "_TOKentityTokens code");
      return TOK_ERROR;
  }
}

// Returns one token per call. What earlier calls left over is served first, in a fixed order: held
// data, the queued event, an entity opened as text, an unfinished comment, an ignored section.
// Only then is new input scanned up to a delimiter.
int TOKnext(Tokenizer *tok, char *keyword, char *text, char *attrs, long *offset) {
  if (!tok || !keyword || !text || !attrs) {
    ERRreport<6531>(tok && _TOKvalid(tok) ? tok->err : nullptr);
    return TOK_ERROR;
  }
  if (!_TOKvalid(tok)) return TOK_ERROR;
  keyword[0] = text[0] = attrs[0] = '\0';
  if (!tok->input) return TOK_END;
  // Counts within the current source, before this token is read, so it starts again at 0 in each
  // opened entity.
  if (offset) *offset = tok->input->consumed;
  tok->auxLimit = std::min(tok->auxLimit, TOK_AUX_CLAMP);

  // Data read when the end of the prolog was returned comes first.
  if (tok->heldData) {
    _copy(text, tok->heldData, tok->textLimit);
    OSfree(tok->heldData);
    tok->heldData = nullptr;
    return TOK_DATA;
  }
  // Must precede any reading: the queued tag was read before what now stands at the cursor.
  if (tok->pending.code) return usePendingEvent(tok, text, attrs);

  InputSource *src = tok->input;
  if (src->entity && (src->entity->type == TOK_RN_PI || src->entity->type == TOK_RN_NDATA ||
                      src->entity->type == TOK_RN_SDATA))
    return _entityText(tok, text);

  if (tok->inComment && tok->commentOpen) {
    int mode = _TOKmode(tok);
    if (mode != TOK_M_MD && mode != TOK_M_DS) ERRreport<4535>(tok->err);
    if (_TOKpeek(tok, 1) == TOK_EOF) return TOK_END;
    return _comment(tok, text);
  }

  // The innermost section decides; its content is skipped without looking for other markup.
  if (tok->msDepth > 0 && tok->msStack[tok->msDepth - 1] == TOK_RN_IGNORE) return _ignoredSection(tok);

  // Skipped when a delimiter is already waiting, as after the end of the prolog was returned.
  while (!tok->pendingDelim) {
    if (_TOKpeek(tok, 1) == TOK_EOF) return TOK_END;
    int kind = 0;
    // A text buffer too small for one character still lets the markup be
    // found; the data that it cannot hold is passed over.
    char scratch[2];
    bool tiny = tok->textLimit < 2;
    int d = _TOKgrabData(tok, tiny ? scratch : text, tiny ? 2 : tok->textLimit, &kind);
    // Saved before a tiny buffer resets kind, so that text which can't be delivered still ends the
    // prolog below.
    bool nonBlank = kind == 97;
    if (tiny) {
      if (tok->textLimit > 0) text[0] = '\0';
      kind = 0;
    }
    // The first real text, or a delimiter other than MDO, in content ends the prolog. This is
    // reported once, and the token that showed it follows on a later call: text through heldData,
    // a delimiter through pendingDelim.
    if (!tok->instanceStarted && !tok->prologDone && _TOKmode(tok) == TOK_M_CON &&
        (nonBlank || (d && d != TOK_D_MDO))) {
      tok->instanceStarted = true;
      if (kind == 97) {
        // Kept for the next call, not dropped.
        size_t n = std::strlen(text) + 1;
        tok->heldData = static_cast<char *>(OSmalloc(n));
        if (tok->heldData) std::memcpy(tok->heldData, text, n);
        else ERRreport<5598>(tok->err, "TOKnext");
      }
      text[0] = '\0';
      return TOK_PROLOG_END;
    }
    // Text in a comment declaration or a declaration subset is reported but still returned.
    if (kind == 97) {
      if (tok->inComment) {
        _TOKclause(tok, "10.3");
        ERRreport<5514>(tok->err);
      } else if (_TOKmode(tok) == TOK_M_DS) {
        _TOKclause(tok, "11.1");
        ERRreport<5515>(tok->err, text);
      }
      return TOK_DATA;
    }
    if (kind == 32 && _separatorData(tok)) return TOK_DATA;
    text[0] = '\0';
    // Scanning may itself have queued an event; it goes out before the delimiter or any further
    // text.
    if (tok->pending.code) return usePendingEvent(tok, text, attrs);
    if (!d && _TOKpeek(tok, 1) == TOK_EOF) return TOK_END;
    // Otherwise a full buffer of dropped separators: read on.
  }
  return _delimiter(tok, tok->pendingDelim, keyword, text, attrs);
}
