/*
** index_file.cpp
** The index handle, the sorted vocabulary and the posting records.
*/
#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bio.h"
#include "err.h"
#include "falloc.h"
#include "ibase.h"
#include "ilist.h"
#include "indexP.h"
#include "os.h"
#include "path.h"
#include "str.h"
#include "strpool.h"

#include "et.msg"
#include "index.msg"

namespace {

// vocab.dat is read through a pool of its own, shared by the open handles.
BioPool *vocabPool;
int vocabUsers;

BioId *openVocab(const char *path) {
  if (!vocabPool) vocabPool = BIOnewPool(4096, 8);
  if (!vocabPool) return nullptr;
  BioId *id = BIOopen(vocabPool, path, O_RDONLY, 0);
  if (id) {
    vocabUsers++;
  } else if (!vocabUsers) {
    BIOdestroyPool(vocabPool);
    vocabPool = nullptr;
  }
  return id;
}

void closeVocab(BioId *id) {
  if (!id) return;
  BIOclose(id);
  if (--vocabUsers == 0) {
    BIOdestroyPool(vocabPool);
    vocabPool = nullptr;
  }
}

char *copyText(const char *s) {
  if (!s) return nullptr;
  size_t n = strlen(s) + 1;
  auto *c = static_cast<char *>(OSmalloc(n));
  if (c) memcpy(c, s, n);
  return c;
}

bool validHandle(IndexHandle *h) { return h && memcmp(h->magic, IND_MAGIC, 8) == 0; }

// The lookup key "%c%s" into key (256 bytes); false for a text too long
// for it, which is taken as a text without a key.
bool makeKey(int kind, const char *text, char *key, int *length) {
  size_t n = text ? strlen(text) : 0;
  if (n > IND_TEXT_MAX) return false;
  key[0] = static_cast<char>(kind);
  if (n) memcpy(key + 1, text, n);
  key[n + 1] = 0;
  *length = static_cast<int>(n + 1);
  return true;
}

void freeHandle(IndexHandle *h) {
  OSfree(h->dataDir);
  OSfree(h->dir);
  OSfree(h);
}

}  // namespace

//----- the handle

namespace {

// A virtual document's handle: one placeholder per sub-book (its handle and
// the path of its index directory). Nothing is opened here; every query
// opens the sub-indexes it reads.
IndexHandle *openVirtual(const char *dataDir, const char *indexDir, BookHandle *book) {
  int n = ETsubBookCount(book);
  if (n < 1) return nullptr;
  INDloadKeywords(dataDir);
  auto *h = static_cast<IndexHandle *>(OScalloc(sizeof(IndexHandle)));
  std::vector<BookHandle *> books(static_cast<size_t>(n));
  std::vector<const char *> collections(static_cast<size_t>(n)), names(static_cast<size_t>(n));
  ETsubBooks(book, books.data(), collections.data(), names.data());
  bool ok = h != nullptr;
  if (ok) {
    h->subs = static_cast<IndexSub *>(OScalloc(sizeof(IndexSub) * static_cast<size_t>(n)));
    h->dir = copyText(indexDir ? indexDir : "");
    h->dataDir = dataDir ? copyText(dataDir) : nullptr;
    ok = h->subs && h->dir && (!dataDir || h->dataDir);
  }
  for (int i = 0; ok && i < n; i++) {
    char path[1024];
    h->subs[i].book = books[static_cast<size_t>(i)];
    ok = PATHbuild(path, sizeof path, 19, collections[static_cast<size_t>(i)],
                   names[static_cast<size_t>(i)]) != nullptr;
    if (ok) h->subs[i].path = copyText(path);
    ok = ok && h->subs[i].path;
    if (ok) h->subCount = i + 1;
  }
  if (!ok) {
    ERRreport<6006>(_INDerr(), "Indexes for virtual document");
    if (h) {
      for (int i = 0; i < h->subCount; i++) OSfree(h->subs[i].path);
      OSfree(h->subs);
      freeHandle(h);
    }
    INDreleaseKeywords();
    return nullptr;
  }
  memcpy(h->magic, IND_MAGIC, 8);
  h->mode = IND_MODE_VIRTUAL;
  h->book = book;
  h->window = 20;
  h->skipAccented = 1;
  h->countdown = IND_COUNTDOWN;
  return h;
}

}  // namespace

