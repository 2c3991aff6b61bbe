/*
** tree.h
** Binary search trees of client items that splay every fifth insertion to the root.
**
** Items are words (pointers as a rule) ordered by a client compare. The
** tree holds each item once: inserting an item that compares equal to one
** present gives back the one present. The item word 0 stands for "none" in
** results, so clients keep 0 out of their trees.
**
** Nodes are plain allocations, or pieces of a caller's arena: then they are
** never freed singly and the arena's owner frees them whole.
*/
#ifndef ORVEX_TREE_H
#define ORVEX_TREE_H

#include <cstdint>

struct FallocArena;

/* Order of the tree: -1, 0 or 1 as key sorts before, equal to or after
** item. Any negative result is taken as -1 and any positive one as 1. */
typedef int (*TreeCompareFn)(intptr_t key, intptr_t item, void *clientData);

struct TreeNode {
  TreeNode *left;
  TreeNode *right;
  TreeNode *parent;
  intptr_t item;
};

struct Tree {
  int count;
  TreeNode *root;
  TreeCompareFn compare;
  TreeNode *cursor;      // of TREEseek / TREEnext
  TreeNode *lastNode;    // of the last TREEinsert, new or found
  void *clientData;      // passed to every compare
  FallocArena *arena;    // null: nodes are plain allocations
};

/* New empty tree ordered by compare; nodes come from arena when it is not
** null (the arena must outlive the tree). The first and third arguments are
** not used. Null when out of memory (6006). TREEdestroy frees the tree. */
Tree *TREEnew(int unused, TreeCompareFn compare, void *unused2, FallocArena *arena);

/* Sets the word handed to every compare. */
void TREEsetClientData(Tree *tree, void *clientData);

/* Inserts item and returns it; when an item comparing equal is present,
** returns that one and inserts nothing. When the count before the insertion
** is a multiple of 5 the new node is splayed to the root. 0 when out of
** memory (6006 for a plain node; the arena reports its own failure). */
intptr_t TREEinsert(Tree *tree, intptr_t item);

/* Replaces the item of the node that the last TREEinsert made or found and
** returns the item it held, or 0 when there is no such node (none yet, or
** it was deleted or cleared since). The new item must keep the order. */
intptr_t TREEreplaceLast(Tree *tree, intptr_t item);

/* The item comparing equal to key, or 0. */
intptr_t TREEfind(Tree *tree, intptr_t key);

/* The first item not less than key, or 0. */
intptr_t TREElowerBound(Tree *tree, intptr_t key);

/* Removes the item comparing equal to key and returns it, or 0 when none.
** A cursor on the removed item moves to its successor; a cursor on the item
** that takes the removed one's place follows that item. */
intptr_t TREEdelete(Tree *tree, intptr_t key);

/* Puts the cursor on the first item not less than key; key 0 puts it on
** the first item of the tree. */
void TREEseek(Tree *tree, intptr_t key);

/* Gives the cursor item in *item (may be null) and moves the cursor to its
** in-order successor. 1, or 0 at the end. */
int TREEnext(Tree *tree, intptr_t *item);

/* Removes every node (freed unless the tree is arena-backed). Returns 1. */
int TREEclear(Tree *tree);

/* Frees the nodes (unless arena-backed) and the tree. Null is ignored. */
void TREEdestroy(Tree *tree);

/* Number of items; 0 for a null tree. */
int TREEcount(Tree *tree);

#endif
