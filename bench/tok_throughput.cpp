/*
** tok_throughput.cpp
** Tokenizer throughput on a generated 20 MB document, beside the reference
** parser "onsgmls -wno-valid" on the same file, in one run; prints both in
** MB/s and their ratio at the end.
*/
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "docgen.h"
#include "err.h"
#include "os.h"
#include "tok.h"

namespace {

// 20u << 20 is 20 * 1,048,576 = 20,971,520 bytes, in the same 1024 * 1024 megabytes the rates are
// printed in.
constexpr size_t kSize = 20u << 20;

// ok is set last, so every early return while building leaves it false. dir may already be set by
// then, which lets removeCorpus() delete a half-made directory.
struct Corpus {
  std::string dir;
  std::string file;
  size_t bytes = 0;
  bool ok = false;
};

Corpus &corpus() {
  static Corpus c = [] {
    Corpus k;
    char tmpl[] = "/tmp/orvex-tokbench-XXXXXX";
    if (!mkdtemp(tmpl)) return k;
    k.dir = tmpl;
    docgen::Document doc = docgen::generate(7, kSize);
    if (!docgen::write(doc, k.dir)) return k;
    FILE *f = std::fopen((k.dir + "/decl.dcl").c_str(), "w");
    if (!f) return k;
    std::fputs(docgen::sgmlDeclaration(), f);
    std::fclose(f);
    k.file = k.dir + "/" + doc.name;
    // Only the document text counts towards the rates, not the declaration written beside it.
    k.bytes = doc.text.size();
    k.ok = true;
    return k;
  }();
  return c;
}

void removeCorpus() {
  Corpus &c = corpus();
  // An empty dir means mkdtemp failed and there is nothing to delete.
  if (c.dir.empty()) return;
  std::string cmd = "rm -rf '" + c.dir + "'";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", c.dir.c_str());
}

void BM_Tokenizer(benchmark::State &state) {
  Corpus &c = corpus();
  if (!c.ok) {
    state.SkipWithError("no document");
    return;
  }
  // Relative system identifiers and the map are found from the document's
  // directory.
  if (chdir(c.dir.c_str()) != 0) {
    state.SkipWithError("chdir");
    return;
  }
  // One byte more than each limit of 1024 given to TOKnew.
  std::vector<char> keyword(1025), text(1025), attrs(1025);
  long tokens = 0;
  for (auto _ : state) {
    // Set-up and tear-down are timed with the parse, as each onsgmls pass also pays for starting a
    // process.
    Tokenizer *tok = TOKnew(1024, 1024, 1024, 0);
    TOKsetOption(tok, TOK_OPT_QUALIFIED, 0);
    TOKsetOption(tok, TOK_OPT_OMIT_QUIET, 1);
    TOKsetSearchDirs(tok, OSdataDir(), nullptr, nullptr);
    if (!TOKopen(tok, c.file.c_str())) {
      TOKdestroy(tok);
      state.SkipWithError("TOKopen");
      return;
    }
    long offset;
    int code;
    while ((code = TOKnext(tok, keyword.data(), text.data(), attrs.data(), &offset)) != TOK_END) {
      tokens++;
      benchmark::DoNotOptimize(code);
    }
    TOKclose(tok);
    TOKdestroy(tok);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
  // tokens adds up over all iterations, so the division gives the count for one pass: 3,000 tokens
  // in 3 iterations show as 1,000.
  state.counters["tokens"] = benchmark::Counter(static_cast<double>(tokens) /
                                                static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Tokenizer)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_Onsgmls(benchmark::State &state) {
  Corpus &c = corpus();
  if (!c.ok) {
    state.SkipWithError("no document");
    return;
  }
  // doc.sgm is spelled out here, so it must stay equal to the doc.name that corpus() builds c.file
  // from. decl.dcl comes first because an SGML declaration precedes the document.
  std::string cmd = "cd '" + c.dir + "' && onsgmls -wno-valid -c catalog decl.dcl doc.sgm >/dev/null 2>&1";
  for (auto _ : state) {
    // A shell that cannot find onsgmls also returns non-zero, so a machine without it skips this
    // benchmark.
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("onsgmls failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
}
// The parsing happens in a child process, whose CPU time is not in this one's, so the rate has to
// come from wall-clock time.
BENCHMARK(BM_Onsgmls)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Keeps the bytes per second of each run for the closing line.
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      auto it = r.counters.find("bytes_per_second");
      if (it == r.counters.end() || r.error_occurred) continue;
      double mbs = it->second.value / (1024.0 * 1024.0);
      // Compared as a prefix, because the library appends settings such as the minimum time to the
      // name.
      if (r.benchmark_name().find("BM_Tokenizer") == 0) tokenizer = mbs;
      if (r.benchmark_name().find("BM_Onsgmls") == 0) onsgmls = mbs;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double tokenizer = 0, onsgmls = 0;
};

}  // namespace

int main(int argc, char **argv) {
  OSinit(ORVEX_DATA_DIR);
  FILE *sink = std::fopen("/dev/null", "w");
  ERRsetStream(nullptr, sink);
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A rate stays 0 when its benchmark was filtered out or skipped, and then no ratio is printed.
  // With 150 and 50 MB/s the ratio is 3.00, so above 1 the tokenizer is faster.
  if (reporter.tokenizer > 0 && reporter.onsgmls > 0) {
    std::printf("document %.1f MB: tokenizer %.1f MB/s, onsgmls -wno-valid %.1f MB/s, ratio %.2f\n",
                static_cast<double>(corpus().bytes) / (1024.0 * 1024.0), reporter.tokenizer,
                reporter.onsgmls, reporter.tokenizer / reporter.onsgmls);
  }
  removeCorpus();
  benchmark::Shutdown();
  return 0;
}
