/*
** util_pattern_test.cpp
** Wildcard patterns: grammar, whole-word matching, pathological patterns,
** a cross-check against fnmatch(3) and allocation failures.
*/
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "err.h"
#include "os.h"
#include "util_pattern.h"

namespace {

// One word tried against one pattern, with the 1 or 0 that UTLmatchRex should return.
struct MatchCase {
  const char *pattern;
  const char *word;
  int expected;
};

// Compiles, matches and frees in one go. A pattern that does not compile fails the test here, so
// it cannot pass unnoticed in a case that expects no match.
bool matches(const char *pattern, const char *word) {
  CompiledRex *rex = UTLcompileRex(pattern);
  EXPECT_NE(rex, nullptr) << pattern;
  if (!rex) return false;
  int r = UTLmatchRex(rex, word);
  UTLfreeRex(rex);
  return r == 1;
}

// Less obvious rows: "[c-a]" is an empty range, so its negation takes any one character. "[a\-z]"
// is the set of a, "-" and z, not a range. A backslash at the end of "a\" is ignored.
// "{a,ab}{b,c}" matches "ab" only if the shorter alternative is tried too.
TEST(UtilPattern, MatchesWholeWordsByTheGrammar) {
  const MatchCase cases[] = {
      {"ab*", "ab", 1},          {"ab*", "abc", 1},        {"ab*", "a", 0},
      {"ab*", "xab", 0},         {"ab", "abc", 0},         {"ab", "ab", 1},
      {"?", "", 0},              {"?", "x", 1},            {"?", "xy", 0},
      {"*", "", 1},              {"*", "anything", 1},     {"**", "", 1},
      {"a*b", "ab", 1},          {"a*b", "axxb", 1},       {"a*b", "axxbx", 0},
      {"*a*", "bab", 1},         {"*a*", "bbb", 0},        {"?*?", "a", 0},
      {"?*?", "ab", 1},          {"[a-c]x", "bx", 1},      {"[a-c]x", "dx", 0},
      {"[^a-c]x", "bx", 0},      {"[^a-c]x", "dx", 1},     {"[^ab]", "c", 1},
      {"[^ab]", "a", 0},         {"[^ab]", "b", 0},        {"[^ab]", "", 0},
      {"[^ab]", "cc", 0},        {"[abc]", "b", 1},        {"[abc]", "d", 0},
      {"[a-cx-z]", "y", 1},      {"[a-cx-z]", "m", 0},     {"[^a-cx]", "x", 0},
      {"[^a-cx]", "y", 1},       {"[c-a]", "b", 0},        {"[^c-a]", "b", 1},
      {"{red,green}s", "reds", 1}, {"{red,green}s", "greens", 1},
      {"{red,green}s", "blues", 0}, {"{red,green}s", "red", 0},
      {"{a,ab}c", "abc", 1},     {"{a,ab}{b,c}", "ab", 1}, {"x{a,{b,c}d}", "xcd", 1},
      {"x{a,{b,c}d}", "xa", 1},  {"x{a,{b,c}d}", "xad", 0}, {"{*x,y}", "aax", 1},
      {"a\\*", "a*", 1},         {"a\\*", "ab", 0},        {"a\\*", "a", 0},
      {"a\\-b", "a-b", 1},       {"\\{\\}", "{}", 1},      {"a\\", "a", 1},
      {"[\\-]", "-", 1},         {"[\\]]", "]", 1},        {"[a\\-z]", "b", 0},
      {"[a\\-z]", "-", 1},       {"\\^\\,", "^,", 1},      {"Abc", "abc", 0},
      {"a?c", "a-c", 1},         {"*.txt", ".txt", 1},     {"*/x", "a/b/x", 1},
  };
  for (const MatchCase &c : cases)
    EXPECT_EQ(matches(c.pattern, c.word), c.expected == 1) << c.pattern << " vs " << c.word;
}

TEST(UtilPattern, RefusesWhatTheGrammarDoesNotAccept) {
  // Characters with a role must be escaped even where the role makes no sense, as in "a-b" or
  // "[*]". Empty alternatives, empty sets, open brackets and the empty pattern are refused as
  // well.
  const char *bad[] = {"", "\\", "a-b", "a,b", "a}", "a]", "^a", "{a", "{a,b", "{}",
                       "{a,}", "{,a}", "[", "[]", "[^]", "[a", "[a-]", "[-a]", "[a-b-c]",
                       "[^^]", "[a^]", "[*]", "[?]", "[[]", "[{]", "a{b}}", "{a}}"};
  for (const char *p : bad) {
    CompiledRex *rex = UTLcompileRex(p);
    EXPECT_EQ(rex, nullptr) << p;
    // Freeing null is allowed, so the call can stand here for the expected null and still release
    // a pattern accepted by mistake.
    UTLfreeRex(rex);
  }
  EXPECT_EQ(UTLcompileRex(nullptr), nullptr);
}

TEST(UtilPattern, RangesCompareCharactersAsUnsignedBytes) {
  // Latin-1: "[a-\xFC]" is a to u-umlaut; e-acute (0xE9) lies inside, y-acute
  // (0xFD) outside. A signed compare would put every high byte below 'a'.
  const MatchCase cases[] = {
      {"[a-\xFC]", "\xE9", 1}, {"[a-\xFC]", "\xFC", 1}, {"[a-\xFC]", "\xFD", 0},
      {"[a-\xFC]", "A", 0},    {"[^a-\xFC]", "\xE9", 0}, {"[^a-\xFC]", "\xFD", 1},
      {"[\xE0-\xFF]x", "\xE9x", 1}, {"[\xE0-\xFF]x", "ax", 0},
      // A range from a high byte down to a low one is empty, and never
      // reaches past the end of the word.
      {"[\xE9-a]", "b", 0},    {"x[\xE9-a]", "x", 0},   {"caf\xE9", "caf\xE9", 1},
  };
  for (const MatchCase &c : cases)
    EXPECT_EQ(matches(c.pattern, c.word), c.expected == 1) << c.pattern << " vs " << c.word;
}

// Twelve "*a" and a final "*b" ask for at least twelve a's and a b at the end. On 20000 a's
// without a b, a matcher that backtracks would try the ways to place twelve stars, a number that
// explodes with the length of the word.
TEST(UtilPattern, PathologicalPatternFinishesFast) {
  std::string pattern;
  for (int i = 0; i < 12; i++) pattern += "*a";
  pattern += "*b";
  std::string word(20000, 'a');
  CompiledRex *rex = UTLcompileRex(pattern.c_str());
  ASSERT_NE(rex, nullptr);
  // The clock covers the three matches together, not the compile.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(UTLmatchRex(rex, word.c_str()), 0);
  EXPECT_EQ(UTLmatchRex(rex, (word + "b").c_str()), 1);
  EXPECT_EQ(UTLmatchRex(rex, "aaaaaaaaaaab"), 0);  // eleven a's: one too few
  auto t1 = std::chrono::steady_clock::now();
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0).count(), 2000);
  UTLfreeRex(rex);
}

