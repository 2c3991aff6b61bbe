/*
** mkbook.cpp
** The book compiler: an SGML document (or a virtual-document description)
** made into a book of a collection.
**
**   mkbook [options] SOURCE COLLECTION_DIR BOOK
**
** The book directory COLLECTION_DIR/books/BOOK gets "zop" (the .edr, .dat
** and .tag files and the table-of-contents directory named by message 26
** of the message file), "index" (vocab.dat and index.dat), "styles" and
** "figures" (copies of the files given). Everything is made in a scratch
** directory beside the books and moved into place only when complete, so a
** failed run leaves no book behind and an earlier book of that name intact.
** A run killed half-way leaves its scratch directory, which the next run
** for the book removes. The same input gives the same bytes: the time that the keyed record
** files of the indexes carry is $SOURCE_DATE_EPOCH, or 0 when unset.
**
** System identifiers relative to no search directory are taken from the
** source's own directory (the compiler works there); public identifiers
** go through the first map.txt found there, in HOME, in the book
** directory or in the "ents" directories of the collection and the data
** directory.
*/
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bookkit.h"
#include "err.h"
#include "et.h"
#include "ibase.h"
#include "mkbook.h"
#include "os.h"
#include "str.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: mkbook [options] SOURCE COLLECTION_DIR BOOK\n"
    "Compiles the SGML document SOURCE, with the DTD that its DOCTYPE names (found\n"
    "through map.txt), into the book BOOK of the collection COLLECTION_DIR:\n"
    "books/BOOK/zop (element, data, tag and table-of-contents files), books/BOOK/index\n"
    "(full-text index), books/BOOK/styles and books/BOOK/figures.\n"
    "options:\n"
    "  -t TAG[,TAG...]  elements that make table-of-contents entries below the\n"
    "                   document element, which always makes the first (repeatable)\n"
    "  -s FILE          stylesheet copied into books/BOOK/styles (repeatable)\n"
    "  -f FILE          figure copied into books/BOOK/figures (repeatable)\n"
    "  -z               text Huffman-coded\n"
    "  -v               SOURCE is a virtual-document description: its SUBDOC elements\n"
    "                   (attributes name and database) list books compiled before\n"
    "  -x               then rebuild the collection index COLLECTION_DIR/libidx over\n"
    "                   every compiled book of the collection\n"
    "  -C CLASS=ALTS    a class of the collection index: element names joined by '#'\n"
    "                   (CLASS#BOOK for one book only; repeatable)\n"
    "  -D DIR           data directory (messages, character tables, ents/map.txt);\n"
    "                   default $ORVEX_DATA_DIR, else the source tree's data\n"
    "  -h, --help       this text\n"
    "The index files carry the time $SOURCE_DATE_EPOCH (0 when unset), so that the\n"
    "same input gives the same bytes.\n"
    "Exit status: 0 book made, 1 error in the input (reported as FILE:LINE: text),\n"
    "2 bad command line.\n";

struct Command {
  std::vector<std::string> tocTags, styles, figures;
  std::map<std::string, std::string> classes;
  bool compress = false, virtualDoc = false, collectionIndex = false;
  std::string dataDir, source, collection, book;
};

int usage(const char *problem) {
  if (problem) std::fprintf(stderr, "mkbook: %s\n", problem);
  std::fputs(kUsage, stderr);
  return 2;
}

// A book name stands in paths and in the .edr header: letters, digits,
// "_", "-" and "." (not first), at most 63 characters.
bool goodName(const std::string &name) {
  if (name.empty() || name.size() > 63 || name[0] == '.') return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
  return true;
}

// Parses the command line; 0 to go on, else the exit status.
int parse(int argc, char **argv, Command *c) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return -1;
    }
    if (a == "-z") {
      c->compress = true;
    } else if (a == "-v") {
      c->virtualDoc = true;
    } else if (a == "-x") {
      c->collectionIndex = true;
    } else if (a == "-t" || a == "-s" || a == "-f" || a == "-D" || a == "-C") {
      if (i + 1 >= argc) return usage(("option " + a + " needs an argument").c_str());
      std::string v = argv[++i];
      if (a == "-t") {
        size_t from = 0;
        for (;;) {
          size_t comma = v.find(',', from);
          std::string tag = v.substr(from, comma - from);
          if (tag.empty()) return usage("an empty element name after -t");
          c->tocTags.push_back(tag);
          if (comma == std::string::npos) break;
          from = comma + 1;
        }
      } else if (a == "-s") {
        c->styles.push_back(v);
      } else if (a == "-f") {
        c->figures.push_back(v);
      } else if (a == "-C") {
        size_t eq = v.find('=');
        if (eq == 0 || eq == std::string::npos || eq + 1 == v.size())
          return usage("-C needs CLASS=ALTERNATIVES");
        c->classes[v.substr(0, eq)] = v.substr(eq + 1);
      } else {
        c->dataDir = v;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      return usage(("unknown option " + a).c_str());
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 3) return usage("SOURCE, COLLECTION_DIR and BOOK are needed");
  c->source = positional[0];
  c->collection = positional[1];
  c->book = positional[2];
  if (!goodName(c->book))
    return usage("BOOK must be 1 to 63 letters, digits, '_', '-' or '.' (not first)");
  if (c->dataDir.empty()) {
    const char *env = std::getenv("ORVEX_DATA_DIR");
    c->dataDir = env && *env ? env : ORVEX_DATA_DIR;
  }
  return 0;
}

