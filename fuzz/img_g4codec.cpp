/*
** img_g4codec.cpp
** Fuzz target: the Group 4 decoder over arbitrary data, the width and the
** line count taken from the first four bytes. Whatever it decodes is a
** picture the encoder must code so that the decoder gives it back exactly.
*/
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz_kit.h"
#include "image_g4.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzkit::quietRuntime();
  if (size < 4) return 0;
  const int width = 1 + ((data[0] << 8 | data[1]) % 3000);
  const int lines = 1 + ((data[2] << 8 | data[3]) % 200);
  const long stride = (width + 7) / 8;
  // One spare row each side, filled with a pattern that must survive.
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * (lines + 2), 0xA5);
  std::vector<uint8_t> bytes(data + 4, data + size);
  FILE *in = fmemopen(bytes.empty() ? nullptr : bytes.data(), bytes.size(), "rb");
  if (!in) in = std::fopen("/dev/null", "rb");
  FUZZ_CHECK(in != nullptr);
  G4Rows target{rows.data() + stride, stride, lines};
  const int got = _IMGg4DecodeRows(in, -1, target, width, lines, 1);
  std::fclose(in);
  FUZZ_CHECK(got >= 0 && got <= lines);
  for (long i = 0; i < stride; i++) {
    FUZZ_CHECK(rows[static_cast<size_t>(i)] == 0xA5);
    FUZZ_CHECK(rows[static_cast<size_t>(stride * (lines + 1) + i)] == 0xA5);
  }
  // The completed lines (and a partial one) coded again and decoded.
  const int kept = got < lines ? got + 1 : got;
  const uint8_t *first = rows.data() + stride;
  if (width % 8) {
    // Bits past the width are not the decoder's; clear them for the
    // comparison, as the encoder ignores them.
    for (int y = 0; y < kept; y++)
      rows[static_cast<size_t>(stride * (y + 1) + stride - 1)] &= static_cast<uint8_t>(0xFF00 >> (width % 8));
  }
  char *coded = nullptr;
  size_t codedSize = 0;
  FILE *out = open_memstream(&coded, &codedSize);
  FUZZ_CHECK(out != nullptr);
  FUZZ_CHECK(_IMGg4EncodeRows(out, first, stride, width, kept) == 0);
  std::fclose(out);
  std::vector<uint8_t> back(static_cast<size_t>(stride) * (kept ? kept : 1), 0);
  FILE *again = fmemopen(coded, codedSize, "rb");
  FUZZ_CHECK(again != nullptr);
  G4Rows backTarget{back.data(), stride, kept};
  FUZZ_CHECK(_IMGg4DecodeRows(again, -1, backTarget, width, kept, 1) == kept);
  std::fclose(again);
  std::free(coded);
  for (long i = 0; i < stride * kept; i++) FUZZ_CHECK(back[static_cast<size_t>(i)] == first[i]);
  return 0;
}
