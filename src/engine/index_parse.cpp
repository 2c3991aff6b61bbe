/*
** index_parse.cpp
** The query grammar, the query tree and its normalisation.
**
** A recursive-descent parser over the scanner's tokens. Operator levels,
** lowest first: the containment and proximity operators of an expression
** (CONT and IN right-recursive), OR, AND, WITH, primaries. A proximity
** clause (WITHIN n WORDS relation) that ends the query or stands before ")"
** is the whole expression; followed by anything else it becomes a primary
** that the following operators take as their left operand.
*/
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "falloc.h"
#include "indexP.h"
#include "str.h"

namespace {

// Nesting of the parser, and nodes of one tree: beyond either the query is a
// syntax error (the rewrites of normalisation can double a tree at every
// OR they push down).
constexpr int DEPTH_MAX = 1000;
constexpr long NODES_MAX = 50000;

struct Token {
  int code;
  std::string value;
};

// Thrown from any depth of the parser and caught only in INDparse. The nodes lie in the arena, so
// unwinding has none to free.
struct SyntaxError {};

int collect(void *data, int token, const char *value) {
  static_cast<std::vector<Token> *>(data)->push_back({token, value ? value : ""});
  return 1;
}

bool isTerm(int t) {
  return t == IND_TOK_WORD || t == IND_TOK_PATTERN || t == IND_TOK_PUNCT ||
         t == IND_TOK_PUNCT_PATTERN;
}

// Word characters of the phrase splitter: the word scanner's, with the
// wildcards and bracketed sets kept inside words.
bool isSeparator(unsigned char c) {
  if (c == '*' || c == '?') return false;
  return (CharClassTable[c] & (STR_CLASS_SPACE | STR_CLASS_PUNCT)) != 0;
}
bool isSpace(unsigned char c) { return (CharClassTable[c] & STR_CLASS_SPACE) != 0 || c == '\n'; }

// The length of the bracketed set starting at i, or 0 when there is none. "[a-c]x" gives 5; a
// bracket that is not closed gives 0 and counts as an ordinary character.
size_t setAt(const std::string &s, size_t i) {
  if (s[i] != '[' && s[i] != '{') return 0;
  size_t close = s.find(s[i] == '[' ? ']' : '}', i + 1);
  return close == std::string::npos ? 0 : close - i + 1;
}

// One word with its punctuation. Without a word, the punctuation stands in before.
struct Split {
  std::string word, before, after;
  bool hasWord;
};

// Splits text as the word scanner does (each word with the punctuation
// before and after it), keeping wildcards and sets inside words. Text
// without words gives one entry of its punctuation.
std::vector<Split> splitWords(const std::string &s) {
  std::vector<Split> out;
  size_t p = 0, n = s.size();
  bool first = true;
  // A bracket that opens a closed set does not separate, so the set stays inside its word.
  auto sep = [&](size_t i) { return isSeparator(static_cast<unsigned char>(s[i])) && !setAt(s, i); };
  auto space = [&](size_t i) { return isSpace(static_cast<unsigned char>(s[i])); };
  while (true) {
    Split e{"", "", "", true};
    while (p < n && space(p)) p++;
    // Only the first entry gathers leading punctuation across spaces. Later ones start just after
    // the last space of the run before them.
    if (first) {
      for (; p < n && sep(p); p++)
        if (!space(p)) e.before += s[p];
    } else {
      for (; p < n && sep(p) && !space(p); p++) e.before += s[p];
    }
    if (p >= n) {
      // Punctuation that follows a word has already gone to that word, so only a text with no word
      // at all gives a wordless entry.
      if (first && !e.before.empty()) out.push_back({"", e.before, "", false});
      break;
    }
    while (p < n && !sep(p)) {
      size_t set = setAt(s, p);
      if (set) {
        e.word.append(s, p, set);
        p += set;
      } else {
        e.word += s[p++];
      }
    }
    size_t runEnd = p;
    size_t lastSpace = std::string::npos;
    for (; runEnd < n && sep(runEnd); runEnd++)
      if (space(runEnd)) lastSpace = runEnd;
    // Punctuation between two words is divided at the last space: in "one, (two)" the comma goes
    // after "one" and the bracket before "two". At the end of the text all of it goes to the last
    // word.
    size_t stop = (lastSpace != std::string::npos && runEnd < n) ? lastSpace + 1 : runEnd;
    for (; p < stop; p++)
      if (!space(p)) e.after += s[p];
    out.push_back(e);
    first = false;
  }
  return out;
}

// Parses one token list, once. at_ only moves forward and choices are made by looking ahead, so
// nothing is undone. Each rewrite also draws on the node limit, including nodes that end up
// unused.
class Parser {
 public:
  Parser(FallocArena *arena, std::vector<Token> tokens) : arena_(arena), t_(std::move(tokens)) {}

