// Query evaluation: terms, phrases, booleans, containment, proximity, the
// attribute filter, element-level indexes, combining results, progress and
// interrupt; and INDquery against a brute-force evaluator on generated books.
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "falloc.h"
#include "indexP.h"
#include "indexkit.h"
#include "os.h"

using indexkit::hits;
using Hits = std::vector<std::vector<uint32_t>>;

namespace {

class Query : public indexkit::IndexTest {
 protected:
  std::string coll() const { return tmp.file("coll"); }
  BookHandle *book = nullptr;
  IndexHandle *index = nullptr;
  void open(bookkit::Book &b, const bookkit::IndexOptions &io = bookkit::IndexOptions()) {
    std::string error;
    ASSERT_TRUE(b.write(bookkit::bookDir(coll(), b.name()), bookkit::Options(), &error)) << error;
    ASSERT_TRUE(b.writeIndex(bookkit::indexDir(coll(), b.name()), io, &error)) << error;
    book = ETopen(coll().c_str(), b.name().c_str());
    ASSERT_NE(book, nullptr);
    index = INDopen(nullptr, bookkit::indexDir(coll(), b.name()).c_str(), 0, book);
    ASSERT_NE(index, nullptr);
  }
  void close() {
    INDclose(index);
    ETclose(book);
    index = nullptr;
    book = nullptr;
  }
  void TearDown() override { close(); }
  // The hits of a query and its flags.
  std::pair<Hits, int> q(const std::string &text) {
    int flags = -1;
    HitList *l = INDquery(index, text.c_str(), &flags);
    Hits h = hits(l);
    INDfreeHits(l);
    return {h, flags};
  }
  Hits h(const std::string &text) { return q(text).first; }
};

// A small book:
//   book
//     sect id=S1 n=12
//       title: "Cat and dog"                 words 1-3
//       p n=5 kind=Note: "The cat sat, on the mat."   words 4-9
//         (inline) b: "big"                  word 10
//         "dog -1 cat"  (text after the inline child: words 11-13)
//       p n=0.0: "zebra"                     word 14
//     sect n=-1 x-ref=1
//       p n=7: "a cat. a dog"                words 15-18
struct Small {
  bookkit::Book b{"small"};
  int root, s1, title, tt, p1, t1, bold, tb, t1b, p2, t2, s2, p3, t3;
  Small() {
    root = b.element(-1, "BOOK");
    s1 = b.element(root, "SECT", bookkit::attr("id", "S1") + " " + bookkit::attr("n", "12"));
    title = b.element(s1, "TITLE");
    tt = b.text(title, "Cat and dog");
    p1 = b.element(s1, "P", bookkit::attr("n", "5") + " " + bookkit::attr("kind", "Note"));
    t1 = b.text(p1, "The cat sat, on the mat.");
    bold = b.element(p1, "B");
    tb = b.text(bold, "big");
    t1b = b.text(p1, "dog -1 cat");
    p2 = b.element(s1, "P", bookkit::attr("n", "0.0"));
    t2 = b.text(p2, "zebra");
    s2 = b.element(root, "SECT", bookkit::attr("n", "-1") + " " + bookkit::attr("x-ref", "1"));
    p3 = b.element(s2, "P", bookkit::attr("n", "7"));
    t3 = b.text(p3, "a cat. a dog");
  }
  uint32_t n(int node) const { return b.numberOf(node); }
};

TEST_F(Query, WordsPhrasesAndProximityAnd) {
  Small s;
  open(s.b);
  uint32_t tt = s.n(s.tt), t1 = s.n(s.t1), t1b = s.n(s.t1b), t3 = s.n(s.t3);
  EXPECT_EQ(h("cat"), (Hits{{tt, 1, 1}, {t1, 5, 1}, {t1b, 13, 1}, {t3, 16, 1}}));
  // A phrase: hits of length 2 at its first word.
  EXPECT_EQ(h("\"a cat\""), (Hits{{t3, 15, 2}}));
  EXPECT_EQ(h("(the cat sat)"), (Hits{{t1, 4, 3}}));
  EXPECT_EQ(h("the * sat"), (Hits{{t1, 4, 3}}));
  // AND: both words within the window of each other, either side.
  EXPECT_EQ(h("cat and mat"), (Hits{{tt, 1, 1}, {t1, 5, 1}, {t1, 9, 1}, {t1b, 13, 1}, {t3, 16, 1}}));
  INDsetWindow(index, 6);
  EXPECT_EQ(h("cat and mat"), (Hits{{t1, 5, 1}, {t1, 9, 1}, {t1b, 13, 1}}));
  INDsetWindow(index, 1);
  EXPECT_EQ(h("cat and sat"), (Hits{{t1, 5, 1}, {t1, 6, 1}}));
  EXPECT_EQ(h("cat and mat"), Hits{});
  INDsetWindow(index, 20);
  // A missing word and an empty text.
  auto [none, f1] = q("unicorn");
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(f1 & IND_EMPTY, IND_EMPTY);
  auto [empty, f2] = q("  ");
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(f2 & IND_SYNTAX, IND_SYNTAX);
  EXPECT_EQ(q("cat and unicorn").second & IND_EMPTY, IND_EMPTY);
}

TEST_F(Query, PhrasesWithStarsAndTheBookStart) {
  Small s;
  open(s.b);
  uint32_t tt = s.n(s.tt), t1 = s.n(s.t1), t3 = s.n(s.t3);
  // A leading "*": the hit starts k words before the first real word; the
  // book's first word has no word before it.
  EXPECT_EQ(h("* cat"), (Hits{{t1, 4, 2}, {s.n(s.t1b), 12, 2}, {t3, 15, 2}}));
  EXPECT_EQ(h("* * and"), Hits{});  // "and" is word 2: only one word before
  EXPECT_EQ(h("\"* and\""), (Hits{{tt, 1, 2}}));
  // A phrase of stars only: every word, moved back by n - 1.
  Hits all = h("\"* *\"");
  ASSERT_EQ(all.size(), 17u);
  EXPECT_EQ(all.front(), (Hits::value_type{tt, 1, 2}));
  EXPECT_EQ(h("a * a"), (Hits{{t3, 15, 3}}));
  EXPECT_EQ(q("cat unicorn dog").second & IND_EMPTY, IND_EMPTY);
}

TEST_F(Query, PunctuationTerms) {
  Small s;
  open(s.b);
  uint32_t t1 = s.n(s.t1), t3 = s.n(s.t3);
  // "sat," and "cat." match the punctuation after the word (flag 64).
  EXPECT_EQ(h("\"sat,\""), (Hits{{t1, 6, 1 | 64}}));
  EXPECT_EQ(h("\"cat.\""), (Hits{{t3, 15 + 1, 1 | 64}}));
  // Punctuation alone.
  // Punctuation alone is read as after-punctuation in place of its own.
  EXPECT_EQ(h("\",\""), (Hits{{t1, 6, 1 | 64}}));
  // "-" stands before a word only: its kind-9 read (falling back to kind 1)
  // finds no key, and that makes the term empty.
  EXPECT_EQ(q("\"-\"").second & IND_EMPTY, IND_EMPTY);
  // Punctuation that occurs nowhere after the word: empty.
  EXPECT_EQ(q("\"dog,\"").second & IND_EMPTY, IND_EMPTY);
  // "-1" splits into punctuation before the word 1.
  EXPECT_EQ(h("\"-1\""), (Hits{{s.n(s.t1b), 12, 1 | 32}}));
}

TEST_F(Query, ContainmentInsideAndDirectly) {
  Small s;
  open(s.b);
  uint32_t p1 = s.n(s.p1), p3 = s.n(s.p3), t1 = s.n(s.t1), t1b = s.n(s.t1b), t3 = s.n(s.t3);
  uint32_t sz1 = s.n(s.p2) - p1, sz3 = 2;
  // Element results: word 0 and their length in elements.
  EXPECT_EQ(h("<p> cont cat"), (Hits{{p1, 0, sz1}, {p3, 0, sz3}}));
  EXPECT_EQ(h("<sect> not cont zebra"), (Hits{{s.n(s.s2), 0, 3}}));
  EXPECT_EQ(h("cat in <p>"), (Hits{{t1, 5, 1}, {t1b, 13, 1}, {t3, 16, 1}}));
  EXPECT_EQ(h("cat not in <p>"), (Hits{{s.n(s.tt), 1, 1}}));
  EXPECT_EQ(h("big in <p>"), (Hits{{s.n(s.tb), 10, 1}}));
  // DIRECTLY: the word after the inline child is still the paragraph's.
  EXPECT_EQ(h("cat directly in <p>"), (Hits{{t1, 5, 1}, {t1b, 13, 1}, {t3, 16, 1}}));
  EXPECT_EQ(h("big directly in <p>"), Hits{});
  EXPECT_EQ(h("big not directly in <p>"), (Hits{{s.n(s.tb), 10, 1}}));
  EXPECT_EQ(h("<p> directly cont big"), Hits{});
  EXPECT_EQ(h("<b> directly cont big"), (Hits{{s.n(s.bold), 0, 2}}));
  EXPECT_EQ(h("<p> directly cont dog"), (Hits{{p1, 0, sz1}, {p3, 0, sz3}}));
  EXPECT_EQ(h("<p> not directly cont dog"), (Hits{{s.n(s.p2), 0, 2}}));
  // CONT over an OR shares its left operand: both sides once each.
  EXPECT_EQ(h("<p> cont (zebra or mat)"), (Hits{{p1, 0, sz1}, {s.n(s.p2), 0, 2}}));
  // AND of elements; WITHIN before and after.
  EXPECT_EQ(h("<p> and <p n=7>"), (Hits{{p3, 0, sz3}}));
  EXPECT_EQ(h("cat within 4 words before mat"), (Hits{{t1, 5, 1}}));
  EXPECT_EQ(h("cat within 3 words before mat"), Hits{});
  EXPECT_EQ(h("mat within 4 words after cat"), (Hits{{t1, 9, 1}}));
  EXPECT_EQ(h("mat within 4 words before cat"), (Hits{{t1, 9, 1}}));  // cat at 13
  EXPECT_EQ(h("mat within 3 words after cat"), Hits{});
  EXPECT_EQ(h("the within 1 words of cat"), (Hits{{t1, 4, 1}}));
  // NOT: the hits of the elements where no hit has one.
  EXPECT_EQ(h("the not within 1 words of cat"), Hits{});
  EXPECT_EQ(h("dog not within 1 words of cat"),
            (Hits{{s.n(s.tt), 3, 1}, {t1b, 11, 1}, {t3, 18, 1}}));
  // AND NOT: the hits of the elements where the other word is not near.
  EXPECT_EQ(h("dog and not cat"), Hits{});
  INDsetWindow(index, 2);
  EXPECT_EQ(h("cat and not zebra"), (Hits{{s.n(s.tt), 1, 1}, {t1, 5, 1}}));
  EXPECT_EQ(h("the and not sat"), Hits{});
  EXPECT_EQ(h("a and not cat"), Hits{});
  EXPECT_EQ(h("mat and not cat"), (Hits{{t1, 9, 1}}));
}

TEST_F(Query, AttributeFilter) {
  Small s;
  open(s.b);
  uint32_t s1 = s.n(s.s1), s2 = s.n(s.s2), p1 = s.n(s.p1), p2 = s.n(s.p2), p3 = s.n(s.p3);
  auto elements = [&](const std::string &text) {
    std::vector<uint32_t> v;
    for (auto &e : h(text)) v.push_back(e[0]);
    return v;
  };
  using V = std::vector<uint32_t>;
  struct Case {
    const char *query;
    V want;
  } cases[] = {
      {"<p n=5>", {p1}},
      {"<p kind=note>", {}},        // values as written ...
      {"<p kind=Note>", {p1}},
      {"<sect id=s1>", {s1}},       // ... but retried upper-cased
      {"<p n=*>", {p1, p2, p3}},
      {"<p n not = 5>", {p2, p3}},
      {"<sect x-ref not = 2>", {s2}},  // the name's "-" is escaped in the pattern
      {"<sect x-ref not = 1>", {}},
      {"<sect x-ref = 1>", {s2}},
      {"<p> with n > 5", {p3}},     // numeric: 7; "0.0" and 5 are not above
      {"<p> with n >= 5", {p1, p3}},
      {"<p> with n > 0", {p1, p3}}, // 0 is a number: "0.0" does not pass
      {"<sect> with n < 0", {s2}},
      {"<p> with n not > 5", {p1, p2}},
      {"<p> with kind < z", {p1}},  // strings through the lower-case map
      {"<p> with kind null", {p2, p3}},
      {"<p> with kind not null", {p1}},
      {"<n=12>", {s1}},             // any element
      {"<p n=5 kind=Note>", {p1}},
      {"<p n=5 or n=7>", {p1, p3}},
  };
  for (const Case &c : cases) EXPECT_EQ(elements(c.query), c.want) << c.query;
}

TEST_F(Query, NotAloneIsASyntaxError) {
  Small s;
  open(s.b);
  auto [hits1, flags] = q("not cat");
  EXPECT_TRUE(hits1.empty());
  EXPECT_EQ(flags & IND_SYNTAX, IND_SYNTAX);
  EXPECT_EQ(q("(not cat) or dog").second & IND_SYNTAX, IND_SYNTAX);
  // Under CONT it is NOT CONT.
  EXPECT_EQ(h("<p> cont not cat"), (Hits{{s.n(s.p2), 0, 2}}));
}

TEST_F(Query, PatternWalks) {
  Small s;
  open(s.b);
  uint32_t t1 = s.n(s.t1);
  EXPECT_EQ(h("ma?"), (Hits{{t1, 9, 1}}));
  EXPECT_EQ(h("s*"), (Hits{{t1, 6, 1}}));
  Hits c = h("[cd]*");
  EXPECT_EQ(c.size(), 7u);  // four cats and three dogs
  EXPECT_TRUE(std::is_sorted(c.begin(), c.end()));
  // Element names by pattern.
  EXPECT_EQ(h("<t*> cont cat"), (Hits{{s.n(s.title), 0, 2}}));
  HitList *l = nullptr;
  EXPECT_EQ(INDreadPattern(index, 1, "zz*", nullptr, &l), 0);
  EXPECT_EQ(l, nullptr);
}

TEST_F(Query, ElementLevelIndexFallsBack) {
  // Postings without word positions: every combination is an element
  // intersection, flagged 512.
  IndexHandle *h = openRecords({indexkit::postings(1, "cat", {{2, 3}, {5, 1}, {9, 0}}),
                                indexkit::postings(1, "dog", {{5, 2}, {9, 4}, {12, 1}})});
  ASSERT_NE(h, nullptr);
  INDsetElementLevel(h, 1);
  int flags = 0;
  HitList *l = INDquery(h, "cat and dog", &flags);
  EXPECT_EQ(hits(l), (Hits{{5, 1, 0}, {9, 4, 0}}));
  EXPECT_EQ(flags & IND_FELL_BACK, IND_FELL_BACK);
  EXPECT_EQ(flags & IND_PARTIAL, IND_PARTIAL);  // element 9: one side without position
  INDfreeHits(l);
  // OR merges by element, summing the fields.
  l = INDquery(h, "cat or dog", &flags);
  EXPECT_EQ(hits(l), (Hits{{2, 3, 1}, {5, 3, 1}, {9, 4, 1}, {12, 1, 1}}));
  INDfreeHits(l);
  l = INDquery(h, "cat dog", &flags);
  EXPECT_EQ(hits(l), (Hits{{5, 1, 2}, {9, 4, 2}}));
  INDfreeHits(l);
  INDclose(h);
}

TEST_F(Query, ProximityAndWithAMissingSide) {
  // "ghost" has a key without occurrences (flag 1): the other side stands.
  // "none" has no key: the result is empty and the flags word becomes 4.
  bookkit::IndexRecord ghost = indexkit::raw(1, "ghost", "", 0);
  IndexHandle *h = openRecords({indexkit::postings(1, "cat", {{2, 3}, {5, 40}}), ghost});
  ASSERT_NE(h, nullptr);
  int flags = 0;
  HitList *l = INDquery(h, "cat and ghost", &flags);
  EXPECT_EQ(hits(l), (Hits{{2, 3, 1}, {5, 40, 1}}));
  EXPECT_EQ(flags & (IND_PARTIAL | IND_EMPTY), IND_PARTIAL);
  INDfreeHits(l);
  EXPECT_EQ(INDquery(h, "none and cat", &flags), nullptr);
  EXPECT_EQ(flags, IND_EMPTY);
  INDclose(h);
}

TEST_F(Query, ProgressInterruptAndTheQueryArena) {
  // 1000 postings: the callback runs every 200 steps; an interrupt from
  // it stops the evaluation within 200 steps.
  std::vector<bookkit::Posting> many;
  for (uint32_t i = 1; i <= 1000; i++) many.push_back({i, 1});
  IndexHandle *h = openRecords({indexkit::postings(1, "w", many),
                                indexkit::postings(1, "v", many)});
  ASSERT_NE(h, nullptr);
  struct State {
    int calls = 0;
    int stopAt = 0;
  } st;
  INDsetProgress(h, [](IndexHandle *ih, void *a) {
    auto *s = static_cast<State *>(a);
    if (++s->calls == s->stopAt) INDinterrupt(ih);
  }, &st);
  int flags = 0;
  HitList *l = INDquery(h, "w or v", &flags);
  ASSERT_NE(l, nullptr);
  int full = st.calls;
  EXPECT_GE(full, 10);  // 2000 entries read, 1000 merged, plus the last call
  INDfreeHits(l);
  st = State{0, 3};
  EXPECT_EQ(INDquery(h, "w or v", &flags), nullptr);
  EXPECT_EQ(flags, IND_STOPPED);
  EXPECT_EQ(st.calls, 4);  // stopped at the next step: only the closing call follows
  // A query run from the callback has its own tree: the outer one survives.
  struct Nested {
    int runs = 0;
  } nested;
  INDsetProgress(h, [](IndexHandle *ih, void *a) {
    auto *n = static_cast<Nested *>(a);
    if (n->runs++) return;
    int f = 0;
    INDsetProgress(ih, nullptr, nullptr);
    INDfreeHits(INDquery(ih, "v", &f));
  }, &nested);
  l = INDquery(h, "(w or v) or (v or w)", &flags);
  EXPECT_EQ(INDhitCount(l), 1000);
  EXPECT_NE(l->arena, nullptr);
  INDfreeHits(l);
  INDclose(h);
}

//----- combining results and making lists

TEST_F(Query, CombineHitsKeepsItsInputs) {
  Small s;
  open(s.b);
  int flags = 0;
  HitList *words = INDquery(index, "cat", &flags);
  HitList *paras = INDquery(index, "<p>", &flags);
  ASSERT_NE(words, nullptr);
  ASSERT_NE(paras, nullptr);
  Hits before = hits(paras);
  struct Case {
    int op;
    HitList *a, *b;
    size_t count;
    int flag;
  } cases[] = {
      {IND_COMBINE_INSIDE, words, paras, 3, 0},
      {IND_COMBINE_NOT_INSIDE, words, paras, 1, 0},
      {IND_COMBINE_CONTAINING, paras, words, 2, 0},
      {IND_COMBINE_NOT_CONTAINING, paras, words, 1, 0},
      {IND_COMBINE_UNION, words, words, 4, 0},
      {IND_COMBINE_NEAR, words, words, 4, 0},
      {IND_COMBINE_INSIDE, paras, words, 0, IND_SYNTAX},      // B must be elements
      {IND_COMBINE_CONTAINING, words, paras, 0, IND_SYNTAX},  // A must be elements
      {IND_COMBINE_UNION, words, paras, 0, IND_SYNTAX},
  };
  for (const Case &c : cases) {
    flags = 0;
    HitList *r = INDcombineHits(index, c.a, c.b, c.op, &flags, 0);
    EXPECT_EQ(static_cast<size_t>(INDhitCount(r)), c.count) << c.op;
    EXPECT_EQ(flags & IND_SYNTAX, c.flag) << c.op;
    if (r) {
      EXPECT_EQ(r->largest, 32767);
      if (c.op == IND_COMBINE_CONTAINING) {
        EXPECT_EQ(hits(r)[0][1], 0u);  // element results
      }
    }
    INDfreeHits(r);
  }
  EXPECT_EQ(hits(paras), before);
  flags = 0;
  EXPECT_EQ(INDcombineHits(index, words, nullptr, 4, &flags, 0), nullptr);
  EXPECT_EQ(flags & IND_EMPTY, IND_EMPTY);
  HitList *r = INDcombineHits(index, words, paras, IND_COMBINE_INSIDE, &flags, 1);
  EXPECT_EQ(INDhitCount(r), 3);
  INDfreeHits(r);
}

TEST_F(Query, MakeHitsAndNavigation) {
  Small s;
  open(s.b);
  uint32_t els[] = {s.n(s.s1), s.n(s.p3)};
  HitList *l = INDmakeHits(index, 2, els, nullptr, nullptr);
  EXPECT_EQ(hits(l), (Hits{{els[0], 0, s.n(s.s2) - els[0]}, {els[1], 0, 2}}));
  EXPECT_EQ(l->largest, 32767);
  HitPosition pos{};
  // Element hits: the fifth word is the length for first, next and previous.
  ASSERT_EQ(INDfirstHit(l, &pos), 0);
  EXPECT_EQ(pos.position, s.n(s.s2) - els[0]);
  ASSERT_EQ(INDnextHit(l, &pos), 0);
  EXPECT_EQ(pos.position, 2u);
  EXPECT_EQ(INDnextHit(l, &pos), -1);
  ASSERT_EQ(INDprevHit(l, &pos), 0);
  EXPECT_EQ(pos.position, s.n(s.s2) - els[0]);
  EXPECT_EQ(INDprevHit(l, &pos), -1);
  EXPECT_EQ(INDcountHitsIn(l, s.n(s.root)), 2);
  EXPECT_EQ(INDcountHitsIn(l, s.n(s.s2)), 1);
  EXPECT_EQ(INDcountHitsIn(l, s.n(s.t3)), -1);  // every hit before it
  EXPECT_EQ(INDhasHitIn(l, s.n(s.p1)), 0);
  EXPECT_EQ(INDhasHitIn(l, s.n(s.t3)), 0);
  INDfreeHits(l);
  int16_t words[] = {3, 7};
  l = INDmakeHits(index, 2, els, words, nullptr);
  EXPECT_EQ(hits(l), (Hits{{els[0], 3, 1}, {els[1], 7, 1}}));
  INDfreeHits(l);
  EXPECT_EQ(INDmakeHits(index, 0, els, nullptr, nullptr), nullptr);
}

TEST_F(Query, FirstHitAndSeek) {
  Small s;
  open(s.b);
  int flags = 0;
  HitList *l = INDquery(index, "cat", &flags);
  ASSERT_EQ(INDhitCount(l), 4);
  uint32_t tt = s.n(s.tt), t1 = s.n(s.t1), t1b = s.n(s.t1b), t3 = s.n(s.t3);
  struct Case {
    uint32_t element, word;
    uint32_t wantElement, wantWord;
  } firsts[] = {
      {0, 0, tt, 1}, {tt, 1, tt, 1}, {tt, 2, t1, 5}, {t1b, 0, t1b, 13},
      {t3, 17, t3, 16},  // after the last hit: the last hit
  };
  for (const Case &c : firsts) {
    HitPosition pos{c.element, c.word, 0, 0, 0, 0};
    ASSERT_EQ(INDfirstHit(l, &pos), 0);
    EXPECT_EQ(pos.startElement, c.wantElement) << c.element << " " << c.word;
    EXPECT_EQ(pos.startWord, c.wantWord);
    EXPECT_EQ(pos.position, c.wantWord);
  }
  // Seek: the first hit that ends at or after the position.
  Case seeks[] = {{t1, 6, t1b, 13}, {t1, 5, t1, 5}, {0, 0, tt, 1}, {t3, 16, t3, 16}};
  for (const Case &c : seeks) {
    HitPosition pos{c.element, c.word, 0, 0, 0, 0};
    ASSERT_EQ(INDseekHit(l, &pos), 0) << c.element;
    EXPECT_EQ(pos.startElement, c.wantElement);
    EXPECT_EQ(pos.startWord, c.wantWord);
    EXPECT_EQ(pos.endWord, c.wantWord);
  }
  HitPosition pos{t3, 17, 0, 0, 0, 0};
  EXPECT_EQ(INDseekHit(l, &pos), -1);
  EXPECT_EQ(l->cursor, 3);
  // From the cursor, after a position.
  l->cursor = 0;
  ASSERT_EQ(INDnextHitAfter(l, t1b, 0, &pos), 0);
  EXPECT_EQ(pos.startWord, 13u);
  EXPECT_EQ(INDnextHitAfter(l, t3, 17, &pos), -1);
  EXPECT_EQ(l->cursor, 2);
  ASSERT_EQ(INDprevHitAfter(l, t1, 5, &pos), 0);
  EXPECT_EQ(pos.startWord, 5u);
  EXPECT_EQ(INDprevHitAfter(l, t1, 5, &pos), -1);
  INDfreeHits(l);
  // Element results with a known largest length.
  l = INDquery(index, "<p>", &flags);
  ASSERT_EQ(INDhitCount(l), 3);
  EXPECT_EQ(l->largest, static_cast<int>(s.n(s.p2) - s.n(s.p1)));
  pos = HitPosition{t1b, 12, 0, 0, 0, 0};
  ASSERT_EQ(INDseekHit(l, &pos), 0);  // inside p1's subtree
  EXPECT_EQ(pos.startElement, s.n(s.p1));
  EXPECT_EQ(pos.endElement, s.n(s.p2) - 1);
  INDfreeHits(l);
}

//----- virtual documents

TEST_F(Query, VirtualDocumentsQueryEachSubIndex) {
  Small one;
  bookkit::Book two("two");
  int r = two.element(-1, "BOOK");
  int p = two.element(r, "P");
  int t = two.text(p, "cat cat");
  std::string error;
  for (bookkit::Book *b : {&one.b, &two}) {
    ASSERT_TRUE(b->write(bookkit::bookDir(coll(), b->name()), bookkit::Options(), &error)) << error;
    ASSERT_TRUE(b->writeIndex(bookkit::indexDir(coll(), b->name()), bookkit::IndexOptions(), &error));
  }
  ASSERT_TRUE(bookkit::writeVirtual(coll(), "both", {{"small", ""}, {"two", ""}}, &error)) << error;
  book = ETopen(coll().c_str(), "both");
  ASSERT_NE(book, nullptr);
  index = INDopen(nullptr, bookkit::indexDir(coll(), "both").c_str(), IND_MODE_VIRTUAL, book);
  ASSERT_NE(index, nullptr);
  int flags = 0;
  HitList *l = INDquery(index, "cat in <p>", &flags);
  // The first book's nodes 2.. come first, the second's after them.
  uint32_t base = 2 + one.b.nodeCount() - 1;
  EXPECT_EQ(hits(l), (Hits{{one.n(one.t1) , 5, 1}, {one.n(one.t1b), 13, 1}, {one.n(one.t3), 16, 1},
                           {base + two.numberOf(t) - 2, 1, 1}, {base + two.numberOf(t) - 2, 2, 1}}));
  EXPECT_EQ(flags & IND_EMPTY, 0);
  INDfreeHits(l);
  // Element results are renumbered too; one sub-book without hits does
  // not make the result empty.
  l = INDquery(index, "<p> cont zebra", &flags);
  EXPECT_EQ(hits(l), (Hits{{one.n(one.p2), 0, 2}}));
  EXPECT_EQ(flags & IND_EMPTY, 0);
  INDfreeHits(l);
  EXPECT_EQ(INDquery(index, "unicorn", &flags), nullptr);
  EXPECT_EQ(flags & IND_EMPTY, IND_EMPTY);
}

//----- against a brute-force evaluator

// A generated book, held as its nodes in document order.
struct Model {
  struct Node {
    uint32_t parent = 0, last = 0;  // node numbers; last descendant
    std::string tag;
    int n = -1000;                  // attribute n, -1000 when absent
    std::vector<std::string> words; // a text node's words
    uint32_t firstWord = 0;
  };
  std::vector<Node> nodes;  // index = node number (0 unused)
  std::vector<std::pair<uint32_t, std::string>> words;  // position -> (leaf, word), from 1

