/*
** pfonts_map.cpp
** The font map: FONT elements read through the tokenizer into the alias map.
*/
#include "pfonts.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "str.h"
#include "strpool.h"
#include "tok.h"
#include "util_attr.h"

namespace {

// The tokenizer's limits for the font map.
constexpr int kNameLimit = 256, kTextLimit = 1024, kAttrLimit = 256;

}  // namespace

// Enters one value under every alias of a FONT element, in the form that query takes apart: name
// "times", weight "m" and slant "r" give "times,m,r". Elements without a name are skipped.
bool Pfonts::readFontMap(const char *path) {
  if (!path) return false;
  Tokenizer *tok = TOKnew(kNameLimit, kTextLimit, kAttrLimit, 0);
  if (!tok) return false;
  TOKsetOption(tok, TOK_OPT_QUALIFIED, 0);
  TOKsetOption(tok, TOK_OPT_RE_SPACE, 1);
  TOKsetOption(tok, TOK_OPT_TAB_SPACE, 1);
  TOKdefineEmpty(tok, "FONT");
  if (!TOKopen(tok, path)) {
    TOKdestroy(tok);
    return false;
  }
  // Made only once the file is open, and kept if already there, so a second map adds to the first.
  if (!aliases) aliases = STPnew(6);
  std::vector<char> keyword(kNameLimit + 1), text(kTextLimit + 1), attrs(kAttrLimit + 1);
  long offset = 0;
  for (;;) {
    int code = TOKnext(tok, keyword.data(), text.data(), attrs.data(), &offset);
    if (code == TOK_END) break;
    if (code != TOK_START_TAG && code != TOK_EMPTY_TAG) continue;
    if (STRcompareMapped(STRupperMap, text.data(), "FONT") != 0) continue;
    char name[64], list[256], sep[5], weight[64], slant[64];
    if (!UTLgetAttr(attrs.data(), "name", name, sizeof name, STRlowerMap) || !name[0]) continue;
    if (!UTLgetAttr(attrs.data(), "aliases", list, sizeof list, STRlowerMap)) list[0] = '\0';
    // Room for four characters, each a separator of its own to strtok.
    if (!UTLgetAttr(attrs.data(), "sep", sep, sizeof sep, STRlowerMap) || !sep[0])
      std::strcpy(sep, ":");
    if (!UTLgetAttr(attrs.data(), "weight", weight, sizeof weight, STRlowerMap) || !weight[0])
      std::strcpy(weight, "*");
    if (!UTLgetAttr(attrs.data(), "slant", slant, sizeof slant, STRlowerMap) || !slant[0])
      std::strcpy(slant, "*");
    // The name has at most 63 characters, so with the two commas and two letters it always fits.
    char value[80];
    std::snprintf(value, sizeof value, "%s,%c,%c", name, weight[0], slant[0]);
    // strtok cuts the list in place and skips empty pieces: "a::b" gives "a" and "b".
    for (char *alias = std::strtok(list, sep); alias; alias = std::strtok(nullptr, sep))
      STPaddInterned(aliases, alias, value);
  }
  TOKclose(tok);
  TOKdestroy(tok);
  return true;
}
