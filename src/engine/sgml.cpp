/*
** sgml.cpp
** Menu description files, the shared reading loop of small SGML files, and
** character references in the files the system writes.
*/
#include "sgml.h"

#include <cctype>
#include <cstring>

#include "err.h"
#include "falloc.h"
#include "str.h"
#include "tok.h"
#include "util_attr.h"

#include "sgml.msg"

//----- the reading loop

SgmlFileReader::~SgmlFileReader() {
  if (tok_) TOKdestroy(tok_);
}

bool SgmlFileReader::open(const char *path, int nameLimit, int textLimit, int attrLimit) {
  // A reader serves one file: a second open is refused once the first has succeeded. After a
  // failed open tok_ is null again and another path may be tried.
  if (tok_ || !path) return false;
  tok_ = TOKnew(nameLimit, textLimit, attrLimit, 0);
  if (!tok_) return false;
  if (!TOKopen(tok_, path)) {
    TOKdestroy(tok_);
    tok_ = nullptr;
    return false;
  }
  TOKsetOption(tok_, TOK_OPT_QUALIFIED, 0);
  // One byte more than each limit: the tokenizer trusts the sizes it knows.
  keyword_.assign(static_cast<size_t>(nameLimit) + 1, '\0');
  text_.assign(static_cast<size_t>(textLimit) + 1, '\0');
  attrs_.assign(static_cast<size_t>(attrLimit) + 1, '\0');
  ended_ = false;
  return true;
}

// Elements without an end tag are declared here, after open and before the first next, because the
// declaration belongs to the tokenizer that open creates.
bool SgmlFileReader::defineEmpty(const char *name) {
  return tok_ && TOKdefineEmpty(tok_, name) != 0;
}

int SgmlFileReader::next() {
  // Once the end was reported it is repeated without asking the tokenizer again, so nested loops
  // such as skipElement and their caller all see it.
  if (!tok_ || ended_) return TOK_END;
  long offset = 0;
  // The buffers are emptied first so that a token which leaves one unfilled does not show the
  // contents of the token before.
  keyword_[0] = text_[0] = attrs_[0] = 0;
  int code = TOKnext(tok_, keyword_.data(), text_.data(), attrs_.data(), &offset);
  if (code == TOK_END) ended_ = true;
  return code;
}

// The name is compared in any case with the text of the current token, so the answer changes with
// each call of next.
bool SgmlFileReader::is(const char *name) const {
  return STRcompareMapped(STRupperMap, text_.data(), name) == 0;
}

// To be called right after a start tag was read; that tag is the initial depth of 1. Reading stops
// behind its matching end tag or at the end of the file.
void SgmlFileReader::skipElement() {
  for (int depth = 1; depth > 0;) {
    int code = next();
    if (code == TOK_END) return;
    if (code == TOK_START_TAG) depth++;
    else if (code == TOK_END_TAG) depth--;
  }
}

// Starts like skipElement behind a start tag and consumes the element, but collects the data lying
// directly in it: for content "x<b>y</b>z" the result is "xz".
std::string SgmlFileReader::contentText() {
  std::string s;
  for (int depth = 1; depth > 0;) {
    int code = next();
    if (code == TOK_END) break;
    if (code == TOK_START_TAG) depth++;
    else if (code == TOK_END_TAG) depth--;
    else if (code == TOK_DATA && depth == 1) s += text_.data();
  }
  return s;
}

long SgmlFileReader::line() {
  long line = 0;
  if (tok_) TOKgetPosition(tok_, nullptr, nullptr, &line);
  return line;
}

//----- character references

namespace {

// True when an "&" before c would be read as the start of a reference.
bool _SGFopensReference(char c) {
  return c == '#' || std::isalpha(static_cast<unsigned char>(c));
}

// c is unsigned so that bytes above 127 are written as 128 to 255 and not as negative numbers.
void _SGFappendRef(std::string &out, unsigned char c) {
  out += "&#";
  out += std::to_string(c);
  out += ';';
}

}  // namespace

