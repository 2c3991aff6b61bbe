/*
** ibase_open.cpp
** Fuzz target: the input as a keyed record file, opened, searched, listed and closed.
**
** Besides a few fixed keys, the keys that a walk over the records finds are
** looked up too, so the fuzzer reaches the data of records it builds.
*/
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_kit.h"
#include "ibase.h"
#include "ilist.h"
#include "os.h"

namespace {

constexpr size_t kWalkedKeys = 8;

// Keeps the first few keys of a walk.
int _collect(void *data, const char *key, int keyLength, const IbaseRecord *record) {
  auto *keys = static_cast<std::vector<std::string> *>(data);
  FUZZ_CHECK(keyLength >= 0 && record != nullptr);
  FUZZ_CHECK(key[keyLength] == '\0');
  keys->emplace_back(key, static_cast<size_t>(keyLength));
  return keys->size() >= kWalkedKeys ? 1 : 0;
}

// Every way of reading one key; the answers must agree.
void _lookUp(IBASE *ib, const std::string &key, size_t fileSize) {
  const int keyLength = static_cast<int>(key.size());
  IbaseRecord record;
  long found = IBASEfind(ib, key.data(), keyLength, &record);
  FUZZ_CHECK(found >= -1);
  if (found >= 0) FUZZ_CHECK(record.keyLength == key.size() || keyLength == 0);

  char *data = nullptr;
  intptr_t a = 0, b = 0;
  long got = IBASEget(ib, key.data(), keyLength, &data, &a, &b);
  FUZZ_CHECK(got >= -4);
  if (got >= 0) {
    FUZZ_CHECK(data != nullptr);
    FUZZ_CHECK(static_cast<size_t>(got) <= fileSize);
    FUZZ_CHECK(data[got] == '\0');
  }
  OSfree(data);
  long unread = IBASEget(ib, key.data(), keyLength, nullptr, nullptr, nullptr);
  FUZZ_CHECK(unread == got || (got == -2 && unread >= 0));

  ILIST *list = ILISTnew(0, 1, nullptr, nullptr);
  FUZZ_CHECK(list != nullptr);
  long total = IBASEgetList(ib, key.data(), keyLength, list, &a, &b);
  if (got != -2) FUZZ_CHECK(total == got);
  long sum = 0;
  intptr_t item = 0;
  ILISTstart(list, 1);
  while (ILISTnext(list, nullptr, &item)) {
    auto *chunk = reinterpret_cast<IbaseChunk *>(item);
    FUZZ_CHECK(chunk->length >= 0 && chunk->length <= IBASE_CHUNK);
    sum += chunk->length;
    OSfree(chunk);
  }
  if (total >= 0) FUZZ_CHECK(sum == total);
  ILISTclear(list);
  ILISTdestroy(list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzkit::quietRuntime();
  static FILE *sink = std::fopen("/dev/null", "w");
  FUZZ_CHECK(sink != nullptr);
  const std::string path = fuzzkit::writeFile("fuzz.ibase", data, size);

  // The checked opens refuse what the unchecked one may accept.
  IBASE *checked = IBASEopen(path.c_str(), 1);
  IBASE *loose = IBASEopen(path.c_str(), 0);
  IBASE *ib = IBASEopenNoCheck(path.c_str());
  if (checked) FUZZ_CHECK(loose && ib);
  IBASEcloseReadOnly(checked);
  IBASEcloseReadOnly(loose);
  if (!ib) {
    FUZZ_CHECK(IBASEgetError() != 0);
    return 0;
  }

  std::vector<std::string> keys = {"", "a", "key", "0123456789abcdef-longer-than-sixteen",
                                   std::string("\xff\x80", 2)};
  std::vector<std::string> walked;
  int walk = _IBASEwalk(ib, _collect, &walked);
  FUZZ_CHECK(walk == 0 || walk == 1 || walk == -1);
  keys.insert(keys.end(), walked.begin(), walked.end());
  for (const std::string &key : keys) _lookUp(ib, key, size);
  int dumped = IBASEdumpKeys(ib, sink);
  FUZZ_CHECK(dumped == 0 || dumped == -1);
  IBASEcloseReadOnly(ib);
  return 0;
}
