/*
** script_eval.cpp
** Fuzz target: arbitrary script text evaluated for a node of a small book.
**
** Input layout: the first byte chooses the current node (0 to the node count
** and one beyond), the second the output size of a direct evaluation (1 to
** 256); the rest, up to the first NUL, is the script. The book, written once
** per process with the book writer, has identifiers, a list, a CALS table,
** attributes and a deep chain, so the element built-ins meet every kind of
** node. Every value must fit its buffer, and the script context must be
** clear again after each evaluation.
*/
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "bookkit.h"
#include "et.h"
#include "fuzz_kit.h"
#include "script.h"
#include "strpool.h"

namespace {

struct Fixture {
  BookHandle *book = nullptr;
  StringPool *vars = nullptr;
  eid nodes = 0;
};

Fixture &fixture() {
  static Fixture f = [] {
    Fixture made;
    using bookkit::attr;
    bookkit::Book b("fuzz");
    int root = b.element(-1, "BOOK", attr("doctype", "manual"));
    b.text(b.element(root, "TITLE"), "The Title");
    int sect = b.element(root, "SECT", attr("id", "s1") + " " + attr("role", "x"));
    int list = b.element(sect, "LIST");
    for (int i = 0; i < 4; i++) b.text(b.element(list, i == 2 ? "NOTE" : "ITEM"), "item text");
    int tgroup = b.element(b.element(sect, "TABLE"), "TGROUP");
    b.element(tgroup, "COLSPEC", attr("colname", "c1"));
    b.element(tgroup, "SPANSPEC", attr("spanname", "s1"));
    int row = b.element(b.element(tgroup, "TBODY"), "ROW");
    b.text(b.element(row, "ENTRY", attr("colname", "c1")), "cell");
    b.element(row, "ENTRY", attr("colname", "s1"));
    int p = b.element(sect, "PARA");
    b.text(p, "Hello");
    b.sdata(p, "mdash");
    b.text(p, "world");
    int deep = b.element(root, "DEEP", attr("id", "d"));
    for (int i = 0; i < 40; i++) deep = b.element(deep, "D");
    b.leaf(root, "OBJ", "raw");
    const std::string coll = fuzzkit::tempPath("coll");
    FUZZ_CHECK(b.write(bookkit::bookDir(coll, "fuzz")));
    made.book = ETopen(coll.c_str(), "fuzz");
    FUZZ_CHECK(made.book != nullptr);
    made.nodes = b.nodeCount();
    made.vars = STPnew(4);
    FUZZ_CHECK(made.vars != nullptr);
    STPadd(made.vars, "ROOT", reinterpret_cast<intptr_t>("3"));
    return made;
  }();
  return f;
}

void contextIsClear() {
  BookHandle *book = nullptr;
  IndexHandle *index = nullptr;
  eid element = 1;
  StringPool *vars = nullptr;
  SCRgetContext(&book, &index, &element, &vars);
  FUZZ_CHECK(!book && !index && element == 0 && !vars);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzkit::quietRuntime();
  Fixture &f = fixture();
  const eid node = size > 0 ? data[0] % (f.nodes + 2) : 1;
  const int outSize = size > 1 ? 1 + data[1] : SCR_VALUE_MAX;
  auto text = fuzzkit::exactString(size > 2 ? data + 2 : data, size > 2 ? size - 2 : 0);

  const char *value = SCRevalForElement(f.book, nullptr, f.vars, node, text.get());
  FUZZ_CHECK(std::strlen(value) < static_cast<size_t>(SCR_VALUE_MAX));
  FUZZ_CHECK(SCRgetVolatility() >= 0 && SCRgetVolatility() <= 3);
  contextIsClear();

  // The same text through an interpreter of its own, into a small buffer
  // with a guard byte behind it, and without any book.
  ScriptInterpreter *in = SCRnew();
  FUZZ_CHECK(in != nullptr);
  SCRaddBuiltins(in);
  std::string out(static_cast<size_t>(outSize) + 1, '\x7f');
  SCReval(in, out.data(), outSize, text.get());
  FUZZ_CHECK(std::strlen(out.c_str()) < static_cast<size_t>(outSize));
  FUZZ_CHECK(out[static_cast<size_t>(outSize)] == '\x7f');
  SCRdestroy(in);
  value = SCRevalInContext(nullptr, nullptr, nullptr, nullptr, node, text.get());
  FUZZ_CHECK(std::strlen(value) < static_cast<size_t>(SCR_VALUE_MAX));
  contextIsClear();
  return 0;
}