// Only what would end the value or start a reference is replaced: with a double quote as quote,
// R&D "x" becomes R&#38;D &#34;x&#34;, while an "&" before a blank stays. A null value gives an
// empty string.
std::string SGFencodeAttr(const char *value, char quote) {
  std::string out;
  if (!value) return out;
  for (const char *p = value; *p; p++) {
    if (*p == quote || (*p == '&' && _SGFopensReference(p[1])))
      _SGFappendRef(out, static_cast<unsigned char>(*p));
    else
      out += *p;
  }
  return out;
}

std::string SGFencodeContent(const char *value) {
  std::string out;
  if (!value) return out;
  for (const char *p = value; *p; p++) {
    if (*p == '<' || (*p == '&' && _SGFopensReference(p[1])))
      _SGFappendRef(out, static_cast<unsigned char>(*p));
    else
      out += *p;
  }
  return out;
}

// Decimal references from 1 to 255 become one byte, so "&#65;" gives "A". Others, such as "&#0;"
// or "&#300;", are copied character by character. The output is cut to size - 1 bytes and always
// terminated.
void SGFdecodeReferences(const char *in, char *out, int size) {
  if (!out || size < 1) return;
  int n = 0;
  for (const char *p = in ? in : ""; *p && n < size - 1;) {
    if (p[0] == '&' && p[1] == '#' && std::isdigit(static_cast<unsigned char>(p[2]))) {
      const char *q = p + 2;
      // The bound of 1000 keeps v from overflowing on long digit strings: it ends at 9999 at most,
      // and digits left over fail the test for the semicolon.
      long v = 0;
      while (std::isdigit(static_cast<unsigned char>(*q)) && v < 1000) v = v * 10 + (*q++ - '0');
      if (*q == ';' && v >= 1 && v <= 255) {
        out[n++] = static_cast<char>(v);
        p = q + 1;
        continue;
      }
    }
    out[n++] = *p++;
  }
  out[n] = 0;
}

//----- menu description files

namespace {

constexpr int kValueSize = 64;  // attribute values: at most 63 characters

// The index in the list is the stored genre, so the order of the names must match the SGM_GENRE
// values. Unknown and empty values count as a plain item.
int _SGMgenre(const char *value) {
  static const char *const names[] = {"item", "separator", "radio", "default", "exclusive",
                                      "nonexclusive"};
  for (int i = 0; i < 6; i++)
    if (STRcompareMapped(STRlowerMap, value, names[i]) == 0) return i;
  return SGM_GENRE_ITEM;
}

// A pooled copy of the attribute's value; null when empty.
intptr_t _SGMstring(SgmlScript *script, const char *attrs, const char *name) {
  char value[kValueSize];
  UTLgetAttr(attrs, name, value, sizeof value, STRlowerMap);
  if (!value[0]) return 0;
  return reinterpret_cast<intptr_t>(FALLOCstrdup(script->arena, value));
}

// The cursor must be on the last entry, or null for an empty list; from any other entry, setting
// next would cut off those behind it. Only kind is filled in, so the rest relies on the allocation
// being zeroed.
SgmlScriptEntry *_SGMappend(SgmlScript *script, int kind) {
  auto *e = static_cast<SgmlScriptEntry *>(FALLOCalloc(script->arena, sizeof(SgmlScriptEntry), 1));
  if (!e) return nullptr;
  e->kind = kind;
  if (script->cursor) script->cursor->next = e;
  else script->first = e;
  script->cursor = e;
  return e;
}

}  // namespace

SgmlScript *SGMnew(void) {
  FallocArena *arena = FALLOCnew();
  if (!arena) {
    ERRreport<6006>(nullptr, "SgmlScript");
    return nullptr;
  }
  auto *script = static_cast<SgmlScript *>(FALLOCalloc(arena, sizeof(SgmlScript), 1));
  if (!script) {
    FALLOCdestroy(arena);
    return nullptr;
  }
  // The script lies in the arena it points to, together with its entries and strings, so one call
  // releases them all.
  script->arena = arena;
  return script;
}

