/*
** tok_object.cpp
** The tokenizer object: creation with its limits, options, the lifecycle,
** positions, names of codes, work buffers and the error context.
*/
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "err.h"
#include "falloc.h"
#include "os.h"
#include "str.h"
#include "strpool.h"
#include "tok.h"
#include "tok.msg"
#include "tokP.h"

namespace {

// Option defaults: the bits that are on after TOKnew.
constexpr int kDefaultBits[] = {TOK_OPT_QUALIFIED, TOK_OPT_STRIP_LEADING, TOK_OPT_TRAILING_SPACE,
                                TOK_OPT_AT_PI, TOK_OPT_ANY_SUBELEMENT, TOK_OPT_NAMECASE_GENERAL,
                                TOK_OPT_SHORTTAG};
// Indexed by option number minus TOK_OPT_INT_FIRST, so the first int option starts at 32767.
// TOKnew copies the array as raw bytes, so its element type and order must stay in step with
// intOptions.
constexpr int32_t kDefaultInts[TOK_INT_OPTIONS] = {32767, 0, 128, 128};

// The types whose expand flag TOKsetExpand may set.
constexpr int kExpandTypes[] = {TOK_RN_ENDTAG, TOK_RN_MD,       TOK_RN_MS,     TOK_RN_NDATA,
                                TOK_RN_PI,     TOK_RN_SDATA,    TOK_RN_STARTTAG, TOK_RN_SUBDOC,
                                TOK_RN_CDATA,  TOK_RN_ENUMERATED, TOK_RN_LITERAL};

// A pool value is one of three things: 0 for a name with no record, 1 for the marker handled
// below, or an owned EntityRecord pointer stored as an integer. The records are freed here, but
// the pool stays, so this must run before the pool itself is destroyed.
void _freeEntities(StringPool *pool) {
  if (!pool) return;
  STPfirst(pool);
  const char *name = nullptr;
  intptr_t value = 0;
  while (STPnext(pool, &name, &value)) {
    if (value == 0) continue;
    if (value == 1) {  // a definition that ran out of memory half-way
      ERRreport<6530>(nullptr, name);
      continue;
    }
    _TOKfreeEntity(reinterpret_cast<EntityRecord *>(value));
  }
}

// Frees the exclusion and inclusion lists that each open entry owns and empties the stack. The
// stack array itself is kept, because TOKopen uses it again for the next document.
void _freeOpenElements(Tokenizer *tok) {
  for (int i = 0; i < tok->stackTop; ++i) {
    OSfree(tok->stack[i].inclusions);
    OSfree(tok->stack[i].exclusions);
  }
  tok->stackTop = 0;
}

// Everything TOKnew may have made, in any state of completion.
void _release(Tokenizer *tok) {
  // Nothing here checks the magic, since _fail calls in before it is written. Members that were
  // not made yet must therefore still be null.
  _TOKclearPendingEvent(tok);
  if (tok->stack) _freeOpenElements(tok);
  _freeEntities(tok->general);
  _freeEntities(tok->parameter);
  for (StringPool *p : {tok->general, tok->parameter, tok->undefined, tok->elements,
                        tok->notations, tok->reservedPool, tok->names})
    STPdestroy(p);
  for (char *&w : tok->work) {
    OSfree(w);
    w = nullptr;
  }
  // The class tables share one allocation that starts at classes[0]. The other entries point into
  // it and must not be freed on their own.
  OSfree(tok->classes[0]);
  OSfree(tok->stack);
  OSfree(tok->msStack);
  OSfree(tok->echoDir);
  OSfree(tok->firstTagText);
  OSfree(tok->auxBuffer);
  OSfree(tok->heldData);
  ERRdestroy(tok->err);
  // The tokenizer itself lives in this arena, so the pointer is copied out and the arena goes
  // last. After FALLOCdestroy no member of tok may be touched.
  FallocArena *arena = tok->arena;
  std::memset(tok->magic, 0, sizeof tok->magic);
  FALLOCdestroy(arena);
}

// The fixed delimiter strings of the reference syntax, by code.
const char *const kReferenceDelims[TOK_DELIMS + 1] = {
    "",   "&",  "--", "&#", "]",  "[",  "]", "[",  "&", "</", ")",  "(",  "\"", "'", ">", "<!",
    "-",  "]]", "/",  "?",  "|",  "%",  ">", "<?", "+", ";",  "*",  "#",  ",",  "<", ">", "="};

bool _setReferenceDelims(Tokenizer *tok) {
  for (int code = 0; code <= TOK_DELIMS; ++code) {
    // The copies belong to the arena and are not freed one by one. Each length is stored beside
    // its string and has to change with it; "<!" gives 2 and the empty entry at code 0 gives 0.
    tok->delims[code] = FALLOCstrdup(tok->arena, kReferenceDelims[code]);
    if (!tok->delims[code]) return false;
    tok->delimLength[code] = static_cast<int16_t>(std::strlen(tok->delims[code]));
  }
  _TOKsortDelims(tok);
  return true;
}

// Reports the step, releases whatever was made so far and returns null, so that TOKnew can leave
// with a single return. Step 30 is reported as "_TOKnew.30".
Tokenizer *_fail(Tokenizer *tok, int step) {
  char what[32];
  std::snprintf(what, sizeof what, "_TOKnew.%d", step);
  ERRreport<5598>(tok->err, what);
  _release(tok);
  return nullptr;
}

// Conversion classes of a message text, for a check before it is used as
// a format: only the plain conversions the context texts need are taken.
bool _takes(const char *format, const char *signature) {
  const char *want = signature;
  for (const char *p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ 0#", *p)) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    char cls = 0;
    if (*p == 'l' && p[1] && std::strchr("di", p[1])) cls = 'l', ++p;
    else if (*p && std::strchr("dic", *p)) cls = 'i';
    else if (*p == 's') cls = 's';
    // Anything unknown ends here, including a '*' width, %n and a lone '%' at the end of the text.
    // In that last case p is on the terminator, and returning now keeps the loop from stepping
    // past it.
    if (!cls || *want != cls) return false;
    ++want;
  }
  return *want == '\0';
}

// Formats the locale's text of number into dst when it takes exactly the
// arguments of signature and the result fits; false otherwise.
bool _formatText(char *dst, int size, int number, const char *signature, ...) {
  char format[256];
  // The text is copied before it is checked, so the string that passes _takes is the very one used
  // as the format. A text longer than 255 characters is cut, and a conversion lost or broken by
  // the cut makes the check fail.
  std::snprintf(format, sizeof format, "%s", ERRlookupError(nullptr, number, nullptr, nullptr));
  if (!_takes(format, signature)) return false;
  va_list args;
  va_start(args, signature);
  int n = std::vsnprintf(dst, static_cast<size_t>(size), format, args);
  va_end(args);
  // vsnprintf returns the length the whole text needs without its terminator, so n equal to size
  // already means that a character was lost. On false, dst may be unset or cut, and callers must
  // not use it.
  return n >= 0 && n < size;
}

// Appends text when room is left; false when it did not fit whole.
bool _append(char *buffer, int capacity, int &used, const char *text) {
  int n = static_cast<int>(std::strlen(text));
  // Needs used below capacity on entry. With capacity 10, used 7 and "abcd", 7 + 4 reaches 10, so
  // only "ab" is copied, used becomes 9 and the terminator goes into the last byte. The buffer
  // stays terminated whether or not the text fits.
  if (used + n >= capacity) {
    int fit = std::max(0, capacity - 1 - used);
    std::memcpy(buffer + used, text, static_cast<size_t>(fit));
    used += fit;
    buffer[used] = '\0';
    return false;
  }
  std::memcpy(buffer + used, text, static_cast<size_t>(n) + 1);
  used += n;
  return true;
}

// Appends character c of the input made printable to out (room bytes
// left); "?" when its form does not fit.
void _printable(Tokenizer *tok, int c, std::string &out, size_t room) {
  char piece[16];
  // A tab is tested first and stays a tab. Other control codes turn into references, so 7 becomes
  // "&#7;", which also keeps a zero byte from ending the string early.
  if (c == '\t') std::snprintf(piece, sizeof piece, "\t");
  else if (c == tok->re) std::snprintf(piece, sizeof piece, "&#RE;");
  else if (c == tok->rs) std::snprintf(piece, sizeof piece, "&#RS;");
  else if (c < 32 || c == 127 || (c >= 128 && c < 160)) std::snprintf(piece, sizeof piece, "&#%d;", c);
  else piece[0] = static_cast<char>(c), piece[1] = '\0';
  // The comparison is strict, so out stays at most room - 1 characters long and leaves space for a
  // terminator.
  if (out.size() + std::strlen(piece) < room) out += piece;
  else if (out.size() + 1 < room) out += '?';
}

}  // namespace

