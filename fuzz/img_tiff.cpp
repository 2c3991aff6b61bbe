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
  const bool ordered = size >= 2 && ((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'));
  return imagefuzz::run(data, size, ordered ? std::string(reinterpret_cast<const char *>(data), 2) : "II",
                        1u << IMG_KIND_TIFF);
}
