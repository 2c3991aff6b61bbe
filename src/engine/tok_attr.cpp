/*
** tok_attr.cpp
** The attribute list of a start tag, the defaulted
** attributes, and the description of a data entity that an attribute names.
*/
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "err.h"
#include "falloc.h"
#include "str.h"
#include "tok.h"
#include "tok.msg"
#include "tokP.h"

// Turns the attributes of a start tag into one string of name=value pairs in the caller's buffer.
// _TOKparseAttrSpecs reads up to the end of the tag, matches each name or lone value against the
// element's definitions and appends it through Out, which holds the write position and the size
// limit. Given remembers which definitions the tag used, so that _TOKdefaultAttrs can append
// defaults for the others afterwards. The description of a data entity goes last. Cursor,
// delimiters, options and work buffers belong to the Tokenizer.
bool _TOKhasWord(const char *text, const char *word) {
  if (!text || !word || !*word) return false;
  size_t n = std::strlen(word);
  auto boundary = [](char c) { return c == '\0' || std::strchr("() |&,+*?\r\n\t", c) != nullptr; };
  // A hit inside a longer word does not end the search: for "red" in "(redder|red)" the hit at
  // index 1 is followed by "d" and fails, the one at index 8 stands between "|" and ")" and
  // counts.
  for (const char *p = std::strstr(text, word); p; p = std::strstr(p + 1, word)) {
    if ((p == text || boundary(p[-1])) && boundary(p[n])) return true;
  }
  return false;
}

int _TOKdescribeEntity(Tokenizer *tok, EntityRecord *e, char *out, int size) {
  // The result is the length the whole text needs, as snprintf counts it, so a result of size or
  // more means that out was cut.
  if (!e || size <= 0) return 0;
  // Public identifier, text and notation may be null, which %s must not be given.
  const char *pub = e->publicId ? e->publicId : "";
  const char *sys = e->text ? e->text : "";
  int n;
  if (e->type == TOK_RN_SUBDOC) {
    n = std::snprintf(out, static_cast<size_t>(size), " sd.ent='%s' sd.pub='%s' sd.sys='%s'", e->name, pub, sys);
  } else {
    const char *notation = e->notation ? e->notation : "";
    n = std::snprintf(out, static_cast<size_t>(size),
                      " nd.ent='%s' nd.pub='%s' nd.sys='%s' nn.not='%s' nn.pub='%s' nn.sys='%s'", e->name,
                      pub, sys, notation, "", _TOKnotationSystemId(tok, notation));
  }
  return n < 0 ? 0 : n;
}

namespace {

// The attribute string being built in the caller's buffer.
struct Out {
  char *buf;
  int cap;  // bytes, the terminator included
  // Bytes used, without the terminator; when not 0, add puts a space before the next pair.
  int len = 0;

