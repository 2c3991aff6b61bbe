/*
** err.cpp
** Error modules, numbered messages and the message-file reader.
**
** Every report is looked up by number in the locale's error file, formatted
** with the caller's arguments, labelled by its severity and handed to the
** process-wide handler and the report stream. Formatting always goes through
** the bounded vsnprintf family: the measured length only chooses between
** the formatted text and the fixed "too long" texts, so no text can overrun
** its buffer whatever the message file holds. A checked report also knows
** the classes of its arguments and uses a looked-up text as the format only
** when its conversions take exactly those, so that a damaged file can make
** a report say less but never read or write past the arguments.
*/
#include "err.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "os.h"
#include "path.h"

struct ErrObject {
  char *name;  // owned copy
  int abortLevel;
  ErrContextFn context;
  void *contextData;
};

namespace {

constexpr int kPathSize = 256;      // message-file paths
constexpr int kLookupSize = 256;    // the shared lookup result
constexpr int kLineSize = 255;      // the line reader stores at most 254 characters
constexpr int kReportSize = 1024;   // a formatted report text
constexpr int kContextCapacity = 1021;
constexpr int kDefaultAbortLevel = 8001;
constexpr int kErrorFileKind = 52;
constexpr int kMessageFileKind = 53;

// A message-file path: either set by the caller, or the data directory's
// default of its path kind, built once the data directory is known.
struct MessagePath {
  char path[kPathSize];
  bool explicitlySet;
  bool defaultBuilt;
};

struct ErrState {
  FILE *stream;
  bool streamChosen;  // the stream was set once; later attempts keep it
  ErrHandlerFn handler;
  void *handlerData;
  char *labels[5];  // 1-4 owned copies; 0 and missing ones are null ("")
  MessagePath errorFile;
  MessagePath messageFile;
  char lookup[kLookupSize];
  bool initialised;
  bool initialising;     // guards against a report made while initialising
  bool cleanupRegistered;
};

ErrState g_err;

const char kNoText[] = "";

bool _dataDirKnown() {
  const char *dir = OSdataDir();
  return dir && *dir;
}

// The path of a message file: the caller's, or the default of its kind once
// the data directory is known. Building the default may report (a data
// directory too long for the path), so it is built once and never retried
// from inside the report that it causes.
const char *_messagePath(MessagePath &mp, int kind) {
  if (mp.explicitlySet || mp.defaultBuilt) return mp.path;
  if (!_dataDirKnown()) return mp.path;  // still empty: defaults stand in
  mp.defaultBuilt = true;
  if (!PATHbuild(mp.path, sizeof mp.path, kind, OSdataDir())) mp.path[0] = '\0';
  return mp.path;
}

// Reads the entry of number from file into dst (kLookupSize bytes).
// Returns 1 when found, 0 when the number is absent, -1 when the file
// cannot be opened.
int _readEntry(const char *file, int number, char *dst) {
  if (!file || !*file) return -1;
  FILE *f = OSfopen(file, "rb");
  if (!f) return -1;
  char line[kLineSize];
  int found = 0;
  while (OSreadLine(f, line, kLineSize) >= 0) {
    if (line[0] == '\0' || line[0] == '#') continue;
    char *p = line;
    while (*p == ' ' || *p == '\t') ++p;
    char *end = nullptr;
    long value = std::strtol(p, &end, 10);
    if (end == p || value != static_cast<long>(static_cast<int>(value))) continue;
    if (static_cast<int>(value) != number) continue;
    p = end;
    while (*p == ' ' || *p == '\t' || *p == '\f' || *p == '\v') ++p;
    std::snprintf(dst, kLookupSize, "%s", p);
    // A text ending in '\' goes on with the next line, unless that line is
    // missing, empty or a comment; a line that would not fit ends the text.
    size_t len = std::strlen(dst);
    while (len > 0 && dst[len - 1] == '\\') {
      dst[--len] = '\0';
      int n = OSreadLine(f, line, kLineSize);
      if (n <= 0 || line[0] == '#') break;
      dst[len++] = '\n';
      dst[len] = '\0';
      size_t add = std::strlen(line);
      if (len + add >= static_cast<size_t>(kLookupSize)) break;
      std::memcpy(dst + len, line, add + 1);
      len += add;
    }
    found = 1;
    break;
  }
  OSfclose(f);
  return found;
}

// Looks number up in file into the shared buffer; absent numbers and a
// missing file give the default format with the number.
const char *_lookup(const char *file, const char *defaultFormat, int number, bool *found) {
  int r = _readEntry(file, number, g_err.lookup);
  if (found) *found = r > 0;
  if (r > 0) return g_err.lookup;
  if (!defaultFormat) defaultFormat = "Message %d";
  int n = std::snprintf(g_err.lookup, sizeof g_err.lookup, defaultFormat, number);
  if (n < 0 || n >= kLookupSize) {
    std::snprintf(g_err.lookup, sizeof g_err.lookup, "%s",
                  r == 0 ? "Message too long" : "Default message too long");
  }
  return g_err.lookup;
}

void _freeLabels() {
  for (char *&label : g_err.labels) {
    OSfree(label);
    label = nullptr;
  }
  g_err.initialised = false;
  g_err.cleanupRegistered = false;
}

// The stream becomes standard error the first time only, so that a stream
// switched off before the data directory is known stays off.
void _chooseStream() {
  if (g_err.streamChosen) return;
  g_err.streamChosen = true;
  g_err.stream = stderr;
}

// Loads the severity labels once the data directory is known; until then
// every call tries again.
void _init() {
  _chooseStream();
  if (g_err.initialised || g_err.initialising) return;
  if (!_dataDirKnown()) return;
  g_err.initialising = true;
  const char *file = _messagePath(g_err.errorFile, kErrorFileKind);
  for (int i = 1; i <= 4; ++i) {
    OSfree(g_err.labels[i]);
    g_err.labels[i] = nullptr;
    bool found = false;
    const char *text = _lookup(file, "Error Number %d", i + 2, &found);
    if (!found) continue;  // a missing label reads as ""
    size_t n = std::strlen(text) + 1;
    char *copy = static_cast<char *>(OSmalloc(n));
    if (copy) std::memcpy(copy, text, n);
    g_err.labels[i] = copy;
  }
  if (!g_err.cleanupRegistered) {
    OSatExit(_freeLabels);
    g_err.cleanupRegistered = true;
  }
  g_err.initialised = true;
  g_err.initialising = false;
}

const char *_label(int severity) {
  if (severity < 2000) return kNoText;
  int index = (severity < 8000 ? severity : 8000) / 2000;
  const char *label = g_err.labels[index];
  return label ? label : kNoText;
}

void _reportStep(ErrObject *err, const char *text, int severity, int number) {
  if (!text || !*text) return;
  _init();
  std::fflush(stdout);

  char extra[kReportSize];
  std::memset(extra, 0, sizeof extra);
  if (err && err->context) err->context(err, err->contextData, number, extra, kContextCapacity);
  extra[sizeof extra - 1] = '\0';

  const char *module = err ? err->name : "Error";
  int abortLevel = err ? err->abortLevel : kDefaultAbortLevel;
  const char *label = _label(severity);

  if (g_err.handler) {
    std::string line = std::string(label) + ": " + text + ".";
    g_err.handler(g_err.handlerData, module, line.c_str(), number);
    if (extra[0]) g_err.handler(g_err.handlerData, module, extra, number);
  }
  if (g_err.stream) {
    std::fprintf(g_err.stream, "%s %s: %s.\n", module, label, text);
    if (extra[0]) std::fprintf(g_err.stream, "%s.\n", extra);
  }
  if (severity >= abortLevel) {
    std::fputs("ERR: Dumping core.\n", stderr);
    if (g_err.stream) std::fflush(g_err.stream);
    OSdumpCore();
  }
  if (severity >= 8000 && g_err.stream) std::fflush(g_err.stream);
}

// Formats into a kReportSize text; false when it does not fit (or the
// format is broken), so that the caller puts its fixed text in its place.
bool _format(char *dst, const char *format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int measured = ERRvmeasure(format, copy);
  va_end(copy);
  if (measured >= kReportSize) return false;
  int n = std::vsnprintf(dst, kReportSize, format, args);
  return n >= 0 && n < kReportSize;
}

//----- measuring

enum class Size { None, Char, Short, Long, LongLong, LongDouble, Max, SizeT, Ptrdiff };

// A precision above this is not formatted at full size: the piece is
// formatted with this precision and the rest of the digits are counted.
// Any piece this long makes a report too long anyway.
constexpr long kPrecisionBound = 1100;

// Length of one conversion with its argument, formatted by snprintf with
// the same conversion text (its width left out: the caller applies it).
template <class T> long _pieceLength(const std::string &conv, T value) {
  int n = std::snprintf(nullptr, 0, conv.c_str(), value);
  return n < 0 ? 0 : n;
}

long _measureInteger(const std::string &conv, char letter, Size size, va_list &args) {
  bool isSigned = letter == 'd' || letter == 'i';
  switch (size) {
    case Size::Long:
      return isSigned ? _pieceLength(conv, va_arg(args, long))
                      : _pieceLength(conv, va_arg(args, unsigned long));
    case Size::LongLong:
      return isSigned ? _pieceLength(conv, va_arg(args, long long))
                      : _pieceLength(conv, va_arg(args, unsigned long long));
    case Size::Max:
      return isSigned ? _pieceLength(conv, va_arg(args, intmax_t))
                      : _pieceLength(conv, va_arg(args, uintmax_t));
    case Size::SizeT:
      return isSigned ? _pieceLength(conv, va_arg(args, ssize_t))
                      : _pieceLength(conv, va_arg(args, size_t));
    case Size::Ptrdiff:
      return _pieceLength(conv, va_arg(args, ptrdiff_t));
    default:  // none, hh, h, L: the argument was promoted to int
      return isSigned ? _pieceLength(conv, va_arg(args, int))
                      : _pieceLength(conv, va_arg(args, unsigned));
  }
}

// Reads a run of decimal digits, saturating far above any real field.
long _digits(const char *&p) {
  long v = 0;
  while (*p >= '0' && *p <= '9') {
    if (v < 100000000000L) v = v * 10 + (*p - '0');
    ++p;
  }
  return v;
}

//----- checking texts against signatures

// The signature letter of a conversion: its letter with the length before
// it, or 0 for one that takes no argument a message may pass (%n, wide
// characters and strings, letters the measure does not know). The classes
// are those of the message test, so a shipped text passes both.
char _conversionClass(std::string_view length, char letter) {
  // z, j and t name long only where their types are as wide as long.
  auto asLong = [&](char sig) -> char {
    if (length == "l") return sig;
    if (length == "z") return sizeof(size_t) == sizeof(long) ? sig : 0;
    if (length == "j") return sizeof(intmax_t) == sizeof(long) ? sig : 0;
    if (length == "t") return sizeof(ptrdiff_t) == sizeof(long) ? sig : 0;
    return 0;
  };
  bool promoted = length.empty() || length == "h" || length == "hh";
  switch (letter) {
    case 'd': case 'i':
      if (promoted) return 'i';
      if (length == "ll") return 'q';
      return asLong('l');
    case 'o': case 'u': case 'x': case 'X':
      if (promoted) return 'u';
      if (length == "ll") return 'Q';
      return asLong('L');
    case 'c':
      return length.empty() ? 'i' : 0;
    case 'e': case 'E': case 'f': case 'g': case 'G':
      if (length.empty() || length == "l") return 'f';
      return length == "L" ? 'F' : 0;
    case 's':
      return length.empty() ? 's' : 0;
    case 'p':
      return length.empty() ? 'p' : 0;
    default:
      return 0;
  }
}

// True when the conversions of format take exactly the classes of
// signature, one for one and in order. Parsing follows the measure, so that
// what is let through is what the measure and vsnprintf read alike; a '$'
// (positional argument) is never let through, being no conversion letter.
bool _textTakes(const char *format, const char *signature) {
  const char *want = signature ? signature : "";
  auto take = [&](char cls) {
    if (cls == 0 || *want != cls) return false;
    ++want;
    return true;
  };
  const char *p = format;
  while (*p) {
    if (*p++ != '%') continue;
    if (*p == '%') {
      ++p;
      continue;
    }
    while (*p && std::strchr("-+ 0#'", *p)) ++p;
    if (*p == '*') {
      if (!take('i')) return false;
      ++p;
    } else {
      _digits(p);
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        if (!take('i')) return false;
        ++p;
      } else {
        _digits(p);
      }
    }
    std::string_view length;
    if ((p[0] == 'h' && p[1] == 'h') || (p[0] == 'l' && p[1] == 'l')) length = {p, 2}, p += 2;
    else if (*p && std::strchr("hlLjzt", *p)) length = {p, 1}, ++p;
    if (*p == '\0') return false;  // a text cut inside a conversion
    if (!take(_conversionClass(length, *p++))) return false;
  }
  return *want == '\0';
}

