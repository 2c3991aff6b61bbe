/*
** readline.cpp
** Fuzz target: the line reader over the input as a file, with small and odd buffer sizes.
**
** Whatever the buffer size, the characters stored, taken together, are the
** same: a line that does not fit comes in pieces, and line ends are never
** stored.
*/
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_kit.h"
#include "os.h"

namespace {

// Every character the reader stores for the file, with buffers of n bytes.
std::string _readAll(const char *path, int n, size_t size) {
  FILE *f = OSfopen(path, "rb");
  FUZZ_CHECK(f != nullptr);
  std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(n)]);
  std::string stored;
  size_t calls = 0;
  for (;;) {
    int got = OSreadLine(f, buffer.get(), n);
    FUZZ_CHECK(got >= -1 && got <= n - 1);
    if (got < 0) break;
    FUZZ_CHECK(buffer[static_cast<size_t>(got)] == '\0');
    stored.append(buffer.get(), static_cast<size_t>(got));
    // Each call that returns a line consumes at least one byte.
    FUZZ_CHECK(++calls <= size);
  }
  // The end of the file stays the end.
  FUZZ_CHECK(OSreadLine(f, buffer.get(), n) == -1);
  FUZZ_CHECK(OSfclose(f) == 0);
  FUZZ_CHECK(stored.size() <= size);
  return stored;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = fuzzkit::writeFile("lines.txt", data, size);

  // A buffer of one byte holds only the terminator: nothing is stored.
  FILE *f = OSfopen(path.c_str(), "rb");
  FUZZ_CHECK(f != nullptr);
  char one[1] = {'x'};
  for (int i = 0; i < 3; ++i) {
    int got = OSreadLine(f, one, 1);
    FUZZ_CHECK(got == 0 || got == -1);
    FUZZ_CHECK(one[0] == '\0');
  }
  FUZZ_CHECK(OSfclose(f) == 0);
  FUZZ_CHECK(OSreadLine(nullptr, one, 1) == -1);

  const std::string reference = _readAll(path.c_str(), 256, size);
  // No line end is ever stored, and the stored characters are the file's
  // in order.
  FUZZ_CHECK(reference.find_first_of("\r\n") == std::string::npos);
  size_t at = 0;
  for (char c : reference) {
    while (at < size && static_cast<char>(data[at]) != c) ++at;
    FUZZ_CHECK(at < size);
    ++at;
  }
  for (int n : {2, 3, 255}) FUZZ_CHECK(_readAll(path.c_str(), n, size) == reference);
  return 0;
}