std::string absolute(const std::string &path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

// Copies each file into dir under its own name.
bool copyInto(const std::vector<std::string> &files, const fs::path &dir) {
  bool ok = true;
  for (const std::string &f : files) {
    std::error_code ec;
    if (!fs::is_regular_file(f, ec)) {
      std::fprintf(stderr, "%s: not a file\n", f.c_str());
      ok = false;
      continue;
    }
    fs::create_directories(dir, ec);
    fs::path target = dir / fs::path(f).filename();
    if (fs::exists(target, ec)) {
      std::fprintf(stderr, "%s: a second file named %s\n", f.c_str(), target.filename().c_str());
      ok = false;
      continue;
    }
    if (!fs::copy_file(f, target, ec)) {
      std::fprintf(stderr, "%s: cannot be copied: %s\n", f.c_str(), ec.message().c_str());
      ok = false;
    }
  }
  return ok;
}

// The scratch directory, removed on every way out.
struct Scratch {
  fs::path root;
  ~Scratch() {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
};

// Scratch directories of this book that a run killed before its end left
// behind: those whose process is gone are removed.
void removeStale(const std::string &collection, const std::string &book) {
  std::string prefix = ".mkbook-" + book + ".";
  std::error_code ec;
  for (const auto &e : fs::directory_iterator(collection, ec)) {
    std::string name = e.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string digits = name.substr(prefix.size());
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
      continue;
    pid_t pid = static_cast<pid_t>(std::stol(digits));
    if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) {
      std::error_code rm;
      fs::remove_all(e.path(), rm);
    }
  }
}

// Moves the made book directory into place, replacing an earlier one only
// once the new one is there.
bool install(const fs::path &made, const fs::path &final, const fs::path &scratch) {
  std::error_code ec;
  fs::create_directories(final.parent_path(), ec);
  fs::path old = scratch / ("old-" + final.filename().string());
  bool hadOld = fs::exists(final, ec);
  if (hadOld) {
    fs::rename(final, old, ec);
    if (ec) {
      std::fprintf(stderr, "%s: cannot be replaced: %s\n", final.c_str(), ec.message().c_str());
      return false;
    }
  }
  fs::rename(made, final, ec);
  if (ec) {
    std::fprintf(stderr, "%s: cannot be made: %s\n", final.c_str(), ec.message().c_str());
    std::error_code back;
    if (hadOld) fs::rename(old, final, back);
    return false;
  }
  return true;
}

// The time written into the keyed record files.
time_t writingTime() {
  const char *epoch = std::getenv("SOURCE_DATE_EPOCH");
  return epoch && *epoch ? static_cast<time_t>(std::strtoll(epoch, nullptr, 10)) : 0;
}

// The index of a book as the reader's queries expect it: accent variants
// through the locale's "accents" map when there is one.
bookkit::IndexOptions indexOptions() {
  bookkit::IndexOptions io;
  if (const unsigned char *accents = STRfindMap("accents")) {
    io.writeFold = true;
    for (int i = 0; i < 256; i++) io.fold[i] = accents[i];
  }
  return io;
}

// Rebuilds collection/libidx over every compiled book of the collection
// (virtual documents have none of their own), in name order.
bool collectionIndex(const std::string &collection, const fs::path &scratch,
                     const std::map<std::string, std::string> &classes) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto &e : fs::directory_iterator(fs::path(collection) / "books", ec)) {
    std::string name = e.path().filename().string();
    if (goodName(name) && fs::is_regular_file(e.path() / "zop" / (name + ".edr"), ec))
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) {
    std::fprintf(stderr, "%s: no compiled book for a collection index\n", collection.c_str());
    return false;
  }
  std::vector<std::unique_ptr<bookkit::Book>> books;
  std::vector<const bookkit::Book *> list;
  std::string error;
  for (const std::string &name : names) {
    auto b = std::make_unique<bookkit::Book>(name);
    fs::path dir = scratch / "cix" / name;
    if (!mkbook::readCompiled(collection, name, *b, &error) ||
        !b->write((dir / "zop").string(), bookkit::Options(), &error) ||
        !b->writeIndex((dir / "index").string(), indexOptions(), &error)) {
      std::fprintf(stderr, "mkbook: %s\n", error.c_str());
      return false;
    }
    list.push_back(b.get());
    books.push_back(std::move(b));
  }
  bookkit::CollectionIndexOptions co;
  co.classes = classes;
  fs::path made = scratch / "libidx";
  if (!bookkit::writeCollectionIndex(made.string(), list, co, &error)) {
    std::fprintf(stderr, "mkbook: %s\n", error.c_str());
    return false;
  }
  return install(made, fs::path(collection) / "libidx", scratch);
}

}  // namespace

