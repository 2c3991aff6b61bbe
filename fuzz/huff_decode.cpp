/*
** huff_decode.cpp
** Fuzz target: the input as coded book text, decoded with its length given.
**
** The table decoder must agree with the bit-by-bit reference walk, and a
** text it decodes must code back to the bits it consumed.
*/
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_kit.h"
#include "util_huff.h"

namespace {

void _decode(const uint8_t *data, size_t size, int capacity) {
  const int length = static_cast<int>(size);
  std::unique_ptr<char[]> fast(new char[static_cast<size_t>(capacity)]);
  std::unique_ptr<char[]> walk(new char[static_cast<size_t>(capacity)]);
  int got = UTLhuffmanDecode(data, length, fast.get(), capacity);
  int ref = _UTLhuffmanDecodeWalk(data, length, walk.get(), capacity);
  FUZZ_CHECK(got == ref);
  FUZZ_CHECK(got >= 0 && got <= capacity);
  if (got == 0) return;
  FUZZ_CHECK(std::memcmp(fast.get(), walk.get(), static_cast<size_t>(got)) == 0);
  // The text ends at its first NUL, the last byte stored.
  FUZZ_CHECK(fast[static_cast<size_t>(got - 1)] == '\0');
  FUZZ_CHECK(std::strlen(fast.get()) == static_cast<size_t>(got - 1));

  // Coding it again gives the consumed bits, padded with zeros.
  long bits = 0;
  for (int i = 0; i < got; ++i) {
    int n = 0;
    UTLhuffmanCode(static_cast<unsigned char>(fast[static_cast<size_t>(i)]), &n);
    FUZZ_CHECK(n > 0 && n <= 32);
    bits += n;
  }
  size_t bytes = static_cast<size_t>((bits + 7) / 8);
  FUZZ_CHECK(bytes <= size);
  std::unique_ptr<unsigned char[]> coded(new unsigned char[bytes + 1]);
  int used = UTLhuffmanEncode(fast.get(), coded.get(), static_cast<int>(bytes + 1));
  FUZZ_CHECK(used == static_cast<int>(bytes));
  if (bytes > 1) FUZZ_CHECK(std::memcmp(coded.get(), data, bytes - 1) == 0);
  int tail = static_cast<int>(bits % 8);
  unsigned char mask = tail ? static_cast<unsigned char>(0xFF << (8 - tail)) : 0xFF;
  FUZZ_CHECK(coded[bytes - 1] == (data[bytes - 1] & mask));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzkit::quietRuntime();
  if (size > 1 << 20) return 0;
  for (int capacity : {1, 2, 17, 4096, 65536}) _decode(data, size, capacity);
  // No coded bytes decode to nothing.
  char out[4];
  FUZZ_CHECK(UTLhuffmanDecode(data, 0, out, static_cast<int>(sizeof out)) == 0);
  return 0;
}
