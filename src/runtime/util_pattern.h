/*
** util_pattern.h
** Wildcard patterns: compiled once into a small automaton, matched against whole words.
**
** Pattern language: "*" any run (also none), "?" any one character,
** "[...]" one character of a set, "[^...]" one character outside it,
** "{a,b,...}" alternatives, "x-y" a range inside a set, "\" makes the next
** character ordinary (a "\" at the very end ends the pattern). The
** characters "-", "^", ",", "]" and "}" must be escaped to stand for
** themselves outside their roles. A pattern always matches a whole word,
** case-sensitively.
*/
#ifndef ORVEX_UTIL_PATTERN_H
#define ORVEX_UTIL_PATTERN_H

struct FallocArena;

/* Node kinds of a compiled pattern. */
enum {
  REX_EMPTY = 0,      // consumes nothing
  REX_LITERAL = 1,    // the character low
  REX_ANY = 2,        // any character
  REX_RANGE = 3,      // a character in low..high
  REX_NOT_CHAR = 4,   // any character but the excluded items
  REX_NOT_RANGE = 5   // any character outside the excluded items
};

/* One node of the automaton. next and alternative lead on (null is the end
** of the pattern); after a node that consumes, both are followed. list and
** tail chain the nodes whose links are still open while the pattern is being
** built. For the negated kinds 4 and 5, low/high is the first excluded item
** and excluded chains the further ones (each of kind 1 or 3). Characters
** compare as unsigned bytes. */
struct RexNode {
  int kind;
  unsigned char low;
  unsigned char high;
  int index;  // number of the node within its pattern, 0-based
  RexNode *list;
  RexNode *tail;
  RexNode *next;
  RexNode *alternative;
  RexNode *excluded;
};

/* A compiled pattern. Everything, the scratch state of the matcher too,
** lives in the arena. */
struct CompiledRex {
  FallocArena *arena;
  RexNode *start;
  int nodeCount;
  // Matcher scratch (one match at a time per pattern).
  unsigned *mark;        // per node: the step that last took it into a state set
  RexNode **current;     // the state set before the next character
  RexNode **following;   // the state set being built
  RexNode **stack;       // work list of the closure over empty nodes
  unsigned generation;
};

/* Compiles pattern into an automaton held in an arena of block size 256.
** Returns null, without a report, for a null pattern or one the grammar does
** not accept (empty, unbalanced bracket or brace, an unescaped role
** character out of place), and when the parser's stack cannot grow. An arena
** failure reports 8000 ("falloc chunk" when the arena cannot be made, "falloc
** alloc" when a node cannot be taken) and returns null. Free with UTLfreeRex. */
CompiledRex *UTLcompileRex(const char *pattern);

/* 1 when rex matches the whole of string, else 0 (also for a null argument).
** Time grows with the length of string times the size of the pattern. */
int UTLmatchRex(CompiledRex *rex, const char *string);

/* Frees a compiled pattern and its arena; null is ignored. */
void UTLfreeRex(CompiledRex *rex);

/* The first of "[", "{", "*" and "?" in string, or null when there is none
** (the word is then a plain literal) or string is null. */
const char *UTLfindRexChar(const char *string);

#endif
