/*
** os_file.cpp
** Files, streams, line-oriented text files and directories.
*/
#include "os.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Creation modes of new files and directories (OSsetDefaultMode).
mode_t _osFileMode = 0666;
mode_t _osDirMode = 0777;

constexpr int _kChunk = 1024;  // copy chunk of the file copies
constexpr int _kCtrlZ = 26;    // the old end-of-file mark of text files

std::string _OSjoin(const char *dir, const char *name) {
  std::string s(dir);
  s += '/';
  s += name;
  return s;
}

bool _OSisDotOrDotDot(const char *name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Copies everything from in to out in chunks; false on a read or write error.
bool _OScopyStream(FILE *in, FILE *out) {
  char buf[_kChunk];
  for (;;) {
    size_t got = std::fread(buf, 1, sizeof buf, in);
    if (got > 0 && std::fwrite(buf, 1, got, out) != got) return false;
    if (got < sizeof buf) return !std::ferror(in);
  }
}

// Copies source to target opened with the given mode ("wb" or "ab").
int _OScopyInto(const char *source, const char *target, const char *mode) {
  FILE *in = std::fopen(source, "rb");
  if (!in) return -1;
  FILE *out = std::fopen(target, mode);
  if (!out) {
    std::fclose(in);
    return -1;
  }
  bool ok = _OScopyStream(in, out);
  std::fclose(in);
  // A full disk often shows only when the last buffer is written.
  if (std::fclose(out) != 0) ok = false;
  return ok ? 0 : -1;
}

// Creates one directory whose parent exists: it takes the parent's mode and
// group, without the sticky bit and without write permission for others.
int _OSmakeOneDir(const std::string &path) {
  size_t slash = path.rfind('/');
  std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat ps;
  bool known = ::stat(parent.c_str(), &ps) == 0;
  // A shared directory such as /tmp (sticky, writable by all) must not make
  // a user's private directories below it writable by everyone.
  mode_t mode = known ? (ps.st_mode & 07777 & ~(S_ISVTX | S_IWOTH)) : _osDirMode;
  if (::mkdir(path.c_str(), mode) != 0) return -1;
  if (known) {
    // The group may be refused (not a member); the mode is still applied.
    if (::chown(path.c_str(), static_cast<uid_t>(-1), ps.st_gid) != 0) {
    }
    ::chmod(path.c_str(), mode);
  }
  // An unknown parent leaves the mode to mkdir and the umask: a forced 0777
  // would open the directory to everyone.
  return 0;
}

long _OSdiskSizeBelow(const std::string &dir);

// Size of one entry below a directory: symbolic links count their target's
// size but are never followed into directories (no loops).
long _OSentrySize(const std::string &path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return 0;
  if (S_ISLNK(st.st_mode)) {
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
    return static_cast<long>(st.st_size);
  }
  if (S_ISDIR(st.st_mode)) return _OSdiskSizeBelow(path);
  return static_cast<long>(st.st_size);
}

long _OSdiskSizeBelow(const std::string &dir) {
  DIR *d = ::opendir(dir.c_str());
  if (!d) return 0;
  long total = 0;
  while (const char *name = OSreadDir(d, 0)) total += _OSentrySize(_OSjoin(dir.c_str(), name));
  ::closedir(d);
  return total;
}

// Names of a directory's entries without "." and "..".
bool _OSlistDir(const char *path, std::vector<std::string> &names) {
  DIR *d = ::opendir(path);
  if (!d) return false;
  while (const char *name = OSreadDir(d, 0)) names.emplace_back(name);
  ::closedir(d);
  return true;
}

}  // namespace

//----- files

/* 0 when stat fails, 2 for a directory, 1 for anything else. */
int OSfileKind(const char *path) {
  struct stat st;
  if (!path || ::stat(path, &st) != 0) return 0;
  return S_ISDIR(st.st_mode) ? 2 : 1;
}

/* Modification time; -1 when stat fails. */
time_t OSmodTime(const char *path) {
  struct stat st;
  if (!path || ::stat(path, &st) != 0) return -1;
  return st.st_mtime;
}

/* Inode number; -1 when stat fails. */
long OSinode(const char *path) {
  struct stat st;
  if (!path || ::stat(path, &st) != 0) return -1;
  return static_cast<long>(st.st_ino);
}

/* Device number; -1 when stat fails. */
long OSdevice(const char *path) {
  struct stat st;
  if (!path || ::stat(path, &st) != 0) return -1;
  return static_cast<long>(st.st_dev);
}

