/*
** findhits: runs one query on a compiled book and prints its hits.
**
**   findhits [-e GI] COLLECTION_DIR BOOK QUERY
**
** Without -e, one line per hit in document order: the node number of the
** text leaf that holds the hit's first word, the word's offset within the
** leaf (0 for its first word) and the hit's length in words; an element
** hit prints its element, 0 and its length in elements. With -e GI, the
** node numbers of the GI elements whose subtree (the element itself
** included) holds a hit, in document order. The keywords are those of the
** shipped data directory, the proximity window its default. A bad query
** prints its syntax error and exits 1; a book or index that cannot be
** opened exits 2.
*/
#include <cstdio>
#include <cstring>

#include "err.h"
#include "index.h"
#include "os.h"
#include "path.h"
#include "str.h"

namespace {

int usage() {
  fprintf(stderr, "usage: findhits [-e GI] COLLECTION_DIR BOOK QUERY\n");
  return 2;
}

// The text leaf holding word position w, from the hit's own leaf back.
eid leafOf(BookHandle *b, eid leaf, uint32_t w) {
  eid e = leaf;
  while (e > 1 && ETwordNumber(b, e) > static_cast<long>(w)) {
    e = ETprevious(b, e);
    while (e > 1 && !ETisText(b, e)) e = ETprevious(b, e);
  }
  return e ? e : leaf;
}

}  // namespace

int main(int argc, char **argv) {
  const char *gi = nullptr;
  int a = 1;
  if (a < argc && !strcmp(argv[a], "-e")) {
    if (a + 1 >= argc) return usage();
    gi = argv[a + 1];
    a += 2;
  }
  if (argc - a != 3) return usage();
  const char *collection = argv[a], *bookName = argv[a + 1], *text = argv[a + 2];
  OSinit(ORVEX_SHIPPED_DATA);
  BookHandle *book = ETopen(collection, bookName);
  if (!book) {
    fprintf(stderr, "findhits: cannot open book %s in %s\n", bookName, collection);
    return 2;
  }
  char dir[1024];
  PATHbuild(dir, sizeof dir, 19, collection, bookName);
  IndexHandle *h = dir[0] ? INDopen(ORVEX_SHIPPED_DATA, dir, IND_MODE_READ, book) : nullptr;
  if (!h) {
    fprintf(stderr, "findhits: cannot open the index %s\n", dir);
    ETclose(book);
    return 2;
  }
  int flags = 0;
  HitList *hits = INDquery(h, text, &flags);
  int status = 0;
  if (flags & IND_SYNTAX) {
    const char *why = (flags & IND_CONT_LEVEL)  ? "CONT needs an element on its left"
                      : (flags & IND_IN_LEVEL) ? "IN needs an element on its right"
                                               : "syntax error";
    fprintf(stderr, "findhits: %s: %s\n", text, why);
    status = 1;
  } else if (gi) {
    long nodes = ETsubtreeSize(book, 1);
    for (eid e = 1; hits && e <= static_cast<eid>(nodes); e++)
      if ((ETtype(book, e) & ET_ELEMENT) && !STRcompareMapped(STRlowerMap, ETtag(book, e), gi) &&
          INDhasHitIn(hits, e))
        printf("%u\n", e);
  } else {
    for (long i = 0; i < INDhitCount(hits); i++) {
      const HitEntry &e = INDentry(hits, i);
      if (e.word == 0) {
        printf("%u 0 %u\n", e.element, e.length);
        continue;
      }
      eid leaf = leafOf(book, e.element, e.word);
      long first = ETwordNumber(book, leaf);
      printf("%u %ld %u\n", leaf, static_cast<long>(e.word) - first, e.length & IND_LENGTH_MASK);
    }
  }
  INDfreeHits(hits);
  INDclose(h);
  ETclose(book);
  return status;
}
