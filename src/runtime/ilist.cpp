/*
** ilist.cpp
** Item lists: doubly linked named items with positions, lookup, a cursor and a sort.
*/
#include "ilist.h"

#include <cstring>

#include "err.h"
#include "ilist.msg"
#include "os.h"
#include "str.h"

namespace {

const char _ilistLiveMagic[8] = {'I', 'L', 'I', 'S', 'T', '*', '*', '\0'};
const char _ilistFreedMagic[8] = {'I', 'L', 'F', 'R', 'E', 'E', 'D', '\0'};

// The compare of the running sort. qsort's compare takes no closure, so the
// compare and its data wait here while OSqsort runs; the flag refuses a sort
// started from inside a compare, which would overwrite them under the outer sort.
IlistCompareFn _ilistSortCompare = nullptr;
void *_ilistSortData = nullptr;
bool _ilistSorting = false;

bool _ILISTmagicOk(const ILIST *list) {
  return std::memcmp(list->magic, _ilistLiveMagic, sizeof list->magic) == 0;
}

// A bad magic: the list cannot be trusted, its error module neither, so
// both reports go out without one. The magic is shown bounded and printable.
void _ILISTreportMagic(const ILIST *list) {
  char text[sizeof list->magic];
  for (size_t i = 0; i + 1 < sizeof text; i++) {
    unsigned char c = static_cast<unsigned char>(list->magic[i]);
    text[i] = (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : (c ? '?' : '\0');
    if (!c) {
      for (size_t j = i; j < sizeof text; j++) text[j] = '\0';
      break;
    }
  }
  text[sizeof text - 1] = '\0';
  ERRreport<8415>(nullptr);
  ERRreport<8416>(nullptr, static_cast<const char *>(text));
}

// Two names match through the compare map, else byte for byte.
bool _ILISTnamesMatch(const ILIST *list, const char *a, const char *b) {
  if (!a || !b) return false;
  if (list->compareMap) return STRcompareMapped(list->compareMap, a, b) == 0;
  return std::strcmp(a, b) == 0;
}

// Order of a sorted list; an unnamed item sorts as the empty name.
int _ILISTcompareNames(const ILIST *list, const char *a, const char *b) {
  if (!a) a = "";
  if (!b) b = "";
  if (list->compareMap) return STRcompareMapped(list->compareMap, a, b);
  return std::strcmp(a, b);
}

// Positive position of p (negative counts from the tail), 0 when no item.
int _ILISTabsolute(const ILIST *list, int p) {
  if (p > 0 && p <= list->count) return p;
  if (p < 0 && p >= -list->count) return list->count + p + 1;
  return 0;
}

// Node at position p, walking from the nearer end; records the position.
IlistNode *_ILISTnodeAt(ILIST *list, int p) {
  int pos = _ILISTabsolute(list, p);
  if (!pos) return nullptr;
  IlistNode *node;
  if (pos <= list->count / 2 + 1) {
    node = list->head;
    for (int i = 1; i < pos && node; i++) node = node->next;
  } else {
    node = list->tail;
    for (int i = list->count; i > pos && node; i--) node = node->prev;
  }
  if (node) list->lastPosition = pos;
  return node;
}

// First node whose name matches, walking from the head; records its
// position, or -1 when none matches.
IlistNode *_ILISTfindNode(ILIST *list, const char *name) {
  int pos = 1;
  if (name) {
    for (IlistNode *node = list->head; node; node = node->next, pos++) {
      if (_ILISTnamesMatch(list, node->name, name)) {
        list->lastPosition = pos;
        return node;
      }
    }
  }
  list->lastPosition = -1;
  return nullptr;
}

// True when an item other than self carries name (the duplicate test).
bool _ILISTnameTaken(const ILIST *list, const char *name, const IlistNode *self) {
  if (!name) return false;
  for (const IlistNode *node = list->head; node; node = node->next)
    if (node != self && _ILISTnamesMatch(list, node->name, name)) return true;
  return false;
}

// A node for a new item, from the spare chain when it holds one, with its
// own copy of name. Null (6411 or 6412 reported) when out of memory.
IlistNode *_ILISTmakeNode(ILIST *list, const char *name, intptr_t data) {
  IlistNode *node = list->spare;
  if (node) {
    list->spare = node->next;
  } else {
    node = static_cast<IlistNode *>(OSmalloc(sizeof(IlistNode)));
    if (!node) {
      ERRreport<6411>(list->err);
      return nullptr;
    }
  }
  node->next = node->prev = nullptr;
  node->data = data;
  node->name = nullptr;
  if (name) {
    node->name = STRdupMapped(list->nameMap, name);
    if (!node->name) {
      ERRreport<6412>(list->err, name);
      node->next = list->spare;
      list->spare = node;
      return nullptr;
    }
  }
  return node;
}

// Links node in before `before` (null: at the tail).
void _ILISTlinkBefore(ILIST *list, IlistNode *node, IlistNode *before) {
  node->next = before;
  node->prev = before ? before->prev : list->tail;
  if (node->prev)
    node->prev->next = node;
  else
    list->head = node;
  if (before)
    before->prev = node;
  else
    list->tail = node;
  list->count++;
}

// Unlinks node, frees its name and keeps it as a spare. The cursor moves on
// to the following item when it stood on node.
void _ILISTunlink(ILIST *list, IlistNode *node) {
  if (node->prev)
    node->prev->next = node->next;
  else
    list->head = node->next;
  if (node->next)
    node->next->prev = node->prev;
  else
    list->tail = node->prev;
  if (list->cursor == node) list->cursor = node->next;
  OSfree(node->name);
  node->name = nullptr;
  node->prev = nullptr;
  node->next = list->spare;
  list->spare = node;
  list->count--;
}

// Removes every item from the head. Stops when the count is used up, so a
// chain that runs on past its count never hands a spare node back twice.
void _ILISTremoveAll(ILIST *list) {
  while (list->head && list->count > 0) _ILISTunlink(list, list->head);
  if (!list->head) list->tail = nullptr;
  list->cursor = nullptr;
}

// Common insertion: before `before` (null: at the tail). Duplicates refused
// silently.
int _ILISTinsert(ILIST *list, const char *name, intptr_t data, IlistNode *before) {
  if (!list->allowDuplicates && _ILISTnameTaken(list, name, nullptr)) return 0;
  IlistNode *node = _ILISTmakeNode(list, name, data);
  if (!node) return 0;
  _ILISTlinkBefore(list, node, before);
  return 1;
}

int _ILISTrenameNode(ILIST *list, IlistNode *node, const char *name) {
  if (!node || list->sorted) return 0;
  if (!list->allowDuplicates && _ILISTnameTaken(list, name, node)) return 0;
  char *copy = nullptr;
  if (name) {
    copy = STRdupMapped(list->nameMap, name);
    if (!copy) {
      ERRreport<6412>(list->err, name);
      return 0;
    }
  }
  OSfree(node->name);
  node->name = copy;
  return 1;
}

int _ILISTsortCompare(const void *a, const void *b) {
  const IlistNode *na = *static_cast<IlistNode *const *>(a);
  const IlistNode *nb = *static_cast<IlistNode *const *>(b);
  return _ilistSortCompare(_ilistSortData, na->name, na->data, nb->name, nb->data);
}

}  // namespace

//----- life

ILIST *ILISTnew(int sorted, int allowDuplicates, const unsigned char *compareMap,
                const unsigned char *nameMap) {
  ILIST *list = static_cast<ILIST *>(OScalloc(sizeof(ILIST)));
  if (!list) {
    ERRreport<6006>(nullptr, "item list");
    return nullptr;
  }
  list->err = ERRnew("Ilist");
  if (!list->err) {
    OSfree(list);
    ERRreport<6006>(nullptr, "item list");
    return nullptr;
  }
  list->sorted = sorted ? 1 : 0;
  list->allowDuplicates = allowDuplicates ? 1 : 0;
  list->compareMap = compareMap;
  list->nameMap = nameMap;
  std::memcpy(list->magic, _ilistLiveMagic, sizeof list->magic);
  return list;
}

void ILISTdestroy(ILIST *list) {
  if (!list) return;
  if (!_ILISTmagicOk(list)) {
    _ILISTreportMagic(list);
    return;
  }
  // The links are checked before anything is freed. Where they break, the
  // chain is cut so that only nodes known to belong to the list are removed.
  int steps = 1;
  for (IlistNode *node = list->head; node; node = node->next, steps++) {
    if (steps >= list->count && node->next) {
      ERRreport<8418>(list->err);
      node->next = nullptr;
      break;
    }
    if (node->next && node->next->prev != node) {
      ERRreport<8418>(list->err);
      node->next = nullptr;
      break;
    }
  }
  _ILISTremoveAll(list);
  if (list->count != 0) ERRreport<8417>(list->err, list->count);
  ILISTfreeSpare(list);
  std::memcpy(list->magic, _ilistFreedMagic, sizeof list->magic);
  ERRdestroy(list->err);
  list->err = nullptr;
  OSfree(list);
}

void ILISTclear(ILIST *list) {
  if (!list) return;
  if (!_ILISTmagicOk(list)) {
    _ILISTreportMagic(list);
    return;
  }
  _ILISTremoveAll(list);
}

void ILISTfreeSpare(ILIST *list) {
  if (!list) return;
  while (list->spare) {
    IlistNode *node = list->spare;
    list->spare = node->next;
    OSfree(node);
  }
}

//----- insertion

// Insertion at either end needs a list that keeps no order; both refusals
// are reported without the list's error module.
static bool _ILISTendsOpen(const ILIST *list) {
  if (!list) {
    ERRreport<6400>(nullptr);
    return false;
  }
  if (list->sorted) {
    ERRreport<6406>(nullptr);
    return false;
  }
  return true;
}

int ILISTprepend(ILIST *list, const char *name, intptr_t data) {
  return _ILISTendsOpen(list) ? _ILISTinsert(list, name, data, list->head) : 0;
}

int ILISTappend(ILIST *list, const char *name, intptr_t data) {
  return _ILISTendsOpen(list) ? _ILISTinsert(list, name, data, nullptr) : 0;
}

int ILISTinsertAt(ILIST *list, const char *name, intptr_t data, int p) {
  if (!list) {
    ERRreport<6400>(nullptr);
    return 0;
  }
  if (list->sorted) {
    ERRreport<6406>(list->err);
    return 0;
  }
  if (p == 0) return 0;
  // Both a positive and a negative position name the item that the new one
  // goes before; a position past the last item is no item.
  IlistNode *before = _ILISTnodeAt(list, p);
  if (!before) {
    ERRreport<6407>(list->err, p);
    return 0;
  }
  return _ILISTinsert(list, name, data, before);
}

int ILISTinsertSorted(ILIST *list, const char *name, intptr_t data) {
  if (!list) {
    ERRreport<6400>(nullptr);
    return 0;
  }
  if (!list->sorted) {
    ERRreport<6405>(list->err);
    return 0;
  }
  if (!list->allowDuplicates && _ILISTnameTaken(list, name, nullptr)) return 0;
  IlistNode *node = _ILISTmakeNode(list, name, data);
  if (!node) return 0;
  // Compare the stored copy, so that the order is that of the names kept.
  const char *key = node->name;
  if (!list->head || _ILISTcompareNames(list, key, list->tail->name) >= 0) {
    _ILISTlinkBefore(list, node, nullptr);
    return list->count;
  }
  int pos = 1;
  IlistNode *at = list->head;
  while (at && _ILISTcompareNames(list, at->name, key) <= 0) {
    at = at->next;
    pos++;
  }
  _ILISTlinkBefore(list, node, at);
  return pos;
}

//----- removal

int ILISTremoveFirst(ILIST *list) {
  if (!list || !list->head) return 0;
  _ILISTunlink(list, list->head);
  return 1;
}

int ILISTremoveLast(ILIST *list) {
  if (!list || !list->tail) return 0;
  _ILISTunlink(list, list->tail);
  return 1;
}

int ILISTremoveAt(ILIST *list, int p) {
  if (!list) return 0;
  IlistNode *node = _ILISTnodeAt(list, p);
  if (!node) return 0;
  _ILISTunlink(list, node);
  return 1;
}

int ILISTremoveData(ILIST *list, intptr_t data) {
  if (!list) return 0;
  for (IlistNode *node = list->head; node; node = node->next) {
    if (node->data == data) {
      _ILISTunlink(list, node);
      return 1;
    }
  }
  return 0;
}

int ILISTremoveName(ILIST *list, const char *name) {
  if (!list) return 0;
  IlistNode *node = _ILISTfindNode(list, name);
  if (!node) return 0;
  _ILISTunlink(list, node);
  return 1;
}

//----- access

intptr_t ILISTfirst(ILIST *list) { return list && list->head ? list->head->data : 0; }

intptr_t ILISTlast(ILIST *list) { return list && list->tail ? list->tail->data : 0; }

intptr_t ILISTgetAt(ILIST *list, int p) {
  if (!list) return 0;
  IlistNode *node = _ILISTnodeAt(list, p);
  return node ? node->data : 0;
}

const char *ILISTfirstName(ILIST *list) { return list && list->head ? list->head->name : nullptr; }

const char *ILISTlastName(ILIST *list) { return list && list->tail ? list->tail->name : nullptr; }

const char *ILISTnameAt(ILIST *list, int p) {
  if (!list) return nullptr;
  IlistNode *node = _ILISTnodeAt(list, p);
  return node ? node->name : nullptr;
}

intptr_t ILISTfind(ILIST *list, const char *name) {
  if (!list) return 0;
  IlistNode *node = _ILISTfindNode(list, name);
  return node ? node->data : 0;
}

const char *ILISTfindName(ILIST *list, const char *name) {
  if (!list) return nullptr;
  IlistNode *node = _ILISTfindNode(list, name);
  return node ? node->name : nullptr;
}

int ILISTfindPosition(ILIST *list, const char *name) {
  if (!list) return 0;
  return _ILISTfindNode(list, name) ? list->lastPosition : 0;
}

int ILISTposition(ILIST *list, int p) { return list ? _ILISTabsolute(list, p) : 0; }

int ILISTcount(ILIST *list) { return list ? list->count : 0; }

int ILISThasItems(ILIST *list) { return list && list->count > 0 ? 1 : 0; }

//----- replacing

int ILISTsetFirst(ILIST *list, intptr_t data) {
  if (!list || !list->head) return 0;
  list->head->data = data;
  return 1;
}

int ILISTsetLast(ILIST *list, intptr_t data) {
  if (!list || !list->tail) return 0;
  list->tail->data = data;
  return 1;
}

int ILISTsetAt(ILIST *list, intptr_t data, int p) {
  if (!list) return 0;
  IlistNode *node = _ILISTnodeAt(list, p);
  if (!node) return 0;
  node->data = data;
  return 1;
}

int ILISTsetByName(ILIST *list, const char *name, intptr_t data) {
  if (!list) return 0;
  IlistNode *node = _ILISTfindNode(list, name);
  if (!node) return 0;
  node->data = data;
  return 1;
}

int ILISTrenameAt(ILIST *list, const char *name, int p) {
  if (!list || list->sorted) return 0;
  return _ILISTrenameNode(list, _ILISTnodeAt(list, p), name);
}

int ILISTrename(ILIST *list, const char *newName, const char *oldName) {
  if (!list || list->sorted) return 0;
  return _ILISTrenameNode(list, _ILISTfindNode(list, oldName), newName);
}

int ILISTrenameFirst(ILIST *list, const char *name) {
  if (!list) return 0;
  return _ILISTrenameNode(list, list->head, name);
}

int ILISTrenameLast(ILIST *list, const char *name) {
  if (!list) return 0;
  return _ILISTrenameNode(list, list->tail, name);
}

//----- the cursor

void ILISTstart(ILIST *list, int p) {
  if (!list) return;
  list->cursor = _ILISTnodeAt(list, p);
}

int ILISTnext(ILIST *list, const char **name, intptr_t *data) {
  if (!list || !list->cursor) return 0;
  IlistNode *node = list->cursor;
  if (name) *name = node->name;
  if (data) *data = node->data;
  list->cursor = node->next;
  return 1;
}

//----- joining and sorting

char *ILISTjoinNames(ILIST *list, char *buffer, int size, const char *separator) {
  if (!buffer) {
    ERRreport<6402>(list ? list->err : nullptr);
    return nullptr;
  }
  if (size < 1) return buffer;
  buffer[0] = '\0';
  if (!list || !list->head) return buffer;
  if (!separator) separator = "";
  const int room = size - 1;
  int len = 0;
  auto put = [&](const char *s) {
    while (*s && len < room) buffer[len++] = *s++;
  };
  // The walk is bounded by the count, so a chain that loops cannot run away.
  IlistNode *last = nullptr;
  int steps = 0;
  for (IlistNode *node = list->head; node && steps < list->count; node = node->next, steps++) {
    if (node->name) {
      put(node->name);
      if (node != list->tail) put(separator);
    }
    last = node;
  }
  buffer[len] = '\0';
  if (last != list->tail) ERRreport<6408>(list->err);
  return buffer;
}

int ILISTsort(ILIST *list, int from, int to, IlistCompareFn compare, void *clientData) {
  if (!list || !compare) return 0;
  if (_ilistSorting) {
    ERRreport<6409>(list->err);
    return 0;
  }
  if (from < 1) from = 1;
  if (to <= 0 || to > list->count) to = list->count;
  if (from > to) return 0;
  if (from == to) return 1;
  const int n = to - from + 1;
  IlistNode **nodes = static_cast<IlistNode **>(OSmalloc(sizeof(IlistNode *) * static_cast<size_t>(n)));
  if (!nodes) {
    ERRreport<6006>(list->err, "sort array");
    return 0;
  }
  IlistNode *node = _ILISTnodeAt(list, from);
  for (int i = 0; i < n; i++, node = node->next) nodes[i] = node;
  IlistNode *before = nodes[0]->prev;
  IlistNode *after = nodes[n - 1]->next;

  _ilistSortCompare = compare;
  _ilistSortData = clientData;
  _ilistSorting = true;
  OSqsort(nodes, static_cast<size_t>(n), sizeof(IlistNode *), _ILISTsortCompare);
  _ilistSorting = false;
  _ilistSortCompare = nullptr;
  _ilistSortData = nullptr;

  IlistNode *prev = before;
  for (int i = 0; i < n; i++) {
    nodes[i]->prev = prev;
    if (prev)
      prev->next = nodes[i];
    else
      list->head = nodes[i];
    prev = nodes[i];
  }
  prev->next = after;
  if (after)
    after->prev = prev;
  else
    list->tail = prev;
  OSfree(nodes);
  return 1;
}
