/*
** ilist.h
** Item lists: doubly linked lists of data words with optional names.
**
** Positions are 1-based from the head; a negative position counts from the
** tail (-1 is the last item). Position 0 and positions beyond the count name
** no item: lookups give 0 or null without a report. Names are matched
** through the list's compare map (the mapped compare, so the lower-case map
** gives a case-insensitive list) or with strcmp, and stored as a copy made
** through the name map. A null name never matches anything.
**
** Removing an item never frees its data word: the list frees only the
** copies of the names it made. Removed nodes are kept on a spare chain and
** reused by later insertions until ILISTfreeSpare or ILISTdestroy.
*/
#ifndef ORVEX_ILIST_H
#define ORVEX_ILIST_H

#include <cstdint>

struct ErrObject;

/* One item: the name is the list's own copy (null for an unnamed item). */
struct IlistNode {
  IlistNode *next;
  IlistNode *prev;
  char *name;
  intptr_t data;
};

/* An item list. Plain memory from ILISTnew; ILISTdestroy frees it. */
struct ILIST {
  ErrObject *err;            // module "Ilist", lives with the list
  IlistNode *head;
  IlistNode *tail;
  IlistNode *spare;          // removed nodes kept for reuse (chained by next)
  int count;
  unsigned char sorted;      // set at creation: only ILISTinsertSorted inserts
  unsigned char allowDuplicates;  // clear: an insertion of a present name is refused
  const unsigned char *compareMap;  // names compare through it, else strcmp
  const unsigned char *nameMap;     // names are copied through it, else plainly
  int lastPosition;          // position of the last positional or by-name lookup (-1: name not found)
  IlistNode *cursor;         // of ILISTstart / ILISTnext
  char magic[8];             // "ILIST**" while alive, "ILFREED" after destroy
};

/* Compare of ILISTsort: negative, 0 or positive as item A sorts before, with
** or after item B. */
typedef int (*IlistCompareFn)(void *clientData, const char *nameA, intptr_t dataA,
                              const char *nameB, intptr_t dataB);

//----- life

/* New empty list. sorted: only ILISTinsertSorted may insert. allowDuplicates
** clear: insertions (and renames) to a name already present are refused
** silently. compareMap and nameMap may be null and must outlive the list.
** Returns null when out of memory (6006). The caller destroys the list. */
ILIST *ILISTnew(int sorted, int allowDuplicates, const unsigned char *compareMap,
                const unsigned char *nameMap);

/* Checks the links, removes every item, frees the spare nodes, the error
** module and the list. A null list is ignored. A bad magic reports 8415 and
** 8416 (with the magic text) and frees nothing; a node whose successor does
** not point back at it reports 8418; items left after clearing report 8417. */
void ILISTdestroy(ILIST *list);

/* Removes every item (nodes go to the spare chain). A bad magic reports 8415
** and 8416 and changes nothing. */
void ILISTclear(ILIST *list);

/* Frees the spare nodes. */
void ILISTfreeSpare(ILIST *list);

//----- insertion (each gives 0 and leaves the list unchanged on failure)

/* Inserts at the head. 1, or 0: null list (6400), sorted list (6406), name
** already present on a list without duplicates (no report), no memory
** (6411 node, 6412 name). 6400 and 6406 are reported without error module. */
int ILISTprepend(ILIST *list, const char *name, intptr_t data);
/* Inserts at the tail; results as ILISTprepend. */
int ILISTappend(ILIST *list, const char *name, intptr_t data);
/* Inserts so that the new item takes position p (1..count), or before the
** item at negative position p (-1: before the last item). p = 0 does
** nothing and gives 0. A position without an item (count + 1 included)
** reports 6407; otherwise results as ILISTprepend. */
int ILISTinsertAt(ILIST *list, const char *name, intptr_t data, int p);
/* Inserts into a sorted list after every item whose name compares less or
** equal (equal names keep their insertion order). Returns the new item's
** position, or 0: null list (6400), unsorted list (6405), duplicate, no
** memory. An unnamed item sorts as the empty name. */
int ILISTinsertSorted(ILIST *list, const char *name, intptr_t data);