// Looks number up, formats its text with args and reports it. With a
// signature the text is first checked against it and, when it does not
// take those arguments, replaced by the text of a missing entry; without
// one (the raw form) it is used as it stands.
void _vreport(ErrObject *err, int number, const char *signature, bool checked, va_list args) {
  // The format is copied out of the shared lookup buffer: measuring may
  // itself report, and every report looks texts up again.
  int severity = 0;
  char format[kLookupSize];
  std::snprintf(format, sizeof format, "%s", ERRlookupError(err, number, nullptr, &severity));
  if (checked && !_textTakes(format, signature))
    std::snprintf(format, sizeof format, "Error Number %d", number);
  char text[kReportSize];
  if (!_format(text, format, args)) std::snprintf(text, sizeof text, "Error # %d too long", number);
  _reportStep(err, text, severity, number);
}

}  // namespace

//----- modules

ErrObject *ERRnew(const char *name) {
  if (!name || !*name) std::fputs("ERR: NULL or blank passed to ERRnew.\n", stderr);
  if (!name) name = "";
  ErrObject *err = static_cast<ErrObject *>(OScalloc(sizeof(ErrObject)));
  if (!err) return nullptr;
  size_t n = std::strlen(name) + 1;
  err->name = static_cast<char *>(OSmalloc(n));
  if (!err->name) {
    OSfree(err);
    return nullptr;
  }
  std::memcpy(err->name, name, n);
  err->abortLevel = kDefaultAbortLevel;
  return err;
}