//----- internal helpers

bool _TOKvalid(Tokenizer *tok) {
  // Both failures are reported without an error object, because tok->err cannot be reached through
  // a null or unrecognised pointer.
  if (!tok) {
    ERRreport<6501>(nullptr);
    return false;
  }
  if (std::memcmp(tok->magic, TOK_MAGIC, sizeof tok->magic) != 0) {
    ERRreport<6502>(nullptr, "tokenizer magic");
    return false;
  }
  return true;
}

// Hands out the lowest free slot as an empty string of bufSize bytes, allocating it if the slot
// has no buffer yet. The borrowed flags are bits of a 16-bit word, so TOK_WORK_SLOTS must not
// exceed 16. Null means that memory or slots ran out, and it has been reported by then.
char *_TOKborrow(Tokenizer *tok) {
  for (int i = 0; i < TOK_WORK_SLOTS; ++i) {
    if (tok->workBorrowed & (1u << i)) continue;
    if (!tok->work[i]) {
      tok->work[i] = static_cast<char *>(OSmalloc(static_cast<size_t>(tok->bufSize)));
      if (!tok->work[i]) {
        ERRreport<5598>(tok->err, "_TOKborrow");
        return nullptr;
      }
    }
    tok->workBorrowed = static_cast<uint16_t>(tok->workBorrowed | (1u << i));
    ++tok->workInUse;
    tok->work[i][0] = '\0';
    return tok->work[i];
  }
  ERRreport<5598>(tok->err, "_TOKborrow");
  return nullptr;
}

