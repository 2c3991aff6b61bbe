/*
** tok_decl.cpp
** Markup declarations: the dispatch after MDO, DOCTYPE, ELEMENT, ATTLIST,
** ENTITY, NOTATION and marked sections, external identifiers, and the
** attribute and notation definitions they make.
**
** A declaration that parses returns its token code with the closing MDC
** still ahead (TOKnext gives it as code 23 next); one that is skipped for an
** error consumes its MDC and gives code 9 (or its own code when only its
** tail was bad).
*/
#include <cstdio>
#include <cstring>
#include <string>

#include "err.h"
#include "falloc.h"
#include "os.h"
#include "str.h"
#include "strpool.h"
#include "tok.h"
#include "tok.msg"
#include "tokP.h"

namespace {

// Reads the markup after MDO and records what it declares. _TOKparseDeclaration chooses by the
// first characters, pushes the declaration mode and hands over to the parser for the keyword,
// which moves the shared cursor, fills the caller's buffers and returns a token code. Definitions
// end up in tables and lists reached through the Tokenizer. _skipPs runs between parameters,
// because it also opens parameter entity references. An error path that gives up calls _skipRest,
// which skips the declaration and pops its mode; after a declaration that parses, the mode stays
// pushed.
constexpr int kMaxAttrDefs = 1000;

// Null when the option is off; the callers hand it to _TOKgrabName in place of a table.
const unsigned char *_foldMap(Tokenizer *tok, int option) {
  return _TOKoption(tok, option) ? tok->classes[TOK_T_UPPER] : nullptr;
}

// Folds text already in a buffer, such as a group, for which _TOKgrabGroup takes no table.
void _fold(Tokenizer *tok, char *s, int option) {
  if (_TOKoption(tok, option)) STRtranslate(tok->classes[TOK_T_UPPER], s);
}

// A borrowed work buffer, given back on every path.
class Work {
 public:
  explicit Work(Tokenizer *tok) : tok_(tok), buf_(_TOKborrow(tok)) {
    // An empty string from the start, so that a buffer nothing was read into can still be tested;
    // _TOKparseElement finds out this way whether there were exceptions.
    if (buf_) buf_[0] = '\0';
  }
  ~Work() {
    if (buf_) _TOKgiveBack(tok_, buf_);
  }
  // A copy would give the same buffer back twice.
  Work(const Work &) = delete;
  Work &operator=(const Work &) = delete;
  char *get() const { return buf_; }
  // To be tested before get is used, since borrowing can fail.
  explicit operator bool() const { return buf_ != nullptr; }

 private:
  Tokenizer *tok_;
  char *buf_;
};

// Parameter separators: separators, comments, the ends of entities, and
// parameter entity references, which are opened in place.
void _skipPs(Tokenizer *tok) {
  // Starts over after a reference, since the entity just opened may begin with separators or with
  // another reference.
  for (;;) {
    _TOKskipSeparators(tok, TOK_X_SEPARATOR, true);
    if (_TOKdelimAt(tok, TOK_D_PERO, 0) && _TOKcheckContext(tok, TOK_D_PERO, 0)) {
      if (!_TOKopenParameterRef(tok)) continue;
      continue;
    }
    return;
  }
}

bool _at(Tokenizer *tok, int delim) { return _TOKdelimAt(tok, delim, 0); }

void _consume(Tokenizer *tok, int delim) { _TOKconsume(tok, tok->delimLength[delim]); }

// MINUS that does not begin a comment.
bool _atMinus(Tokenizer *tok) { return _at(tok, TOK_D_MINUS) && !_at(tok, TOK_D_COM); }

// What follows a declared name must be a separator, a parameter entity
// reference or a comment.
bool _separatedAfterName(Tokenizer *tok) {
  int c = _TOKpeek(tok, 1);
  // The end of an entity counts too, for a name that came from a parameter entity. MDC does not,
  // so a declaration that ends right after its name gets the caller's message.
  return c == TOK_EOE || _TOKisSeparator(tok, c) || _at(tok, TOK_D_PERO) || _at(tok, TOK_D_COM);
}

// Skips the rest of the declaration, its MDC and its mode.
void _skipRest(Tokenizer *tok) {
  // Pops one mode, so the declaration's own mode must be on top, and a declaration may come here
  // only once.
  _TOKskipDeclaration(tok);
  _TOKpopMode(tok);
}

// A keyword into buffer (size bytes), folded to upper case; its reserved
// number (0 for none or no keyword).
int _keyword(Tokenizer *tok, char *buffer, int size) {
  buffer[0] = '\0';
  // Without a name start nothing is consumed and buffer stays empty, which callers use to tell a
  // missing keyword from an unknown one.
  if (!_TOKisNameStart(tok, _TOKpeek(tok, 1))) return 0;
  _TOKgrabName(tok, buffer, size - 1, false, tok->classes[TOK_T_UPPER]);
  // The rest of an overlong word is no keyword either.
  while (_TOKisNameChar(tok, _TOKpeek(tok, 1))) _TOKnext(tok);
  return TOKreservedNumber(tok, buffer);
}

// A name or a name group into buffer (size bytes); names are folded with
// option. False when neither is at the cursor.
bool _nameOrGroup(Tokenizer *tok, char *buffer, int size, int option) {
  buffer[0] = '\0';
  if (_at(tok, TOK_D_GRPO)) {
    _TOKgrabGroup(tok, buffer, size);
    _fold(tok, buffer, option);
    // A group counts as found whatever it holds, while a single name must leave at least one
    // character.
    return true;
  }
  if (!_TOKrecoverName(tok, false, TOK_D_MDC)) return false;
  _TOKgrabName(tok, buffer, size - 1, false, _foldMap(tok, option));
  return buffer[0] != '\0';
}

// Calls fn for every name of a name or a name group.
template <class Fn> void _eachName(Tokenizer *tok, const char *text, Fn fn) {
  // Any character that is not a name character separates, so "(A|B)" gives A and then B, and a
  // single name gives one call. The pointer passed to fn is good only during that call, because
  // the string is reused.
  std::string name;
  for (const char *p = text;; ++p) {
    if (*p && _TOKisNameChar(tok, static_cast<unsigned char>(*p))) {
      name += *p;
      continue;
    }
    if (!name.empty()) fn(name.c_str());
    name.clear();
    if (!*p) break;
  }
}

// The literals of an external identifier after its keyword: for PUBLIC
// the public and the system identifier, for SYSTEM the system identifier.
void _externalLiterals(Tokenizer *tok, int kind, char *publicId, char *systemId, bool reportMissing) {
  // Both are emptied first, so that each early return leaves valid strings.
  publicId[0] = systemId[0] = '\0';
  int limit = tok->attrLimit > 0 ? tok->attrLimit - 1 : 0;
  _skipPs(tok);
  if (kind == 'P') {
    // Without a public identifier, no system identifier is looked for.
    if (!_TOKgrabLiteral(tok, publicId, limit, false)) return;
    _skipPs(tok);
    // reportMissing concerns only the system identifier after PUBLIC; SYSTEM with no literal gives
    // no message.
    if (!_TOKgrabLiteral(tok, systemId, limit, false) && reportMissing) ERRreport<4509>(tok->err);
    return;
  }
  if (!_TOKgrabLiteral(tok, systemId, limit, false)) return;
  _skipPs(tok);
  // SYSTEM takes one literal. A second one is read to move the cursor past it and to show it in
  // the message.
  Work extra(tok);
  if (extra && _TOKgrabLiteral(tok, extra.get(), tok->bufSize - 1, false)) {
    _TOKclause(tok, "10.1.6");
    ERRreport<4512>(tok->err, extra.get());
  }
}

int _kindOf(int number) { return number == TOK_RN_PUBLIC ? 'P' : number == TOK_RN_SYSTEM ? 'S' : '?'; }

}  // namespace