TEST(UtilPattern, DeeplyNestedBracesGrowTheParserStack) {
  // Deeper than the parser's first 150 entries.
  const int depth = 1000;
  // Each pair of braces holds a single alternative, so the nesting changes nothing in the meaning
  // and the pattern matches just "a".
  std::string pattern = std::string(depth, '{') + "a" + std::string(depth, '}');
  CompiledRex *rex = UTLcompileRex(pattern.c_str());
  ASSERT_NE(rex, nullptr);
  EXPECT_EQ(UTLmatchRex(rex, "a"), 1);
  EXPECT_EQ(UTLmatchRex(rex, "aa"), 0);
  UTLfreeRex(rex);
  // With one closing brace missing the pattern must still be refused at this depth.
  EXPECT_EQ(UTLcompileRex((std::string(depth, '{') + "a" + std::string(depth - 1, '}')).c_str()),
            nullptr);
}

TEST(UtilPattern, OneCompiledPatternServesManyWords) {
  CompiledRex *rex = UTLcompileRex("{con,pro}test*");
  ASSERT_NE(rex, nullptr);
  // The pattern member is unused here and stays empty; the words all go to the one compiled
  // pattern.
  const MatchCase words[] = {{"", "contest", 1}, {"", "protested", 1}, {"", "test", 0},
                             {"", "contes", 0},  {"", "protest", 1},   {"", "", 0}};
  // Repeating the list shows that a match leaves nothing behind in the compiled pattern that would
  // change a later answer.
  for (int round = 0; round < 3; round++)
    for (const MatchCase &w : words) EXPECT_EQ(UTLmatchRex(rex, w.word), w.expected) << w.word;
  // A null word or a null pattern counts as no match, and freeing null does nothing.
  EXPECT_EQ(UTLmatchRex(rex, nullptr), 0);
  EXPECT_EQ(UTLmatchRex(nullptr, "x"), 0);
  UTLfreeRex(rex);
  UTLfreeRex(nullptr);
}