// Finds the slot by comparing pointers, so it must get the exact pointer _TOKborrow returned, once
// per borrow. Null and pointers that match no slot are ignored. The first TOK_WORK_INITIAL buffers
// stay allocated for later borrowers.
void _TOKgiveBack(Tokenizer *tok, char *buffer) {
  if (!buffer) return;
  for (int i = 0; i < TOK_WORK_SLOTS; ++i) {
    if (tok->work[i] != buffer) continue;
    tok->workBorrowed = static_cast<uint16_t>(tok->workBorrowed & ~(1u << i));
    --tok->workInUse;
    if (i >= TOK_WORK_INITIAL) {  // made on demand: freed when returned
      OSfree(tok->work[i]);
      tok->work[i] = nullptr;
    }
    return;
  }
}

// Joins the names of the open elements from the bottom of the stack up, as in "BOOK,CHAP,P", and
// returns the length written. A missing name leaves an empty place between commas, and a list that
// is too long is cut at size - 1 characters.
int _TOKqualifiedName(Tokenizer *tok, char *buffer, int size) {
  if (size <= 0) return 0;
  int used = 0;
  buffer[0] = '\0';
  for (int i = 0; i < tok->stackTop; ++i) {
    if (i > 0 && !_append(buffer, size, used, ",")) break;
    if (!_append(buffer, size, used, tok->stack[i].name ? tok->stack[i].name : "")) break;
  }
  return used;
}

