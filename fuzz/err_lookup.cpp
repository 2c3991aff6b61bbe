/*
** err_lookup.cpp
** Fuzz target: the input as a message file, looked up and reported through.
*/
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "err.h"
#include "fuzz_kit.h"

namespace {

// Writes a little text about the module, so the second report line is built too.
void _context(ErrObject *, void *, int number, char *buffer, int capacity) {
  std::snprintf(buffer, static_cast<size_t>(capacity), "while fuzzing %d", number);
}

// A looked-up text is terminated inside the 256-byte lookup buffer.
void _checkText(const char *result, const char *text) {
  FUZZ_CHECK(result != nullptr);
  FUZZ_CHECK(text == result);
  FUZZ_CHECK(std::strlen(result) < 256);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzkit::quietRuntime();
  static ErrObject *err = [] {
    ErrObject *e = ERRnew("Fuzz");
    FUZZ_CHECK(e != nullptr);
    ERRsetContext(e, _context, nullptr);
    return e;
  }();
  const std::string path = fuzzkit::writeFile("errors.txt", data, size);

  // The number the input's first line starts with, so the fuzzer can reach
  // an entry whatever number it writes.
  std::unique_ptr<char[]> head = fuzzkit::exactString(data, size);
  long first = std::strtol(head.get(), nullptr, 10);
  if (first < INT_MIN || first > INT_MAX) first = 0;

  const int numbers[] = {0, 3, 6, 7, 2131, 6006, 8011, -1, INT_MAX, INT_MIN,
                         static_cast<int>(first)};
  for (int number : numbers) {
    const char *text = nullptr;
    const char *result = ERRlookupInFile(err, path.c_str(), "Message %d", number, &text);
    _checkText(result, text);
    text = nullptr;
    result = ERRlookupInFile(err, path.c_str(), nullptr, number, &text);
    _checkText(result, text);
  }

  FUZZ_CHECK(ERRsetErrorFile(path.c_str()) == 0);
  FUZZ_CHECK(ERRsetMessageFile(path.c_str()) == 0);
  const char *text = nullptr;
  int severity = -1;
  const char *result = ERRlookupError(err, 6006, &text, &severity);
  _checkText(result, text);
  FUZZ_CHECK(severity == 6000);
  text = nullptr;
  result = ERRlookupMessage(err, 7, &text, &severity);
  _checkText(result, text);
  FUZZ_CHECK(severity == 0);

  // Reports format the looked-up texts with their declared arguments.
  ERRreport<6006>(err, "fuzz input");
  ERRreport<8011>(err, "LLVMFuzzerTestOneInput");
  ERRreport<6006>(nullptr, "");
  return 0;
}