int _TOKparseExternalId(Tokenizer *tok, char *publicId, char *systemId, bool reportMissing) {
  publicId[0] = systemId[0] = '\0';
  _skipPs(tok);
  char word[16];
  // A word that is neither PUBLIC nor SYSTEM has been consumed by now, and the caller goes on
  // behind it with two empty strings.
  int kind = _kindOf(_keyword(tok, word, sizeof word));
  if (kind == '?') {
    _TOKclause(tok, "10.1.6");
    ERRreport<4517>(tok->err, word);
    return kind;
  }
  _externalLiterals(tok, kind, publicId, systemId, reportMissing);
  return kind;
}

// Puts the new definition in front, so a list runs from the newest to the oldest and the caller
// must keep the returned pointer. When memory runs out the old list comes back unchanged and the
// attribute is lost.
AttrDef *_TOKdefineAttr(Tokenizer *tok, AttrDef *list, const char *name, int declaredValue,
                        int defaultType, const char *group, const char *defaultValue) {
  AttrDef *a = static_cast<AttrDef *>(FALLOCalloc(tok->arena, sizeof(AttrDef), 1));
  if (!a) {
    ERRreport<5598>(tok->err, "_TOKdefineAttr.1");
    return list;
  }
  // The strings are copied because _TOKparseAttlist reuses its buffers for the next attribute.
  a->name = FALLOCstrdup(tok->arena, name ? name : "");
  a->group = group ? FALLOCstrdup(tok->arena, group) : nullptr;
  a->defaultValue = defaultValue ? FALLOCstrdup(tok->arena, defaultValue) : nullptr;
  if (!a->name || (group && !a->group) || (defaultValue && !a->defaultValue)) {
    ERRreport<5598>(tok->err, "_TOKdefineAttr.2");
    return list;
  }
  a->declaredValue = declaredValue;
  a->defaultType = defaultType;
  a->next = list;
  return a;
}

int _TOKdefineNotation(Tokenizer *tok, const char *name, const char *systemId) {
  // The first definition stands. A repeated one is reported but still returns 1; 0 is kept for
  // lack of memory.
  if (STPget(tok->notations, name)) {
    _TOKclause(tok, "11.4");
    ERRreport<4521>(tok->err, name);
    return 1;
  }
  // The system identifier goes into the names pool and its address is the value stored under the
  // notation's name, so that string must stay in place as long as the notation is used.
  const char *sys = STPadd(tok->names, systemId ? systemId : "", 1);
  if (!sys || !STPadd(tok->notations, name, reinterpret_cast<intptr_t>(sys))) {
    ERRreport<5598>(tok->err, "_TOKdefineNotation.1");
    return 0;
  }
  return 1;
}

