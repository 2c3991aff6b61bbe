/*
** styles_resolve.cpp
** Style resolution over every node of a generated book of 100,000
** elements, in document order as the renderer asks: Styles::checkCache
** before each node (so the cache is flushed every 4096 records), then the
** node's style, and in the second benchmark its "#text-before" pseudo-
** element too. The sheet uses qualified styles, a group, select and script
** values (text before, sizes, indents). Counters: nodes per pass, flushes
** per pass, and, for comparison, one pass with a cache that is never
** flushed.
*/
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bookkit.h"
#include "et.h"
#include "os.h"
#include "styles.h"

namespace {

struct Fixture {
  std::string dir;
  std::string coll;
  std::string sheet;
  long elements = 0;
  ~Fixture() {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
};

const char kSheet[] =
    "<sheet>\n"
    "<group name=Block><break-before>line</break-before><break-after>line</break-after></group>\n"
    "<style name='#DEFAULT'><font-family>times</font-family><font-size>12</font-size></style>\n"
    "<style name='#text-before'><font-weight>bold</font-weight></style>\n"
    "<style name=CHAPTER group=Block><text-before>Chapter CNUM(). </text-before>"
    "<space-before>IF(ISFIRST(),0,24)</space-before></style>\n"
    "<style name=TITLE group=Block><font-size>+=4</font-size><font-weight>bold</font-weight></style>\n"
    "<style name='CHAPTER,SECT,TITLE' group=Block><font-size>+=2</font-size>"
    "<text-before>CNUM(PARENT()). </text-before></style>\n"
    "<style name=SECT group=Block><left-indent>+=6</left-indent></style>\n"
    "<style name=PARA group=Block><select>IF(EQ(ATTR(role),note),note,body)</select></style>\n"
    "<style name=NOTE><font-slant>italic</font-slant><left-indent>+=12</left-indent></style>\n"
    "<style name=BODY><first-indent>IF(ISFIRST(),0,12)</first-indent></style>\n"
    "<style name=LIST group=Block><left-indent>+=18</left-indent></style>\n"
    "<style name='LIST,ITEM' group=Block><text-before>CNUM(). </text-before></style>\n"
    "</sheet>\n";

// Chapters of sections holding a title, paragraphs (some with a role) and a
// list of items: 100,000 elements and their text nodes.
Fixture &fixture() {
  static Fixture f = [] {
    Fixture made;
    char tmpl[] = "/tmp/styles_bench_XXXXXX";
    made.dir = mkdtemp(tmpl);
    made.coll = made.dir + "/coll";
    bookkit::Book b("big");
    const long n = 100000;
    int root = b.element(-1, "BOOK");
    long count = 1;
    while (count < n) {
      int ch = b.element(root, "CHAPTER");
      count++;
      for (int s = 0; s < 8 && count < n; s++) {
        int sec = b.element(ch, "SECT");
        b.text(b.element(sec, "TITLE"), "Section title");
        count += 2;
        for (int p = 0; p < 6 && count < n; p++, count++)
          b.text(b.element(sec, "PARA", p % 3 ? "" : bookkit::attr("role", "note")),
                 "Some words of a paragraph of text");
        if (count >= n) break;
        int list = b.element(sec, "LIST");
        count++;
        for (int i = 0; i < 10 && count < n; i++, count++) b.text(b.element(list, "ITEM"), "item");
      }
    }
    made.elements = count;
    if (!b.write(bookkit::bookDir(made.coll, "big"))) abort();
    made.sheet = made.dir + "/bench.v";
    FILE *out = std::fopen(made.sheet.c_str(), "w");
    if (!out) abort();
    std::fputs(kSheet, out);
    std::fclose(out);
    return made;
  }();
  return f;
}

// The book opened and the sheet loaded for one benchmark.
struct Loaded {
  BookHandle *h = nullptr;
  Styles *s = nullptr;
  Loaded() {
    Fixture &f = fixture();
    OSinit(ORVEX_DATA_DIR);
    h = ETopen(f.coll.c_str(), "big");
    s = h ? Styles::load(f.coll.c_str(), f.sheet.c_str()) : nullptr;
    if (!s) abort();
  }
  ~Loaded() {
    Styles::destroy(s);
    ETclose(h);
  }
};

void resolveBook(benchmark::State &state, bool pseudo) {
  Fixture &f = fixture();
  Loaded loaded;
  BookHandle *h = loaded.h;
  Styles *s = loaded.s;
  const eid nodes = static_cast<eid>(ETsubtreeSize(h, 1));
  long resolutions = 0;
  const long flushesBefore = s->flushCount();
  for (auto _ : state) {
    s->clearCache();
    for (eid e = 1; e <= nodes; ++e) {
      s->checkCache();
      benchmark::DoNotOptimize(s->resolve(nullptr, h, e));
      if (pseudo) benchmark::DoNotOptimize(s->resolve("#text-before", h, e));
    }
    resolutions += pseudo ? 2L * nodes : nodes;
  }
  const double passes = static_cast<double>(state.iterations());
  state.SetItemsProcessed(resolutions);
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["elements"] = static_cast<double>(f.elements);
  // One flush a pass is the clearCache that starts it.
  state.counters["flushes/pass"] = static_cast<double>(s->flushCount() - flushesBefore) / passes - 1.0;
  state.counters["resolutions/s"] =
      benchmark::Counter(static_cast<double>(resolutions), benchmark::Counter::kIsRate);
}

void BM_ResolveEveryNode(benchmark::State &state) { resolveBook(state, false); }
BENCHMARK(BM_ResolveEveryNode)->Unit(benchmark::kMillisecond);

void BM_ResolveEveryNodeWithTextBefore(benchmark::State &state) { resolveBook(state, true); }
BENCHMARK(BM_ResolveEveryNodeWithTextBefore)->Unit(benchmark::kMillisecond);

// The same pass with the cache never flushed: what the flushes cost.
void BM_ResolveEveryNodeUnflushed(benchmark::State &state) {
  Loaded loaded;
  BookHandle *h = loaded.h;
  Styles *s = loaded.s;
  const eid nodes = static_cast<eid>(ETsubtreeSize(h, 1));
  for (auto _ : state) {
    s->clearCache();
    for (eid e = 1; e <= nodes; ++e) benchmark::DoNotOptimize(s->resolve(nullptr, h, e));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(nodes));
  state.counters["resolutions/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * nodes, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ResolveEveryNodeUnflushed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
