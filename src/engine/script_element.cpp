/*
** script_element.cpp
** Built-ins of the script language: element and document functions.
**
** Every function reads the book and current element of the script context;
** elements are decimal node numbers, 0 meaning none. Results that list
** elements give each number followed by one blank.
*/
#include <cstdlib>
#include <cstring>
#include <string>

#include "err.h"
#include "et.h"
#include "os.h"
#include "path.h"
#include "script.h"
#include "scriptP.h"
#include "str.h"
#include "strpool.h"

namespace {

// The longest result without its terminator, 1023 characters. Text built in a std::string beyond
// this is cut when it is copied out.
constexpr size_t kValueMax = SCR_VALUE_MAX - 1;
constexpr size_t kAttrNameMax = 255;

// Functions that serve several names ask here which one was called. The comparison is exact, which
// works because argv[0] is already upper case.
bool named(char **argv, const char *name) { return std::strcmp(argv[0], name) == 0; }

// Null outside a context evaluation, so each built-in tests it before using the document. Some
// then answer "0", others leave the cleared result empty.
BookHandle *book() { return SCRcontext().book; }

// A start element written as an argument: read as it stands ("" is 0).
eid startArg(const char *s) {
  long v = std::atol(s);
  // Unlike SCRelementArg, an empty argument does not turn into the current element; it means no
  // element.
  return v > 0 && v <= 0xFFFFFFFFL ? static_cast<eid>(v) : 0;
}

void putNumber(char *result, int size, long n) { SCRprintf(result, size, "%ld", n); }

// Element lists: "n " each, cut at the value limit.
void putList(std::string &out, eid e) {
  // Room for the sign and digits of any 64-bit number, the blank and the terminator.
  char number[24];
  std::snprintf(number, sizeof number, "%ld ", static_cast<long>(e));
  // The remaining room is computed only while there is some; otherwise the unsigned subtraction
  // would wrap. With 1020 characters present, "4711 " contributes its first three.
  if (out.size() < kValueMax) out.append(number, 0, kValueMax - out.size());
}

// The node's own tag equals name through the upper-case map.
bool tagEquals(BookHandle *h, eid e, const char *name) {
  // The map is applied during the comparison, so a tag written in lower case in a script also fits
  // an upper-case one in the book.
  return STRcompareMapped(STRupperMap, ETtag(h, e), name) == 0;
}

// The last node of the book.
eid lastNode(BookHandle *h) { return ETlastDescendant(h, ETroot(h)); }

//----- positions

// ME, ROOT, LAST, FIRSTNONCHILD, NCHILDREN.
void position(char *result, int size, int argc, char **argv) {
  // One body serves five names, and their defaults differ: LAST falls back to the root, NCHILDREN
  // to the current element, and FIRSTNONCHILD answers 0 without an argument.
  BookHandle *h = book();
  if (!h) {
    SCRputs(result, size, "0");
    return;
  }
  if (named(argv, "ME")) {
    putNumber(result, size, SCRcontext().element);
  } else if (named(argv, "ROOT")) {
    // A variable named ROOT takes precedence and is returned as the text it holds, without a
    // number check. Without a variable pool or such a variable the answer is "1".
    StringPool *vars = SCRcontext().variables;
    const char *root = vars ? reinterpret_cast<const char *>(STPget(vars, "ROOT")) : nullptr;
    SCRputs(result, size, root ? root : "1");
  } else if (named(argv, "LAST")) {
    // SCRhasValue has made sure that argv[1] exists, so it can be read directly. An argument that
    // is not a positive number goes on as element 0.
    eid n = SCRhasValue(argc, argv, 1) ? startArg(argv[1]) : ETroot(h);
    putNumber(result, size, ETlastDescendant(h, n));
  } else if (named(argv, "FIRSTNONCHILD")) {
    eid n = SCRhasValue(argc, argv, 1) ? startArg(argv[1]) : 0;
    // The search is bounded by the root's subtree and looks for the first node that is not inside
    // n.
    putNumber(result, size, n ? ETnextOutside(h, ETroot(h), n) : 0);
  } else if (named(argv, "NCHILDREN")) {
    // The position of the last child among all its siblings is the number of children: if it is
    // the 7th, the answer is 7. Without a last child the answer is 0.
    eid last = ETlastChild(h, SCRelementArg(argc, argv, 1));
    putNumber(result, size, last ? ETsiblingIndex(h, last, 0) : 0);
  } else {
    SCRunknownName(argv[0]);
  }
}

//----- relative navigation

enum class Way { Up, Nearest, Down, Left, Right };

// As constructed it lets every element pass. Whoever clears any must also set tag, since matches
// reads tag without a null test. The pointer borrows the argument's text and is valid only during
// the call.
struct TagTest {
  bool any = true;          // no tag argument, or "*"
  const char *tag = nullptr;
  bool matches(BookHandle *h, eid e) const {
    if (any) return true;
    // An empty tag fits no element, not even one whose own tag is empty.
    return *tag && tagEquals(h, e, tag);
  }
};

// The nearest proper ancestor that passes the test.
eid ancestor(BookHandle *h, eid e, const TagTest &t) {
  // The walk begins at the parent, so e itself is never tested. NEAREST therefore checks its start
  // separately.
  for (eid a = ETparent(h, e); a; a = ETparent(h, a))
    if (t.matches(h, a)) return a;
  return 0;
}

// PARENT, ANCESTOR, NEAREST, CHILD, TYPECHILD, LSISTER, LBROTHER, LSIBLING,
// RSISTER, RBROTHER, RSIBLING: (start, tag, count) or (tag, start, count).
void navigate(char *result, int size, int argc, char **argv) {
  // The names are first reduced to five directions, so the argument handling below is written
  // once. An unknown name leaves before the context is touched.
  Way way;
  if (named(argv, "PARENT") || named(argv, "ANCESTOR")) way = Way::Up;
  else if (named(argv, "NEAREST")) way = Way::Nearest;
  else if (named(argv, "CHILD") || named(argv, "TYPECHILD")) way = Way::Down;
  else if (named(argv, "LSISTER") || named(argv, "LBROTHER") || named(argv, "LSIBLING"))
    way = Way::Left;
  else if (named(argv, "RSISTER") || named(argv, "RBROTHER") || named(argv, "RSIBLING"))
    way = Way::Right;
  else {
    SCRunknownName(argv[0]);
    return;
  }
  BookHandle *h = book();
  if (!h) {
    SCRputs(result, size, "0");
    return;
  }
  const eid current = SCRcontext().element;
  // Covers both NAME and NAME(), which passes one empty argument. The answer is the immediate
  // neighbour of the current element whatever its tag. NEAREST has no such neighbour and gives 0.
  if (argc < 2 && !SCRhasValue(argc, argv, 1)) {
    eid e = 0;
    switch (way) {
      case Way::Down: e = ETfirstChild(h, current); break;
      case Way::Left: e = ETprevSibling(h, current); break;
      case Way::Up: e = ETparent(h, current); break;
      case Way::Right: e = ETnextSibling(h, current); break;
      case Way::Nearest: e = 0; break;
    }
    putNumber(result, size, e);
    return;
  }

  eid start = current;
  TagTest test;
  const char *first = SCRarg(argc, argv, 1);
  // The first argument decides the order of the first two: a number is the start and the tag
  // follows, otherwise it is the tag and the start follows. As "" passes the number test, an empty
  // first argument with others behind it means start 0, not the current element.
  if (SCRisNumber(first)) {
    start = startArg(first);
    if (argc >= 2) {
      if (SCRisNumber(argv[2])) {
        // Two numbers in a row leave no tag. After the report the search goes on with a test that
        // accepts every element.
        SCRbadArgument(2, argv[0]);
      } else {
        test.tag = argv[2];
        test.any = std::strcmp(argv[2], "*") == 0;
      }
    }
  } else {
    test.tag = first;
    test.any = std::strcmp(first, "*") == 0;
    if (argc >= 2) {
      // When the second argument is no number, the start stays at the current element after the
      // report.
      if (SCRisNumber(argv[2])) start = startArg(argv[2]);
      else SCRbadArgument(2, argv[0]);
    }
  }
  long count = 1;
  if (argc >= 3) {
    // An empty third argument passes the number test and gives a count of 0, not the default of 1.
    if (SCRisNumber(argv[3])) count = std::atol(argv[3]);
    else SCRbadArgument(3, argv[0]);
  }

  eid e = start;
  switch (way) {
    case Way::Nearest:
    case Way::Up: {
      long steps = 0;
      // NEAREST differs from ANCESTOR only here: a start that fits counts as the first step. For a
      // P inside a P, NEAREST(P) on the inner one gives the inner, ANCESTOR(P) the outer.
      if (way == Way::Nearest && e && test.matches(h, e)) steps = 1;
      // Each round climbs to the next ancestor that fits, and running out of ancestors sets e to 0
      // and ends the loop. With a count of 0 no step is made and the start itself is the answer.
      for (; steps < count && e; steps++) e = ancestor(h, e, test);
      break;
    }
    case Way::Down: {
      long seen = 0;
      eid found = 0;
      // The children are walked in document order, counting only those that fit. With a count of 0
      // nothing is searched, so the answer is 0, unlike the other directions, which return the
      // start.
      for (eid c = start ? ETfirstChild(h, start) : 0; c && count > 0; c = ETnextSibling(h, c)) {
        // The test must come before the increment, so that children of other tags do not count.
        // For children P, NOTE, P, a request for the second P skips NOTE and stops at the third
        // child.
        if (test.matches(h, c) && ++seen == count) {
          found = c;
          break;
        }
      }
      e = found;
      break;
    }
    case Way::Left:
    case Way::Right:
      for (long seen = 0; seen < count && e;) {
        // The step precedes the test, so the start is never counted. If the siblings run out
        // before count is reached, e is 0 and so is the result.
        e = way == Way::Right ? ETnextSibling(h, e) : ETprevSibling(h, e);
        if (e && test.matches(h, e)) seen++;
      }
      break;
  }
  putNumber(result, size, e);
}

// NCHILD(i [, n]): the i-th child, from the last when negative.
void nthChild(char *result, int size, int argc, char **argv) {
  const char *i = SCRarg(argc, argv, 1);
  int index = std::atoi(i);
  // A leading letter suggests that a tag was given where the index belongs. A minus sign is no
  // letter, so "-1" passes and asks for the last child.
  if (CharClassTable[static_cast<unsigned char>(*i)] & (STR_CLASS_UPPER | STR_CLASS_LOWER)) {
    SCRbadArgument(1, argv[0]);
    // The call still goes through with index 0 after the report, as a script evaluation is not
    // broken off by an error.
    index = 0;
  }
  BookHandle *h = book();
  putNumber(result, size, h ? ETnthChild(h, SCRelementArg(argc, argv, 2), index) : 0);
}

// ATTRCHILD(attribute, value [, n]).
void attrChild(char *result, int size, int argc, char **argv) {
  BookHandle *h = book();
  // The element comes last here because it is the optional argument; attribute name and value come
  // first.
  putNumber(result, size,
            h ? ETchildWithAttr(h, SCRelementArg(argc, argv, 3), SCRarg(argc, argv, 1),
                                SCRarg(argc, argv, 2))
              : 0);
}

// TEI(locator [, start]): the start defaults to the book's first element.
void tei(char *result, int size, int argc, char **argv) {
  BookHandle *h = book();
  if (!h) {
    SCRputs(result, size, "0");
    return;
  }
  // An empty start counts as missing and gives the root, whereas a start that is not a positive
  // number is passed on as 0.
  eid start = SCRhasValue(argc, argv, 2) ? startArg(argv[2]) : ETroot(h);
  putNumber(result, size, ETteiLocate(h, start, SCRarg(argc, argv, 1)));
}

// CALSCOLSPEC([n]): the COLSPEC or SPANSPEC element that a table cell names.
void calsColspec(char *result, int size, int argc, char **argv) {
  BookHandle *h = book();
  if (!h) {
    SCRputs(result, size, "0");
    return;
  }
  eid cell = SCRelementArg(argc, argv, 1);
  // The argument may lie anywhere inside a cell; the search then starts from the enclosing ENTRY.
  if (cell && !tagEquals(h, cell, "ENTRY")) cell = ETancestorWithTag(h, cell, "ENTRY");
  char name[64];
  // Without a cell, or when the cell has no COLNAME, there is nothing to look up and the answer is
  // 0.
  if (!cell || !ETgetAttr(h, cell, "COLNAME", name, sizeof name, STRupperMap)) {
    SCRputs(result, size, "0");
    return;
  }
  eid table = cell;
  // Climbs to the nearest TABLE or TGROUP, whichever encloses the cell first. The column
  // definitions are then sought among that element's children.
  while (table && std::strcmp(ETtag(h, table), "TABLE") && std::strcmp(ETtag(h, table), "TGROUP"))
    table = ETparent(h, table);
  eid colDef = 0;
  if (table) {
    colDef = ETchildWithAttr(h, table, "COLNAME", name);
    // The same name is tried as a span's name only when no column carries it.
    if (!colDef) colDef = ETchildWithAttr(h, table, "SPANNAME", name);
  }
  putNumber(result, size, colDef);
}

//----- element lists

// CHILDREN, RSIBLINGS, SIBLINGS, LSIBLINGS, PARENTS, ANCESTORS.
void elementList(char *result, int size, int argc, char **argv) {
  BookHandle *h = book();
  if (!h) return;
  // Without a book the function has already returned an empty list, not "0": a list with no
  // members is an empty string.
  const eid n = SCRelementArg(argc, argv, 1);
  std::string out;
  if (named(argv, "CHILDREN")) {
    for (eid c = n ? ETfirstChild(h, n) : 0; c; c = ETnextSibling(h, c)) putList(out, c);
  } else if (named(argv, "RSIBLINGS")) {
    // Starts behind n, so n itself is not in the list.
    for (eid s = n ? ETnextSibling(h, n) : 0; s; s = ETnextSibling(h, s)) putList(out, s);
  } else if (named(argv, "SIBLINGS")) {
    eid p = ETparent(h, n);
    // Goes through the parent in order to begin at the first child; n is listed among its
    // siblings. An element without a parent gives an empty list.
    for (eid c = p ? ETfirstChild(h, p) : 0; c; c = ETnextSibling(h, c)) putList(out, c);
  } else if (named(argv, "LSIBLINGS")) {
    eid p = ETparent(h, n);
    // Runs forwards from the first child and stops at n, which keeps document order; walking back
    // from n would reverse it. For children 4, 7, 9 and n = 9 the result is "4 7 ".
    for (eid c = p ? ETfirstChild(h, p) : 0; c && c != n; c = ETnextSibling(h, c)) putList(out, c);
  } else if (named(argv, "PARENTS") || named(argv, "ANCESTORS")) {
    // Nearest first: the parent opens the list and the topmost ancestor closes it.
    for (eid a = ETparent(h, n); a; a = ETparent(h, a)) putList(out, a);
  } else {
    SCRunknownName(argv[0]);
    return;
  }
  SCRputs(result, size, out.c_str());
}

//----- tags and content

// TAG, QTAG.
void tags(char *result, int size, int argc, char **argv) {
  BookHandle *h = book();
  if (!h) return;
  eid n = SCRelementArg(argc, argv, 1);
  if (named(argv, "TAG")) SCRputs(result, size, ETtag(h, n));
  else if (named(argv, "QTAG")) SCRputs(result, size, ETqtag(h, n));
  else SCRunknownName(argv[0]);
}

void content(char *result, int size, int argc, char **argv) {
  BookHandle *h = book();
  eid n = SCRelementArg(argc, argv, 1);
  // Without a book or an element the result stays as the caller cleared it, empty.
  if (!h || !n) return;
  // The text is requested with the value limit, since more could not be returned. It belongs to
  // this function, which releases it after copying.
  char *text = ETcontent(h, n, SCR_VALUE_MAX);
  if (text) SCRputs(result, size, text);
  OSfree(text);
}

//----- numbering and position tests

// CNUM and CHILDNUM remember their last answer: numbering the items of a
// list in order then costs one step an item. The book is known by its
// serial number, so that a book opened later at the same address is not
// taken for the cached one.
struct {
  // One answer is kept for the whole process, not for each interpreter or evaluation. Serial,
  // element and number belong together and are replaced in one assignment.
  unsigned long book;
  eid element;
  long number;
} cnumCache = {0, 0, 0};

// Gives n's position among the siblings that share its tag. Three ways lead to it: the cached
// answer itself, the cached answer of the sibling just before plus one, or a full count.
long sameTagPosition(BookHandle *h, eid n) {
  const unsigned long serial = ETserial(h);
  // The test of n keeps element 0 from matching the empty cache or an answer stored for element 0.
  if (n && serial == cnumCache.book && n == cnumCache.element) return cnumCache.number;
  long number;
  eid prev = n ? ETprevSibling(h, n) : 0;
  std::string tag;
  // The tag is fetched only after the cheap tests have passed. It is copied because tagEquals
  // calls ETtag again, so the comparison does not rely on the first pointer staying valid.
  if (prev && serial == cnumCache.book && prev == cnumCache.element &&
      (tag = ETtag(h, n), tagEquals(h, prev, tag.c_str()))) {
    // With 43 cached as number 2 and 46 the next sibling of the same tag, 46 gets 3 without a
    // count. If the sibling before has another tag, the full count is needed.
    number = cnumCache.number + 1;
  } else {
    number = ETsiblingIndex(h, n, 1);
  }
  // Stored after either way, so the next item in order finds its predecessor here.
  cnumCache = {serial, n, number};
  return number;
}

// CNUM, CHILDNUM, ABSCNUM, GCNUM.
void numbering(char *result, int size, int argc, char **argv) {
  BookHandle *h = book();
  if (!h) return;
  eid n = SCRelementArg(argc, argv, 1);
  // Only the same-tag number goes through the cache; the position among all siblings and the GCNUM
  // number are fetched anew each time.
  if (named(argv, "CNUM") || named(argv, "CHILDNUM")) putNumber(result, size, sameTagPosition(h, n));
  else if (named(argv, "ABSCNUM")) putNumber(result, size, ETsiblingIndex(h, n, 0));
  else if (named(argv, "GCNUM")) putNumber(result, size, ETgcNumber(h, n));
  else SCRunknownName(argv[0]);
}

// No sibling in the direction (prev or next) has n's qualified tag.
bool noSiblingWithQtag(BookHandle *h, eid n, bool before) {
  // Copied for the same reason as in sameTagPosition: the loop calls ETqtag again for each
  // sibling.
  std::string qtag = ETqtag(h, n);
  // The first sibling with an equal qualified tag settles the answer, so the walk reaches the end
  // only when the answer is true.
  for (eid s = before ? ETprevSibling(h, n) : ETnextSibling(h, n); s;
       s = before ? ETprevSibling(h, s) : ETnextSibling(h, s))
    if (qtag == ETqtag(h, s)) return false;
  return true;
}

// ISFIRST, ISLAST, ISABSFIRST, ISABSLAST.
void positionTest(char *result, int size, int argc, char **argv) {
  BookHandle *h = book();
  if (!h) return;
  eid n = SCRelementArg(argc, argv, 1);
  bool value;
  // The first pair compares qualified tags, the second takes any sibling. A P that follows a TITLE
  // under the same parent can be ISFIRST but is not ISABSFIRST.
  if (named(argv, "ISFIRST")) value = noSiblingWithQtag(h, n, true);
  else if (named(argv, "ISLAST")) value = noSiblingWithQtag(h, n, false);
  else if (named(argv, "ISABSFIRST")) value = ETprevSibling(h, n) == 0;
  else if (named(argv, "ISABSLAST")) value = ETnextSibling(h, n) == 0;
  else {
    SCRunknownName(argv[0]);
    return;
  }
  SCRputTruth(result, size, value);
}

//----- attributes

// The attribute name without surrounding blanks, at most 255 characters.
std::string attrName(const char *s) {
  std::string name(s);
  size_t b = name.find_first_not_of(" \t\n\r\f\v");
  size_t e = name.find_last_not_of(" \t\n\r\f\v");
  // A name made of blanks alone becomes empty; npos must be caught before the length is computed
  // from it.
  name = b == std::string::npos ? std::string() : name.substr(b, e - b + 1);
  if (name.size() > kAttrNameMax) name.resize(kAttrNameMax);
  return name;
}

// @, ATTR, INHERITEDATTR.
void attribute(char *result, int size, int argc, char **argv) {
  // All three names run through one loop. INHERITEDATTR climbs it, the other two make a single
  // pass.
  const bool inherited = named(argv, "INHERITEDATTR");
  if (!inherited && !named(argv, "ATTR") && !named(argv, "@")) {
    SCRunknownName(argv[0]);
    return;
  }
  BookHandle *h = book();
  if (!h) {
    SCRputs(result, size, "0");
    return;
  }
  const std::string name = attrName(SCRarg(argc, argv, 1));
  // For ATTR and @ the step sets e to 0, which ends the loop after the first element. With
  // inheritance it moves to the parent until a value is found or the ancestors run out.
  for (eid e = SCRelementArg(argc, argv, 2); e; e = inherited ? ETparent(h, e) : 0) {
    // The value is written straight into result. An attribute that is present but empty counts as
    // not found, so an inherited lookup goes on to the parent.
    if (ETgetAttr(h, e, name.c_str(), result, size, STRupperMap) && *result) return;
  }
  // Makes the answer empty whatever the last lookup left in the buffer.
  result[0] = '\0';
}

void attrs(char *result, int size, int argc, char **argv) {
  BookHandle *h = book();
  if (!h) {
    SCRputs(result, size, "0");
    return;
  }
  const char *a = ETattrs(h, SCRelementArg(argc, argv, 1));
  // An element without an attribute text gives an empty result, while a missing book gives "0"
  // above.
  SCRputs(result, size, a ? a : "");
}

//----- book and directories

void bookName(char *result, int size, int, char **) {
  BookHandle *h = book();
  if (h) SCRputs(result, size, ETbookName(h, 0));
}

// DIR([kind [, n]]): BOOK, FIG, COL or DAT of the book that holds n.
void dir(char *result, int size, int argc, char **argv) {
  BookHandle *h = book();
  if (!h) return;
  const char *kind = SCRarg(argc, argv, 1);
  // n selects the book whose name and collection are used; without it the current element does.
  eid n = SCRelementArg(argc, argv, 2);
  const char *coll = ETcollection(h, n);
  const char *name = ETbookName(h, n);
  char path[4096];
  // Only the leading letters of kind are compared, so "figures" works like "FIG". BOOK needs all
  // four letters, and a kind that fits none of the tests leaves the result empty.
  if (!*kind || STRncompareMapped(STRupperMap, kind, "BOOK", 4) == 0) {
    // If the path cannot be built nothing is written and the result stays empty. A path longer
    // than the value limit is cut by SCRputs.
    if (PATHbuild(path, sizeof path, 3, coll, name)) SCRputs(result, size, path);
  } else if (STRncompareMapped(STRupperMap, kind, "FIG", 3) == 0) {
    if (PATHbuild(path, sizeof path, 34, coll, name)) SCRputs(result, size, path);
  } else if (STRncompareMapped(STRupperMap, kind, "COL", 3) == 0) {
    SCRputs(result, size, coll);
  } else if (STRncompareMapped(STRupperMap, kind, "DAT", 3) == 0) {
    SCRputs(result, size, OSdataDir());
  }
}

//----- locators

enum class TeiStyle { Path, TPath, Tree };

// TEIGEN([n [, style]]): a locator for n, from its nearest identified
// ancestor or the top.
void teiGen(char *result, int size, int argc, char **argv) {
  BookHandle *h = book();
  if (!h) return;
  const eid n = SCRelementArg(argc, argv, 1);
  // A number beyond the last node gives an empty result here, whereas hytimeGen takes the last
  // node instead.
  if (!n || n > lastNode(h)) return;
  // Only the first letter of the style counts: T chooses TPath, P chooses Path, and any other or
  // none chooses Tree.
  const char style = static_cast<char>(STRupperMap[static_cast<unsigned char>(*SCRarg(argc, argv, 2))]);
  const TeiStyle s = style == 'T' ? TeiStyle::TPath : style == 'P' ? TeiStyle::Path : TeiStyle::Tree;
  std::string path, id;
  char value[SCR_VALUE_MAX];
  // Holds just the number and its punctuation. The tag is joined as a string, so its length does
  // not matter here.
  char step[80];
  // Climbs from n and puts each step in front, so the finished path reads from the top down. The
  // root gets no step and its ID is not looked at; for the root itself the result is empty.
  for (eid e = n; e && e != ETroot(h); e = ETparent(h, e)) {
    // An ID makes the steps above it needless. Because n is tested first, an element with its own
    // ID gets no path at all.
    if (ETgetAttr(h, e, "ID", value, sizeof value, STRupperMap) && *value) {
      id = value;
      break;
    }
    std::string tag;
    // Path counts among all siblings and needs no tag; the other two styles count within the tag
    // and must name it.
    if (s != TeiStyle::Path) tag = ETtag(h, e);
    switch (s) {
      case TeiStyle::Path:
        std::snprintf(step, sizeof step, "%d/", ETsiblingIndex(h, e, 0));
        path.insert(0, step);
        break;
      case TeiStyle::TPath:
        std::snprintf(step, sizeof step, "=%d/", ETsiblingIndex(h, e, 1));
        path.insert(0, tag + step);
        break;
      case TeiStyle::Tree:
        std::snprintf(step, sizeof step, "(%d ", ETsiblingIndex(h, e, 1));
        path.insert(0, step + tag + ") ");
        break;
    }
    // Nothing past the value limit can reach the result.
    if (path.size() > 4 * kValueMax) path.resize(4 * kValueMax);
  }
  if (!path.empty()) {
    // Path and TPath steps end in a slash, which must not close the locator. For the second child
    // of the root's third child, PATH gives "PATH 3/2"; if that third child has the ID c3, the
    // result is "ID c3 PATH 2".
    if (path.back() == '/') path.pop_back();
    path.insert(0, s == TeiStyle::Path ? "PATH " : s == TeiStyle::TPath ? "TPATH " : "TREE ");
  }
  std::string out;
  if (!id.empty()) out = (s == TeiStyle::Tree ? "ID (" + id + ") " : "ID " + id + " ") + path;
  else out = path;
  SCRputs(result, size, out.c_str());
}

// The order matters: the value is used as the column index into nameLists, so a new mode needs a
// column at the same place.
enum class Markup { Full, NoFixed, ShortTag, OmitTag };

// HYTIMEGEN([n [, minimisation [, id]]]): a HyTime location address for n.
void hytimeGen(char *result, int size, int argc, char **argv) {
  BookHandle *h = book();
  if (!h) return;
  eid n = SCRelementArg(argc, argv, 1);
  const eid last = lastNode(h);
  // A number past the end is moved back to the last node, so the address always names an existing
  // element.
  if (n > last) n = last;
  if (!n) return;
  const char *mode = SCRarg(argc, argv, 2);
  Markup m = Markup::Full;
  // A mode that is missing or not recognised leaves Full in force.
  if (STRcompareMapped(STRupperMap, mode, "OMITTAG") == 0) m = Markup::OmitTag;
  else if (STRcompareMapped(STRupperMap, mode, "SHORTTAG") == 0) m = Markup::ShortTag;
  else if (STRcompareMapped(STRupperMap, mode, "NOFIXED") == 0) m = Markup::NoFixed;
  std::string id = SCRarg(argc, argv, 3);
  // Without an id of the caller's the clock supplies one, so the same call can give different text
  // at another time.
  if (id.empty()) id = "e" + std::to_string(static_cast<long>(OStime()));

  std::string marks, name;
  bool element = false;
  char value[SCR_VALUE_MAX];
  // Climbs like teiGen, but collects bare positions among all siblings. Without an ID on the way,
  // the second child of the root's third child gives "3 2 "; an ID on that third child leaves "2
  // ".
  for (eid e = n; e && e != ETroot(h); e = ETparent(h, e)) {
    if (ETgetAttr(h, e, "ID", value, sizeof value, STRupperMap) && *value) {
      name = value;
      element = true;
      break;
    }
    marks.insert(0, std::to_string(ETsiblingIndex(h, e, 0)) + " ");
    if (marks.size() > 4 * kValueMax) marks.resize(4 * kValueMax);
  }
  // With no identified element on the way, the positions count from the top and the address starts
  // from the book, named as an entity.
  if (!element) name = ETbookName(h, 0);

  // The first index is 0 for an entity and 1 for an element; the second follows the order of
  // Markup.
  static const char *const nameLists[2][4] = {
      {"<nmlist hytime='nmlist' nametype='entity' obnames='nobnames'>",
       "<nmlist nametype='entity' obnames='nobnames'>", "<nmlist entity nobnames>",
       "<nmlist entity nobnames>"},
      {"<nmlist hytime='nmlist' nametype='element' obnames='nobnames'>",
       "<nmlist nametype='element' obnames='nobnames'>", "<nmlist element nobnames>",
       "<nmlist element nobnames>"}};
  const int k = static_cast<int>(m);
  std::string nameloc;
  switch (m) {
    case Markup::Full:
      nameloc = "<nameloc id='" + id + ".1' hytime='nameloc'>";
      break;
    default:
      nameloc = "<nameloc id='" + id + ".1'>";
      break;
  }
  nameloc += nameLists[element ? 1 : 0][k];
  nameloc += name;
  // The name list was opened above in the chosen style, and its end must fit that style: OmitTag
  // leaves out the inner end tag, ShortTag writes both as empty ones.
  switch (m) {
    case Markup::Full:
    case Markup::NoFixed: nameloc += "</nmlist></nameloc>"; break;
    case Markup::ShortTag: nameloc += "</></>"; break;
    case Markup::OmitTag: nameloc += "</nameloc>"; break;
  }
  // No positions means that the named element or book is itself the target, so the name location
  // alone is the full address.
  if (marks.empty()) {
    SCRputs(result, size, nameloc.c_str());
    return;
  }
  // The tree location refers back to the name location through locsrc: with id "x" the parts are
  // "x.1" and "x.2", and the positions start from what x.1 names.
  std::string out = nameloc + "\n";
  switch (m) {
    case Markup::ShortTag:
      out += "<treeloc id='" + id + ".2' locsrc='" + id + ".1'>\n<marklist>" + marks +
             "</marklist>\n</treeloc>";
      break;
    case Markup::OmitTag:
      out += "<treeloc id='" + id + ".2' locsrc='" + id + ".1'>\n<marklist>" + marks + "</>\n</>";
      break;
    default:
      out += "<treeloc id='" + id + ".2' locsrc='" + id +
             ".1' hytime='treeloc'>\n<marklist hytime='marklist'>" + marks +
             "</marklist>\n</treeloc>";
      break;
  }
  SCRputs(result, size, out.c_str());
}

// Names that share a function are told apart inside it by argv[0], so a new name needs a row here,
// a catalogue entry and, in a shared function, its own branch. The names must match the catalogue
// exactly.
constexpr ScriptBuiltin kRows[] = {
    {"@", attribute},         {"ATTR", attribute},       {"INHERITEDATTR", attribute},
    {"ATTRS", attrs},         {"BOOKNAME", bookName},    {"DIR", dir},
    {"ME", position},         {"ROOT", position},        {"LAST", position},
    {"FIRSTNONCHILD", position}, {"NCHILDREN", position},
    {"PARENT", navigate},     {"ANCESTOR", navigate},    {"NEAREST", navigate},
    {"CHILD", navigate},      {"TYPECHILD", navigate},   {"LSISTER", navigate},
    {"LBROTHER", navigate},   {"LSIBLING", navigate},    {"RSISTER", navigate},
    {"RBROTHER", navigate},   {"RSIBLING", navigate},
    {"NCHILD", nthChild},     {"ATTRCHILD", attrChild},
    {"CHILDREN", elementList}, {"RSIBLINGS", elementList}, {"PARENTS", elementList},
    {"ANCESTORS", elementList}, {"SIBLINGS", elementList}, {"LSIBLINGS", elementList},
    {"TEI", tei},             {"CALSCOLSPEC", calsColspec},
    {"TAG", tags},            {"QTAG", tags},            {"CONTENT", content},
    {"CNUM", numbering},      {"ABSCNUM", numbering},    {"CHILDNUM", numbering},
    {"GCNUM", numbering},
    {"ISFIRST", positionTest}, {"ISLAST", positionTest}, {"ISABSFIRST", positionTest},
    {"ISABSLAST", positionTest},
    {"TEIGEN", teiGen},       {"HYTIMEGEN", hytimeGen},
};

}  // namespace

// The span refers to static storage and stays valid for the life of the process.
std::span<const ScriptBuiltin> SCRelementBuiltins(void) { return kRows; }