const char *_TOKnotationSystemId(Tokenizer *tok, const char *name) {
  // Turns the stored value back into the address. An unknown or null name gives "", so the result
  // can go straight to a %s.
  intptr_t v = name ? STPget(tok->notations, name) : 0;
  return v ? reinterpret_cast<const char *>(v) : "";
}

namespace {

//----- DOCTYPE

int _TOKparseDoctype(Tokenizer *tok, char *text, char *attrs) {
  int code = TOK_DOCTYPE;
  if (tok->prologDone) {
    _TOKclause(tok, "7.1");
    ERRreport<4572>(tok->err);
    // A DOCTYPE that comes too late is still read to its end; only the returned code differs.
    code = TOK_ERROR;
  }
  _skipPs(tok);
  if (!_nameOrGroup(tok, text, tok->textLimit, TOK_OPT_NAMECASE_GENERAL)) text[0] = '\0';
  _skipPs(tok);
  // A name alone, as in <!DOCTYPE BOOK>, is complete here, before any buffer is borrowed.
  if (_at(tok, TOK_D_MDC)) return code;
  Work pub(tok), sys(tok);
  if (!pub || !sys) {
    ERRreport<5598>(tok->err, "_TOKparseDoctype");
    _skipRest(tok);
    return TOK_ERROR;
  }
  // With a subset directly after the name there is no external identifier, and both strings stay
  // empty.
  if (!_at(tok, TOK_D_DSO)) {
    if (_TOKparseExternalId(tok, pub.get(), sys.get(), false) == '?') {
      _TOKclause(tok, "11.1");
      ERRreport<6533>(tok->err, text);
    }
    _skipPs(tok);
  }
  if (_at(tok, TOK_D_DSO)) {
    _consume(tok, TOK_D_DSO);
    // Goes on top of the mode that _TOKparseDeclaration pushed for the declaration itself.
    _TOKpushMode(tok, TOK_M_DS);
  }
  std::snprintf(attrs, static_cast<size_t>(tok->attrLimit > 0 ? tok->attrLimit : 1),
                "DOCTYPE='%s' PUBLICID='%s' SYSTEMID='%s'", text, pub.get(), sys.get());
  return code;
}

//----- ELEMENT

// "-" (false) or "O" (true); a missing flag counts as "-".
bool _omissionFlag(Tokenizer *tok) {
  _skipPs(tok);
  if (_atMinus(tok)) {
    _consume(tok, TOK_D_MINUS);
    return false;
  }
  int c = _TOKpeek(tok, 1);
  // The letter is a flag only when it stands alone; a longer word beginning with O is left for the
  // caller. When the flags are left out, as in <!ELEMENT BR EMPTY>, both calls consume nothing.
  if ((c == 'O' || c == 'o') && !_TOKisNameChar(tok, _TOKpeek(tok, 2))) {
    _TOKnext(tok);
    return true;
  }
  return false;
}

int _TOKparseElement(Tokenizer *tok, char *text, char *attrs) {
  _skipPs(tok);
  // If no name is found, text is empty and _eachName below defines nothing.
  _nameOrGroup(tok, text, tok->textLimit, TOK_OPT_NAMECASE_GENERAL);
  if (!_separatedAfterName(tok)) {
    _TOKclause(tok, "11.2");
    ERRreport<5507>(tok->err, text);
  }
  bool startOmissible = _omissionFlag(tok);
  bool endOmissible = _omissionFlag(tok);
  _skipPs(tok);
  int type;
  if (_at(tok, TOK_D_GRPO)) {
    type = TOK_RN_MODEL;
    int len = _TOKgrabGroup(tok, attrs, tok->attrLimit);
    if (len < 0) len = 0;
    int c = _TOKpeek(tok, 1);
    // The occurrence indicator becomes part of the model, as in "(A|B)+". It needs two bytes,
    // itself and the terminator: with len 5 an attrLimit of 7 is enough, since 6 < 7, and 6 is
    // not.
    if ((_at(tok, TOK_D_OPT) || _at(tok, TOK_D_PLUS) || _at(tok, TOK_D_REP)) && len + 1 < tok->attrLimit) {
      attrs[len++] = static_cast<char>(c);
      attrs[len] = '\0';
      _TOKnext(tok);
    } else if (_at(tok, TOK_D_OPT) || _at(tok, TOK_D_PLUS) || _at(tok, TOK_D_REP)) {
      // Consumed even when there is no room, or a PLUS would be taken below for the start of the
      // inclusions.
      _TOKnext(tok);
    }
  } else {
    char word[16];
    type = _keyword(tok, word, sizeof word);
    // Any other word ends the declaration before an element has been defined.
    if (type != TOK_RN_ANY && type != TOK_RN_EMPTY && type != TOK_RN_RCDATA && type != TOK_RN_CDATA) {
      _TOKclause(tok, "11.2");
      ERRreport<4546>(tok->err, word);
      _skipRest(tok);
      return TOK_ERROR;
    }
    std::snprintf(attrs, static_cast<size_t>(tok->attrLimit > 0 ? tok->attrLimit : 1), "%s", word);
  }
  // Exceptions: exclusions, then inclusions.
  Work exclusions(tok), inclusions(tok);
  if (!exclusions || !inclusions) {
    ERRreport<5598>(tok->err, "_TOKparseElement");
    _skipRest(tok);
    return TOK_ERROR;
  }
  _skipPs(tok);
  // MINUS must touch the group, as in -(A); the offset makes the second test look just behind
  // MINUS.
  if (_atMinus(tok) && _TOKdelimAt(tok, TOK_D_GRPO, tok->delimLength[TOK_D_MINUS])) {
    _consume(tok, TOK_D_MINUS);
    _TOKgrabGroup(tok, exclusions.get(), tok->bufSize);
    _skipPs(tok);
  }
  if (_at(tok, TOK_D_PLUS) && _TOKdelimAt(tok, TOK_D_GRPO, tok->delimLength[TOK_D_PLUS])) {
    _consume(tok, TOK_D_PLUS);
    _TOKgrabGroup(tok, inclusions.get(), tok->bufSize);
    _skipPs(tok);
  }
  bool skipped = false;
  // Still a MINUS here: one without a group, or exclusions written after the inclusions. In "+(B)
  // -(A)" the inclusions are read and the cursor stops at this MINUS.
  if (_atMinus(tok)) {
    _TOKclause(tok, "11.2.5");
    ERRreport<4569>(tok->err, text);
    skipped = true;
  } else if (!_at(tok, TOK_D_MDC)) {
    _TOKclause(tok, "11.2.5");
    ERRreport<4547>(tok->err, text);
    skipped = true;
  }
  const char *model = attrs;
  // Null stands for no exceptions. These pointers lead into the work buffers, so they are good
  // only while those are held.
  const char *excl = exclusions.get()[0] ? exclusions.get() : nullptr;
  const char *incl = inclusions.get()[0] ? inclusions.get() : nullptr;
  // Every name of a group gets the same type, flags, model and exceptions. This happens even when
  // the tail was bad, and skipping waits until afterwards.
  _eachName(tok, text, [&](const char *name) {
    _TOKdefineElement(tok, name, type, startOmissible, endOmissible, model, incl, excl, true);
  });
  if (skipped) _skipRest(tok);
  return TOK_ELEMENT_DECL;
}

//----- ATTLIST

bool _isDeclaredValue(int n) {
  // NOTATION is not listed because _TOKparseAttlist tests for it first, and an enumerated group
  // has no keyword.
  switch (n) {
    case TOK_RN_CDATA: case TOK_RN_ENTITIES: case TOK_RN_ENTITY: case TOK_RN_ID:
    case TOK_RN_IDREF: case TOK_RN_IDREFS: case TOK_RN_NAME: case TOK_RN_NAMES:
    case TOK_RN_NMTOKEN: case TOK_RN_NMTOKENS: case TOK_RN_NUMBER: case TOK_RN_NUMBERS:
    case TOK_RN_NUTOKEN: case TOK_RN_NUTOKENS:
      return true;
    default:
      return false;
  }
}

bool _isDefaultKeyword(int n) {
  return n == TOK_RN_FIXED || n == TOK_RN_REQUIRED || n == TOK_RN_CURRENT || n == TOK_RN_CONREF ||
         n == TOK_RN_IMPLIED;
}

}  // namespace