//----- creation

Tokenizer *TOKnew(int nameLimit, int textLimit, int attrLimit, int auxLimit) {
  if (nameLimit < 0 || textLimit < 0 || attrLimit < 0 || auxLimit < 0) {
    ERRreport<6518>(nullptr);
    return nullptr;
  }
  FallocArena *arena = FALLOCnew();
  if (!arena) {
    ERRreport<5598>(nullptr, "_TOKnew.0");
    return nullptr;
  }
  void *mem = FALLOCalloc(arena, sizeof(Tokenizer), 1);
  if (!mem) {
    ERRreport<5598>(nullptr, "_TOKnew.0");
    FALLOCdestroy(arena);
    return nullptr;
  }
  Tokenizer *tok = new (mem) Tokenizer{};
  tok->arena = arena;
  // Each work buffer has this one size, large enough for the biggest limit. Limits of 0 are
  // accepted, and four zeros give TOK_MIN_BUFSIZE.
  tok->bufSize = std::max({nameLimit, textLimit, attrLimit, auxLimit, TOK_MIN_BUFSIZE});

  for (int i = 0; i < TOK_WORK_INITIAL; ++i) {
    tok->work[i] = static_cast<char *>(OSmalloc(static_cast<size_t>(tok->bufSize)));
    if (!tok->work[i]) return _fail(tok, 10);
  }
  tok->workSize = TOK_WORK_INITIAL;
  unsigned char *tables = static_cast<unsigned char *>(OScalloc(6 * 256));
  if (!tables) return _fail(tok, 30);
  for (int t = 0; t < 6; ++t) tok->classes[t] = tables + t * 256;
  tok->err = ERRnew("Tok");
  if (!tok->err) return _fail(tok, 90);
  // From here on reports through tok->err can call _TOKcontext with this tokenizer, possibly while
  // it is only partly built. That function therefore has to cope with an absent input and an empty
  // stack.
  ERRsetContext(tok->err, _TOKcontext, tok);
  tok->stack = static_cast<OpenElement *>(OScalloc(TOK_STACK_STEP * sizeof(OpenElement)));
  if (!tok->stack) return _fail(tok, 100);
  tok->stackCapacity = TOK_STACK_STEP;
  tok->msStack = static_cast<int *>(OScalloc(TOK_STACK_STEP * sizeof(int)));
  if (!tok->msStack) return _fail(tok, 110);
  tok->msCapacity = TOK_STACK_STEP;
  tok->names = STPnew(6);
  if (!tok->names) return _fail(tok, 120);
  _TOKbuildClasses(tok);
  if (!_setReferenceDelims(tok)) return _fail(tok, 130);

  // From this point _TOKvalid accepts the object. The public functions test the magic, whereas the
  // building steps above work on tok directly.
  std::memcpy(tok->magic, TOK_MAGIC, sizeof tok->magic);
  tok->nameLimit = nameLimit;
  tok->textLimit = textLimit;
  tok->attrLimit = attrLimit;
  tok->auxLimit = auxLimit;
  // Option n lives in word n / 16 at bit n % 16, so option 18 would be bit 2 of word 1.
  // TOKsetOption uses the same layout.
  for (int option : kDefaultBits)
    tok->optionBits[option / 16] = static_cast<uint16_t>(tok->optionBits[option / 16] | (1u << (option % 16)));
  std::memcpy(tok->intOptions, kDefaultInts, sizeof kDefaultInts);
  tok->general = STPnew(6);
  tok->parameter = STPnew(4);
  if (!tok->general || !tok->parameter) {
    ERRreport<6504>(tok->err);
    return _fail(tok, 120);
  }
  tok->undefined = STPnew(4);
  tok->elements = STPnew(6);
  tok->notations = STPnew(3);
  if (!tok->undefined || !tok->elements || !tok->notations) return _fail(tok, 120);
  if (!_TOKbuildReserved(tok)) {
    ERRreport<6544>(tok->err);
    // Released directly and not through _fail, which would add a 5598 report to the 6544 just
    // made.
    _release(tok);
    return nullptr;
  }
  // The flags start set for all types, including those that TOKsetExpand refuses to change.
  std::memset(tok->expand, 1, sizeof tok->expand);
  tok->modes[0] = TOK_M_CON;
  tok->modeTop = 0;
  return tok;
}