  // name=value, the value between quote (0: bare); false when it would not fit.
  bool add(const char *name, const char *value, char quote) {
    // For A="b" in an empty buffer this is 0+1+1+1+2 = 5; a bare C=d after it needs 1+1+1+1 = 4,
    // which makes len 9.
    size_t need = (len ? 1 : 0) + std::strlen(name) + 1 + std::strlen(value) + (quote ? 2 : 0);
    // One byte is kept for the terminator. The test comes before any write, so a pair that does
    // not fit leaves the string as it was.
    if (static_cast<size_t>(len) + need > static_cast<size_t>(cap > 0 ? cap - 1 : 0)) return false;
    char *p = buf + len;
    if (len) *p++ = ' ';
    size_t k = std::strlen(name);
    std::memcpy(p, name, k), p += k;
    *p++ = '=';
    if (quote) *p++ = quote;
    k = std::strlen(value);
    std::memcpy(p, value, k), p += k;
    if (quote) *p++ = quote;
    *p = '\0';
    len = static_cast<int>(p - buf);
    return true;
  }
  // Adds no space of its own; the formats in _TOKdescribeEntity begin with one.
  bool addRaw(const char *s) {
    size_t k = std::strlen(s);
    if (static_cast<size_t>(len) + k > static_cast<size_t>(cap > 0 ? cap - 1 : 0)) return false;
    std::memcpy(buf + len, s, k + 1);
    len += static_cast<int>(k);
    return true;
  }
};

// The first match wins; as _TOKdefineAttr puts new definitions in front, that is the latest
// declaration of a repeated name.
const AttrDef *_findAttr(const ElementDef *def, const char *name) {
  for (const AttrDef *a = def ? def->attrs : nullptr; a; a = a->next)
    if (std::strcmp(a->name, name) == 0) return a;
  return nullptr;
}

// The attributes given in one tag.
class Given {
 public:
  void add(const AttrDef *a) {
    // The vector is touched only from the 33rd attribute on. An attribute given twice is stored
    // twice, which has does not mind.
    if (n_ < kFixed) fixed_[n_++] = a;
    else more_.push_back(a);
  }
  // Compares addresses, not names, so the definition must come from the same list as those added.
  bool has(const AttrDef *a) const {
    for (int i = 0; i < n_; ++i)
      if (fixed_[i] == a) return true;
    for (const AttrDef *m : more_)
      if (m == a) return true;
    return false;
  }

 private:
  static constexpr int kFixed = 32;
  const AttrDef *fixed_[kFixed];
  int n_ = 0;
  std::vector<const AttrDef *> more_;
};

// The first NDATA or SUBDOC entity that an ENTITY or ENTITIES value names.
EntityRecord *_dataEntity(Tokenizer *tok, const char *value) {
  std::string name;
  // The terminator closes a name just as a space does, so the end is tested after the lookup: "a
  // b" looks up a, passes over an empty name, then looks up b.
  for (const char *p = value;; ++p) {
    if (*p && *p != ' ') {
      name += *p;
      continue;
    }
    if (!name.empty()) {
      EntityRecord *e = _TOKfindEntity(tok, name.c_str(), 'G');
      // Unknown names and entities of other types are passed over without a message.
      if (e && (e->type == TOK_RN_NDATA || e->type == TOK_RN_SUBDOC)) return e;
    }
    name.clear();
    if (!*p) return nullptr;
  }
}

// Takes LITA when the value contains LIT, so that a value with a double quote is put between
// single ones. An empty LIT is not searched for, since strstr finds an empty string in every
// value.
char _quoteFor(Tokenizer *tok, const char *value) {
  const char *lit = tok->delims[TOK_D_LIT];
  if (*lit && std::strstr(value, lit)) return tok->delims[TOK_D_LITA][0];
  return lit[0];
}

// The defaulted attributes after the given ones, newest declaration first.
int _TOKdefaultAttrs(Tokenizer *tok, ElementDef *def, char *attrs, int len, const Given &given) {
  // Goes on in the caller's string at len. This is a separate Out, so the caller must store the
  // returned length in its own.
  Out out{attrs, tok->attrLimit, len};
  bool full = false;
  for (AttrDef *a = def ? def->attrs : nullptr; a; a = a->next) {
    if (given.has(a)) continue;
    // After one attribute did not fit, the rest are passed over, which keeps the message to one.
    if (full) continue;
    const char *value = nullptr;
    switch (a->defaultType) {
      case TOK_RN_LITERAL:
      case TOK_RN_CURRENT:
      case TOK_RN_FIXED:
        // A CURRENT attribute has no default until a tag gives it a value, so null is normal here
        // and becomes an empty string.
        value = a->defaultValue ? a->defaultValue : "";
        break;
      case TOK_RN_CONREF:
      case TOK_RN_IMPLIED:
        break;
      case TOK_RN_REQUIRED:
        _TOKclause(tok, "7.9.9.1");
        ERRreport<4579>(tok->err, a->name);
        // The missing attribute still appears in the string, with an empty value.
        value = "";
        break;
      default:
        ERRreport<6539>(tok->err, a->name);
        break;
    }
    if (!value) continue;
    if (!out.add(a->name, value, _quoteFor(tok, value))) {
      _TOKclause(tok, "Fig. 6");
      ERRreport<4582>(tok->err);
      full = true;
    }
  }
  return out.len;
}

}  // namespace