TEST(UtilPattern, FindsTheFirstWildcardCharacter) {
  struct {
    const char *text;
    // "*", "?", "[" and "{" count; "-", "," and "}" do not. For "a\*" the answer is 2, the star
    // itself: the backslash is not a hit and does not hide the character behind it.
    int position;  // -1: none
  } cases[] = {{"plain", -1}, {"a*b?", 1}, {"ab?[", 2}, {"x{y", 1}, {"[a]", 0},
               {"a\\*", 2},   {"", -1},    {"a-b,c}", -1}};
  for (const auto &c : cases) {
    const char *r = UTLfindRexChar(c.text);
    EXPECT_EQ(r ? static_cast<int>(r - c.text) : -1, c.position) << c.text;
  }
  EXPECT_EQ(UTLfindRexChar(nullptr), nullptr);
}

// Random patterns of literals, "*", "?", "[...]" and "[^...]" over a small
// alphabet, compared with fnmatch(3) with flags 0. Both match the whole
// word and are case-sensitive; with flags 0 fnmatch gives "/" and "." no
// special role, and the alphabet holds neither, nor "]" or "-" as set items
// (where the two syntaxes differ), nor backslashes. fnmatch writes the
// negated set "[!...]"; glibc takes "^" too, but the translation keeps the
// check independent of that.
std::string randomPattern(std::mt19937 &rng, std::string *forFnmatch) {
  const char letters[] = "abcd";
  // Of ten equally likely kinds four are literals, two "*", one "?", two plain sets and one a
  // negated set.
  std::uniform_int_distribution<int> len(1, 6), kind(0, 9), letter(0, 3), items(1, 3);
  // Both texts grow in step and differ only in the sign that negates a set.
  std::string ours, theirs;
  int n = len(rng);
  for (int i = 0; i < n; i++) {
    int k = kind(rng);
    if (k <= 3) {
      char c = letters[letter(rng)];
      ours += c;
      theirs += c;
    } else if (k <= 5) {
      ours += '*';
      theirs += '*';
    } else if (k == 6) {
      ours += '?';
      theirs += '?';
    } else {
      bool negated = k == 9;
      ours += negated ? "[^" : "[";
      theirs += negated ? "[!" : "[";
      int m = items(rng);
      for (int j = 0; j < m; j++) {
        char lo = letters[letter(rng)];
        // One item in four is a range.
        if (letter(rng) == 0) {
          char hi = letters[letter(rng)];
          // Reversed ranges are empty in our grammar and no part of the common subset, so the ends
          // are put in order.
          if (hi < lo) std::swap(lo, hi);
          ours += std::string{lo, '-', hi};
          theirs += std::string{lo, '-', hi};
        } else {
          ours += lo;
          theirs += lo;
        }
      }
      ours += ']';
      theirs += ']';
    }
  }
  *forFnmatch = theirs;
  return ours;
}

TEST(UtilPattern, AgreesWithFnmatchOnTheCommonSubset) {
  // The fixed seed makes a failure repeatable with the same standard library; the distributions
  // may give other values in another one.
  std::mt19937 rng(19940421);
  std::uniform_int_distribution<int> wordLen(0, 7), letter(0, 4);
  // The words also use "e", which the patterns do not name, so "?", "*" and negated sets meet a
  // letter outside every literal.
  const char letters[] = "abcde";
  std::vector<std::string> words;
  for (int i = 0; i < 60; i++) {
    std::string w;
    int n = wordLen(rng);
    for (int j = 0; j < n; j++) w += letters[letter(rng)];
    words.push_back(w);
  }
  int agreements = 0, positives = 0;
  for (int i = 0; i < 300; i++) {
    std::string theirs;
    std::string ours = randomPattern(rng, &theirs);
    CompiledRex *rex = UTLcompileRex(ours.c_str());
    ASSERT_NE(rex, nullptr) << ours;
    for (const std::string &w : words) {
      // fnmatch returns 0 for a match, which is turned into the 1 and 0 of UTLmatchRex.
      int expected = fnmatch(theirs.c_str(), w.c_str(), 0) == 0 ? 1 : 0;
      ASSERT_EQ(UTLmatchRex(rex, w.c_str()), expected) << ours << " vs \"" << w << "\"";
      agreements++;
      positives += expected;
    }
    UTLfreeRex(rex);
  }
  EXPECT_EQ(agreements, 300 * 60);
  // The generated cases must exercise both answers.
  EXPECT_GT(positives, 500);
  // Out of 18000 comparisons 501 to 17499 must be matches.
  EXPECT_LT(positives, agreements - 500);
}