  // Set just before a level error is thrown, so it is read after a failed parse too.
  int flags = 0;

  QueryNode *query() {
    // Tokens left over after a whole expression make the query an error.
    QueryNode *n = expr();
    if (peek() != IND_TOK_END) throw SyntaxError();
    return n;
  }

 private:
  FallocArena *arena_;
  std::vector<Token> t_;
  size_t at_ = 0;
  int depth_ = 0;
  long nodes_ = 0;
  bool brackets_ = false;  // the conditions stand inside "<" ">"

  struct Depth {
    // When this constructor throws, the destructor does not run and depth_ stays one too high;
    // that does not matter, because the throw ends the parse.
    explicit Depth(Parser &p) : p_(p) {
      if (++p_.depth_ > DEPTH_MAX) throw SyntaxError();
    }
    ~Depth() { p_.depth_--; }
    Parser &p_;
  };

  // Past the last token this gives IND_TOK_END, so looking ahead needs no bounds check.
  int peek(size_t k = 0) const { return at_ + k < t_.size() ? t_[at_ + k].code : IND_TOK_END; }
  // Does no check of its own: the caller has to have peeked at a real token.
  const Token &take() { return t_[at_++]; }
  void expect(int code) {
    if (peek() != code) throw SyntaxError();
    at_++;
  }

  //----- nodes

  QueryNode *node(int kind, int level) {
    if (++nodes_ > NODES_MAX) throw SyntaxError();
    // The node must come zeroed: phraseOf counts up from its count, and contain leaves split and
    // name untouched.
    auto *n = static_cast<QueryNode *>(FALLOCalloc(arena_, sizeof(QueryNode), 1));
    if (!n) throw SyntaxError();
    n->kind = kind;
    // Levels are 0 for text, 1 for elements, 2 for conditions and 3 for a number; operators check
    // them to refuse operands of the wrong sort.
    n->level = level;
    return n;
  }
  // Copies into the arena, because the tree outlives the tokens and the split entries.
  char *text(const std::string &s) {
    char *c = static_cast<char *>(FALLOCalloc(arena_, s.size() + 1, 0));
    if (!c) throw SyntaxError();
    memcpy(c, s.c_str(), s.size() + 1);
    return c;
  }
  // No punctuation is stored as null, not as an empty string.
  char *optText(const std::string &s) { return s.empty() ? nullptr : text(s); }
  static std::string lower(const std::string &s) {
    std::string r(s);
    for (char &c : r) c = static_cast<char>(STRlowerMap[static_cast<unsigned char>(c)]);
    return r;
  }
  // A shallow copy: children, name and entries are shared with the original. Change only the
  // copy's own fields.
  QueryNode *copy(const QueryNode *n) {
    QueryNode *c = node(n->kind, n->level);
    *c = *n;
    c->useCount = 0;
    return c;
  }

  //----- phrases

  QueryNode *phraseOf(const std::vector<Split> &entries) {
    // The array always has IND_PHRASE_MAX places, and a full one is refused, so at least one
    // unused entry follows the last.
    if (entries.size() >= IND_PHRASE_MAX) throw SyntaxError();
    QueryNode *p = node(IND_NODE_PHRASE, 0);
    p->entries = static_cast<QueryEntry *>(
        FALLOCalloc(arena_, sizeof(QueryEntry) * IND_PHRASE_MAX, 1));
    if (!p->entries) throw SyntaxError();
    for (const Split &e : entries) {
      QueryEntry &q = p->entries[p->count++];
      q.word = e.hasWord ? text(lower(e.word)) : nullptr;
      q.before = optText(e.before);
      q.after = optText(e.after);
    }
    return p;
  }

  std::vector<Split> termEntries(const Token &t) {
    switch (t.code) {
      // Patterns are kept whole; any other term is split and may give several words.
      case IND_TOK_PATTERN: return {{t.value, "", "", true}};
      case IND_TOK_PUNCT_PATTERN: return {{"", t.value, "", false}};
      default: return splitWords(t.value);
    }
  }