//----- options

int TOKsetOption(Tokenizer *tok, int option, int value) {
  if (!_TOKvalid(tok)) return 0;
  // Bit options run from 1 up to TOK_OPT_INT_FIRST - 1, and 0 is refused. Any nonzero value turns
  // a bit on, while int options are stored as given, with no range check.
  if (option >= 1 && option < TOK_OPT_INT_FIRST) {
    uint16_t &word = tok->optionBits[option / 16];
    uint16_t bit = static_cast<uint16_t>(1u << (option % 16));
    word = static_cast<uint16_t>(value ? (word | bit) : (word & ~bit));
    return 1;
  }
  if (option >= TOK_OPT_INT_FIRST && option <= TOK_OPT_INT_LAST) {
    tok->intOptions[option - TOK_OPT_INT_FIRST] = value;
    return 1;
  }
  ERRreport<4580>(tok->err, option);
  return 0;
}

// Bit options come back as 0 or 1 and int options as stored. A bad tokenizer or an unknown option
// gives -1.
int TOKgetOption(Tokenizer *tok, int option) {
  if (!_TOKvalid(tok)) return -1;
  if (option >= 1 && option < TOK_OPT_INT_FIRST) return _TOKoption(tok, option) ? 1 : 0;
  if (option >= TOK_OPT_INT_FIRST && option <= TOK_OPT_INT_LAST)
    return tok->intOptions[option - TOK_OPT_INT_FIRST];
  ERRreport<4581>(tok->err, option);
  return -1;
}

int TOKsetExpand(Tokenizer *tok, int type, int flag) {
  if (!_TOKvalid(tok)) return 0;
  // The search also serves as the bounds check, since type is used as an index only after it has
  // matched a listed code.
  for (int t : kExpandTypes) {
    if (t != type) continue;
    tok->expand[type] = flag ? 1 : 0;
    return 1;
  }
  ERRreport<6015>(tok->err, "TOKsetExpand param");
  return 0;
}

int TOKsetSearchDirs(Tokenizer *tok, const char *dataDir, const char *collection,
                     const char *book) {
  if (!_TOKvalid(tok)) return 0;
  const char *d = STPadd(tok->names, dataDir ? dataDir : "", 1);
  const char *c = STPadd(tok->names, collection ? collection : "", 1);
  const char *b = STPadd(tok->names, book ? book : "", 1);
  // The members are assigned only after all three strings are in the pool, so a failure leaves the
  // previous directories in force. A null argument is stored as an empty string. The strings
  // belong to the names pool and must not be freed singly.
  if (!d || !c || !b) {
    ERRreport<5598>(tok->err, "TOKsetSearchDirs");
    return 0;
  }
  tok->dataDir = d;
  tok->collection = c;
  tok->book = b;
  ++tok->resolveEpoch;
  return 1;
}