IndexHandle *INDopen(const char *dataDir, const char *indexDir, int mode, BookHandle *book) {
  if (mode == IND_MODE_VIRTUAL) return openVirtual(dataDir, indexDir, book);
  if (mode != IND_MODE_READ && mode != IND_MODE_TEMPORARY) return nullptr;
  if (!indexDir) return nullptr;
  INDloadKeywords(dataDir);
  if (OSfileKind(indexDir) != 2) {
    INDreleaseKeywords();
    return nullptr;
  }
  auto *h = static_cast<IndexHandle *>(OScalloc(sizeof(IndexHandle)));
  char *dirCopy = copyText(indexDir);
  char *dataCopy = dataDir ? copyText(dataDir) : nullptr;
  StringPool *p0 = STPnew(4), *p1 = STPnew(4);
  if (!h || !dirCopy || (dataDir && !dataCopy) || !p0 || !p1) {
    ERRreport<6006>(_INDerr(), "new Index main struct");
    OSfree(h);
    OSfree(dirCopy);
    OSfree(dataCopy);
    STPdestroy(p0);
    STPdestroy(p1);
    INDreleaseKeywords();
    return nullptr;
  }
  memcpy(h->magic, IND_MAGIC, 8);
  h->dir = dirCopy;
  h->dataDir = dataCopy;
  h->mode = mode;
  h->book = book;
  h->window = 20;
  h->skipPlain = 0;
  h->skipAccented = 1;
  h->pools[0] = p0;
  h->pools[1] = p1;
  h->countdown = IND_COUNTDOWN;
  if (mode == IND_MODE_READ) {
    std::string dat = std::string(indexDir) + "/index.dat";
    std::string voc = std::string(indexDir) + "/vocab.dat";
    h->ibase = IBASEopen(dat.c_str(), 1);
    h->vocab = h->ibase ? openVocab(voc.c_str()) : nullptr;
    if (!h->ibase || !h->vocab) {
      INDclose(h);
      return nullptr;
    }
    std::string k = std::string(1, static_cast<char>(IND_KIND_SPECIAL)) + "STRING";
    char *data = nullptr;
    long n = IBASEget(h->ibase, k.data(), static_cast<int>(k.size()), &data, nullptr, nullptr);
    if (n >= 256 && data) {
      h->fold = static_cast<unsigned char *>(OSmalloc(256));
      if (h->fold) memcpy(h->fold, data, 256);
    }
    OSfree(data);
  } else {
    h->fold = STRfindMap("accents");
    h->arena = FALLOCnew();
    if (!h->arena) {
      ERRreport<6006>(_INDerr(), "new Index main struct");
      INDclose(h);
      return nullptr;
    }
    FALLOCsetBlockSize(h->arena, 64000);
  }
  return h;
}

int INDclose(IndexHandle *h) {
  // The magic is checked before anything of the handle is used: a damaged
  // or freed handle is left alone.
  if (!h) return -1;
  if (!validHandle(h)) {
    ERRreport<6383>(_INDerr());
    return -1;
  }
  memset(h->magic, 0, sizeof h->magic);
  if (h->mode == IND_MODE_VIRTUAL) {
    for (int i = 0; i < h->subCount; i++) OSfree(h->subs[i].path);
    OSfree(h->subs);
    INDdropHits(h->wrap);
    freeHandle(h);
    // A virtual document's handle holds a keyword use like any other.
    INDreleaseKeywords();
    return 0;
  }
  if (h->mode == IND_MODE_READ) OSfree(h->fold);
  closeVocab(h->vocab);
  if (h->arena) FALLOCdestroy(h->arena);
  INDdropHits(h->wrap);
  _INDdropElementCache(h);
  if (h->ibase) IBASEcloseReadOnly(h->ibase);
  STPdestroy(h->pools[0]);
  STPdestroy(h->pools[1]);
  freeHandle(h);
  INDreleaseKeywords();
  return 0;
}

int INDclear(IndexHandle *h) {
  if (!validHandle(h) || h->mode != IND_MODE_TEMPORARY) return -1;
  DIR *d = OSopenDir(h->dir);
  if (!d) return -1;
  std::vector<std::string> names;
  while (const char *name = OSreadDir(d, 1)) names.emplace_back(name);
  OScloseDir(d);
  for (auto &n : names) OSremove((std::string(h->dir) + "/" + n).c_str());
  return 0;
}