/* Size of a file; for a directory the sum of the sizes of everything below
** it (entries that vanish or cannot be examined count 0). -1 when the path
** itself cannot be examined. */
long OSdiskSize(const char *path) {
  struct stat st;
  if (!path || ::stat(path, &st) != 0) return -1;
  if (S_ISDIR(st.st_mode)) return _OSdiskSizeBelow(path);
  return static_cast<long>(st.st_size);
}

/* 1 when the path begins with '/'; null gives 0. */
int OSisAbsolute(const char *path) { return path && path[0] == '/' ? 1 : 0; }

/* fopen; null on failure. The caller closes with OSfclose. */
FILE *OSfopen(const char *path, const char *mode) {
  if (!path || !mode) return nullptr;
  return std::fopen(path, mode);
}

/* fclose; EOF for a null stream or a failed close. */
int OSfclose(FILE *f) { return f ? std::fclose(f) : EOF; }

int OSfflush(FILE *f) { return std::fflush(f); }

/* open with the default file mode (0666); -1 on failure. */
int OSopen(const char *path, int flags) {
  if (!path) return -1;
  return ::open(path, flags, _osFileMode);
}

int OSclose(int fd) { return ::close(fd); }

long OSread(int fd, void *buf, size_t n) { return static_cast<long>(::read(fd, buf, n)); }

long OSwrite(int fd, const void *buf, size_t n) { return static_cast<long>(::write(fd, buf, n)); }

off_t OSlseek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }

long OSpread(int fd, void *buf, size_t n, off_t offset) {
  return static_cast<long>(::pread(fd, buf, n, offset));
}

/* Reads one item of n bytes: 1 when read whole, else 0. */
int OSfread(FILE *f, void *buf, size_t n) {
  if (!f || !buf) return 0;
  return static_cast<int>(std::fread(buf, n, 1, f));
}

/* Writes one item of n bytes: 1 when written, else 0. */
int OSfwrite(FILE *f, const void *buf, size_t n) {
  if (!f || !buf) return 0;
  return static_cast<int>(std::fwrite(buf, n, 1, f));
}

/* fseek, then ftell: the new position, or -1 when fseek fails. */
long OSfseek(FILE *f, long offset, int whence) {
  if (!f || std::fseek(f, offset, whence) != 0) return -1;
  return std::ftell(f);
}

//----- line-oriented text files

/* 1 when nothing but CR, LF and ^Z follows up to the end of the file; the
** position is restored. A stream that cannot tell its position (a pipe or
** terminal) cannot be looked ahead in: the result is 0 there, so a ^Z read
** from such a stream is an ordinary character. */
int OSatLogicalEnd(FILE *f) {
  if (!f) return 0;
  long here = std::ftell(f);
  if (here < 0) return 0;
  int c;
  int result = 1;
  while ((c = std::getc(f)) != EOF) {
    if (c != '\r' && c != '\n' && c != _kCtrlZ) {
      result = 0;
      break;
    }
  }
  std::clearerr(f);
  if (std::fseek(f, here, SEEK_SET) != 0) return 0;
  return result;
}

/* Reads a line into buf (n bytes): at most n - 1 characters are stored and
** the text is terminated. LF, CR and CR LF end a line (the end is not
** stored); a longer line comes in pieces. A ^Z followed by nothing but line
** ends is the end of the file: the stream is then left at its real end, so
** that every later call returns -1 as well. Result: the count stored, or -1
** at the end of the file with nothing stored, and for a null stream or
** buffer or n < 1 (no room even for the terminator). */
int OSreadLine(FILE *f, char *buf, int n) {
  if (!f || !buf || n < 1) return -1;
  int count = 0;
  bool atEnd = false;
  while (count < n - 1) {
    int c = std::getc(f);
    if (c == EOF) {
      atEnd = true;
      break;
    }
    if (c == '\n') break;
    if (c == '\r') {
      int d = std::getc(f);
      if (d != '\n' && d != EOF) std::ungetc(d, f);
      break;
    }
    if (c == _kCtrlZ && OSatLogicalEnd(f)) {
      std::fseek(f, 0, SEEK_END);
      atEnd = true;
      break;
    }
    buf[count++] = static_cast<char>(c);
  }
  buf[count] = 0;
  if (atEnd && count == 0) return -1;
  return count;
}