int TOKsetOutputDir(Tokenizer *tok, const char *directory, const char *firstTagText) {
  if (!_TOKvalid(tok)) return 0;
  // The first tag text is replaced before the directory is looked at, so it changes even when the
  // call then returns 0. A null text clears it.
  OSfree(tok->firstTagText);
  tok->firstTagText = nullptr;
  if (firstTagText) {
    size_t n = std::strlen(firstTagText) + 1;
    tok->firstTagText = static_cast<char *>(OSmalloc(n));
    if (tok->firstTagText) std::memcpy(tok->firstTagText, firstTagText, n);
  }
  if (!directory || !*directory) {
    ERRreport<6502>(tok->err, "TOKsetOutputDir: empty directory name");
    return 0;
  }
  // The directory can be set once in the life of a tokenizer and only while no document is open; a
  // second call is refused and the first directory stays.
  if (tok->echoDir) {
    ERRreport<6534>(tok->err, tok->echoDir);
    return 0;
  }
  if (tok->open) {
    ERRreport<6535>(tok->err);
    return 0;
  }
  // Creating a file is the test that the directory exists and can be written to. For "out" the
  // probe is "out/TOK_temp", and a file already there under that name would be emptied and
  // removed.
  std::string probe = std::string(directory) + "/TOK_temp";
  FILE *f = OSfopen(probe.c_str(), "w");
  if (!f) {
    ERRreport<6536>(tok->err, directory);
    return 0;
  }
  OSfclose(f);
  OSremove(probe.c_str());
  size_t n = std::strlen(directory) + 1;
  tok->echoDir = static_cast<char *>(OSmalloc(n));
  if (!tok->echoDir) {
    ERRreport<5598>(tok->err, "TOKsetOutputDir");
    return 0;
  }
  std::memcpy(tok->echoDir, directory, n);
  // Set last, so a call that fails on the way does not switch echoing on.
  tok->echoOn = true;
  return 1;
}

int TOKinsertPI(Tokenizer *tok, const char *text) {
  if (!_TOKvalid(tok)) return 0;
  if (!text) {
    ERRreport<6502>(tok->err, "TOKinsertPI: no text");
    return 0;
  }
  const char *pic = tok->delims[TOK_D_PIC];
  // A closing delimiter inside the text would end the instruction too early, so such text is
  // refused. The test for an empty delimiter is needed because strstr finds an empty string in any
  // text.
  if (*pic && std::strstr(text, pic)) {
    ERRreport<4584>(tok->err, text);
    return 0;
  }
  // Without a current input that is being echoed there is nowhere to write, and the call returns 0
  // without a report.
  if (!tok->input || !tok->input->echo) return 0;
  _TOKechoWrite(tok, tok->delims[TOK_D_PIO]);
  _TOKechoWrite(tok, "ZOP:");
  _TOKechoWrite(tok, text);
  _TOKechoWrite(tok, pic);
  return 1;
}

//----- lifecycle

int TOKopen(Tokenizer *tok, const char *path) {
  if (!_TOKvalid(tok)) return 0;
  if (!path || !*path) {
    ERRreport<6502>(tok->err, "TOKopen: no path");
    return 0;
  }
  if (tok->open) {
    ERRreport<6502>(tok->err, "TOKopen: the tokenizer is open already");
    return 0;
  }
  // An earlier open may have failed after its input was started, so inputs can remain although
  // open is false. They are closed before the state below is reset.
  _TOKcloseAll(tok);
  tok->modes[0] = TOK_M_CON;
  tok->modeTop = 0;
  tok->fatal = 0;
  tok->inComment = tok->commentOpen = tok->inZopPI = false;
  tok->msDepth = 0;
  tok->lastEnded = nullptr;
  tok->pendingDelim = 0;
  tok->netCount = 0;
  tok->outerFlags = 0;
  _TOKclearPendingEvent(tok);
  _freeOpenElements(tok);
  OSfree(tok->heldData);
  tok->heldData = nullptr;
  ++tok->resolveEpoch;  // each document finds its files afresh

  // The document is defined and opened as an entity named "#DOCUMENT", so its text arrives through
  // the same input chain as any other entity.
  if (!_TOK_ENTdefine(tok, "#DOCUMENT", nullptr, nullptr, path, TOK_RN_SYSTEM, 'S')) return 0;
  if (!_TOK_ENTopen(tok, "#DOCUMENT", 'S', nullptr, 1)) return 0;
  tok->charCount = 0;
  _TOKskipSeparators(tok, TOK_X_SEPARATOR, false);
  if (_TOKpeek(tok, 1) == TOK_EOF) {
    // The clause is set before the report because _TOKcontext prints it and then clears it. The
    // inputs are closed only afterwards, since the same function reads the position from them.
    _TOKclause(tok, "7");
    ERRreport<4551>(tok->err);
    _TOKcloseAll(tok);
    return 0;
  }
  const char *stago = tok->delims[TOK_D_STAGO];
  // After leading separators a document must begin with a markup declaration or a start tag. STAGO
  // is tried only if it is not empty.
  if (!_TOKmatch(tok, tok->delims[TOK_D_MDO], nullptr) && !(*stago && _TOKmatch(tok, stago, nullptr))) {
    _TOKclause(tok, "7");
    ERRreport<4538>(tok->err);
    _TOKcloseAll(tok);
    return 0;
  }
  tok->open = true;
  tok->firstStartTag = false;
  return 1;
}