  // The reverse of phraseOf, so that a finished phrase can be opened again and more terms added.
  static std::vector<Split> entriesOf(const QueryNode *p) {
    std::vector<Split> v;
    for (int i = 0; i < p->count; i++) {
      const QueryEntry &e = p->entries[i];
      v.push_back({e.word ? e.word : "", e.before ? e.before : "", e.after ? e.after : "",
                   e.word != nullptr});
    }
    return v;
  }

  // Merges the term t into the phrase's entries.
  static void mergeTerm(std::vector<Split> &into, std::vector<Split> add) {
    if (add.empty()) return;
    size_t from = 0;
    // A trailing entry without a word takes the next word in: an opening bracket followed by "two"
    // becomes one entry.
    if (!into.empty() && !into.back().hasWord) {
      Split &last = into.back();
      last.before += add[0].before;
      if (add[0].hasWord) {
        last.word = add[0].word;
        last.hasWord = true;
        last.after = add[0].after;
      }
      from = 1;
    } else if (!into.empty() && !add[0].hasWord) {
      // Punctuation alone goes after the word before it, so "one" and then a comma stay one entry.
      into.back().after += add[0].before;
      from = 1;
    }
    for (size_t i = from; i < add.size(); i++) into.push_back(add[i]);
  }

  // terms: term | phrase term, starting from the entries so far.
  QueryNode *terms(std::vector<Split> entries) {
    while (isTerm(peek())) {
      mergeTerm(entries, termEntries(take()));
      if (entries.size() >= IND_PHRASE_MAX) throw SyntaxError();
    }
    return phraseOf(entries);
  }

  // phrase: terms | "(" terms ")", followed by further terms.
  QueryNode *phrase() {
    if (peek() == IND_TOK_OPEN) {
      at_++;
      if (!isTerm(peek())) throw SyntaxError();
      QueryNode *inner = terms({});
      expect(IND_TOK_CLOSE);
      // Terms after the closing bracket continue the same phrase, so (a b) c is the phrase a b c.
      return terms(entriesOf(inner));
    }
    if (!isTerm(peek())) throw SyntaxError();
    return terms({});
  }

  //----- elements and conditions

  // name: term | "(" term ")" | WORD { PUNCT WORD }, lower-cased.
  std::string name() {
    // The bracketed form takes exactly one term, so a word that would otherwise be an operator's
    // neighbour can be set apart.
    if (peek() == IND_TOK_OPEN) {
      at_++;
      if (!isTerm(peek())) throw SyntaxError();
      std::string n = take().value;
      expect(IND_TOK_CLOSE);
      return lower(n);
    }
    if (!isTerm(peek())) throw SyntaxError();
    const Token &first = take();
    std::string n = first.value;
    if (first.code == IND_TOK_WORD) {
      // Looks at both tokens before taking either, so punctuation without a word after it is left
      // for the caller.
      while (peek() == IND_TOK_PUNCT && peek(1) == IND_TOK_WORD) {
        n += take().value;
        n += take().value;
      }
    }
    return lower(n);
  }

  // value: term | "(" term ")", as written.
  QueryNode *value() {
    std::string v;
    if (peek() == IND_TOK_OPEN) {
      at_++;
      if (!isTerm(peek())) throw SyntaxError();
      v = take().value;
      expect(IND_TOK_CLOSE);
    } else {
      if (!isTerm(peek())) throw SyntaxError();
      v = take().value;
    }
    // The text is neither lower-cased nor split: it is one entry, in an array of just one, unlike
    // the arrays of phraseOf.
    QueryNode *p = node(IND_NODE_PHRASE, 0);
    p->entries = static_cast<QueryEntry *>(FALLOCalloc(arena_, sizeof(QueryEntry), 1));
    if (!p->entries) throw SyntaxError();
    p->count = 1;
    p->entries[0].word = text(v);
    return p;
  }

