/*
** util_pattern.cpp
** Wildcard patterns: parser, automaton builder and state-set matcher.
**
** The parser reads the pattern left to right with an explicit stack of open
** braces, so deeply nested alternatives cannot exhaust the C stack. Each
** construct becomes a fragment: a start node and the list of nodes whose
** next or alternative links are still open. Concatenation joins the open
** links of the first fragment to the start of the second; at the end every
** open link becomes the end of the pattern (null).
**
** The matcher walks the automaton with a set of states per character
** instead of backtracking, so a pattern such as *a*a*a*a*b costs the length
** of the word times the size of the pattern, never an exponential search.
** Its answers are those of a backtracking walk that tries every path.
*/
#include "util_pattern.h"

#include <cstring>

#include "err.h"
#include "falloc.h"
#include "os.h"

#include "util_pattern.msg"

namespace {

// Marks a link that is not yet joined to what follows.
RexNode _openLink;
RexNode *const OPEN = &_openLink;

enum Token { T_END, T_CHAR, T_STAR, T_QUEST, T_LBRACK, T_RBRACK, T_CARET, T_LBRACE, T_RBRACE,
             T_COMMA, T_DASH };

struct Fragment {
  RexNode *start;  // null: nothing yet
  RexNode *open;   // head of the open list; head->tail is its last node
};

// One open brace (frame 0 is the pattern itself).
struct Frame {
  Fragment alternatives;  // the alternatives already closed by ","
  Fragment sequence;      // the sequence being read
};

struct Builder {
  CompiledRex *rex;
  bool failed;  // the arena refused a node (already reported)
};

Token _UTLrexLex(const char **p, unsigned char *ch) {
  unsigned char c = static_cast<unsigned char>(**p);
  if (c == 0) return T_END;
  (*p)++;
  switch (c) {
    case '*': return T_STAR;
    case '?': return T_QUEST;
    case '[': return T_LBRACK;
    case ']': return T_RBRACK;
    case '^': return T_CARET;
    case '{': return T_LBRACE;
    case '}': return T_RBRACE;
    case ',': return T_COMMA;
    case '-': return T_DASH;
    case '\\':
      c = static_cast<unsigned char>(**p);
      if (c == 0) return T_END;  // a final backslash ends the pattern
      (*p)++;
      *ch = c;
      return T_CHAR;
    default:
      *ch = c;
      return T_CHAR;
  }
}

// A node with both links open. Nodes that become states get a number;
// the excluded items of a negated set never do.
RexNode *_UTLrexNode(Builder *b, int kind, unsigned char low, unsigned char high, bool state) {
  if (b->failed) return nullptr;
  RexNode *n = static_cast<RexNode *>(FALLOCalloc(b->rex->arena, sizeof(RexNode), 1));
  if (!n) {
    ERRreport<8000>(nullptr, "falloc alloc");
    b->failed = true;
    return nullptr;
  }
  n->kind = kind;
  n->low = low;
  n->high = high;
  n->index = state ? b->rex->nodeCount++ : -1;
  n->next = OPEN;
  n->alternative = OPEN;
  n->tail = n;
  return n;
}

RexNode *_UTLrexAppendList(RexNode *a, RexNode *b) {
  if (!a) return b;
  if (!b) return a;
  a->tail->list = b;
  a->tail = b->tail;
  return a;
}

// Joins every open link of the list to target and empties the list.
void _UTLrexJoin(RexNode *list, RexNode *target) {
  while (list) {
    RexNode *following = list->list;
    if (list->next == OPEN) list->next = target;
    if (list->alternative == OPEN) list->alternative = target;
    list->list = nullptr;
    list->tail = list;
    list = following;
  }
}

Fragment _UTLrexConcat(Fragment a, Fragment b) {
  if (!a.start) return b;
  _UTLrexJoin(a.open, b.start);
  return Fragment{a.start, b.open};
}

// Either of two fragments: an empty node whose next is the earlier one and
// whose alternative is the new one.
Fragment _UTLrexEither(Builder *b, Fragment earlier, Fragment added) {
  if (!earlier.start) return added;
  RexNode *e = _UTLrexNode(b, REX_EMPTY, 0, 0, true);
  if (!e) return Fragment{nullptr, nullptr};
  e->next = earlier.start;
  e->alternative = added.start;
  return Fragment{e, _UTLrexAppendList(earlier.open, added.open)};
}

Fragment _UTLrexSingle(RexNode *n) { return Fragment{n, n}; }

// "*": an empty node whose next is an any node looping on itself; both
// alternatives lead on to what follows.
Fragment _UTLrexStar(Builder *b) {
  RexNode *e = _UTLrexNode(b, REX_EMPTY, 0, 0, true);
  RexNode *any = _UTLrexNode(b, REX_ANY, 0, 0, true);
  if (!e || !any) return Fragment{nullptr, nullptr};
  e->next = any;
  any->next = any;
  e->list = any;
  e->tail = any;
  return Fragment{e, e};
}

// Reads the items of a set after its "[" and builds it; false on a syntax
// error or an arena failure.
bool _UTLrexSet(Builder *b, const char **p, Fragment *out) {
  unsigned char ch = 0;
  Token t = _UTLrexLex(p, &ch);
  bool negated = false;
  if (t == T_CARET) {
    negated = true;
    t = _UTLrexLex(p, &ch);
  }
  Fragment set{nullptr, nullptr};
  RexNode *negation = nullptr;
  RexNode *lastExcluded = nullptr;
  int items = 0;
  while (t != T_RBRACK) {
    if (t != T_CHAR) return false;
    unsigned char low = ch;
    unsigned char high = ch;
    bool range = false;
    t = _UTLrexLex(p, &ch);
    if (t == T_DASH) {
      if (_UTLrexLex(p, &ch) != T_CHAR) return false;
      high = ch;
      range = true;
      t = _UTLrexLex(p, &ch);
    }
    int kind = range ? REX_RANGE : REX_LITERAL;
    if (!negated) {
      RexNode *n = _UTLrexNode(b, kind, low, high, true);
      if (!n) return false;
      set = _UTLrexEither(b, set, _UTLrexSingle(n));
      if (b->failed) return false;
    } else if (!negation) {
      negation = _UTLrexNode(b, range ? REX_NOT_RANGE : REX_NOT_CHAR, low, high, true);
      if (!negation) return false;
    } else {
      RexNode *n = _UTLrexNode(b, kind, low, high, false);
      if (!n) return false;
      n->next = n->alternative = nullptr;
      n->tail = nullptr;
      if (lastExcluded)
        lastExcluded->excluded = n;
      else
        negation->excluded = n;
      lastExcluded = n;
    }
    items++;
  }
  if (items == 0) return false;
  *out = negated ? _UTLrexSingle(negation) : set;
  return true;
}

bool _UTLrexInItem(const RexNode *n, unsigned char c) {
  if (n->kind == REX_LITERAL || n->kind == REX_NOT_CHAR) return c == n->low;
  return n->low <= c && c <= n->high;
}

// c is never the terminator here: no node matches the end of the word.
bool _UTLrexAccepts(const RexNode *n, unsigned char c) {
  switch (n->kind) {
    case REX_LITERAL: return c == n->low;
    case REX_ANY: return true;
    case REX_RANGE: return n->low <= c && c <= n->high;
    case REX_NOT_CHAR:
    case REX_NOT_RANGE:
      for (const RexNode *e = n; e; e = e->excluded)
        if (_UTLrexInItem(e, c)) return false;
      return true;
    default: return false;
  }
}

// Adds the states reachable from target without consuming to set (those
// already marked in this step are skipped); true when the end of the
// pattern is reachable.
bool _UTLrexClosure(CompiledRex *rex, RexNode *target, RexNode **set, int *count) {
  bool end = false;
  int top = 0;
  rex->stack[top++] = target;
  while (top > 0) {
    RexNode *n = rex->stack[--top];
    if (!n) {
      end = true;
      continue;
    }
    if (rex->mark[n->index] == rex->generation) continue;
    rex->mark[n->index] = rex->generation;
    if (n->kind == REX_EMPTY) {
      // Pushed in this order the alternative is expanded first, as the
      // backtracking walk tries it first; the set is the same either way.
      rex->stack[top++] = n->next;
      if (n->alternative != n->next) rex->stack[top++] = n->alternative;
    } else {
      set[(*count)++] = n;
    }
  }
  return end;
}

void _UTLrexNextGeneration(CompiledRex *rex) {
  if (++rex->generation == 0) {
    OSmemset(rex->mark, 0, sizeof(unsigned) * static_cast<size_t>(rex->nodeCount));
    rex->generation = 1;
  }
}

}  // namespace

