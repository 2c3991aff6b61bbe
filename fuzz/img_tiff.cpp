/*
** img_tiff.cpp
** Fuzz target: IMGread over TIFF files ("II" is put in front of an input
** that begins with neither byte order); see image_fuzz.h for what is
** checked.
*/
#include <cstdint>
#include <string>

#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return imagefuzz::run(data, size, {"II", "MM"}, 1u << IMG_KIND_TIFF);
}
