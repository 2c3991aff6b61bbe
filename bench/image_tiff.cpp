/*
** image_tiff.cpp
** Group 4 and LZW decoding: the image library against libtiff on the same
** files, made once with libtiff in this process: a 300-dpi A4 page of a
** line drawing with text-like marks (2480 x 3508, bi-level, Group 4, one
** strip) and a large 8-bit grey scan (3000 x 3000, LZW, 16 rows a strip).
** Before timing, both decoders' pixels are compared.
*/
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image.h"
#include "image_g4.h"
#include "os.h"

namespace {

constexpr int kPageWidth = 2480, kPageHeight = 3508;
constexpr int kScanSide = 3000;

// mkdtemp writes the final name into its argument, hence the local array. The static makes later
// calls return the same directory.
std::string tempDir() {
  static const std::string dir = [] {
    char d[] = "/tmp/orvex-bench-tiff-XXXXXX";
    if (!mkdtemp(d)) std::abort();
    return std::string(d);
  }();
  return dir;
}

// The page: frame, grid lines, circles and rows of small marks like text.
std::vector<uint8_t> pageRows() {
  // 2480 pixels take exactly 310 bytes, so the rows have no padding bits.
  const int stride = (kPageWidth + 7) / 8;
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * kPageHeight, 0);
  auto set = [&](int x, int y) {
    // Points off the page are dropped, so shapes need no clipping of their own. The leftmost pixel
    // is the top bit: x = 10 sets 0x20 in byte 1 of its row.
    if (x >= 0 && y >= 0 && x < kPageWidth && y < kPageHeight)
      rows[static_cast<size_t>(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  };
  // The right and bottom edges are exclusive: the first call below, from y 100 to 106, draws six
  // rows.
  auto box = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) set(x, y);
  };
  box(100, 100, 2380, 106);
  box(100, 3402, 2380, 3408);
  box(100, 100, 106, 3408);
  box(2374, 100, 2380, 3408);
  for (int y = 400; y < 2400; y += 250) box(200, y, 2280, y + 3);
  for (int x = 300; x < 2300; x += 300) box(x, 400, x + 3, 2400);
  for (int r : {150, 300, 420})
    for (int a = 0; a < 20000; a++) {
      // The longest circle is about 2660 pixels round, so 20000 steps leave no gaps in the
      // outline.
      double t = a * 6.283185307 / 20000;
      for (int w = 0; w < 4; w++) set(1240 + static_cast<int>((r + w) * std::cos(t)), 1400 + static_cast<int>((r + w) * std::sin(t)));
    }
  std::mt19937 rng(5);
  for (int line = 0; line < 24; line++) {
    // The last line starts at 2500 + 23 * 36 = 3328 and its marks end by 3362, clear of the bottom
    // frame at 3402.
    int y = 2500 + line * 36;
    // The loop header has no step, so both paths must advance x: by 20 for a word gap, or by the
    // mark's width plus 4.
    for (int x = 200; x < 2280;) {
      int w = 8 + static_cast<int>(rng() % 18);
      if (rng() % 6 == 0) {
        x += 20;
        continue;
      }
      for (int k = 0; k < 3; k++) {
        int sx = x + static_cast<int>(rng() % static_cast<unsigned>(w)), sy = y + static_cast<int>(rng() % 24);
        box(sx, sy, sx + 3, sy + 2 + static_cast<int>(rng() % 10));
      }
      box(x, y + 22, x + w - 2, y + 25);
      x += w + 4;
    }
  }
  return rows;
}

