/*
** script_eval.cpp
** Script evaluation: a stylesheet-like expression mix over every element of
** a 100,000-element book, and CNUM over lists of 1,000 to 10,000 siblings
** numbered in document order (flat per item thanks to the one-entry cache).
*/
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bookkit.h"
#include "et.h"
#include "script.h"

namespace {

std::string numbered(const char *prefix, long n) {
  std::string s(prefix);
  s += std::to_string(n);
  return s;
}

// Books are written once per process and removed at its end.
struct Books : std::map<std::string, std::string> {
  ~Books() {
    for (auto &[name, coll] : *this) std::filesystem::remove_all(coll);
  }
};
Books &books() {
  static Books made;
  return made;
}

std::string writeBook(const std::string &name, bookkit::Book &b) {
  char tmpl[] = "/tmp/script_bench_XXXXXX";
  std::string coll = mkdtemp(tmpl);
  if (!b.write(bookkit::bookDir(coll, name))) abort();
  books()[name] = coll;
  return coll;
}

// About n elements: chapters of sections holding a title, paragraphs and a
// list of items, with identifiers on chapters and roles on some paragraphs.
std::string bigBook(long n) {
  const std::string name = numbered("big", n);
  auto it = books().find(name);
  if (it != books().end()) return it->second;
  bookkit::Book b(name);
  int root = b.element(-1, "BOOK", bookkit::attr("doctype", "manual"));
  long count = 1;
  for (long c = 1; count < n; c++) {
    int ch = b.element(root, "CHAPTER", bookkit::attr("id", numbered("c", c)));
    count++;
    for (int s = 0; s < 8 && count < n; s++) {
      int sec = b.element(ch, "SECT");
      b.text(b.element(sec, "TITLE"), "Section title");
      count += 2;
      for (int p = 0; p < 6 && count < n; p++, count++)
        b.text(b.element(sec, "PARA", p % 3 ? "" : bookkit::attr("role", "note")),
               "Some words of a paragraph of text");
      int list = b.element(sec, "LIST");
      count++;
      for (int i = 0; i < 10 && count < n; i++, count++) b.text(b.element(list, "ITEM"), "item");
    }
  }
  return writeBook(name, b);
}

// One list of n items.
std::string flatBook(long n) {
  const std::string name = numbered("flat", n);
  auto it = books().find(name);
  if (it != books().end()) return it->second;
  bookkit::Book b(name);
  int list = b.element(b.element(-1, "BOOK"), "LIST");
  b.element(list, "TITLE");
  for (long i = 0; i < n; i++) b.text(b.element(list, "ITEM"), "item");
  return writeBook(name, b);
}

std::vector<eid> elementsOf(BookHandle *h) {
  std::vector<eid> out;
  for (eid e = 1; e; e = ETnext(h, e))
    if (ETtype(h, e) == ET_ELEMENT) out.push_back(e);
  return out;
}

void BM_StylesheetMix(benchmark::State &state) {
  const std::string name = numbered("big", state.range(0));
  const std::string coll = bigBook(state.range(0));
  BookHandle *h = ETopen(coll.c_str(), name.c_str());
  if (!h) abort();
  const std::vector<eid> elements = elementsOf(h);
  std::vector<const char *> mix = {
      "IF(EQ(TAG(),ITEM),CNUM().,)",
      "ATTR(id)",
      "IF(EQ(ATTR(role),note),12,10)",
      "IF(ISFIRST(),0,6)",
      "CNUM(PARENT(SECT)).CNUM()",
  };
  if (SCRisFunction(SCRgetInterpreter(), "FORMAT")) mix.push_back("FORMAT(CNUM(),roman)");
  for (auto _ : state) {
    for (eid e : elements)
      for (const char *text : mix) benchmark::DoNotOptimize(SCRevalForElement(h, nullptr, nullptr, e, text));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(elements.size() * mix.size()));
  state.counters["elements"] = static_cast<double>(elements.size());
  ETclose(h);
}
BENCHMARK(BM_StylesheetMix)->Arg(100000)->Unit(benchmark::kMillisecond);

// CNUM of every item of one list, in document order: the time per item
// must not grow with the list.
void BM_CnumFlat(benchmark::State &state) {
  const std::string name = numbered("flat", state.range(0));
  const std::string coll = flatBook(state.range(0));
  BookHandle *h = ETopen(coll.c_str(), name.c_str());
  if (!h) abort();
  std::vector<eid> items;
  for (eid e : elementsOf(h))
    if (std::string(ETtag(h, e)) == "ITEM") items.push_back(e);
  for (auto _ : state) {
    for (eid e : items) benchmark::DoNotOptimize(SCRevalForElement(h, nullptr, nullptr, e, "CNUM()"));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(items.size()));
  ETclose(h);
}
BENCHMARK(BM_CnumFlat)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