  // Whether a test starts here: a name followed by an operator.
  bool testAhead() const {
    // Takes no token. It steps over a name exactly as name() reads it, so the two must change
    // together.
    size_t k = 0;
    if (peek(k) == IND_TOK_OPEN) {
      if (!isTerm(peek(k + 1)) || peek(k + 2) != IND_TOK_CLOSE) return false;
      k += 3;
    } else if (peek(k) == IND_TOK_WORD) {
      k++;
      while (peek(k) == IND_TOK_PUNCT && peek(k + 1) == IND_TOK_WORD) k += 2;
    } else if (isTerm(peek(k))) {
      k++;
    } else {
      return false;
    }
    int op = peek(k);
    // One NOT may stand between the name and the operator.
    if (op == IND_TOK_NOT) op = peek(k + 1);
    // Inside the brackets of an element ">" closes it.
    return op == IND_TOK_EQUALS || op == IND_TOK_LESS || (op == IND_TOK_GREATER && !brackets_) ||
           op == IND_TOK_NULL;
  }

  // test: name [NOT] (= | < | > | < = | > =) value | name [NOT] NULL.
  QueryNode *test() {
    QueryNode *t = node(IND_NODE_TEST, 2);
    t->name = text(name());
    if (peek() == IND_TOK_NOT) {
      at_++;
      t->negated = 1;
    }
    int op = take_op();
    t->op = op;
    if (op != IND_TEST_NULL) {
      t->left = value();
      t->left->useCount = 1;
    }
    return t;
  }

  // "<=" and ">=" arrive as two tokens. Inside an element's brackets ">" does not get here,
  // because testAhead refuses it.
  int take_op() {
    switch (peek()) {
      case IND_TOK_EQUALS: at_++; return IND_TEST_EQ;
      case IND_TOK_NULL: at_++; return IND_TEST_NULL;
      case IND_TOK_LESS:
        at_++;
        if (peek() == IND_TOK_EQUALS) {
          at_++;
          return IND_TEST_LE;
        }
        return IND_TEST_LT;
      case IND_TOK_GREATER:
        at_++;
        if (peek() == IND_TOK_EQUALS) {
          at_++;
          return IND_TEST_GE;
        }
        return IND_TEST_GT;
      default: throw SyntaxError();
    }
  }

  QueryNode *conditionBool(QueryNode *a, int op, QueryNode *b) {
    QueryNode *n = node(IND_NODE_BOOL, 2);
    n->left = a;
    n->op = op;
    n->right = b;
    return n;
  }

  // conditions: "(" conditions ")" | test | conditions OR test |
  // conditions AND test | conditions test | nothing. Null for nothing.
  QueryNode *conditions() {
    // Reads from left to right with OR and AND equal: a=1 OR b=2 AND c=3 is (a=1 OR b=2) AND c=3.
    // Two tests side by side are joined by AND. A bracketed group can stand only at the start.
    Depth d(*this);
    QueryNode *c = nullptr;
    // A bracket may also open a name, as in (a) = 1, so that case is ruled out first.
    if (peek() == IND_TOK_OPEN && !testAhead()) {
      at_++;
      c = conditions();
      expect(IND_TOK_CLOSE);
      // Empty brackets are an error, though an empty condition list elsewhere is not.
      if (!c) throw SyntaxError();
    } else if (testAhead()) {
      c = test();
    } else {
      return nullptr;
    }
    while (true) {
      if (peek() == IND_TOK_OR || peek() == IND_TOK_AND) {
        int op = take().code == IND_TOK_OR ? IND_OR : IND_AND;
        if (!testAhead()) throw SyntaxError();
        c = conditionBool(c, op, test());
      } else if (testAhead()) {
        c = conditionBool(c, IND_AND, test());
      } else {
        return c;
      }
    }
  }

  // element: "<" name [conditions] ">" | "<" conditions ">".
  QueryNode *element() {
    expect(IND_TOK_LESS);
    QueryNode *e = node(IND_NODE_ELEMENT, 1);
    // Set before testAhead is asked, as its answer for ">" depends on it.
    brackets_ = true;
    // Tells a name in brackets from conditions in brackets: only the name is a single term closed
    // at once.
    bool bracketedName = peek() == IND_TOK_OPEN && isTerm(peek(1)) && peek(2) == IND_TOK_CLOSE;
    if (testAhead() || peek() == IND_TOK_GREATER || (peek() == IND_TOK_OPEN && !bracketedName)) {
      // An element without a name gets "*" and keeps only its conditions.
      e->name = text("*");
    } else {
      e->name = text(name());
    }
    brackets_ = true;
    e->left = conditions();
    // Cleared before the closing ">", so that in conditions after WITH the sign is a comparison
    // again.
    brackets_ = false;
    expect(IND_TOK_GREATER);
    return normalise(e);
  }