  using Hit = std::array<uint32_t, 3>;  // element, word, length
  using List = std::vector<Hit>;

  bool isElement(uint32_t e) const { return !nodes[e].tag.empty(); }

  static List unite(const List &a, const List &b) {
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> m;
    for (auto &x : b) m[{x[0], x[1]}] = x[2];
    for (auto &x : a) m[{x[0], x[1]}] = x[2];
    List r;
    for (auto &[k, v] : m) r.push_back({k.first, k.second, v});
    return r;
  }
  static bool rel(const Hit &x, const Hit &y, int relation, long d) {
    long s = x[1], e = s + std::max<long>(x[2] & 31, 1) - 1;
    long t = y[1], ye = t + std::max<long>(y[2] & 31, 1) - 1;
    bool before = t >= e && t != s && t - e <= d;
    bool after = s >= ye && s != t && s - ye <= d;
    return relation == 0 ? before : relation == 1 ? after : before || after;
  }
  static List near(const List &x, const List &y, int relation, long d, bool negated) {
    List r;
    std::map<uint32_t, bool> any;
    std::vector<bool> ok;
    for (auto &a : x) {
      bool o = false;
      for (auto &b : y) o = o || rel(a, b, relation, d);
      ok.push_back(o);
      any[a[0]] = any[a[0]] || o;
    }
    for (size_t i = 0; i < x.size(); i++)
      if (negated ? !any[x[i][0]] : ok[i]) r.push_back(x[i]);
    return r;
  }
  List word(const std::string &w) const {
    List r;
    for (uint32_t p = 1; p < words.size(); p++)
      if (words[p].second == w) r.push_back({words[p].first, p, 1});
    return r;
  }
  List phrase(const std::vector<std::string> &ws) const {
    List r;
    for (uint32_t p = 1; p + ws.size() <= words.size(); p++) {
      bool m = true;
      for (size_t i = 0; i < ws.size() && m; i++) m = ws[i] == "*" || words[p + i].second == ws[i];
      if (m) r.push_back({words[p].first, p, static_cast<uint32_t>(ws.size())});
    }
    return r;
  }
  List elements(const std::string &tag) const {
    List r;
    for (uint32_t e = 1; e < nodes.size(); e++)
      if (nodes[e].tag == tag) r.push_back({e, 0, nodes[e].last - e + 1});
    return r;
  }
  List cont(const List &x, const List &y, bool negated, bool direct) const {
    List r;
    for (auto &a : x) {
      bool holds = false;
      for (auto &b : y)
        holds = holds || (direct ? nodes[b[0]].parent == a[0] : b[0] >= a[0] && b[0] <= nodes[a[0]].last);
      if (holds != negated) r.push_back(a);
    }
    return r;
  }
  List in(const List &x, const List &y, bool negated, bool direct) const {
    List r;
    for (auto &a : x) {
      bool inside = false;
      for (auto &b : y)
        inside = inside || (direct ? nodes[a[0]].parent == b[0] : a[0] >= b[0] && a[0] <= nodes[b[0]].last);
      if (inside != negated) r.push_back(a);
    }
    return r;
  }
  static List elementAnd(const List &a, const List &b) {
    std::set<uint32_t> in;
    for (auto &x : b) in.insert(x[0]);
    List r;
    for (auto &x : a)
      if (in.count(x[0])) r.push_back(x);
    return r;
  }
};

// Generates books and queries; each query comes with its expected hits.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  const char *vocabulary[6] = {"cat", "dog", "fox", "owl", "emu", "yak"};
  const char *tags[4] = {"sect", "p", "b", "note"};