// The scan: smooth shading with a little noise, as a scanner gives.
std::vector<uint8_t> scanRows() {
  std::vector<uint8_t> rows(static_cast<size_t>(kScanSide) * kScanSide);
  std::mt19937 rng(9);
  for (int y = 0; y < kScanSide; y++)
    for (int x = 0; x < kScanSide; x++) {
      // The sum can pass 255 and wraps, which adds sharp edges to the shading. At the last pixel,
      // 254 + 127 + 0 = 381 gives 125.
      int v = (x * 255 / kScanSide + y * 128 / kScanSide + ((x / 200 + y / 200) % 2) * 40) % 256;
      v += static_cast<int>(rng() % 5) - 2;
      // The noise of -2 to 2 can leave the byte range; without the clamp, -2 would turn into 254.
      rows[static_cast<size_t>(y) * kScanSide + x] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
  return rows;
}

// Expects rows packed without padding beyond the last byte, from the top down. Any libtiff failure
// to open or write ends the program, since no figure would mean anything without the file.
std::string writeTiff(const char *name, const std::vector<uint8_t> &rows, int width, int height,
                      int bits, int compression, int rowsPerStrip) {
  std::string path = tempDir() + "/" + name;
  TIFF *t = TIFFOpen(path.c_str(), "w");
  if (!t) std::abort();
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  // In the bi-level page a set bit is ink, so zero must mean white; in the grey scan zero is
  // black. The grey comparison in check depends on this choice.
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  const size_t stride = (static_cast<size_t>(width) * bits + 7) / 8;
  for (int y = 0; y < height; y++)
    if (TIFFWriteScanline(t, const_cast<uint8_t *>(rows.data()) + y * stride, static_cast<uint32_t>(y), 0) < 0)
      std::abort();
  // Closing writes out the remaining strip data and the directory, so it has to come before anyone
  // reads the path.
  TIFFClose(t);
  return path;
}

// Rows per strip equals the page height, so the whole page is strip 0. The codec-only benchmark
// relies on that when it reads just the first offset and count.
const std::string &pageFile() {
  static const std::string p =
      writeTiff("page-g4.tif", pageRows(), kPageWidth, kPageHeight, 1, COMPRESSION_CCITTFAX4, kPageHeight);
  return p;
}

// 16 rows a strip makes 188 strips, the last holding only 8 rows.
const std::string &scanFile() {
  static const std::string p =
      writeTiff("scan-lzw.tif", scanRows(), kScanSide, kScanSide, 8, COMPRESSION_LZW, 16);
  return p;
}

// libtiff's decoding: every strip into one buffer.
std::vector<uint8_t> libtiffDecode(const std::string &path) {
  TIFF *t = TIFFOpen(path.c_str(), "r");
  if (!t) return {};
  const tmsize_t strip = TIFFStripSize(t);
  const uint32_t strips = TIFFNumberOfStrips(t);
  // Sized as if each strip were full. For the scan that is 188 * 48000 = 9024000 bytes, and the
  // short last strip brings the final size down to 9000000.
  std::vector<uint8_t> out(static_cast<size_t>(strip) * strips);
  tmsize_t at = 0;
  for (uint32_t s = 0; s < strips; s++) {
    tmsize_t n = TIFFReadEncodedStrip(t, s, out.data() + at, strip);
    if (n < 0) {
      out.clear();
      break;
    }
    at += n;
  }
  out.resize(static_cast<size_t>(at));
  TIFFClose(t);
  return out;
}

// The caller owns the image and releases it with IMGfree. Opening and closing the file are part of
// the measured time, as they are in libtiffDecode.
RasterImage *orvexDecode(const std::string &path) {
  FILE *f = OSfopen(path.c_str(), "rb");
  RasterImage *image = IMGread(f, IMG_PAD_TOP);
  OSfclose(f);
  return image;
}

// Both decoders give the same pixels (the grey image's indices are the
// inverted samples, as black is zero).
void check(const std::string &path, bool grey) {
  // The library may call a benchmark function several times while it settles the iteration count;
  // remembering the path keeps the comparison to once per file.
  static std::vector<std::string> done;
  for (const std::string &d : done)
    if (d == path) return;
  done.push_back(path);
  std::vector<uint8_t> want = libtiffDecode(path);
  RasterImage *image = orvexDecode(path);
  // The decoded rows are expected packed to whole bytes, as libtiff gives them: 3508 * 310 =
  // 1087480 bytes for the page. An empty result from libtiffDecode also ends here.
  if (!image || want.size() != static_cast<size_t>(IMGheight(image)) * ((IMGwidth(image) * IMGdepth(image) + 7) / 8)) {
    std::fprintf(stderr, "%s: sizes differ\n", path.c_str());
    std::abort();
  }
  for (size_t i = 0; i < want.size(); i++) {
    uint8_t got = IMGpixels(image)[i];
    if (grey) got = static_cast<uint8_t>(255 - got);
    if (got != want[i]) {
      std::fprintf(stderr, "%s: pixels differ at byte %zu\n", path.c_str(), i);
      std::abort();
    }
  }
  IMGfree(image);
}

void BM_OrvexG4Page(benchmark::State &state) {
  // Runs ahead of the timed loop, so making the file and comparing the pixels are not measured.
  check(pageFile(), false);
  for (auto _ : state) {
    RasterImage *image = orvexDecode(pageFile());
    benchmark::DoNotOptimize(image->pixels);
    IMGfree(image);
  }
  state.SetLabel("A4 300 dpi, Group 4");
}

void BM_LibtiffG4Page(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(libtiffDecode(pageFile()).data());
  state.SetLabel("A4 300 dpi, Group 4");
}

// The codec alone over the page's strip in memory, without the container.
void BM_OrvexG4CodecOnly(benchmark::State &state) {
  TIFF *t = TIFFOpen(pageFile().c_str(), "r");
  toff_t *offsets = nullptr, *counts = nullptr;
  // Both arrays belong to the TIFF handle, so they are used before TIFFClose and not after.
  TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets);
  TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts);
  std::vector<uint8_t> data(counts[0]);
  FILE *f = std::fopen(pageFile().c_str(), "rb");
  std::fseek(f, static_cast<long>(offsets[0]), SEEK_SET);
  if (std::fread(data.data(), 1, data.size(), f) != data.size()) std::abort();
  std::fclose(f);
  TIFFClose(t);
  const long stride = (kPageWidth + 7) / 8;
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * kPageHeight);
  for (auto _ : state) {
    // A new stream each time starts the codec at the first byte of the strip again; its set-up is
    // a small part of the measured time.
    FILE *m = fmemopen(data.data(), data.size(), "rb");
    G4Rows target{rows.data(), stride, kPageHeight};
    benchmark::DoNotOptimize(_IMGg4DecodeRows(m, -1, target, kPageWidth, kPageHeight, 1));
    std::fclose(m);
  }
  state.SetLabel("A4 300 dpi, Group 4 strip in memory");
}

void BM_OrvexLzwScan(benchmark::State &state) {
  // The grey flag makes check invert each index before comparing it with libtiff's sample.
  check(scanFile(), true);
  for (auto _ : state) {
    RasterImage *image = orvexDecode(scanFile());
    benchmark::DoNotOptimize(image->pixels);
    IMGfree(image);
  }
  state.SetLabel("3000x3000 grey, LZW");
}

void BM_LibtiffLzwScan(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(libtiffDecode(scanFile()).data());
  state.SetLabel("3000x3000 grey, LZW");
}

}  // namespace

// Benchmarks run in the order they are registered, so in a full run each file is made and checked
// by our decoder's benchmark before libtiff is timed on it.
BENCHMARK(BM_OrvexG4Page)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffG4Page)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrvexG4CodecOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrvexLzwScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffLzwScan)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