int main(int argc, char **argv) {
  Command c;
  int status = parse(argc, argv, &c);
  if (status) return status < 0 ? 0 : status;

  std::error_code ec;
  std::string source = absolute(c.source), collection = absolute(c.collection);
  if (!fs::is_regular_file(source, ec)) {
    std::fprintf(stderr, "%s: no such file\n", c.source.c_str());
    return 1;
  }
  c.dataDir = absolute(c.dataDir);
  OSinit(c.dataDir.c_str());
  STRloadTables();
  IBASEsetClock(writingTime);
  // The table of contents that the reader opens is named by message 26.
  const char *tocText = nullptr;
  ERRlookupMessage(nullptr, 26, &tocText, nullptr);
  std::string tocName = tocText ? tocText : "";
  if (tocName.empty() || tocName.find_first_of(" /") != std::string::npos ||
      tocName.rfind("Message ", 0) == 0) {
    std::fprintf(stderr, "mkbook: the message file of %s has no table-of-contents name (26)\n",
                 c.dataDir.c_str());
    return 1;
  }

  fs::create_directories(fs::path(collection) / "books", ec);
  if (ec) {
    std::fprintf(stderr, "%s: cannot be made: %s\n", c.collection.c_str(), ec.message().c_str());
    return 1;
  }
  removeStale(collection, c.book);
  Scratch scratch;
  scratch.root = fs::path(collection) / (".mkbook-" + c.book + "." + std::to_string(getpid()));
  fs::remove_all(scratch.root, ec);
  fs::path made = scratch.root / "books" / c.book;
  fs::create_directories(made, ec);
  if (ec) {
    std::fprintf(stderr, "%s: cannot be made: %s\n", made.c_str(), ec.message().c_str());
    return 1;
  }

  // Relative system identifiers are the source's neighbours; the files to
  // copy are named from where the command was given.
  for (std::string &f : c.styles) f = absolute(f);
  for (std::string &f : c.figures) f = absolute(f);
  fs::current_path(fs::path(source).parent_path(), ec);
  mkbook::Source src{c.source, source, c.dataDir, collection, c.book};
  std::string error;
  if (c.virtualDoc) {
    std::vector<bookkit::SubBookRef> subBooks;
    if (mkbook::parseVirtual(src, subBooks)) return 1;
    if (!bookkit::writeVirtual(scratch.root.string(), c.book, subBooks, &error)) {
      std::fprintf(stderr, "mkbook: %s\n", error.c_str());
      return 1;
    }
  } else {
    mkbook::ParseOptions po;
    for (const std::string &t : c.tocTags) {
      std::string u = t;
      for (char &ch : u) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      po.tocTags.insert(u);
    }
    po.tocName = tocName;
    bookkit::Book book(c.book);
    if (mkbook::parseDocument(src, po, (scratch.root / "source.sgm").string(), book)) return 1;
    bookkit::Options bo;
    bo.compress = c.compress;
    if (!book.write((made / "zop").string(), bo, &error) ||
        !book.writeIndex((made / "index").string(), indexOptions(), &error)) {
      std::fprintf(stderr, "mkbook: %s\n", error.c_str());
      return 1;
    }
    // The made book must open as the reader opens it.
    BookHandle *h = ETopen(scratch.root.c_str(), c.book.c_str());
    bool ok = h && ETopenToc(h, tocName.c_str());
    if (h) ETclose(h);
    if (!ok) {
      std::fprintf(stderr, "mkbook: the book made of %s does not open\n", c.source.c_str());
      return 1;
    }
  }
  if (!copyInto(c.styles, made / "styles") || !copyInto(c.figures, made / "figures")) return 1;
  if (!install(made, fs::path(collection) / "books" / c.book, scratch.root)) return 1;
  if (c.collectionIndex && !collectionIndex(collection, scratch.root, c.classes)) return 1;
  return 0;
}
