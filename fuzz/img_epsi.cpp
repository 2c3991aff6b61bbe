/*
** img_epsi.cpp
** Fuzz target: IMGread over EPSI preview files (a magic is put in front of an
** input that lacks one); see image_fuzz.h for what is checked.
*/
#include <cstdint>
#include <string>

#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return imagefuzz::run(data, size, {"%!PS-Adobe-3.0 EPSF-3.0\n"}, 1u << IMG_KIND_EPSI);
}