void ERRdestroy(ErrObject *err) {
  if (!err) return;
  OSfree(err->name);
  OSfree(err);
}

void ERRsetAbortLevel(ErrObject *err, int level) {
  if (err) err->abortLevel = level;
}

void ERRsetContext(ErrObject *err, ErrContextFn fn, void *data) {
  if (!err) return;
  err->context = fn;
  err->contextData = data;
}

const char *ERRmoduleName(const ErrObject *err) { return err ? err->name : "Error"; }

//----- message files

static int _setPath(MessagePath &mp, const char *path) {
  if (!path) {
    mp.explicitlySet = false;
    mp.defaultBuilt = false;
    mp.path[0] = '\0';
    return 0;
  }
  size_t n = std::strlen(path);
  if (n >= sizeof mp.path) return -1;  // refused whole, never cut
  std::memcpy(mp.path, path, n + 1);
  mp.explicitlySet = true;
  return 0;
}

int ERRsetErrorFile(const char *path) { return _setPath(g_err.errorFile, path); }

int ERRsetMessageFile(const char *path) { return _setPath(g_err.messageFile, path); }

const char *ERRlookupError(ErrObject *, int number, const char **text, int *severity) {
  const char *t =
      _lookup(_messagePath(g_err.errorFile, kErrorFileKind), "Error Number %d", number, nullptr);
  if (text) *text = t;
  if (severity) *severity = number / 1000 * 1000;
  return t;
}