/* Writes s and a newline; with max >= 0 at most max + 1 characters of s
** are written. Result: the characters written including the newline, or
** -1 for a null stream or string or a failed write. */
int OSwriteLine(FILE *f, const char *s, int max) {
  if (!f || !s) return -1;
  size_t len = std::strlen(s);
  if (max >= 0 && len > static_cast<size_t>(max) + 1) len = static_cast<size_t>(max) + 1;
  if (len && std::fwrite(s, 1, len, f) != len) return -1;
  if (std::putc('\n', f) == EOF) return -1;
  return static_cast<int>(len) + 1;
}

/* fprintf followed by a newline. */
void OSfprintLine(FILE *f, const char *format, ...) {
  if (!f || !format) return;
  va_list ap;
  va_start(ap, format);
  std::vfprintf(f, format, ap);
  va_end(ap);
  std::putc('\n', f);
}

/* vfprintf to standard error. */
void OSprintError(const char *format, ...) {
  if (!format) return;
  va_list ap;
  va_start(ap, format);
  std::vfprintf(stderr, format, ap);
  va_end(ap);
}

/* vfprintf to standard error followed by a newline. */
void OSprintErrorLine(const char *format, ...) {
  if (!format) return;
  va_list ap;
  va_start(ap, format);
  std::vfprintf(stderr, format, ap);
  va_end(ap);
  std::putc('\n', stderr);
}

/* fprintf; -1 for a null stream or format. */
int OSfprintf(FILE *f, const char *format, ...) {
  if (!f || !format) return -1;
  va_list ap;
  va_start(ap, format);
  int r = std::vfprintf(f, format, ap);
  va_end(ap);
  return r;
}

//----- directories

/* Entries of a directory without "." and ".." (and without names that begin
** with '.' when skipDotFiles is set); -1 when it cannot be opened. */
int OScountDir(const char *path, int skipDotFiles) {
  DIR *d = OSopenDir(path);
  if (!d) return -1;
  int count = 0;
  while (OSreadDir(d, skipDotFiles)) ++count;
  ::closedir(d);
  return count;
}

/* opendir; null on failure. Close with OScloseDir. */
DIR *OSopenDir(const char *path) { return path ? ::opendir(path) : nullptr; }

/* closedir; null is ignored. */
void OScloseDir(DIR *dir) {
  if (dir) ::closedir(dir);
}

/* Next entry name, skipping "." and ".." (and dot files when asked); null at
** the end. The name belongs to the directory stream until the next call. */
const char *OSreadDir(DIR *dir, int skipDotFiles) {
  if (!dir) return nullptr;
  while (struct dirent *e = ::readdir(dir)) {
    if (_OSisDotOrDotDot(e->d_name)) continue;
    if (skipDotFiles && e->d_name[0] == '.') continue;
    return e->d_name;
  }
  return nullptr;
}

/* remove; 0 or -1. */
int OSremove(const char *path) { return path ? std::remove(path) : -1; }

