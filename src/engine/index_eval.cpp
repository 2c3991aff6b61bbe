/*
** index_eval.cpp
** Query tree evaluation: terms and phrases, booleans, containment and
** proximity, the attribute filter, the vocabulary walk, and the
** combination primitives over sorted hit lists.
**
** Word hits carry word positions of the whole book, so that within one
** list (element, word) order is word order. Inside evaluation an element
** hit carries its length in elements in the word field (0: not recorded,
** the subtree then ends at the element's last descendant). Empty results
** travel as null lists. A subtree shared by several parents of the
** normalised tree is evaluated once per query and handed out as copies.
*/
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <queue>
#include <string>
#include <unordered_map>
#include <vector>

#include "err.h"
#include "falloc.h"
#include "ibase.h"
#include "os.h"
#include "indexP.h"
#include "str.h"
#include "util_pattern.h"

namespace {

inline uint32_t lengthOf(const HitEntry &e) { return e.length & IND_LENGTH_MASK; }

// True when a vocabulary text is a pattern: a wildcard that no "\" escapes.
const char *firstWild(const char *p) {
  for (const char *c = p; *c; c++) {
    if (*c == '\\') {
      if (!c[1]) return nullptr;
      c++;
      continue;
    }
    if (*c == '*' || *c == '?' || *c == '[' || *c == '{') return c;
  }
  return nullptr;
}

// The pattern text standing for s literally.
std::string escapeLiteral(const std::string &s) {
  std::string r;
  for (char c : s) {
    if (strchr("*?[]{}\\,-^", c)) r.push_back('\\');
    r.push_back(c);
  }
  return r;
}

// The literal text of a pattern's prefix (escapes removed).
std::string unescape(const char *p, const char *end) {
  std::string r;
  for (const char *c = p; c < end; c++) {
    if (*c == '\\' && c + 1 < end) c++;
    r.push_back(*c);
  }
  return r;
}

}  // namespace

//----- merging many lists

namespace {

// Folds each run of equal entries (same element, and same word unless
// at element level) into its first, whose word field takes the run's sum
// at element level.
void foldEqual(HitList *l, bool byElement) {
  auto equal = [byElement](const HitEntry &a, const HitEntry &b) {
    return a.element == b.element && (byElement || a.word == b.word);
  };
  long first = 1;
  while (first < l->count && !equal(INDentry(l, first - 1), INDentry(l, first))) first++;
  if (first >= l->count) return;
  long w = first;
  for (long i = first; i < l->count; i++) {
    const HitEntry e = INDentry(l, i);
    if (w > 0) {
      HitEntry &last = INDentry(l, w - 1);
      if (last.element == e.element && (byElement || last.word == e.word)) {
        if (byElement) last.word += e.word;
        continue;
      }
    }
    INDentry(l, w++) = e;
  }
  INDtruncateHits(l, w);
}

// The ordered union of lists (null or empty ones allowed): of equal
// entries one stays (element level: with the word fields summed); with
// three lists or more, equal entries within one list fold too. Takes the
// lists. The two shortest lists are merged first, again and again, so
// that a long list is copied a few times only, in runs. The lists come
// from posting records, whose entries all have length 1: equal entries
// are equal in every field, and the order of the merges does not show.
// -2 out of memory, -3 interrupted (with *out the entries merged so far).
long mergeMany(IndexHandle *h, std::vector<HitList *> &lists, HitList **out) {
  *out = nullptr;
  using Item = std::pair<long, HitList *>;
  auto longer = [](const Item &x, const Item &y) { return x.first > y.first; };
  std::priority_queue<Item, std::vector<Item>, decltype(longer)> queue(longer);
  for (HitList *l : lists) {
    if (l && l->count) queue.push({l->count, l});
    else INDdropHits(l);
  }
  lists.clear();
  if (queue.empty()) return 0;
  const bool fold = queue.size() > 2;
  while (queue.size() > 1) {
    HitList *x = queue.top().second;
    queue.pop();
    HitList *y = queue.top().second;
    queue.pop();
    HitList *m = nullptr;
    long n = INDmergeLists(h, x, y, &m);
    INDdropHits(x);
    INDdropHits(y);
    if (n < 0 || h->interrupted) {
      while (!queue.empty()) {
        INDdropHits(queue.top().second);
        queue.pop();
      }
      if (n < 0) return -2;
      *out = m;
      return -3;
    }
    queue.push({m->count, m});
  }
  *out = queue.top().second;
  if (fold) foldEqual(*out, h->elementLevel != 0);
  return (*out)->count;
}

}  // namespace

//----- element lists kept by the handle

namespace {

// The postings of a plain element name (no wildcard, no condition), read
// once per handle: a structural query touches them again and again. With
// the prefix maximum of their subtree ends, the elements holding a few
// hits are found by bisection instead of a pass over all of them.
struct CachedElements {
  HitList *list = nullptr;  // evaluation form; null when the name has none
  std::vector<uint32_t> maxLast;
};
using ElementCache = std::unordered_map<std::string, CachedElements>;

}  // namespace

void _INDdropElementCache(IndexHandle *h) {
  auto *c = static_cast<ElementCache *>(h->elementCache);
  if (!c) return;
  for (auto &entry : *c) INDdropHits(entry.second.list);
  delete c;
  h->elementCache = nullptr;
}

long INDreadPattern(IndexHandle *h, int kind, const char *pattern, const char *firstWildcard,
                    HitList **out) {
  *out = nullptr;
  if (!h || !pattern) return -1;
  if (!firstWildcard) firstWildcard = firstWild(pattern);
  if (!firstWildcard) firstWildcard = pattern + strlen(pattern);
  CompiledRex *rex = UTLcompileRex(pattern);
  if (!rex) return -1;
  std::string prefix = unescape(pattern, firstWildcard);
  if (INDvocabSeek(h, kind, prefix.c_str()) != 0) {
    UTLfreeRex(rex);
    return -1;
  }
  std::vector<HitList *> lists;
  std::vector<char> text(IND_VOCAB_TEXT + 2);
  long count = 0, rc = 0;
  while (INDvocabNext(h, text.data(), &count) == 1) {
    if (strncmp(text.data(), prefix.c_str(), prefix.size()) != 0) break;
    if (h->interrupted) {
      rc = -3;
      break;
    }
    if (!UTLmatchRex(rex, text.data())) continue;
    HitList *l = nullptr;
    long n = INDreadWord(h, kind, text.data(), &l, 0);
    if (n == IND_NO_KEY) continue;
    if (n < 0) {
      rc = n == IND_INTERRUPTED ? -3 : -2;
      break;
    }
    lists.push_back(l);
  }
  UTLfreeRex(rex);
  if (rc) {
    for (HitList *l : lists) INDdropHits(l);
    return rc;
  }
  long n = mergeMany(h, lists, out);
  if (n == -3) {
    INDdropHits(*out);
    *out = nullptr;
  }
  return n;
}

//----- the evaluator

namespace {

class Evaluator {
 public:
  Evaluator(IndexHandle *h, int *flags) : h_(h), flags_(*flags) {}
  ~Evaluator() {
    for (auto &m : memo_) INDdropHits(m.second);
  }
  Evaluator(const Evaluator &) = delete;
  Evaluator &operator=(const Evaluator &) = delete;