  void book(bookkit::Book &b) {
    int root = b.element(-1, "BOOK");
    std::vector<int> writer{root};
    std::vector<int> depth{0};
    std::vector<std::string> tagOf{"book"};
    std::vector<int> nOf{-1000};
    std::vector<std::vector<std::string>> text{{}};
    std::vector<int> kind{0};
    int count = 20 + pick(40);
    for (int i = 0; i < count; i++) {
      size_t parent = 0;
      do parent = static_cast<size_t>(pick(static_cast<int>(writer.size())));
      while (kind[parent] != 0 || depth[parent] >= 5);
      if (pick(3) == 0) {
        std::vector<std::string> ws;
        int n = 1 + pick(8);
        std::string t;
        for (int k = 0; k < n; k++) {
          ws.push_back(vocabulary[pick(6)]);
          t += (k ? " " : "") + ws.back();
        }
        writer.push_back(b.text(writer[parent], t));
        kind.push_back(1);
        text.push_back(ws);
        tagOf.push_back("");
        nOf.push_back(-1000);
      } else {
        std::string tag = tags[pick(4)];
        int n = pick(3) ? pick(10) : -1000;
        writer.push_back(b.element(writer[parent], tag, n == -1000 ? "" : bookkit::attr("n", std::to_string(n))));
        kind.push_back(0);
        text.push_back({});
        tagOf.push_back(tag);
        nOf.push_back(n);
      }
      depth.push_back(depth[parent] + 1);
    }
    (void)nOf;
    holders_ = {writer, kind, text, tagOf, nOf};
  }