//----- removal (1 when an item was removed, else 0)

int ILISTremoveFirst(ILIST *list);
int ILISTremoveLast(ILIST *list);
int ILISTremoveAt(ILIST *list, int p);
/* Removes the first item whose data word equals data. */
int ILISTremoveData(ILIST *list, intptr_t data);
/* Removes the first item whose name matches. */
int ILISTremoveName(ILIST *list, const char *name);

//----- access (0 or null when there is no such item)

intptr_t ILISTfirst(ILIST *list);
intptr_t ILISTlast(ILIST *list);
intptr_t ILISTgetAt(ILIST *list, int p);
/* Names belong to the list and live until the item is removed or renamed. */
const char *ILISTfirstName(ILIST *list);
const char *ILISTlastName(ILIST *list);
const char *ILISTnameAt(ILIST *list, int p);
/* Data word of the first item whose name matches. */
intptr_t ILISTfind(ILIST *list, const char *name);
/* Stored name of the first item whose name matches. */
const char *ILISTfindName(ILIST *list, const char *name);
/* 1-based position of the first item whose name matches. */
int ILISTfindPosition(ILIST *list, const char *name);
/* Position counted from the head of the item at p (which may be negative). */
int ILISTposition(ILIST *list, int p);
/* Number of items; 0 for an empty or null list. */
int ILISTcount(ILIST *list);
int ILISThasItems(ILIST *list);

//----- replacing data words and names (1 when the item exists and was changed)

int ILISTsetFirst(ILIST *list, intptr_t data);
int ILISTsetLast(ILIST *list, intptr_t data);
int ILISTsetAt(ILIST *list, intptr_t data, int p);
int ILISTsetByName(ILIST *list, const char *name, intptr_t data);

/* Renames the item at p (copy through the name map; null makes it unnamed).
** 0 on a sorted list, when there is no item, when another item already
** carries the name on a list without duplicates, or when out of memory
** (6412; the old name stays). */
int ILISTrenameAt(ILIST *list, const char *name, int p);
/* Renames the first item named oldName; results as ILISTrenameAt. */
int ILISTrename(ILIST *list, const char *newName, const char *oldName);
/* Rename the first or last item; results as ILISTrenameAt. */
int ILISTrenameFirst(ILIST *list, const char *name);
int ILISTrenameLast(ILIST *list, const char *name);

//----- the cursor

/* Puts the cursor on the item at position p (1 = first, negative from the
** tail); a position without an item leaves the cursor at the end. */
void ILISTstart(ILIST *list, int p);
/* Gives the cursor item's name and data (either out pointer may be null)
** and moves the cursor to the next item. 1, or 0 at the end. Removing the
** item under the cursor moves the cursor to the following item. */
int ILISTnext(ILIST *list, const char **name, intptr_t *data);

//----- joining and sorting

/* Clears buffer and copies the item names into it, separator (null: none)
** after every named item that is not the last item of the list; unnamed
** items add nothing. At most size - 1 characters are copied and the buffer
** is always terminated (size < 1: untouched). Returns buffer; a null buffer
** reports 6402 and gives null; a chain that ends before the tail reports
** 6408 (what was joined so far stays). */
char *ILISTjoinNames(ILIST *list, char *buffer, int size, const char *separator);

/* Sorts the items from..to (from < 1 becomes 1; to < 1 or beyond the count
** becomes the count) by compare(clientData, name A, data A, name B, data B).
** Returns 1 (nothing to do when from = to), or 0: from > to, no compare, no
** memory for the work array (6006), or a sort started while another sort is
** running, from inside a compare (6409; the running sort is unharmed). The
** compare must not change the list. */
int ILISTsort(ILIST *list, int from, int to, IlistCompareFn compare, void *clientData);

#endif
