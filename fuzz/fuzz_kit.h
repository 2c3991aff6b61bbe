/*
** fuzz_kit.h
** What the fuzz targets share: a private temporary directory for the files
** they hand to the readers, exact-size copies and a hard check.
*/
#ifndef ORVEX_FUZZ_KIT_H
#define ORVEX_FUZZ_KIT_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "err.h"
#include "os.h"

/* A property the reader promises; a broken one aborts, which the fuzzer and
** the replay test both count as a failure. */
#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

namespace fuzzkit {

/* The process's temporary directory, made on first use and removed with
** everything in it at exit. */
inline std::string tempDir() {
  // A plain array: it outlives the static destructors that run before the
  // clean-up registered here.
  static char dir[] = "/tmp/orvex-fuzz-XXXXXX";
  static const bool made = [] {
    FUZZ_CHECK(mkdtemp(dir) != nullptr);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    });
    return true;
  }();
  (void)made;
  return dir;
}

/* Path of the file name inside the temporary directory. */
inline std::string tempPath(const char *name) { return tempDir() + "/" + name; }

/* Writes the bytes to the file name of the temporary directory (replacing
** it) and returns its path. */
inline std::string writeFile(const char *name, const void *data, size_t size) {
  std::string path = tempPath(name);
  FILE *f = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(f != nullptr);
  if (size) FUZZ_CHECK(std::fwrite(data, 1, size, f) == size);
  FUZZ_CHECK(std::fclose(f) == 0);
  return path;
}

/* The bytes up to the first NUL as a string in a heap block of exactly its
** length plus the terminator, so that a read past the end is caught. */
inline std::unique_ptr<char[]> exactString(const uint8_t *data, size_t size) {
  size_t n = 0;
  while (n < size && data[n]) ++n;
  std::unique_ptr<char[]> s(new char[n + 1]);
  if (n) std::memcpy(s.get(), data, n);
  s[n] = '\0';
  return s;
}

/* Once per process: the runtime knows the source tree's data directory and
** reports go to /dev/null rather than flooding the fuzzer's output. */
inline void quietRuntime() {
  static const bool done = [] {
    OSinit(ORVEX_FUZZ_DATA_DIR);
    FILE *sink = std::fopen("/dev/null", "w");
    FUZZ_CHECK(sink != nullptr);
    ERRsetStream(nullptr, sink);
    return true;
  }();
  (void)done;
}

}  // namespace fuzzkit

#endif
