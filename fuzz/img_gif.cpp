/*
** img_gif.cpp
** Fuzz target: IMGread over GIF87a files (a magic is put in front of an
** input that lacks one); see image_fuzz.h for what is checked.
*/
#include <cstdint>
#include <string>

#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return imagefuzz::run(data, size, {"GIF87a"}, 1u << IMG_KIND_GIF);
}