void INDsetAccentOptions(IndexHandle *h, int skipPlain, int skipAccented) {
  if (!validHandle(h)) return;
  h->skipPlain = skipPlain ? 1 : 0;
  h->skipAccented = skipAccented ? 1 : 0;
}

void INDsetElementLevel(IndexHandle *h, int flag) {
  if (validHandle(h)) h->elementLevel = flag ? 1 : 0;
}

void INDsetWindow(IndexHandle *h, int n) {
  if (validHandle(h)) h->window = (n >= 1 && n <= 200) ? n : 20;
}

int INDwindow(IndexHandle *h) { return validHandle(h) ? h->window : 20; }
int INDisElementLevel(IndexHandle *h) { return validHandle(h) ? h->elementLevel : 0; }
BookHandle *INDbook(IndexHandle *h) { return validHandle(h) ? h->book : nullptr; }
const unsigned char *INDfoldingMap(IndexHandle *h) { return validHandle(h) ? h->fold : nullptr; }

void INDsetProgress(IndexHandle *h, IndProgressFn fn, void *argument) {
  if (!validHandle(h)) return;
  h->progress = fn;
  h->progressArgument = argument;
}

void INDinterrupt(IndexHandle *h) {
  if (validHandle(h)) h->interrupted = 1;
}

int INDstep(IndexHandle *h) {
  if (--h->countdown <= 0) {
    h->countdown = IND_COUNTDOWN;
    if (h->progress) h->progress(h, h->progressArgument);
  }
  return h->interrupted;
}

void INDresetProgress(IndexHandle *h) {
  if (!validHandle(h)) return;
  h->interrupted = 0;
  h->countdown = IND_COUNTDOWN;
}

//----- vocabulary

namespace {

struct VocabRecord {
  long offset;
  std::string key;
};

// Reads the key at the position (up to its zero byte).
bool readKey(BioId *id, std::string &key) {
  char buffer[IND_VOCAB_TEXT + 2];
  long n = BIOreadUntil(id, buffer, sizeof buffer, 0);
  if (n <= 0 || buffer[n - 1] != 0) return false;
  key.assign(buffer, static_cast<size_t>(n - 1));
  return true;
}

int compareKey(const std::string &a, const std::string &b) {
  return IBASEcompareKeys(a.data(), static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size()));
}

// The record that holds the byte at offset.
bool loadRecord(BioId *id, long offset, VocabRecord &r) {
  long start = 0;
  if (offset > 0) {
    if (BIOseek(id, offset - 1, 0) < 0) {
      ERRreport<6380>(_INDerr(), offset, "loading known vocab");
      return false;
    }
    BIOclearError();
    long lf = BIOscan(id, '\n', 1, 1);
    if (lf >= 0) {
      start = lf + 1;
    } else if (BIOgetError() != BIO_ERR_SCAN_OUTSIDE) {
      ERRreport<4385>(_INDerr(), "bio");
      return false;
    }
  }
  if (BIOseek(id, start, 0) < 0) {
    ERRreport<6380>(_INDerr(), start, "loading known vocab");
    return false;
  }
  if (!readKey(id, r.key)) {
    ERRreport<2001>(_INDerr(), "with vocabulary");
    return false;
  }
  r.offset = start;
  return true;
}

// The record following the one at offset.
bool nextRecord(BioId *id, long offset, VocabRecord &r) {
  if (BIOseek(id, offset, 0) < 0) return false;
  long lf = BIOscan(id, '\n', 1, 0);
  if (lf < 0 || BIOseek(id, lf + 1, 0) < 0 || !readKey(id, r.key)) return false;
  r.offset = lf + 1;
  return true;
}