  HitList *eval(const QueryNode *n) {
    if (!n || stopped()) return nullptr;
    if (n->useCount > 1) {
      auto it = memo_.find(n);
      if (it != memo_.end()) return settle(copy(it->second));
      HitList *r = evalNode(n);
      if (stopped()) return r;
      memo_[n] = r ? copy(r) : nullptr;
      return r;
    }
    return evalNode(n);
  }

  HitList *entry(const QueryNode *phrase, int i) {
    if (!phrase || phrase->kind != IND_NODE_PHRASE || i < 0 || i >= phrase->count) {
      flags_ |= IND_SYNTAX;
      return nullptr;
    }
    return term(phrase->entries[i]);
  }

 private:
  IndexHandle *h_;
  int &flags_;
  std::unordered_map<const QueryNode *, HitList *> memo_;

  bool stopped() {
    if (h_->interrupted) flags_ |= IND_STOPPED;
    return h_->interrupted != 0;
  }

  // Both operands of a binary node, left first; false (nothing kept) when
  // the evaluation stopped on the way.
  bool operands(const QueryNode *n, HitList **left, HitList **right) {
    *left = eval(n->left);
    *right = stopped() ? nullptr : eval(n->right);
    if (!stopped()) return true;
    INDdropHits(*left);
    INDdropHits(*right);
    *left = *right = nullptr;
    return false;
  }

  bool step() {
    if (_INDtick(h_)) {
      flags_ |= IND_STOPPED;
      return true;
    }
    return false;
  }
  // Flag 4 follows the latest combination; empty lists become null.
  HitList *settle(HitList *l) {
    if (!l || !l->count) {
      INDdropHits(l);
      flags_ |= IND_EMPTY;
      return nullptr;
    }
    flags_ &= ~IND_EMPTY;
    return l;
  }
  HitList *fresh() {
    HitList *l = INDnewHits(h_);
    if (!l) flags_ |= IND_NO_MEMORY;
    return l;
  }
  bool put(HitList *l, uint32_t element, uint32_t word, uint16_t length) {
    if (INDappendHit(l, element, word, length)) {
      flags_ |= IND_NO_MEMORY;
      return false;
    }
    return true;
  }
  HitList *copy(const HitList *src) {
    if (!src) return nullptr;
    HitList *r = fresh();
    for (long i = 0; r && i < src->count; i++) {
      const HitEntry &e = INDentry(const_cast<HitList *>(src), i);
      if (!put(r, e.element, e.word, e.length)) {
        INDdropHits(r);
        return nullptr;
      }
    }
    return r;
  }
  // Fails the running result r (out of memory): frees it.
  HitList *fail(HitList *r) {
    INDdropHits(r);
    return nullptr;
  }

  uint32_t lastOf(uint32_t element, uint32_t length) {
    if (length) return element + length - 1;
    BookHandle *b = h_->book;
    eid last = b ? ETlastDescendant(b, element) : 0;
    return last ? last : element;
  }

  static std::vector<uint32_t> elementsOf(HitList *l) {
    std::vector<uint32_t> v;
    if (!l) return v;
    v.reserve(static_cast<size_t>(l->count));
    for (long i = 0; i < l->count; i++) v.push_back(INDentry(l, i).element);
    return v;
  }

  //----- combination primitives (inputs are kept; results are new)
 public:

  HitList *merge(HitList *a, HitList *b) {
    if (!a || !a->count) return copy(b);
    if (!b || !b->count) return copy(a);
    HitList *r = nullptr;
    if (INDmergeLists(h_, a, b, &r) < 0) flags_ |= IND_NO_MEMORY;
    if (h_->interrupted) flags_ |= IND_STOPPED;
    return r;
  }

  // A entries whose element occurs in B (position mode: element and word).
  HitList *elementAnd(HitList *a, HitList *b, bool positions = false) {
    HitList *r = fresh();
    if (!r || !a || !b) return r;
    long j = 0;
    for (long i = 0; i < a->count; i++) {
      if (step()) break;
      const HitEntry &x = INDentry(a, i);
      while (j < b->count && (INDentry(b, j).element < x.element ||
                              (positions && INDentry(b, j).element == x.element &&
                               INDentry(b, j).word < x.word)))
        j++;
      if (j >= b->count) break;
      const HitEntry &y = INDentry(b, j);
      if (y.element == x.element && (!positions || y.word == x.word))
        if (!put(r, x.element, x.word, x.length)) return fail(r);
    }
    return r;
  }

  // A entries whose element occurs in no B entry.
  HitList *elementDifference(HitList *a, HitList *b) {
    if (!b || !b->count) return copy(a);
    HitList *r = fresh();
    if (!r || !a) return r;
    long j = 0;
    for (long i = 0; i < a->count; i++) {
      if (step()) break;
      const HitEntry &x = INDentry(a, i);
      while (j < b->count && INDentry(b, j).element < x.element) j++;
      if (j < b->count && INDentry(b, j).element == x.element) continue;
      if (!put(r, x.element, x.word, x.length)) return fail(r);
    }
    return r;
  }

  // Element-level indexes: one entry per element in both, the word field
  // chosen by mode.
  HitList *intersect(HitList *a, HitList *b, int mode) {
    if (!a && !b) {
      flags_ |= IND_EMPTY;
      return nullptr;
    }
    if (!a) return copy(b);
    if (!b) return copy(a);
    HitList *r = fresh();
    long i = 0, j = 0;
    while (r && i < a->count && j < b->count) {
      if (step()) break;
      const HitEntry &x = INDentry(a, i), &y = INDentry(b, j);
      if (x.element < y.element) {
        i++;
      } else if (y.element < x.element) {
        j++;
      } else {
        uint32_t w = 0;
        switch (mode) {
          case 0:
            if (x.word && y.word) {
              w = std::min(x.word, y.word);
            } else {
              w = std::max(x.word, y.word);
              flags_ |= IND_PARTIAL;
            }
            break;
          case 1: w = std::max(x.word, y.word); break;
          case 2: w = x.word + y.word; break;
          case 3: w = x.word; break;
          default: w = y.word; break;
        }
        if (!put(r, x.element, w, 0)) return fail(r);
        i++;
        j++;
      }
    }
    return r;
  }

