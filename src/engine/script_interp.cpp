/*
** script_interp.cpp
** The interpreter: function table, the one-pass evaluation, tracing.
*/
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "err.h"
#include "falloc.h"
#include "os.h"
#include "script.h"
#include "scriptP.h"
#include "str.h"
#include "strpool.h"

#include "script.msg"

namespace {

// Evaluates script text in one pass from left to right. Evaluation::run cuts the text into items
// on a stack; a closing parenthesis completes the last argument and replaces the innermost call by
// its result, so arguments are worked out before the function that takes them. Functions are
// looked up in a pool that belongs to the interpreter, while the context, the volatility and the
// nesting depth are shared by the whole process. SCReval saves and merges the volatility around a
// run, and the context entry points use one global interpreter and one shared result buffer.
constexpr int kNameMax = 80;
constexpr size_t kTokenMax = SCR_VALUE_MAX - 1;

// Volatility of the running evaluation and how deep evaluations are nested.
int volatility = 0;
// Counts evaluations in all interpreters, while in->running counts those of one, so text run by
// EVAL in its own interpreter still counts as nested.
int evalDepth = 0;

// A MARKER stands where the argument being read begins. After F(a, the stack holds FUNCTION F,
// DATA a and MARKER, and the pieces of the second argument follow.
enum ItemKind : char { DATA = 'D', FUNCTION = 'F', MARKER = 'P' };

struct Item {
  ItemKind kind;
  std::string text;
};

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

void traceLine(const ScriptInterpreter *in, int level, const char *label, const char *text) {
  if (in->trace >= level) std::fprintf(stderr, "%-10s  '%s'\n", label, text);
}

// Appends s to out without letting out grow past limit characters.
void appendCut(std::string &out, const std::string &s, size_t limit) {
  // The test comes first because limit - out.size() is unsigned and would wrap to a huge count if
  // out were longer than limit.
  if (out.size() < limit) out.append(s, 0, std::min(s.size(), limit - out.size()));
}

// One evaluation: its own stack and token, so that evaluations nest.
class Evaluation {
 public:
  explicit Evaluation(ScriptInterpreter *in) : in_(in) {}

  void run(const char *text) {
    in_->position = 0;
    bool escape = false, quoted = false;
    size_t length = std::strlen(text);
    for (size_t i = 0; i < length; i++) {
      const char c = text[i];
      if (token_.size() >= kTokenMax) pushToken();
      if (escape) {
        escape = false;
        token_ += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        dataFlag_ = true;
        continue;
      }
      // Inside quotes the switch below is not reached, so parentheses, commas and backslashes are
      // plain text up to the next quote.
      if (quoted) {
        if (c == '\'') {
          quoted = false;
          dataFlag_ = true;
        } else {
          token_ += c;
        }
        continue;
      }
      switch (c) {
        case '\\':
          escape = true;
          continue;
        case '\'':
          quoted = true;
          continue;
        case '$':
        case '&':
        case '@':
          // These characters begin a new token even right after letters: A$B(x) leaves A as text
          // and calls $B.
          if (!token_.empty()) pushToken();
          token_ += c;
          continue;
        case '(':
          traceLine(in_, 3, "FuncStart", token_.c_str());
          // Whatever token stands before the parenthesis becomes the function name. The marker
          // pushed after it opens the first argument, so F() passes one empty argument, not none.
          push(FUNCTION, token_);
          token_.clear();
          dataFlag_ = false;
          push(MARKER, std::string());
          depth_++;
          continue;
        case ')':
          if (!token_.empty()) pushToken();
          closeArgument();
          // Set before reduce, so that the called function can learn through SCRgetCallState where
          // its call ends: 4 for X(1).
          in_->position = static_cast<int>(i + 1);
          if (depth_ > 0 && reduce()) {
            depth_--;
          } else {
            ERRreport<2354>(nullptr);
          }
          continue;
        case ',':
          if (depth_ > 0) {
            if (!token_.empty()) pushToken();
            closeArgument();
            push(MARKER, std::string());
            continue;
          }
          break;
        default:
          break;
      }
      if (!(in_->nameChars[static_cast<unsigned char>(c)] & SCR_NAME_CHAR)) {
        // Drops blanks in front of an argument, and also after a nested call, where the token is
        // empty as well: F(G(x) y) joins the result of G directly with y.
        if (depth_ > 0 && token_.empty() && isBlank(c)) continue;
        token_ += c;
        dataFlag_ = true;
      } else {
        // A name character after data starts a new token, so in 12ADD(1,2) the 12 stays text and
        // only ADD becomes the name.
        if (dataFlag_ && !token_.empty()) pushToken();
        token_ += c;
      }
    }
    if (quoted) ERRreport<4356>(nullptr);
    if (!token_.empty()) pushToken();
    in_->position = static_cast<int>(length);
    // Calls still open at the end are closed from the inside out, as if their parentheses were
    // there: ADD(1,2 gives 3.
    while (depth_ > 0) {
      traceLine(in_, 1, "Reduced", "(unclosed functions)");
      closeArgument();
      if (!reduce()) break;
      depth_--;
    }
  }

