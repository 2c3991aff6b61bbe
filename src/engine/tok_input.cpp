/*
** tok_input.cpp
** Input sources: opening entities, the 512-byte windows and their refills,
** peeking, reading, pushing back and matching, and the echo copies.
**
** A window holds, before the cursor, up to 59 characters already consumed
** (the error context shows them) and from the cursor the characters still
** to read. A file's trailing run of separators and Ctrl-Z characters is
** looked at once when it is opened: the first Ctrl-Z of that run is where
** the file ends for the tokenizer.
**
** A small file is read whole when it is opened and its text kept with its
** entity; within one document a later reference takes the file found before
** and, while that file is the same unchanged one, the text read before.
*/
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "err.h"
#include "os.h"
#include "strpool.h"
#include "tok.h"
#include "tok.msg"
#include "tokP.h"

namespace {

constexpr int kCtrlZ = 26;
constexpr long kWholeFile = 64 * 1024;  // files up to this size are read at their opening
constexpr size_t kStreamBuffer = 64 * 1024;

bool _bracketed(int type) {
  return type == TOK_RN_STARTTAG || type == TOK_RN_ENDTAG || type == TOK_RN_MD || type == TOK_RN_MS;
}

bool _external(int type) {
  return type == TOK_RN_SYSTEM || type == TOK_RN_PUBLIC || type == TOK_RN_NDATA ||
         type == TOK_RN_SUBDOC;
}

// The opening and closing delimiters of a bracketed text entity.
std::string _opening(Tokenizer *tok, int type) {
  switch (type) {
    case TOK_RN_STARTTAG: return tok->delims[TOK_D_STAGO];
    case TOK_RN_ENDTAG: return tok->delims[TOK_D_ETAGO];
    case TOK_RN_MD: return tok->delims[TOK_D_MDO];
    case TOK_RN_MS: return std::string(tok->delims[TOK_D_MDO]) + tok->delims[TOK_D_DSO];
    default: return "";
  }
}

std::string _closing(Tokenizer *tok, int type) {
  switch (type) {
    case TOK_RN_STARTTAG:
    case TOK_RN_ENDTAG: return tok->delims[TOK_D_TAGC];
    case TOK_RN_MD: return tok->delims[TOK_D_MDC];
    case TOK_RN_MS: return std::string(tok->delims[TOK_D_MSC]) + tok->delims[TOK_D_MDC];
    default: return "";
  }
}

bool _separatorByte(Tokenizer *tok, int c) { return c == 0 || _TOKisSeparator(tok, c); }

// Scans block, which holds the file's characters from offset on, backwards
// for where the file ends for the tokenizer (*end); false once a character
// that is neither a separator nor Ctrl-Z ends the trailing run.
bool _trailingRun(Tokenizer *tok, const unsigned char *block, long n, long offset, long *end) {
  for (long i = n; i > 0; --i) {
    int c = block[i - 1];
    if (c == kCtrlZ) *end = offset + i - 1;
    else if (!_separatorByte(tok, c)) return false;
  }
  return true;
}

// Where a file ends for the tokenizer: the first Ctrl-Z of its trailing run
// of separators and Ctrl-Z characters, else its size. The stream is left at
// its start (it is read beside the stream).
long _logicalEnd(Tokenizer *tok, FILE *f, long size) {
  long end = size;
  long pos = size;
  unsigned char block[512];
  int fd = fileno(f);
  while (pos > 0) {
    long n = std::min<long>(pos, sizeof block);
    if (::pread(fd, block, static_cast<size_t>(n), pos - n) != n) break;
    if (!_trailingRun(tok, block, n, pos - n, &end)) break;
    pos -= n;
  }
  return end;
}

// Number of characters the source can still deliver into its window from
// the stream or text, not counting the window.
long _remaining(const InputSource *src) { return std::max(0L, src->ctrlZEnd - src->textOffset); }

// Refills the window of src so that at least need characters are left when
// the input has them.
void _reload(Tokenizer *tok, InputSource *src, int need) {
  if (src->left < 0 || src->cursor < 0 || src->cursor + src->left > TOK_WINDOW) {
    ERRreport<6577>(tok->err, src->left, TOK_WINDOW - src->cursor);
    src->cursor = std::clamp(src->cursor, 0, TOK_WINDOW);
    src->left = std::clamp(src->left, 0, TOK_WINDOW - src->cursor);
  }
  while (src->left < need) {
    // Keep the characters before the cursor that the context shows.
    int keep = std::min(src->cursor, TOK_CONTEXT_CHARS);
    if (src->cursor > keep) {
      std::memmove(src->window, src->window + src->cursor - keep,
                   static_cast<size_t>(keep + src->left));
      src->cursor = keep;
    }
    int end = src->cursor + src->left;
    int room = TOK_WINDOW - 1 - end;
    if (room <= 0) {
      ERRreport<4531>(tok->err);
      return;
    }
    int got = 0;
    if (!src->loaded) {
      src->loaded = true;
      std::string open = src->entity ? _opening(tok, src->entity->type) : "";
      int n = std::min<int>(static_cast<int>(open.size()), room);
      std::memcpy(src->window + end, open.data(), static_cast<size_t>(n));
      got += n;
    }
    int want = std::min(room - got, TOK_REFILL);
    long rest = _remaining(src);
    int n = static_cast<int>(std::min<long>(want, rest));
    if (n > 0) {
      unsigned char *dst = src->window + end + got;
      if (src->stream) {
        size_t r = std::fread(dst, 1, static_cast<size_t>(n), src->stream);
        n = static_cast<int>(r);
        if (n == 0) src->ctrlZEnd = src->textOffset;  // the file got shorter
      } else {
        const char *text = src->fileText ? src->fileText : src->entity->text;
        std::memcpy(dst, text + src->textOffset, static_cast<size_t>(n));
      }
      src->textOffset += n;
      unsigned char *last = dst + n;
      for (unsigned char *p = dst; p < last; ++p) {
        p = static_cast<unsigned char *>(std::memchr(p, 0, static_cast<size_t>(last - p)));
        if (!p) break;
        ERRreport<4592>(tok->err);
        *p = tok->space;
      }
      got += n;
    }
    if (_remaining(src) == 0 && !src->closed) {
      std::string close = src->entity ? _closing(tok, src->entity->type) : "";
      if (static_cast<int>(close.size()) <= room - got) {
        std::memcpy(src->window + end + got, close.data(), close.size());
        got += static_cast<int>(close.size());
        src->closed = true;
      }
    }
    src->left += got;
    if (got == 0) {
      src->drained = true;
      return;
    }
  }
}

InputSource *_ready(Tokenizer *tok, int need) {
  InputSource *src = tok->input;
  if (!src) return nullptr;
  if (src->left < need && !(src->drained && src->closed)) _reload(tok, src, need);
  return src;
}

void _closeSource(InputSource *src) {
  if (src->stream) OSfclose(src->stream);
  if (src->echo) OSfclose(src->echo);
  OSfree(src);
}

void _remember(Tokenizer *tok, EntityRecord *record, const char *path) {
  if (!record->resolved || std::strcmp(record->resolved, path) != 0) {
    OSfree(record->resolved);
    size_t n = std::strlen(path) + 1;
    record->resolved = static_cast<char *>(OSmalloc(n));
    if (record->resolved) std::memcpy(record->resolved, path, n);
  }
  record->resolvedIn = tok->resolveEpoch;
}

// The size of an open file, 0 when it has none; -1 for a directory. *st
// receives its status (st_mode 0 when it has none).
long _fileSize(FILE *stream, struct stat *st) {
  if (::fstat(fileno(stream), st) == 0) {
    if (S_ISDIR(st->st_mode)) return -1;
    if (S_ISREG(st->st_mode)) return static_cast<long>(st->st_size);
  } else {
    st->st_mode = 0;
  }
  std::fseek(stream, 0, SEEK_END);
  long size = std::ftell(stream);
  std::fseek(stream, 0, SEEK_SET);
  return size < 0 ? 0 : size;
}

// Where an external entity's characters come from: a stream, or the whole
// of a small file read at once.
struct Opened {
  FILE *stream = nullptr;
  const char *text = nullptr;
  long size = 0;
  long end = 0;
};

// Takes what an open stream of a regular file of fileSize bytes holds:
// a small file is read whole into the record's content (stamped with st)
// and closed; a larger one stays a stream.
void _take(Tokenizer *tok, EntityRecord *record, FILE *stream, long fileSize,
           const struct stat &st, Opened *out) {
  out->size = fileSize;
  if (S_ISREG(st.st_mode) && fileSize <= kWholeFile) {
    char *text = static_cast<char *>(OSmalloc(static_cast<size_t>(fileSize) + 1));
    if (text) {
      std::setvbuf(stream, nullptr, _IONBF, 0);  // straight into text
      size_t got = std::fread(text, 1, static_cast<size_t>(fileSize), stream);
      if (!std::ferror(stream)) {
        OSfclose(stream);
        OSfree(record->content);
        record->content = text;
        record->contentSize = static_cast<long>(got);
        record->contentEnd = record->contentSize;
        _trailingRun(tok, reinterpret_cast<unsigned char *>(text), record->contentSize, 0,
                     &record->contentEnd);
        record->stamp = _TOKstamp(st, _TOKnow());
        // Read short: the file changed while it was read; it is read again
        // the next time.
        if (record->contentSize != fileSize) record->stamp.settled = false;
        out->text = record->content;
        out->size = record->contentSize;
        out->end = record->contentEnd;
        return;
      }
      OSfree(text);
      std::clearerr(stream);
      std::fseek(stream, 0, SEEK_SET);
    }
  }
  // A large file is read through a larger buffer than the default; nothing
  // has been read from the stream yet.
  if (S_ISREG(st.st_mode) && fileSize > kWholeFile) std::setvbuf(stream, nullptr, _IOFBF, kStreamBuffer);
  out->stream = stream;
  out->end = _logicalEnd(tok, stream, fileSize);
}

// Opens the file of an external entity: the one found before in this
// document (as read before while it has not changed), or the one the
// resolver finds. False when there is none (5511, 6511) or it cannot be
// opened (2000).
bool _openExternal(Tokenizer *tok, EntityRecord *record, Opened *out) {
  struct stat st;
  if (record->resolved && record->resolvedIn == tok->resolveEpoch) {
    if (record->content && ::stat(record->resolved, &st) == 0 && _TOKsameFile(record->stamp, st)) {
      out->text = record->content;
      out->size = record->contentSize;
      out->end = record->contentEnd;
      return true;
    }
    if (FILE *stream = OSfopen(record->resolved, "rb")) {
      long fileSize = _fileSize(stream, &st);
      if (fileSize >= 0) {
        _take(tok, record, stream, fileSize, st, out);
        return true;
      }
      OSfclose(stream);  // no longer a file
    }
  }
  char path[UTL_PATH_SIZE];
  if (!UTLfindEntityFile(tok->dataDir, tok->collection, tok->book, record->text,
                         record->publicId, path, 0)) {
    ERRreport<5511>(tok->err, record->name);
    UTLfindEntityFile(tok->dataDir, tok->collection, tok->book, record->text, record->publicId,
                      path, 1);
    return false;
  }
  FILE *stream = OSfopen(path, "rb");
  if (!stream) {
    ERRreport<2000>(tok->err, path);
    return false;
  }
  _remember(tok, record, path);
  long fileSize = std::max(0L, _fileSize(stream, &st));
  _take(tok, record, stream, fileSize, st, out);
  return true;
}

const char *_lastComponent(const char *path) {
  const char *slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

int _TOK_ENTopen(Tokenizer *tok, const char *name, int table, EntityRecord *record, int report) {
  if (!record) {
    int t = table == 'G' ? 'G' : 'P';
    record = _TOKfindEntity(tok, name, t);
    if (!record) record = _TOKfindEntity(tok, "#DEFAULT", t);
    if (!record) {
      if (report) {
        _TOKclause(tok, "9.4");
        ERRreport<4514>(tok->err, name ? name : "");
      }
      return 0;
    }
  }
  // The same entity open already: general and parameter entities of one
  // name are different entities and may nest.
  for (InputSource *s = tok->input; s; s = s->next) {
    if (s->entity == record) {
      _TOKclause(tok, "9.4");
      ERRreport<4516>(tok->err, record->name);
      return 0;
    }
  }
  FILE *stream = nullptr;
  const char *fileText = nullptr;
  FILE *echo = nullptr;
  long size = 0;
  long end = 0;
  if (_external(record->type)) {
    Opened opened;
    if (!_openExternal(tok, record, &opened)) return 0;
    stream = opened.stream;
    fileText = opened.text;
    size = opened.size;
    end = opened.end;
    if (tok->echoDir && record->text) {
      std::string copy = std::string(tok->echoDir) + "/" + _lastComponent(record->text);
      echo = OSfopen(copy.c_str(), "w");
      if (!echo) ERRreport<6505>(tok->err, copy.c_str());
    }
  } else {
    size = end = record->length;
  }
  InputSource *src = static_cast<InputSource *>(OScalloc(sizeof(InputSource)));
  if (!src) {
    if (stream) OSfclose(stream);
    if (echo) OSfclose(echo);
    ERRreport<5598>(tok->err, "_TOK_ENTopen");
    return 0;
  }
  src->entity = record;
  src->stream = stream;
  src->fileText = fileText;
  src->echo = echo;
  src->line = 1;
  src->size = size;
  src->closed = !_bracketed(record->type);
  src->ctrlZEnd = end;
  src->next = tok->input;
  tok->input = src;
  ++tok->depth;
  if (std::strcmp(record->name, "#DTD") == 0) {
    src->dtdMode = true;
    _TOKpushMode(tok, TOK_M_DS);
  }
  return 1;
}

void _TOK_ENTclose(Tokenizer *tok) {
  InputSource *src = tok->input;
  if (!src) return;
  tok->input = src->next;
  --tok->depth;
  if (tok->depth < 0) {
    ERRreport<6515>(tok->err);
    tok->depth = 0;
  }
  if (src->dtdMode) _TOKpopMode(tok);
  _closeSource(src);
}

void _TOKcloseAll(Tokenizer *tok) {
  while (tok->input) {
    InputSource *src = tok->input;
    tok->input = src->next;
    _closeSource(src);
  }
  tok->depth = 0;
}

int _TOKpeekSlow(Tokenizer *tok, int n) {
  if (n < 1 || n > TOK_LOOKAHEAD) {
    ERRreport<6502>(tok->err, "_TOKpeek: look-ahead outside 1..256");
    return TOK_EOF;
  }
  InputSource *src = _ready(tok, n);
  if (!src) return TOK_EOF;
  if (src->left >= n) return src->window[src->cursor + n - 1];
  return src->next ? TOK_EOE : TOK_EOF;
}

int _TOKnextSlow(Tokenizer *tok) {
  InputSource *src = _ready(tok, 1);
  if (!src) return TOK_EOF;
  if (src->left == 0) {
    if (!src->next) return TOK_EOF;
    _TOK_ENTclose(tok);
    return TOK_EOE;
  }
  int c = src->window[src->cursor++];
  --src->left;
  ++src->consumed;
  ++tok->charCount;
  if (c == tok->rs) ++src->line;
  if (src->literal > 0) --src->literal;
  if (src->echo) {
    if (src->echoSkip > 0) --src->echoSkip;
    else if (tok->echoOn) std::fputc(c, src->echo);
  }
  return c;
}

int _TOKpushBack(Tokenizer *tok, int c) {
  InputSource *src = tok->input;
  if (!src || c < 0) return 0;
  if (src->cursor == 0) {
    if (src->left >= TOK_WINDOW - 1) {
      ERRreport<6579>(tok->err);
      return 0;
    }
    std::memmove(src->window + 1, src->window, static_cast<size_t>(src->left));
    src->cursor = 1;
  }
  src->window[--src->cursor] = static_cast<unsigned char>(c);
  ++src->left;
  --src->consumed;
  --tok->charCount;
  if (c == tok->rs && src->line > 1) --src->line;
  if (src->echo) ++src->echoSkip;
  return 1;
}

void _TOKconsume(Tokenizer *tok, int n) {
  InputSource *src = tok->input;
  if (src && !src->echo && n > 0 && src->left >= n) {  // all in the window: at once
    const unsigned char *w = src->window + src->cursor;
    for (int i = 0; i < n; ++i)
      if (w[i] == tok->rs) ++src->line;
    src->cursor += n;
    src->left -= n;
    src->consumed += n;
    tok->charCount += n;
    src->literal = std::max(0, src->literal - n);
    return;
  }
  for (int i = 0; i < n && src && tok->input == src; ++i) {
    if (_TOKpeek(tok, 1) < 0) break;
    _TOKnext(tok);
  }
}

bool _TOKmatchAt(Tokenizer *tok, int k, const char *s, const unsigned char *map) {
  if (!s || !*s) return false;
  int len = static_cast<int>(std::strlen(s));
  if (k < 0 || k + len > TOK_LOOKAHEAD) return false;
  if (_TOKpeek(tok, k + len) < 0) return false;
  const InputSource *src = tok->input;
  const unsigned char *at = src->window + src->cursor + k;
  for (int i = 0; i < len; ++i) {
    unsigned char a = at[i], b = static_cast<unsigned char>(s[i]);
    if (map ? map[a] != map[b] : a != b) return false;
  }
  return true;
}

long _TOKline(Tokenizer *tok) { return tok->input ? tok->input->line : 0; }

void _TOKechoWrite(Tokenizer *tok, const char *text) {
  if (tok->input && tok->input->echo && text) std::fputs(text, tok->input->echo);
}