  //----- expressions

  bool operatorAhead() const {
    // NOT may come before any of these operators, but DIRECTLY only before CONT and IN.
    size_t k = 0;
    if (peek(k) == IND_TOK_NOT) k++;
    if (peek(k) == IND_TOK_WITHIN) return true;
    if (peek(k) == IND_TOK_DIRECTLY) k++;
    return peek(k) == IND_TOK_CONT || peek(k) == IND_TOK_IN;
  }

  QueryNode *expr() {
    Depth d(*this);
    QueryNode *left = orExpr(nullptr);
    while (operatorAhead()) {
      int negated = 0, direct = 0;
      if (peek() == IND_TOK_NOT) {
        at_++;
        negated = 1;
      }
      if (peek() == IND_TOK_WITHIN) {
        QueryNode *n = within(left, negated);
        if (peek() == IND_TOK_END || peek() == IND_TOK_CLOSE) return n;
        // The finished clause is passed down in place of a primary, so OR, AND and WITH can still
        // take it as their left operand.
        left = orExpr(n);  // a primary: the operators that follow take it
        continue;
      }
      if (peek() == IND_TOK_DIRECTLY) {
        at_++;
        direct = 1;
      }
      bool cont = take().code == IND_TOK_CONT;
      // The right side is everything that follows, so a IN b IN c means a IN (b IN c).
      QueryNode *right = expr();
      return containment(left, negated, cont ? (direct ? IND_DIRECT_CONT : IND_CONT)
                                             : (direct ? IND_DIRECT_IN : IND_IN),
                         right);
    }
    return left;
  }

  QueryNode *within(QueryNode *left, int negated) {
    expect(IND_TOK_WITHIN);
    if (peek() != IND_TOK_WORD) throw SyntaxError();
    QueryNode *number = node(IND_NODE_NUMBER, 3);
    number->number = static_cast<int16_t>(atoi(take().value.c_str()));
    expect(IND_TOK_WORDS);
    int relation;
    switch (peek()) {
      case IND_TOK_OF: relation = IND_EITHER; break;
      case IND_TOK_BEFORE: relation = IND_BEFORE; break;
      case IND_TOK_AFTER: relation = IND_AFTER; break;
      default: throw SyntaxError();
    }
    at_++;
    // The right side takes in OR and AND, so in a WITHIN 3 WORDS OF b OR c it is b OR c. Neither
    // side may be of element level.
    QueryNode *right = orExpr(nullptr);
    if (left->level != 0 || right->level != 0) throw SyntaxError();
    QueryNode *n = node(IND_NODE_NEAR, 0);
    n->left = left;
    n->right = right;
    n->negated = negated;
    n->distance = number->number;
    n->op = relation;
    return n;
  }

  QueryNode *boolean(QueryNode *a, int op, QueryNode *b) {
    // Text and elements cannot be mixed in one OR or AND.
    if (a->level != b->level) throw SyntaxError();
    // The AND of two elements gets its own operator, which keeps it out of the IN rule that
    // normalise applies to a plain AND.
    if (op == IND_AND && a->level == 1) op = IND_ELEMENT_AND;
    QueryNode *n = node(IND_NODE_BOOL, a->level);
    n->left = a;
    n->op = op;
    n->right = b;
    return n;
  }

  // or-expr over and-expr over with-expr; first, when given, is the
  // primary already parsed.
  QueryNode *orExpr(QueryNode *first) {
    // Chains lean to the left: a OR b OR c is (a OR b) OR c. The loop adds a tree level per
    // operator without using up parser depth, which is why countUses measures the tree afterwards.
    QueryNode *n = andExpr(first);
    while (peek() == IND_TOK_OR) {
      at_++;
      n = boolean(n, IND_OR, andExpr(nullptr));
    }
    return n;
  }

  QueryNode *andExpr(QueryNode *first) {
    QueryNode *n = withExpr(first);
    while (peek() == IND_TOK_AND) {
      at_++;
      n = boolean(n, IND_AND, withExpr(nullptr));
    }
    return n;
  }

  QueryNode *withExpr(QueryNode *first) {
    QueryNode *p = first ? first : primary();
    if (peek() != IND_TOK_WITH) return p;
    at_++;
    // Only an element has a place for conditions.
    if (p->kind != IND_NODE_ELEMENT || p->split) throw SyntaxError();
    QueryNode *c = conditions();
    if (!c) throw SyntaxError();
    QueryNode *e = copy(p);
    // Conditions after WITH are added to those in the brackets: <p a=1> WITH b=2 equals <p a=1
    // b=2>.
    e->left = e->left ? conditionBool(e->left, IND_AND, c) : c;
    return normalise(e);
  }

