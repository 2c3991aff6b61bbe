/*
** img_pnm.cpp
** Fuzz target: IMGread over raw PBM, PGM and PPM files (a magic is put in front of an
** input that lacks one); see image_fuzz.h for what is checked.
*/
#include <cstdint>
#include <string>

#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return imagefuzz::run(data, size, {"P5\n", "P4", "P5", "P6"},
                        1u << IMG_KIND_PBM | 1u << IMG_KIND_PGM | 1u << IMG_KIND_PPM);
}