// Also returns 1 when no document is open. The options and directories are left as they are, so
// the tokenizer can open another document.
int TOKclose(Tokenizer *tok) {
  if (!_TOKvalid(tok)) return 0;
  _TOKcloseAll(tok);
  tok->open = false;
  tok->firstStartTag = false;
  return 1;
}

void TOKdestroy(Tokenizer *tok) {
  if (!tok) return;
  if (!_TOKvalid(tok)) return;
  // The input is tested as well as the flag, because a failed TOKopen can leave an input behind
  // while open is still false. The pointer is dead once _release returns.
  if (tok->open || tok->input) TOKclose(tok);
  _release(tok);
}

int TOKdefineEmpty(Tokenizer *tok, const char *name) {
  if (!_TOKvalid(tok)) return 0;
  if (!name || !*name) {
    ERRreport<6502>(tok->err, "TOKdefineEmpty: no name");
    return 0;
  }
  return _TOKdefineElement(tok, name, TOK_RN_EMPTY, 0, 1, nullptr, nullptr, nullptr, false) ? 1 : 0;
}

// A nonzero rcdata selects TOK_RN_RCDATA and zero selects TOK_RN_CDATA. An empty or null name is
// refused before anything is defined.
int TOKdefineCdata(Tokenizer *tok, const char *name, int rcdata) {
  if (!_TOKvalid(tok)) return 0;
  if (!name || !*name) {
    ERRreport<6502>(tok->err, "TOKdefineCdata: no name");
    return 0;
  }
  int type = rcdata ? TOK_RN_RCDATA : TOK_RN_CDATA;
  return _TOKdefineElement(tok, name, type, 0, 0, nullptr, nullptr, nullptr, false) ? 1 : 0;
}

//----- position and names

long TOKgetPosition(Tokenizer *tok, const char **entity, long *offset, long *line) {
  // A null tok is caught before _TOKvalid, so it yields an empty name and zeros without a report.
  // The same values are given when no input is open, and each out pointer may be null.
  InputSource *src = tok && _TOKvalid(tok) ? tok->input : nullptr;
  if (entity) *entity = src && src->entity ? src->entity->name : "";
  if (offset) *offset = src ? src->consumed : 0;
  if (line) *line = src ? src->line : 0;
  return src ? src->line : 0;
}

long TOKgetEntitySize(Tokenizer *tok) {
  if (!_TOKvalid(tok)) return 0;
  return tok->input ? tok->input->size : 0;
}

long TOKgetCharCount(Tokenizer *tok) { return _TOKvalid(tok) ? tok->charCount : 0; }

int TOKgetDepth(Tokenizer *tok) { return _TOKvalid(tok) ? tok->depth : 0; }