  // After the book is written: the model in node numbers.
  void model(const bookkit::Book &b, Model &m) {
    m.nodes.assign(b.nodeCount() + 1, {});
    auto &[writer, kind, text, tagOf, nOf] = holders_;
    std::vector<std::pair<uint32_t, size_t>> order;
    for (size_t i = 0; i < writer.size(); i++) order.push_back({b.numberOf(writer[i]), i});
    std::sort(order.begin(), order.end());
    for (auto [num, i] : order) {
      Model::Node &n = m.nodes[num];
      n.tag = kind[i] ? "" : tagOf[i];
      n.n = nOf[i];
      n.words = text[i];
      int pw = b.parent(writer[i]);
      n.parent = pw >= 0 ? b.numberOf(pw) : 0;
    }
    for (uint32_t e = 1; e < m.nodes.size(); e++) m.nodes[e].last = e;
    for (uint32_t e = static_cast<uint32_t>(m.nodes.size()) - 1; e >= 1; e--)
      if (m.nodes[e].parent) m.nodes[m.nodes[e].parent].last = std::max(m.nodes[m.nodes[e].parent].last, m.nodes[e].last);
    m.words.assign(1, {0, ""});
    for (uint32_t e = 1; e < m.nodes.size(); e++)
      for (auto &w : m.nodes[e].words) m.words.push_back({e, w});
  }