int _TOKparseAttrSpecs(Tokenizer *tok, ElementDef *def, char *attrs, bool *net, bool *conref) {
  *net = false;
  *conref = false;
  // Set before anything is borrowed, so that the early return leaves an empty string.
  attrs[0] = '\0';
  Out out{attrs, tok->attrLimit};
  char *name = _TOKborrow(tok);
  char *value = name ? _TOKborrow(tok) : nullptr;
  if (!value) {
    if (name) _TOKgiveBack(tok, name);
    ERRreport<5598>(tok->err, "_TOKparseAttrSpecs");
    return 0;
  }
  Given given;
  EntityRecord *described = nullptr;
  // full stops the output but not the reading; noList and noGroup hold their messages to one per
  // tag.
  bool full = false, noList = false, noGroup = false;
  const unsigned char *upper = _TOKoption(tok, TOK_OPT_NAMECASE_GENERAL) ? tok->classes[TOK_T_UPPER] : nullptr;
  bool shorttag = _TOKoption(tok, TOK_OPT_SHORTTAG);
  for (;;) {
    _TOKskipSeparators(tok, TOK_X_SEPARATOR, false);
    int c = _TOKpeek(tok, 1);
    if (c == TOK_EOF) break;
    if (_TOKdelimAt(tok, TOK_D_TAGC, 0)) {
      _TOKconsume(tok, tok->delimLength[TOK_D_TAGC]);
      break;
    }
    if (_TOKdelimAt(tok, TOK_D_STAGO, 0) || _TOKdelimAt(tok, TOK_D_ETAGO, 0)) {
      // An unclosed start tag: the next tag ends it.
      if (!shorttag) {
        _TOKclause(tok, "7.4.1.2");
        ERRreport<4593>(tok->err);
      }
      // Nothing is consumed, so the delimiter of the next tag is still at the cursor.
      break;
    }
    if (_TOKdelimAt(tok, TOK_D_NET, 0)) {
      if (!shorttag) {
        _TOKclause(tok, "7.4.1.3");
        ERRreport<4594>(tok->err);
      }
      _TOKconsume(tok, tok->delimLength[TOK_D_NET]);
      *net = true;
      break;
    }
    // A name, or a value whose name is left out.
    bool literal = _TOKdelimAt(tok, TOK_D_LIT, 0) || _TOKdelimAt(tok, TOK_D_LITA, 0);
    if (literal) {
      // A literal with no name: looked up as a value below.
      _TOKgrabLiteral(tok, name, tok->bufSize - 1, false);
    } else {
      // With no name found, the tests for the end of the tag above must look at the new cursor
      // position first.
      if (!_TOKrecoverName(tok, true, TOK_D_TAGC)) continue;
      _TOKgrabName(tok, name, tok->bufSize - 1, true, nullptr);
    }
    if (_TOKpeek(tok, 1) == TOK_EOF) {
      _TOKclause(tok, "7.4.1.2");
      ERRreport<4595>(tok->err);
      break;
    }
    _TOKskipSeparators(tok, TOK_X_SEPARATOR, false);
    const AttrDef *a = nullptr;
    char q = 0;
    if (!literal && _TOKdelimAt(tok, TOK_D_VI, 0)) {
      if (upper) STRtranslate(upper, name);
      _TOKconsume(tok, tok->delimLength[TOK_D_VI]);
      _TOKskipSeparators(tok, TOK_X_SEPARATOR, false);
      if (_TOKdelimAt(tok, TOK_D_TAGC, 0)) {
        // "name=>": the value is missing; the tag ends here.
        _TOKclause(tok, "7.9.1");
        ERRreport<4596>(tok->err);
        _TOKconsume(tok, tok->delimLength[TOK_D_TAGC]);
        break;
      }
      a = _findAttr(def, name);
      // An attribute without a definition is read the way a CDATA one is.
      bool cdata = !a || a->declaredValue == TOK_RN_CDATA;
      int d = _TOKgrabLiteral(tok, value, tok->bufSize - 1, cdata);
      if (d) {
        // The result indexes delims, so the value keeps the quote it had in the tag; a bare value
        // leaves q at 0.
        q = tok->delims[d][0];
      } else {
        value[0] = '\0';
        if (_TOKrecoverName(tok, true, TOK_D_TAGC)) _TOKgrabName(tok, value, tok->bufSize - 1, true, nullptr);
      }
      if (a) {
        int option = _TOKvalueFoldOption(a->declaredValue);
        if (option && _TOKoption(tok, option)) STRtranslate(tok->classes[TOK_T_UPPER], value);
        if ((a->declaredValue == TOK_RN_ENTITY || a->declaredValue == TOK_RN_ENTITIES) && !described)
          described = _dataEntity(tok, value);
      }
    } else {
      // The value alone: the attribute whose name token group holds it.
      if (upper) STRtranslate(upper, name);
      // What was read as a name is the value. name is overwritten below with the attribute's own
      // name, so "center" with ALIGN (left|center) becomes ALIGN=center.
      std::strcpy(value, name);
      if (!def || !def->attrs) {
        if (!noList) {
          _TOKclause(tok, "7.9");
          ERRreport<4597>(tok->err, value);
        }
        noList = true;
        continue;
      }
      for (const AttrDef *k = def->attrs; k; k = k->next)
        if (k->group && _TOKhasWord(k->group, value)) {
          a = k;
          break;
        }
      if (!a) {
        if (!noGroup) {
          _TOKclause(tok, "7.9.1");
          ERRreport<4598>(tok->err, value);
        }
        noGroup = true;
        continue;
      }
      std::strcpy(name, a->name);
    }
    if (a) {
      // Recorded before the output is tried, so that an attribute which does not fit is not
      // followed by its default.
      given.add(a);
      if (a->defaultType == TOK_RN_CONREF) *conref = true;
      if (a->defaultType == TOK_RN_CURRENT) {
        // The value given becomes the default of the next tags.
        AttrDef *m = const_cast<AttrDef *>(a);
        // The copy lives in the arena because value is a borrowed buffer. If copying fails, the
        // previous default stays.
        char *copy = FALLOCstrdup(tok->arena, value);
        if (copy) m->defaultValue = copy;
        else ERRreport<5598>(tok->err, "_TOKparseAttrSpecs");
      }
      // A differing value is only reported; the value from the tag still goes into the string.
      if (a->defaultType == TOK_RN_FIXED && std::strcmp(value, a->defaultValue ? a->defaultValue : "") != 0) {
        _TOKclause(tok, "7.9.4.2");
        ERRreport<4578>(tok->err, a->name);
      }
    }
    if (full) continue;
    if (!out.add(name, value, q)) {
      _TOKclause(tok, "7.9");
      ERRreport<4567>(tok->err);
      // The rest of the tag is still read, so that it does not become data.
      full = true;
    }
  }
  _TOKgiveBack(tok, value);
  _TOKgiveBack(tok, name);
  out.len = _TOKdefaultAttrs(tok, def, attrs, out.len, given);
  if (described) {
    char description[1024];
    _TOKdescribeEntity(tok, described, description, sizeof description);
    // The description goes in whole or not at all.
    if (!out.addRaw(description)) {
      _TOKclause(tok, "Fig. 6");
      ERRreport<4582>(tok->err);
    }
  }
  return out.len;
}
