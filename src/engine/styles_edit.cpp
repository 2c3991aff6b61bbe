/*
** styles_edit.cpp
** Reading and changing the styles of a loaded sheet, and the description
** of the properties with their allowed words. Every change flushes the
** cache, so that the next resolution sees it.
*/
#include <cstring>
#include <string>

#include "err.h"
#include "falloc.h"
#include "os.h"
#include "path.h"
#include "str.h"
#include "strpool.h"
#include "stylesP.h"

namespace {

// Entries 1 to 9 of "values.txt", read on first use and freed at exit.
char *gAllowed[10];
// Set by the first attempt, whether or not it found anything, so a missing "values.txt" is not
// searched for again at each call.
bool gAllowedRead = false;

// Puts both the slots and the flag back to their first state, so a later allowedWords would read
// the file anew instead of returning freed text.
void _freeAllowed(void) {
  for (char *&words : gAllowed) {
    OSfree(words);
    words = nullptr;
  }
  gAllowedRead = false;
}

void _readAllowed(void) {
  if (gAllowedRead) return;
  gAllowedRead = true;
  OSatExit(_freeAllowed);
  const char *dataDir = OSdataDir();
  if (!dataDir || !*dataDir) return;
  char path[512];
  if (!PATHbuild(path, sizeof path, 55, dataDir, "values")) return;
  if (OSfileKind(path) != 1) return;
  // Slot 0 stays null because valueList 0 means "no list". An entry that is missing or empty
  // leaves its slot null too, and allowedWords then returns null for it.
  for (int i = 1; i <= 9; ++i) {
    const char *text = nullptr;
    ERRlookupInFile(nullptr, path, "", i, &text);
    if (!text || !*text) continue;
    size_t n = std::strlen(text);
    gAllowed[i] = static_cast<char *>(OSmalloc(n + 1));
    if (gAllowed[i]) std::memcpy(gAllowed[i], text, n + 1);
  }
}

}  // namespace

const char *Styles::allowedWords(int field) {
  const StyleProperty *row = _STYrow(field);
  // valueList indexes gAllowed directly, so the property table must keep it within 1 to 9. A tenth
  // list needs a larger array and a longer loop in _readAllowed.
  if (!row || row->valueList <= 0) return nullptr;
  _readAllowed();
  return gAllowed[row->valueList];
}

//----- finding and making

SoftStyle *Styles::style(const char *name, bool create) {
  if (!name) return nullptr;
  std::string upper = _STYupper(name);
  SoftStyle *s = reinterpret_cast<SoftStyle *>(STPget(stylePool_, upper.c_str()));
  // With only "CHAPTER,TITLE" defined, "TITLE" may exist as a placeholder. It is passed over here,
  // so the caller gets null or, with create, a real style.
  if (s && !s->placeholder) return s;
  if (!create) return nullptr;
  s = _makeStyle(upper.c_str(), nullptr);
  clearCache();
  return s;
}

SoftStyle *Styles::groupStyle(const char *group, bool create) {
  if (!group) return nullptr;
  // Unlike style names, group names are not folded: "Body" and "BODY" are two groups.
  SoftStyle *g = reinterpret_cast<SoftStyle *>(STPget(groupPool_, group));
  if (g || !create) return g;
  g = _makeStyle(nullptr, group);
  clearCache();
  return g;
}

// Takes s out of its name: out of the list it is linked into, and out of
// the pool, or, when qualified styles end in its name, replaced there by a
// placeholder that takes over their list so that they stay findable.
bool Styles::_release(SoftStyle *s) {
  _unlink(s);
  if (!s->qualified) {
    STPremove(stylePool_, s->name);
    return true;
  }
  SoftStyle *holder = static_cast<SoftStyle *>(FALLOCalloc(arena_, sizeof(SoftStyle), 1));
  if (!holder) {
    ERRreport<8000>(err_, "soft style struct");
    return false;
  }
  holder->styles = this;
  holder->placeholder = true;
  holder->name = s->name;
  holder->qualified = s->qualified;
  // The members point back at their head, so each must be turned to the holder before s gives up
  // the list.
  for (SoftStyle *q = holder->qualified; q; q = q->nextQualified) q->linkedTo = holder;
  s->qualified = nullptr;
  // Same key, new value: from here a look-up of the name yields the placeholder and no longer s.
  STPadd(stylePool_, s->name, reinterpret_cast<intptr_t>(holder));
  SoftStyle **pp = &firstStyle_;
  while (*pp) pp = &(*pp)->nextDefined;
  *pp = holder;
  return true;
}

int Styles::removeStyle(SoftStyle *s) {
  // The pool must still map the name to this very object; a style already removed or replaced
  // under its name is refused.
  if (!s || s->styles != this || !s->name || s->placeholder ||
      reinterpret_cast<SoftStyle *>(STPget(stylePool_, s->name)) != s)
    return 0;
  if (!_release(s)) return 0;
  SoftStyle **pp = &firstStyle_;
  while (*pp && *pp != s) pp = &(*pp)->nextDefined;
  if (*pp) *pp = s->nextDefined;
  // The object is not freed here. Without an owner, a stale pointer to it is turned away by the
  // setters and by a second removeStyle.
  s->styles = nullptr;
  clearCache();
  return 1;
}

