/*
** render_layout.cpp
** The element renderer: one screenful (about 60 lines, the browser's
** slots) and one printed page (the printer's slots and band) laid out from
** an element deep inside a generated book of about 10 MB of text, with the
** fake client's monospace measure; reports measure calls per line.
*/
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bookkit.h"
#include "et.h"
#include "os.h"
#include "render.h"
#include "renderkit.h"
#include "styles.h"

namespace {

struct Fixture {
  std::string coll;
  BookHandle *book = nullptr;
  Styles *styles = nullptr;
  eid deep = 0;
  long bytes = 0;

  Fixture() {
    OSinit(ORVEX_DATA_DIR);
    char tmpl[] = "/tmp/render_bench_XXXXXX";
    coll = mkdtemp(tmpl);
    bookkit::Book b("big");
    int root = b.element(-1, "BOOK");
    const std::string words[] = {"layout", "of", "the", "element", "renderer", "measures",
                                 "a", "few", "words", "per", "line", "in", "boxes"};
    unsigned seed = 7;
    for (int c = 0; bytes < 10 * 1024 * 1024; c++) {
      int chapter = b.element(root, "CHAPTER");
      b.text(b.element(chapter, "TITLE"), "Chapter " + std::to_string(c + 1));
      for (int s = 0; s < 10; s++) {
        int sect = b.element(chapter, "SECT");
        b.text(b.element(sect, "TITLE"), "Section " + std::to_string(s + 1) + " of the chapter");
        for (int p = 0; p < 20; p++) {
          std::string text;
          while (text.size() < 600) {
            seed = seed * 1103515245u + 12345u;
            text += words[(seed >> 16) % 13];
            text += ' ';
          }
          b.text(b.element(sect, "PARA"), text);
          bytes += static_cast<long>(text.size());
        }
      }
    }
    if (!b.write(bookkit::bookDir(coll, "big"))) abort();
    book = ETopen(coll.c_str(), "big");
    std::string sheet = coll + "/big.v";
    std::ofstream(sheet) << "<sheet>"
                            "<style name=CHAPTER><break-before>p</break-before></style>"
                            "<style name=TITLE><break-before>l</break-before>"
                            "<justification>c</justification><space-before>10</space-before>"
                            "<font-size>14</font-size></style>"
                            "<style name=PARA><break-before>l</break-before>"
                            "<first-indent>20</first-indent><space-after>4</space-after></style>"
                            "</sheet>";
    styles = Styles::load(coll.c_str(), sheet.c_str());
    if (!book || !styles) abort();
    // The third paragraph of the sixth section of the middle chapter.
    int chapters = 0;
    for (eid c = ETfirstChild(book, ETroot(book)); c; c = ETnextSibling(book, c)) chapters++;
    eid chapter = ETnthChild(book, ETroot(book), chapters / 2);
    deep = ETnthChild(book, ETnthChild(book, chapter, 7), 4);
  }
  ~Fixture() {
    Styles::destroy(styles);
    ETclose(book);
    std::filesystem::remove_all(coll);
  }
};

Fixture &fixture() {
  static Fixture f;
  return f;
}

// Lays out from the deep element, element after element (as the browser
// and the printer do), until the band is full; the lines drawn.
void layOut(benchmark::State &state, unsigned slots, int top, int bottom, int left, int right) {
  Fixture &f = fixture();
  renderkit::FakeClient client;
  client.logging = false;
  client.charWidth = 6;
  RenderContext rc(f.book, ETroot(f.book), f.styles, nullptr);
  client.install(&rc, slots);
  long lines = 0, measures = 0, passes = 0;
  for (auto _ : state) {
    client.clear();
    int x = left, y = top, maxY = top;
    for (eid e = f.deep; e && y <= bottom; e = ETnextOutside(f.book, ETroot(f.book), e))
      rc.renderElement(e, 0, top, bottom, left, right, 0, &x, &y, &maxY, 0);
    lines += client.texts;
    measures += client.measures;
    passes++;
  }
  state.counters["lines"] = static_cast<double>(lines) / static_cast<double>(passes);
  state.counters["measures/line"] = static_cast<double>(measures) / static_cast<double>(lines);
  state.counters["bookMB"] = static_cast<double>(f.bytes) / (1024.0 * 1024.0);
}

void BM_Screenful(benchmark::State &state) {
  // 60 lines of 14 units, a pane 600 units wide.
  layOut(state, renderkit::kBrowser, 0, 60 * 14, 0, 600);
}

void BM_PrintedPage(benchmark::State &state) {
  // The default page's printable box: 72 to 720 down, 40 to 572 across.
  layOut(state, renderkit::kPrinter, 72, 720, 40, 572);
}

}  // namespace

BENCHMARK(BM_Screenful)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrintedPage)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