/* The option by which values of an attribute of this declared value are
** folded; 0 for CDATA (never folded). */
int _TOKvalueFoldOption(int declaredValue) {
  if (declaredValue == TOK_RN_CDATA) return 0;
  if (declaredValue == TOK_RN_ENTITY || declaredValue == TOK_RN_ENTITIES) return TOK_OPT_NAMECASE_ENTITY;
  // Also reached with 0, the declared value of an attribute whose keyword was not recognised.
  return TOK_OPT_NAMECASE_GENERAL;
}

namespace {

int _TOKparseAttlist(Tokenizer *tok, char *text, char *attrs) {
  _skipPs(tok);
  if (_at(tok, TOK_D_RNI)) {
    // RNI NOTATION and a notation name or group: the list goes to an
    // element entry of that name.
    _consume(tok, TOK_D_RNI);
    char word[16];
    // Only moves the cursor past the word; which word it was is not tested.
    _keyword(tok, word, sizeof word);
    _skipPs(tok);
  }
  _nameOrGroup(tok, text, tok->textLimit, TOK_OPT_NAMECASE_GENERAL);
  Work name(tok), group(tok), value(tok);
  if (!name || !group || !value) {
    ERRreport<5598>(tok->err, "_TOKparseAttlist");
    _skipRest(tok);
    return TOK_ERROR;
  }
  // One list is built for the whole declaration and handed to its elements at the end.
  AttrDef *list = nullptr;
  int count = 0;
  bool skipped = false;
  for (;;) {
    _skipPs(tok);
    if (_TOKpeek(tok, 1) == TOK_EOF || _at(tok, TOK_D_MDC)) break;
    // Tested after the MDC, so exactly 1000 definitions pass without a message. A further one ends
    // the reading; the 1000 are still attached.
    if (count == kMaxAttrDefs) {
      _TOKclause(tok, "11.3.1");
      ERRreport<6510>(tok->err, kMaxAttrDefs);
      skipped = true;
      break;
    }
    if (!_TOKrecoverName(tok, false, TOK_D_MDC)) break;
    _TOKgrabName(tok, name.get(), tok->bufSize - 1, false, _foldMap(tok, TOK_OPT_NAMECASE_GENERAL));
    _skipPs(tok);
    // The name without a declared value is dropped; the definitions before it are kept.
    if (_at(tok, TOK_D_MDC)) {
      _TOKclause(tok, "11.3.3");
      ERRreport<4574>(tok->err, name.get());
      break;
    }
    // Declared value.
    int declared;
    // The buffer serves every attribute in turn, so without this an attribute would inherit the
    // group of the one before.
    group.get()[0] = '\0';
    if (_at(tok, TOK_D_GRPO)) {
      declared = TOK_RN_ENUMERATED;
      _TOKgrabGroup(tok, group.get(), tok->bufSize);
      // Folded by the same option as lone values in a tag, so that _TOKhasWord can find them in
      // the group.
      _fold(tok, group.get(), TOK_OPT_NAMECASE_GENERAL);
    } else {
      char word[16];
      declared = _keyword(tok, word, sizeof word);
      if (declared == TOK_RN_NOTATION) {
        _skipPs(tok);
        if (_at(tok, TOK_D_GRPO)) {
          _TOKgrabGroup(tok, group.get(), tok->bufSize);
          _fold(tok, group.get(), TOK_OPT_NAMECASE_GENERAL);
        } else {
          _TOKclause(tok, "11.3.3");
          ERRreport<5500>(nullptr, name.get());
        }
      } else if (!_isDeclaredValue(declared)) {
        _TOKclause(tok, "11.3.3");
        ERRreport<4568>(tok->err, word);
        // The attribute is still defined, so that its default value is read and the list goes on.
        declared = 0;
      }
    }
    _skipPs(tok);
    if (_at(tok, TOK_D_MDC)) {
      _TOKclause(tok, "11.3.4");
      ERRreport<4575>(tok->err, name.get());
      break;
    }
    // Default value.
    int defaultType = TOK_RN_LITERAL;
    // Says that a value is still to be read at the cursor; cleared for keywords that take none and
    // for a word already in the buffer.
    bool haveValue = true;
    value.get()[0] = '\0';
    if (_at(tok, TOK_D_RNI)) {
      _consume(tok, TOK_D_RNI);
      int k = _keyword(tok, value.get(), tok->bufSize);
      if (_isDefaultKeyword(k)) {
        defaultType = k;
        // Of these keywords only FIXED is followed by a value, as in #FIXED "1.0".
        haveValue = k == TOK_RN_FIXED;
        value.get()[0] = '\0';
        if (haveValue) _skipPs(tok);
      } else {
        // Taken as the value itself.
        _TOKclause(tok, "11.3.4");
        ERRreport<4576>(tok->err, value.get());
        // The word is already in value and defaultType is still LITERAL, so #FOO gives the default
        // FOO.
        haveValue = false;
      }
    }
    if (haveValue) {
      int limit = tok->bufSize - 1;
      // The default may be quoted or a bare token.
      if (!_TOKgrabLiteral(tok, value.get(), limit, true))
        _TOKgrabName(tok, value.get(), limit, true, nullptr);
      int option = _TOKvalueFoldOption(declared);
      // Folded like a value in a tag, so that _TOKparseAttrSpecs compares like with like for a
      // FIXED attribute.
      if (option) _fold(tok, value.get(), option);
    }
    // REQUIRED, CURRENT, CONREF and IMPLIED get a null default; for CURRENT the first tag that
    // gives a value fills it in.
    list = _TOKdefineAttr(tok, list, name.get(), declared, defaultType,
                          group.get()[0] ? group.get() : nullptr,
                          defaultType == TOK_RN_LITERAL || defaultType == TOK_RN_FIXED ? value.get()
                                                                                        : nullptr);
    count++;
  }
  if (count == 0) {
    _TOKclause(tok, "11.3");
    ERRreport<4573>(tok->err, text);
  }
  bool first = true;
  _eachName(tok, text, [&](const char *element) {
    ElementDef *def = _TOKfindElement(tok, element);
    // Attributes may be declared before their element. The entry made here has type 0 and no
    // model.
    if (!def) def = _TOKdefineElement(tok, element, 0, 0, 0, nullptr, nullptr, nullptr, false);
    if (!def) {
      ERRreport<6541>(tok->err, element);
      return;
    }
    // The first list of an element stands; a later one is reported and not attached.
    if (def->attrs) {
      _TOKclause(tok, "11.3.2");
      ERRreport<5501>(tok->err, element);
      return;
    }
    // All elements of a group share these definitions, so a CURRENT value given on one of them
    // becomes the default on the others too.
    def->attrs = list;
    // Only the first element that takes the list is marked as its owner, so a shared list has a
    // single one.
    def->ownsAttrs = first;
    first = false;
  });
  std::snprintf(attrs, static_cast<size_t>(tok->attrLimit > 0 ? tok->attrLimit : 1), "[%d attributes]", count);
  if (skipped) _skipRest(tok);
  return TOK_ATTLIST_DECL;
}

//----- ENTITY

// What follows the external identifier: the type, a notation and data
// attributes. The type's reserved number.
int _TOKparseEntityType(Tokenizer *tok, char *notation, int size) {
  notation[0] = '\0';
  _skipPs(tok);
  // An external identifier with nothing behind it gives the type SYSTEM.
  if (_at(tok, TOK_D_MDC)) return TOK_RN_SYSTEM;
  char word[16];
  int type = _keyword(tok, word, sizeof word);
  // Only these three are followed by a notation name; any other word is returned at once and the
  // caller checks what follows.
  if (type == TOK_RN_NDATA || type == TOK_RN_SDATA || type == TOK_RN_CDATA) {
    _skipPs(tok);
    if (_TOKisNameStart(tok, _TOKpeek(tok, 1)))
      _TOKgrabName(tok, notation, size - 1, false, _foldMap(tok, TOK_OPT_NAMECASE_GENERAL));
    _skipPs(tok);
    if (_at(tok, TOK_D_DSO)) {
      // Data attributes: read and dropped.
      _consume(tok, TOK_D_DSO);
      // Every way out of the loop is a break, so this mode is popped exactly once below.
      _TOKpushMode(tok, TOK_M_MD);
      bool closed = false;
      for (;;) {
        int c = _TOKpeek(tok, 1);
        // MDC or the end of input also stops the loop, and is left unconsumed for the caller;
        // closed then stays false.
        if (c == TOK_EOF || _at(tok, TOK_D_MDC)) break;
        if (c == TOK_EOE) {
          _TOKnext(tok);
          continue;
        }
        if (_at(tok, TOK_D_DSC)) {
          _consume(tok, TOK_D_DSC);
          closed = true;
          break;
        }
        // Read as a whole, so that a DSC or MDC inside a quoted value does not end the loop.
        if (_at(tok, TOK_D_LIT) || _at(tok, TOK_D_LITA)) {
          Work scratch(tok);
          if (scratch) _TOKgrabLiteral(tok, scratch.get(), tok->bufSize - 1, true);
          else _TOKnext(tok);
          continue;
        }
        _TOKnext(tok);
      }
      _TOKpopMode(tok);
      if (!closed) ERRreport<6586>(tok->err, notation);
    }
  }
  return type;
}

int _TOKparseEntity(Tokenizer *tok, char *keyword, char *text, char *attrs) {
  _skipPs(tok);
  bool parameter = false;
  // PERO followed by a separator marks a parameter entity declaration; followed by a name it is a
  // reference. Positions in _TOKpeek count from 1, so with a PERO of one character this looks at
  // position 2.
  if (_at(tok, TOK_D_PERO) && _TOKisSeparator(tok, _TOKpeek(tok, tok->delimLength[TOK_D_PERO] + 1))) {
    _consume(tok, TOK_D_PERO);
    parameter = true;
    _skipPs(tok);
  }
  int code = parameter ? TOK_PARAM_ENTITY_DECL : TOK_ENTITY_DECL;
  // Names the table the entity goes into; _dataEntity searches 'G' for the entities that
  // attributes name.
  int table = parameter ? 'P' : 'G';
  bool group = false;
  if (_at(tok, TOK_D_RNI)) {
    _consume(tok, TOK_D_RNI);
    char word[16];
    _keyword(tok, word, sizeof word);
    // The # is kept in the stored name, so #DEFAULT cannot be confused with an entity called
    // DEFAULT.
    std::snprintf(text, static_cast<size_t>(tok->textLimit > 0 ? tok->textLimit : 1), "#%s", word);
  } else {
    group = _at(tok, TOK_D_GRPO);
    _nameOrGroup(tok, text, tok->textLimit, TOK_OPT_NAMECASE_ENTITY);
  }
  if (!_separatedAfterName(tok)) {
    _TOKclause(tok, "10.5");
    ERRreport<5507>(tok->err, text);
  }
  _skipPs(tok);
  char word[16];
  // Without a keyword word stays empty, and the entity is taken below as a plain literal.
  int k = _keyword(tok, word, sizeof word);
  int type = TOK_RN_LITERAL;
  const char *notation = nullptr;
  const char *publicId = nullptr;
  // notation and publicId point into these buffers, which must therefore last until the
  // definitions at the end.
  Work pub(tok), nota(tok);
  if (!pub || !nota) {
    ERRreport<5598>(tok->err, "_TOKparseEntity");
    _skipRest(tok);
    return TOK_ERROR;
  }
  int limit = tok->attrLimit > 0 ? tok->attrLimit - 1 : 0;
  if (k == TOK_RN_SYSTEM || k == TOK_RN_PUBLIC) {
    std::snprintf(keyword, static_cast<size_t>(tok->nameLimit > 0 ? tok->nameLimit : 1), "%s", word);
    // The system identifier is written to attrs, where the other branch puts the replacement text,
    // so that the definition below passes attrs in both cases.
    _externalLiterals(tok, _kindOf(k), pub.get(), attrs, false);
    publicId = pub.get()[0] ? pub.get() : nullptr;
    type = _TOKparseEntityType(tok, nota.get(), tok->bufSize);
    if (nota.get()[0]) notation = nota.get();
    _skipPs(tok);
    if (!_at(tok, TOK_D_MDC)) {
      _TOKclause(tok, "10.5.2");
      ERRreport<4558>(tok->err, text);
      // The bad tail is skipped, yet the entity is still defined and the code remains that of its
      // declaration.
      _skipRest(tok);
    }
  } else {
    if (word[0]) {
      switch (k) {
        case TOK_RN_CDATA: case TOK_RN_STARTTAG: case TOK_RN_ENDTAG: case TOK_RN_MD:
        case TOK_RN_MS: case TOK_RN_PI: case TOK_RN_SDATA:
          type = k;
          break;
        default:
          _TOKclause(tok, "10.5");
          ERRreport<4552>(tok->err, word);
          // An unknown keyword is reported and type stays LITERAL, so the literal behind it is
          // still used.
          break;
      }
      std::snprintf(keyword, static_cast<size_t>(tok->nameLimit > 0 ? tok->nameLimit : 1), "%s", word);
      _skipPs(tok);
    }
    if (!_TOKgrabParamLiteral(tok, attrs, limit)) {
      _TOKclause(tok, "10.5.2");
      ERRreport<4599>(tok->err, text);
    }
    _skipPs(tok);
    if (!_at(tok, TOK_D_MDC)) {
      _TOKclause(tok, "10.5");
      ERRreport<4558>(tok->err, text);
      _skipRest(tok);
    }
  }
  if (group) {
    _eachName(tok, text, [&](const char *name) {
      _TOK_ENTdefine(tok, name, notation, publicId, attrs, type, table);
    });
  } else {
    // Passed whole and not through _eachName, which would split "#DEFAULT" at a # that is no name
    // character.
    _TOK_ENTdefine(tok, text, notation, publicId, attrs, type, table);
  }
  return code;
}

//----- NOTATION

int _TOKparseNotation(Tokenizer *tok, char *text, char *attrs) {
  _skipPs(tok);
  if (_TOKrecoverName(tok, false, TOK_D_MDC))
    _TOKgrabName(tok, text, tok->textLimit - 1, false, _foldMap(tok, TOK_OPT_NAMECASE_GENERAL));
  if (!_separatedAfterName(tok)) {
    _TOKclause(tok, "11.4");
    ERRreport<5507>(tok->err, text);
  }
  Work pub(tok);
  if (!pub) {
    ERRreport<5598>(tok->err, "_TOKparseNotation");
    _skipRest(tok);
    return TOK_ERROR;
  }
  // attrs receives the system identifier, which is stored with the notation below; the public
  // identifier is read and not kept.
  _TOKparseExternalId(tok, pub.get(), attrs, false);
  _skipPs(tok);
  if (!_at(tok, TOK_D_MDC)) {
    _TOKclause(tok, "11.4");
    ERRreport<4519>(tok->err, text);
    _skipRest(tok);
  }
  // Without a name there is nothing to store it under. A bad tail does not prevent the definition.
  if (text[0]) _TOKdefineNotation(tok, text, attrs);
  return TOK_NOTATION_DECL;
}

//----- marked sections

int _rank(int status) {
  // When several keywords are given the highest rank decides: TEMP CDATA gives 1 and 4, so CDATA.
  // 0 means that the word is no status keyword at all.
  switch (status) {
    case TOK_RN_IGNORE: return 5;
    case TOK_RN_CDATA: return 4;
    case TOK_RN_RCDATA: return 3;
    case TOK_RN_INCLUDE: return 2;
    case TOK_RN_TEMP: return 1;
    default: return 0;
  }
}

}  // namespace