const char *ERRlookupMessage(ErrObject *, int number, const char **text, int *severity) {
  const char *t =
      _lookup(_messagePath(g_err.messageFile, kMessageFileKind), "Message %d", number, nullptr);
  if (text) *text = t;
  if (severity) *severity = number / 1000 * 1000;
  return t;
}

const char *ERRlookupInFile(ErrObject *, const char *file, const char *defaultFormat, int number,
                            const char **text) {
  const char *t = _lookup(file, defaultFormat, number, nullptr);
  if (text) *text = t;
  return t;
}

//----- formatting

int ERRvformatSigned(char *dst, int size, const char *format, const char *signature,
                     va_list args) {
  if (!dst || size < 1) return -1;
  dst[0] = '\0';
  if (!format || !_textTakes(format, signature)) return -1;
  // A huge field would cost its whole width even when cut: refused like
  // a text that does not fit any report.
  va_list copy;
  va_copy(copy, args);
  int measured = ERRvmeasure(format, copy);
  va_end(copy);
  if (measured >= kReportSize + size) return -1;
  int n = std::vsnprintf(dst, static_cast<size_t>(size), format, args);
  if (n < 0) {
    dst[0] = '\0';
    return -1;
  }
  return n < size ? 1 : 0;
}

int ERRformatSigned(char *dst, int size, const char *format, const char *signature, ...) {
  va_list args;
  va_start(args, signature);
  int r = ERRvformatSigned(dst, size, format, signature, args);
  va_end(args);
  return r;
}