CompiledRex *UTLcompileRex(const char *pattern) {
  if (!pattern) return nullptr;
  FallocArena *arena = FALLOCnew();
  if (!arena) {
    ERRreport<8000>(nullptr, "falloc chunk");
    return nullptr;
  }
  FALLOCsetBlockSize(arena, 256);
  CompiledRex *rex = static_cast<CompiledRex *>(FALLOCalloc(arena, sizeof(CompiledRex), 1));
  if (!rex) {
    ERRreport<8000>(nullptr, "falloc alloc");
    FALLOCdestroy(arena);
    return nullptr;
  }
  rex->arena = arena;
  Builder b{rex, false};

  // The stack of open braces starts with room for 150 and doubles when full.
  int capacity = 150;
  Frame *frames = static_cast<Frame *>(OSmalloc(sizeof(Frame) * static_cast<size_t>(capacity)));
  bool ok = frames != nullptr;
  int depth = 0;
  if (ok) frames[0] = Frame{{nullptr, nullptr}, {nullptr, nullptr}};
  const char *p = pattern;
  while (ok) {
    unsigned char ch = 0;
    Token t = _UTLrexLex(&p, &ch);
    Fragment element{nullptr, nullptr};
    Frame *f = &frames[depth];
    if (t == T_END) {
      ok = depth == 0 && f->sequence.start != nullptr;
      break;
    }
    switch (t) {
      case T_CHAR:
        element = _UTLrexSingle(_UTLrexNode(&b, REX_LITERAL, ch, ch, true));
        break;
      case T_QUEST:
        element = _UTLrexSingle(_UTLrexNode(&b, REX_ANY, 0, 0, true));
        break;
      case T_STAR:
        element = _UTLrexStar(&b);
        break;
      case T_LBRACK:
        if (!_UTLrexSet(&b, &p, &element)) ok = false;
        break;
      case T_LBRACE:
        if (depth + 1 == capacity) {
          Frame *grown = static_cast<Frame *>(
              OSrealloc(frames, sizeof(Frame) * static_cast<size_t>(capacity) * 2));
          if (!grown) {
            ok = false;
            break;
          }
          frames = grown;
          capacity *= 2;
        }
        frames[++depth] = Frame{{nullptr, nullptr}, {nullptr, nullptr}};
        continue;
      case T_COMMA:
        if (depth == 0 || !f->sequence.start) {
          ok = false;
          break;
        }
        f->alternatives = _UTLrexEither(&b, f->alternatives, f->sequence);
        f->sequence = Fragment{nullptr, nullptr};
        continue;
      case T_RBRACE:
        if (depth == 0 || !f->sequence.start) {
          ok = false;
          break;
        }
        element = _UTLrexEither(&b, f->alternatives, f->sequence);
        depth--;
        break;
      default:  // "]", "^" or "-" out of place
        ok = false;
        break;
    }
    if (!ok || b.failed || !element.start) {
      ok = false;
      break;
    }
    frames[depth].sequence = _UTLrexConcat(frames[depth].sequence, element);
  }
  if (ok && !b.failed) {
    rex->start = frames[0].sequence.start;
    _UTLrexJoin(frames[0].sequence.open, nullptr);
  }
  OSfree(frames);
  if (!ok || b.failed) {
    FALLOCdestroy(arena);
    return nullptr;
  }

  // Scratch of the matcher: one mark per state, two state sets and a work
  // list (every state expands at most once a step and pushes two links).
  size_t n = static_cast<size_t>(rex->nodeCount);
  rex->mark = static_cast<unsigned *>(FALLOCalloc(arena, sizeof(unsigned) * n, 1));
  rex->current = static_cast<RexNode **>(FALLOCalloc(arena, sizeof(RexNode *) * n, 0));
  rex->following = static_cast<RexNode **>(FALLOCalloc(arena, sizeof(RexNode *) * n, 0));
  rex->stack = static_cast<RexNode **>(FALLOCalloc(arena, sizeof(RexNode *) * (2 * n + 2), 0));
  if (!rex->mark || !rex->current || !rex->following || !rex->stack) {
    ERRreport<8000>(nullptr, "falloc alloc");
    FALLOCdestroy(arena);
    return nullptr;
  }
  rex->generation = 0;
  return rex;
}

