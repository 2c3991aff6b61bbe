/*
** replay_main.cpp
** Runs a fuzz target over every file of the directories (or files) named on
** the command line, the way the fuzzer would, for the sanitizer test build.
*/
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "os.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

// Runs the target over one file; false when the file cannot be read.
bool _replay(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An exact-size heap copy, as the fuzzer hands it over, so that a read
  // past the end is caught by the address sanitizer.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  LLVMFuzzerTestOneInput(copy.get(), bytes.size());
  return true;
}

}  // namespace

/* Usage: fuzz_<name> <corpus dir or file>... Exit status 0 when at least one
** input ran and every file could be read; 1 otherwise (an empty or missing
** corpus is a failure, not a pass). */
int main(int argc, char **argv) {
  std::vector<std::filesystem::path> inputs;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p, ec)) {
      for (const auto &entry : std::filesystem::directory_iterator(p, ec))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    } else if (std::filesystem::is_regular_file(p, ec)) {
      inputs.push_back(p);
    } else {
      std::fprintf(stderr, "replay: no such corpus: %s\n", argv[i]);
      ok = false;
    }
  }
  std::sort(inputs.begin(), inputs.end());
  int ran = 0;
  for (const auto &p : inputs) {
    if (_replay(p)) {
      ++ran;
    } else {
      std::fprintf(stderr, "replay: cannot read %s\n", p.c_str());
      ok = false;
    }
  }
  std::printf("replay: %d inputs\n", ran);
  OScleanup();
  return ok && ran > 0 ? 0 : 1;
}
