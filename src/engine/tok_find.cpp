/*
** tok_find.cpp
** Resolution of system and public identifiers to files and directories:
** the public-identifier map "map.txt", the search directories, the book's
** DTD, control, query and stylesheet files, and variable substitution.
** The lines of a map file are kept while the file is unchanged, and the
** stamps that tell that are shared with the tokenizer's entity files.
*/
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "err.h"
#include "os.h"
#include "path.h"
#include "str.h"
#include "tok.h"
#include "tok.msg"
#include "tokP.h"

// The public identifiers sought in the map when the caller or the book's own files supply none.
const char UTL_GENERIC_DTD[] = "-//ZOP/GENERIC DTD//EN";
const char UTL_GENERIC_CTL[] = "-//ZOP//GENERIC CTL//EN";
const char UTL_GENERIC_QRS[] = "-//ZOP//GENERIC QRS//EN";
const char UTL_GENERIC_STYLES[] = "-//ZOP//GENERIC STYLES//EN";

namespace {

constexpr int kMapLine = 256;       // map lines are read up to 255 characters
constexpr int kMapName = 63;        // longest file name of a map line
constexpr int kVarName = 255;
constexpr int kVarValue = 251;
// The kinds below are passed to PATHbuild and must agree with its numbering.
constexpr int kBookDirKind = 3;
constexpr int kEntsKind = 48;
constexpr int kMapKind = 61;
constexpr int kStylesKind = 62;
constexpr int kJoinKind = 0;

// The context handed to _resolverVar through UTLexpandVars. It borrows the caller's strings and so
// must not outlive the look-up.
struct Search {
  const char *data;
  const char *collection;
  const char *book;
};

const char *_s(const char *s) { return s ? s : ""; }

// The resolver's own variables; any other name is the environment's. The
// locale is left for the path expansion that follows.
const char *_resolverVar(void *context, const char *name) {
  const Search *s = static_cast<const Search *>(context);
  if (!std::strcmp(name, "BOOK")) return _s(s->book);
  if (!std::strcmp(name, "BOOKDB") || !std::strcmp(name, "COLL")) return _s(s->collection);
  // A null makes UTLexpandVars insert nothing and keeps an environment variable of this name from
  // being used.
  if (!std::strcmp(name, "DTD")) return nullptr;
  if (!std::strcmp(name, "DATA")) return _s(s->data);
  if (!std::strcmp(name, "PLATFORM")) return OSplatform();
  if (!std::strcmp(name, "DS")) return "/";
  const char *value = OSgetenv(name);
  // The text "$LOCALE" survives UTLexpandVars because inserted values are not scanned again.
  if (!value && !std::strcmp(name, "LOCALE")) return "$LOCALE";
  return value;
}

// Expands candidate and accepts it when it is of the wanted kind.
bool _try(const std::string &candidate, char *out, int wanted, int report) {
  if (candidate.empty()) return false;
  char expanded[UTL_PATH_SIZE];
  // The kind is tested on the expanded path, and that is also what out receives. out must hold
  // UTL_PATH_SIZE bytes and is left untouched on failure.
  OSexpandPath(candidate.c_str(), expanded, sizeof expanded);
  if (OSfileKind(expanded) == wanted) {
    std::snprintf(out, UTL_PATH_SIZE, "%s", expanded);
    return true;
  }
  if (report) ERRreport<6511>(nullptr, expanded);
  return false;
}

// A path that cannot be built comes back empty, which _try refuses, so callers need no check of
// their own.
std::string _build(int kind, const char *a, const char *b = nullptr) {
  char buf[UTL_PATH_SIZE];
  if (!PATHbuild(buf, sizeof buf, kind, a, b)) return "";
  return buf;
}

// Text between the n-th pair of double quotes of line (n from 0).
std::string _quoted(const char *line, int n) {
  // Each round steps past the closing quote, so that it cannot open the next pair. For "a" "b", n
  // = 1 gives b; a missing or unclosed pair gives an empty string.
  const char *p = line;
  for (int i = 0;; ++i) {
    const char *open = std::strchr(p, '"');
    if (!open) return "";
    const char *close = std::strchr(open + 1, '"');
    if (!close) return "";
    if (i == n) return std::string(open + 1, close);
    p = close + 1;
  }
}

// The lines of map files as read, kept by the map's path so that a document
// with many public identifiers reads its map once; read again once the
// file is not the same unchanged one.
struct MapFile {
  // A stamp left at its default is unsettled and matches no file, so lines kept under it are read
  // again at the next look-up.
  FileStamp stamp{};
  std::vector<std::string> lines;  // without the comment and empty lines
};

// When this many maps are held, all of them are dropped before the next is added; there is no
// order of age.
constexpr size_t kMapFilesKept = 16;
constexpr int64_t kSettleNanos = 100'000'000;  // longer than any file system tick

int64_t _nanos(const struct timespec &t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

// Guards the kept maps. It is held while a map is read and its lines are searched, because another
// thread's erase or clear would otherwise destroy the lines in use.
std::mutex mapLock;
std::map<std::string, MapFile> &_mapFiles() {
  static std::map<std::string, MapFile> files;
  return files;
}

// The name the map gives publicId, as written on its line, into name (size
// bytes); false when no line matches or the map cannot be read.
bool _mapEntry(const char *mapPath, const char *publicId, char *name, size_t size) {
  struct stat st;
  if (::stat(mapPath, &st) != 0) return false;
  std::lock_guard<std::mutex> hold(mapLock);
  std::map<std::string, MapFile> &files = _mapFiles();
  auto it = files.find(mapPath);
  if (it == files.end() || !_TOKsameFile(it->second.stamp, st)) {
    // The stale entry goes before the file is opened, so a failed open leaves no outdated lines
    // behind.
    if (it != files.end()) files.erase(it);
    FILE *f = OSfopen(mapPath, "r");
    if (!f) return false;
    // What was read is kept under what the open stream shows, so that a
    // change after the stat above is seen at the next look-up.
    struct stat opened {};
    MapFile m;
    // If fstat fails the lines still serve this look-up, but the unsettled stamp prevents their
    // reuse.
    if (::fstat(fileno(f), &opened) == 0) m.stamp = _TOKstamp(opened, _TOKnow());
    char line[kMapLine];
    while (OSreadLine(f, line, sizeof line) >= 0) {
      if (line[0] == '\0' || line[0] == '#') continue;
      m.lines.emplace_back(line);
    }
    OSfclose(f);
    // Clearing invalidates all iterators, so it has to come before the emplace that sets it anew.
    if (files.size() >= kMapFilesKept) files.clear();
    it = files.emplace(mapPath, std::move(m)).first;
  }
  size_t idLength = std::strlen(publicId);
  for (const std::string &line : it->second.lines) {
    if (line.size() < idLength) continue;
    // Compares without regard to case and only over the length of publicId, so the first line that
    // begins with it wins and the order of lines matters.
    if (STRncompareMapped(STRlowerMap, line.c_str(), publicId, static_cast<int>(idLength)) != 0)
      continue;
    const char *p = line.c_str() + idLength;
    while (*p == ' ' || *p == '\t') ++p;
    // What follows the identifier is the name, freed of blanks at both ends: "-//X//EN  ents/x.ent
    // " gives "ents/x.ent". Text beyond the size of the buffer is cut off.
    std::snprintf(name, size, "%s", p);
    size_t n = std::strlen(name);
    while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\t')) name[--n] = '\0';
    return true;
  }
  return false;
}

}  // namespace

// Returns 0 when the clock cannot be read, and _TOKstamp then treats the file as unsettled.
int64_t _TOKnow() {
  struct timespec now {};
  return clock_gettime(CLOCK_REALTIME, &now) == 0 ? _nanos(now) : 0;
}

FileStamp _TOKstamp(const struct stat &st, int64_t now) {
  FileStamp s{};
  s.device = static_cast<uint64_t>(st.st_dev);
  s.inode = static_cast<uint64_t>(st.st_ino);
  s.size = static_cast<int64_t>(st.st_size);
  s.modified = _nanos(st.st_mtim);
  s.changed = _nanos(st.st_ctim);
  // A file changed within the last 100 ms could change again without its times moving, so equal
  // times would prove nothing. One modified 50 ms before now is unsettled and gets read again.
  s.settled = now > 0 && now - std::max(s.modified, s.changed) > kSettleNanos;
  return s;
}

// The change time is compared as well, since a file's modification time can be set back by a
// program. An unsettled stamp is refused before any other field is looked at.
bool _TOKsameFile(const FileStamp &s, const struct stat &st) {
  return s.settled && s.device == static_cast<uint64_t>(st.st_dev) &&
         s.inode == static_cast<uint64_t>(st.st_ino) && s.size == static_cast<int64_t>(st.st_size) &&
         s.modified == _nanos(st.st_mtim) && s.changed == _nanos(st.st_ctim);
}

// Tries the system identifier as given, then an absolute path from the map, then the directories,
// and last the mapped name as it stands. The first candidate of the wanted kind wins. With report
// set, each failed candidate is reported, even if a later one succeeds.
char *UTLresolveEntityFile(const char *dataDir, const char *collection, const char *book,
                           const char *systemId, const char *publicId, char *out, int wanted,
                           int report) {
  if (!out) return nullptr;
  out[0] = '\0';
  std::string sys = _s(systemId);
  if (_try(sys, out, wanted, report)) return out;
  std::string mapped;
  if (publicId && *publicId) {
    char m[UTL_PATH_SIZE];
    // Finding the map comes back into this function, but with no public identifier, so the
    // recursion ends there.
    if (UTLlookupPublicId(dataDir, collection, book, publicId, m)) mapped = m;
  }
  if (OSisAbsolute(mapped.c_str()) && _try(mapped, out, wanted, report)) return out;

  const char *home = OSgetenv("HOME");
  // Order is precedence: home, the book's directory, the collection's entities, then the common
  // data. An entry whose base is not given stays empty and is skipped.
  std::string dirs[4] = {
      _s(home),
      collection && *collection ? _build(kBookDirKind, collection, _s(book)) : "",
      collection && *collection ? _build(kEntsKind, collection) : "",
      dataDir && *dataDir ? _build(kEntsKind, dataDir) : "",
  };
  for (const std::string &dir : dirs) {
    if (dir.empty()) continue;
    // In each directory the system identifier goes before the mapped name. Absolute names are left
    // out, as they have already been tried by themselves.
    for (const std::string *name : {&sys, &mapped}) {
      if (name->empty() || OSisAbsolute(name->c_str())) continue;
      if (_try(_build(kJoinKind, dir.c_str(), name->c_str()), out, wanted, report)) return out;
    }
  }
  if (!mapped.empty() && !OSisAbsolute(mapped.c_str()) && _try(mapped, out, wanted, report))
    return out;
  out[0] = '\0';
  return nullptr;
}

char *UTLfindEntityFile(const char *dataDir, const char *collection, const char *book,
                        const char *systemId, const char *publicId, char *out, int report) {
  return UTLresolveEntityFile(dataDir, collection, book, systemId, publicId, out, UTL_WANT_FILE,
                              report);
}

// Looks for the map like any other file, so a map in the home directory hides one in the book's or
// collection's. A missing map is not reported.
char *UTLfindMapFile(const char *dataDir, const char *collection, const char *book, char *out) {
  char name[UTL_PATH_SIZE];
  if (!PATHbuild(name, sizeof name, kMapKind)) return nullptr;
  return UTLresolveEntityFile(dataDir, collection, book, name, nullptr, out, UTL_WANT_FILE, 0);
}

// Gives the path the map names for publicId, without checking that anything exists there; the
// callers test that. A null result leaves out empty.
char *UTLlookupPublicId(const char *dataDir, const char *collection, const char *book,
                        const char *publicId, char *out) {
  if (!out) return nullptr;
  out[0] = '\0';
  if (!publicId || !*publicId) return nullptr;
  char mapPath[UTL_PATH_SIZE];
  if (!UTLfindMapFile(dataDir, collection, book, mapPath)) return nullptr;
  char name[kMapName + 1];
  if (!_mapEntry(mapPath, publicId, name, sizeof name) || !name[0]) return nullptr;
  Search search{dataDir, collection, book};
  char expanded[UTL_PATH_SIZE];
  // Variables are replaced before the path expansion, which then handles what they leave, such as
  // "$LOCALE".
  UTLexpandVars(_resolverVar, &search, name, expanded, sizeof expanded);
  OSexpandPath(expanded, out, UTL_PATH_SIZE);
  return out[0] ? out : nullptr;
}

// A file of the expected name in the book's directory wins over both identifiers. Only when it is
// absent does the general search begin.
char *UTLfindBookFile(const char *dataDir, const char *collection, const char *book,
                      const char *systemId, const char *publicId, const char *fileName,
                      char *out) {
  if (!out) return nullptr;
  out[0] = '\0';
  if (fileName && *fileName && collection && *collection) {
    std::string dir = _build(kBookDirKind, collection, _s(book));
    if (!dir.empty() && _try(_build(kJoinKind, dir.c_str(), fileName), out, UTL_WANT_FILE, 0))
      return out;
  }
  return UTLfindEntityFile(dataDir, collection, book, systemId, publicId, out, 0);
}

// The name made from the book serves twice: as the file sought in the book's directory and as the
// default system identifier. For the book "guide" it is "guide.dtd".
char *UTLfindDtdFile(const char *dataDir, const char *collection, const char *book,
                     const char *systemId, const char *publicId, char *out) {
  std::string name = std::string(_s(book)) + ".dtd";
  return UTLfindBookFile(dataDir, collection, book, systemId && *systemId ? systemId : name.c_str(),
                         publicId && *publicId ? publicId : UTL_GENERIC_DTD, name.c_str(), out);
}

// No system identifier is passed, so outside the book's directory only the mapped generic
// identifier can find the file.
char *UTLfindCtlFile(const char *dataDir, const char *collection, const char *book, char *out) {
  std::string name = std::string(_s(book)) + ".ctl";
  return UTLfindBookFile(dataDir, collection, book, nullptr, UTL_GENERIC_CTL, name.c_str(), out);
}

char *UTLfindQrsFile(const char *dataDir, const char *collection, const char *book, const char *,
                     char *out) {
  std::string name = std::string(_s(book)) + ".qrs";
  return UTLfindBookFile(dataDir, collection, book, nullptr, UTL_GENERIC_QRS, name.c_str(), out);
}

// how receives 1 for the book's own styles directory, 4 for one found through identifiers and 0
// when there is none. out is empty in that last case.
char *UTLfindStylesDir(const char *dataDir, const char *collection, const char *book, char *out,
                       int *how) {
  if (how) *how = 0;
  if (!out) return nullptr;
  out[0] = '\0';
  std::string styles = collection && *collection ? _build(kStylesKind, collection, _s(book)) : "";
  if (!styles.empty() && OSfileKind(styles.c_str()) == UTL_WANT_DIRECTORY) {
    std::snprintf(out, UTL_PATH_SIZE, "%s", styles.c_str());
    if (how) *how = 1;
    return out;
  }
  std::string publicId, systemId;
  if (!styles.empty()) {
    // The styles path may itself be a file, or have one beside it ending in ".ent", that points to
    // a shared directory.
    std::string ent = OSfileKind(styles.c_str()) == UTL_WANT_FILE ? styles : styles + ".ent";
    if (FILE *f = OSfopen(ent.c_str(), "r")) {
      char line[kMapLine];
      if (OSreadLine(f, line, sizeof line) >= 0) {
        // Only the first line is read: its first quoted text is the public identifier, its second
        // the system identifier. Either may be empty.
        publicId = _quoted(line, 0);
        systemId = _quoted(line, 1);
      }
      OSfclose(f);
    }
  }
  if (publicId.empty()) publicId = UTL_GENERIC_STYLES;
  if (UTLresolveEntityFile(dataDir, collection, book, systemId.c_str(), publicId.c_str(), out,
                           UTL_WANT_DIRECTORY, 0)) {
    if (how) *how = 4;
    return out;
  }
  return nullptr;
}

// Copies input to output, replacing $NAME, $(NAME) and #NAME. With DATA as "/d", "$DATA/x" gives
// "/d/x" and "#DATA" gives "(/d)". The output is terminated whenever size is above 0.
char *UTLexpandVars(UtlVarFn lookup, void *context, const char *input, char *output, int size) {
  if (!output || size <= 0) return output;
  output[0] = '\0';
  if (!input) return output;
  int used = 0;
  auto put = [&](const char *s, size_t n) {
    // One byte is kept for the terminator. With size 5 and 3 bytes used, a value of 2 bytes is
    // dropped whole, yet a single character after it still fits.
    if (used + static_cast<int>(n) > size - 1) return;  // only what fits whole
    std::memcpy(output + used, s, n);
    used += static_cast<int>(n);
  };
  const unsigned char *p = reinterpret_cast<const unsigned char *>(input);
  while (*p && used < size - 1) {
    // A backslash makes the next character plain, so "\$" gives "$". One at the very end is
    // dropped.
    if (*p == '\\') {
      ++p;
      if (!*p) break;
      put(reinterpret_cast<const char *>(p), 1);
      ++p;
      continue;
    }
    if (*p != '$' && *p != '#') {
      put(reinterpret_cast<const char *>(p), 1);
      ++p;
      continue;
    }
    char marker = static_cast<char>(*p);
    const unsigned char *start = p++;
    std::string name;
    // Only $ takes the parenthesised form, which allows any characters up to the ")". A bare name
    // ends at the first character that is not a letter or digit, so "$A_B" is the variable A
    // followed by "_B".
    if (marker == '$' && *p == '(') {
      const unsigned char *close = reinterpret_cast<const unsigned char *>(
          std::strchr(reinterpret_cast<const char *>(p), ')'));
      if (!close) {  // no closing parenthesis: the text stays as written
        // Only the marker is copied here; p already stands on the "(", and the rest goes through
        // the loop as ordinary input.
        put(reinterpret_cast<const char *>(start), 1);
        continue;
      }
      name.assign(reinterpret_cast<const char *>(p + 1), static_cast<size_t>(close - (p + 1)));
      if (name.size() > kVarName) name.resize(kVarName);
      p = close + 1;
    } else {
      while (*p && std::isalnum(*p) && name.size() < kVarName) name += static_cast<char>(*p++);
    }
    if (name.empty()) {  // a marker without a name is plain text
      put(&marker, 1);
      continue;
    }
    const char *value = lookup ? lookup(context, name.c_str()) : nullptr;
    // An unknown variable vanishes together with its marker, and for # no empty parentheses are
    // left.
    if (!value) continue;
    // The value is cut before the parentheses are added, so a # value can take up to 253
    // characters.
    std::string v(value, std::min(std::strlen(value), static_cast<size_t>(kVarValue)));
    if (marker == '#') v = "(" + v + ")";
    put(v.data(), v.size());
  }
  output[used] = '\0';
  return output;
}
