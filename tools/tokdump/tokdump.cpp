/*
** tokdump.cpp
** Prints the token stream of an SGML file, one event a line, in the line
** form of an ESIS dump, so that it can be compared with a reference parser:
**
**   Aname value   an attribute given or defaulted (before its start tag)
**   (GI  )GI      start and end of an element (written, implied or empty)
**   -data         character data; a record end is "\n", a backslash "\\",
**                 SDATA text stands between "\|" markers
**   ?pi           a processing instruction ("ZOP:" ones keep their prefix)
**   &name         an external data or subdocument entity reference, or a
**                 reference the tokenizer returned unexpanded
**   C             the document parsed without an error
**
** Usage: tokdump [-O N=V]... FILE
** The tokenizer starts with the limits of the largest reader (1024 for the
** keyword, text and attribute buffers, no "@" text) and its options as
** every reader sets them (qualified names off); each -O sets option N to V
** after that. Errors go to standard error with the position, as
** "FILE:LINE: [NUMBER] Tok label: text." (FILE is the entity's name when
** the error lies in another entity than the file), followed by the
** tokenizer's context lines; the exit status is 1 when any error was
** reported (a message of 4000 or more, or a token that could not be made)
** and 2 for a bad command line. The data directory with the message texts
** is the source tree's, or $ORVEX_DATA_DIR.
*/
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "err.h"
#include "os.h"
#include "tok.h"

namespace {

constexpr int kLimit = 1024;

struct Run {
  Tokenizer *tok = nullptr;
  const char *file = "";
  bool failed = false;
};

void report(void *data, const char *module, const char *text, int number) {
  Run *run = static_cast<Run *>(data);
  if (!module) return;
  if (number >= 4000) run->failed = true;
  if (text[0] == ' ') {
    // The context lines of the report.
    std::fprintf(stderr, "%s\n", text);
    return;
  }
  // The position in the innermost entity: the file itself, or the entity
  // by name (the context lines that follow list the outer ones).
  const char *entity = "";
  long line = run->tok ? TOKgetPosition(run->tok, &entity, nullptr, nullptr) : 0;
  const char *where = !*entity || std::strcmp(entity, "#DOCUMENT") == 0 ? run->file : entity;
  std::fprintf(stderr, "%s:%ld: [%d] %s %s\n", where, line, number, module, text);
}

std::string escape(const std::string &s) {
  std::string out;
  for (char c : s) {
    if (c == '\n' || c == '\r') out += "\\n";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

// The pairs name=value of an attribute string, values without their
// quotes. The entity description that may follow the attributes
// ("nd.ent=...", "sd.ent=...") ends the list: it is no attribute.
std::vector<std::pair<std::string, std::string>> attributes(const char *s, std::string *entity) {
  std::vector<std::pair<std::string, std::string>> out;
  bool description = false;
  while (*s) {
    while (*s == ' ') s++;
    if (!*s) break;
    const char *eq = std::strchr(s, '=');
    if (!eq) break;
    std::string name(s, eq);
    s = eq + 1;
    std::string value;
    if (*s == '"' || *s == '\'') {
      char q = *s++;
      const char *end = std::strchr(s, q);
      if (!end) end = s + std::strlen(s);
      value.assign(s, end);
      s = *end ? end + 1 : end;
    } else {
      const char *end = s;
      while (*end && *end != ' ') end++;
      value.assign(s, end);
      s = end;
    }
    if (name == "nd.ent" || name == "sd.ent") {
      description = true;
      if (entity) *entity = value;
    }
    if (!description) out.emplace_back(name, value);
  }
  return out;
}

int usage() {
  std::fprintf(stderr, "usage: tokdump [-O N=V]... FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::pair<int, int>> options;
  const char *file = nullptr;
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    if (std::strncmp(a, "-O", 2) == 0) {
      const char *setting = a[2] ? a + 2 : (i + 1 < argc ? argv[++i] : nullptr);
      int n, v;
      char extra;
      if (!setting || std::sscanf(setting, "%d=%d%c", &n, &v, &extra) != 2) return usage();
      options.emplace_back(n, v);
    } else if (a[0] == '-' && a[1]) {
      return usage();
    } else if (!file) {
      file = a;
    } else {
      return usage();
    }
  }
  if (!file) return usage();

  const char *data = OSgetenv("ORVEX_DATA_DIR");
  OSinit(data && *data ? data : ORVEX_DATA_DIR);
  Run run;
  run.file = file;
  ERRsetStream(nullptr, nullptr);
  ERRsetHandler(nullptr, report, &run);

  Tokenizer *tok = TOKnew(kLimit, kLimit, kLimit, 0);
  if (!tok) return 1;
  run.tok = tok;
  TOKsetOption(tok, TOK_OPT_QUALIFIED, 0);
  for (auto [n, v] : options) TOKsetOption(tok, n, v);
  TOKsetSearchDirs(tok, OSdataDir(), nullptr, nullptr);
  if (!TOKopen(tok, file)) {
    TOKdestroy(tok);
    return 1;
  }

  std::vector<char> keyword(kLimit + 1), text(kLimit + 1), attrs(kLimit + 1);
  std::string pi, sdata;
  bool inPi = false, inSdata = false, inNdata = false;
  long offset = 0;
  for (;;) {
    int code = TOKnext(tok, keyword.data(), text.data(), attrs.data(), &offset);
    if (code == TOK_END) break;
    switch (code) {
      case TOK_START_TAG:
      case TOK_EMPTY_TAG:
        for (const auto &[name, value] : attributes(attrs.data(), nullptr))
          std::printf("A%s %s\n", name.c_str(), escape(value).c_str());
        std::printf("(%s\n", text.data());
        if (code == TOK_EMPTY_TAG) std::printf(")%s\n", text.data());
        break;
      case TOK_END_TAG:
        std::printf(")%s\n", text.data());
        break;
      case TOK_DATA:
        if (inPi) pi += text.data();
        else if (inSdata) sdata += text.data();
        else if (!inNdata) std::printf("-%s\n", escape(text.data()).c_str());
        break;
      case TOK_ENTITY_REF: {
        std::string entity = text.data();
        if (entity[0] == '#') attributes(attrs.data(), &entity);
        std::printf("&%s\n", entity.c_str());
        break;
      }
      case TOK_PI_START:
      case TOK_ZOP_PI_START:
        inPi = true;
        pi = code == TOK_ZOP_PI_START ? "ZOP:" : "";
        break;
      case TOK_PI_END:
      case TOK_ZOP_PI_END:
        inPi = false;
        std::printf("?%s\n", escape(pi).c_str());
        break;
      case TOK_NDATA_START: {
        const char *entity = "";
        TOKgetPosition(tok, &entity, nullptr, nullptr);
        std::printf("&%s\n", entity);
        inNdata = true;
        break;
      }
      case TOK_NDATA_END:
        inNdata = false;
        break;
      case TOK_SDATA_START:
        inSdata = true;
        sdata.clear();
        break;
      case TOK_SDATA_END:
        inSdata = false;
        std::printf("-\\|%s\\|\n", escape(sdata).c_str());
        break;
      case TOK_ERROR:
        run.failed = true;
        break;
      default:
        break;
    }
  }
  if (!run.failed) std::printf("C\n");
  std::fflush(stdout);
  TOKclose(tok);
  TOKdestroy(tok);
  ERRsetHandler(nullptr, nullptr, nullptr);
  return run.failed ? 1 : 0;
}
