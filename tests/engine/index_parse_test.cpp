// The query language: keywords, scanner, grammar, tree and normalisation.
#include <functional>
#include <map>
#include <set>

#include "indexP.h"
#include "indexkit.h"

namespace {

// A compact picture of a tree: phrases as their entries ("before^word^after",
// "_" for no word, "!" for a negated phrase), elements in angle brackets with
// their condition in square brackets, operators between parentheses.
std::string show(const QueryNode *n) {
  // A failed parse shows as the text "null", so a comparison against an expected tree reports a
  // mismatch instead of following a null pointer.
  if (!n) return "null";
  switch (n->kind) {
    case IND_NODE_ELEMENT:
      // An element keeps its condition in left, so a missing left means no condition and the
      // brackets are dropped: <p id=x7> prints as "<p [id=x7]>", <title> as "<title>".
      return std::string("<") + n->name + (n->left ? " [" + show(n->left) + "]" : "") + ">";
    case IND_NODE_TEST: {
      // The operators are looked up by value here, and at() throws for one that is not listed. A
      // new comparison operator needs an entry, or a branch ahead of the lookup like the one for
      // the null test.
      static const std::map<int, std::string> ops{{IND_TEST_EQ, "="}, {IND_TEST_LT, "<"},
                                                 {IND_TEST_GT, ">"}, {IND_TEST_LE, "<="},
                                                 {IND_TEST_GE, ">="}};
      std::string s = n->name;
      // The null test must be settled before the last line of this case: it has no entry in ops,
      // and it is printed without touching left, where the other tests keep their operand.
      if (n->op == IND_TEST_NULL) return s + (n->negated ? " !null" : " null");
      // The compared value is the word of the first entry of a phrase node under left. A quoted
      // value stays in one entry, so a="two words" prints as "a=two words".
      return s + (n->negated ? "!" : "") + ops.at(n->op) + n->left->entries[0].word;
    }
    case IND_NODE_CONTAIN: {
      // Indexed directly by op, so the order of these strings must match the numeric values of the
      // containment operators. Renumbering those constants would print the wrong operator without
      // any error.
      static const char *ops[] = {"cont", "dcont", "in", "din"};
      return "(" + show(n->left) + (n->negated ? " !" : " ") + ops[n->op] + " " + show(n->right) +
             ")";
    }
    case IND_NODE_NEAR: {
      // Also indexed by op, so the order must follow the values of the direction constants. The
      // distance is printed in front: "within 3 words before" becomes "within3before".
      static const char *rel[] = {"before", "after", "of"};
      return "(" + show(n->left) + (n->negated ? " !" : " ") + "within" +
             std::to_string(n->distance) + rel[n->op] + " " + show(n->right) + ")";
    }
    case IND_NODE_PHRASE: {
      std::string s;
      for (int i = 0; i < n->count; i++) {
        const QueryEntry &e = n->entries[i];
        if (i) s += " ";
        if (e.before) s += std::string(e.before) + "^";
        // An entry can hold punctuation without a word. The query ,* gives one entry with before
        // set and word null, shown as ",*^_", whereas ", cat" attaches the comma to the word and
        // gives ",^cat".
        s += e.word ? e.word : "_";
        if (e.after) s += std::string("^") + e.after;
      }
      // The exclamation mark stands outside the quotes because negation belongs to the phrase as a
      // whole: not (cat dog) prints as !"cat dog".
      return (n->negated ? "!\"" : "\"") + s + "\"";
    }
    case IND_NODE_NUMBER: return std::to_string(n->number);
    case IND_NODE_BOOL: {
      // IND_ELEMENT_AND gets its own name so that the expected trees can tell an AND of elements
      // from an AND of words; normalisation treats the two differently below IN.
      static const std::map<int, std::string> ops{{IND_AND, "and"}, {IND_OR, "or"},
                                                 {IND_ELEMENT_AND, "eand"}};
      return "(" + show(n->left) + " " + ops.at(n->op) + " " + show(n->right) + ")";
    }
  }
  // Reached only for a kind the switch has no case for. The question mark then turns up in the
  // mismatch message of the failing case.
  return "?";
}

struct TreeCase {
  const char *query;
  const char *tree;
  // The level INDparse should report: 1 when the query yields elements, 0 when it yields words.
  // For containment it follows the left operand, so <title> cont cat is 1 and cat in <title> is 0.
  int elementLevel;
};

// Each query is compared with the tree after normalisation, so an operator may stand elsewhere
// than it was typed. In (a and b) in <p> both words must be in the same <p>; the rewrite therefore
// first builds Z, a <p> that contains a and b, and then asks for a in Z or b in Z. Pushing IN
// separately onto a and b would lose that tie.
TEST(IndexParse, TreesOfTheWholeGrammar) {
  // The rows also fix precedence and grouping: AND binds tighter than OR, OR groups to the left,
  // containment groups to the right, and chained proximity groups to the left. A changed tree in
  // one row can therefore mean a changed grammar rule and not just a changed rewrite.
  const TreeCase cases[] = {
      // phrases and terms
      {"cat", "\"cat\"", 0},
      {"cat dog", "\"cat dog\"", 0},
      {"(cat dog)", "\"cat dog\"", 0},
      {"(cat dog) mouse", "\"cat dog mouse\"", 0},
      {"Cat DOG", "\"cat dog\"", 0},
      {"\"is, not\"", "\"is^, not\"", 0},
      {"'The cat'", "\"the cat\"", 0},
      {"cat ,", "\"cat^,\"", 0},
      {", cat", "\",^cat\"", 0},
      {", . cat", "\",.^cat\"", 0},
      {"cat*", "\"cat*\"", 0},
      {"C?t", "\"c?t\"", 0},
      {"c[ao]t", "\"c[ao]t\"", 0},
      {"{cat,dog}s", "\"{cat,dog}s\"", 0},
      {"\"cat* d?g\"", "\"cat* d?g\"", 0},
      {"\"x c[ao]t\"", "\"x c[ao]t\"", 0},
      {"\"c*t\"", "\"c*t\"", 0},
      {"a * c", "\"a * c\"", 0},
      {",*", "\",*^_\"", 0},
      {"\"-?\"", "\"-?^_\"", 0},
      {"$", "\"$^_\"", 0},
      {"cat\ndog", "\"cat dog\"", 0},
      {"cat; dog_|", "\"cat dog\"", 0},
      // booleans
      {"cat and dog", "(\"cat\" and \"dog\")", 0},
      {"cat AND dog", "(\"cat\" and \"dog\")", 0},
      {"cat or dog and bird", "(\"cat\" or (\"dog\" and \"bird\"))", 0},
      {"(cat or dog) and bird", "((\"cat\" or \"dog\") and \"bird\")", 0},
      {"a or b or c", "((\"a\" or \"b\") or \"c\")", 0},
      {"cat and not dog", "(\"cat\" and !\"dog\")", 0},
      {"not cat", "!\"cat\"", 0},
      {"not (cat dog)", "!\"cat dog\"", 0},
      {"<a> and <b>", "(<a> eand <b>)", 1},
      {"<a> or <b>", "(<a> or <b>)", 1},
      // elements and conditions
      {"<title>", "<title>", 1},
      {"<TITLE>", "<title>", 1},
      {"<sect,title>", "<sect,title>", 1},
      {"<>", "<*>", 1},
      {"<p id=x7>", "<p [id=x7]>", 1},
      {"<p (id=x7)>", "<p [id=x7]>", 1},
      {"<p (id)=(X7)>", "<p [id=X7]>", 1},
      {"<p ID=X7>", "<p [id=X7]>", 1},
      {"<id=x7>", "<* [id=x7]>", 1},
      {"<p x-ref=1>", "<p [x-ref=1]>", 1},
      {"<p x-ref not = 1>", "<p [x-ref!=1]>", 1},
      {"<p a=\"two words\">", "<p [a=two words]>", 1},
      {"<p a null>", "<p [a null]>", 1},
      {"<p a not null>", "<p [a !null]>", 1},
      {"<p name<m>", "<p [name<m]>", 1},
      {"<p a<=3>", "<p [a<=3]>", 1},
      {"<p> with size > 10", "<p [size>10]>", 1},
      {"<p> with a >= 3", "<p [a>=3]>", 1},
      {"<p a=1 b=2>", "(<p [a=1]> eand <p [b=2]>)", 1},
      {"<p a=1 and b=2>", "(<p [a=1]> eand <p [b=2]>)", 1},
      {"<p a=1 or b=2>", "(<p [a=1]> or <p [b=2]>)", 1},
      {"<p (a=1 b=2) or c=3>", "((<p [a=1]> eand <p [b=2]>) or <p [c=3]>)", 1},
      {"<p a=1> with b=2", "(<p [a=1]> eand <p [b=2]>)", 1},
      // containment
      {"<title> cont cat", "(<title> cont \"cat\")", 1},
      {"<title> containing cat", "(<title> cont \"cat\")", 1},
      {"<title> not cont cat", "(<title> !cont \"cat\")", 1},
      {"<p> directly cont <b>", "(<p> dcont <b>)", 1},
      {"<p> not directly cont <b>", "(<p> !dcont <b>)", 1},
      {"cat in <title>", "(\"cat\" in <title>)", 0},
      {"cat inside <title>", "(\"cat\" in <title>)", 0},
      {"cat not in <title>", "(\"cat\" !in <title>)", 0},
      {"cat directly in <p>", "(\"cat\" din <p>)", 0},
      {"cat not directly in <p>", "(\"cat\" !din <p>)", 0},
      {"<b> in <p>", "(<b> in <p>)", 1},
      {"<a> cont <b> cont c", "(<a> cont (<b> cont \"c\"))", 1},
      {"cat in <p> in <sect>", "(\"cat\" in (<p> in <sect>))", 0},
      {"cat and dog in <p>", "((\"cat\" in ((<p> cont \"cat\") cont \"dog\")) or "
                             "(\"dog\" in ((<p> cont \"cat\") cont \"dog\")))", 0},
      // proximity
      {"cat within 5 words of dog", "(\"cat\" within5of \"dog\")", 0},
      {"cat within 3 words before dog", "(\"cat\" within3before \"dog\")", 0},
      {"cat within 3 words after dog", "(\"cat\" within3after \"dog\")", 0},
      {"cat not within 3 words of dog", "(\"cat\" !within3of \"dog\")", 0},
      {"a or b within 2 words of c and d", "((\"a\" or \"b\") within2of (\"c\" and \"d\"))", 0},
      {"a within 2 words of b in <p>", "((\"a\" within2of \"b\") in <p>)", 0},
      {"a within 2 words of b within 3 words of c",
       "((\"a\" within2of \"b\") within3of \"c\")", 0},
      {"(a within 2 words of b) and c", "((\"a\" within2of \"b\") and \"c\")", 0},
      {"<p> cont a within 2 words of b", "(<p> cont (\"a\" within2of \"b\"))", 1},
      // normalisation
      {"<p> cont not dog", "(<p> !cont \"dog\")", 1},
      {"<s> cont (a and b)", "((<s> cont \"a\") cont \"b\")", 1},
      {"<s> not cont (a or b)", "((<s> !cont \"a\") !cont \"b\")", 1},
      {"<s> cont (a or b)", "((<s> cont \"a\") or (<s> cont \"b\"))", 1},
      {"<s> not cont (a and b)", "((<s> !cont \"a\") or (<s> !cont \"b\"))", 1},
      {"<s> cont (a or b or c)",
       "(((<s> cont \"a\") or (<s> cont \"b\")) or (<s> cont \"c\"))", 1},
      {"<s> cont ((a or b) and c)",
       "(((<s> cont \"a\") or (<s> cont \"b\")) cont \"c\")", 1},
      {"(a or b) in <p>", "((\"a\" in <p>) or (\"b\" in <p>))", 0},
      {"(a or b) not in <p>", "((\"a\" !in <p>) or (\"b\" !in <p>))", 0},
      {"(a and b) not in <p>", "((\"a\" !in <p>) and (\"b\" !in <p>))", 0},
      {"(a and b) in <p>",
       "((\"a\" in ((<p> cont \"a\") cont \"b\")) or (\"b\" in ((<p> cont \"a\") cont \"b\")))", 0},
      {"(<a> and <b>) in <p>", "((<a> eand <b>) in <p>)", 1},
      {"<s> cont <p a=1 b=2>", "(<s> cont (<p [a=1]> eand <p [b=2]>))", 1},
      {"<s> cont <p a=1 or b=2>", "(<s> cont (<p [a=1]> or <p [b=2]>))", 1},
      {"cat in <p a=1 or b=2>", "(\"cat\" in (<p [a=1]> or <p [b=2]>))", 0},
      {"<s> directly cont (a or b)", "(<s> dcont (\"a\" or \"b\"))", 1},
      {"(a or b) directly in <p>", "((\"a\" or \"b\") din <p>)", 0},
      {"<s> cont (<a> and <b>)", "((<s> cont <a>) cont <b>)", 1},
  };
  for (const TreeCase &c : cases) {
    // Both start at -1, a value no row expects, so the checks below fail if INDparse leaves either
    // of them unwritten on success.
    int flags = -1, level = -1;
    QueryNode *root = INDparse(nullptr, c.query, &flags, &level);
    EXPECT_EQ(show(root), c.tree) << c.query;
    EXPECT_EQ(flags, 0) << c.query;
    EXPECT_EQ(level, c.elementLevel) << c.query;
  }
}

struct ErrorCase {
  const char *query;
  // Zero for a plain syntax error. A level flag is expected when the query is well formed but an
  // operand is of the wrong level, such as a word asked to contain an element.
  int flags;
};

// Besides broken syntax, the rows cover mixed levels. Only CONT and IN report those through a
// flag: cat cont <title> sets IND_CONT_LEVEL, while cat and <p> or <p> within 5 words of dog fail
// with flags 0. An empty query also fails with flags 0, so a caller cannot tell it from a syntax
// error by the flags.
TEST(IndexParse, SyntaxAndLevelErrors) {
  const ErrorCase cases[] = {
      {"", 0},
      {"   \n ", 0},
      {"cat ... dog", 0},
      {"...", 0},
      {"cat cont <title>", IND_CONT_LEVEL},
      {"cat not directly cont <title>", IND_CONT_LEVEL},
      {"<title> in cat", IND_IN_LEVEL},
      {"<title> cont (cat in dog)", IND_IN_LEVEL},
      {"<p> within 5 words of dog", 0},
      {"cat within 5 words of <p>", 0},
      {"cat within 5 of dog", 0},
      {"cat within 5 words dog", 0},
      {"cat within words of dog", 0},
      {"cat and <p>", 0},
      {"<p> or cat", 0},
      {"(cat", 0},
      {"cat)", 0},
      {"()", 0},
      {"<p", 0},
      {"<p a=>", 0},
      {"<p a not>", 0},
      {"<p> with", 0},
      {"cat with a=1", 0},
      {"not <p>", 0},
      {"not not cat", 0},
      {"cat not dog", 0},
      {"and cat", 0},
      {"cat or", 0},
      {"<p a=1 or>", 0},
      {"= cat", 0},
  };
  for (const ErrorCase &c : cases) {
    // Starting from -1 shows that a failed parse also writes both results: the flags of the row,
    // and level 0.
    int flags = -1, level = -1;
    EXPECT_EQ(INDparse(nullptr, c.query, &flags, &level), nullptr) << c.query;
    EXPECT_EQ(flags, c.flags) << c.query;
    EXPECT_EQ(level, 0) << c.query;
  }
  // A null query is an ordinary failure, and both result pointers may be null when the caller does
  // not want them.
  EXPECT_EQ(INDparse(nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST(IndexParse, PhraseLimitIsNineteenEntries) {
  // "A phrase whose entries would reach 20 is a syntax error": nineteen
  // entries parse, the twentieth fails, whether typed, quoted or merged.
  auto words = [](int n, const char *sep) {
    std::string s;
    // Numbered words joined by sep: words(3, ", ") gives "w0, w1, w2". The std::string around "w"
    // is needed because two plain character pointers cannot be added.
    for (int i = 0; i < n; i++) s += (i ? sep : "") + std::string("w") + std::to_string(i);
    return s;
  };
  // With ", " each comma is attached to the word before it, so the count of entries, and with it
  // the limit, is the same as for plain spaces.
  for (const char *sep : {" ", ", "}) {
    QueryNode *ok = INDparse(nullptr, words(19, sep).c_str(), nullptr, nullptr);
    ASSERT_NE(ok, nullptr) << sep;
    EXPECT_EQ(ok->count, 19);
    EXPECT_EQ(INDparse(nullptr, words(20, sep).c_str(), nullptr, nullptr), nullptr) << sep;
    EXPECT_EQ(INDparse(nullptr, ("\"" + words(19, sep) + "\"").c_str(), nullptr, nullptr)->count, 19);
    EXPECT_EQ(INDparse(nullptr, ("\"" + words(20, sep) + "\"").c_str(), nullptr, nullptr), nullptr);
  }
  // Ten words in parentheses and ten after them are each within the limit, but they merge into one
  // phrase of 20 entries. The limit must therefore hold for the merged phrase too, not only for
  // each part as it is read.
  EXPECT_EQ(INDparse(nullptr, ("(" + words(10, " ") + ") " + words(10, " ")).c_str(), nullptr,
                     nullptr),
            nullptr);
  // Punctuation merged into an entry does not count as one.
  QueryNode *p = INDparse(nullptr, (words(19, " ") + " , .").c_str(), nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  // Index 18 is the nineteenth and last entry. The comma and the full stop are joined there
  // without the space that was typed between them.
  EXPECT_STREQ(p->entries[18].after, ",.");
}

// Depth can come from parentheses, from operators that group to the right, or from long chains
// that group to the left. The test takes each of these past the limit, and for parentheses and
// left-grouping chains it also checks a shallower query that must still parse.
TEST(IndexParse, DeepNestingIsASyntaxErrorNotACrash) {
  std::string deep(5000, '(');
  deep += "cat";
  deep += std::string(5000, ')');
  EXPECT_EQ(INDparse(nullptr, deep.c_str(), nullptr, nullptr), nullptr);
  std::string chain = "<a>";
  // Containment groups to the right, so these 3000 operators nest 3000 deep although the query has
  // no parentheses.
  for (int i = 0; i < 3000; i++) chain += " cont <a>";
  EXPECT_EQ(INDparse(nullptr, chain.c_str(), nullptr, nullptr), nullptr);
  // 300 levels are accepted, and the parentheses leave no nodes behind: the result is the bare
  // phrase.
  std::string ok = std::string(300, '(') + "cat" + std::string(300, ')');
  EXPECT_EQ(show(INDparse(nullptr, ok.c_str(), nullptr, nullptr)), "\"cat\"");
  // Normalisation shares the operands it pushes an operator over, so a
  // tree grows with the query, not with the rewrites.
  std::string wide = "<s> cont ((a0 or b0)";
  // Builds thirty OR pairs joined by AND. Normalisation turns each pair into (X cont a) or (X cont
  // b), where X is the tree for the pairs before it. X stands under both sides, so written out
  // without sharing the tree would double with each pair, to about 2^30 copies.
  for (int i = 1; i < 30; i++) wide += " and (a" + std::to_string(i) + " or b" + std::to_string(i) + ")";
  wide += ")";
  QueryNode *root = INDparse(nullptr, wide.c_str(), nullptr, nullptr);
  ASSERT_NE(root, nullptr);
  std::set<const QueryNode *> nodes;
  std::function<void(const QueryNode *)> visit = [&](const QueryNode *n) {
    // A node already in the set ends the walk. This counts shared nodes once and also keeps the
    // walk short; following both paths to each X would take about 2^30 visits.
    if (!n || !nodes.insert(n).second) return;
    visit(n->left);
    visit(n->right);
  };
  visit(root);
  // With full sharing, a pair costs two phrases, two CONT nodes and one OR, so thirty pairs and
  // the one <s> come to about 151 nodes. The bound leaves room for some extra nodes but not for
  // copied operands.
  EXPECT_LT(nodes.size(), 400u);
  // A chain of operators deeper than the evaluator may descend is refused;
  // one a little shorter parses.
  std::string chain999 = "a", chain1001 = "a";
  // The names count operands: one "a" plus 998 more makes 999, and 1000 more makes 1001. Both
  // chains group to the left, so their depth grows with each operator.
  for (int i = 0; i < 998; i++) chain999 += " or a";
  for (int i = 0; i < 1000; i++) chain1001 += " and a";
  EXPECT_NE(INDparse(nullptr, chain999.c_str(), nullptr, nullptr), nullptr);
  EXPECT_EQ(INDparse(nullptr, chain1001.c_str(), nullptr, nullptr), nullptr);
  // A query too big for the tree's budget is refused.
  std::string many = "a";
  for (int i = 0; i < 30000; i++) many += " or a";
  EXPECT_EQ(INDparse(nullptr, many.c_str(), nullptr, nullptr), nullptr);
}

TEST(IndexParse, SharedSubtreesCarryUseCounts) {
  // The tree is (a in Z) or (b in Z), with Z being (<p> cont a) cont b. The checks below walk it
  // by position, so they depend on this exact shape.
  QueryNode *root = INDparse(nullptr, "(a and b) in <p>", nullptr, nullptr);
  ASSERT_NE(root, nullptr);
  // useCount is the number of parent links that lead to a node, so the root, which has no parent,
  // has 0.
  EXPECT_EQ(root->useCount, 0);
  QueryNode *left = root->left, *right = root->right;
  // Compares addresses, not contents: two equal copies of Z would print the same tree but fail
  // here.
  ASSERT_EQ(left->right, right->right);  // Z is one node under both
  QueryNode *z = left->right;
  EXPECT_EQ(z->useCount, 2);
  EXPECT_EQ(left->useCount, 1);
  // "a" stands under "a IN Z" and inside Z; <p> only inside Z.
  EXPECT_EQ(left->left->useCount, 2);
  // Two steps to the left inside Z lead to <p>, which only the inner CONT points to.
  EXPECT_EQ(z->left->left->useCount, 1);
  QueryNode *x = INDparse(nullptr, "<s> cont (a or b)", nullptr, nullptr);
  ASSERT_NE(x, nullptr);
  // The tree is (<s> cont a) or (<s> cont b). Pushing CONT over the OR reuses the one <s> node,
  // hence two uses.
  EXPECT_EQ(x->left->left, x->right->left);
  EXPECT_EQ(x->left->left->useCount, 2);
  // Element copies of a split keep one use each of their condition.
  QueryNode *s = INDparse(nullptr, "<p a=1 b=2>", nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  // split marks what came from several conditions on one element, here the AND as well as its left
  // <p>. Normalisation leaves a split operand of CONT or IN whole, because its parts describe the
  // same element.
  EXPECT_EQ(s->split, 1);
  EXPECT_EQ(s->left->split, 1);
  EXPECT_EQ(s->left->left->useCount, 1);
}

TEST(IndexParse, NormalisationReachesAFixpoint) {
  // Every rewrite leaves a tree that no rule applies to any more: no IN
  // over an OR or a word-level AND, no CONT over an OR, AND or negated
  // phrase, except where the rules exempt it.
  const char *queries[] = {
      "<s> cont ((a or b) and (c or d))",
      "(a or b or c) in <p> in <s>",
      "((a and b) or c) in <p>",
      "<s> not cont (a and (b or not c))",
      "<s> cont (not a and (b or c))",
      "((a or b) and (c or d)) in <p>",
  };
  // Returns false at the first node that a rewrite rule should still have changed. Only IN and
  // CONT are examined; the direct forms are allowed to keep a boolean operand, as in <s> directly
  // cont (a or b).
  std::function<bool(const QueryNode *)> normal = [&](const QueryNode *n) {
    if (!n) return true;
    if (n->kind == IND_NODE_CONTAIN) {
      const QueryNode *x = n->left, *y = n->right;
      // Negation is not looked at, since "not in" is pushed over OR and AND as well. An AND of
      // elements is exempt: (<a> and <b>) in <p> keeps its form.
      if (n->op == IND_IN && !y->split && x->kind == IND_NODE_BOOL && x->op != IND_ELEMENT_AND)
        return false;
      // Unlike the rule for IN, this one includes an AND of elements: <s> cont (<a> and <b>) has
      // to become two nested CONT nodes. A split operand is exempt, or a=1 and b=2 could be met by
      // two different <p> elements.
      if (n->op == IND_CONT && !y->split && y->kind == IND_NODE_BOOL) return false;
      // The negation should have moved to the operator, as when <p> cont not dog becomes <p> !cont
      // "dog". A CONT that is itself negated is not checked here.
      if (n->op == IND_CONT && !n->negated && y->kind == IND_NODE_PHRASE && y->negated) return false;
    }
    return normal(n->left) && normal(n->right);
  };
  for (const char *q : queries) {
    QueryNode *root = INDparse(nullptr, q, nullptr, nullptr);
    ASSERT_NE(root, nullptr) << q;
    EXPECT_TRUE(normal(root)) << q << " -> " << show(root);
  }
}

//----- the scanner

TEST(IndexScan, TokensAndValues) {
  struct Tok {
    int code;
    std::string value;
    // The comparison of token vectors in EXPECT_EQ needs this operator.
    bool operator==(const Tok &o) const { return code == o.code && value == o.value; }
  };
  auto scan = [](const char *text) {
    std::vector<Tok> out;
    // The lambda captures nothing, so that it can be passed as a plain function pointer; the
    // vector reaches it through the void pointer given as the last argument of INDscan.
    INDscan(text, [](void *d, int code, const char *v) {
      // Tokens without text may arrive with a null value, which a std::string must not be built
      // from. Null and empty text therefore look the same in the expected lists.
      static_cast<std::vector<Tok> *>(d)->push_back({code, v ? v : ""});
      return 1;
    }, &out);
    return out;
  };
  using V = std::vector<Tok>;
  // The scanner keeps the case as typed and hands over a quoted text as a single token.
  // Lower-casing "Cat" and splitting "a, b" into entries happen later, since the trees from
  // INDparse show both done.
  EXPECT_EQ(scan("Cat AND \"a, b\" 'x*' \",*\" ... ( ) < > = -* @"),
            (V{{IND_TOK_WORD, "Cat"},
               {IND_TOK_AND, "AND"},
               {IND_TOK_WORD, "a, b"},
               {IND_TOK_PATTERN, "x*"},
               {IND_TOK_PUNCT_PATTERN, ",*"},
               {IND_TOK_ELLIPSIS, ""},
               {IND_TOK_OPEN, ""},
               {IND_TOK_CLOSE, ""},
               {IND_TOK_LESS, ""},
               {IND_TOK_GREATER, ""},
               {IND_TOK_EQUALS, ""},
               {IND_TOK_PUNCT_PATTERN, "-*"},
               {IND_TOK_PUNCT, "@"},
               {IND_TOK_END, ""}}));
  // Skipped characters, a lone quote, bytes from 128 counted as letters.
  EXPECT_EQ(scan("\t]; |}:`\\_ \x01 \"caf\xE9"),
            (V{{IND_TOK_WORD, "caf\xE9"}, {IND_TOK_END, ""}}));
  // Keywords by their first 63 characters; longer words stay words.
  std::string longOr = "or" + std::string(70, 'x');
  EXPECT_EQ(scan(longOr.c_str())[0].code, IND_TOK_WORD);
  EXPECT_EQ(scan("within WORDS Of before AFTER directly null with not")[0].code, IND_TOK_WITHIN);
  // Two full stops do not make an ellipsis; the first one comes out as ordinary punctuation.
  EXPECT_EQ(scan(".. .")[0], (Tok{IND_TOK_PUNCT, "."}));
  EXPECT_EQ(scan("c[ao]t [x")[0], (Tok{IND_TOK_PATTERN, "c[ao]t"}));
}

//----- keywords from the locale's file

class IndexKeywords : public kit::SandboxTest {};

TEST_F(IndexKeywords, AnotherLanguagesFileReplacesTheWords) {
  kit::DataDirBuilder data(tmp.file("data"), "fr");
  data.versionFile().file("config/fr/query.txt",
                          "# mots\n1 ou\n2 et\n3 sauf\n4 avec\n5 dans\n7 nul\n8 \xE0\n"
                          "9 contient contenant\n11 de\n12 avant\n13 apr\xE8s\n14 mots\n");
  // Has to be set before INDopen, which is what brings the words under config/fr into use.
  env.set("LANG", "fr");
  tmp.mkdir("idx");
  ASSERT_TRUE(bookkit::writeIndexFiles(tmp.file("idx"), {indexkit::single(1, "a", 1, 1)}));
  IndexHandle *h = INDopen(data.root().c_str(), tmp.file("idx").c_str(), 0, nullptr);
  ASSERT_NE(h, nullptr);
  // The handle is not passed to INDparse, yet the French words apply: the keyword table is shared
  // by the process and not tied to one handle. "ET" also shows that keywords match in either case.
  EXPECT_EQ(show(INDparse(nullptr, "chat ET chien", nullptr, nullptr)), "(\"chat\" and \"chien\")");
  // The file's word replaces the default instead of joining it, so "and" is now a plain word
  // inside a phrase.
  EXPECT_EQ(show(INDparse(nullptr, "chat and chien", nullptr, nullptr)), "\"chat and chien\"");
  EXPECT_EQ(show(INDparse(nullptr, "<p> contenant chat", nullptr, nullptr)),
            "(<p> cont \"chat\")");
  // The file spells the word with byte E8 and the query with C8, its capital form, so the folding
  // of case must cover accented letters as well as ASCII.
  EXPECT_EQ(show(INDparse(nullptr, "chat \xE0 3 mots apr\xC8s chien", nullptr, nullptr)),
            "(\"chat\" within3after \"chien\")");
  // Entry 15 is not in the file: its default word stands.
  EXPECT_EQ(show(INDparse(nullptr, "<p> directly contient <b>", nullptr, nullptr)),
            "(<p> dcont <b>)");
  INDclose(h);
  // With the last handle the table goes; the defaults answer again.
  EXPECT_EQ(show(INDparse(nullptr, "chat and chien", nullptr, nullptr)), "(\"chat\" and \"chien\")");
}

TEST_F(IndexKeywords, ShippedFileHoldsTheDefaults) {
  tmp.mkdir("idx");
  ASSERT_TRUE(bookkit::writeIndexFiles(tmp.file("idx"), {indexkit::single(1, "a", 1, 1)}));
  // Opens the data directory of the source tree, so the words checked below are looked up while
  // the shipped configuration is in use.
  IndexHandle *h = INDopen(kit::sourceDataDir().c_str(), tmp.file("idx").c_str(), 0, nullptr);
  ASSERT_NE(h, nullptr);
  // Synonyms such as in and inside share one token code. The 0 for "cat" is what INDkeyword
  // returns for a word that is not a keyword.
  const std::map<std::string, int> words{
      {"or", IND_TOK_OR},       {"and", IND_TOK_AND},       {"not", IND_TOK_NOT},
      {"with", IND_TOK_WITH},   {"in", IND_TOK_IN},         {"inside", IND_TOK_IN},
      {"null", IND_TOK_NULL},   {"within", IND_TOK_WITHIN}, {"cont", IND_TOK_CONT},
      {"containing", IND_TOK_CONT}, {"of", IND_TOK_OF},     {"before", IND_TOK_BEFORE},
      {"after", IND_TOK_AFTER}, {"words", IND_TOK_WORDS},   {"directly", IND_TOK_DIRECTLY},
      {"cat", 0}};
  // Must run before INDclose: closing the last handle drops the loaded table, and the built-in
  // defaults would then answer in place of the file.
  for (auto &[w, t] : words) EXPECT_EQ(INDkeyword(w.c_str(), nullptr), t) << w;
  INDclose(h);
}

}  // namespace
