/*
** et_tree.cpp
** Element tree relations: parents, siblings, children, pre-order steps and paths.
*/
#include <cstdint>
#include <cstring>
#include <string>

#include "err.h"
#include "etP.h"
#include "hash.h"
#include "str.h"
#include "util_attr.h"

#include "et.msg"

namespace {

// The cache keys on the node shifted past the three low bits that the hash
// table does not use to choose a bucket.
intptr_t cacheKey(eid e) { return static_cast<intptr_t>(e) << 3; }

// The previous sibling from a record. A wide field holds the low 16 bits of
// the sibling's number: candidates of those low bits are tried downwards
// until one has e as its next sibling, and a candidate below 1 ends the
// search. The wide flag is tested first, since a low half of 0 is a number.
eid prevFromRecord(BookHandle *h, eid e, const EtRecord &r) {
  if (r.tagWord & ET_F_PREV_WIDE) {
    int64_t cand = static_cast<int64_t>(e & 0xFFFF0000u) | r.prev;
    for (; cand >= 1; cand -= 0x10000) {
      if (cand >= e) continue;
      EtRecord c;
      if (!_ETrecord(h, static_cast<eid>(cand), &c)) return 0;
      if (c.next == e) return static_cast<eid>(cand);
    }
    return 0;
  }
  if (!r.prev) return 0;
  if (r.prev >= e) {
    _ETdamaged(h, e);
    return 0;
  }
  return e - r.prev;
}

void cacheParent(BookHandle *h, eid e, eid p) {
  EtBookData &b = h->book;
  if (!b.parents) return;
  if (b.parentCount >= 512) {
    HSHclear(b.parents);
    b.parentCount = 0;
  }
  if (HSHput(b.parents, cacheKey(e), p) == 0) b.parentCount++;
}

// Parent of e in a real book, by the record's encodings. The "parent of the
// previous sibling" form is followed iteratively: a long row of far
// siblings may share it.
eid parentOf(BookHandle *h, eid e) {
  EtBookData &b = h->book;
  eid cur = e;
  for (;;) {
    if (cur != e && b.parents) {
      intptr_t known = HSHget(b.parents, cacheKey(cur));
      if (known) return static_cast<eid>(known);
    }
    EtRecord r;
    if (!_ETrecord(h, cur, &r)) return 0;
    eid p;
    if (!(r.tagWord & ET_F_PARENT_WIDE)) {
      if (!r.parent) return 0;
      if (r.parent >= cur) {
        _ETdamaged(h, cur);
        return 0;
      }
      p = cur - r.parent;
    } else if ((r.tagWord & ET_F_PARENT_ABSOLUTE) && r.next) {
      EtRecord s;
      if (r.next <= cur || !_ETrecord(h, r.next, &s)) {
        _ETdamaged(h, cur);
        return 0;
      }
      p = (static_cast<eid>(s.parent) << 16) | r.parent;
    } else {
      eid prev = prevFromRecord(h, cur, r);
      if (!prev) return 0;
      cur = prev;
      continue;
    }
    if (p == 0 || p >= cur) {
      _ETdamaged(h, cur);
      return 0;
    }
    return p;
  }
}

bool tagIs(BookHandle *h, eid e, const char *name) { return _ETtagIs(h, e, name, STRupperMap); }

}  // namespace

//----- relations

eid ETparent(BookHandle *h, eid node) {
  if (!_ETvalid(h, "ETparent") || node == 0 || node > h->nodeCount) return 0;
  if (h->isVirtual) return h->vops && h->vops->parent ? h->vops->parent(h, node) : 0;
  EtBookData &b = h->book;
  if (b.parents) {
    intptr_t known = HSHget(b.parents, cacheKey(node));
    if (known) return static_cast<eid>(known);
  }
  eid p = parentOf(h, node);
  if (p) cacheParent(h, node, p);
  return p;
}

eid ETfirstChild(BookHandle *h, eid node) {
  if (!_ETvalid(h, "ETfirstChild")) return 0;
  if (h->isVirtual) return h->vops && h->vops->firstChild ? h->vops->firstChild(h, node) : 0;
  EtRecord r;
  if (!_ETrecord(h, node, &r) || !(r.tagWord & ET_F_HAS_CHILDREN)) return 0;
  if (node >= h->nodeCount) {
    _ETdamaged(h, node);
    return 0;
  }
  return node + 1;
}

eid ETnextSibling(BookHandle *h, eid node) {
  if (!_ETvalid(h, "ETnextSibling")) return 0;
  if (h->isVirtual) return h->vops && h->vops->nextSibling ? h->vops->nextSibling(h, node) : 0;
  EtRecord r;
  if (!_ETrecord(h, node, &r) || !r.next) return 0;
  if (r.next <= node || r.next > h->nodeCount) {
    _ETdamaged(h, node);
    return 0;
  }
  return r.next;
}

eid ETprevSibling(BookHandle *h, eid node) {
  if (!_ETvalid(h, "ETprevSibling")) return 0;
  if (h->isVirtual) return h->vops && h->vops->prevSibling ? h->vops->prevSibling(h, node) : 0;
  EtRecord r;
  if (!_ETrecord(h, node, &r)) return 0;
  return prevFromRecord(h, node, r);
}

eid ETlastChild(BookHandle *h, eid node) {
  eid c = ETfirstChild(h, node);
  if (!c) return 0;
  for (eid n = ETnextSibling(h, c); n; n = ETnextSibling(h, c)) c = n;
  return c;
}