  QueryNode *primary() {
    Depth d(*this);
    switch (peek()) {
      case IND_TOK_OPEN: {
        at_++;
        QueryNode *n = expr();
        expect(IND_TOK_CLOSE);
        // "(" terms ")" followed by terms is one phrase.
        if (n->kind == IND_NODE_PHRASE && !n->negated && isTerm(peek())) return terms(entriesOf(n));
        return n;
      }
      case IND_TOK_NOT: {
        at_++;
        // NOT as a prefix applies to a phrase only. The phrase node is new, so marking it changes
        // no other operand.
        QueryNode *p = phrase();
        p->negated = 1;
        return p;
      }
      case IND_TOK_LESS: return element();
      default:
        if (isTerm(peek())) return phrase();
        throw SyntaxError();
    }
  }

  QueryNode *containment(QueryNode *left, int negated, int op, QueryNode *right) {
    // CONT needs elements on its left and IN needs them on its right. The flag tells the caller of
    // INDparse which rule was broken.
    if ((op == IND_CONT || op == IND_DIRECT_CONT) && left->level != 1) {
      flags |= IND_CONT_LEVEL;
      throw SyntaxError();
    }
    if ((op == IND_IN || op == IND_DIRECT_IN) && right->level != 1) {
      flags |= IND_IN_LEVEL;
      throw SyntaxError();
    }
    return normalise(contain(left, negated, op, right));
  }

  QueryNode *contain(QueryNode *left, int negated, int op, QueryNode *right) {
    // CONT gives back elements, whereas IN gives back the kind of thing on its left.
    QueryNode *n = node(IND_NODE_CONTAIN, (op == IND_CONT || op == IND_DIRECT_CONT) ? 1 : left->level);
    n->left = left;
    n->negated = negated;
    n->op = op;
    n->right = right;
    return n;
  }

  //----- normalisation

  static bool isAnd(const QueryNode *n) {
    // Both ANDs count here, so the CONT rules below treat text and elements alike.
    return n->kind == IND_NODE_BOOL && (n->op == IND_AND || n->op == IND_ELEMENT_AND);
  }
  static bool isOr(const QueryNode *n) { return n->kind == IND_NODE_BOOL && n->op == IND_OR; }

