/*
** et_walk.cpp
** Walkers over subtrees and the depth-first traversals built on them.
*/
#include <cstring>

#include "etP.h"
#include "os.h"

namespace {

// Walks an element subtree in document order, forwards or backwards, and shows nodes in an enter
// and a leave state. A walker holds the step that is due next: ETgenNext hands it out, then
// advance works out the one after it. The traversal functions share run, which makes a walker,
// passes its steps to the callbacks and destroys it. Two limits end a walk over damaged links:
// guard demands steady order of entered nodes, and steps caps the number of moves.
constexpr eid NO_GUARD = 0xFFFFFFFFu;

// The copy of the qualified tag that the callbacks receive (2047 characters).
char callbackTag[ET_TAG_MAX];

void finish(ElementWalker *w) { w->state = ET_FINISHED; }

// Moves to node n in state enter, unless that breaks document order (a
// damaged book): forward walks enter nodes in ascending order, backward
// walks in descending order.
void enter(ElementWalker *w, eid n) {
  bool inOrder = w->direction > 0 ? n > w->guard : n < w->guard;
  if (!inOrder) return finish(w);
  w->guard = n;
  w->current = n;
  w->state = ET_ENTER;
}

// For node 1 with children 2 and 3, a forward walk gives enter 1, enter 2, leave 2, enter 3, leave
// 3, leave 1. A backward walk gives exactly the reverse.
void advance(ElementWalker *w) {
  if (w->state == ET_FINISHED) return;
  // Moves into the leave state do not pass the guard, so this budget is what ends a circle made of
  // them.
  if (--w->steps < 0) return finish(w);
  BookHandle *h = w->book;
  eid cur = w->current;
  if (w->direction > 0) {
    if (w->state == ET_ENTER && w->descend) {
      eid c = ETfirstChild(h, cur);
      if (c) {
        enter(w, c);
      } else {
        w->state = ET_LEAVE;
      }
      return;
    }
    // The test comes before the sibling lookup, so the siblings of top stay outside the walk.
    if (cur == w->top) return finish(w);
    eid s = ETnextSibling(h, cur);
    if (s) return enter(w, s);
    eid p = ETparent(h, cur);
    if (!p) return finish(w);
    // Set directly and not through enter: the parent has a lower number than the guard and would
    // be refused.
    w->current = p;
    w->state = ET_LEAVE;
    return;
  }
  if (w->state == ET_LEAVE && w->descend) {
    eid c = ETlastChild(h, cur);
    if (c) {
      w->current = c;
      w->state = ET_LEAVE;
    } else {
      enter(w, cur);
    }
    return;
  }
  if (cur == w->top) return finish(w);
  eid s = ETprevSibling(h, cur);
  if (s) {
    w->current = s;
    w->state = ET_LEAVE;
    return;
  }
  eid p = ETparent(h, cur);
  if (!p) return finish(w);
  enter(w, p);
}

// A backward walk that starts by leaving a node has entered none yet, so NO_GUARD lets the first
// enter pass. A node has at most two states, so a book of 10 nodes gets 24 steps, enough for a
// full walk.
void resetGuard(ElementWalker *w) {
  if (w->direction > 0)
    w->guard = w->current;
  else
    w->guard = w->state == ET_ENTER ? w->current : NO_GUARD;
  w->steps = 2 * static_cast<long>(w->book->nodeCount) + 4;
}

// A missing callback counts as a wish to go on. The tag buffer is overwritten by the next call, so
// a callback that wants to keep the tag must copy it.
int call(ETvisitFn fn, BookHandle *h, eid e) {
  if (!fn) return 1;
  std::strncpy(callbackTag, ETqtag(h, e), sizeof callbackTag - 1);
  callbackTag[sizeof callbackTag - 1] = '\0';
  return fn(e, callbackTag);
}

// Runs a walker to its end, calling pre on the first appearance of every
// node and post on its second; 0 when a callback stopped it.
int run(BookHandle *h, eid top, eid start, int direction, ETvisitFn pre, ETvisitFn post) {
  int first = direction > 0 ? ET_ENTER : ET_LEAVE;
  ElementWalker *w = ETgenNew(h, top, start, first, direction, 1);
  if (!w) return 1;
  eid e;
  int state, go = 1;
  while (go && ETgenNext(w, &e, &state)) go = call(state == first ? pre : post, h, e);
  ETgenDestroy(w);
  return go;
}

}  // namespace

// Only the sign of startState counts, and 0 makes a walker that is already finished. The caller
// owns the result and must pass it to ETgenDestroy.
ElementWalker *ETgenNew(BookHandle *h, eid top, eid start, int startState, int direction,
                        int descend) {
  if (!_ETvalid(h, "ETgenNew") || top == 0 || top > h->nodeCount) return nullptr;
  if (!ETinSubtree(h, start, top)) return nullptr;
  ElementWalker *w = static_cast<ElementWalker *>(OScalloc(sizeof(ElementWalker)));
  if (!w) return nullptr;
  w->book = h;
  w->top = top;
  w->direction = direction < 0 ? -1 : 1;
  w->current = start;
  w->state = startState < 0 ? ET_LEAVE : startState > 0 ? ET_ENTER : ET_FINISHED;
  w->descend = descend ? 1 : 0;
  resetGuard(w);
  return w;
}

int ETgenNext(ElementWalker *w, eid *node, int *state) {
  if (!w || w->state == ET_FINISHED) return 0;
  if (node) *node = w->current;
  if (state) *state = w->state;
  advance(w);
  return 1;
}

// The walker moves on at once, so the next ETgenNext returns the step after the given one. Seeking
// to the leave state of a node in a forward walk thus passes over its children.
void ETgenSeek(ElementWalker *w, eid node, int state) {
  if (!w) return;
  w->current = node;
  w->state = state < 0 ? ET_LEAVE : state > 0 ? ET_ENTER : ET_FINISHED;
  resetGuard(w);
  advance(w);
}

void ETgenDestroy(ElementWalker *w) { OSfree(w); }

void ETforEach(BookHandle *h, eid node, ETvisitFn fn) {
  if (fn) run(h, node, node, 1, fn, nullptr);
}

int ETtraverse(BookHandle *h, eid node, ETvisitFn pre, ETvisitFn post) {
  return run(h, node, node, 1, pre, post);
}

int ETtraverseReverse(BookHandle *h, eid node, ETvisitFn pre, ETvisitFn post) {
  return run(h, node, node, -1, pre, post);
}

int ETtraverseFrom(BookHandle *h, eid top, eid start, ETvisitFn pre, ETvisitFn post) {
  return run(h, top, start, 1, pre, post);
}

int ETtraverseFromReverse(BookHandle *h, eid top, eid start, ETvisitFn pre, ETvisitFn post) {
  return run(h, top, start, -1, pre, post);
}