  // The first index from `from` whose entry is at or after (element, word).
  static long gallop(HitList *l, long from, uint32_t element, uint32_t word) {
    auto before = [&](long k) {
      const HitEntry &e = INDentry(l, k);
      return e.element < element || (e.element == element && e.word < word);
    };
    if (from >= l->count || !before(from)) return from;
    long step = 1, lo = from, hi = from + 1;
    while (hi < l->count && before(hi)) {
      lo = hi;
      step *= 2;
      hi = from + step;
    }
    if (hi > l->count) hi = l->count;
    // before(lo) holds; the answer lies in (lo, hi].
    lo++;
    while (lo < hi) {
      long mid = lo + (hi - lo) / 2;
      if (before(mid)) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  // The left elements whose subtree holds (negated: holds no) right hit.
  HitList *containing(HitList *x, HitList *y, bool negated) {
    if (!y || !y->count) return negated ? copy(x) : nullptr;
    HitList *r = fresh();
    if (!r || !x) return r;
    // The first right hit at or after each left element only moves
    // forward, by galloping: a few left elements over many right hits cost
    // a few bisections.
    long j = 0;
    for (long i = 0; i < x->count; i++) {
      if (step()) break;
      const HitEntry &e = INDentry(x, i);
      j = gallop(y, j, e.element, 0);
      bool holds = j < y->count && INDentry(y, j).element <= lastOf(e.element, e.word);
      if (holds != negated && !put(r, e.element, e.word, e.length)) return fail(r);
    }
    return r;
  }

  // The left hits inside (negated: outside every) right element's subtree.
  HitList *inside(HitList *x, HitList *y, bool negated) {
    if (!y || !y->count) return negated ? copy(x) : nullptr;
    HitList *r = fresh();
    if (!r || !x) return r;
    // The right subtrees as disjoint ranges in order.
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    for (long i = 0; i < y->count; i++) {
      if (step()) return r;
      const HitEntry &e = INDentry(y, i);
      uint32_t last = lastOf(e.element, e.word);
      if (!ranges.empty() && e.element <= ranges.back().second)
        ranges.back().second = std::max(ranges.back().second, last);
      else
        ranges.push_back({e.element, last});
    }
    size_t k = 0;
    for (long i = 0; i < x->count; i++) {
      if (step()) break;
      const HitEntry &e = INDentry(x, i);
      while (k < ranges.size() && ranges[k].second < e.element) k++;
      bool in = k < ranges.size() && ranges[k].first <= e.element;
      if (in != negated && !put(r, e.element, e.word, e.length)) return fail(r);
    }
    return r;
  }

  // DIRECTLY CONT (keep the parents P) and DIRECTLY IN (keep the children
  // C): each C hit's parent is looked up among the P elements, so that a
  // hit after an inline child still finds its parent.
  HitList *directly(HitList *p, HitList *c, bool keepParents, bool negated) {
    if (!p || !p->count || !c || !c->count) {
      if (negated) return copy(keepParents ? p : c);
      return nullptr;
    }
    std::vector<uint32_t> ps = elementsOf(p);
    BookHandle *book = h_->book;
    std::vector<char> parentHit(keepParents ? ps.size() : 0, 0);
    HitList *r = fresh();
    if (!r) return nullptr;
    uint32_t lastElement = 0, lastParent = 0;
    for (long i = 0; i < c->count; i++) {
      if (step()) return r;
      const HitEntry &e = INDentry(c, i);
      if (i == 0 || e.element != lastElement) {
        lastElement = e.element;
        lastParent = book ? ETparent(book, e.element) : 0;
      }
      auto at = std::lower_bound(ps.begin(), ps.end(), lastParent);
      bool member = lastParent && at != ps.end() && *at == lastParent;
      if (keepParents) {
        if (member) parentHit[static_cast<size_t>(at - ps.begin())] = 1;
      } else if (member != negated && !put(r, e.element, e.word, e.length)) {
        return fail(r);
      }
    }
    if (keepParents) {
      for (long i = 0; i < p->count; i++) {
        const HitEntry &e = INDentry(p, i);
        if ((parentHit[static_cast<size_t>(i)] != 0) != negated &&
            !put(r, e.element, e.word, e.length))
          return fail(r);
      }
    }
    return r;
  }

  // The first index from `from` whose word position is at least w, by
  // galloping (word hits are in word order; every entry before `from`
  // lies below w).
  static long gallopWord(HitList *y, long from, uint32_t w) {
    if (from >= y->count || INDentry(y, from).word >= w) return from;
    long step = 1, lo = from, hi = from + 1;
    while (hi < y->count && INDentry(y, hi).word < w) {
      lo = hi;
      step *= 2;
      hi = from + step;
    }
    if (hi > y->count) hi = y->count;
    lo++;
    while (lo < hi) {
      long mid = lo + (hi - lo) / 2;
      if (INDentry(y, mid).word < w) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  // Whether some y lies in the relation to x (start s, end e) within d;
  // atS is the first y index whose word position is at least s.
  static bool related(HitList *y, long atS, uint32_t s, uint32_t e, int relation, long d) {
    if (relation == IND_BEFORE || relation == IND_EITHER) {
      // y starts at or after x's last word, not at x's start, within d.
      long at = gallopWord(y, atS, e);
      while (at < y->count && INDentry(y, at).word == s) at++;
      if (at < y->count && static_cast<long>(INDentry(y, at).word - e) <= d) return true;
    }
    if (relation == IND_AFTER || relation == IND_EITHER) {
      // x starts at or after y's last word, not at y's start, within d.
      for (long i = gallopWord(y, atS, s + 1) - 1; i >= 0; i--) {
        const HitEntry &b = INDentry(y, i);
        uint32_t t = b.word, ye = t + std::max<uint32_t>(lengthOf(b), 1) - 1;
        if (static_cast<long>(s) - static_cast<long>(t) > d + IND_LENGTH_MASK) break;
        if (t == s || ye > s) continue;
        if (static_cast<long>(s - ye) <= d) return true;
      }
    }
    return false;
  }

  // The x hits in the relation to a y hit; negated: the x hits of the
  // elements in which no x hit is.
  // Whether y stands in the relation to x within d: the pair test that
  // related() answers for the nearest candidates.
  static bool pairRelated(const HitEntry &a, const HitEntry &b, int relation, long d) {
    uint32_t s = a.word, e = s + std::max<uint32_t>(lengthOf(a), 1) - 1;
    uint32_t t = b.word, ye = t + std::max<uint32_t>(lengthOf(b), 1) - 1;
    if (t == s) return false;
    if ((relation == IND_BEFORE || relation == IND_EITHER) && t >= e &&
        static_cast<long>(t - e) <= d)
      return true;
    return (relation == IND_AFTER || relation == IND_EITHER) && ye <= s &&
           static_cast<long>(s - ye) <= d;
  }

  // near() for few y hits among many x hits: the x hits near each y hit
  // are found by galloping through x. An x hit that starts more than
  // d + 31 words before a y hit, or more than d words after its end, is
  // in no relation to it.
  HitList *nearFromRight(HitList *r, HitList *x, HitList *y, int relation, long d) {
    std::vector<long> keep;
    long at = 0;
    uint32_t previous = 0;
    for (long j = 0; j < y->count; j++) {
      if (step()) return r;
      const HitEntry &b = INDentry(y, j);
      long t = b.word, ye = t + std::max<uint32_t>(lengthOf(b), 1) - 1;
      long lo = std::max(0L, t - d - IND_LENGTH_MASK), hi = ye + d;
      uint32_t from = static_cast<uint32_t>(std::min<long>(lo, UINT32_MAX));
      if (from < previous) at = 0;
      previous = from;
      at = gallopWord(x, at, from);
      for (long i = at; i < x->count && static_cast<long>(INDentry(x, i).word) <= hi; i++)
        if (pairRelated(INDentry(x, i), b, relation, d)) keep.push_back(i);
    }
    std::sort(keep.begin(), keep.end());
    keep.erase(std::unique(keep.begin(), keep.end()), keep.end());
    for (long i : keep) {
      const HitEntry &e = INDentry(x, i);
      if (!put(r, e.element, e.word, e.length)) return fail(r);
    }
    return r;
  }

  HitList *near(HitList *x, HitList *y, int relation, long d, bool negated) {
    HitList *r = fresh();
    if (!r || !x) return r;
    if (!negated && y && y->count && y->count * 4 < x->count) return nearFromRight(r, x, y, relation, d);
    std::vector<char> ok(static_cast<size_t>(x->count), 0);
    const bool haveY = y && y->count;
    // The x hits come in word order, so the first y at or after each one
    // only moves forward.
    long atS = 0;
    uint32_t previous = 0;
    for (long i = 0; i < x->count; i++) {
      if (step()) return r;
      const HitEntry &e = INDentry(x, i);
      if (!haveY) continue;
      if (e.word < previous) atS = 0;
      previous = e.word;
      atS = gallopWord(y, atS, e.word);
      uint32_t n = std::max<uint32_t>(lengthOf(e), 1);
      ok[static_cast<size_t>(i)] = related(y, atS, e.word, e.word + n - 1, relation, d);
    }
    for (long i = 0; i < x->count;) {
      long j = i;
      bool any = false;
      uint32_t element = INDentry(x, i).element;
      for (; j < x->count && INDentry(x, j).element == element; j++) any = any || ok[static_cast<size_t>(j)];
      for (long k = i; k < j; k++) {
        const HitEntry &e = INDentry(x, k);
        bool keep = negated ? !any : ok[static_cast<size_t>(k)] != 0;
        if (keep && !put(r, e.element, e.word, e.length)) return fail(r);
      }
      i = j;
    }
    return r;
  }

  // The cached elements of a plain element node, or null (not plain, or
  // the read failed: flags set).
  CachedElements *cached(const QueryNode *n) {
    if (n->kind != IND_NODE_ELEMENT || n->left || h_->elementLevel || firstWild(n->name)) return nullptr;
    auto *c = static_cast<ElementCache *>(h_->elementCache);
    if (!c) {
      c = new (std::nothrow) ElementCache();
      if (!c) return nullptr;
      h_->elementCache = c;
    }
    auto it = c->find(n->name);
    if (it != c->end()) return &it->second;
    HitList *l = nullptr;
    long count = INDreadWord(h_, IND_KIND_ELEMENT, n->name, &l, 1);
    if (count < 0 && count != IND_NO_KEY) {
      INDdropHits(l);
      flags_ |= count == IND_INTERRUPTED ? IND_STOPPED : IND_NO_MEMORY;
      return nullptr;
    }
    if (l && !l->count) {
      INDdropHits(l);
      l = nullptr;
    }
    CachedElements &e = (*c)[n->name];
    e.list = l;
    if (l) e.maxLast.reserve(static_cast<size_t>(l->count));
    for (long i = 0; l && i < l->count; i++) {
      const HitEntry &x = INDentry(l, i);
      uint32_t last = lastOf(x.element, x.word);
      e.maxLast.push_back(i ? std::max(e.maxLast.back(), last) : last);
    }
    return &e;
  }

  // Index of the last entry whose element is at most element; -1 none.
  static long lastAtOrBefore(HitList *l, uint32_t element) {
    long lo = 0, hi = l->count;
    while (lo < hi) {
      long mid = lo + (hi - lo) / 2;
      if (INDentry(l, mid).element <= element) lo = mid + 1;
      else hi = mid;
    }
    return lo - 1;
  }

  // CONT with cached left elements: by bisection for each right hit when
  // the right side is small.
  HitList *containingCached(CachedElements *c, HitList *y, bool negated) {
    HitList *x = c->list;
    if (!x) return nullptr;
    if (negated || !y || y->count >= 2 * x->count) return containing(x, y, negated);
    // The elements of y one by one, each found by galloping forward: its
    // holders are the cached elements at or before it whose subtree
    // reaches it, and the prefix maximum of the subtree ends tells where
    // to stop looking back.
    std::vector<long> holders;
    long at = 0;  // the first cached element after the y element
    for (long j = 0; j < y->count;) {
      if (step()) return nullptr;
      uint32_t e = INDentry(y, j).element;
      if (e == UINT32_MAX) {
        at = x->count;
        j = y->count;
      } else {
        at = gallop(x, at, e + 1, 0);
        j = gallop(y, j, e + 1, 0);
      }
      for (long i = at - 1; i >= 0 && c->maxLast[static_cast<size_t>(i)] >= e; i--) {
        const HitEntry &a = INDentry(x, i);
        if (lastOf(a.element, a.word) >= e) holders.push_back(i);
      }
    }
    if (!std::is_sorted(holders.begin(), holders.end())) std::sort(holders.begin(), holders.end());
    holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
    HitList *r = fresh();
    for (long i : holders) {
      const HitEntry &a = INDentry(x, i);
      if (r && !put(r, a.element, a.word, a.length)) return fail(r);
    }
    return r;
  }

  // IN with cached right elements.
  HitList *insideCached(HitList *x, CachedElements *c, bool negated) {
    HitList *y = c->list;
    if (!y) return negated ? copy(x) : nullptr;
    if (!x || x->count * 8 >= y->count) return inside(x, y, negated);
    HitList *r = fresh();
    for (long j = 0; r && j < x->count; j++) {
      if (step()) break;
      const HitEntry &a = INDentry(x, j);
      bool in = false;
      for (long i = lastAtOrBefore(y, a.element);
           !in && i >= 0 && c->maxLast[static_cast<size_t>(i)] >= a.element; i--) {
        const HitEntry &b = INDentry(y, i);
        in = lastOf(b.element, b.word) >= a.element;
      }
      if (in != negated && !put(r, a.element, a.word, a.length)) return fail(r);
    }
    return r;
  }

  //----- reading
 private:

  // Reads a word or pattern of kind: the count or a reader code.
  long read(int kind, const char *text, HitList **out, bool variants) {
    *out = nullptr;
    long n;
    if (firstWild(text)) {
      n = INDreadPattern(h_, kind, text, nullptr, out);
      if (n == -1 || (n == 0 && !*out)) n = IND_NO_KEY;
      else if (n == -3) n = IND_INTERRUPTED;
    } else {
      n = INDreadWord(h_, kind, text, out, variants ? 0 : 1);
    }
    if (n <= 0 && *out && !(*out)->count) {
      INDdropHits(*out);
      *out = nullptr;
    }
    if (n < 0) {
      INDdropHits(*out);
      *out = nullptr;
    }
    return n;
  }

  // Each hit of l with flag bits added.
  static void mark(HitList *l, int bits) {
    for (long i = 0; l && i < l->count; i++) INDentry(l, i).length |= static_cast<uint16_t>(bits);
  }

  HitList *term(const QueryEntry &q) {
    if (!q.word && !q.before && !q.after) {
      flags_ |= IND_SYNTAX;
      return nullptr;
    }
    HitList *w = nullptr;
    long nw = 0;
    if (q.word) {
      nw = read(IND_KIND_WORD, q.word, &w, true);
      if (stopped()) nw = IND_INTERRUPTED;
    }
    HitList *b = nullptr, *a = nullptr;
    long nb = IND_NO_KEY, na = IND_NO_KEY;
    bool readPunct = !q.word || (nw >= 0 && !(h_->elementLevel && nw > 0));
    if (readPunct) {
      if (q.before) nb = read(IND_KIND_PUNCT_BEFORE, q.before, &b, false);
      // Without a word the punctuation is read as after-punctuation too,
      // in place of the entry's own.
      const char *after = q.word ? q.after : (q.before ? q.before : q.after);
      if (after) na = read(IND_KIND_PUNCT_AFTER, after, &a, false);
      if (stopped()) {
        INDdropHits(w);
        INDdropHits(a);
        INDdropHits(b);
        return nullptr;
      }
      if (nb == IND_BROKEN || na == IND_BROKEN) flags_ |= IND_NO_MEMORY;
      bool empty = (q.before && q.word && nb == IND_NO_KEY) || (after && na == IND_NO_KEY);
      if (empty) {
        INDdropHits(w);
        INDdropHits(a);
        INDdropHits(b);
        flags_ |= IND_EMPTY;
        return nullptr;
      }
    }
    bool hasB = q.before != nullptr && (q.word || nb >= 0), hasA = q.after != nullptr || !q.word;
    if (!q.word) {
      HitList *r = nullptr;
      if (b && a) {
        mark(b, IND_HIT_BEFORE | IND_HIT_AFTER);
        mark(a, IND_HIT_BEFORE | IND_HIT_AFTER);
        r = merge(b, a);
      } else if (b) {
        mark(b, IND_HIT_BEFORE);
        r = copy(b);
      } else if (a) {
        mark(a, IND_HIT_AFTER);
        r = copy(a);
      }
      INDdropHits(a);
      INDdropHits(b);
      return settle(r);
    }
    if (nw == IND_INTERRUPTED || nw == IND_BROKEN || nw == IND_NO_KEY) {
      flags_ |= nw == IND_INTERRUPTED ? IND_STOPPED : nw == IND_BROKEN ? IND_NO_MEMORY : IND_EMPTY;
      INDdropHits(w);
      return nullptr;
    }
    // The positions where the punctuation that the entry names stands.
    HitList *punct = nullptr;
    int bits = 0;
    if (hasB && hasA) {
      punct = elementAnd(b, a, true);
      bits = IND_HIT_BEFORE | IND_HIT_AFTER;
    } else if (hasB) {
      punct = copy(b);
      bits = IND_HIT_BEFORE;
    } else if (hasA) {
      punct = copy(a);
      bits = IND_HIT_AFTER;
    }
    INDdropHits(a);
    INDdropHits(b);
    if (nw == 0) {
      flags_ |= IND_PARTIAL;
      INDdropHits(w);
      mark(punct, bits);
      return settle(punct);
    }
    if (h_->elementLevel) {
      bool any = false;
      for (long i = 0; i < w->count && !any; i++) any = INDentry(w, i).word != 0;
      if (!any) flags_ |= IND_PARTIAL;
    }
    if (!hasB && !hasA) return settle(w);
    HitList *r = elementAnd(w, punct, true);
    INDdropHits(w);
    INDdropHits(punct);
    mark(r, bits);
    return settle(r);
  }

  static bool isStar(const QueryEntry &q) {
    return q.word && !strcmp(q.word, "*") && !q.before && !q.after;
  }

  HitList *phrase(const QueryNode *n) {
    if (n->count == 0) {
      flags_ |= IND_EMPTY;
      return nullptr;
    }
    if (n->count == 1) return term(n->entries[0]);
    int k = 0;
    while (k < n->count && isStar(n->entries[k])) k++;
    HitList *list;
    if (k == n->count) {
      k = n->count - 1;
      list = term(n->entries[k]);
    } else {
      list = term(n->entries[k]);
    }
    bool dead = list == nullptr;
    if (dead && !(flags_ & IND_EMPTY)) {
      // No list without flag 4: interrupted or out of memory.
      return nullptr;
    }
    for (int j = k + 1; j < n->count; j++) {
      if (isStar(n->entries[j])) continue;
      int before = flags_;
      HitList *t = term(n->entries[j]);
      if (stopped()) {
        INDdropHits(t);
        INDdropHits(list);
        return nullptr;
      }
      if (dead) {
        INDdropHits(t);
        continue;
      }
      if (!t) {
        if (flags_ & IND_EMPTY) {
          dead = true;
          INDdropHits(list);
          list = nullptr;
        } else {
          flags_ = before | (flags_ & (IND_NO_MEMORY | IND_STOPPED));
        }
        continue;
      }
      HitList *shrunk;
      if (h_->elementLevel) {
        shrunk = intersect(list, t, 0);
        flags_ |= IND_FELL_BACK;
      } else {
        shrunk = followedBy(list, t, static_cast<uint32_t>(j - k));
      }
      INDdropHits(list);
      INDdropHits(t);
      list = shrunk;
      if (!list || !list->count) {
        INDdropHits(list);
        list = nullptr;
        dead = true;
        flags_ |= IND_EMPTY;
      }
    }
    if (dead || !list) {
      INDdropHits(list);
      flags_ |= IND_EMPTY;
      return nullptr;
    }
    uint16_t length = static_cast<uint16_t>(n->count);
    if (n->entries[0].before) length |= IND_HIT_BEFORE;
    if (n->entries[n->count - 1].after) length |= IND_HIT_AFTER;
    HitList *r = fresh();
    for (long i = 0; r && i < list->count; i++) {
      const HitEntry &e = INDentry(list, i);
      // Word numbers start at 1: a hit without k words before it has no
      // place for the leading "*" entries.
      if (!h_->elementLevel && e.word <= static_cast<uint32_t>(k)) continue;
      uint32_t w = h_->elementLevel ? e.word : e.word - static_cast<uint32_t>(k);
      if (!put(r, e.element, w, length)) {
        r = fail(r);
        break;
      }
    }
    INDdropHits(list);
    return settle(r);
  }

  // The hits of l followed by a hit of t exactly d words later. The
  // shorter list is walked and the other galloped through.
  HitList *followedBy(HitList *l, HitList *t, uint32_t d) {
    HitList *r = fresh();
    if (!r) return nullptr;
    if (t->count * 4 < l->count) {
      long i = 0;
      for (long j = 0; j < t->count && i < l->count; j++) {
        if (step()) break;
        uint32_t w = INDentry(t, j).word;
        if (w < d) continue;
        i = gallopWord(l, i, w - d);
        for (; i < l->count && INDentry(l, i).word == w - d; i++) {
          const HitEntry &e = INDentry(l, i);
          if (!put(r, e.element, e.word, e.length)) return fail(r);
        }
      }
      return r;
    }
    long j = 0;
    for (long i = 0; i < l->count; i++) {
      if (step()) break;
      const HitEntry &e = INDentry(l, i);
      uint32_t want = e.word + d;
      j = gallopWord(t, j, want);
      if (j >= t->count) break;
      if (INDentry(t, j).word == want && !put(r, e.element, e.word, e.length)) return fail(r);
    }
    return r;
  }

  //----- attribute filter

  static bool numeric(const char *v) {
    const char *p = v;
    if (*p == '-') p++;
    int digits = 0, dots = 0;
    for (; *p; p++) {
      if (*p >= '0' && *p <= '9') digits++;
      else if (*p == '.' && ++dots <= 1) continue;
      else return false;
    }
    return digits > 0;
  }

  static std::string lowered(const char *s) {
    std::string r(s);
    for (char &c : r) c = static_cast<char>(STRlowerMap[static_cast<unsigned char>(c)]);
    return r;
  }

  // The elements having the attribute at all.
  HitList *having(const char *name) {
    std::string pattern = escapeLiteral(std::string(name) + "=") + "*";
    HitList *r = nullptr;
    long n = INDreadPattern(h_, IND_KIND_ATTRIBUTE, pattern.c_str(), nullptr, &r);
    if (n == -2) flags_ |= IND_NO_MEMORY;
    if (n == -3) flags_ |= IND_STOPPED;
    return r;
  }

  static void clearWords(HitList *l) {
    for (long i = 0; l && i < l->count; i++) INDentry(l, i).word = 0;
  }

  HitList *equalTo(const char *name, const char *value) {
    std::string literal = std::string(name) + "=" + value;
    HitList *r = nullptr;
    long n;
    if (firstWild(value)) {
      std::string pattern = escapeLiteral(std::string(name) + "=") + value;
      n = INDreadPattern(h_, IND_KIND_ATTRIBUTE, pattern.c_str(), nullptr, &r);
      if (n == -1 || (n == 0 && !r)) n = IND_NO_KEY;
    } else {
      n = INDreadWord(h_, IND_KIND_ATTRIBUTE, literal.c_str(), &r, 1);
      if (n == IND_NO_KEY) {
        std::string upper(value);
        for (char &c : upper) c = static_cast<char>(STRupperMap[static_cast<unsigned char>(c)]);
        n = INDreadWord(h_, IND_KIND_ATTRIBUTE, (std::string(name) + "=" + upper).c_str(), &r, 1);
      }
    }
    if (n == IND_BROKEN || n == -2) flags_ |= IND_NO_MEMORY;
    if (n == IND_INTERRUPTED || n == -3) flags_ |= IND_STOPPED;
    clearWords(r);
    return r;
  }

  HitList *compared(const QueryNode *t) {
    const char *q = t->left && t->left->kind == IND_NODE_PHRASE && t->left->count
                        ? t->left->entries[0].word
                        : nullptr;
    std::string qs = q ? q : (t->left ? std::to_string(t->left->number) : "");
    bool num = numeric(qs.c_str());
    float qv = static_cast<float>(atof(qs.c_str()));
    std::string ql = lowered(qs.c_str());
    std::string prefix = std::string(t->name) + "=";
    std::vector<HitList *> lists;
    if (INDvocabSeek(h_, IND_KIND_ATTRIBUTE, prefix.c_str()) == 0) {
      std::vector<char> text(IND_VOCAB_TEXT + 2);
      long count;
      while (INDvocabNext(h_, text.data(), &count) == 1) {
        if (strncmp(text.data(), prefix.c_str(), prefix.size()) != 0) break;
        if (step()) break;
        std::string value(text.data() + prefix.size());
        if (value.size() > 255) value.resize(255);
        int c;
        if (num) {
          float v = static_cast<float>(atof(value.c_str()));
          c = v < qv ? -1 : v > qv ? 1 : 0;
        } else {
          c = lowered(value.c_str()).compare(ql);
          c = c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        bool pass = (t->op == IND_TEST_LT && c < 0) || (t->op == IND_TEST_GT && c > 0) ||
                    (t->op == IND_TEST_LE && c <= 0) || (t->op == IND_TEST_GE && c >= 0);
        if (!pass) continue;
        HitList *l = nullptr;
        long n = INDreadWord(h_, IND_KIND_ATTRIBUTE, text.data(), &l, 1);
        if (n == IND_BROKEN) flags_ |= IND_NO_MEMORY;
        if (n > 0) lists.push_back(l);
        else INDdropHits(l);
      }
    }
    HitList *r = nullptr;
    long n = mergeMany(h_, lists, &r);
    if (n == -2) flags_ |= IND_NO_MEMORY;
    if (n == -3) flags_ |= IND_STOPPED;
    return r;
  }

  // The elements satisfying one test; elements are the element's own hits
  // (for NULL tests).
  HitList *filter(const QueryNode *t, HitList *elements) {
    if (t->kind != IND_NODE_TEST) {
      flags_ |= IND_SYNTAX;
      return nullptr;
    }
    switch (t->op) {
      case IND_TEST_EQ: {
        const char *v = t->left && t->left->kind == IND_NODE_PHRASE && t->left->count
                            ? t->left->entries[0].word
                            : "";
        HitList *eq = equalTo(t->name, v ? v : "");
        if (!t->negated) return eq;
        HitList *all = having(t->name);
        clearWords(all);
        HitList *r = elementDifference(all, eq);
        INDdropHits(all);
        INDdropHits(eq);
        return r;
      }
      case IND_TEST_NULL: {
        HitList *with = having(t->name);
        clearWords(with);
        if (t->negated) return with;
        HitList *r = elementDifference(elements, with);
        INDdropHits(with);
        clearWords(r);
        return r;
      }
      default: {
        HitList *pass = compared(t);
        if (!t->negated) return pass;
        HitList *all = having(t->name);
        HitList *r = elementDifference(all, pass);
        INDdropHits(all);
        INDdropHits(pass);
        return r;
      }
    }
  }

  HitList *element(const QueryNode *n) {
    if (CachedElements *c = cached(n)) return settle(copy(c->list));
    if (stopped()) return nullptr;
    const QueryNode *test = n->left;
    while (test && test->kind == IND_NODE_BOOL) test = test->left;
    bool any = !strcmp(n->name, "*");
    HitList *elements = nullptr;
    if (!(any && test && test->op != IND_TEST_NULL)) {
      long c = read(IND_KIND_ELEMENT, n->name, &elements, false);
      if (c == IND_NO_KEY || c == 0) {
        INDdropHits(elements);
        flags_ |= IND_EMPTY;
        return nullptr;
      }
      if (c < 0) {
        flags_ |= c == IND_INTERRUPTED ? IND_STOPPED : IND_NO_MEMORY;
        return nullptr;
      }
    }
    if (!n->left) return settle(elements);
    HitList *f = filter(n->left, elements);
    if (any) {
      INDdropHits(elements);
      return settle(f);
    }
    HitList *r = elementAnd(elements, f);
    INDdropHits(elements);
    INDdropHits(f);
    return settle(r);
  }

  //----- nodes

  HitList *evalNode(const QueryNode *n) {
    switch (n->kind) {
      case IND_NODE_ELEMENT: return element(n);
      case IND_NODE_PHRASE: return phrase(n);
      case IND_NODE_BOOL: return boolean(n);
      case IND_NODE_CONTAIN: return containment(n);
      case IND_NODE_NEAR: return proximity(n);
      default: flags_ |= IND_SYNTAX; return nullptr;
    }
  }

  HitList *boolean(const QueryNode *n) {
    HitList *a, *b;
    if (!operands(n, &a, &b)) return nullptr;
    HitList *r = nullptr;
    if (n->op == IND_OR) {
      r = merge(a, b);
    } else if (n->op == IND_ELEMENT_AND) {
      r = a && b ? elementAnd(a, b) : nullptr;
    } else if (h_->elementLevel) {
      r = intersect(a, b, 0);
      flags_ |= IND_FELL_BACK;
    } else if (n->right->kind == IND_NODE_PHRASE && n->right->negated) {
      if (!a) {
        INDdropHits(b);
        flags_ |= IND_EMPTY;
        return nullptr;
      }
      r = b ? near(a, b, IND_EITHER, h_->window, true) : copy(a);
    } else {
      if (!a || !b) {
        HitList *other = a ? a : b;
        flags_ &= IND_PARTIAL | IND_SYNTAX | IND_NO_MEMORY | IND_STOPPED;
        if (flags_ & IND_PARTIAL) return settle(other);
        INDdropHits(other);
        flags_ |= IND_EMPTY;
        return nullptr;
      }
      HitList *x = near(a, b, IND_EITHER, h_->window, false);
      HitList *y = near(b, a, IND_EITHER, h_->window, false);
      r = merge(x, y);
      INDdropHits(x);
      INDdropHits(y);
    }
    INDdropHits(a);
    INDdropHits(b);
    return settle(r);
  }

  // X CONT A1 CONT A2 ... CONT Ak, none negated and no inner node shared,
  // over the cached elements of a plain X: the X elements that hold a hit
  // of every Ai. Each step keeps those elements of the step before that
  // hold a hit of one more operand, so the operands may come in any
  // order: the one with the fewest hits goes first, and the later steps
  // gallop through the larger lists from the few elements left. False
  // when the node is no such chain (nothing evaluated then).
  bool chain(const QueryNode *n, HitList **out) {
    std::vector<const QueryNode *> operands;  // the outermost first
    const QueryNode *at = n;
    while (at && at->kind == IND_NODE_CONTAIN && at->op == IND_CONT && !at->negated &&
           (at == n || at->useCount <= 1)) {
      operands.push_back(at->right);
      at = at->left;
    }
    if (operands.size() < 2 || !at) return false;
    CachedElements *c = cached(at);
    if (stopped()) {
      *out = nullptr;
      return true;
    }
    if (!c) return false;
    std::vector<HitList *> lists;
    auto dropAll = [&lists]() {
      for (HitList *l : lists) INDdropHits(l);
    };
    for (auto it = operands.rbegin(); it != operands.rend(); ++it) {
      lists.push_back(eval(*it));
      if (stopped()) {
        dropAll();
        *out = nullptr;
        return true;
      }
    }
    std::stable_sort(lists.begin(), lists.end(),
                     [](HitList *a, HitList *b) { return INDhitCount(a) < INDhitCount(b); });
    HitList *r = INDhitCount(lists[0]) ? containingCached(c, lists[0], false) : nullptr;
    for (size_t i = 1; i < lists.size() && r && r->count && !stopped(); i++) {
      HitList *next = containing(r, lists[i], false);
      INDdropHits(r);
      r = next;
    }
    dropAll();
    if (stopped()) {
      INDdropHits(r);
      *out = nullptr;
      return true;
    }
    *out = settle(r);
    return true;
  }

  HitList *containment(const QueryNode *n) {
    if (!h_->elementLevel && n->op == IND_CONT && !n->negated) {
      HitList *r;
      if (chain(n, &r)) return r;
    }
    if (!h_->elementLevel && (n->op == IND_CONT || n->op == IND_IN)) {
      const QueryNode *plain = n->op == IND_CONT ? n->left : n->right;
      CachedElements *c = cached(plain);
      if (stopped()) return nullptr;
      if (c) {
        HitList *other = eval(n->op == IND_CONT ? n->right : n->left);
        if (stopped()) {
          INDdropHits(other);
          return nullptr;
        }
        HitList *r = n->op == IND_CONT ? containingCached(c, other, n->negated != 0)
                                       : insideCached(other, c, n->negated != 0);
        INDdropHits(other);
        return settle(r);
      }
    }
    HitList *x, *y;
    if (!operands(n, &x, &y)) return nullptr;
    bool neg = n->negated != 0;
    HitList *r = nullptr;
    if (h_->elementLevel) {
      r = intersect(x, y, 3);
      flags_ |= IND_FELL_BACK;
    } else {
      switch (n->op) {
        case IND_CONT: r = containing(x, y, neg); break;
        case IND_IN: r = inside(x, y, neg); break;
        case IND_DIRECT_CONT: r = directly(x, y, true, neg); break;
        default: r = directly(y, x, false, neg); break;
      }
    }
    INDdropHits(x);
    INDdropHits(y);
    return settle(r);
  }

  HitList *proximity(const QueryNode *n) {
    HitList *x, *y;
    if (!operands(n, &x, &y)) return nullptr;
    HitList *r;
    if (h_->elementLevel) {
      r = intersect(x, y, 0);
      flags_ |= IND_FELL_BACK;
    } else if (!x) {
      r = nullptr;
    } else if (!y) {
      r = n->negated ? copy(x) : nullptr;
    } else {
      r = near(x, y, n->op, n->distance, n->negated != 0);
    }
    INDdropHits(x);
    INDdropHits(y);
    return settle(r);
  }
};

}  // namespace

HitList *INDevaluate(IndexHandle *h, QueryNode *node, int entry, int *flags) {
  int local = 0;
  if (!flags) flags = &local;
  if (!h || !node) return nullptr;
  Evaluator ev(h, flags);
  if (entry >= 0 && node->kind == IND_NODE_PHRASE) return ev.entry(node, entry);
  return ev.eval(node);
}

//----- queries

namespace {

// A NOT phrase stands only as the right operand of a word-level AND (the
// parser turns one under CONT into NOT CONT).
bool strayNot(const QueryNode *root) {
  std::vector<std::pair<const QueryNode *, bool>> stack{{root, false}};
  std::vector<const QueryNode *> seen;
  while (!stack.empty()) {
    auto [n, allowed] = stack.back();
    stack.pop_back();
    if (!n) continue;
    if (n->kind == IND_NODE_PHRASE && n->negated && !allowed) return true;
    if (n->kind == IND_NODE_ELEMENT || n->kind == IND_NODE_TEST) continue;
    bool rightAllowed = n->kind == IND_NODE_BOOL && n->op == IND_AND;
    stack.push_back({n->left, false});
    stack.push_back({n->right, rightAllowed});
  }
  return false;
}

// A query reads many records: the shared block pool of the keyed record
// files grows to hold what the queries of an index read again and again
// (the key tree near its roots, the records of frequent words), up to
// 512 blocks of 4 KB, or the whole index.dat when that is smaller. A pool
// the size of the index costs its memory and, after each open, the time
// to set up blocks that one query mostly never reads.
constexpr long QUERY_POOL_BLOCKS = 512;

void sizePool(IndexHandle *h) {
  if (!h->ibase || !h->dir) return;
  std::string path = std::string(h->dir) + "/index.dat";
  long size = OSdiskSize(path.c_str());
  if (size > 0) IBASEreservePool(static_cast<int>(std::min<long>(size / 4096 + 1, QUERY_POOL_BLOCKS)));
}

}  // namespace

HitList *INDquery(IndexHandle *h, const char *text, int *flags) {
  int local = 0;
  if (!flags) flags = &local;
  *flags = 0;
  if (!h) return nullptr;
  INDresetProgress(h);
  if (!text) {
    *flags |= IND_EMPTY;
    return nullptr;
  }
  int elementLevel = 0;
  QueryNode *root = INDparse(h->dataDir, text, flags, &elementLevel);
  FallocArena *arena = _INDtakeParserArena();
  auto drop = [&](HitList *l) {
    INDdropHits(l);
    if (arena) FALLOCdestroy(arena);
    return static_cast<HitList *>(nullptr);
  };
  if (!root || strayNot(root)) {
    *flags |= IND_SYNTAX;
    return drop(nullptr);
  }
  HitList *result = nullptr;
  if (h->mode == IND_MODE_VIRTUAL) {
    result = INDnewHits(h);
    if (!result) {
      *flags |= IND_NO_MEMORY;
      return drop(nullptr);
    }
    uint32_t first = 2;
    bool any = false;
    for (int i = 0; i < h->subCount && !h->interrupted; i++) {
      IndexSub &s = h->subs[i];
      long size = s.book ? ETsubtreeSize(s.book, 1) : 0;
      IndexHandle *sub = s.path ? INDopen(h->dataDir, s.path, IND_MODE_READ, s.book) : nullptr;
      if (sub) {
        sizePool(sub);
        sub->progress = h->progress;
        sub->progressArgument = h->progressArgument;
        sub->window = h->window;
        sub->skipPlain = h->skipPlain;
        sub->skipAccented = h->skipAccented;
        int subFlags = *flags & ~IND_EMPTY;
        HitList *part = INDevaluate(sub, root, -1, &subFlags);
        if (sub->interrupted) h->interrupted = 1;
        *flags |= subFlags;
        for (long j = 0; part && j < part->count; j++) {
          const HitEntry &e = INDentry(part, j);
          eid v = e.element >= 2 ? first + e.element - 2 : 1;
          if (h->book && s.book && !ETlocalToVirtual(s.book, e.element, h->book, &v)) continue;
          if (INDappendHit(result, v, e.word, e.length)) {
            *flags |= IND_NO_MEMORY;
            INDdropHits(part);
            INDclose(sub);
            return drop(result);
          }
          any = true;
        }
        INDdropHits(part);
        INDclose(sub);
      }
      if (size > 1) first += static_cast<uint32_t>(size - 1);
    }
    if (h->interrupted) {
      // handled below
    } else if (!any) {
      *flags |= IND_EMPTY;
      if (h->progress) h->progress(h, h->progressArgument);
      return drop(result);
    } else {
      *flags &= ~IND_EMPTY;
    }
  } else {
    sizePool(h);
    result = INDevaluate(h, root, -1, flags);
  }
  if (h->progress) h->progress(h, h->progressArgument);
  if (h->interrupted) {
    *flags = IND_STOPPED;
    return drop(result);
  }
  if (!result || !result->count) {
    *flags |= IND_EMPTY;
    return drop(result);
  }
  if (elementLevel) {
    int largest = 0;
    for (long i = 0; i < result->count; i++) {
      HitEntry &e = INDentry(result, i);
      uint32_t n = e.word;
      e.word = 0;
      e.length = static_cast<uint16_t>(n > 32767 ? 0 : n);
      if (e.length == 0) largest = 32767;
      else largest = std::max(largest, static_cast<int>(e.length));
    }
    result->largest = largest;
  } else {
    result->largest = 1;
  }
  result->seekElement = 0;
  result->seekIndex = 0;
  result->cursor = 0;
  result->arena = arena;
  return result;
}

//----- combining results

namespace {

bool isElementResult(HitList *l) { return INDentry(l, 0).word == 0; }

// A copy of an element result in evaluation form (the length in the word
// field), or the other way round.
HitList *converted(IndexHandle *h, HitList *l, bool toEvaluation, int *flags) {
  HitList *r = INDnewHits(h);
  for (long i = 0; r && i < l->count; i++) {
    const HitEntry &e = INDentry(l, i);
    bool ok = toEvaluation ? INDappendHit(r, e.element, e.length, 1) == 0
                           : INDappendHit(r, e.element, 0, static_cast<uint16_t>(e.word)) == 0;
    if (!ok) {
      INDdropHits(r);
      r = nullptr;
    }
  }
  if (!r) *flags |= IND_NO_MEMORY;
  return r;
}

}  // namespace

HitList *INDcombineHits(IndexHandle *h, HitList *a, HitList *b, int op, int *flags,
                        int freeInputs) {
  int local = 0;
  if (!flags) flags = &local;
  if (!h && a) h = a->index;
  auto finish = [&](HitList *r) {
    if (freeInputs) {
      INDfreeHits(a);
      INDfreeHits(b);
    }
    if (!r || !r->count) {
      INDdropHits(r);
      *flags |= IND_EMPTY;
      return static_cast<HitList *>(nullptr);
    }
    *flags &= ~IND_EMPTY;
    r->largest = 32767;
    r->seekElement = 0;
    r->seekIndex = 0;
    r->cursor = 0;
    return r;
  };
  if (!h || !a || !a->count || !b || !b->count) return finish(nullptr);
  bool aElements = isElementResult(a), bElements = isElementResult(b);
  Evaluator ev(h, flags);
  HitList *r = nullptr;
  switch (op) {
    case IND_COMBINE_INSIDE:
    case IND_COMBINE_NOT_INSIDE: {
      if (!bElements) {
        *flags |= IND_SYNTAX;
        return finish(nullptr);
      }
      HitList *e = converted(h, b, true, flags);
      if (e) r = ev.inside(a, e, op == IND_COMBINE_NOT_INSIDE);
      INDdropHits(e);
      break;
    }
    case IND_COMBINE_CONTAINING:
    case IND_COMBINE_NOT_CONTAINING: {
      if (!aElements) {
        *flags |= IND_SYNTAX;
        return finish(nullptr);
      }
      HitList *e = converted(h, a, true, flags);
      HitList *c = e ? ev.containing(e, b, op == IND_COMBINE_NOT_CONTAINING) : nullptr;
      r = c && c->count ? converted(h, c, false, flags) : nullptr;
      INDdropHits(e);
      INDdropHits(c);
      break;
    }
    case IND_COMBINE_UNION:
    case IND_COMBINE_NEAR: {
      if (aElements != bElements) {
        *flags |= IND_SYNTAX;
        return finish(nullptr);
      }
      if (op == IND_COMBINE_UNION) {
        r = ev.merge(a, b);
      } else {
        HitList *x = ev.near(a, b, IND_EITHER, h->window, false);
        HitList *y = ev.near(b, a, IND_EITHER, h->window, false);
        r = ev.merge(x, y);
        INDdropHits(x);
        INDdropHits(y);
      }
      break;
    }
    default: *flags |= IND_SYNTAX; return finish(nullptr);
  }
  return finish(r);
}