char *TOKtokenName(int code, char *buffer, int size) {
  if (!buffer || size <= 0) return buffer;
  // Names come from the message texts at 1500 + code, so code 7 reads message 1507. A name that is
  // too long is cut to fit the buffer.
  if (code >= 1 && code <= TOK_LAST_CODE)
    std::snprintf(buffer, static_cast<size_t>(size), "%s",
                  ERRlookupError(nullptr, 1500 + code, nullptr, nullptr));
  else
    std::snprintf(buffer, static_cast<size_t>(size), "Unknown Token Type");
  return buffer;
}

//----- the error context

void _TOKcontext(ErrObject *, void *data, int, char *buffer, int capacity) {
  if (!buffer || capacity <= 0) return;
  buffer[0] = '\0';
  int used = 0;
  Tokenizer *tok = static_cast<Tokenizer *>(data);
  char line[1024];
  if (!tok) {
    std::string text = "  ";
    if (_formatText(line, sizeof line, 4501, "ls", -1L, "?")) text += line;
    else text += "L # -1, '?'";
    text += "\n  ";
    if (_formatText(line, sizeof line, 4505, "ls", -1L, "?")) text += line;
    text += "\n";
    _append(buffer, capacity, used, text.c_str());
    return;
  }
  if (!_append(buffer, capacity, used, "  ")) return;
  if (tok->clause) {
    // The fixed wording is used when the locale's text has the wrong conversions or would not fit
    // together with its newline.
    if (!_formatText(line, sizeof line, 4500, "s", tok->clause) ||
        used + static_cast<int>(std::strlen(line)) + 1 >= capacity)
      std::snprintf(line, sizeof line, "ISO 8879, cf %s", tok->clause);
    // A clause serves one report only, so it is cleared here. errorCount therefore counts just the
    // reports that carried a clause.
    tok->clause = nullptr;
    ++tok->errorCount;
    if (!_append(buffer, capacity, used, line) || !_append(buffer, capacity, used, "\n")) return;
  }
  for (InputSource *src = tok->input; src; src = src->next) {
    const char *name = src->entity && src->entity->name ? src->entity->name : "?";
    // The head of the list is the input being read now and gets message 4501; the inputs behind it
    // get 4503.
    int number = src == tok->input ? 4501 : 4503;
    char text[1024];
    if (!_formatText(text, sizeof text, number, "ls", src->line, name) ||
        used + static_cast<int>(std::strlen(text)) + 3 >= capacity)
      std::snprintf(text, sizeof text, "L # %ld, '%s'", src->line, name);
    if (!_append(buffer, capacity, used, "  ") || !_append(buffer, capacity, used, text) ||
        !_append(buffer, capacity, used, "\n"))
      return;
  }
  if (InputSource *src = tok->input) {
    constexpr size_t kRoom = 200;
    std::string before, after;
    // Both ends are clamped to the window: the start never falls below 0, and the end goes no
    // further than the characters still left after the cursor.
    int from = std::max(0, src->cursor - TOK_CONTEXT_CHARS);
    for (int i = from; i < src->cursor; ++i) _printable(tok, src->window[i], before, kRoom);
    int to = src->cursor + std::min(src->left, TOK_CONTEXT_CHARS);
    for (int i = src->cursor; i < to; ++i) _printable(tok, src->window[i], after, kRoom);
    // This part has no fixed wording to fall back on; if the locale's text is unsuitable, it is
    // left out.
    if (_formatText(line, sizeof line, 4504, "ss", before.c_str(), after.c_str())) {
      if (!_append(buffer, capacity, used, "  ") || !_append(buffer, capacity, used, line) ||
          !_append(buffer, capacity, used, "\n"))
        return;
    }
  }
  if (tok->prologDone || tok->firstStartTag) {
    if (!_append(buffer, capacity, used, "\n  FQGI:      ")) return;
    // The line buffer is used again here, so a very long list of names is cut at 1023 characters
    // before it is appended.
    _TOKqualifiedName(tok, line, sizeof line);
    if (!_append(buffer, capacity, used, line)) return;
  }
  _append(buffer, capacity, used, "\n");
}