eid ETnthChild(BookHandle *h, eid node, int n) {
  if (n == 0) return 0;
  if (n > 0) {
    eid c = ETfirstChild(h, node);
    while (c && --n > 0) c = ETnextSibling(h, c);
    return c;
  }
  eid c = ETlastChild(h, node);
  while (c && ++n < 0) c = ETprevSibling(h, c);
  return c;
}

eid ETnthChildWithTag(BookHandle *h, eid node, const char *name, int n) {
  if (!name || n <= 0) return 0;
  for (eid c = ETfirstChild(h, node); c; c = ETnextSibling(h, c))
    if (tagIs(h, c, name) && --n == 0) return c;
  return 0;
}

eid ETchildWithAttr(BookHandle *h, eid node, const char *name, const char *value) {
  if (!value) return 0;
  std::string buf(ET_ATTR_MAX + 1, '\0');
  std::string nameBuf(ET_ATTR_MAX + 1, '\0');
  for (eid c = ETfirstChild(h, node); c; c = ETnextSibling(h, c)) {
    if (name) {
      if (ETgetAttr(h, c, name, &buf[0], ET_ATTR_MAX + 1, STRupperMap) &&
          std::strcmp(buf.c_str(), value) == 0)
        return c;
      continue;
    }
    const char *attrs = ETattrs(h, c);
    if (!attrs) continue;
    std::string copy(attrs);
    int count = UTLcountAttrs(copy.c_str());
    for (int i = 1; i <= count; i++) {
      if (UTLgetAttrAt(copy.c_str(), i, &nameBuf[0], &buf[0], ET_ATTR_MAX + 1, nullptr) &&
          std::strcmp(buf.c_str(), value) == 0)
        return c;
    }
  }
  return 0;
}

eid ETlastDescendant(BookHandle *h, eid node) {
  long size = ETsubtreeSize(h, node);
  return size > 0 ? node + static_cast<eid>(size) - 1 : 0;
}

eid ETnextOutside(BookHandle *h, eid top, eid node) {
  eid n = node;
  while (n && n != top) {
    eid s = ETnextSibling(h, n);
    if (s) return s;
    n = ETparent(h, n);
  }
  return 0;
}

eid ETnext(BookHandle *h, eid node) {
  if (!_ETvalid(h, "ETnext") || node == 0) return 0;
  eid c = ETfirstChild(h, node);
  if (c) return c;
  eid n = ETnextOutside(h, h->root, node);
  if (n && n <= node) {
    _ETdamaged(h, node);  // a link back would walk in circles
    return 0;
  }
  return n;
}

eid ETprevious(BookHandle *h, eid node) {
  eid p = ETprevSibling(h, node);
  eid r = p ? ETlastDescendant(h, p) : ETparent(h, node);
  if (r >= node) {
    // A sibling link that leaves its parent's range would make backward
    // walks circle.
    if (r) _ETdamaged(h, node);
    return 0;
  }
  return r;
}

int ETinSubtree(BookHandle *h, eid node, eid top) {
  if (!node || !top || node < top) return 0;
  return node <= ETlastDescendant(h, top) ? 1 : 0;
}

eid ETelementAncestor(BookHandle *h, eid node) {
  eid e = node;
  while (e > 1 && !(ETtype(h, e) & ET_ELEMENT)) e = ETparent(h, e);
  return e;
}

eid ETancestorWithTag(BookHandle *h, eid node, const char *name) {
  if (!name) return 0;
  for (eid a = ETparent(h, node); a; a = ETparent(h, a))
    if (tagIs(h, a, name)) return a;
  return 0;
}

int ETsiblingIndex(BookHandle *h, eid node, int sameTag) {
  eid p = ETparent(h, node);
  if (!p) return 0;
  // The tag is read from the tag file: the ETqtag buffer stays the caller's.
  std::string tag;
  if (sameTag) {
    const char *q;
    long n;
    if (!_ETqtagSpan(h, node, &q, &n)) return 0;
    long start = n;
    while (start > 0 && q[start - 1] != ',') start--;
    tag.assign(q + start, static_cast<size_t>(n - start));
  }
  int i = 0;
  for (eid c = ETfirstChild(h, p); c; c = ETnextSibling(h, c)) {
    if (!sameTag || tagIs(h, c, tag.c_str())) i++;
    if (c == node) return i;
  }
  return 0;
}

eid ETfindPath(BookHandle *h, eid node, const char *path) {
  if (!path) return 0;
  if (!*path) return node;
  eid cur = node;
  const char *p = path;
  while (cur) {
    const char *comma = std::strchr(p, ',');
    std::string name(p, comma ? static_cast<size_t>(comma - p) : std::strlen(p));
    eid found = 0;
    for (eid c = ETfirstChild(h, cur); c && !found; c = ETnextSibling(h, c)) {
      const char *q;
      long qlen;
      if (!_ETqtagSpan(h, c, &q, &qlen)) continue;
      size_t ql = static_cast<size_t>(qlen), nl = name.size();
      if (ql < nl || STRncompareMapped(STRupperMap, q + ql - nl, name.c_str(), static_cast<int>(nl)) != 0)
        continue;
      if (ql == nl || q[ql - nl - 1] == ',') found = c;
    }
    cur = found;
    if (!comma) break;
    p = comma + 1;
  }
  return cur;
}