int _TOKparseMarkedSection(Tokenizer *tok, char *keyword, char *text) {
  // The caller has seen this DSO at the cursor but not consumed it. The section pushes its own
  // mode, which is popped at the second DSO or by _skipRest.
  _consume(tok, TOK_D_DSO);
  _TOKpushMode(tok, TOK_M_MD);
  int best = 0;
  bool unknown = false, grouped = false, opened = false;
  for (;;) {
    // Opens parameter entity references, so the status may come from an entity, as in <![%draft;[.
    _skipPs(tok);
    int c = _TOKpeek(tok, 1);
    if (c == TOK_EOF) break;
    if (_at(tok, TOK_D_DSO)) {
      _consume(tok, TOK_D_DSO);
      opened = true;
      break;
    }
    // DSC or MDC before the second DSO ends the search with opened still false, which gives a
    // further message and skips the section start.
    if (_at(tok, TOK_D_DSC)) {
      _TOKclause(tok, "10.4");
      ERRreport<4560>(tok->err);
      break;
    }
    if (_at(tok, TOK_D_MDC)) {
      _TOKclause(tok, "10.4");
      ERRreport<4561>(tok->err);
      break;
    }
    if (_at(tok, TOK_D_GRPO)) {
      if (!grouped) {
        _TOKclause(tok, "10.4.2");
        ERRreport<4562>(tok->err);
      }
      grouped = true;
      Work g(tok);
      if (g) {
        _TOKgrabGroup(tok, g.get(), tok->bufSize);
        // Words in a group do not count towards the status; the group is only copied to keyword.
        std::snprintf(keyword, static_cast<size_t>(tok->nameLimit > 0 ? tok->nameLimit : 1), "%s", g.get());
      } else {
        _TOKnext(tok);
      }
      continue;
    }
    if (_TOKisNameStart(tok, c)) {
      char word[16];
      _TOKgrabName(tok, word, sizeof word - 1, false, tok->classes[TOK_T_UPPER]);
      // The rest of an overlong word is no keyword either.
      while (_TOKisNameChar(tok, _TOKpeek(tok, 1))) _TOKnext(tok);
      int status = TOKreservedNumber(tok, word);
      if (!_rank(status)) {
        if (!unknown) {
          _TOKclause(tok, "10.4.2");
          ERRreport<4563>(tok->err, word);
        }
        unknown = true;
      } else if (_rank(status) > _rank(best)) {
        // Only a higher rank replaces the status, so the order of the keywords does not matter.
        best = status;
      }
      continue;
    }
    _TOKclause(tok, "10.4.2");
    ERRreport<4565>(tok->err, c);
    // Steps over the character, as the loop would otherwise meet it again forever.
    _TOKnext(tok);
  }
  if (!opened) {
    _TOKclause(tok, "10.4");
    ERRreport<4564>(tok->err);
    _skipRest(tok);
    return TOK_ERROR;
  }
  _TOKpopMode(tok);
  // No valid keyword, as in <![[, means INCLUDE.
  if (!best) best = TOK_RN_INCLUDE;
  if (tok->msDepth >= tok->msCapacity) {
    int capacity = tok->msCapacity + TOK_STACK_STEP;
    int *grown = static_cast<int *>(OSrealloc(tok->msStack, static_cast<size_t>(capacity) * sizeof(int)));
    if (!grown) {
      ERRreport<5598>(tok->err, "_TOKparseMarkedSection");
      return TOK_ERROR;
    }
    // Stored only after the test, so that a failed allocation leaves the stack and its capacity as
    // they were.
    tok->msStack = grown;
    tok->msCapacity = static_cast<int16_t>(capacity);
  }
  // One entry for each section opened, holding the status that won and not the keywords as
  // written.
  tok->msStack[tok->msDepth++] = best;
  std::snprintf(text, static_cast<size_t>(tok->textLimit > 0 ? tok->textLimit : 1), "%s",
                TOKreservedName(tok, best));
  return TOK_SECTION_START;
}

