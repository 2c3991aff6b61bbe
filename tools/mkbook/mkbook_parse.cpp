/*
** mkbook_parse.cpp
** An SGML document read with the tokenizer into the book writer's tree,
** and the reading of virtual-document descriptions.
**
** The tokenizer reads no external DTD subset: the DOCTYPE's external
** identifier is turned into a parameter entity declared and referenced at
** the end of the internal subset (one is made when the document has none),
** in a scratch copy of the source. Nothing is added but on the DOCTYPE's
** own line, so the lines of every report stay those of the source.
*/
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "err.h"
#include "et.h"
#include "mkbook.h"
#include "os.h"
#include "tok.h"
#include "util.h"

namespace mkbook {

namespace {

constexpr int kNameLimit = 64;
constexpr int kTextLimit = 8192;
constexpr int kAttrLimit = 8192;
// The parameter entity that stands for the external subset.
constexpr const char kDtdEntity[] = "mkbook.dtd";

// The three buffers of TOKnext.
struct Buffers {
  std::vector<char> keyword = std::vector<char>(kNameLimit + 1);
  std::vector<char> text = std::vector<char>(kTextLimit + 1);
  std::vector<char> attrs = std::vector<char>(kAttrLimit + 1);
  int next(Tokenizer *tok, long *offset = nullptr) {
    long o = 0;
    return TOKnext(tok, keyword.data(), text.data(), attrs.data(), offset ? offset : &o);
  }
};

// A tokenizer as every book reader sets it up, with data kept as written:
// no qualified names, separators neither stripped nor folded, data entities
// given as references.
Tokenizer *newTokenizer(const Source &source) {
  Tokenizer *tok = TOKnew(kNameLimit, kTextLimit, kAttrLimit, 0);
  if (!tok) return nullptr;
  TOKsetOption(tok, TOK_OPT_QUALIFIED, 0);
  TOKsetOption(tok, TOK_OPT_STRIP_LEADING, 0);
  TOKsetOption(tok, TOK_OPT_TRAILING_SPACE, 0);
  TOKsetExpand(tok, TOK_RN_NDATA, 0);
  TOKsetExpand(tok, TOK_RN_SUBDOC, 0);
  TOKsetSearchDirs(tok, source.dataDir.c_str(), source.collection.c_str(), source.book.c_str());
  return tok;
}

// The pairs of an attribute string as the tokenizer gives it. The entity
// descriptions that follow the attributes ("nd.ent=...", "sd.ent=...") end
// the list; *entity then gets the description's pairs.
bookkit::Attributes attributes(const char *s, bookkit::Attributes *entity = nullptr) {
  bookkit::Attributes out;
  int n = UTLcountAttrs(s);
  std::vector<char> name(kAttrLimit + 1), value(kAttrLimit + 1);
  bool description = false;
  for (int i = 1; i <= n; i++) {
    if (!UTLgetAttrAt(s, i, name.data(), value.data(), kAttrLimit + 1, nullptr)) break;
    std::string nm = name.data();
    if (nm == "nd.ent" || nm == "sd.ent") description = true;
    if (!description) out.emplace_back(nm, value.data());
    else if (entity) entity->emplace_back(nm, value.data());
  }
  return out;
}

std::string valueOf(const bookkit::Attributes &attrs, const std::string &name) {
  for (const auto &[n, v] : attrs)
    if (n == name) return v;
  return "";
}

std::string upper(std::string s) {
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool blank(const char *s) {
  for (; *s; s++)
    if (!std::isspace(static_cast<unsigned char>(*s))) return false;
  return true;
}

bool readFile(const std::string &path, std::string *out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return !in.bad();
}

// A literal of a markup declaration holding text.
std::string literal(const std::string &text) {
  char q = text.find('"') == std::string::npos ? '"' : '\'';
  std::string out(1, q);
  out += text;
  out += q;
  return out;
}

// Where the external subset goes: the document's text with the parameter
// entity in place, or the text unchanged when the DOCTYPE names no
// external subset. *dtd gets the DTD's resolved path ("" when none).
// False, after a report, when the DTD cannot be found or the DOCTYPE
// cannot be taken apart.
bool placeDtd(const Source &source, Reporter &reporter, std::string *text, std::string *dtd) {
  dtd->clear();
  if (!readFile(source.absolute, text)) {
    reporter.errorAt(source.path, 0, "cannot be read");
    return false;
  }
  Tokenizer *tok = newTokenizer(source);
  if (!tok) {
    reporter.errorAt(source.path, 0, "no tokenizer could be made");
    return false;
  }
  // The first pass only finds the DOCTYPE; the second reports.
  Reporter quiet(source);
  quiet.setQuiet(true);
  quiet.attach(tok);
  bool ok = true;
  if (TOKopen(tok, source.absolute.c_str())) {
    Buffers b;
    int code;
    while ((code = b.next(tok)) != TOK_END && code != TOK_START_TAG && code != TOK_EMPTY_TAG &&
           code != TOK_DOCTYPE) {
    }
    if (code == TOK_DOCTYPE) {
      bookkit::Attributes ids = attributes(b.attrs.data());
      std::string name = b.text.data(), pub = valueOf(ids, "PUBLICID"), sys = valueOf(ids, "SYSTEMID");
      long line = 0, at = 0;
      TOKgetPosition(tok, nullptr, &at, &line);
      if (!pub.empty() || !sys.empty()) {
        char found[UTL_PATH_SIZE];
        if (!UTLfindEntityFile(source.dataDir.c_str(), source.collection.c_str(),
                               source.book.c_str(), sys.c_str(), pub.c_str(), found, 0)) {
          reporter.errorAt(source.path, line,
                           "the DTD of " + name + " (" + (pub.empty() ? sys : pub) +
                               ") is not found: no such file, and no line of map.txt names it");
          ok = false;
        } else {
          *dtd = found;
          std::string decl = std::string("<!ENTITY % ") + kDtdEntity;
          if (pub.empty()) {
            decl += " SYSTEM";
          } else {
            decl += " PUBLIC ";
            decl += literal(pub);
          }
          if (!sys.empty()) {
            decl += ' ';
            decl += literal(sys);
          }
          decl += ">%";
          decl += kDtdEntity;
          decl += ';';
          size_t pos = static_cast<size_t>(at);
          if (TOKgetDepth(tok) == 1 && pos > 0 && pos <= text->size() && (*text)[pos - 1] == '[') {
            // The internal subset: the reference goes before its "]", where
            // the end of the prolog is given.
            while ((code = b.next(tok)) != TOK_END && code != TOK_PROLOG_END) {
            }
            TOKgetPosition(tok, nullptr, &at, nullptr);
            pos = static_cast<size_t>(at);
            if (code == TOK_END || TOKgetDepth(tok) != 1 || pos >= text->size() ||
                (*text)[pos] != ']') {
              ok = false;
            } else {
              text->insert(pos, decl);
            }
          } else if (pos < text->size() && (*text)[pos] == '>') {
            // A subset of its own holding only the reference.
            std::string subset(1, '[');
            subset += decl;
            subset += ']';
            text->insert(pos, subset);
          } else {
            ok = false;
          }
          if (!ok) reporter.errorAt(source.path, line, "the DOCTYPE declaration cannot be read");
        }
      }
    }
  }
  quiet.detach();
  TOKdestroy(tok);
  return ok;
}

// The parse of a document into the writer's tree.
class Builder {
 public:
  Builder(const Source &source, const ParseOptions &options, Reporter &reporter,
          bookkit::Book &book, Tokenizer *tok)
      : source_(source), options_(options), reporter_(reporter), book_(book), tok_(tok) {}

  void run() {
    Buffers b;
    for (;;) {
      int code = b.next(tok_);
      if (code == TOK_END) break;
      switch (code) {
        case TOK_START_TAG:
        case TOK_EMPTY_TAG:
          start(b.text.data(), b.attrs.data(), code == TOK_EMPTY_TAG);
          break;
        case TOK_END_TAG:
          end(b.text.data());
          break;
        case TOK_DATA:
          data(b.text.data());
          break;
        case TOK_ENTITY_REF:
          reference(b.text.data(), b.attrs.data());
          break;
        case TOK_SDATA_START: {
          const char *entity = "";
          TOKgetPosition(tok_, &entity, nullptr, nullptr);
          sdataName_ = entity;
          inSdata_ = true;
          break;
        }
        case TOK_SDATA_END:
          inSdata_ = false;
          if (inside()) {
            std::string problem;
            book_.sdata(stack_.back().node, sdataName_, &problem);
            if (!problem.empty()) reporter_.error(problem);
          }
          break;
        case TOK_PI_START:
        case TOK_ZOP_PI_START:
          inPi_ = true;
          break;
        case TOK_PI_END:
        case TOK_ZOP_PI_END:
          inPi_ = false;
          break;
        case TOK_ERROR:
          // Reported by the tokenizer already: a token it could not make
          // fails the book even when the report was only a warning.
          reporter_.countError();
          break;
        default:
          break;
      }
    }
    if (!stack_.empty())
      reporter_.error("the document ends before the end tag of " + stack_.front().tag);
    else if (!rootDone_)
      reporter_.error("the document has no element");
    else if (book_.size() < 2)
      // The book format needs a node below the root.
      reporter_.errorAt(source_.path, rootLine_,
                        "the document element " + book_.tag(0) +
                            " is empty: a book holds at least one node below it");
  }

 private:
  struct Open {
    int node;
    std::string tag;
    int level;  // TOC level of the nearest entry at or above it
  };

  bool inside() const { return !stack_.empty(); }

  void start(const char *tag, const char *attrs, bool empty) {
    if (!inside() && !rootDone_) rootLine_ = TOKgetPosition(tok_, nullptr, nullptr, nullptr);
    if (!inside() && rootDone_) {
      reporter_.error(std::string("a second document element ") + tag);
      return;
    }
    std::string problem;
    int parent = inside() ? stack_.back().node : -1;
    int node = book_.element(parent, tag, attributes(attrs), &problem);
    if (!problem.empty()) reporter_.error(problem);
    int level = inside() ? stack_.back().level : 0;
    if (!inside() || options_.tocTags.count(upper(tag))) {
      level++;
      book_.toc(options_.tocName, node, level);
    }
    if (!inside()) rootDone_ = true;
    if (!empty) stack_.push_back({node, tag, level});
  }

  void end(const char *tag) {
    if (!inside()) {
      reporter_.error(std::string("end tag of ") + tag + " outside the document element");
      return;
    }
    if (stack_.back().tag != tag)
      reporter_.error(std::string("end tag of ") + tag + " ends " + stack_.back().tag);
    stack_.pop_back();
  }

  void data(const char *text) {
    if (inPi_ || inSdata_) return;
    if (!inside()) {
      if (blank(text)) return;
      // Reported on the line where the characters begin.
      long line = 0;
      std::string file = reporter_.where(&line);
      const char *p = text;
      while (std::isspace(static_cast<unsigned char>(*p))) p++;
      for (; *p; p++)
        if (*p == '\n') line--;
      reporter_.errorAt(file, line, "character data outside the document element");
      return;
    }
    book_.appendText(stack_.back().node, text);
  }

  // An entity given as a reference: an external data entity's file becomes
  // an inline object (a leaf holding the file's bytes); any other name an
  // entity reference node.
  void reference(const char *name, const char *attrs) {
    if (!inside()) {
      reporter_.error(std::string("entity reference ") + name + " outside the document element");
      return;
    }
    int parent = stack_.back().node;
    if (std::strcmp(name, "#NDATA") != 0) {
      std::string problem;
      bookkit::Attributes entity;
      attributes(attrs, &entity);
      std::string ent = name[0] == '#' ? valueOf(entity, "sd.ent") : name;
      book_.entity(parent, ent, bookkit::Attributes(), &problem);
      if (!problem.empty()) reporter_.error(problem);
      return;
    }
    bookkit::Attributes entity;
    attributes(attrs, &entity);
    std::string ent = valueOf(entity, "nd.ent"), pub = valueOf(entity, "nd.pub"),
                sys = valueOf(entity, "nd.sys");
    char found[UTL_PATH_SIZE];
    std::string bytes;
    if (!UTLfindEntityFile(source_.dataDir.c_str(), source_.collection.c_str(),
                           source_.book.c_str(), sys.c_str(), pub.c_str(), found, 0)) {
      reporter_.error("the file of data entity " + ent + " (" + (sys.empty() ? pub : sys) +
                      ") is not found");
      return;
    }
    if (!readFile(found, &bytes)) {
      reporter_.error(std::string(found) + ": the file of data entity " + ent + " cannot be read");
      return;
    }
    book_.leaf(parent, "#NDATA", bytes);
  }

  const Source &source_;
  const ParseOptions &options_;
  Reporter &reporter_;
  bookkit::Book &book_;
  Tokenizer *tok_;
  std::vector<Open> stack_;
  bool rootDone_ = false;
  long rootLine_ = 0;
  bool inPi_ = false, inSdata_ = false;
  std::string sdataName_;
};

}  // namespace

//----- reports

void Reporter::attach(Tokenizer *tok) {
  tok_ = tok;
  ERRsetStream(nullptr, nullptr);
  ERRsetHandler(nullptr, handler, this);
  attached_ = true;
}

void Reporter::detach() {
  if (!attached_) return;
  ERRsetHandler(nullptr, nullptr, nullptr);
  ERRsetStream(nullptr, stderr);
  attached_ = false;
  tok_ = nullptr;
}

std::string Reporter::where(long *line) const {
  const char *entity = "";
  *line = tok_ ? TOKgetPosition(tok_, &entity, nullptr, nullptr) : 0;
  if (!*entity || std::strcmp(entity, "#DOCUMENT") == 0) return source_.path;
  if (!dtdEntity_.empty() && dtdEntity_ == entity) return dtdPath_;
  return entity;
}

void Reporter::errorAt(const std::string &file, long line, const std::string &text) {
  errors_++;
  if (quiet_) return;
  if (line > 0) std::fprintf(stderr, "%s:%ld: %s\n", file.c_str(), line, text.c_str());
  else std::fprintf(stderr, "%s: %s\n", file.c_str(), text.c_str());
}

void Reporter::error(const std::string &text) {
  long line = 0;
  std::string file = where(&line);
  errorAt(file, line, text);
}

void Reporter::handler(void *data, const char *module, const char *text, int number) {
  Reporter *r = static_cast<Reporter *>(data);
  if (!module) return;
  // Numbers from 4000 are errors; a literal text (number 0) is one unless
  // it carries the warning label.
  const char *warning = ERRlabel(2000);
  bool isError = number >= 4000 ||
                 (number == 0 && !(*warning && std::strncmp(text, warning, std::strlen(warning)) == 0));
  if (text[0] == ' ') {
    // The context lines of the report before.
    if (!r->quiet_) std::fprintf(stderr, "%s\n", text);
    return;
  }
  if (isError) r->errors_++;
  if (r->quiet_) return;
  long line = 0;
  std::string file = r->where(&line);
  std::fprintf(stderr, "%s:%ld: [%d] %s %s\n", file.c_str(), line, number, module, text);
}

//----- documents

int parseDocument(const Source &source, const ParseOptions &options, const std::string &scratch,
                  bookkit::Book &book) {
  Reporter reporter(source);
  std::string text, dtd;
  if (!placeDtd(source, reporter, &text, &dtd)) return reporter.errors() ? reporter.errors() : 1;
  {
    std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      reporter.errorAt(scratch, 0, "cannot be written");
      return reporter.errors();
    }
  }
  Tokenizer *tok = newTokenizer(source);
  if (!tok) {
    reporter.errorAt(source.path, 0, "no tokenizer could be made");
    return reporter.errors();
  }
  reporter.setDtd(kDtdEntity, dtd);
  reporter.attach(tok);
  if (!TOKopen(tok, scratch.c_str())) {
    if (!reporter.errors()) reporter.errorAt(source.path, 0, "cannot be opened as SGML");
  } else {
    Builder(source, options, reporter, book, tok).run();
  }
  reporter.detach();
  TOKdestroy(tok);
  OSremove(scratch.c_str());
  return reporter.errors();
}

//----- virtual documents

int parseVirtual(const Source &source, std::vector<bookkit::SubBookRef> &subBooks) {
  Reporter reporter(source);
  Tokenizer *tok = newTokenizer(source);
  if (!tok) {
    reporter.errorAt(source.path, 0, "no tokenizer could be made");
    return reporter.errors();
  }
  TOKdefineEmpty(tok, "SUBDOC");
  reporter.attach(tok);
  struct Place {
    bookkit::SubBookRef ref;
    long line;
  };
  std::vector<Place> places;
  if (!TOKopen(tok, source.absolute.c_str())) {
    if (!reporter.errors()) reporter.errorAt(source.path, 0, "cannot be opened as SGML");
  } else {
    Buffers b;
    int code;
    while ((code = b.next(tok)) != TOK_END) {
      if ((code != TOK_START_TAG && code != TOK_EMPTY_TAG) || upper(b.text.data()) != "SUBDOC")
        continue;
      bookkit::Attributes attrs = attributes(b.attrs.data());
      std::string name, database;
      for (const auto &[n, v] : attrs) {
        std::string lower = n;
        for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "name" && name.empty()) name = v;
        if (lower == "database" && database.empty()) database = v;
      }
      long line = TOKgetPosition(tok, nullptr, nullptr, nullptr);
      if (name.empty()) {
        reporter.error("a SUBDOC element without a name");
      } else if (name.size() > 63 || database.size() > 63) {
        reporter.error("the sub-book name or its database is longer than 63 characters: " + name);
      } else {
        places.push_back({{name, database}, line});
      }
    }
  }
  reporter.detach();
  TOKdestroy(tok);
  if (places.empty() && !reporter.errors())
    reporter.errorAt(source.path, 0, "no SUBDOC element names a sub-book");
  for (const Place &p : places) {
    std::string coll = p.ref.database.empty() ? source.collection : p.ref.database;
    // The book's own messages go to standard error; the line says which.
    BookHandle *h = ETopen(coll.c_str(), p.ref.name.c_str());
    if (!h) {
      reporter.errorAt(source.path, p.line,
                       "sub-book " + p.ref.name + " cannot be opened in " + coll);
      continue;
    }
    ETclose(h);
    subBooks.push_back(p.ref);
  }
  return reporter.errors();
}

}  // namespace mkbook
