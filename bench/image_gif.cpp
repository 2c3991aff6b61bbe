/*
** image_gif.cpp
** GIF decoding: the image library against giflib and ImageMagick, on the
** same large GIF87a image (made once with ImageMagick).
**
** ImageMagick runs as its command-line program, so its figure includes the
** program's start-up; ImageMagickStartup measures that alone on a 1x1 image,
** and the difference is its decode time.
*/
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "image.h"
#include "os.h"

namespace {

// The test image and a 1x1 one, made on first use.
const std::string &largeGif() {
  static const std::string path = [] {
    char dir[] = "/tmp/orvex-bench-gif-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    const std::string p = std::string(dir) + "/large.gif";
    const std::string cmd = "convert -seed 11 -size 2400x1800 plasma:fractal -colors 256 gif87:" + p +
                            " && convert -size 1x1 xc:white gif87:" + dir + "/tiny.gif";
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "cannot make the test image with ImageMagick\n");
      std::abort();
    }
    return p;
  }();
  return path;
}

void BM_OrvexGif(benchmark::State &state) {
  const std::string &path = largeGif();
  for (auto _ : state) {
    FILE *f = OSfopen(path.c_str(), "rb");
    RasterImage *image = IMGread(f, IMG_PAD_TOP);
    OSfclose(f);
    if (!image) state.SkipWithError("IMGread failed");
    benchmark::DoNotOptimize(image ? image->pixels : nullptr);
    IMGfree(image);
  }
  state.SetLabel("2400x1800, 256 colours");
}

void BM_Giflib(benchmark::State &state) {
  const std::string &path = largeGif();
  for (auto _ : state) {
    int error = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif || DGifSlurp(gif) != GIF_OK) state.SkipWithError("giflib failed");
    if (gif) {
      benchmark::DoNotOptimize(gif->SavedImages ? gif->SavedImages[0].RasterBits : nullptr);
      DGifCloseFile(gif, &error);
    }
  }
}

void _magick(benchmark::State &state, const std::string &path) {
  const std::string cmd = "convert -limit thread 1 " + path + " ppm:/dev/null";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("convert failed");
  }
}

void BM_ImageMagick(benchmark::State &state) { _magick(state, largeGif()); }

void BM_ImageMagickStartup(benchmark::State &state) {
  const std::string &path = largeGif();
  _magick(state, path.substr(0, path.rfind('/')) + "/tiny.gif");
}

BENCHMARK(BM_OrvexGif)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Giflib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageMagick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageMagickStartup)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
