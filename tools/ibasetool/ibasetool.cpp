/*
** ibasetool.cpp
** Makes a keyed record file from key and value lines, and dumps one back.
*/
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "bio.h"
#include "ibase.h"
#include "os.h"

namespace {

const char *kUsage =
    "usage: ibasetool make [-a] [-n expected] [-t seconds] file < lines\n"
    "       ibasetool dump file > lines\n"
    "\n"
    "One record a line: KEY, a tab, then the value:\n"
    "  =TEXT     data bytes\n"
    "  #A B      an inline value: two decimal words (B below 2^31)\n"
    "  -         no data\n"
    "In KEY and TEXT a backslash starts an escape: \\\\ \\t \\n \\r and \\xHH\n"
    "(two hex digits); every other byte stands for itself. Lines end with LF.\n"
    "\n"
    "make  writes file in replace mode (a key given again takes its last\n"
    "      value); -a appends instead (keys must then come in ascending byte\n"
    "      order); -n gives the expected record count, which sets the bucket\n"
    "      count (expected / 15, 266 by default); -t writes the given time\n"
    "      into the header so that the file is reproducible byte for byte.\n"
    "dump  writes every record in this format, bucket by bucket and in key\n"
    "      order within a bucket.\n";

// Set by -t in _make before the file is created, and read back through _clock, which has the plain
// function form that IBASEsetClock takes.
time_t _fixedTime = 0;
time_t _clock(void) { return _fixedTime; }

// Takes both letter cases, so that input written by hand may use either; -1 marks a character that
// is no hex digit.
int _hex(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/* Undoes the escapes of text; false on a bad escape. */
bool _unescape(const std::string &text, std::string &out) {
  // After a false return, out holds the part decoded so far and must not be used.
  out.clear();
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    // A lone backslash at the end of the text has nothing to escape and is refused.
    if (++i >= text.size()) return false;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 'x': {
        // The bounds tests turn a cut-off escape into -1, the same as a wrong digit. For \x41, hi
        // is 4 and lo is 1, giving byte 65.
        int hi = i + 1 < text.size() ? _hex(text[i + 1]) : -1;
        int lo = i + 2 < text.size() ? _hex(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        // i stands on the x; this moves it to the second digit, and the loop's own step goes past
        // it.
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

// Writes what _unescape reads back to the same bytes. Tab and newline have to be escaped because
// they separate the fields and lines of the format.
void _escape(FILE *out, const char *p, size_t n) {
  for (size_t i = 0; i < n; i++) {
    // As a plain char, a byte such as 0xE9 could be negative, and the hex form would then print
    // more than two digits.
    unsigned char c = static_cast<unsigned char>(p[i]);
    switch (c) {
      case '\\': std::fputs("\\\\", out); break;
      case '\t': std::fputs("\\t", out); break;
      case '\n': std::fputs("\\n", out); break;
      case '\r': std::fputs("\\r", out); break;
      default:
        if (c < 0x20 || c >= 0x7F) std::fprintf(out, "\\x%02x", c);
        else std::fputc(c, out);
    }
  }
}

// Returns the exit status: 2 for a bad command line, 1 for bad input or a failed write, 0 when the
// file is complete.
int _make(int argc, char **argv) {
  int insertMode = 1;
  long expected = 0;
  bool timed = false;
  int i = 2;
  // Options end at the first argument that does not start with a dash. An -n or -t with no
  // argument after it matches no case and gives the usage text.
  for (; i < argc && argv[i][0] == '-'; i++) {
    if (!std::strcmp(argv[i], "-a")) {
      insertMode = 0;
    } else if (!std::strcmp(argv[i], "-n") && i + 1 < argc) {
      expected = std::strtol(argv[++i], nullptr, 10);
    } else if (!std::strcmp(argv[i], "-t") && i + 1 < argc) {
      _fixedTime = static_cast<time_t>(std::strtoll(argv[++i], nullptr, 10));
      timed = true;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (i + 1 != argc) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // The clock has to be in place before IBASEcreate so that no header is written with another
  // time.
  if (timed) IBASEsetClock(_clock);
  IBASE *ib = IBASEcreate(argv[i], 1, expected, insertMode);
  if (!ib) {
    std::fprintf(stderr, "ibasetool: cannot create %s (code %d)\n", argv[i], IBASEgetError());
    return 1;
  }
  std::string line, key, value;
  long number = 0;
  int status = 0;
  int c;
  bool more = true;
  while (more && status == 0) {
    line.clear();
    while ((c = std::getchar()) != EOF && c != '\n') line += static_cast<char>(c);
    // A last line without LF still counts as a record, while nothing after the final LF is simply
    // the end. An empty line further up is an error, since it has no tab.
    if (c == EOF) {
      more = false;
      if (line.empty()) break;
    }
    number++;
    size_t tab = line.find('\t');
    // The first tab ends the key, as a tab inside a key is written \t. The second test makes sure
    // that a kind character follows.
    if (tab == std::string::npos || tab + 1 >= line.size() || !_unescape(line.substr(0, tab), key)) {
      std::fprintf(stderr, "ibasetool: line %ld: expected KEY<tab>VALUE\n", number);
      status = 1;
      break;
    }
    char kind = line[tab + 1];
    // With nothing after the kind character, tab + 2 equals the line's size, for which substr
    // gives an empty string.
    std::string rest = line.substr(tab + 2);
    int r = -1;
    if (key.empty()) {
      std::fprintf(stderr, "ibasetool: line %ld: empty key\n", number);
      status = 1;
      break;
    }
    // A bad escape makes this test fail, and the line then falls through to the "bad value"
    // branch.
    if (kind == '=' && _unescape(rest, value)) {
      r = IBASEput(ib, key.data(), static_cast<int>(key.size()), value.data(), static_cast<long>(value.size()), 0, 0);
    } else if (kind == '#') {
      char *end = nullptr;
      // strtoul reports overflow only through errno and does not clear it on success, so an old
      // value has to be wiped first.
      errno = 0;
      unsigned long a = std::strtoul(rest.c_str(), &end, 10);
      unsigned long b = std::strtoul(end, &end, 10);
      // Two zeros would make the same IBASEput call as a record without data. B is limited to 31
      // bits because the top bit of the stored word marks an inline value. The explicit limits
      // matter where unsigned long has 64 bits.
      if (errno || *end || a > 0xFFFFFFFFul || b > 0x7FFFFFFFul || (a == 0 && b == 0)) {
        std::fprintf(stderr, "ibasetool: line %ld: expected two words, not both 0, B below 2^31\n", number);
        status = 1;
        break;
      }
      r = IBASEput(ib, key.data(), static_cast<int>(key.size()), nullptr, 0, static_cast<intptr_t>(a),
                   static_cast<intptr_t>(b));
    } else if (kind == '-' && rest.empty()) {
      r = IBASEput(ib, key.data(), static_cast<int>(key.size()), nullptr, 0, 0, 0);
    } else {
      std::fprintf(stderr, "ibasetool: line %ld: bad value\n", number);
      status = 1;
      break;
    }
    if (r != 0) {
      std::fprintf(stderr, "ibasetool: line %ld: cannot write (code %d)\n", number, IBASEgetError());
      status = 1;
    }
  }
  // The close runs after a failure too, but its own error is reported only when no earlier one
  // was.
  if (IBASEclose(ib) != 0 && status == 0) {
    std::fprintf(stderr, "ibasetool: cannot finish %s (code %d)\n", argv[i], IBASEgetError());
    status = 1;
  }
  // Removal comes after the close, so that a failed run does not leave a partly filled file under
  // the given name.
  if (status != 0) OSremove(argv[i]);
  return status;
}

// Handed through the walk's untyped data pointer to _dumpRecord.
struct DumpState {
  IBASE *ib;
  FILE *out;
};

// Called by _IBASEwalk for a record; 0 means success, and _dump reports a nonzero result of the
// walk as damage.
int _dumpRecord(void *data, const char *key, int keyLength, const IbaseRecord *record) {
  DumpState *s = static_cast<DumpState *>(data);
  _escape(s->out, key, static_cast<size_t>(keyLength));
  std::fputc('\t', s->out);
  if (record->data == 0) {
    std::fputc('-', s->out);
  } else if (record->data & 0x80000000u) {
    // For an inline value the length field holds A and the low 31 bits of data hold B: length 7
    // with data 0x80000005 prints "#7 5".
    std::fprintf(s->out, "#%u %u", record->length, record->data & 0x7FFFFFFFu);
  } else {
    // Read through the record itself: in an appended file an older record
    // of the same key is not what a lookup finds. A length the file cannot
    // hold is damage, not a size to allocate.
    if (static_cast<long>(record->data) + static_cast<long>(record->length) > s->ib->bio->size) return -2;
    std::string buf(record->length, '\0');
    if (BIOseek(s->ib->bio, record->data, 0) != static_cast<long>(record->data) ||
        BIOread(s->ib->bio, buf.data(), static_cast<long>(buf.size())) != static_cast<long>(buf.size())) {
      return -2;
    }
    std::fputc('=', s->out);
    _escape(s->out, buf.data(), buf.size());
  }
  std::fputc('\n', s->out);
  return 0;
}

int _dump(int argc, char **argv) {
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  IBASE *ib = IBASEopen(argv[2], 1);
  if (!ib) {
    std::fprintf(stderr, "ibasetool: cannot open %s (code %d)\n", argv[2], IBASEgetError());
    return 1;
  }
  DumpState s = {ib, stdout};
  int r = _IBASEwalk(ib, _dumpRecord, &s);
  // Closed before the result is looked at, so that both outcomes release the file.
  IBASEcloseReadOnly(ib);
  if (r != 0) {
    std::fprintf(stderr, "ibasetool: %s is damaged\n", argv[2]);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  // The whole argument list is passed on, which is why _make starts at index 2 and _dump takes its
  // file from argv[2].
  if (argc >= 2 && !std::strcmp(argv[1], "make")) return _make(argc, argv);
  if (argc >= 2 && !std::strcmp(argv[1], "dump")) return _dump(argc, argv);
  std::fputs(kUsage, stderr);
  return 2;
}