// Offset of the first record whose key is not below key, the file size
// when there is none; -1 on failure.
long searchVocab(BioId *id, const std::string &key) {
  long size = BIOseek(id, 0, 2);
  if (size < 2) {
    ERRreport<6384>(_INDerr());
    return -1;
  }
  VocabRecord r;
  if (BIOseek(id, 0, 0) < 0 || !readKey(id, r.key)) {
    ERRreport<6390>(_INDerr(), "vocabulary");
    return -1;
  }
  if (compareKey(key, r.key) <= 0) return 0;
  VocabRecord last;
  if (!loadRecord(id, size - 2, last)) return -1;
  int c = compareKey(key, last.key);
  if (c > 0) return size;
  if (c == 0) return last.offset;
  // Now key(low) < key < key(high).
  long low = 0, high = last.offset;
  long answer = high;
  while (low < high) {
    VocabRecord m;
    if (!loadRecord(id, (low + high) / 2, m)) return -1;
    answer = m.offset;
    c = compareKey(key, m.key);
    if (c == 0) return m.offset;
    if (c < 0) {
      if (m.offset == high) return high;
      high = m.offset;
      answer = high;
    } else if (m.offset > low) {
      low = m.offset;
    } else {
      // The midpoint fell inside the low record: step to the next one.
      VocabRecord n;
      if (!nextRecord(id, m.offset, n)) {
        ERRreport<6390>(_INDerr(), "vocabulary");
        return -1;
      }
      low = n.offset;
      answer = n.offset;
      if (compareKey(key, n.key) <= 0) return n.offset;
    }
  }
  return answer;
}

}  // namespace

int INDvocabSeek(IndexHandle *h, int kind, const char *prefix) {
  if (!validHandle(h) || !h->vocab) return -1;
  size_t n = prefix ? strlen(prefix) : 0;
  auto *key = static_cast<char *>(OSmalloc(n + 2));
  long offset = 0;
  if (!key) {
    // Without the search key the search answers the start.
    ERRreport<6006>(_INDerr(), "temporary string");
  } else {
    key[0] = static_cast<char>(kind);
    if (n) memcpy(key + 1, prefix, n);
    offset = searchVocab(h->vocab, std::string(key, n + 1));
    OSfree(key);
    if (offset < 0) return -1;
  }
  if (BIOseek(h->vocab, offset, 0) < 0) {
    ERRreport<6380>(_INDerr(), offset, "seeking vocab");
    return -1;
  }
  h->vocabKind = kind;
  return 0;
}

int INDvocabNext(IndexHandle *h, char *text, long *count) {
  if (!validHandle(h) || !h->vocab) return 0;
  char buffer[IND_VOCAB_TEXT + 1];
  long n = BIOreadUntil(h->vocab, buffer, IND_VOCAB_TEXT, 0);
  if (n == 0) return 0;  // the end of the vocabulary
  if (n < 0 || buffer[n - 1] != 0) {
    ERRreport<6382>(_INDerr());
    return 0;
  }
  char digits[11];
  long m = BIOreadUntil(h->vocab, digits, 10, '\n');
  if (m <= 0 || digits[m - 1] != '\n') {
    ERRreport<6382>(_INDerr());
    return 0;
  }
  digits[m - 1] = 0;
  if (static_cast<unsigned char>(buffer[0]) != h->vocabKind) return 0;
  if (text) memcpy(text, buffer + 1, static_cast<size_t>(n - 1));
  if (count) *count = strtol(digits, nullptr, 10);
  return 1;
}

//----- posting records

namespace {

// The bytes of a record as the keyed record file hands them out, in chunks.
class ChunkReader {
 public:
  // Takes the chunks off the list.
  explicit ChunkReader(ILIST *list) {
    while (ILISTcount(list) > 0) {
      chunks_.push_back(reinterpret_cast<IbaseChunk *>(ILISTfirst(list)));
      ILISTremoveFirst(list);
    }
  }
  ~ChunkReader() {
    for (IbaseChunk *c : chunks_) OSfree(c);
  }
  ChunkReader(const ChunkReader &) = delete;
  ChunkReader &operator=(const ChunkReader &) = delete;
  void rewind() {
    chunk_ = 0;
    at_ = 0;
  }
  // Reads n bytes big-endian (n <= 4); false past the end.
  bool number(int n, uint32_t &v) {
    v = 0;
    if (chunk_ < chunks_.size() && at_ + n <= chunks_[chunk_]->length) {
      // All n bytes in the current chunk.
      const unsigned char *p = reinterpret_cast<const unsigned char *>(chunks_[chunk_]->data) + at_;
      for (int i = 0; i < n; i++) v = (v << 8) | p[i];
      at_ += n;
      return true;
    }
    for (int i = 0; i < n; i++) {
      while (chunk_ < chunks_.size() && at_ >= chunks_[chunk_]->length) {
        chunk_++;
        at_ = 0;
      }
      if (chunk_ >= chunks_.size()) return false;
      v = (v << 8) | static_cast<unsigned char>(chunks_[chunk_]->data[at_++]);
    }
    return true;
  }
  // The bytes left in the current chunk (moving past used-up chunks), and
  // a pointer to them; 0 at the end.
  long span(const unsigned char **p) {
    while (chunk_ < chunks_.size() && at_ >= chunks_[chunk_]->length) {
      chunk_++;
      at_ = 0;
    }
    if (chunk_ >= chunks_.size()) return 0;
    *p = reinterpret_cast<const unsigned char *>(chunks_[chunk_]->data) + at_;
    return chunks_[chunk_]->length - at_;
  }
  void advance(long n) { at_ += static_cast<int>(n); }
  // Skips n bytes; false past the end.
  bool skip(uint64_t n) {
    while (n) {
      if (chunk_ >= chunks_.size()) return false;
      uint64_t left = static_cast<uint64_t>(chunks_[chunk_]->length - at_);
      if (n < left) {
        at_ += static_cast<int>(n);
        return true;
      }
      n -= left;
      chunk_++;
      at_ = 0;
    }
    return true;
  }