int Styles::renameStyle(SoftStyle *s, const char *name) {
  if (!s || s->styles != this || !s->name || s->placeholder || !name || !*name) return 0;
  std::string upper = _STYupper(name);
  SoftStyle *taken = reinterpret_cast<SoftStyle *>(STPget(stylePool_, upper.c_str()));
  // Names are compared after folding, so renaming "TITLE" to "Title" finds s itself and succeeds
  // with nothing changed or flushed.
  if (taken == s) return 1;
  if (taken && !taken->placeholder) return 0;
  // This must come before the new name is set, since _release works on s->name. If "TITLE" heads a
  // list, a placeholder stays behind under the old name and s arrives at the new one with an empty
  // list.
  if (!_release(s)) return 0;
  const char *pooled = STPadd(stylePool_, upper.c_str(), reinterpret_cast<intptr_t>(s));
  if (!pooled) {
    ERRreport<8000>(err_, "soft style struct");
    return 0;
  }
  s->name = pooled;
  // Kept in step with the name: "CHAPTER,TITLE" gives 1, "TITLE" gives 0. The test before _link
  // below relies on it.
  s->commas = _STYcommas(pooled);
  if (taken) {
    // A placeholder of the new name hands its list over.
    s->qualified = taken->qualified;
    for (SoftStyle *q = s->qualified; q; q = q->nextQualified) q->linkedTo = s;
    SoftStyle **pp = &firstStyle_;
    while (*pp && *pp != taken) pp = &(*pp)->nextDefined;
    // The placeholder leaves the order of definition, while s keeps the place it had under its old
    // name.
    if (*pp) *pp = taken->nextDefined;
  }
  // Before the lists are built there is nothing to join, and a name without a comma is not a
  // qualified one.
  if (linked_ && s->commas > 0) _link(s);
  clearCache();
  return 1;
}

int Styles::renameGroup(const char *group, const char *name) {
  if (!group || !name || !*name) return 0;
  SoftStyle *g = reinterpret_cast<SoftStyle *>(STPget(groupPool_, group));
  // A name already in use is refused, and that includes the group's own present name, where
  // renameStyle would return 1.
  if (!g || STPget(groupPool_, name)) return 0;
  intptr_t previous = 0;
  const char *pooled = STPintern(groupPool_, name, reinterpret_cast<intptr_t>(g), &previous);
  if (!pooled) return 0;
  // The old pointer is kept because the loop below finds the group's styles by comparing pointers,
  // not text. It has to be taken before g->group is overwritten.
  const char *old = g->group;
  STPremove(groupPool_, group);
  g->group = pooled;
  // The styles that named the group follow it.
  for (SoftStyle *s = firstStyle_; s; s = s->nextDefined)
    if (s->group == old) s->group = pooled;
  clearCache();
  return 1;
}

//----- values and comments

int Styles::setValue(SoftStyle *s, int field, const char *text) {
  if (!s || s->styles != this || field < 0 || field >= STYLE_TEXTS || s->placeholder) return 0;
  // Empty text counts as null here and clears the value, so the property is again "not set". The
  // comment setters differ: they clear only on null.
  const char *v = text && *text ? _pooled(text) : nullptr;
  // Tells a failed copy from a wanted clearing; the old value stays in place when the copy fails.
  if (text && *text && !v) return 0;
  s->values[field] = v;
  clearCache();
  return 1;
}

const char *Styles::value(const SoftStyle *s, int field) const {
  if (!s || field < 0 || field >= STYLE_TEXTS) return nullptr;
  return s->values[field];
}

int Styles::setPropertyComment(SoftStyle *s, int field, const char *text) {
  if (!s || s->styles != this || field < 0 || field >= STYLE_TEXTS) return 0;
  const char *c = text ? _pooled(text) : nullptr;
  if (text && !c) return 0;
  // No flush is needed, as a StyleValues record carries no comments.
  s->comments[field] = c;
  return 1;
}

const char *Styles::propertyComment(const SoftStyle *s, int field) const {
  if (!s || field < 0 || field >= STYLE_TEXTS) return nullptr;
  return s->comments[field];
}

int Styles::setStyleComment(SoftStyle *s, const char *text) {
  if (!s || s->styles != this) return 0;
  const char *c = text ? _pooled(text) : nullptr;
  if (text && !c) return 0;
  s->comment = c;
  return 1;
}

int Styles::setSheetComment(const char *text) {
  const char *c = text ? _pooled(text) : nullptr;
  if (text && !c) return 0;
  sheetComment_ = c;
  return 1;
}

//----- walks

int Styles::forEachStyle(SoftStyleFn fn, void *data) {
  if (!fn) return 1;
  for (SoftStyle *s = firstStyle_, *next; s; s = next) {
    // Read before the call, so that fn may remove the style it is given without breaking the walk.
    next = s->nextDefined;
    // Placeholders are passed over without calling fn, so callers see only styles that can hold
    // values.
    if (!s->placeholder && !fn(this, s, data)) return 0;
  }
  return 1;
}

int Styles::forEachGroup(SoftStyleFn fn, void *data) {
  if (!fn) return 1;
  for (SoftStyle *g = firstGroup_, *next; g; g = next) {
    next = g->nextDefined;
    if (!fn(this, g, data)) return 0;
  }
  return 1;
}
