/*
** index_nav.cpp
** Stepping through a hit list: first, next, previous, seek and the
** "after" searches, hits per element, and lists made from given elements.
**
** A hit with word position 0 is an element hit (word numbers start at 1):
** its length field holds its length in elements.
*/
#include <algorithm>

#include "indexP.h"

namespace {

inline bool isElementHit(const HitEntry &e) { return e.word == 0; }

// Null for a list made without an index; the callers then treat an element as having no
// descendants.
BookHandle *bookOf(HitList *list) { return list->index ? INDbook(list->index) : nullptr; }

// The last element of an element hit's subtree.
uint32_t endElement(HitList *list, const HitEntry &e) {
  // A stored length of 5 at element 10 ends at element 14. Length 0 means the length is not
  // stored, so the book is asked, and without an answer the element ends at itself.
  if (e.length) return e.element + e.length - 1u;
  BookHandle *b = bookOf(list);
  eid last = b ? ETlastDescendant(b, e.element) : 0;
  return last ? last : e.element;
}

uint32_t endWord(const HitEntry &e) {
  // Only the masked bits hold the number of words; fill reads flags from other bits of the same
  // field. Word 7 with 3 words ends at word 9.
  uint32_t n = e.length & IND_LENGTH_MASK;
  return e.word + (n ? n - 1 : 0);
}

// The index of the first hit at or after (element, word); count when none.
long lowerBound(HitList *list, uint32_t element, uint32_t word) {
  // Entries below lo lie before the target and entries from hi on do not, so the two meet at the
  // answer.
  long lo = 0, hi = list->count;
  while (lo < hi) {
    long mid = lo + (hi - lo) / 2;
    const HitEntry &e = INDentry(list, mid);
    if (e.element < element || (e.element == element && e.word < word)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

void fill(const HitEntry &e, HitPosition *pos) {
  // The end is the start element even for an element hit; INDseekHit works out the end of the
  // subtree itself.
  pos->startElement = pos->endElement = e.element;
  pos->startWord = e.word;
  pos->endWord = isElementHit(e) ? 0 : endWord(e);
  pos->position = isElementHit(e) ? e.length : e.word;
  pos->flags = (e.length >> 5) & 3u;
}

// Whether the hit ends at or after (element, word). An element hit ends
// there when its subtree reaches the element.
bool endsAtOrAfter(HitList *list, const HitEntry &e, uint32_t element, uint32_t word) {
  if (isElementHit(e)) return endElement(list, e) >= element;
  // In different elements the order of the elements alone decides; word positions count only
  // within the same one.
  if (e.element != element) return e.element > element;
  return endWord(e) >= word;
}

}  // namespace

// pos is input and output: it gives the place to look for and receives the hit. Past the last hit
// the call still succeeds and gives the last one.
int INDfirstHit(HitList *list, HitPosition *pos) {
  if (!list || !list->count || !pos) return -1;
  long i = lowerBound(list, pos->startElement, pos->startWord);
  if (i >= list->count) i = list->count - 1;
  list->cursor = i;
  fill(INDentry(list, i), pos);
  return 0;
}

// At the end the cursor stays on the last hit, so calling again fails again and INDprevHit still
// works from there.
int INDnextHit(HitList *list, HitPosition *pos) {
  if (!list || !pos || list->cursor + 1 >= list->count) return -1;
  fill(INDentry(list, ++list->cursor), pos);
  return 0;
}

int INDprevHit(HitList *list, HitPosition *pos) {
  if (!list || !pos || list->cursor <= 0 || list->cursor >= list->count) return -1;
  fill(INDentry(list, --list->cursor), pos);
  return 0;
}

int INDnextHitAfter(HitList *list, eid element, uint32_t word, HitPosition *pos) {
  if (!list || !pos) return -1;
  // Hits are sorted by where they start, not where they end, so an element hit can reach further
  // than those after it. That is why this is a scan and not a binary search.
  for (long i = list->cursor + 1; i < list->count; i++) {
    const HitEntry &e = INDentry(list, i);
    if (endsAtOrAfter(list, e, element, word)) {
      list->cursor = i;
      fill(e, pos);
      return 0;
    }
  }
  return -1;
}

int INDprevHitAfter(HitList *list, eid element, uint32_t word, HitPosition *pos) {
  if (!list || !pos) return -1;
  // Walks back from the hit before the cursor; when none fits, the cursor stays where it was.
  for (long i = std::min(list->cursor, list->count) - 1; i >= 0; i--) {
    const HitEntry &e = INDentry(list, i);
    if (endsAtOrAfter(list, e, element, word)) {
      list->cursor = i;
      fill(e, pos);
      return 0;
    }
  }
  return -1;
}

// Finds the first hit, from a chosen starting point on, that ends at or after the place in pos.
// The starting point comes from largest, the furthest a hit is taken to reach, where 32767 means
// unknown. With largest 4 and element 100 the scan starts at the first hit from element 96 on.
int INDseekHit(HitList *list, HitPosition *pos) {
  if (!list || !pos || !list->count) return -1;
  uint32_t element = pos->startElement, word = pos->startWord;
  const bool unknown = list->largest == 32767;
  if (!unknown) {
    HitPosition at = *pos;
    at.startElement = element > static_cast<uint32_t>(list->largest)
                          ? element - static_cast<uint32_t>(list->largest)
                          : 0;
    at.startWord = word;
    // Called for its effect on the cursor. It overwrites the position it is given, so it gets the
    // copy and pos keeps the place to look for.
    if (INDfirstHit(list, &at) != 0) return -1;
  } else {
    // With the reach unknown, a seek that does not go back resumes at the last answer; one to an
    // earlier element starts again from the first hit.
    list->cursor = element >= list->seekElement && list->seekIndex < list->count
                       ? list->seekIndex
                       : 0;
  }
  list->seekElement = element;
  long answer = -1;
  bool atOnce = false;
  if (endsAtOrAfter(list, INDentry(list, list->cursor), element, word)) {
    answer = list->cursor;
    atOnce = true;
  } else {
    for (long i = list->cursor + 1; i < list->count && answer < 0; i++)
      if (endsAtOrAfter(list, INDentry(list, i), element, word)) answer = i;
  }
  if (answer < 0) {
    list->cursor = list->seekIndex = list->count - 1;
    return -1;
  }
  const HitEntry &e = INDentry(list, answer);
  list->cursor = list->seekIndex = answer;
  pos->startElement = e.element;
  pos->startWord = e.word;
  if (isElementHit(e)) {
    pos->endElement = endElement(list, e);
    pos->endWord = 0;
  } else {
    pos->endElement = e.element;
    pos->endWord = endWord(e);
  }
  pos->flags = (e.length >> 5) & 3u;
  // When the reach is unknown and the starting hit is the answer, the caller's position value is
  // left as it was.
  if (!(unknown && atOnce)) pos->position = isElementHit(e) ? e.length : e.word;
  return 0;
}

// Returns -1 when there are no hits or all lie before the element, and 0 when the next one lies
// beyond its subtree. For hits in elements 3, 5, 5 and 9, an element 4 whose last descendant is 6
// gives 2.
long INDcountHitsIn(HitList *list, eid element) {
  if (!list || !list->count) return -1;
  long i = lowerBound(list, element, 0);
  // Every hit lies before the element.
  if (i >= list->count) return -1;
  BookHandle *b = bookOf(list);
  eid last = b ? ETlastDescendant(b, element) : 0;
  if (!last) last = element;
  long n = 0;
  for (; i < list->count && INDentry(list, i).element <= last; i++) n++;
  return n;
}

// Both -1 and 0 become 0 here.
int INDhasHitIn(HitList *list, eid element) { return INDcountHitsIn(list, element) > 0 ? 1 : 0; }

// Elements must come in ascending order, since nothing sorts them. Without words the entries are
// element hits; given lengths are used as they are. A failed append drops the whole list.
HitList *INDmakeHits(IndexHandle *h, long n, const uint32_t *elements, const int16_t *words,
                     const uint16_t *lengths) {
  if (n < 1 || !elements) return nullptr;
  HitList *list = INDnewHits(h);
  if (!list) return nullptr;
  BookHandle *b = h ? INDbook(h) : nullptr;
  for (long i = 0; i < n; i++) {
    // Goes through the unsigned 16-bit type so that a negative value is not sign-extended: -1
    // becomes 65535.
    uint32_t word = words ? static_cast<uint32_t>(static_cast<uint16_t>(words[i])) : 0;
    uint16_t length;
    if (lengths) {
      length = lengths[i];
    } else if (words) {
      length = 1;
    } else {
      eid last = b ? ETlastDescendant(b, elements[i]) : 0;
      long size = last ? static_cast<long>(last) - static_cast<long>(elements[i]) + 1 : 0;
      // A subtree too large for the field is stored as 0, which makes endElement ask the book
      // again.
      length = static_cast<uint16_t>(size > 0 && size < 32767 ? size : 0);
    }
    if (INDappendHit(list, elements[i], word, length)) {
      INDdropHits(list);
      return nullptr;
    }
  }
  // The reach of these hits is not tracked, so INDseekHit must not jump ahead by it.
  list->largest = 32767;
  return list;
}