int UTLmatchRex(CompiledRex *rex, const char *string) {
  if (!rex || !string) return 0;
  int count = 0;
  _UTLrexNextGeneration(rex);
  bool end = _UTLrexClosure(rex, rex->start, rex->current, &count);
  for (const char *s = string; *s; s++) {
    if (count == 0) return 0;
    unsigned char c = static_cast<unsigned char>(*s);
    _UTLrexNextGeneration(rex);
    int nextCount = 0;
    end = false;
    for (int i = 0; i < count; i++) {
      RexNode *n = rex->current[i];
      if (!_UTLrexAccepts(n, c)) continue;
      // After a node that consumes, both links lead on.
      if (n->alternative != n->next && _UTLrexClosure(rex, n->alternative, rex->following, &nextCount))
        end = true;
      if (_UTLrexClosure(rex, n->next, rex->following, &nextCount)) end = true;
    }
    RexNode **swap = rex->current;
    rex->current = rex->following;
    rex->following = swap;
    count = nextCount;
  }
  return end ? 1 : 0;
}

void UTLfreeRex(CompiledRex *rex) {
  if (!rex) return;
  FALLOCdestroy(rex->arena);
}

const char *UTLfindRexChar(const char *string) {
  if (!string) return nullptr;
  return std::strpbrk(string, "[{*?");
}
