/*
** replay_main.cpp
** Runs a fuzz target over every file of the directories (or files) named on
** the command line, the way the fuzzer would, for the sanitizer test build.
*/
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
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

// The slowest input of a sweep, in seconds.
double g_slowest = 0;
std::string g_slowestName;

// Runs the target once over the bytes, as an exact-size heap copy (as the
// fuzzer hands it over), so that a read past the end is caught.
void _runOnce(const std::vector<char> &bytes, const std::string &name) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  const auto start = std::chrono::steady_clock::now();
  LLVMFuzzerTestOneInput(copy.get(), bytes.size());
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (took > g_slowest) {
    g_slowest = took;
    g_slowestName = name;
  }
}

// Damaged copies of one input: every length up to 64 bytes and 48 more
// spread over the rest, then one bit flipped in each of the first 64 bytes
// and at 64 places spread over the rest.
int _sweep(const std::vector<char> &bytes, const std::string &name) {
  const size_t n = bytes.size();
  int runs = 0;
  std::vector<size_t> cuts, flips;
  for (size_t i = 0; i < n && i < 64; i++) cuts.push_back(i), flips.push_back(i);
  if (n > 64) {
    for (size_t k = 0; k < 48; k++) cuts.push_back(64 + (n - 64) * k / 48);
    for (size_t k = 0; k < 64; k++) flips.push_back(64 + (n - 64) * k / 64);
  }
  for (size_t cut : cuts) {
    _runOnce(std::vector<char>(bytes.begin(), bytes.begin() + static_cast<long>(cut)),
             name + " cut at " + std::to_string(cut));
    runs++;
  }
  for (size_t at : flips) {
    std::vector<char> flipped = bytes;
    flipped[at] = static_cast<char>(flipped[at] ^ (1 << (at * 5 % 8)));
    _runOnce(flipped, name + " flipped at " + std::to_string(at));
    runs++;
  }
  return runs;
}

// Runs the target over one file (and its damaged copies when sweeping);
// false when the file cannot be read.
bool _replay(const std::filesystem::path &path, bool sweep, int *runs) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  _runOnce(bytes, path.string());
  ++*runs;
  if (sweep) *runs += _sweep(bytes, path.string());
  return true;
}

}  // namespace

/* Usage: fuzz_<name> [--sweep] <corpus dir or file>... Exit status 0 when at
** least one input ran and every file could be read; 1 otherwise (an empty or
** missing corpus is a failure, not a pass). --sweep also runs truncated and
** bit-flipped copies of every file and fails when one input took more than
** a second or the process grew past 512 MB. */
int main(int argc, char **argv) {
  std::vector<std::filesystem::path> inputs;
  bool ok = true;
  bool sweep = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--sweep") {
      sweep = true;
      continue;
    }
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
  int ran = 0, runs = 0;
  for (const auto &p : inputs) {
    if (_replay(p, sweep, &runs)) {
      ++ran;
    } else {
      std::fprintf(stderr, "replay: cannot read %s\n", p.c_str());
      ok = false;
    }
  }
  std::printf("replay: %d inputs\n", ran);
  if (sweep) {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const long peakMb = usage.ru_maxrss / 1024;
    std::printf("replay: %d runs; slowest %.3f s (%s); peak %ld MB\n", runs, g_slowest,
                g_slowestName.c_str(), peakMb);
    if (g_slowest > 1.0 || peakMb > 512) {
      std::fprintf(stderr, "replay: over the limits of one second an input and 512 MB\n");
      ok = false;
    }
  }
  OScleanup();
  return ok && ran > 0 ? 0 : 1;
}
