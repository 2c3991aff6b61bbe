/*
** str_tables.cpp
** Fuzz target: the input as a byte-map file, as a class-list file, and as text in every code set.
*/
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_kit.h"
#include "str.h"

namespace {

// Runs one input through two table loaders and then through the decoding, encoding and conversion
// of text in several code sets. The entry point writes the bytes to a file for each loader call,
// then makes a terminated copy and hands it to _codeSet with its length up to the first NUL. The
// list gives both the source sets and the conversion targets, so each of the 25 pairs is run.
const int kCodeSets[] = {1, 8, 9, 10, 13};

// Decodes, re-encodes and walks the text in one code set.
void _codeSet(const char *text, size_t length, int set) {
  // A character takes at least one byte, so there are at most length codes; the extra slot is for
  // the closing 0.
  std::unique_ptr<unsigned short[]> codes(new unsigned short[length + 1]);
  int count = STRdecodeString(text, set, codes.get());
  FUZZ_CHECK(count >= 0 && static_cast<size_t>(count) <= length);
  FUZZ_CHECK(codes[count] == 0);

  // Room for two bytes a code and the terminator: 3 codes get 7 bytes.
  std::unique_ptr<char[]> bytes(new char[2 * static_cast<size_t>(count) + 1]);
  int written = STRencodeString(codes.get(), bytes.get(), set);
  FUZZ_CHECK(written >= 0 && written <= 2 * count);
  FUZZ_CHECK(bytes[written] == '\0');

  // A walk by the character sizes never steps over the terminator.
  size_t pos = 0;
  while (text[pos]) {
    int step = STRcharBytes(set, text + pos);
    FUZZ_CHECK(step == 1 || step == 2);
    pos += static_cast<size_t>(step);
    FUZZ_CHECK(pos <= length);
  }

  const char *p = text;
  unsigned short code = 0;
  for (size_t steps = 0; *p; ++steps) {
    FUZZ_CHECK(steps <= length);
    const char *q = STRdecodeChar(p, set, &code);
    // A decoder that does not advance ends the walk here, since going on would repeat the same
    // position.
    if (q == p) break;
    FUZZ_CHECK(q > p && q <= text + length);
    p = q;
  }

  for (int to : kCodeSets) {
    std::unique_ptr<char[]> out(new char[2 * length + 1]);
    char *converted = STRconvertCodeSet(text, set, out.get(), to);
    FUZZ_CHECK(converted != nullptr);
    // Converting a set to itself must return the input pointer, not out, so a caller has to use
    // the returned pointer.
    if (to == set) {
      FUZZ_CHECK(converted == text);
    } else {
      FUZZ_CHECK(converted == out.get());
      FUZZ_CHECK(std::strlen(converted) <= 2 * length);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzkit::quietRuntime();

  const std::string mapPath = fuzzkit::writeFile("fuzz.x", data, size);
  unsigned char map[256];
  char name[64];
  // With no NUL in the buffer beforehand, the search after the load proves that the loader itself
  // terminated the name within 64 bytes.
  std::memset(name, 'z', sizeof name);
  FUZZ_CHECK(STRloadMapFile(map, mapPath.c_str(), name) == 1);
  FUZZ_CHECK(std::memchr(name, '\0', sizeof name) != nullptr);

  const std::string classPath = fuzzkit::writeFile("punct.i", data, size);
  unsigned char table[256];
  std::memcpy(table, CharClassTable, sizeof table);
  std::memset(name, 'z', sizeof name);
  FUZZ_CHECK(STRloadClassFile(table, STR_CLASS_PUNCT, classPath.c_str(), name) == 1);
  FUZZ_CHECK(std::memchr(name, '\0', sizeof name) != nullptr);
  // Only the loaded class bit may change.
  for (int i = 0; i < 256; ++i)
    FUZZ_CHECK((table[i] & ~STR_CLASS_PUNCT) == (CharClassTable[i] & ~STR_CLASS_PUNCT));

  std::unique_ptr<char[]> text = fuzzkit::exactString(data, size);
  size_t length = std::strlen(text.get());
  for (int set : kCodeSets) _codeSet(text.get(), length, set);
  return 0;
}