//----- reporting

int ERRmeasure(const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = ERRvmeasure(format, args);
  va_end(args);
  return n;
}

int ERRvmeasure(const char *format, va_list args) {
  if (!format) return 0;
  va_list ap;
  va_copy(ap, args);
  long total = 0;
  const char *p = format;
  while (*p) {
    if (*p != '%') {
      ++total;
      ++p;
      continue;
    }
    const char *start = p++;
    if (*p == '%') {
      ++total;
      ++p;
      continue;
    }
    // The conversion is rebuilt without its width, with '*' precisions
    // replaced by the values taken from the arguments, so that snprintf sees
    // what printf would. The width only pads: the piece is the longer of the
    // two, and a huge width ("%1000000000d" in a message file) costs nothing.
    std::string conv = "%";
    bool alternate = false;
    while (*p && std::strchr("-+ 0#'", *p)) {
      alternate = alternate || *p == '#';
      conv += *p++;
    }
    long width = 0;
    if (*p == '*') {
      long w = va_arg(ap, int);
      width = w < 0 ? -w : w;  // a negative width is a '-' flag and its size
      ++p;
    } else {
      width = _digits(p);
    }
    long precision = -1;  // none
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        // A negative precision counts as none at all.
        int given = va_arg(ap, int);
        if (given >= 0) precision = given;
        ++p;
      } else {
        precision = _digits(p);
      }
    }
    Size size = Size::None;
    std::string sizeText;
    if (p[0] == 'h' && p[1] == 'h') size = Size::Char, sizeText = "hh", p += 2;
    else if (p[0] == 'l' && p[1] == 'l') size = Size::LongLong, sizeText = "ll", p += 2;
    else if (*p == 'h') size = Size::Short, sizeText = *p++;
    else if (*p == 'l') size = Size::Long, sizeText = *p++;
    else if (*p == 'L') size = Size::LongDouble, sizeText = *p++;
    else if (*p == 'j') size = Size::Max, sizeText = *p++;
    else if (*p == 'z') size = Size::SizeT, sizeText = *p++;
    else if (*p == 't') size = Size::Ptrdiff, sizeText = *p++;
    char letter = *p;
    if (letter == '\0') break;  // a format cut after '%' prints nothing more
    ++p;
    // Numbers grow by one character a digit of precision beyond the bound,
    // except %g without '#', whose trailing zeros are dropped.
    bool numeric = std::strchr("diouxXeEfgG", letter) != nullptr;
    long extra = 0;
    if (numeric && precision > kPrecisionBound) {
      if (!((letter == 'g' || letter == 'G') && !alternate)) extra = precision - kPrecisionBound;
      precision = kPrecisionBound;
    }
    if (precision >= 0) {
      conv += '.';
      conv += std::to_string(precision);
    }
    conv += sizeText;
    conv += letter;
    long piece = 0;
    switch (letter) {
      case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
        piece = _measureInteger(conv, letter, size, ap);
        break;
      case 'c':
        if (size == Size::Long) piece = _pieceLength(conv, va_arg(ap, wint_t));
        else piece = _pieceLength(conv, va_arg(ap, int));
        break;
      case 'p':
        piece = _pieceLength(conv, va_arg(ap, void *));
        break;
      case 'e': case 'E': case 'f': case 'g': case 'G':
        if (size == Size::LongDouble) piece = _pieceLength(conv, va_arg(ap, long double));
        else piece = _pieceLength(conv, va_arg(ap, double));
        break;
      case 's':
        if (size == Size::Long) piece = _pieceLength(conv, va_arg(ap, const wchar_t *));
        else piece = _pieceLength(conv, va_arg(ap, const char *));
        break;
      case 'n':
        (void)va_arg(ap, void *);  // stores nothing here, prints nothing
        continue;
      default:
        // printf copies an unknown conversion as it stands.
        total += p - start;
        ERRreportText(nullptr, 6000, "Unknown printf format type '%c'.\n", letter);
        continue;
    }
    piece += extra;
    total += piece > width ? piece : width;
  }
  va_end(ap);
  return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