  // The texts of all items joined, cut to size - 1.
  void output(char *out, int size) {
    std::string all;
    for (const Item &item : stack_) appendCut(all, item.text, static_cast<size_t>(size) - 1);
    std::memcpy(out, all.c_str(), all.size() + 1);
  }

 private:
  void push(ItemKind kind, std::string text) {
    if (kind == DATA) traceLine(in_, 3, "Token", text.c_str());
    stack_.push_back({kind, std::move(text)});
  }

  void pushToken() {
    push(DATA, token_);
    token_.clear();
    dataFlag_ = false;
  }

  // Joins the items after the nearest argument marker into one data item.
  void closeArgument() {
    size_t i = stack_.size();
    while (i > 0) {
      const Item &item = stack_[i - 1];
      if (item.kind == MARKER) break;
      if (item.kind == FUNCTION) {
        ERRreport<2352>(nullptr, item.text.c_str());
        return;
      }
      i--;
    }
    if (i == 0) return;
    std::string joined;
    for (size_t j = i; j < stack_.size(); j++) appendCut(joined, stack_[j].text, kTokenMax);
    // Removes the marker along with the pieces, which leaves exactly one item per argument; reduce
    // derives argc from that.
    stack_.resize(i - 1);
    traceLine(in_, 2, "  Argument", joined.c_str());
    stack_.push_back({DATA, std::move(joined)});
  }

  // Calls the innermost open function with the items after it as arguments.
  bool reduce() {
    size_t f = stack_.size();
    while (f > 0 && stack_[f - 1].kind != FUNCTION) f--;
    if (f == 0) return false;
    f--;
    std::string &name = stack_[f].text;
    // Registered names are upper case, so the name is folded in place. With the trailing blanks
    // stripped as well, add (1,2) finds ADD.
    STRtranslate(STRupperMap, name.data());
    while (!name.empty() && isBlank(name.back())) name.pop_back();
    traceLine(in_, 1, "Reducing", name.c_str());

    const int argc = static_cast<int>(stack_.size() - f - 1);
    char result[SCR_VALUE_MAX];
    result[0] = '\0';
    char **argv = static_cast<char **>(OSmalloc(sizeof(char *) * static_cast<size_t>(argc + 2)));
    if (!argv) {
      ERRreport<6500>(nullptr);
    } else {
      argv[0] = name.data();
      // These pointers lead into the strings on the stack, which therefore must not change before
      // the call returns. Nested evaluations leave it alone, having stacks of their own.
      for (int a = 1; a <= argc; a++) argv[a] = stack_[f + static_cast<size_t>(a)].text.data();
      argv[argc + 1] = nullptr;
      call(name, argc, argv, result);
      OSfree(argv);
    }
    traceLine(in_, 1, "Result", result);
    stack_.resize(f);
    stack_.push_back({DATA, std::string(result)});
    return true;
  }

  void call(const std::string &name, int argc, char **argv, char *result) {
    auto *entry = reinterpret_cast<ScriptEntry *>(STPget(in_->functions, name.c_str()));
    if (entry) {
      const char *outer = in_->currentName;
      in_->currentName = entry->name;
      // The hook replaces the call: the argument check and the raised volatility of
      // SCRcallFunction happen only if the hook calls it.
      if (in_->hook) {
        in_->hook(in_->hookArg, entry->name, argc, argv, result, SCR_VALUE_MAX);
      } else {
        SCRcallFunction(in_, entry->name, argc, argv, result, SCR_VALUE_MAX);
      }
      in_->currentName = outer;
      result[SCR_VALUE_MAX - 1] = '\0';
      return;
    }
    // Not a function of the language: the call comes back as text.
    std::string text = name + "(";
    // Built from the upper-case name and the evaluated arguments, so foo( a, b) comes back as
    // FOO(a,b).
    for (int a = 1; a <= argc; a++) {
      if (a > 1) text += ',';
      text += argv[a];
    }
    text += ')';
    size_t n = std::min(text.size(), kTokenMax);
    std::memcpy(result, text.data(), n);
    result[n] = '\0';
  }

