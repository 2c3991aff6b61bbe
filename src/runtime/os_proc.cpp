/*
** os_proc.cpp
** Environment, locale, path expansion, exit clean-ups and the launcher.
*/
#include "os.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int _kDataDirMax = 127;   // characters of the data directory
constexpr int _kUserNameMax = 15;   // characters of the user name
constexpr int _kCleanupMax = 20;    // registered clean-ups
constexpr int _kLaunchLineMax = 127;  // characters of a command line taken
constexpr int _kLaunchArgMax = 127;   // characters of one argument
constexpr int _kLaunchArgsMax = 62;   // arguments after argument 0

char _osDataDir[_kDataDirMax + 1];
bool _osInitialised = false;
void (*_osCleanups[_kCleanupMax])(void);
int _osCleanupCount = 0;
int _osCodeSet = -1;  // -1 until computed
char _osUserName[_kUserNameMax + 1];

// Children started by OSlaunch that have not been waited for yet. Only these
// are ever waited for: other children (a print pipe's, say) keep their
// status for their own owners.
std::vector<pid_t> _osLaunched;

bool _OSisLaunchBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool _OSendsVariable(char c) {
  return std::strchr(" \f\v\r\n\t.,'~/@$#&;\"\\", c) != nullptr;
}

// The code set of a locale name.
int _OScodeSetOf(const char *name) {
  if (std::strcmp(name, "euc") == 0 || std::strncmp(name, "jap", 3) == 0) return 10;
  if (std::strcmp(name, "ja_sjis") == 0) return 8;
  if (std::strcmp(name, "ja_euc") == 0) return 10;
  if (std::strcmp(name, "unicode") == 0) return 13;
  if (std::strncmp(name, "ja_", 3) == 0) return 10;
  return 1;
}