  // An element that holds two or three operands, as a word-level AND
  // under CONT or as CONTs in a row, and its hits.
  std::pair<std::string, Model::List> holdingAll(const Model &m) {
    std::string t = tags[pick(4)];
    Model::List r = m.elements(t);
    int n = 2 + pick(2);
    std::vector<std::string> parts;
    for (int i = 0; i < n; i++) {
      auto a = simple(m, pick(2));
      parts.push_back(a.first);
      r = m.cont(r, a.second, false, false);
    }
    std::string q;
    if (pick(2)) {
      q = "<" + t + "> cont (" + parts[0];
      for (int i = 1; i < n; i++) q += " and " + parts[static_cast<size_t>(i)];
      q += ")";
    } else {
      q = "<" + t + ">";
      for (const std::string &p : parts) q = "(" + q + " cont " + p + ")";
    }
    return {q, r};
  }

  // A random query of the given level (0 words, 1 elements) and its hits.
  std::pair<std::string, Model::List> query(const Model &m, int level, int depth) {
    if (level == 0) return wordQuery(m, depth);
    return elementQuery(m, depth);
  }

 private:
  std::mt19937 rng_;
  std::tuple<std::vector<int>, std::vector<int>, std::vector<std::vector<std::string>>,
             std::vector<std::string>, std::vector<int>>
      holders_;
  int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  // Phrases and ORs of phrases: operands that normalisation leaves alone
  // under CONT and on the left of IN.
  std::pair<std::string, Model::List> simple(const Model &m, int depth) {
    int c = pick(depth > 0 ? 4 : 3);
    if (c == 0) {
      std::string w = vocabulary[pick(6)];
      return {w, m.word(w)};
    }
    if (c == 1 || c == 2) {
      std::vector<std::string> ws;
      int n = 2 + pick(2);
      std::string t;
      for (int i = 0; i < n; i++) {
        ws.push_back(i > 0 && i < n - 1 && pick(3) == 0 ? "*" : vocabulary[pick(6)]);
        t += (i ? " " : "") + ws.back();
      }
      return {"(" + t + ")", m.phrase(ws)};
    }
    auto a = simple(m, depth - 1), b = simple(m, depth - 1);
    return {"(" + a.first + " or " + b.first + ")", Model::unite(a.second, b.second)};
  }

