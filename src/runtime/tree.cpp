/*
** tree.cpp
** Binary search trees that splay every fifth insertion, with lower bound and a cursor.
**
** Every walk is iterative: a tree fed items in order grows long paths
** between splays, and the browser keeps whole documents' display lists here.
*/
#include "tree.h"

#include "err.h"
#include "falloc.h"
#include "os.h"
#include "tree.msg"

namespace {

// Compare reduced to its sign, so that any negative or positive result works.
int _TREEcompare(const Tree *tree, intptr_t key, intptr_t item) {
  int c = tree->compare(key, item, tree->clientData);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Sets only the new node's own links. The caller hooks it into the parent's child slot or the
// root, so a failed allocation leaves the tree unchanged.
TreeNode *_TREEnewNode(Tree *tree, intptr_t item, TreeNode *parent) {
  TreeNode *node;
  if (tree->arena) {
    node = static_cast<TreeNode *>(FALLOCalloc(tree->arena, sizeof(TreeNode), 0));
    if (!node) return nullptr;  // the arena has reported
  } else {
    node = static_cast<TreeNode *>(OSmalloc(sizeof(TreeNode)));
    if (!node) {
      ERRreport<6006>(nullptr, "tree node");
      return nullptr;
    }
  }
  node->left = node->right = nullptr;
  node->parent = parent;
  node->item = item;
  return node;
}

void _TREEfreeNode(Tree *tree, TreeNode *node) {
  if (!tree->arena) OSfree(node);
}

TreeNode *_TREEleftmost(TreeNode *node) {
  while (node && node->left) node = node->left;
  return node;
}

// With a right subtree the successor is its leftmost node. Otherwise the walk climbs until it
// leaves a left subtree; null means node held the last item.
TreeNode *_TREEsuccessor(TreeNode *node) {
  if (node->right) return _TREEleftmost(node->right);
  TreeNode *parent = node->parent;
  while (parent && parent->right == node) {
    node = parent;
    parent = parent->parent;
  }
  return parent;
}

// Puts v where u hangs (v may be null).
void _TREEreplace(Tree *tree, TreeNode *u, TreeNode *v) {
  // Only the link from above and v's parent change. The children of u are not handed to v, so
  // callers pass a v that may take the whole place of u.
  if (!u->parent)
    tree->root = v;
  else if (u->parent->left == u)
    u->parent->left = v;
  else
    u->parent->right = v;
  if (v) v->parent = u->parent;
}

// Lifts x above its parent.
void _TREErotate(Tree *tree, TreeNode *x) {
  // x must have a parent. The subtree of x that lies between x and p in order changes sides, which
  // keeps the in-order sequence, so a cursor stays valid across rotations.
  TreeNode *p = x->parent;
  TreeNode *g = p->parent;
  if (p->left == x) {
    p->left = x->right;
    if (x->right) x->right->parent = p;
    x->right = p;
  } else {
    p->right = x->left;
    if (x->left) x->left->parent = p;
    x->left = p;
  }
  p->parent = x;
  x->parent = g;
  if (!g)
    tree->root = x;
  else if (g->left == p)
    g->left = x;
  else
    g->right = x;
}

// Runs until x has no parent. In a left chain 3, 2, 1 with x = 1, rotating 2 first puts it above 1
// and 3; rotating 1 then gives the right chain 1, 2, 3.
void _TREEsplay(Tree *tree, TreeNode *x) {
  while (TreeNode *p = x->parent) {
    TreeNode *g = p->parent;
    if (!g) {
      _TREErotate(tree, x);  // zig
    } else if ((g->left == p) == (p->left == x)) {
      _TREErotate(tree, p);  // zig-zig: the grandparent's rotation first
      _TREErotate(tree, x);
    } else {
      _TREErotate(tree, x);  // zig-zag
      _TREErotate(tree, x);
    }
  }
}

// First node not less than key, or null.
TreeNode *_TREElowerBoundNode(const Tree *tree, intptr_t key) {
  TreeNode *node = tree->root;
  TreeNode *last = nullptr;
  int c = 0;
  while (node) {
    c = _TREEcompare(tree, key, node->item);
    if (c == 0) return node;
    last = node;
    node = c < 0 ? node->left : node->right;
  }
  if (!last) return nullptr;
  // The last comparison tells on which side the search fell off. With root 20 and children 10 and
  // 30, key 25 ends left of 30 and gives 30; key 15 ends right of 10, whose successor is 20.
  return c < 0 ? last : _TREEsuccessor(last);
}

}  // namespace

Tree *TREEnew(int, TreeCompareFn compare, void *, FallocArena *arena) {
  if (!compare) return nullptr;
  Tree *tree = static_cast<Tree *>(OScalloc(sizeof(Tree)));
  if (!tree) {
    ERRreport<6006>(nullptr, "tree");
    return nullptr;
  }
  // The root, cursor, last node, count and client data are not set here; they rely on OScalloc
  // giving zeroed memory.
  tree->compare = compare;
  tree->arena = arena;
  return tree;
}

void TREEsetClientData(Tree *tree, void *clientData) {
  if (tree) tree->clientData = clientData;
}

intptr_t TREEinsert(Tree *tree, intptr_t item) {
  if (!tree) return 0;
  if (!tree->root) {
    TreeNode *node = _TREEnewNode(tree, item, nullptr);
    if (!node) return 0;
    tree->root = tree->lastNode = node;
    tree->count = 1;
    return item;
  }
  TreeNode *node = tree->root;
  TreeNode *added;
  for (;;) {
    int c = _TREEcompare(tree, item, node->item);
    if (c == 0) {
      // A found item also becomes the last node, so TREEreplaceLast can swap it for the caller's
      // own.
      tree->lastNode = node;
      return node->item;
    }
    TreeNode **child = c < 0 ? &node->left : &node->right;
    if (!*child) {
      added = _TREEnewNode(tree, item, node);
      if (!added) return 0;
      *child = added;
      break;
    }
    node = *child;
  }
  tree->lastNode = added;
  // The count is still the one before this insertion: with 5 items present, the sixth is splayed.
  // The first item never gets here, as it is the root already.
  if (tree->count % 5 == 0) _TREEsplay(tree, added);
  tree->count++;
  return item;
}

intptr_t TREEreplaceLast(Tree *tree, intptr_t item) {
  if (!tree || !tree->lastNode) return 0;
  intptr_t old = tree->lastNode->item;
  tree->lastNode->item = item;
  return old;
}

intptr_t TREEfind(Tree *tree, intptr_t key) {
  if (!tree) return 0;
  TreeNode *node = tree->root;
  while (node) {
    int c = _TREEcompare(tree, key, node->item);
    if (c == 0) return node->item;
    node = c < 0 ? node->left : node->right;
  }
  return 0;
}

intptr_t TREElowerBound(Tree *tree, intptr_t key) {
  if (!tree) return 0;
  TreeNode *node = _TREElowerBoundNode(tree, key);
  return node ? node->item : 0;
}

intptr_t TREEdelete(Tree *tree, intptr_t key) {
  if (!tree) return 0;
  TreeNode *node = _TREElowerBoundNode(tree, key);
  // The lower bound may be a greater item, so equality is checked again before anything is
  // removed.
  if (!node || _TREEcompare(tree, key, node->item) != 0) return 0;
  intptr_t item = node->item;
  // Must come before any relinking, while the links still lead to the successor. It also keeps
  // this case apart from the predecessor case below.
  if (tree->cursor == node) tree->cursor = _TREEsuccessor(node);
  TreeNode *gone;
  if (node->left) {
    // The predecessor's item moves into node and the predecessor's node goes;
    // cursor and last node follow the item.
    TreeNode *pred = node->left;
    while (pred->right) pred = pred->right;
    node->item = pred->item;
    // The predecessor has no right child, so its left subtree, possibly empty, can take its place.
    _TREEreplace(tree, pred, pred->left);
    if (tree->lastNode == node)
      tree->lastNode = nullptr;
    else if (tree->lastNode == pred)
      tree->lastNode = node;
    if (tree->cursor == pred) tree->cursor = node;
    gone = pred;
  } else {
    _TREEreplace(tree, node, node->right);
    if (tree->lastNode == node) tree->lastNode = nullptr;
    gone = node;
  }
  _TREEfreeNode(tree, gone);
  tree->count--;
  return item;
}

void TREEseek(Tree *tree, intptr_t key) {
  if (!tree) return;
  tree->cursor = key ? _TREElowerBoundNode(tree, key) : _TREEleftmost(tree->root);
}

int TREEnext(Tree *tree, intptr_t *item) {
  if (!tree || !tree->cursor) return 0;
  if (item) *item = tree->cursor->item;
  // Moving on before returning lets the caller delete the item just received without disturbing
  // the walk.
  tree->cursor = _TREEsuccessor(tree->cursor);
  return 1;
}

int TREEclear(Tree *tree) {
  if (!tree) return 1;
  if (!tree->arena) {
    // Post-order through the parent links: no stack, however deep the tree.
    TreeNode *node = tree->root;
    while (node) {
      if (node->left) {
        node = node->left;
      } else if (node->right) {
        node = node->right;
      } else {
        // The parent is read before the node is freed, and its link is cleared so that the walk,
        // back at the parent, does not descend into freed memory.
        TreeNode *parent = node->parent;
        if (parent) {
          if (parent->left == node)
            parent->left = nullptr;
          else
            parent->right = nullptr;
        }
        OSfree(node);
        node = parent;
      }
    }
  }
  // Arena nodes are merely dropped here. The compare, client data and arena stay, so the tree can
  // be filled again.
  tree->root = tree->cursor = tree->lastNode = nullptr;
  tree->count = 0;
  return 1;
}

void TREEdestroy(Tree *tree) {
  if (!tree) return;
  TREEclear(tree);
  OSfree(tree);
}

int TREEcount(Tree *tree) { return tree ? tree->count : 0; }