// Random patterns with every construct (nested alternatives, escaped role
// characters, sets and negated sets), built as a tree, written out as
// pattern text and matched by walking the tree over sets of end positions:
// an oracle that shares nothing with the parser or the automaton.
struct Tree {
  // The kind decides which members count: c for LIT, negated and items for SET, alternatives for
  // ALT, and none for ANY and STAR.
  enum Kind { LIT, ANY, STAR, SET, ALT } kind;
  char c = 0;
  bool negated = false;
  // Ranges with both ends included; a single character has equal ends.
  std::vector<std::pair<char, char>> items;
  std::vector<std::vector<Tree>> alternatives;
};
using Seq = std::vector<Tree>;

// Puts a backslash before a character with a role. c must not be NUL, since strchr finds the
// terminator too.
std::string escaped(char c) {
  return std::strchr("*?[]{}^,-\\", c) ? std::string("\\") + c : std::string(1, c);
}

// Turns the tree into pattern text. Literals and set items are escaped, so a bare role character
// in the output is there for its role.
std::string render(const Seq &seq) {
  std::string out;
  for (const Tree &t : seq) {
    switch (t.kind) {
      case Tree::LIT: out += escaped(t.c); break;
      case Tree::ANY: out += '?'; break;
      case Tree::STAR: out += '*'; break;
      case Tree::SET:
        out += t.negated ? "[^" : "[";
        // A range from "-" to "/" comes out as "\--/": the escaped lower end, the bare range sign,
        // then the upper end.
        for (auto [lo, hi] : t.items) out += lo == hi ? escaped(lo) : escaped(lo) + "-" + escaped(hi);
        out += ']';
        break;
      case Tree::ALT:
        out += '{';
        for (size_t i = 0; i < t.alternatives.size(); i++) out += (i ? "," : "") + render(t.alternatives[i]);
        out += '}';
        break;
    }
  }
  return out;
}

// Builds one to five elements at the top and one to three inside braces. The minimum of one
// matters because the grammar refuses empty patterns and empty alternatives.
Seq randomSeq(std::mt19937 &rng, int depth) {
  const char letters[] = "ab-*,}";
  std::uniform_int_distribution<int> len(1, depth == 0 ? 5 : 3), kind(0, 11), letter(0, 5), small(0, 2);
  Seq seq;
  int n = len(rng);
  for (int i = 0; i < n; i++) {
    Tree t{Tree::LIT};
    int k = kind(rng);
    if (k <= 4) {
      t.c = letters[letter(rng)];
    } else if (k == 5) {
      t.kind = Tree::ANY;
    } else if (k <= 7) {
      t.kind = Tree::STAR;
    } else if (k <= 9 || depth >= 3) {
      t.kind = Tree::SET;
      t.negated = small(rng) == 0;
      for (int m = small(rng) + 1; m > 0; m--) {
        char lo = letters[letter(rng)], hi = lo;
        // The upper end lies at most 2 above the lower one. Even from "}" (0x7D) it stops at 0x7F,
        // so the plain char comparison in ends agrees with one of unsigned bytes.
        if (small(rng) == 0) hi = static_cast<char>(lo + small(rng));
        t.items.push_back({lo, hi});
      }
    } else {
      t.kind = Tree::ALT;
      for (int m = small(rng) + 1; m > 0; m--) t.alternatives.push_back(randomSeq(rng, depth + 1));
    }
    seq.push_back(t);
  }
  return seq;
}