  std::pair<std::string, Model::List> wordQuery(const Model &m, int depth) {
    int c = depth > 0 ? pick(7) : 0;
    switch (c) {
      case 0: return simple(m, depth);
      case 1: {
        auto a = wordQuery(m, depth - 1), b = wordQuery(m, depth - 1);
        return {"(" + a.first + " or " + b.first + ")", Model::unite(a.second, b.second)};
      }
      case 2: {
        auto a = wordQuery(m, depth - 1), b = wordQuery(m, depth - 1);
        Model::List r;
        if (!a.second.empty() && !b.second.empty())
          r = Model::unite(Model::near(a.second, b.second, 2, 20, false),
                           Model::near(b.second, a.second, 2, 20, false));
        return {"(" + a.first + " and " + b.first + ")", r};
      }
      case 3: {
        auto a = wordQuery(m, depth - 1);
        std::string w = vocabulary[pick(6)];
        Model::List b = m.word(w);
        Model::List r = a.second;
        if (!b.empty()) r = Model::near(a.second, b, 2, 20, true);
        return {"(" + a.first + " and not " + w + ")", r};
      }
      case 4: {
        auto a = wordQuery(m, depth - 1), b = wordQuery(m, depth - 1);
        int rel = pick(3), d = 1 + pick(6);
        bool neg = pick(3) == 0;
        const char *names[] = {"before", "after", "of"};
        Model::List r = Model::near(a.second, b.second, rel, d, neg);
        if (b.second.empty()) r = neg ? a.second : Model::List{};
        return {"(" + a.first + (neg ? " not" : "") + " within " + std::to_string(d) + " words " +
                    names[rel] + " " + b.first + ")",
                r};
      }
      default: {
        auto a = simple(m, depth - 1);
        auto e = elementQuery(m, depth - 1);
        bool neg = pick(3) == 0, direct = pick(2) == 0;
        return {"(" + a.first + (neg ? " not" : "") + (direct ? " directly" : "") + " in " +
                    e.first + ")",
                m.in(a.second, e.second, neg, direct)};
      }
    }
  }