// Splits a command line into the program (argument 0) and its arguments:
// white space separates, an argument that begins with a double quote runs to
// the next one (quotes removed, blanks kept, the rest of the line when it is
// missing), empty arguments are dropped. Lengths and counts are capped.
std::vector<std::string> _OSsplitCommand(const char *commandLine) {
  std::string line(commandLine, strnlen(commandLine, _kLaunchLineMax));
  std::vector<std::string> args;
  size_t i = 0, n = line.size();
  while (i < n && _OSisLaunchBlank(line[i])) ++i;
  size_t start = i;
  while (i < n && !_OSisLaunchBlank(line[i])) ++i;
  if (i == start) return args;
  args.push_back(line.substr(start, std::min<size_t>(i - start, _kLaunchArgMax)));
  while (i < n && args.size() < _kLaunchArgsMax + 1) {
    while (i < n && _OSisLaunchBlank(line[i])) ++i;
    if (i >= n) break;
    std::string arg;
    if (line[i] == '"') {
      size_t close = line.find('"', i + 1);
      size_t end = close == std::string::npos ? n : close;
      arg = line.substr(i + 1, end - i - 1);
      i = close == std::string::npos ? n : close + 1;
    } else {
      start = i;
      while (i < n && !_OSisLaunchBlank(line[i])) ++i;
      arg = line.substr(start, i - start);
    }
    if (arg.size() > _kLaunchArgMax) arg.resize(_kLaunchArgMax);
    if (!arg.empty()) args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace

//----- start-up and environment

/* Start-up hook before OSinit; nothing to do on this platform. */
void OSprepare(void) {}

/* First call only: the locale from the environment (numbers stay in the C
** locale), SIGPIPE ignored, the data directory kept. Result 0; -1 when the
** data directory is longer than 127 characters (it is then not kept, since
** a cut directory would name another one). Later calls change nothing. */
int OSinit(const char *dataDir) {
  if (_osInitialised) return 0;
  _osInitialised = true;
  OSsetLocale();
  OSignorePipe();
  if (!dataDir) return 0;
  if (std::strlen(dataDir) > _kDataDirMax) return -1;
  std::strcpy(_osDataDir, dataDir);
  return 0;
}

/* The data directory; empty until OSinit. Belongs to this layer. */
const char *OSdataDir(void) { return _osDataDir; }

/* getenv; null when unset. */
const char *OSgetenv(const char *name) { return name ? std::getenv(name) : nullptr; }

/* Sets name to value for this process and the programs it starts. The
** C library keeps its own copy of the entry for the rest of the process
** (as a putenv of a new "name=value" string would), so the caller's strings
** may go. 0, or -1 for a null or empty name, a null value or no memory. */
int OSsetenv(const char *name, const char *value) {
  if (!name || !value || !*name || std::strchr(name, '=')) return -1;
  return ::setenv(name, value, 1) == 0 ? 0 : -1;
}

/* The locale from the environment for everything but numbers: LC_NUMERIC
** stays "C", so that numbers written to PostScript and read by atof never
** take a locale's decimal comma. */
void OSsetLocale(void) {
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
}

/* SIGPIPE ignored: a closed pipe shows as a failed write. */
void OSignorePipe(void) { std::signal(SIGPIPE, SIG_IGN); }

/* $LANG, or "C" when unset or empty. Belongs to the environment. */
const char *OSgetLocale(void) {
  const char *lang = std::getenv("LANG");
  return lang && *lang ? lang : "C";
}

/* The locale's code set, computed once from OSgetLocale: "euc" and names
** beginning "jap" 10, "ja_sjis" 8, "ja_euc" 10, "unicode" 13, other names
** beginning "ja_" 10, everything else 1. */
int OSlocaleCodeSet(void) {
  if (_osCodeSet < 0) _osCodeSet = _OScodeSetOf(OSgetLocale());
  return _osCodeSet;
}

/* Bytes a character: 2 for the sets 8 to 13, else 1. */
int OScodeSetWidth(int codeSet) { return codeSet >= 8 && codeSet <= 13 ? 2 : 1; }

/* 8 for a width above 1, else 1; a negative width stands for the width of
** the locale's code set. */
int OScodeSetForWidth(int width) {
  if (width < 0) width = OScodeSetWidth(OSlocaleCodeSet());
  return width > 1 ? 8 : 1;
}

/* getlogin, else the password entry of the real user id; at most 15
** characters; "" when neither is known. The buffer is overwritten by the
** next call. */
const char *OSgetUserName(void) {
  const char *name = ::getlogin();
  if (!name || !*name) {
    struct passwd *pw = ::getpwuid(::getuid());
    name = pw ? pw->pw_name : nullptr;
  }
  std::snprintf(_osUserName, sizeof _osUserName, "%s", name ? name : "");
  return _osUserName;
}

int OSgetpid(void) { return static_cast<int>(::getpid()); }

/* getcwd; null on failure or when the directory does not fit. */
char *OSgetcwd(char *buf, size_t size) { return buf && size ? ::getcwd(buf, size) : nullptr; }

int OSkill(int pid, int sig) { return ::kill(pid, sig); }

long OSmaxOpenFiles(void) { return ::sysconf(_SC_OPEN_MAX); }

/* Copies source into dst, writing at most size - 1 characters and always
** terminating within size bytes (a result that does not fit is cut there,
** as callers expect): $NAME gives the variable's value (nothing when unset),
** $LOCALE the locale name, ~ the home directory (or ~ when HOME is unset),
** and '\' and '/' give '/'. A name ends at the string's end or at a blank,
** control space, one of . , ' ~ / @ $ # & ; " \, which is then copied as
** usual. Returns dst; with size < 1 nothing is written. */
char *OSexpandPath(const char *source, char *dst, int size) {
  if (!dst || size < 1) return dst;
  int out = 0;
  auto put = [&](const char *text) {
    while (*text && out < size - 1) dst[out++] = *text++;
  };
  const char *s = source ? source : "";
  while (*s && out < size - 1) {
    char c = *s;
    if (c == '$') {
      const char *nameStart = ++s;
      while (*s && !_OSendsVariable(*s)) ++s;
      std::string name(nameStart, static_cast<size_t>(s - nameStart));
      const char *value = name == "LOCALE" ? OSgetLocale() : std::getenv(name.c_str());
      if (value) put(value);
      continue;
    }
    ++s;
    if (c == '~') {
      const char *home = std::getenv("HOME");
      put(home ? home : "~");
    } else {
      dst[out++] = c == '\\' ? '/' : c;
    }
  }
  dst[out] = 0;
  return dst;
}

//----- exit

/* Appends a clean-up; registrations beyond 20 are ignored. */
void OSatExit(void (*fn)(void)) {
  if (_osCleanupCount < _kCleanupMax) _osCleanups[_osCleanupCount++] = fn;
}

/* Runs the clean-ups in registration order (null entries skipped) and
** forgets them, so a second run does nothing. The list is emptied before
** they run: a clean-up that exits or cleans up again does not run them
** twice. */
void OScleanup(void) {
  int count = _osCleanupCount;
  void (*fns[_kCleanupMax])(void);
  std::copy(_osCleanups, _osCleanups + count, fns);
  _osCleanupCount = 0;
  for (int i = 0; i < count; ++i)
    if (fns[i]) fns[i]();
}

/* Runs the clean-ups, then exit(status). */
void OSexit(int status) {
  OScleanup();
  std::exit(status);
}

/* Writes the core-dump notice to standard error and aborts. */
void OSdumpCore(void) {
  std::fputs("CORE DUMP: Intentially dumping core...\n", stderr);
  std::fflush(stderr);
  std::abort();
}

//----- processes

/* Waits for every launched program that has ended, by its pid. */
void OSreapLaunched(void) {
  auto ended = [](pid_t pid) {
    int status;
    pid_t r;
    do r = ::waitpid(pid, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    return r == pid || (r < 0 && errno == ECHILD);
  };
  int saved = errno;
  _osLaunched.erase(std::remove_if(_osLaunched.begin(), _osLaunched.end(), ended),
                    _osLaunched.end());
  errno = saved;
}

/* Starts the program of a command line in the background, in a process
** group of its own, without a shell: the first word is the program (looked
** up along PATH) and argument 0, the rest is split at white space with
** double-quoted arguments kept whole (see _OSsplitCommand). Returns the
** child's pid, or -1 when the line names no program, fork fails or the
** program cannot be run (errno tells why). The child never runs this
** process's clean-ups. Ended children are collected by OSreapLaunched,
** which each launch also calls. */
int OSlaunch(const char *commandLine) {
  OSreapLaunched();
  if (!commandLine) return -1;
  std::vector<std::string> args = _OSsplitCommand(commandLine);
  if (args.empty()) return -1;
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The exec failure comes back through a pipe that a successful exec closes.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = ::fork();
  if (pid < 0) {
    int e = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    errno = e;
    return -1;
  }
  if (pid == 0) {
    ::close(fds[0]);
    ::setpgid(0, 0);
    std::signal(SIGPIPE, SIG_DFL);
    ::execvp(argv[0], argv.data());
    int e = errno;
    ssize_t w;
    do w = ::write(fds[1], &e, sizeof e);
    while (w < 0 && errno == EINTR);
    ::_exit(127);
  }
  ::close(fds[1]);
  // Also from this side, so that the group exists whichever runs first
  // (refused once the child has run its program, which is fine).
  ::setpgid(pid, pid);
  int childErrno = 0;
  ssize_t got;
  do got = ::read(fds[0], &childErrno, sizeof childErrno);
  while (got < 0 && errno == EINTR);
  ::close(fds[0]);
  if (got > 0) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    errno = childErrno ? childErrno : ENOEXEC;
    return -1;
  }
  _osLaunched.push_back(pid);
  return static_cast<int>(pid);
}

/* system() with the exit status shifted down; -1 when no shell could run. */
int OSsystem(const char *command) {
  int r = std::system(command);
  return r < 0 ? -1 : r >> 8;
}

int OSfork(void) { return static_cast<int>(::fork()); }

/* Installs fn as the SIGALRM handler, then alarm(seconds). */
void OSalarm(unsigned seconds, void (*fn)(int)) {
  std::signal(SIGALRM, fn ? fn : SIG_DFL);
  ::alarm(seconds);
}
