/*
** pfonts_request.cpp
** Font requests on the core fonts: a cold request (a fresh font manager,
** its first request) and a warm one (the same request again), for a font
** found as asked, one found through the fall-backs (a weight the family
** lacks) and one that ends at "fixed". The counters give the X round
** trips (replies waited for) and the requests sent per font request.
*/
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <memory>

#include "err.h"
#include "pfonts.h"
#include "xserver.h"

namespace {

long replies;

}  // namespace

// Every reply Xlib waits for passes here: counted, then handed on. (The
// reply record is Xlib's own; only its address is passed through.)
extern "C" Status _XReply(Display *dpy, void *reply, int extra, Bool discard) {
  using Fn = Status (*)(Display *, void *, int, Bool);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "_XReply"));
  ++replies;
  return real(dpy, reply, extra, discard);
}

namespace {

struct Request {
  const char *family;
  int weight, slant, size;
};

const Request kRequests[] = {
    {"Times", 'b', 'i', 12},         // as asked
    {"Lucida Bright", 'b', 'r', 12},  // any weight: demibold
    {"nosuch", 'm', 'r', 12},        // "fixed"
};

void quiet() {
  ERRsetStream(nullptr, nullptr);
  ERRsetHandler(nullptr, [](void *, const char *, const char *, int) {}, nullptr);
}

void BM_ColdRequest(benchmark::State &state) {
  Pg *pg = benchx::app();
  quiet();
  const Request &r = kRequests[state.range(0)];
  long trips = 0, sent = 0, runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto fonts = std::make_unique<Pfonts>(pg);
    XSync(pg->display, False);
    long before = replies;
    unsigned long first = NextRequest(pg->display);
    state.ResumeTiming();
    Pfont *f = fonts->query(r.family, "iso8859", r.weight, r.slant, r.size);
    benchmark::DoNotOptimize(f);
    state.PauseTiming();
    trips += replies - before;
    sent += static_cast<long>(NextRequest(pg->display) - first);
    ++runs;
    fonts.reset();
    XSync(pg->display, False);
    state.ResumeTiming();
  }
  state.counters["round_trips"] = static_cast<double>(trips) / static_cast<double>(runs);
  state.counters["requests"] = static_cast<double>(sent) / static_cast<double>(runs);
  state.SetLabel(r.family);
}

void BM_WarmRequest(benchmark::State &state) {
  Pg *pg = benchx::app();
  quiet();
  const Request &r = kRequests[state.range(0)];
  Pfonts fonts(pg);
  fonts.query(r.family, "iso8859", r.weight, r.slant, r.size);
  long before = replies;
  unsigned long first = NextRequest(pg->display);
  long runs = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fonts.query(r.family, "iso8859", r.weight, r.slant, r.size));
    ++runs;
  }
  state.counters["round_trips"] = static_cast<double>(replies - before) / static_cast<double>(runs);
  state.counters["requests"] =
      static_cast<double>(NextRequest(pg->display) - first) / static_cast<double>(runs);
  state.SetLabel(r.family);
}

BENCHMARK(BM_ColdRequest)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WarmRequest)->DenseRange(0, 2)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