  // allowAnd false: no element AND that normalisation would push through a
  // CONT above it.
  std::pair<std::string, Model::List> elementQuery(const Model &m, int depth, bool allowAnd = true) {
    int c = depth > 0 ? pick(6) : pick(2);
    if (c == 3 && !allowAnd) c = 2;
    switch (c) {
      case 0: {
        std::string t = tags[pick(4)];
        return {"<" + t + ">", m.elements(t)};
      }
      case 1: {
        std::string t = tags[pick(4)];
        int v = pick(10), op = pick(4);
        const char *ops[] = {"=", ">", "<", "null"};
        Model::List r;
        for (auto &e : m.elements(t)) {
          int n = m.nodes[e[0]].n;
          bool has = n != -1000;
          bool pass = op == 0 ? has && n == v : op == 1 ? has && n > v : op == 2 ? has && n < v : !has;
          if (pass) r.push_back(e);
        }
        std::string q = op == 3 ? "<" + t + "> with n null"
                                : "<" + t + "> with n " + ops[op] + " " + std::to_string(v);
        return {"(" + q + ")", r};
      }
      case 2: {
        auto a = elementQuery(m, depth - 1, allowAnd), b = elementQuery(m, depth - 1, allowAnd);
        return {"(" + a.first + " or " + b.first + ")", Model::unite(a.second, b.second)};
      }
      case 3: {
        auto a = elementQuery(m, depth - 1), b = elementQuery(m, depth - 1);
        return {"(" + a.first + " and " + b.first + ")", Model::elementAnd(a.second, b.second)};
      }
      default: {
        bool neg = pick(3) == 0, direct = pick(2) == 0;
        auto e = elementQuery(m, depth - 1);
        auto w = pick(2) ? simple(m, depth - 1) : elementQuery(m, depth - 1, direct);
        if (neg && w.first.find(" or ") != std::string::npos) neg = false;
        return {"(" + e.first + (neg ? " not" : "") + (direct ? " directly" : "") + " cont " +
                    w.first + ")",
                m.cont(e.second, w.second, neg, direct)};
      }
    }
  }
};

TEST_F(Query, MatchesTheBruteForceEvaluator) {
  for (unsigned seed = 1; seed <= 12; seed++) {
    Generator g(seed);
    bookkit::Book b("gen" + std::to_string(seed));
    Model m;
    g.book(b);
    open(b);
    g.model(b, m);
    for (int i = 0; i < 300; i++) {
      auto [text, want] = g.query(m, i % 2, 1 + i % 3);
      int flags = 0;
      HitList *l = INDquery(index, text.c_str(), &flags);
      Hits got = hits(l);
      Hits expected;
      for (auto &x : want) expected.push_back({x[0], x[1], x[2]});
      ASSERT_EQ(got, expected) << "seed " << seed << ": " << text;
      EXPECT_EQ(l == nullptr, (flags & IND_EMPTY) != 0) << text;
      INDfreeHits(l);
    }
    close();
  }
}

