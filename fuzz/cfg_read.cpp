/*
** cfg_read.cpp
** Fuzz target: the input as a configuration file read into a table of every key type.
**
** The file starts with an include of itself inside its "UNIX" section, so
** the included-file path (section filter, the refused second level) reads
** the same bytes as the top level.
*/
#include <cstdint>
#include <cstring>
#include <string>

#include "cfg.h"
#include "fuzz_kit.h"
#include "os.h"

namespace {

// Defaults that the strings stored by the reader must differ from.
const char kListDefault[] = "";
const char kStringDefault[] = "unset";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzkit::quietRuntime();
  // An include of a device such as /dev/zero reads without end, as any
  // reader of that file would; such inputs say nothing about the reader.
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  for (const char *device : {"/dev", "/proc", "/sys"})
    if (bytes.find(device) != std::string::npos) return 0;
  const std::string path = fuzzkit::tempPath("zoprc");
  std::string text = "[UNIX]\nSYSCONFIG " + path + "\n";
  text.append(reinterpret_cast<const char *>(data), size);
  fuzzkit::writeFile("zoprc", text.data(), text.size());

  intptr_t number = 0, letter = 0, name = 0, other = 0, list = 0, bogus = 0;
  ConfigKey table[] = {
      {"NUMBER", CFG_LONG, &number, 7},
      {"NUMBER2", CFG_LONG, &number, 0},  // alias of NUMBER
      {"LETTER", CFG_CHAR, &letter, 'x'},
      {"NAME", CFG_STRING, &name, 0},
      {"OTHER", CFG_STRING, &other, reinterpret_cast<intptr_t>(kStringDefault)},
      {"LIST", CFG_LIST, &list, reinterpret_cast<intptr_t>(kListDefault)},
      {"ALIAS", CFG_LIST, &list, 0},  // alias of LIST
      {"BOGUS", 9, &bogus, 5},  // an unknown type stops the search unstored
      {nullptr, 0, nullptr, 0},
  };
  int read = CFGread(table, path.c_str(), "ORVEX_FUZZ_NO_SUCH_VARIABLE", "fuzz");
  FUZZ_CHECK(read == 1);  // the file exists and memory is plenty

  // Aliases take their leader's default.
  FUZZ_CHECK(table[1].defaultValue == table[0].defaultValue);
  FUZZ_CHECK(table[6].defaultValue == table[5].defaultValue);

  // Stored strings are terminated and within the value limit (a list joins
  // values of up to 255 characters each).
  if (name) FUZZ_CHECK(std::strlen(reinterpret_cast<const char *>(name)) <= 255);
  if (other != reinterpret_cast<intptr_t>(kStringDefault))
    FUZZ_CHECK(std::strlen(reinterpret_cast<const char *>(other)) <= 255);
  if (list != reinterpret_cast<intptr_t>(kListDefault))
    FUZZ_CHECK(std::strlen(reinterpret_cast<const char *>(list)) <= (255 + 1) * (size + 1));
  FUZZ_CHECK(letter >= -128 && letter <= 127);
  FUZZ_CHECK(bogus == 5);

  // The strings the reader stored belong to the caller.
  if (name) OSfree(reinterpret_cast<void *>(name));
  if (other != reinterpret_cast<intptr_t>(kStringDefault)) OSfree(reinterpret_cast<void *>(other));
  if (list != reinterpret_cast<intptr_t>(kListDefault)) OSfree(reinterpret_cast<void *>(list));
  return 0;
}
