/*
** index_open.cpp
** Fuzz target: a damaged index directory, opened, searched and read.
**
** The input is a 4-byte big-endian length L, then L bytes of index.dat and
** the rest as vocab.dat. The index is opened read-only; the vocabulary is
** sought for every kind and walked, and the keys found there, those of a
** walk over index.dat and a few fixed ones are read as posting records and
** as words (with the WRAP adjustment and the accent variants).
*/
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_kit.h"
#include "ibase.h"
#include "indexP.h"

namespace {

constexpr size_t kKeys = 24;

int collect(void *data, const char *key, int keyLength, const IbaseRecord *) {
  auto *keys = static_cast<std::vector<std::string> *>(data);
  keys->emplace_back(key, static_cast<size_t>(keyLength));
  return keys->size() >= kKeys ? 1 : 0;
}

void checkList(long n, HitList *list) {
  FUZZ_CHECK(n >= -3);
  if (n > 0) {
    FUZZ_CHECK(list != nullptr && list->count == n);
    for (long i = 0; i < n; i++) FUZZ_CHECK((INDentry(list, i).length & IND_LENGTH_MASK) == 1);
  }
  if (n < 0 && n != IND_NO_KEY) FUZZ_CHECK(list == nullptr);
}

void readKey(IndexHandle *h, const std::string &key) {
  if (key.empty()) return;
  int kind = static_cast<unsigned char>(key[0]);
  std::string text = key.substr(1);
  if (text.find('\0') != std::string::npos) return;
  HitList *list = nullptr;
  long n = INDreadRecord(h, kind, text.c_str(), &list);
  checkList(n, list);
  INDdropHits(list);
  for (int noVariants = 0; noVariants < 2; noVariants++) {
    list = nullptr;
    n = INDreadWord(h, kind, text.c_str(), &list, noVariants);
    checkList(n, list);
    INDdropHits(list);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzkit::quietRuntime();
  size_t l = 0;
  if (size >= 4) l = (size_t{data[0]} << 24) | (size_t{data[1]} << 16) | (size_t{data[2]} << 8) | data[3];
  size_t head = size >= 4 ? 4 : size;
  if (l > size - head) l = size - head;
  const std::string dir = fuzzkit::tempPath("idx");
  OSmakeDirs(dir.c_str());
  fuzzkit::writeFile("idx/index.dat", data + head, l);
  fuzzkit::writeFile("idx/vocab.dat", data + head + l, size - head - l);
  IndexHandle *h = INDopen(nullptr, dir.c_str(), IND_MODE_READ, nullptr);
  if (!h) return 0;
  INDsetAccentOptions(h, 0, 0);

  std::vector<std::string> keys = {"\001a", "\004WRAP", "\003p", "\002id=1", "\010,", "\011."};
  for (int kind : {1, 2, 3, 8, 9, 11}) {
    if (INDvocabSeek(h, kind, nullptr) != 0) continue;
    char text[IND_VOCAB_TEXT + 1];
    long count = 0;
    for (size_t i = 0; i < kKeys && INDvocabNext(h, text, &count) == 1; i++)
      keys.push_back(std::string(1, static_cast<char>(kind)) + text);
  }
  // Seeks to the texts found and to their halves: the bisection on a
  // vocabulary the input made.
  for (size_t i = 6; i < keys.size(); i++) {
    const std::string &k = keys[i];
    int kind = static_cast<unsigned char>(k[0]);
    for (const std::string &prefix : {k.substr(1), k.substr(1, (k.size() - 1) / 2)}) {
      if (INDvocabSeek(h, kind, prefix.c_str()) != 0) continue;
      char text[IND_VOCAB_TEXT + 1];
      long count = 0;
      FUZZ_CHECK(INDvocabNext(h, text, &count) >= 0);
    }
  }
  std::vector<std::string> walked;
  _IBASEwalk(h->ibase, collect, &walked);
  keys.insert(keys.end(), walked.begin(), walked.end());
  for (const std::string &k : keys) readKey(h, k);
  FUZZ_CHECK(INDclose(h) == 0);
  return 0;
}
