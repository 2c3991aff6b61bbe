/*
** tok_names.cpp
** Reserved names: the 58 keywords whose numbers are types throughout the
** tokenizer, replaceable per tokenizer.
*/
#include <cstring>
#include <string>

#include "err.h"
#include "falloc.h"
#include "str.h"
#include "strpool.h"
#include "tok.h"
#include "tok.msg"
#include "tokP.h"

namespace {

// Position is the keyword's number: slot 1 is "ANY", slot 18 "MD". The numbers serve as types
// elsewhere, so entries can't be moved or dropped alone. Slot 0 is blank, which leaves 0 free to
// mean "not found" in TOKreservedNumber.
const char *const kReserved[TOK_RESERVED_NAMES + 1] = {
    "",         "ANY",      "ATTLIST",  "CONREF",   "CURRENT",  "DEFAULT",  "DOCTYPE",
    "ELEMENT",  "EMPTY",    "ENDTAG",   "FIXED",    "IDLINK",   "IGNORE",   "IMPLIED",
    "INCLUDE",  "INITIAL",  "LINK",     "LINKTYPE", "MD",       "MS",       "NDATA",
    "O",        "PCDATA",   "PI",       "POSTLINK", "PUBLIC",   "RCDATA",   "RE",
    "REQUIRED", "RESTORE",  "RS",       "SDATA",    "SHORTREF", "SIMPLE",   "SPACE",
    "STARTTAG", "SUBDOC",   "SYSTEM",   "TEMP",     "USELINK",  "USEMAP",   "CDATA",
    "ENTITIES", "ENTITY",   "ID",       "IDREF",    "IDREFS",   "NOTATION", "NAME",
    "NAMES",    "NMTOKEN",  "NMTOKENS", "NUMBER",   "NUMBERS",  "NUTOKEN",  "NUTOKENS",
    "(enumerated)", "(literal)", "(model)"};

// Folds through the tokenizer's own upper-case table, not the C locale. The cast to unsigned char
// keeps bytes above 127 from becoming negative indexes; null gives an empty string.
std::string _upper(Tokenizer *tok, const char *s) {
  std::string out = s ? s : "";
  for (char &c : out) c = static_cast<char>(tok->classes[TOK_T_UPPER][static_cast<unsigned char>(c)]);
  return out;
}

}  // namespace

// Builds both directions: the pool finds a number by its text, the reserved array a text by its
// number.
bool _TOKbuildReserved(Tokenizer *tok) {
  tok->reservedPool = STPnew(6);
  tok->reserved = static_cast<const char **>(
      FALLOCalloc(tok->arena, sizeof(const char *) * (TOK_RESERVED_NAMES + 1), 1));
  if (!tok->reservedPool || !tok->reserved) return false;
  tok->reserved[0] = "";
  for (int i = 1; i <= TOK_RESERVED_NAMES; ++i) {
    tok->reserved[i] = STPadd(tok->reservedPool, kReserved[i], i);
    if (!tok->reserved[i]) return false;
  }
  return true;
}

const char *TOKreservedName(Tokenizer *tok, int number) {
  if (!_TOKvalid(tok)) return "(error)";
  // Slot 0 is refused too, so a number that TOKreservedNumber did not find is reported here and
  // comes back as "(error)".
  if (number < 1 || number > TOK_RESERVED_NAMES) {
    ERRreport<6543>(tok->err, number);
    return "(error)";
  }
  return tok->reserved[number];
}

int TOKreservedNumber(Tokenizer *tok, const char *text) {
  if (!_TOKvalid(tok) || !text) return 0;
  std::string key = _upper(tok, text);
  intptr_t v = STPget(tok->reservedPool, key.c_str());
  // A replaced text leaves its old entry pointing elsewhere: trust only
  // the entry whose number still names this text.
  if (v < 1 || v > TOK_RESERVED_NAMES || std::strcmp(tok->reserved[v], key.c_str()) != 0) return 0;
  return static_cast<int>(v);
}

// Changes one slot and adds a pool entry. After number 18 is set to "DECL", the pool may still
// find 18 under "MD", but slot 18 now reads "DECL", so TOKreservedNumber answers 0 for "MD".
int TOKsetReservedName(Tokenizer *tok, int number, const char *text) {
  if (!_TOKvalid(tok)) return 0;
  if (number < 1 || number > TOK_RESERVED_NAMES || !text || !*text) {
    ERRreport<6543>(tok->err, number);
    return 0;
  }
  std::string key = _upper(tok, text);
  // The table is changed only once the pool has the text; if that fails, the old name stays in
  // force.
  const char *pooled = STPadd(tok->reservedPool, key.c_str(), number);
  if (!pooled) {
    ERRreport<5598>(tok->err, "TOKsetReservedName");
    return 0;
  }
  tok->reserved[number] = pooled;
  return 1;
}
