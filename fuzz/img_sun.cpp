/*
** img_sun.cpp
** Fuzz target: IMGread over Sun raster files (a magic is put in front of an
** input that lacks one); see image_fuzz.h for what is checked.
*/
#include <cstdint>
#include <string>

#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return imagefuzz::run(data, size, {std::string("\x59\xa6\x6a\x95", 4)}, 1u << IMG_KIND_SUN);
}