/* Creates the directory path, and first every missing directory above it.
** Each new directory takes its parent's mode and group, never the sticky bit
** nor write permission for others. Trailing slashes are ignored. Result 0,
** or -1 for a null or empty path, when the directory already exists, or
** when a directory cannot be made. */
int OSmakeDirs(const char *path) {
  if (!path || !*path) return -1;
  std::string p(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  for (size_t i = 1; i < p.size(); ++i) {
    if (p[i] != '/' || p[i - 1] == '/') continue;
    std::string prefix = p.substr(0, i);
    if (OSfileKind(prefix.c_str()) != 2 && _OSmakeOneDir(prefix) != 0) return -1;
  }
  return _OSmakeOneDir(p);
}

/* Copies a file in 1024-byte chunks. -1 when the source is not a file, the
** target is a directory or the source itself, or on a read or write error. */
int OScopyFile(const char *source, const char *target) {
  if (!source || !target) return -1;
  if (OSfileKind(source) != 1 || OSfileKind(target) == 2) return -1;
  // Opening the target "wb" would empty the source before it is read.
  if (OSsameFile(source, target)) return -1;
  return _OScopyInto(source, target, "wb");
}

/* Opens path "ab" and closes it, creating an empty file when missing. */
int OStouch(const char *path) {
  FILE *f = OSfopen(path, "ab");
  if (!f) return -1;
  return std::fclose(f) == 0 ? 0 : -1;
}

/* Copies a file's contents to an open stream in 1024-byte chunks. -1 when
** the path is not a file, the stream is null, or on a read or write error. */
int OScopyToStream(const char *path, FILE *stream) {
  if (!path || !stream || OSfileKind(path) != 1) return -1;
  FILE *in = std::fopen(path, "rb");
  if (!in) return -1;
  bool ok = _OScopyStream(in, stream);
  std::fclose(in);
  return ok ? 0 : -1;
}

/* access with bits 1 read, 2 write, 4 execute (0: existence). */
int OSaccess(const char *path, int bits) {
  if (!path) return -1;
  int mode = 0;
  if (bits & 1) mode |= R_OK;
  if (bits & 2) mode |= W_OK;
  if (bits & 4) mode |= X_OK;
  return ::access(path, mode ? mode : F_OK);
}

/* 1 when both paths name the same file (device and inode), else 0. */
int OSsameFile(const char *a, const char *b) {
  struct stat sa, sb;
  if (!a || !b || ::stat(a, &sa) != 0 || ::stat(b, &sb) != 0) return 0;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino ? 1 : 0;
}

/* 1 for a non-empty name that holds no path separator, blank, quote or
** shell character, else 0. */
int OSisPlainName(const char *name) {
  if (!name || !*name) return 0;
  static const char bad[] = "\\/ \t\n\r@`\"'!#$%^&*()+=|<>?;:~";
  for (const char *s = name; *s; ++s)
    if (std::strchr(bad, *s)) return 0;
  return 1;
}

/* Removes a directory; with recursive set it is emptied first (symbolic
** links are removed, never followed). 0, or -1 when it is not a directory
** or something cannot be removed. */
int OSremoveTree(const char *path, int recursive) {
  struct stat st;
  if (!path || ::lstat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
  if (recursive) {
    std::vector<std::string> names;
    if (!_OSlistDir(path, names)) return -1;
    for (const auto &name : names) {
      std::string child = _OSjoin(path, name.c_str());
      struct stat cs;
      if (::lstat(child.c_str(), &cs) != 0) return -1;
      int r = S_ISDIR(cs.st_mode) ? OSremoveTree(child.c_str(), 1) : ::unlink(child.c_str());
      if (r != 0) return -1;
    }
  }
  return ::rmdir(path) == 0 ? 0 : -1;
}

/* rename; across file systems copy and remove. 0 or -1 (the source is kept
** when the copy fails). */
int OSmoveFile(const char *source, const char *target) {
  if (!source || !target) return -1;
  if (std::rename(source, target) == 0) return 0;
  if (OScopyFile(source, target) != 0) return -1;
  return std::remove(source) == 0 ? 0 : -1;
}

/* Moves a directory: creates the target, renames onto it, else moves entry
** by entry and removes the emptied source. 0 or -1. */
int OSmoveTree(const char *source, const char *target) {
  if (!source || !target || OSfileKind(source) != 2) return -1;
  if (OSfileKind(target) != 2 && OSmakeDirs(target) != 0) return -1;
  if (std::rename(source, target) == 0) return 0;
  std::vector<std::string> names;
  if (!_OSlistDir(source, names)) return -1;
  int result = 0;
  for (const auto &name : names) {
    std::string from = _OSjoin(source, name.c_str());
    std::string to = _OSjoin(target, name.c_str());
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) {
      result = -1;
      continue;
    }
    int r = S_ISDIR(st.st_mode) ? OSmoveTree(from.c_str(), to.c_str())
                                : OSmoveFile(from.c_str(), to.c_str());
    if (r != 0) result = -1;
  }
  if (result == 0 && ::rmdir(source) != 0) result = -1;
  return result;
}

/* Copies a directory and everything below it into target (created when
** missing). Symbolic links are copied as links. 0 or -1. */
int OScopyTree(const char *source, const char *target) {
  if (!source || !target || OSfileKind(source) != 2) return -1;
  if (OSfileKind(target) != 2 && OSmakeDirs(target) != 0) return -1;
  std::vector<std::string> names;
  if (!_OSlistDir(source, names)) return -1;
  int result = 0;
  for (const auto &name : names) {
    std::string from = _OSjoin(source, name.c_str());
    std::string to = _OSjoin(target, name.c_str());
    struct stat st;
    int r = -1;
    if (::lstat(from.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) {
        std::vector<char> link(static_cast<size_t>(st.st_size) + 2);
        if (OSreadLink(from.c_str(), link.data(), static_cast<int>(link.size())) >= 0)
          r = ::symlink(link.data(), to.c_str());
      } else if (S_ISDIR(st.st_mode)) {
        r = OScopyTree(from.c_str(), to.c_str());
      } else {
        r = OScopyFile(from.c_str(), to.c_str());
      }
    }
    if (r != 0) result = -1;
  }
  return result;
}

/* Appends the contents of source to target (opened "ab"). 0 or -1. */
int OSappendFile(const char *source, const char *target) {
  if (!source || !target || OSfileKind(source) != 1 || OSsameFile(source, target)) return -1;
  return _OScopyInto(source, target, "ab");
}

//----- whole-file replacement

/* The temporary file lies in the target's directory, so the final rename
** stays within one file system. A target that is a symbolic link is
** replaced where the link points, so the link itself survives. */
FILE *OSreplaceBegin(const char *path, OsReplacement *r) {
  if (!r) return nullptr;
  r->stream = nullptr;
  r->temporary[0] = r->target[0] = 0;
  if (!path || !*path) return nullptr;
  char resolved[PATH_MAX];
  const char *target = ::realpath(path, resolved) ? resolved : path;
  int n = std::snprintf(r->target, sizeof r->target, "%s", target);
  if (n < 0 || n >= static_cast<int>(sizeof r->target)) return nullptr;
  n = std::snprintf(r->temporary, sizeof r->temporary, "%s.XXXXXX", r->target);
  if (n < 0 || n >= static_cast<int>(sizeof r->temporary)) return nullptr;
  int fd = ::mkstemp(r->temporary);
  if (fd < 0) {
    r->temporary[0] = 0;
    return nullptr;
  }
  struct stat st;
  mode_t mode;
  if (::stat(r->target, &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = _osFileMode & ~mask;
  }
  ::fchmod(fd, mode);
  r->stream = ::fdopen(fd, "wb");
  if (!r->stream) {
    ::close(fd);
    ::unlink(r->temporary);
    r->temporary[0] = 0;
  }
  return r->stream;
}

int OSreplaceCommit(OsReplacement *r) {
  if (!r || !r->stream) return -1;
  bool ok = std::fflush(r->stream) == 0 && !std::ferror(r->stream);
  ok = ::fsync(fileno(r->stream)) == 0 && ok;
  ok = std::fclose(r->stream) == 0 && ok;
  r->stream = nullptr;
  if (ok && std::rename(r->temporary, r->target) == 0) {
    r->temporary[0] = 0;
    return 0;
  }
  ::unlink(r->temporary);
  r->temporary[0] = 0;
  return -1;
}

void OSreplaceAbort(OsReplacement *r) {
  if (!r) return;
  if (r->stream) std::fclose(r->stream);
  r->stream = nullptr;
  if (r->temporary[0]) ::unlink(r->temporary);
  r->temporary[0] = 0;
}

/* symlink; 0 or -1. */
int OSsymlink(const char *target, const char *link) {
  if (!target || !link) return -1;
  return ::symlink(target, link);
}

/* Reads a symbolic link into buf: at most size - 1 characters, terminated.
** Result: the length stored, or -1. */
int OSreadLink(const char *path, char *buf, int size) {
  if (!path || !buf || size < 1) return -1;
  ssize_t n = ::readlink(path, buf, static_cast<size_t>(size - 1));
  if (n < 0) {
    buf[0] = 0;
    return -1;
  }
  buf[n] = 0;
  return static_cast<int>(n);
}

/* A name for a temporary file that does not exist yet, in buf (size
** bytes). Null when the name does not fit (a cut name would be another). */
char *OStempName(char *buf, int size) {
  static unsigned serial = 0;
  if (!buf || size < 1) return nullptr;
  for (int tries = 0; tries < 1000; ++tries) {
    char name[64];
    std::snprintf(name, sizeof name, "%s/orv%ld_%u", P_tmpdir, static_cast<long>(::getpid()),
                  serial++);
    struct stat st;
    if (::lstat(name, &st) == 0) continue;
    if (std::strlen(name) + 1 > static_cast<size_t>(size)) return nullptr;
    std::strcpy(buf, name);
    return buf;
  }
  return nullptr;
}

/* Restores the creation modes: 0666 for files, 0777 for directories. */
void OSsetDefaultMode(void) {
  _osFileMode = 0666;
  _osDirMode = 0777;
}