 private:
  std::vector<IbaseChunk *> chunks_;
  size_t chunk_ = 0;
  int at_ = 0;
};

void freeChunks(ILIST *list) {
  if (!list) return;
  ChunkReader drop(list);
  ILISTdestroy(list);
}

// The group counts of a record of total bytes and the number of groups
// present; -1 when its length is not the sum of the groups present.
int groupCounts(ChunkReader &in, uint64_t total, uint32_t counts[4]) {
  uint64_t used = 0;
  for (int g = 0; g < 4; g++) counts[g] = 0;
  for (int g = 0; g < 4; g++) {
    if (g > 0 && used == total) return g;  // the later groups are absent
    if (used + 4 > total || !in.number(4, counts[g])) return -1;
    uint64_t bytes = static_cast<uint64_t>(g + 3) * counts[g];
    used += 4;
    if (bytes > total - used || !in.skip(bytes)) return -1;
    used += bytes;
  }
  return used == total ? 4 : -1;
}

// Entry i of a group of width w (g + 3 bytes) at p.
inline void decodeEntry(const unsigned char *p, int w, HitEntry &e) {
  uint32_t element = 0;
  for (int k = 0; k < w - 2; k++) element = (element << 8) | p[k];
  e.element = element;
  e.word = static_cast<uint32_t>(p[w - 2]) << 8 | p[w - 1];
  e.length = 1;
}

// n entries of width w from contiguous bytes into contiguous hits.
template <int W>
void decodeRun(const unsigned char *p, long n, HitEntry *out) {
  for (long i = 0; i < n; i++, p += W) {
    uint32_t element = 0;
    for (int k = 0; k < W - 2; k++) element = (element << 8) | p[k];
    out[i].element = element;
    out[i].word = static_cast<uint32_t>(p[W - 2]) << 8 | p[W - 1];
    out[i].length = 1;
  }
}

void decodeRun(int w, const unsigned char *p, long n, HitEntry *out) {
  switch (w) {
    case 3: decodeRun<3>(p, n, out); break;
    case 4: decodeRun<4>(p, n, out); break;
    case 5: decodeRun<5>(p, n, out); break;
    default: decodeRun<6>(p, n, out); break;
  }
}

// Decodes the entries of a record whose lengths were checked, reader at
// its start, appending to r. The countdown steps once per entry: entries
// are decoded in runs that end where the countdown runs out, so the
// callback and the interrupt test come where they would entry by entry.
// 0, IND_BROKEN (memory) or IND_INTERRUPTED.
long decodeGroups(IndexHandle *h, ChunkReader &in, int groups, const uint32_t counts[4],
                  HitList *r) {
  for (int g = 0; g < groups; g++) {
    uint32_t c;
    in.number(4, c);
    const int w = g + 3;
    long left = counts[g];
    while (left > 0) {
      // Entries until the countdown's next call.
      long run = std::min<long>(left, h->countdown > 0 ? h->countdown : 1);
      long done = 0;
      while (done < run) {
        long room;
        HitEntry *dst = _INDappendRun(r, run - done, &room);
        if (!dst) return IND_BROKEN;
        long filled = 0;
        while (filled < room) {
          const unsigned char *p = nullptr;
          long bytes = in.span(&p);
          long whole = std::min(bytes / w, room - filled);
          if (whole > 0) {
            decodeRun(w, p, whole, dst + filled);
            in.advance(whole * w);
            filled += whole;
          } else {
            // An entry across a chunk border.
            unsigned char buffer[8];
            for (int k = 0; k < w; k++) {
              uint32_t b;
              in.number(1, b);
              buffer[k] = static_cast<unsigned char>(b);
            }
            decodeEntry(buffer, w, dst[filled++]);
          }
        }
        done += room;
      }
      left -= run;
      h->countdown -= static_cast<int>(run) - 1;
      if (INDstep(h)) return IND_INTERRUPTED;
    }
  }
  return 0;
}

}  // namespace