int _TOKparseDeclaration(Tokenizer *tok, char *keyword, char *text, char *attrs) {
  int c = _TOKpeek(tok, 1);
  if (c == TOK_EOF) return TOK_END;
  if (_at(tok, TOK_D_MDC)) {
    // The empty declaration <!> is consumed whole and no mode is pushed for it.
    _consume(tok, TOK_D_MDC);
    return TOK_IGNORED;
  }
  if (_at(tok, TOK_D_COM)) {
    // The comments follow as their own tokens.
    _TOKpushMode(tok, TOK_M_MD);
    tok->inComment = true;
    // The cursor is still at the first COM, so the declaration has begun but no comment in it is
    // open.
    tok->commentOpen = false;
    return TOK_COMMENT_START;
  }
  // Must come before the push below, because the section pushes a mode itself.
  if (_at(tok, TOK_D_DSO)) return _TOKparseMarkedSection(tok, keyword, text);
  _TOKpushMode(tok, TOK_M_MD);
  keyword[0] = '\0';
  if (_TOKisNameStart(tok, c))
    _TOKgrabName(tok, keyword, tok->nameLimit > 0 ? tok->nameLimit - 1 : 0, false,
                 _foldMap(tok, TOK_OPT_NAMECASE_GENERAL));
  // Compared after folding whatever option 17 says.
  std::string upper = keyword;
  for (char &ch : upper) ch = static_cast<char>(tok->classes[TOK_T_UPPER][static_cast<unsigned char>(ch)]);
  if (upper == "SGML") {
    ERRreport<4507>(tok->err, keyword);
    _skipRest(tok);
    return TOK_ERROR;
  }
  int number = TOKreservedNumber(tok, upper.c_str());
  switch (number) {
    case TOK_RN_DOCTYPE: return _TOKparseDoctype(tok, text, attrs);
    case TOK_RN_ELEMENT: return _TOKparseElement(tok, text, attrs);
    case TOK_RN_ATTLIST: return _TOKparseAttlist(tok, text, attrs);
    case TOK_RN_ENTITY: return _TOKparseEntity(tok, keyword, text, attrs);
    case TOK_RN_NOTATION: return _TOKparseNotation(tok, text, attrs);
    case TOK_RN_USEMAP: {
      _skipPs(tok);
      bool ok = false;
      if (_at(tok, TOK_D_RNI)) {
        _consume(tok, TOK_D_RNI);
        char word[16];
        // Only USEMAP #EMPTY is accepted, and it has no effect; the rest of the declaration is
        // skipped in either case.
        ok = _keyword(tok, word, sizeof word) == TOK_RN_EMPTY;
      }
      if (!ok) ERRreport<4507>(tok->err, keyword);
      _skipRest(tok);
      return ok ? TOK_IGNORED : TOK_ERROR;
    }
    // Known keywords whose declarations are not processed; they get another message than an
    // unknown word.
    case TOK_RN_LINK: case TOK_RN_LINKTYPE: case TOK_RN_SHORTREF: case TOK_RN_SYSTEM:
    case TOK_RN_USELINK:
      ERRreport<4507>(tok->err, keyword);
      _skipRest(tok);
      return TOK_ERROR;
    default:
      _TOKclause(tok, "10-13");
      ERRreport<4508>(tok->err, keyword);
      _skipRest(tok);
      return TOK_ERROR;
  }
}

// Reads nothing from text: each path reports a message and returns 0. A null tok is allowed and
// reported without an error object.
int _TOKparseSgmlDeclaration(Tokenizer *tok, const char *text) {
  if (!tok || !text) {
    ERRreport<6542>(tok ? tok->err : nullptr);
    return 0;
  }
  ERRreport<5512>(tok->err);
  return 0;
}
