/*
** tok_entity.cpp
** The entity and element tables, entity look-up for references met in
** data, and the queued token.
*/
#include <cstdint>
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

// The value an entity name holds while its record is being made; one left
// behind by a failed definition is reported when the tokenizer goes.
constexpr intptr_t kPlaceholder = 1;

// A null stays null, so callers have to compare with the source to tell an absent value from a
// failed allocation. The copy belongs to the caller and is released with OSfree.
char *_heapCopy(const char *s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s) + 1;
  char *p = static_cast<char *>(OSmalloc(n));
  if (p) std::memcpy(p, s, n);
  return p;
}

// Folds the arena copy in place, leaving the caller's string unchanged. A null result means either
// no string or no memory.
char *_arenaFolded(Tokenizer *tok, const char *s, bool fold) {
  if (!s) return nullptr;
  char *p = FALLOCstrdup(tok->arena, s);
  if (p && fold) STRtranslate(tok->classes[TOK_T_UPPER], p);
  return p;
}

// Makes the key under which a name is stored and sought. Definition and look-up must use the same
// option, or a name defined as "abc" would not be found as "ABC".
std::string _folded(Tokenizer *tok, const char *s, int option) {
  std::string out = s ? s : "";
  if (_TOKoption(tok, option))
    for (char &c : out) c = static_cast<char>(tok->classes[TOK_T_UPPER][static_cast<unsigned char>(c)]);
  return out;
}

}  // namespace

// Returns 1 when the entity exists afterwards, also if an earlier definition was kept, and 0 on
// failure. Only table 'G' selects the general pool; any other value goes to the parameter pool.
int _TOK_ENTdefine(Tokenizer *tok, const char *name, const char *notation, const char *publicId,
                   const char *text, int type, int table) {
  if (!name) return 0;
  StringPool *pool = table == 'G' ? tok->general : tok->parameter;
  std::string key = _folded(tok, name, TOK_OPT_NAMECASE_ENTITY);
  intptr_t old = STPget(pool, key.c_str());
  // The document entity defined through table 'S' is the one name that may be defined again,
  // replacing its record.
  bool replace = table == 'S' && key == "#DOCUMENT";
  if (old && old != kPlaceholder && !replace) return 1;  // the first definition stays
  // The record borrows the pool's copy of the name, which is why the name has to be entered before
  // the record is complete.
  const char *pooled = STPadd(pool, key.c_str(), kPlaceholder);
  EntityRecord *e = pooled ? static_cast<EntityRecord *>(OScalloc(sizeof(EntityRecord))) : nullptr;
  if (e) {
    e->name = pooled;
    e->type = type;
    e->text = _heapCopy(text ? text : "");
    e->notation = _heapCopy(notation);
    e->publicId = _heapCopy(publicId);
    e->length = e->text ? static_cast<long>(std::strlen(e->text)) : 0;
  }
  if (!e || !e->text || (notation && !e->notation) || (publicId && !e->publicId)) {
    _TOKfreeEntity(e);
    ERRreport<5598>(tok->err, "_TOK_ENTdefine");
    // A failed replacement puts the old record back; otherwise the document entity would be lost
    // behind the placeholder.
    if (old && old != kPlaceholder && pooled) STPadd(pool, key.c_str(), old);
    return 0;
  }
  // The old record goes only now that the new one is complete. The pool holds the placeholder
  // meanwhile, so no look-up can reach freed memory.
  if (old && old != kPlaceholder) _TOKfreeEntity(reinterpret_cast<EntityRecord *>(old));
  STPadd(pool, key.c_str(), reinterpret_cast<intptr_t>(e));
  return 1;
}

// The name is left out because it belongs to the string pool. All the other strings are the
// record's own.
void _TOKfreeEntity(EntityRecord *e) {
  if (!e) return;
  OSfree(e->text);
  OSfree(e->notation);
  OSfree(e->publicId);
  OSfree(e->resolved);
  OSfree(e->content);
  OSfree(e);
}

// A name still holding the placeholder counts as undefined, since 1 is not a record's address.
EntityRecord *_TOKfindEntity(Tokenizer *tok, const char *name, int table) {
  if (!name) return nullptr;
  StringPool *pool = table == 'G' ? tok->general : tok->parameter;
  std::string key = _folded(tok, name, TOK_OPT_NAMECASE_ENTITY);
  intptr_t v = STPget(pool, key.c_str());
  if (v == 0 || v == kPlaceholder) return nullptr;
  return reinterpret_cast<EntityRecord *>(v);
}