long INDreadRecord(IndexHandle *h, int kind, const char *text, HitList **out) {
  *out = nullptr;
  if (!validHandle(h) || !h->ibase) return 0;
  char key[IND_TEXT_MAX + 2];
  int keyLength;
  if (!makeKey(kind, text, key, &keyLength)) return IND_NO_KEY;
  ILIST *list = ILISTnew(0, 1, nullptr, nullptr);
  if (!list) {
    ERRreport<6006>(_INDerr(), "buffer for disk record");
    return IND_BROKEN;
  }
  intptr_t wordA = 0, wordB = 0;
  IBASEclearError();
  long total = IBASEgetList(h->ibase, key, keyLength, list, &wordA, &wordB);
  if (total == -1) {
    bool missing = IBASEgetError() == IBASE_ERR_NOT_FOUND;
    freeChunks(list);
    if (missing) return IND_NO_KEY;
    ERRreport<4385>(_INDerr(), "ibase");
    return IND_BROKEN;
  }
  if (total == -4) {
    freeChunks(list);
    return 0;
  }
  if (total == -3) {
    freeChunks(list);
    HitList *r = INDnewHits(h);
    if (!r || INDappendHit(r, static_cast<uint32_t>(wordA), static_cast<uint32_t>(wordB), 1)) {
      INDdropHits(r);
      return IND_BROKEN;
    }
    *out = r;
    return 1;
  }
  if (total < 0) {
    freeChunks(list);
    ERRreport<4385>(_INDerr(), "ibase");
    return IND_BROKEN;
  }
  if (INDstep(h)) {
    freeChunks(list);
    return IND_INTERRUPTED;
  }
  ChunkReader in(list);
  ILISTdestroy(list);
  uint32_t counts[4];
  int groups = groupCounts(in, static_cast<uint64_t>(total), counts);
  if (groups < 0) {
    ERRreport<6385>(_INDerr(), text ? text : "", "bad record length");
    return IND_BROKEN;
  }
  HitList *r = INDnewHits(h);
  if (!r) {
    ERRreport<6006>(_INDerr(), "buffer for disk record");
    return IND_BROKEN;
  }
  in.rewind();
  long rc = decodeGroups(h, in, groups, counts, r);
  if (rc < 0) {
    INDdropHits(r);
    if (rc == IND_BROKEN) ERRreport<6006>(_INDerr(), "buffer for disk record");
    return rc;
  }
  *out = r;
  return r->count;
}