TEST_F(Query, ElementsHoldingSeveralOperandsMatchTheBruteForceEvaluator) {
  // The operands of a row of CONTs are taken in any order: the result is
  // the elements holding all of them, whichever is smallest.
  for (unsigned seed = 21; seed <= 26; seed++) {
    Generator g(seed);
    bookkit::Book b("all" + std::to_string(seed));
    Model m;
    g.book(b);
    open(b);
    g.model(b, m);
    for (int i = 0; i < 200; i++) {
      auto [text, want] = g.holdingAll(m);
      int flags = 0;
      HitList *l = INDquery(index, text.c_str(), &flags);
      Hits expected;
      for (auto &x : want) expected.push_back({x[0], x[1], x[2]});
      ASSERT_EQ(hits(l), expected) << "seed " << seed << ": " << text;
      EXPECT_EQ(l == nullptr, (flags & IND_EMPTY) != 0) << text;
      INDfreeHits(l);
    }
    close();
  }
}

TEST_F(Query, ProximityOfFewHitsAmongManyMatchesTheBruteForceEvaluator) {
  // Phrases of frequent and rare words; a frequent word and a frequent
  // phrase against rare words and phrases,
  // both ways round, every relation and distances up to beyond the
  // longest phrase: the rare side is walked and the frequent one galloped.
  const char *names[] = {"before", "after", "of"};
  for (unsigned seed = 1; seed <= 3; seed++) {
    std::mt19937 rng(seed);
    std::map<std::string, std::vector<bookkit::Posting>> posts;
    std::map<std::string, Model::List> lists;
    std::vector<std::string> at(1);  // position -> word, from 1
    for (uint32_t p = 1; p < 8000; p++) {
      unsigned r = rng() % 1000;
      std::string w = r < 450 ? "m" : r < 800 ? "n" : r < 806 ? "f" : r < 812 ? "g" : "z";
      at.push_back(w);
      uint32_t element = 2 + p / 9;
      posts[w].push_back({element, static_cast<uint16_t>(p)});
      lists[w].push_back({element, p, 1});
    }
    // Phrases of two words: their hits have length 2.
    auto phrase = [&](const std::string &a, const std::string &b) {
      Model::List l;
      for (uint32_t p = 1; p + 1 < at.size(); p++)
        if (at[p] == a && at[p + 1] == b) l.push_back({2 + p / 9, p, 2});
      return l;
    };
    lists["m n"] = phrase("m", "n");
    lists["f g"] = phrase("f", "g");
    lists["g f"] = phrase("g", "f");
    std::vector<bookkit::IndexRecord> records;
    for (auto &[w, l] : posts) records.push_back(indexkit::postings(1, w, l));
    IndexHandle *h = openRecords(records);
    ASSERT_NE(h, nullptr);
    // Phrases of a frequent and a rare word, either way round, and of
    // three words.
    for (std::vector<std::string> ws : std::vector<std::vector<std::string>>{
             {"m", "f"}, {"f", "m"}, {"m", "n"}, {"n", "m"}, {"z", "g"}, {"m", "n", "f"},
             {"f", "m", "m"}}) {
      Hits expected;
      std::string text;
      for (uint32_t p = 1; p + ws.size() <= at.size(); p++) {
        bool match = true;
        for (size_t i = 0; i < ws.size() && match; i++) match = at[p + i] == ws[i];
        if (match) expected.push_back({2 + p / 9, p, static_cast<uint32_t>(ws.size())});
      }
      for (const std::string &w : ws) text += (text.empty() ? "'" : " ") + w;
      text += "'";
      int flags = 0;
      HitList *l = INDquery(h, text.c_str(), &flags);
      ASSERT_EQ(hits(l), expected) << text;
      INDfreeHits(l);
    }
    const char *many[] = {"m", "m n"}, *few[] = {"f", "g", "f g", "g f"};
    for (const char *x : many) {
      for (const char *y : few) {
        for (int rel = 0; rel < 3; rel++) {
          for (long d : {1L, 2L, 5L, 40L}) {
            for (int swap = 0; swap < 2; swap++) {
              const char *a = swap ? y : x, *b = swap ? x : y;
              std::string text = std::string("('") + a + "' within " + std::to_string(d) +
                                 " words " + names[rel] + " '" + b + "')";
              Model::List want = Model::near(lists[a], lists[b], rel, d, false);
              Hits expected;
              for (auto &e : want) expected.push_back({e[0], e[1], e[2]});
              int flags = 0;
              HitList *l = INDquery(h, text.c_str(), &flags);
              ASSERT_EQ(hits(l), expected) << text;
              INDfreeHits(l);
            }
          }
        }
        // AND: either side within the window of the other.
        std::string text = std::string("'") + x + "' and '" + y + "'";
        Model::List want = Model::unite(Model::near(lists[x], lists[y], 2, 20, false),
                                        Model::near(lists[y], lists[x], 2, 20, false));
        Hits expected;
        for (auto &e : want) expected.push_back({e[0], e[1], e[2]});
        int flags = 0;
        HitList *l = INDquery(h, text.c_str(), &flags);
        ASSERT_EQ(hits(l), expected) << text;
        INDfreeHits(l);
      }
    }
    INDclose(h);
  }
}

}  // namespace

namespace {

TEST_F(Query, AVocabularyWalkFoldsEqualEntriesOfItsLists) {
  // Three lists or more: equal entries fold into one, within a list too;
  // at element level one entry per element with the word fields summed.
  IndexHandle *h = openRecords({indexkit::postings(1, "ab1", {{2, 5}, {2, 5}, {4, 1}}),
                                indexkit::postings(1, "ab2", {{2, 5}, {3, 1}}),
                                indexkit::postings(1, "ab3", {{4, 1}, {6, 2}, {6, 3}}),
                                indexkit::postings(1, "ac", {{5, 9}})});
  ASSERT_NE(h, nullptr);
  HitList *l = nullptr;
  EXPECT_EQ(INDreadPattern(h, 1, "ab*", nullptr, &l), 5);
  EXPECT_EQ(hits(l), (Hits{{2, 5, 1}, {3, 1, 1}, {4, 1, 1}, {6, 2, 1}, {6, 3, 1}}));
  INDdropHits(l);
  INDsetElementLevel(h, 1);
  EXPECT_EQ(INDreadPattern(h, 1, "ab*", nullptr, &l), 4);
  EXPECT_EQ(hits(l), (Hits{{2, 15, 1}, {3, 1, 1}, {4, 2, 1}, {6, 5, 1}}));
  INDdropHits(l);
  INDclose(h);
}

}  // namespace