  ScriptInterpreter *in_;
  std::vector<Item> stack_;
  std::string token_;
  int depth_ = 0;
  bool dataFlag_ = false;
};

}  // namespace

//----- the process-wide state

ScriptContext &SCRcontext(void) {
  static ScriptContext context{};
  return context;
}

void SCRraiseVolatility(int level) {
  if (level > volatility) volatility = level;
}

int SCRgetVolatility(void) { return volatility; }

//----- interpreters

ScriptInterpreter *SCRnew(void) {
  auto *in = static_cast<ScriptInterpreter *>(OScalloc(sizeof(ScriptInterpreter)));
  if (!in) return nullptr;
  in->functions = STPnew(4);
  if (!in->functions) {
    OSfree(in);
    return nullptr;
  }
  STRaddClassChars(in->nameChars, SCR_NAME_CHAR, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  STRaddClassChars(in->nameChars, SCR_NAME_CHAR, "abcdefghijklmnopqrstuvwxyz");
  STRaddClassChars(in->nameChars, SCR_NAME_CHAR, "@$&");
  return in;
}

void SCRdestroy(ScriptInterpreter *in) {
  if (!in) return;
  // Entries are not freed one by one, since addEntry takes them from the pool's arena.
  STPdestroy(in->functions);
  OSfree(in);
}

namespace {
// Registers fn under the upper-case name with the given entry fields.
int addEntry(ScriptInterpreter *in, const char *name, const ScriptEntry &fields) {
  if (!in || !name || !fields.fn) return 0;
  if (std::strlen(name) >= kNameMax) {
    ERRreport<2352>(nullptr, name);
    return 0;
  }
  char upper[kNameMax];
  STRcopyMapped(STRupperMap, upper, name);
  // The first registration wins: a second one is reported and refused, even if the names differ
  // only in case.
  if (STPget(in->functions, upper)) {
    ERRreport<2353>(nullptr, static_cast<const char *>(upper));
    return 0;
  }
  auto *entry = static_cast<ScriptEntry *>(FALLOCalloc(in->functions->arena, sizeof(ScriptEntry), 1));
  if (!entry) return 0;
  *entry = fields;
  entry->name = STPadd(in->functions, upper, reinterpret_cast<intptr_t>(entry));
  return entry->name ? 1 : 0;
}
}  // namespace

int SCRaddFunction(ScriptInterpreter *in, const char *name, ScriptFunction fn) {
  return addEntry(in, name, ScriptEntry{nullptr, fn, 0, 0, -1, -1});
}

int SCRisFunction(ScriptInterpreter *in, const char *name) {
  if (!in || !name) return 0;
  // Looks the name up as given, without the upper-casing that addEntry applies, so callers should
  // pass upper case.
  return STPget(in->functions, name) ? 1 : 0;
}

int SCRcallFunction(ScriptInterpreter *in, const char *name, int argc, char **argv,
                    char *result, int size) {
  if (!in || !name || !result || size <= 0) return 0;
  // Lets a function that writes nothing, such as VAR for an unknown variable, return an empty
  // string.
  result[0] = '\0';
  auto *entry = reinterpret_cast<ScriptEntry *>(STPget(in->functions, name));
  if (!entry) return 0;
  // A wrong argument count is only reported and the function still runs, so built-ins must cope
  // with missing arguments. A negative maxArgs sets no upper limit.
  if (entry->builtin) {
    if (argc < entry->minArgs || (entry->maxArgs >= 0 && argc > entry->maxArgs))
      ERRreport<4355>(nullptr, name, argc, entry->minArgs, entry->maxArgs);
    if (entry->level >= 0) SCRraiseVolatility(entry->level);
  }
  entry->fn(result, size, argc, argv);
  result[size - 1] = '\0';
  return 1;
}

int SCRsetTrace(ScriptInterpreter *in, int level) {
  if (in) in->trace = level;
  return level;
}

char *SCReval(ScriptInterpreter *in, char *out, int size, const char *text) {
  if (!out || size <= 0) return out;
  if (!in || !text) {
    out[0] = '\0';
    return out;
  }
  // A nested evaluation keeps the outer one's volatility, call state and
  // stack: it has its own stack, and what it reaches joins the outer level.
  const int outerVolatility = volatility;
  const int outerPosition = in->position;
  const char *outerName = in->currentName;
  volatility = 0;
  evalDepth++;
  in->running++;
  {
    Evaluation ev(in);
    ev.run(text);
    ev.output(out, size);
  }
  in->running--;
  evalDepth--;
  // Only a nested run puts the call state back. After the outermost one the position stays at the
  // end of the text.
  if (in->running > 0) {
    in->position = outerPosition;
    in->currentName = outerName;
  }
  // A nested evaluation can raise the outer level but not lower it: with 2 outside and 1 inside,
  // the outer one goes on at 2. After an outermost run its own level stays readable.
  if (evalDepth > 0) volatility = std::max(volatility, outerVolatility);
  return out;
}

int SCRgetCallState(ScriptInterpreter *in, const char **name) {
  if (!in) {
    if (name) *name = nullptr;
    return -1;
  }
  if (name) *name = in->currentName;
  return in->position;
}

//----- the global interpreter and the context entry points

namespace {
ScriptInterpreter *global = nullptr;
}

ScriptInterpreter *SCRnewWithBuiltins(void) {
  ScriptInterpreter *in = SCRnew();
  if (in) SCRaddBuiltins(in);
  return in;
}

ScriptInterpreter *SCRgetInterpreter(void) {
  static bool exitHandler = false;
  if (!global) {
    global = SCRnewWithBuiltins();
    // The handler is registered once, even when an interpreter is created again after SCRshutdown.
    if (global && !exitHandler) {
      OSatExit(SCRshutdown);
      exitHandler = true;
    }
  }
  return global;
}

void SCRshutdown(void) {
  SCRdestroy(global);
  global = nullptr;
}

int SCRsetTraceLevel(int level) { return SCRsetTrace(global, level); }

void SCRsetCallHook(ScriptCallHook hook, void *hookArg) {
  ScriptInterpreter *in = SCRgetInterpreter();
  if (!in) return;
  in->hook = hook;
  in->hookArg = hookArg;
}

void SCRsetContext(BookHandle *book, IndexHandle *index, eid element, StringPool *variables) {
  SCRcontext() = ScriptContext{book, nullptr, index, element, variables};
}

void SCRgetContext(BookHandle **book, IndexHandle **index, eid *element, StringPool **variables) {
  const ScriptContext &c = SCRcontext();
  if (book) *book = c.book;
  if (index) *index = c.index;
  if (element) *element = c.element;
  if (variables) *variables = c.variables;
}

namespace {
// Each context evaluation overwrites this buffer, so callers must copy a result they want to keep.
char sharedResult[SCR_VALUE_MAX];

const char *evalInContext(BookHandle *book, BookHandle *target, IndexHandle *index,
                          StringPool *variables, eid element, const char *text) {
  ScriptInterpreter *in = SCRgetInterpreter();
  // The text may be an earlier result in the shared buffer, which a nested
  // context evaluation would overwrite while this one still reads it.
  std::string copy(text ? text : "");
  // Without a parenthesis there is no call to make, and the text is returned as it stands: quotes
  // and backslashes stay, whereas run would remove them.
  if (copy.find('(') == std::string::npos) {
    size_t n = std::min(copy.size(), kTokenMax);
    std::memcpy(sharedResult, copy.data(), n);
    sharedResult[n] = '\0';
    // Within a running evaluation the level belongs to the outer one and must survive this
    // shortcut.
    if (evalDepth == 0) volatility = 0;
    return sharedResult;
  }
  if (book && element) element = ETelementAncestor(book, element);
  // Kept as a copy and put back below, so a function that evaluates text for another element
  // returns to its own context.
  const ScriptContext outer = SCRcontext();
  SCRcontext() = ScriptContext{book, target, index, element, variables};
  if (in) {
    SCReval(in, sharedResult, SCR_VALUE_MAX, copy.c_str());
  } else {
    sharedResult[0] = '\0';
  }
  SCRcontext() = outer;
  return sharedResult;
}
}  // namespace

const char *SCRevalForElement(BookHandle *book, IndexHandle *index, StringPool *variables,
                              eid element, const char *text) {
  return evalInContext(book, nullptr, index, variables, element, text);
}

const char *SCRevalInContext(BookHandle *book, BookHandle *targetBook, IndexHandle *index,
                             StringPool *variables, eid element, const char *text) {
  return evalInContext(book, targetBook, index, variables, element, text);
}
