/*
** img_g4.cpp
** Fuzz target: IMGread over raw G4 files ("G4\n" is put in front of an
** input that lacks it); see image_fuzz.h for what is checked.
*/
#include <cstdint>
#include <string>

#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return imagefuzz::run(data, size, {"G4\n"}, 1u << IMG_KIND_G4);
}