// Returns the positions in w where seq can end when it starts at one of the given ones. Each
// element turns the current set into the next: from {0} in "ab" a star gives {0, 1, 2}, and a
// literal b after it leaves {2}. Paths that meet at a position merge, and an empty set means no
// match.
std::set<size_t> ends(const Seq &seq, std::set<size_t> from, const std::string &w) {
  for (const Tree &t : seq) {
    std::set<size_t> to;
    for (size_t p : from) {
      switch (t.kind) {
        case Tree::LIT:
          if (p < w.size() && w[p] == t.c) to.insert(p + 1);
          break;
        case Tree::ANY:
          if (p < w.size()) to.insert(p + 1);
          break;
        case Tree::STAR:
          // The end of the word is included, and q starts at p because a star may match nothing.
          for (size_t q = p; q <= w.size(); q++) to.insert(q);
          break;
        case Tree::SET:
          if (p < w.size()) {
            bool in = false;
            for (auto [lo, hi] : t.items) in = in || (lo <= w[p] && w[p] <= hi);
            // The test for the end of the word comes first, so a negated set needs a character as
            // well.
            if (in != t.negated) to.insert(p + 1);
          }
          break;
        case Tree::ALT:
          // Each alternative starts from p alone, and the ends of all of them are joined.
          for (const Seq &a : t.alternatives)
            for (size_t q : ends(a, {p}, w)) to.insert(q);
          break;
      }
    }
    from = to;
  }
  return from;
}

TEST(UtilPattern, AgreesWithAWalkOverEveryPath) {
  std::mt19937 rng(476);
  std::uniform_int_distribution<int> wordLen(0, 6), letter(0, 5);
  // The same characters as in the random patterns, so escaped role characters have something to
  // match.
  const char letters[] = "ab-*,}";
  std::vector<std::string> words;
  for (int i = 0; i < 80; i++) {
    std::string w;
    for (int n = wordLen(rng); n > 0; n--) w += letters[letter(rng)];
    words.push_back(w);
  }
  int positives = 0, total = 0;
  for (int i = 0; i < 400; i++) {
    Seq tree = randomSeq(rng, 0);
    std::string pattern = render(tree);
    CompiledRex *rex = UTLcompileRex(pattern.c_str());
    ASSERT_NE(rex, nullptr) << pattern;
    for (const std::string &w : words) {
      // A whole-word match is one that can end exactly at the end of the word.
      int expected = ends(tree, {0}, w).count(w.size()) ? 1 : 0;
      ASSERT_EQ(UTLmatchRex(rex, w.c_str()), expected) << pattern << " vs \"" << w << "\"";
      positives += expected;
      total++;
    }
    UTLfreeRex(rex);
  }
  // Of 32000 comparisons more than 640 must be matches and more than 640 must not, so a matcher
  // with a constant answer cannot pass.
  EXPECT_GT(positives, total / 50);
  EXPECT_LT(positives, total - total / 50);
}

// Used only by the test below, which installs the handler itself because there is no fixture here.
std::vector<int> reported;
void collect(void *, const char *, const char *, int number) {
  if (number) reported.push_back(number);
}

TEST(UtilPattern, AllocationFailuresGiveNullAndLeakNothing) {
  ERRsetHandler(nullptr, collect, nullptr);
  reported.clear();
  OSfailAllocation(1);  // the arena itself
  EXPECT_EQ(UTLcompileRex("a*b"), nullptr);
  OSfailAllocation(0);
  ASSERT_FALSE(reported.empty());
  // Only the last message is fixed, since others may come before it.
  EXPECT_EQ(reported.back(), 8000);

  // Every later allocation in turn: the compile fails cleanly or the pattern
  // works; the arena's own reports and 8000 are the only ones made.
  bool succeeded = false;
  // The failure moves one allocation further each round until a compile succeeds, which ends the
  // loop. The limit of 200 keeps it finite.
  for (long nth = 2; nth < 200 && !succeeded; nth++) {
    reported.clear();
    OSfailAllocation(nth);
    CompiledRex *rex = UTLcompileRex("{ab,c*}[^x-z]?");
    // Switched off right after the compile, so the forced failure cannot hit the match or the
    // test's own allocations.
    OSfailAllocation(0);
    if (rex) {
      succeeded = true;
      // "ab" takes the first alternative and the two q's the set and the "?". In "cxq" the x falls
      // on the set that excludes x to z.
      EXPECT_EQ(UTLmatchRex(rex, "abqq"), 1);
      EXPECT_EQ(UTLmatchRex(rex, "cxq"), 0);
      UTLfreeRex(rex);
    }
    for (int n : reported) EXPECT_TRUE(n == 8000 || n == 6006) << n;
  }
  // Fails if no compile got through before the limit, in which case the pattern was not matched at
  // all.
  EXPECT_TRUE(succeeded);
  ERRsetHandler(nullptr, nullptr, nullptr);
}

}  // namespace
