/*
** indexkit.h
** Fixtures of the index tests: hand-made index directories and writer-made
** books with their indexes.
*/
#ifndef ORVEX_INDEXKIT_H
#define ORVEX_INDEXKIT_H

#include <string>
#include <utility>
#include <vector>

#include "bookkit.h"
#include "index.h"
#include "kit.h"
#include "reports.h"

namespace indexkit {

inline std::string key(int kind, const std::string &text) {
  return std::string(1, static_cast<char>(kind)) + text;
}

// A record of raw bytes.
inline bookkit::IndexRecord raw(int kind, const std::string &text, const std::string &bytes,
                                long count = 1) {
  bookkit::IndexRecord r;
  r.key = key(kind, text);
  r.data = bytes;
  r.count = count;
  return r;
}

// A posting record of the given entries.
inline bookkit::IndexRecord postings(int kind, const std::string &text,
                                     const std::vector<bookkit::Posting> &entries) {
  return raw(kind, text, bookkit::postingRecord(entries), static_cast<long>(entries.size()));
}

inline bookkit::IndexRecord single(int kind, const std::string &text, uint32_t element,
                                   uint32_t word) {
  bookkit::IndexRecord r;
  r.key = key(kind, text);
  r.inlineValue = true;
  r.a = element;
  r.b = word;
  r.count = 1;
  return r;
}

// (element, word, length) of every hit.
inline std::vector<std::vector<uint32_t>> hits(HitList *list) {
  std::vector<std::vector<uint32_t>> out;
  for (long i = 0; list && i < list->count; i++) {
    const HitEntry &e = INDentry(list, i);
    out.push_back({e.element, e.word, e.length});
  }
  return out;
}

class IndexTest : public kit::SandboxTest {
 protected:
  std::string dir() const { return tmp.file("idx"); }
  // Writes the records into dir() and opens it read-only.
  IndexHandle *openRecords(const std::vector<bookkit::IndexRecord> &records) {
    std::string error;
    EXPECT_TRUE(bookkit::writeIndexFiles(dir(), records, &error)) << error;
    IndexHandle *h = INDopen(nullptr, dir().c_str(), IND_MODE_READ, nullptr);
    EXPECT_NE(h, nullptr);
    return h;
  }
  // Reads a record (null list for none) and frees it.
  std::pair<long, std::vector<std::vector<uint32_t>>> read(IndexHandle *h, int kind,
                                                           const std::string &text,
                                                           bool word = false,
                                                           bool noVariants = true) {
    HitList *list = nullptr;
    long n = word ? INDreadWord(h, kind, text.c_str(), &list, noVariants ? 1 : 0)
                  : INDreadRecord(h, kind, text.c_str(), &list);
    auto out = hits(list);
    INDdropHits(list);
    return {n, out};
  }
};

}  // namespace indexkit

#endif