// Appends the file's records to the script, so several files can be read into one. Returns -1 when
// there is no script or the file cannot be opened; markup errors are reported but still give 0.
// The cursor ends on the last entry, so SGMrewind must come before a walk.
int SGMread(SgmlScript *script, const char *path) {
  if (!script) return -1;
  SgmlFileReader in;
  if (!in.open(path, 64, 64, 256)) return -1;
  in.defineEmpty("MENU");
  in.defineEmpty("ITEM");
  in.defineEmpty("OPTION");
  // Walking the records moves the cursor: reading appends after the last.
  while (script->cursor && script->cursor->next) script->cursor = script->cursor->next;
  // SGMnext leaves a null cursor after running off the end. Without this search from the first
  // entry, the next append would replace first and lose the whole list.
  if (!script->cursor && script->first) {
    script->cursor = script->first;
    while (script->cursor->next) script->cursor = script->cursor->next;
  }
  for (int code; (code = in.next()) != TOK_END;) {
    if (code == TOK_ERROR) {
      ERRreport<4170>(nullptr, path, in.line());
      continue;
    }
    if (code != TOK_START_TAG && code != TOK_EMPTY_TAG) continue;
    const char *attrs = in.attrs();
    if (in.is("MENU") || in.is("ITEM")) {
      SgmlScriptEntry *e = _SGMappend(script, in.is("MENU") ? SGM_MENU : SGM_ITEM);
      if (!e) continue;
      e->values[SGM_COMMAND] = _SGMstring(script, attrs, "command");
      e->values[SGM_PARENT] = _SGMstring(script, attrs, "parent");
      e->values[SGM_LABEL] = _SGMstring(script, attrs, "label");
      e->values[SGM_BITMAP] = _SGMstring(script, attrs, "bitmap");
      e->values[SGM_ACCEL] = _SGMstring(script, attrs, "accel");
      char value[kValueSize];
      UTLgetAttr(attrs, "mnemonic", value, sizeof value, STRlowerMap);
      // Only the first character counts, stored as a number from 0 to 255; 0 means no mnemonic.
      e->values[SGM_MNEMONIC] = static_cast<unsigned char>(value[0]);
      UTLgetAttr(attrs, "genre", value, sizeof value, STRlowerMap);
      e->values[SGM_GENRE] = _SGMgenre(value);
    } else if (in.is("OPTION")) {
      SgmlScriptEntry *e = _SGMappend(script, SGM_OPTION);
      if (!e) continue;
      e->values[SGM_OPTION_NAME] = _SGMstring(script, attrs, "name");
      e->values[SGM_OPTION_VALUE] = _SGMstring(script, attrs, "value");
    } else {
      ERRreport<4170>(nullptr, path, in.line());
    }
  }
  return 0;
}

void SGMrewind(SgmlScript *script) {
  if (script) script->cursor = script->first;
}

// Returns the next entry whose kind is in mask and moves behind it. Entries passed over are not
// revisited until SGMrewind, even with another mask.
int SGMnext(SgmlScript *script, int mask, int *kind, intptr_t *values) {
  if (!script) return 0;
  for (SgmlScriptEntry *e = script->cursor; e; e = e->next) {
    if (!(e->kind & mask)) continue;
    script->cursor = e->next;
    if (kind) *kind = e->kind;
    // The array is copied whole, so values needs room for all its elements. The strings in it
    // still belong to the script and end with SGMdestroy.
    if (values) std::memcpy(values, e->values, sizeof e->values);
    return 1;
  }
  script->cursor = nullptr;
  return 0;
}

void SGMdestroy(SgmlScript *script) {
  // The script itself is released along with the arena, so it must not be touched after this call.
  if (script) FALLOCdestroy(script->arena);
}
