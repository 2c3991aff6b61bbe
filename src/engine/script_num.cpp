/*
** script_num.cpp
** Built-ins of the script language: number, unit, time, environment and
** file functions.
**
** Arithmetic keeps sums, differences, products and quotients in single
** precision and prints "%g"; the one-argument functions compute in double
** precision. Files are read only when they are regular files: opening a
** FIFO or a device would block the reader until someone writes to it.
*/
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "err.h"
#include "et.h"
#include "os.h"
#include "script.h"
#include "scriptP.h"
#include "str.h"
#include "strpool.h"
#include "tok.h"

#include "script.msg"

namespace {

constexpr size_t kValueMax = SCR_VALUE_MAX - 1;

bool named(char **argv, const char *name) { return std::strcmp(argv[0], name) == 0; }

// "%g", with a negative zero printed as "0".
void putNumber(char *result, int size, double v) {
  SCRprintf(result, size, "%g", v == 0.0 ? 0.0 : v);
}

void putLong(char *result, int size, long v) { SCRprintf(result, size, "%ld", v); }

double value(int argc, char **argv, int i) { return std::atof(SCRarg(argc, argv, i)); }

//----- arithmetic

// ADD, SUM, SUB, SUBT, MULT, DIV, AVG, MIN, MAX over all arguments.
void arithmetic(char *result, int size, int argc, char **argv) {
  const char *name = argv[0];
  if (named(argv, "ADD") || named(argv, "SUM")) {
    float sum = 0;
    for (int i = 1; i <= argc; i++) sum += static_cast<float>(value(argc, argv, i));
    putNumber(result, size, sum);
  } else if (named(argv, "SUB") || named(argv, "SUBT")) {
    float v = static_cast<float>(value(argc, argv, 1));
    for (int i = 2; i <= argc; i++) v -= static_cast<float>(value(argc, argv, i));
    putNumber(result, size, v);
  } else if (named(argv, "MULT")) {
    float v = 1;
    for (int i = 1; i <= argc && v != 0; i++) v *= static_cast<float>(value(argc, argv, i));
    putNumber(result, size, v);
  } else if (named(argv, "DIV")) {
    float v = SCRhasValue(argc, argv, 1) ? static_cast<float>(value(argc, argv, 1)) : 1.0f;
    for (int i = 2; i <= argc && v != 0; i++) {
      float d = static_cast<float>(value(argc, argv, i));
      if (d != 0) v /= d;
    }
    putNumber(result, size, v);
  } else if (named(argv, "AVG")) {
    if (!SCRhasValue(argc, argv, 1)) {
      putNumber(result, size, 0);
      return;
    }
    float sum = 0;
    for (int i = 1; i <= argc; i++) sum += static_cast<float>(value(argc, argv, i));
    putNumber(result, size, sum / static_cast<float>(argc));
  } else if (named(argv, "MIN") || named(argv, "MAX")) {
    const bool min = named(argv, "MIN");
    double v = value(argc, argv, 1);
    for (int i = 2; i <= argc; i++) {
      double x = value(argc, argv, i);
      if (min ? x < v : x > v) v = x;
    }
    putNumber(result, size, v);
  } else {
    SCRunknownName(name);
  }
}

// MOD(a, b): the integer remainder; 0 for a divisor of 0, and of -1, whose
// quotient of the most negative number does not exist.
void modulo(char *result, int size, int argc, char **argv) {
  long a = std::atol(SCRarg(argc, argv, 1));
  long b = std::atol(SCRarg(argc, argv, 2));
  putLong(result, size, b == 0 || b == -1 ? 0 : a % b);
}

// TRUNC, INT, ABS, NABS, INCR, DECR, LOG, EXP.
void oneArgument(char *result, int size, int argc, char **argv) {
  if (!SCRhasValue(argc, argv, 1)) {
    SCRputs(result, size, "0.0");
    return;
  }
  double x = value(argc, argv, 1);
  if (named(argv, "TRUNC") || named(argv, "INT")) x = std::trunc(x);
  else if (named(argv, "ABS")) x = std::fabs(x);
  else if (named(argv, "NABS")) x = -std::fabs(x);
  else if (named(argv, "INCR")) x += 1;
  else if (named(argv, "DECR")) x -= 1;
  else if (named(argv, "LOG")) x = x > 0 ? std::log(x) : x;
  else if (named(argv, "EXP")) x = std::exp(x);
  else {
    SCRunknownName(argv[0]);
    return;
  }
  putNumber(result, size, x);
}

// (1 - (1 + rate)^-n) / rate, kept in single precision.
float annuityFactor(float rate, int n) {
  return static_cast<float>((1.0 - std::pow(1.0 + rate, -static_cast<double>(n))) / rate);
}

// COMPOUND(rate, n), ANNUITY(rate, n).
void interest(char *result, int size, int argc, char **argv) {
  const double rate = value(argc, argv, 1);
  const int n = std::atoi(SCRarg(argc, argv, 2));
  if (named(argv, "COMPOUND")) putNumber(result, size, std::pow(1.0 + rate, n));
  else if (named(argv, "ANNUITY")) putNumber(result, size, annuityFactor(static_cast<float>(rate), n));
  else SCRunknownName(argv[0]);
}

// PAYMENT(principal, percent, years [, periods]).
void payment(char *result, int size, int argc, char **argv) {
  const int periods = SCRhasValue(argc, argv, 4) ? std::atoi(argv[4]) : 12;
  if (argc < 3 || periods <= 0) {
    SCRputs(result, size, "0");
    return;
  }
  const float r = static_cast<float>(value(argc, argv, 2) / periods / 100.0);
  const long years = std::atoi(argv[3]);
  const long n = std::clamp(years * periods, static_cast<long>(INT_MIN), static_cast<long>(INT_MAX));
  putNumber(result, size, value(argc, argv, 1) / annuityFactor(r, static_cast<int>(n)));
}

// RAND([n]), SRAND([seed]).
void randomNumber(char *result, int size, int argc, char **argv) {
  if (named(argv, "RAND")) {
    long v = OSrand() >> 2;
    long n = std::atol(SCRarg(argc, argv, 1));
    putLong(result, size, n ? v % n : v);
  } else if (named(argv, "SRAND")) {
    long seed = std::atol(SCRarg(argc, argv, 1));
    if (!seed) seed = 1;
    OSsrand(static_cast<unsigned>(seed));
    putLong(result, size, seed);
  } else {
    SCRunknownName(argv[0]);
  }
}

//----- units

struct Unit {
  const char *name;
  float points;
};

// Points (72.27 to the inch) per unit, single precision, matched exactly.
constexpr Unit kUnits[] = {
    {"point", 1.0f},          {"pt", 1.0f},
    {"twip", 0.05f},          {"m", 2845.276f},
    {"meter", 2845.276f},     {"dm", 284.5276f},
    {"cm", 28.45275f},        {"mm", 2.845276f},
    {"milliinch", 0.07227f},  {"pica", 12.045f},
    {"inch", 72.27f},         {"nautical-mile", 5269450.0f},
    {"microinch", 7.227e-05f}, {"barleycorn", 24.09f},
    {"thumb", 72.27f},        {"hand", 289.08f},
    {"foot", 867.24f},        {"cubit", 1300.86f},
    {"royal-cubit", 1734.48f}, {"yard", 2601.72f},
    {"fathom", 5203.44f},     {"perch", 14309.46f},
    {"pole", 14309.46f},      {"rod", 14309.46f},
    {"chain", 57237.84f},     {"furlong", 572378.4f},
    {"quarter-mile", 1144757.0f}, {"mile", 4579027.0f},
    {"league", 3.205319e+07f}, {"span", 650.43f},
    {"AU", 4.256912e+13f},    {"lightyear", 2.693411e+18f},
    {"parsec", 8.780521e+18f}, {"Ym", 2.845276e+27f},
    {"Zm", 2.845276e+24f},    {"Em", 2.845276e+21f},
    {"Pm", 2.845276e+18f},    {"Tm", 2.845276e+15f},
    {"Gm", 2.845276e+12f},    {"Mm", 2.845276e+09f},
    {"km", 2845276.0f},       {"hm", 284527.6f},
    {"dam", 28452.76f},       {"micron", 0.002845276f},
    {"um", 0.002845276f},     {"nm", 2.845276e-06f},
    {"angstrom", 2.845276e-07f}, {"pm", 2.845276e-09f},
    {"fm", 2.845276e-12f},    {"am", 2.845276e-15f},
    {"zm", 2.845276e-18f},    {"ym", 2.845276e-21f},
    {"#END#", 0.0f},
};

// The unit's row, or null.
const Unit *findUnit(const char *name) {
  for (const Unit &u : kUnits) {
    if (!std::strcmp(u.name, "#END#")) break;
    if (!std::strcmp(u.name, name)) return &u;
  }
  return nullptr;
}

// TOPOINTS, POINTS (value, unit [, to-unit]).
void toPoints(char *result, int size, int argc, char **argv) {
  const char *text = SCRarg(argc, argv, 1);
  if (!*text) {
    SCRputs(result, size, "0");
    return;
  }
  if (argc < 2) {
    SCRputs(result, size, text);
    return;
  }
  double v = std::atof(text);
  const char *unit = argv[2];
  if (const Unit *u = findUnit(unit)) {
    v *= u->points;
  } else if (double factor = std::atof(unit); factor != 0) {
    v *= factor;
  } else {
    ERRreportText(nullptr, 2000, "Unknown measurement unit '%s'", unit);
  }
  if (argc >= 3) {
    if (const Unit *to = findUnit(argv[3])) v /= to->points;
  }
  putNumber(result, size, v);
}

//----- time, environment, variables, identifiers

// DATE([format]) on the local time.
void date(char *result, int size, int argc, char **argv) {
  const char *format = SCRarg(argc, argv, 1);
  const time_t now = OStime();
  struct tm tm = {};
  if (struct tm *local = OSlocaltime(now)) tm = *local;
  auto is = [&](const char *word) { return STRcompareMapped(STRupperMap, format, word) == 0; };
  const int year = tm.tm_year + 1900;
  if (!*format || is("ISO")) {
    SCRprintf(result, size, "%04d-%02d-%02d", year, tm.tm_mon + 1, tm.tm_mday);
  } else if (is("US")) {
    SCRprintf(result, size, "%02d/%02d/%02d", tm.tm_mon + 1, tm.tm_mday, year % 100);
  } else if (is("UK")) {
    SCRprintf(result, size, "%02d/%02d/%02d", tm.tm_mday, tm.tm_mon + 1, year % 100);
  } else if (is("JULIAN")) {
    SCRprintf(result, size, "%04d-%03d", year, tm.tm_yday + 1);
  } else if (is("C")) {
    SCRputs(result, size, OSctime(now));
  } else if (is("LONG")) {
    putLong(result, size, static_cast<long>(now));
  } else if (is("MONTH") || is("MON")) {
    putLong(result, size, tm.tm_mon + 1);
  } else if (is("YEAR")) {
    putLong(result, size, year);
  } else if (is("WDAY")) {
    putLong(result, size, tm.tm_wday);
  } else if (is("MDAY")) {
    putLong(result, size, tm.tm_mday);
  } else if (is("YDAY")) {
    putLong(result, size, tm.tm_yday + 1);
  } else if (is("HOUR")) {
    putLong(result, size, tm.tm_hour);
  } else if (is("MIN")) {
    putLong(result, size, tm.tm_min);
  } else if (is("SEC")) {
    putLong(result, size, tm.tm_sec);
  } else if (is("ISDST")) {
    SCRputTruth(result, size, tm.tm_isdst > 0);
  } else {
    SCRbadArgument(1, argv[0]);
    SCRprintf(result, size, "%04d-%02d-%02d", year, tm.tm_mon + 1, tm.tm_mday);
  }
}

// ENV, $ (name).
void environment(char *result, int size, int argc, char **argv) {
  const char *name = SCRarg(argc, argv, 1);
  const char *v = *name ? OSgetenv(name) : nullptr;
  if (v) SCRputs(result, size, v);
}

// VAR(name): the value in the context's variable table.
void variable(char *result, int size, int argc, char **argv) {
  StringPool *table = SCRcontext().variables;
  if (!table) return;
  const char *v = reinterpret_cast<const char *>(STPget(table, SCRarg(argc, argv, 1)));
  if (v) SCRputs(result, size, v);
}

void platform(char *result, int size, int, char **) { SCRputs(result, size, "UNIX"); }

// RESOLVEPUBLICID([public id [, system id [, element]]]): the entity file
// for the collection and book that hold the element.
void resolvePublicId(char *result, int size, int argc, char **argv) {
  BookHandle *h = SCRcontext().book;
  const char *collection = nullptr, *book = nullptr;
  std::string collectionCopy, bookCopy;
  if (h) {
    const eid n = SCRelementArg(argc, argv, 3);
    collectionCopy = ETcollection(h, n);
    bookCopy = ETbookName(h, n);
    collection = collectionCopy.c_str();
    book = bookCopy.c_str();
  }
  const char *publicId = SCRarg(argc, argv, 1);
  const char *systemId = SCRarg(argc, argv, 2);
  char path[UTL_PATH_SIZE];
  if (UTLfindEntityFile(OSdataDir(), collection, book, *systemId ? systemId : nullptr,
                        *publicId ? publicId : nullptr, path, 0))
    SCRputs(result, size, path);
}

//----- files

// The file opened for reading ("rb") when it is a regular file; else
// message 2000 with the path and null. Opening does not wait for a writer
// (a FIFO is refused without being read).
FILE *openRegular(const char *path) {
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    ERRreport<2000>(nullptr, path);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE *f = ::fdopen(fd, "rb");
  if (!f) {
    ::close(fd);
    ERRreport<2000>(nullptr, path);
  }
  return f;
}

// At most n bytes from the file's position, as a string (cut at a NUL).
std::string readBytes(FILE *f, size_t n) {
  std::string data(n, '\0');
  data.resize(std::fread(data.data(), 1, n, f));
  return data;
}

// A non-negative number of READFILE: the absolute value of the text's long.
long absolute(const char *s) {
  long v = std::strtol(s, nullptr, 10);
  return v == LONG_MIN ? LONG_MAX : std::labs(v);
}

// FCONTENTS(path), READFILE(path [, offset [, length]]).
void readFile(char *result, int size, int argc, char **argv) {
  const bool contents = named(argv, "FCONTENTS");
  if (!contents && !named(argv, "READFILE")) {
    SCRunknownName(argv[0]);
    return;
  }
  const char *path = SCRarg(argc, argv, 1);
  FILE *f = openRegular(path);
  if (!f) return;
  std::string data;
  if (contents || argc < 2) {
    data = readBytes(f, kValueMax);
  } else {
    long offset = 0;
    if (SCRisNumber(argv[2])) offset = absolute(argv[2]);
    else SCRbadArgument(2, argv[0]);
    // An offset the file cannot be positioned at reads nothing.
    const bool positioned = OSfseek(f, offset, SEEK_SET) >= 0;
    bool line = true;
    if (argc >= 3) {
      if (SCRisNumber(argv[3])) {
        line = false;
        const long length = std::min(absolute(argv[3]), static_cast<long>(kValueMax));
        if (positioned) data = readBytes(f, static_cast<size_t>(length));
      } else {
        SCRbadArgument(3, argv[0]);
      }
    }
    if (line && positioned) {
      char buffer[SCR_VALUE_MAX];
      if (OSreadLine(f, buffer, sizeof buffer) >= 0) data = buffer;
    }
  }
  OSfclose(f);
  SCRputs(result, size, data.c_str());
}

// FILE(path): NONE, FILE, DIR, or ERROR for an empty path. Answered from
// the file's status alone; something that is neither a regular file nor a
// directory is reported (2000), since no file function reads it.
void fileKind(char *result, int size, int argc, char **argv) {
  const char *path = SCRarg(argc, argv, 1);
  if (!*path) {
    SCRputs(result, size, "ERROR");
    return;
  }
  struct stat st;
  if (::stat(path, &st) != 0) {
    SCRputs(result, size, "NONE");
  } else if (S_ISDIR(st.st_mode)) {
    SCRputs(result, size, "DIR");
  } else {
    if (!S_ISREG(st.st_mode)) ERRreport<2000>(nullptr, path);
    SCRputs(result, size, "FILE");
  }
}

constexpr ScriptBuiltin kRows[] = {
    {"$", environment},     {"ENV", environment},   {"PLATFORM", platform},
    {"RESOLVEPUBLICID", resolvePublicId},           {"VAR", variable},
    {"DATE", date},         {"FCONTENTS", readFile}, {"READFILE", readFile},
    {"FILE", fileKind},     {"ADD", arithmetic},    {"SUM", arithmetic},
    {"SUB", arithmetic},    {"SUBT", arithmetic},   {"MULT", arithmetic},
    {"DIV", arithmetic},    {"MOD", modulo},        {"AVG", arithmetic},
    {"MIN", arithmetic},    {"MAX", arithmetic},    {"RAND", randomNumber},
    {"SRAND", randomNumber},      {"TOPOINTS", toPoints}, {"POINTS", toPoints},
    {"TRUNC", oneArgument}, {"INT", oneArgument},   {"ABS", oneArgument},
    {"NABS", oneArgument},  {"INCR", oneArgument},  {"DECR", oneArgument},
    {"LOG", oneArgument},   {"EXP", oneArgument},   {"COMPOUND", interest},
    {"ANNUITY", interest},  {"PAYMENT", payment},
};

}  // namespace

std::span<const ScriptBuiltin> SCRnumberBuiltins(void) { return kRows; }