namespace {

// Reads the WRAP list into the handle once. 0, or a reader code below 0.
long loadWrap(IndexHandle *h) {
  if (h->wrapRead) return 0;
  HitList *w = nullptr;
  long n = INDreadWord(h, IND_KIND_SPECIAL, "WRAP", &w, 1);
  if (n == IND_BROKEN || n == IND_INTERRUPTED) return n;
  h->wrapRead = 1;
  h->wrap = n > 0 ? w : nullptr;
  if (n <= 0) INDdropHits(w);
  return 0;
}

// Word positions of the hits of one record, adjusted by the WRAP list.
// Between two WRAP elements the adjustment stays the same: such a run of
// hits is adjusted page by page without looking at the list.
void adjustPositions(IndexHandle *h, HitList *hits) {
  HitList *w = h->wrap;
  if (!w || !w->count) return;
  long k = 0;
  for (long i = 0; i < hits->count;) {
    HitEntry &e = INDentry(hits, i);
    while (k < w->count && INDentry(w, k).element < e.element) k++;
    if (k < w->count && INDentry(w, k).element == e.element) {
      if (e.word < 16384) k++;
      e.word = e.word + 32768u * static_cast<uint32_t>(k);
      i++;
      continue;
    }
    const uint32_t bound = k < w->count ? INDentry(w, k).element : UINT32_MAX;
    const uint32_t add = 32768u * static_cast<uint32_t>(k);
    // Hits of elements below the next WRAP element (all of them after the
    // last one).
    while (i < hits->count) {
      HitEntry *page = hits->pages[i / IND_PAGE_ENTRIES];
      long at = i % IND_PAGE_ENTRIES;
      long end = std::min<long>(IND_PAGE_ENTRIES, at + (hits->count - i));
      long j = at;
      if (bound == UINT32_MAX) {
        for (; j < end; j++) page[j].word += add;
      } else {
        for (; j < end && page[j].element < bound; j++) page[j].word += add;
      }
      i += j - at;
      if (j < end) break;
    }
  }
}

// The written forms of word's accent variants merged into *hits. 0 (also
// when there are none), or a reader code below 0 for memory and interrupt.
long addVariants(IndexHandle *h, const char *word, HitList **hits) {
  if (!h->fold) return 0;
  size_t n = strlen(word);
  if (n > IND_TEXT_MAX) return 0;
  char folded[IND_TEXT_MAX + 1];
  bool changed = false;
  for (size_t i = 0; i <= n; i++) {
    folded[i] = static_cast<char>(h->fold[static_cast<unsigned char>(word[i])]);
    if (folded[i] != word[i]) changed = true;
  }
  if (changed ? h->skipAccented : h->skipPlain) return 0;
  char key[IND_TEXT_MAX + 2];
  int keyLength;
  if (!makeKey(IND_KIND_VARIANTS, folded, key, &keyLength)) return 0;
  char *value = nullptr;
  long length = IBASEget(h->ibase, key, keyLength, &value, nullptr, nullptr);
  if (length <= 0 || !value || n == 0) {
    OSfree(value);
    return length == -2 ? IND_BROKEN : 0;
  }
  std::vector<std::string> forms;
  for (long at = 0; at + static_cast<long>(n) <= length; at += static_cast<long>(n))
    forms.emplace_back(value + at, n);
  OSfree(value);
  if (changed) forms.emplace_back(folded);
  HitList *merged = nullptr;
  for (auto &form : forms) {
    HitList *f = nullptr;
    long c = INDreadWord(h, IND_KIND_WORD, form.c_str(), &f, 1);
    if (c < 0) {
      // A form without a key, or a failed read: the word stands alone.
      INDdropHits(merged);
      return c == IND_NO_KEY ? 0 : c;
    }
    if (_INDmergeTake(h, merged, f, &merged)) return IND_BROKEN;
  }
  if (_INDmergeTake(h, *hits, merged, hits)) {
    *hits = nullptr;
    return IND_BROKEN;
  }
  return 0;
}

}  // namespace

long INDreadWord(IndexHandle *h, int kind, const char *text, HitList **out, int noVariants) {
  *out = nullptr;
  if (!validHandle(h)) return 0;
  long n = INDreadRecord(h, kind, text, out);
  if (n > 0 && !h->elementLevel &&
      (kind == IND_KIND_WORD || kind == IND_KIND_PUNCT_BEFORE || kind == IND_KIND_PUNCT_AFTER)) {
    long w = loadWrap(h);
    if (w < 0) {
      INDdropHits(*out);
      *out = nullptr;
      return w;
    }
    adjustPositions(h, *out);
  }
  if (kind == IND_KIND_WORD && !noVariants && (n >= 0 || n == IND_NO_KEY) && text) {
    HitList *hits = *out;
    long v = addVariants(h, text, &hits);
    *out = hits;
    if (v < 0) {
      INDdropHits(*out);
      *out = nullptr;
      return v;
    }
    if (hits && hits->count) n = hits->count;
  }
  if (n == IND_NO_KEY && (kind == IND_KIND_PUNCT_BEFORE || kind == IND_KIND_PUNCT_AFTER))
    return INDreadWord(h, IND_KIND_WORD, text, out, 1);
  return n;
}