// Creates or completes an element definition. With declared false the entry is provisional, and a
// later declaration fills in the same record, so pointers already held to it see the declared
// values.
ElementDef *_TOKdefineElement(Tokenizer *tok, const char *name, int type, int startOmissible,
                              int endOmissible, const char *model, const char *inclusions,
                              const char *exclusions, bool declared) {
  if (!name) return nullptr;
  bool fold = _TOKoption(tok, TOK_OPT_NAMECASE_GENERAL);
  std::string key = _folded(tok, name, TOK_OPT_NAMECASE_GENERAL);
  ElementDef *def = reinterpret_cast<ElementDef *>(STPget(tok->elements, key.c_str()));
  // The first declaration stays. A second one is reported, while a merely implied definition gets
  // the existing record without a message.
  if (def && def->declared) {
    if (declared) {
      _TOKclause(tok, "11.2");
      ERRreport<4522>(tok->err, key.c_str());
    }
    return def;
  }
  if (!def) {
    def = static_cast<ElementDef *>(FALLOCalloc(tok->arena, sizeof(ElementDef), 1));
    if (!def || !STPadd(tok->elements, key.c_str(), reinterpret_cast<intptr_t>(def))) {
      ERRreport<5598>(tok->err, "_TOKdefineElement.2");
      return nullptr;
    }
    def->lastEndLine = -1;
  }
  def->type = type;
  def->declared = declared;
  def->startOmissible = startOmissible != 0;
  def->endOmissible = endOmissible != 0;
  def->model = _arenaFolded(tok, model, fold);
  def->inclusions = _arenaFolded(tok, inclusions, fold);
  def->exclusions = _arenaFolded(tok, exclusions, fold);
  // Switches on the element test in _restricted; without it CDATA and RCDATA content would be
  // scanned for every content delimiter.
  if (type == TOK_RN_CDATA || type == TOK_RN_RCDATA) tok->cdataDeclared = true;
  return def;
}

// Takes the name as it is, without folding, unlike _TOKfindEntity. The caller has to pass it in
// the form used as key by _TOKdefineElement.
ElementDef *_TOKfindElement(Tokenizer *tok, const char *name) {
  if (!name) return nullptr;
  return reinterpret_cast<ElementDef *>(STPget(tok->elements, name));
}

// Types outside the flag array count as expanded, so only a listed type can be switched off.
bool _TOKexpands(Tokenizer *tok, int type) {
  if (type < 0 || type >= TOK_EXPAND_FLAGS) return true;
  return tok->expand[type] != 0;
}

// Resolves a general entity reference, falling back on "#DEFAULT". The result tells the caller
// whether to return a token for the entity, read on in its newly opened text, or drop the
// reference.
int _TOKlookupEntity(Tokenizer *tok, const char *name, EntityRecord **record) {
  if (record) *record = nullptr;
  EntityRecord *e = _TOKfindEntity(tok, name, 'G');
  if (!e) e = _TOKfindEntity(tok, "#DEFAULT", 'G');
  if (!e) {
    std::string key = _folded(tok, name, TOK_OPT_NAMECASE_ENTITY);
    // The pool of undefined names makes each name be reported once, however often it is referred
    // to.
    if (!STPget(tok->undefined, key.c_str())) {
      STPadd(tok->undefined, key.c_str(), 1);
      _TOKclause(tok, "9.4");
      ERRreport<4514>(tok->err, key.c_str());
    }
    return TOK_DROPPED;
  }
  // Set before the type is examined, so the caller gets the record even when opening the entity
  // fails and the result is TOK_DROPPED.
  if (record) *record = e;
  switch (e->type) {
    case TOK_RN_SUBDOC: return TOK_ENTITY_REF;
    case TOK_RN_NDATA: return _TOKexpands(tok, e->type) ? TOK_NDATA_START : TOK_ENTITY_REF;
    case TOK_RN_SDATA: return _TOKexpands(tok, e->type) ? TOK_SDATA_START : TOK_ENTITY_REF;
    case TOK_RN_PI: return _TOKexpands(tok, e->type) ? TOK_PI_START : TOK_ENTITY_REF;
    default: break;
  }
  if (!_TOKexpands(tok, e->type)) return TOK_ENTITY_REF;
  return _TOK_ENTopen(tok, e->name, 'G', e, 1) ? TOK_OPENED : TOK_DROPPED;
}

// The strings must be freed before the reset, which overwrites the only pointers to them here.
void _TOKclearPendingEvent(Tokenizer *tok) {
  OSfree(tok->pending.name);
  OSfree(tok->pending.attrs);
  tok->pending = PendingEvent{};
}

// There is room for one event only: one still waiting is reported and discarded. A missing name
// becomes "", while missing attributes stay null. If a copy fails the slot is left empty, not half
// filled.
void _TOKsetPendingEvent(Tokenizer *tok, int code, const char *name, const char *attrs) {
  if (tok->pending.code) ERRreport<4518>(tok->err, tok->pending.name ? tok->pending.name : "");
  _TOKclearPendingEvent(tok);
  tok->pending.code = code;
  tok->pending.name = _heapCopy(name ? name : "");
  tok->pending.attrs = _heapCopy(attrs);
  if (!tok->pending.name || (attrs && !tok->pending.attrs)) {
    ERRreport<5598>(tok->err, "_TOKsetPendingEvent");
    _TOKclearPendingEvent(tok);
  }
}

