/*
** mkbook.h
** The book compiler's parts: reading an SGML document with the tokenizer
** into the book writer's tree, and reading a virtual-document description.
**
** Reports are lines "FILE:LINE: text" on standard error: FILE is the
** source as given on the command line, the DTD's path for a report inside
** the DTD, or the entity's name inside any other entity.
*/
#ifndef ORVEX_MKBOOK_H
#define ORVEX_MKBOOK_H

#include <set>
#include <string>
#include <vector>

#include "bookkit.h"

struct Tokenizer;

namespace mkbook {

// Where the parse finds its files and what it reports against.
struct Source {
  std::string path;        // as given on the command line (for reports)
  std::string absolute;    // the file opened
  std::string dataDir;     // data directory: its "ents", map and messages
  std::string collection;  // the collection directory (search directories)
  std::string book;        // the book's name (search directories)
};

// Counts the reports of a parse and prints them as FILE:LINE lines.
class Reporter {
 public:
  explicit Reporter(const Source &source) : source_(source) {}
  // Installs itself as the process-wide report handler for tok; removes
  // itself on destruction.
  void attach(Tokenizer *tok);
  void detach();
  ~Reporter() { detach(); }

  // A report of the compiler's own at the tokenizer's current position.
  void error(const std::string &text);
  // A report at an explicit place.
  void errorAt(const std::string &file, long line, const std::string &text);

  int errors() const { return errors_; }
  void countError() { errors_++; }
  // The DTD's path, so that reports inside it name the file.
  void setDtd(const std::string &entity, const std::string &path) {
    dtdEntity_ = entity;
    dtdPath_ = path;
  }
  // The place of the tokenizer's current position: file and line.
  std::string where(long *line) const;
  // Quiet reporters collect nothing and print nothing.
  void setQuiet(bool quiet) { quiet_ = quiet; }

  static void handler(void *data, const char *module, const char *text, int number);

 private:
  const Source &source_;
  Tokenizer *tok_ = nullptr;
  int errors_ = 0;
  bool quiet_ = false;
  bool attached_ = false;
  std::string dtdEntity_, dtdPath_;
};

// What the parse of a document makes of its markup.
struct ParseOptions {
  std::set<std::string> tocTags;  // upper case: elements that make TOC entries
  std::string tocName;            // the TOC directory's name
};

// Reads the document into book. The document's DTD, named by the external
// identifier of its DOCTYPE, is read as if the internal subset ended with a
// reference to it; a copy of the source with that reference is written as
// scratch (a file in a directory of the caller's) and parsed. Returns the
// number of errors (0: the book is complete).
int parseDocument(const Source &source, const ParseOptions &options, const std::string &scratch,
                  bookkit::Book &book);

// Reads a virtual-document description (SUBDOC elements with "name" and
// an optional "database"). Every sub-book must open as a compiled book.
// Returns the number of errors.
int parseVirtual(const Source &source, std::vector<bookkit::SubBookRef> &subBooks);

// Reads a compiled book back into the writer's tree, node for node, so
// that it numbers its nodes and words as the book does. False with *error
// when the book cannot be opened or read.
bool readCompiled(const std::string &collection, const std::string &name, bookkit::Book &book,
                  std::string *error);

}  // namespace mkbook

#endif