void ERRreport(ErrObject *err, int number, ...) {
  va_list args;
  va_start(args, number);
  ERRvreport(err, number, args);
  va_end(args);
}

void ERRvreport(ErrObject *err, int number, va_list args) {
  _vreport(err, number, nullptr, false, args);
}

void ERRreportSigned(ErrObject *err, int number, const char *signature, ...) {
  va_list args;
  va_start(args, signature);
  _vreport(err, number, signature, true, args);
  va_end(args);
}

void ERRreportText(ErrObject *err, int severity, const char *format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  char text[kReportSize];
  if (!_format(text, format, args)) std::snprintf(text, sizeof text, "Error message too long");
  va_end(args);
  _reportStep(err, text, severity, 0);
}

void ERRsetStream(ErrObject *, FILE *stream) {
  _init();
  g_err.stream = stream;
}

void ERRsetHandler(ErrObject *, ErrHandlerFn fn, void *data) {
  g_err.handler = fn;
  g_err.handlerData = fn ? data : nullptr;
}

int ERRgetHandler(ErrObject *, ErrHandlerFn *fn, void **data) {
  if (fn) *fn = g_err.handler;
  if (data) *data = g_err.handlerData;
  return 1;
}

void ERRnewline(void) {
  _chooseStream();
  if (g_err.handler) g_err.handler(g_err.handlerData, nullptr, "\n", 0);
  if (g_err.stream) std::fputs("\n", g_err.stream);
}

const char *ERRlabel(int number) {
  if (!g_err.initialised) return kNoText;
  return _label(number / 1000 * 1000);
}
