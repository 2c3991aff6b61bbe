/*
** pdraw_stretch.cpp
** The scaling copy of a bitonal scan: an A4 page at 300 dpi (2480x3508)
** shown at zoom 0.25 in a 1000x800 view, so 2480x3200 source pixels go to
** 620x800, against ImageMagick's box filter with a threshold on the same
** image. The coverage of a destination pixel above 0.25 is black; in
** ImageMagick's terms an average intensity below 0.75 (threshold 74.9%).
**
** ImageMagick runs as its command-line program, so its figure includes
** the program's start-up and the reading and writing of the files;
** ImageMagickStartup measures that on a small image. The agreement of the
** two results, pixel by pixel, is the counter "agreement"; "ink" is the
** share of black pixels in the view.
*/
#include <benchmark/benchmark.h>

#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdraw.h"
#include "xserver.h"

namespace {

constexpr int kWidth = 2480, kHeight = 3508;        // A4 at 300 dpi
constexpr int kShownHeight = 3200;                   // what 800 rows show at zoom 0.25
constexpr int kOutWidth = 620, kOutHeight = 800;
constexpr int kRowBytes = (kWidth + 7) / 8;

// A page of text-like ink: lines of words made of letter strokes, a few
// rules and some scanner noise; rows most significant bit leftmost, 1 ink.
const std::vector<unsigned char> &scan() {
  static const std::vector<unsigned char> page = [] {
    std::vector<unsigned char> bits(static_cast<size_t>(kRowBytes) * kHeight, 0);
    auto set = [&](int x, int y) {
      if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
      bits[static_cast<size_t>(y) * kRowBytes + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    };
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    for (int line = 0; 250 + line * 50 < kHeight - 250; ++line) {
      int base = 250 + line * 50;
      int x = 240;
      while (x < kWidth - 300) {
        int word = 60 + static_cast<int>(next() % 220);
        for (int lx = x; lx < x + word && lx < kWidth - 240; lx += 14) {
          int top = next() % 3 == 0 ? base - 34 : base - 24;  // ascenders
          int stroke = 3 + static_cast<int>(next() % 2);
          for (int y = top; y < base; ++y)
            for (int s = 0; s < stroke; ++s) set(lx + s, y);
          for (int s = 0; s < 10; ++s) set(lx + s, top + static_cast<int>(next() % 3));  // bowls
        }
        x += word + 24;
      }
    }
    for (int y : {200, 201, 202, kHeight - 200})
      for (int x = 240; x < kWidth - 240; ++x) set(x, y);
    for (int i = 0; i < 20000; ++i) set(static_cast<int>(next() % kWidth), static_cast<int>(next() * 7 % kHeight));
    return bits;
  }();
  return page;
}

std::string dir() {
  static const std::string d = [] {
    char t[] = "/tmp/orvex-bench-stretch-XXXXXX";
    if (!mkdtemp(t)) std::abort();
    std::string p = t;
    FILE *f = std::fopen((p + "/scan.pbm").c_str(), "wb");
    std::fprintf(f, "P4\n%d %d\n", kWidth, kHeight);
    std::fwrite(scan().data(), 1, scan().size(), f);
    std::fclose(f);
    f = std::fopen((p + "/tiny.pbm").c_str(), "wb");
    std::fprintf(f, "P4\n8 8\n");
    for (int i = 0; i < 8; ++i) std::fputc(0x81, f);
    std::fclose(f);
    return p;
  }();
  return d;
}

struct Scene {
  std::unique_ptr<Pdraw> source, view;
};

Scene &scene() {
  static Scene s = [] {
    Pg *pg = benchx::app();
    Scene sc;
    sc.source = std::make_unique<Pdraw>(pg, kWidth, kHeight, 1, nullptr);
    sc.source->putImage(0, scan().data(), kWidth, kHeight, 1, 0, 0, 0, 0, kWidth, kHeight);
    sc.view = std::make_unique<Pdraw>(pg, 1000, 800, pg->depth, nullptr);
    XSync(pg->display, False);
    return sc;
  }();
  return s;
}

void stretch() {
  Scene &s = scene();
  s.view->stretchCopy(s.source.get(), 0, 0, kWidth, kShownHeight, 0, 0, kOutWidth, kOutHeight);
  XSync(benchx::app()->display, False);
}

const char *kMagick = "convert -limit thread 1 ";

std::string magickCommand(const std::string &in, const std::string &out) {
  return std::string(kMagick) + in + " -crop " + std::to_string(kWidth) + "x" +
         std::to_string(kShownHeight) + "+0+0 +repage -filter box -resize " +
         std::to_string(kOutWidth) + "x" + std::to_string(kOutHeight) + "! -threshold 74.9% " + out;
}

// The share of the 620x800 pixels on which both agree (black or white),
// and the share of black ones in ours.
double agreement(double *ink) {
  stretch();
  Display *dpy = benchx::app()->display;
  XImage *ours = XGetImage(dpy, scene().view->pixmap, 0, 0, kOutWidth, kOutHeight, AllPlanes, ZPixmap);
  std::string out = dir() + "/magick.pbm";
  if (std::system(magickCommand(dir() + "/scan.pbm", out).c_str()) != 0 || !ours) return -1;
  FILE *f = std::fopen(out.c_str(), "rb");
  int w = 0, h = 0;
  if (!f || std::fscanf(f, "P4 %d %d", &w, &h) != 2 || w != kOutWidth || h != kOutHeight) return -1;
  std::fgetc(f);
  std::vector<unsigned char> theirs(static_cast<size_t>((w + 7) / 8) * h);
  if (std::fread(theirs.data(), 1, theirs.size(), f) != theirs.size()) return -1;
  std::fclose(f);
  long same = 0, black = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool isBlack = XGetPixel(ours, x, y) == BlackPixel(dpy, DefaultScreen(dpy));
      bool theirBlack = theirs[static_cast<size_t>(y) * ((w + 7) / 8) + x / 8] & (0x80 >> (x % 8));
      same += isBlack == theirBlack;
      black += isBlack;
    }
  XDestroyImage(ours);
  *ink = static_cast<double>(black) / (static_cast<double>(w) * h);
  return static_cast<double>(same) / (static_cast<double>(w) * h);
}

void BM_OrvexStretchCopy(benchmark::State &state) {
  scene();
  for (auto _ : state) stretch();
  double ink = 0;
  state.counters["agreement"] = agreement(&ink);
  state.counters["ink"] = ink;
  state.SetLabel("2480x3200 1-bit -> 620x800");
}

void BM_ImageMagickBoxThreshold(benchmark::State &state) {
  const std::string cmd = magickCommand(dir() + "/scan.pbm", dir() + "/out.pbm");
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("convert failed");
}

void BM_ImageMagickStartup(benchmark::State &state) {
  const std::string cmd = std::string(kMagick) + dir() + "/tiny.pbm -filter box -resize 2x2! -threshold 74.9% " +
                          dir() + "/tiny-out.pbm";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("convert failed");
}

BENCHMARK(BM_OrvexStretchCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageMagickBoxThreshold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageMagickStartup)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