 public:
  // Rewrites a new node until no rule applies; the operands are normal.
  QueryNode *normalise(QueryNode *n) {
    Depth d(*this);
    if (n->kind == IND_NODE_ELEMENT) {
      QueryNode *c = n->left;
      if (!c || c->kind != IND_NODE_BOOL) return n;
      // Splits an element with joined conditions into one element per condition: <p a=1 OR b=2>
      // becomes <p a=1> OR <p b=2>, and an AND becomes an IND_ELEMENT_AND. The halves share the
      // name, and normalising them splits conditions nested further down.
      QueryNode *a = copy(n), *b = copy(n);
      a->left = c->left;
      b->left = c->right;
      a->split = b->split = 1;
      QueryNode *r = node(IND_NODE_BOOL, 1);
      r->left = normalise(a);
      r->right = normalise(b);
      r->op = c->op == IND_OR ? IND_OR : IND_ELEMENT_AND;
      // Marks the result as one element written in parts; the IN and CONT rules do not take such a
      // right operand apart.
      r->split = 1;
      return r;
    }
    if (n->kind != IND_NODE_CONTAIN) return n;
    QueryNode *x = n->left, *y = n->right;
    if (n->op == IND_IN) {
      if (y->split) return n;
      // (a OR b) IN y becomes (a IN y) OR (b IN y). Both halves point to the same y, which makes
      // the tree a graph with shared nodes.
      if (isOr(x)) {
        QueryNode *r = node(IND_NODE_BOOL, x->level);
        r->left = normalise(contain(x->left, n->negated, IND_IN, y));
        r->op = IND_OR;
        r->right = normalise(contain(x->right, n->negated, IND_IN, y));
        return r;
      }
      if (x->kind == IND_NODE_BOOL && x->op == IND_AND) {
        QueryNode *r = node(IND_NODE_BOOL, x->level);
        // (a AND b) NOT IN y becomes (a NOT IN y) AND (b NOT IN y).
        if (n->negated) {
          r->left = normalise(contain(x->left, 1, IND_IN, y));
          r->op = IND_AND;
          r->right = normalise(contain(x->right, 1, IND_IN, y));
        } else {
          // z is the y that contain both a and b. The result is (a IN z) OR (b IN z): the hits of
          // either, but only inside those y. z is shared by both halves.
          QueryNode *z = normalise(contain(y, 0, IND_CONT, x));
          r->left = normalise(contain(x->left, 0, IND_IN, z));
          r->op = IND_OR;
          r->right = normalise(contain(x->right, 0, IND_IN, z));
        }
        return r;
      }
      return n;
    }
    // The DIRECTLY forms are left as written.
    if (n->op != IND_CONT || y->split) return n;
    if (y->kind == IND_NODE_PHRASE && y->negated && !n->negated) {
      // x CONT NOT p becomes x NOT CONT p. The mark is cleared on a copy, since the phrase itself
      // may belong to other nodes.
      QueryNode *p = copy(y);
      p->negated = 0;
      return normalise(contain(x, 1, IND_CONT, p));
    }
    // x CONT (a AND b) becomes (x CONT a) CONT b: each step narrows the elements of the one
    // before.
    if (!n->negated && isAnd(y))
      return normalise(contain(normalise(contain(x, 0, IND_CONT, y->left)), 0, IND_CONT, y->right));
    // x NOT CONT (a OR b) becomes (x NOT CONT a) NOT CONT b, since neither may be present.
    if (n->negated && isOr(y))
      return normalise(contain(normalise(contain(x, 1, IND_CONT, y->left)), 1, IND_CONT, y->right));
    // x CONT (a OR b) becomes an OR of two CONTs. With NOT, an AND is handled the same way,
    // because lacking either a or b is enough. x is used by both halves.
    if (isOr(y) || (n->negated && isAnd(y))) {
      QueryNode *r = node(IND_NODE_BOOL, 1);
      r->left = normalise(contain(x, n->negated, IND_CONT, y->left));
      r->op = IND_OR;
      r->right = normalise(contain(x, n->negated, IND_CONT, y->right));
      return r;
    }
    return n;
  }
};

// Sets every node's use count to the number of its parents; false when the
// tree is deeper than DEPTH_MAX (a long chain of ORs or ANDs builds one
// level per operator, and the evaluator descends it recursively).
bool countUses(QueryNode *root) {
  // An explicit stack, so that a very deep tree is measured without deep recursion.
  std::vector<std::pair<QueryNode *, int>> stack{{root, 1}};
  std::vector<QueryNode *> all;
  std::unordered_set<QueryNode *> seen{root};
  while (!stack.empty()) {
    auto [n, depth] = stack.back();
    stack.pop_back();
    if (depth > DEPTH_MAX) return false;
    all.push_back(n);
    // All counts are cleared in this first walk and added up in a second one; doing both at once
    // could clear a count already raised for a shared node.
    n->useCount = 0;
    for (QueryNode *c : {n->left, n->right})
      if (c && seen.insert(c).second) stack.push_back({c, depth + 1});
  }
  for (QueryNode *n : all)
    for (QueryNode *c : {n->left, n->right})
      if (c) c->useCount++;
  return true;
}

}  // namespace

// Returns the tree, or null for a syntax error, a missing text or arena, or a tree too deep. The
// tree lies in the arena fetched here, so it is valid only as long as that arena keeps it.
QueryNode *INDparse(const char *, const char *text, int *flags, int *elementLevel) {
  if (flags) *flags = 0;
  if (elementLevel) *elementLevel = 0;
  FallocArena *arena = _INDparserArena(1);
  if (!arena || !text) return nullptr;
  std::vector<Token> tokens;
  // The whole text is scanned first, because the parser looks several tokens ahead.
  INDscan(text, collect, &tokens);
  Parser parser(arena, std::move(tokens));
  QueryNode *root = nullptr;
  try {
    root = parser.query();
  } catch (const SyntaxError &) {
    root = nullptr;
  }
  // Handed over before the null return, since the flags matter most when the parse has failed.
  if (flags) *flags = parser.flags;
  if (!root || !countUses(root)) return nullptr;
  if (elementLevel) *elementLevel = root->level == 1;
  return root;
}
