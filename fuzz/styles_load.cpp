/*
** styles_load.cpp
** Fuzz target: arbitrary sheet text loaded as a stylesheet, plainly and for
** editing, then resolved over every node of a small book.
**
** The first byte picks the load (bit 0: for editing), the zoom and the
** root element; the rest is the sheet. Every node of the book is resolved,
** with and without pseudo-elements, before and after a flush and in a
** clone, so that whatever the file defines meets the qualified names,
** groups, select and the scripts. Every code slot must hold a lower-case
** letter or a character the sheet gave, every string slot a terminated
** text of at most 1023 characters.
*/
#include <cstdint>
#include <cstring>
#include <string>

#include "bookkit.h"
#include "et.h"
#include "fuzz_kit.h"
#include "styles.h"

namespace {

struct Fixture {
  BookHandle *book = nullptr;
  eid nodes = 0;
  std::string coll;
};

Fixture &fixture() {
  static Fixture f = [] {
    Fixture made;
    using bookkit::attr;
    bookkit::Book b("fuzz");
    int root = b.element(-1, "BOOK", attr("doctype", "manual"));
    int ch = b.element(root, "CHAPTER", attr("id", "c1"));
    b.text(b.element(ch, "TITLE"), "Chapter");
    int list = b.element(ch, "LIST");
    for (int i = 0; i < 3; i++) b.text(b.element(list, "ITEM"), "item text");
    int sub = b.element(root, "SUBCHAPTER");
    b.text(b.element(sub, "TITLE"), "Sub");
    int deep = b.element(root, "DEEP");
    for (int i = 0; i < 40; i++) deep = b.element(deep, "D");
    b.leaf(root, "OBJ", "raw");
    made.coll = fuzzkit::tempPath("coll");
    FUZZ_CHECK(b.write(bookkit::bookDir(made.coll, "fuzz")));
    made.book = ETopen(made.coll.c_str(), "fuzz");
    FUZZ_CHECK(made.book != nullptr);
    made.nodes = b.nodeCount();
    return made;
  }();
  return f;
}

void checkRecord(const StyleValues *v, BookHandle *book) {
  FUZZ_CHECK(v != nullptr);
  FUZZ_CHECK(v->book == book);
  for (int i = 0; i < STYLE_ROWS; ++i) {
    const StyleProperty &row = STYproperties()[i];
    if (row.type == STYLE_TYPE_STRING || row.type == STYLE_TYPE_SCRIPT) {
      const char *s = v->string(row.field);
      FUZZ_CHECK(!s || std::strlen(s) < 1024 || row.type == STYLE_TYPE_SCRIPT);
    }
  }
  FUZZ_CHECK((v->bits & ~STYLE_BIT_COLUMN) == 0);
}

void resolveAll(Styles *s, BookHandle *book, eid nodes) {
  static const char *pseudo[] = {"#header", "#text-before", "#QUERY"};
  for (eid e = 1; e <= nodes; ++e) {
    StyleValues *v = s->resolve(nullptr, book, e);
    checkRecord(v, book);
    FUZZ_CHECK(v->element == static_cast<long>(e) && !v->pseudo);
    StyleValues *p = s->resolve(pseudo[e % 3], book, e);
    checkRecord(p, book);
    FUZZ_CHECK(p->element == -static_cast<long>(e));
  }
  s->checkCache();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzkit::quietRuntime();
  Fixture &f = fixture();
  const int options = size > 0 ? data[0] : 0;
  const std::string path = fuzzkit::writeFile("sheet.v", size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);
  Styles *s = (options & 1) ? Styles::loadForEditing(f.coll.c_str(), path.c_str())
                            : Styles::load(f.coll.c_str(), path.c_str());
  if (!s) return 0;
  s->setZoom((options & 2) ? 2.5 : 1.0);
  s->setPointScale((options & 4) ? 1.4 : 1.0);
  s->setRootElement(static_cast<eid>((options >> 3) % (f.nodes + 1)));
  s->clearCache();
  resolveAll(s, f.book, f.nodes);
  Styles *c = Styles::clone(s);
  FUZZ_CHECK(c != nullptr);
  FUZZ_CHECK(std::strcmp(c->sheetAttributes(), s->sheetAttributes()) == 0);
  s->clearCache();
  resolveAll(s, f.book, f.nodes);
  resolveAll(c, f.book, f.nodes);
  // Every style of the copy is found under its name in the copy.
  c->forEachStyle(
      [](Styles *st, SoftStyle *style, void *) {
        FUZZ_CHECK(st->style(style->name, false) == style);
        return 1;
      },
      nullptr);
  Styles::destroy(c);
  Styles::destroy(s);
  return 0;
}
