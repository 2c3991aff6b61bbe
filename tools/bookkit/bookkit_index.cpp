/*
** bookkit_index.cpp
** Index writer: vocab.dat and index.dat of a writer-made book.
*/
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "bookkit.h"
#include "bookkitP.h"
#include "ibase.h"
#include "str.h"
#include "util_attr.h"

namespace bookkit {

namespace {

using detail::makeDirs;
using detail::put32;

// Builds a full-text index from the node records of a written book and stores it as a vocabulary
// and a keyed file. Book::writeIndex walks the records in document order and collects postings
// under keys made of a kind byte and a text, then turns every key into an IndexRecord.
// postingRecord packs the postings, and writeIndexFiles sorts and writes the records. Book::write
// has to come first, because it supplies the records, and the result stays in index_ for later use
// by the collection index.
constexpr char WORD = 1, ATTRIBUTE = 2, ELEMENT = 3, SPECIAL = 4, BEFORE = 8, AFTER = 9,
               VARIANTS = 11;
constexpr size_t TEXT_MAX = 254;  // longest text of a key

// Lower-cased through the lower-case map; in a book of two-byte characters
// only the one-byte ones.
std::string lower(const std::string &s, bool wide = false) {
  // In a wide book a byte of 0x80 or more starts a two-byte character, so its second byte is
  // stepped over too. That byte may have the value of a capital letter, and mapping it would turn
  // the character into another one.
  std::string r(s);
  for (size_t i = 0; i < r.size(); i++) {
    unsigned char c = static_cast<unsigned char>(r[i]);
    if (wide && c >= 0x80) {
      i++;
      continue;
    }
    r[i] = static_cast<char>(STRlowerMap[c]);
  }
  return r;
}

// The group is one less than the number of bytes the element number needs: 255 gives 0, 256 gives
// 1, 65536 gives 2.
int groupOf(uint32_t element) {
  if (element < (1u << 8)) return 0;
  if (element < (1u << 16)) return 1;
  if (element < (1u << 24)) return 2;
  return 3;
}

}  // namespace

std::string indexDir(const std::string &collection, const std::string &book) {
  return collection + "/books/" + book + "/index";
}

// Entries keep the caller's order within their group, and minGroup must not exceed 3. An empty
// group before the last used one still writes its zero count, since a reader tells groups apart by
// position alone. Postings {5, 7} and {300, 2} give 00000001 05 0007, then 00000001 012C 0002. No
// entries at all give a single zero count.
std::string postingRecord(const std::vector<Posting> &entries, int minGroup, bool allGroups) {
  std::vector<Posting> groups[4];
  for (const Posting &p : entries) groups[std::max(groupOf(p.element), minGroup)].push_back(p);
  int last = 0;
  for (int g = 0; g < 4; g++)
    if (!groups[g].empty()) last = g;
  if (allGroups) last = 3;
  std::string out;
  for (int g = 0; g <= last; g++) {
    put32(out, static_cast<uint32_t>(groups[g].size()));
    for (const Posting &p : groups[g]) {
      for (int i = g; i >= 0; i--) out.push_back(static_cast<char>(p.element >> (8 * i)));
      out.push_back(static_cast<char>(p.word >> 8));
      out.push_back(static_cast<char>(p.word));
    }
  }
  return out;
}

bool writeIndexFiles(const std::string &dir, std::vector<IndexRecord> records,
                     std::string *error) {
  if (!makeDirs(dir)) {
    if (error) *error = "cannot make " + dir;
    return false;
  }
  // Both files follow the key order of the record file, not plain string order. The records were
  // passed by value, so the caller's own list is not reordered.
  std::sort(records.begin(), records.end(), [](const IndexRecord &a, const IndexRecord &b) {
    return IBASEcompareKeys(a.key.data(), static_cast<int>(a.key.size()), b.key.data(),
                            static_cast<int>(b.key.size())) < 0;
  });
  std::string vocab;
  for (const IndexRecord &r : records) {
    if (!r.inVocab) continue;
    // A line is the key, a NUL, the count in decimal and a line feed, so a key must hold neither a
    // NUL nor a line feed.
    vocab += r.key;
    vocab.push_back('\0');
    vocab += std::to_string(r.count);
    vocab.push_back('\n');
  }
  {
    std::ofstream f(dir + "/vocab.dat", std::ios::binary | std::ios::trunc);
    f.write(vocab.data(), static_cast<std::streamsize>(vocab.size()));
    if (!f) {
      if (error) *error = "cannot write " + dir + "/vocab.dat";
      return false;
    }
  }
  std::string path = dir + "/index.dat";
  IBASE *ib = IBASEcreate(path.c_str(), 1, static_cast<long>(records.size()), 1);
  if (!ib) {
    if (error) *error = "cannot create " + path;
    return false;
  }
  bool ok = true;
  for (const IndexRecord &r : records) {
    // An inline posting travels in the two integer arguments with no data; any other record passes
    // its bytes and leaves both integers 0.
    int rc = r.inlineValue
                 ? IBASEput(ib, r.key.data(), static_cast<int>(r.key.size()), nullptr, 0,
                            static_cast<intptr_t>(r.a), static_cast<intptr_t>(r.b))
             : r.data.empty()
                 ? IBASEput(ib, r.key.data(), static_cast<int>(r.key.size()), nullptr, 0, 0, 0)
                 : IBASEput(ib, r.key.data(), static_cast<int>(r.key.size()), r.data.data(),
                            static_cast<long>(r.data.size()), 0, 0);
    if (rc != 0) ok = false;
  }
  if (IBASEclose(ib) != 0) ok = false;
  if (!ok && error) *error = "cannot write " + path;
  return ok;
}

bool Book::writeIndex(const std::string &dir, const IndexOptions &o, std::string *error) const {
  if (recs_.empty()) {
    if (error) *error = "the book is not written yet";
    return false;
  }
  const uint32_t count = static_cast<uint32_t>(recs_.size());
  // Subtree sizes and qualified tags (lower-cased) of the records.
  std::vector<uint32_t> size(count + 1, 0);
  // Children have higher numbers than their parent, so going backwards each size is complete
  // before it is added to the parent's. For root 1 with children 2 and 4, and 3 below 2, the sizes
  // become 4, 2, 1, 1. A parent of 0 marks the root.
  for (uint32_t e = count; e >= 1; e--) {
    size[e] += 1;
    if (recs_[e - 1].parent) size[recs_[e - 1].parent] += size[e];
  }
  std::vector<std::string> qtag(count + 1);
  std::map<std::string, std::vector<Posting>> postings;
  std::map<std::string, std::set<std::string>> forms;  // folded word -> written forms
  std::vector<Posting> wrap;
  auto field = [&](uint32_t e) { return static_cast<uint16_t>(size[e] < 32768 ? size[e] : 0); };
  auto add = [&](char kind, const std::string &text, uint32_t e, uint16_t word) {
    // Texts that are too long are left out whole rather than cut, as a shortened key would match
    // the wrong text.
    if (text.empty() || text.size() > TEXT_MAX || text.find('\0') != std::string::npos) return;
    postings[std::string(1, kind) + text].push_back({e, word});
  };
  long wordNumber = 1;
  for (uint32_t e = 1; e <= count; e++) {
    const Rec &r = recs_[e - 1];
    const Node &n = nodes_[r.node];
    if (n.kind == Kind::Element) {
      std::string own = lower(tags_[n.tag]);
      qtag[e] = r.parent ? qtag[r.parent] + "," + own : own;
      // The qualified tag and every tail of it from a comma on; the last
      // tail is the element's own tag.
      const std::string &q = qtag[e];
      add(ELEMENT, q, e, field(e));
      for (size_t c = q.find(','); c != std::string::npos; c = q.find(',', c + 1))
        add(ELEMENT, q.substr(c + 1), e, field(e));
      if (!n.payload.empty()) {
        // Nothing taken from 512 bytes can outgrow the 600-byte buffers.
        std::string attrs = n.payload.substr(0, 512);
        char name[600], value[600];
        for (int i = 1; UTLgetAttrAt(attrs.c_str(), i, name, value, sizeof name, STRlowerMap); i++) {
          std::string v(value);
          std::replace(v.begin(), v.end(), '\n', ' ');
          add(ATTRIBUTE, std::string(name) + "=" + v, e, field(e));
        }
      }
      continue;
    }
    // Other leaves have node numbers but do not move the word counter.
    if (n.kind != Kind::Text) continue;
    // Each piece of a split text is a record of its own, so its postings name the piece and not
    // the first record of the text.
    std::string piece = n.payload.substr(r.pieceStart, r.pieceLength);
    char word[2100], before[2100], after[2100];
    auto next = [&](const char *t) {
      return wide_ ? UTLnextWordPunctWide2(t, word, sizeof word, before, after, sizeof before)
                   : UTLnextWordPunct(t, word, sizeof word, before, after, sizeof before);
    };
    // The first call hands over the piece and later ones pass nullptr to go on in it. The counter
    // moves with every word scanned, even one that add() drops, so later words keep their numbers.
    for (const char *p = next(piece.c_str()); p; p = next(nullptr), wordNumber++) {
      // Word 32767 is stored as 32767, word 32768 as 0 with its leaf noted in wrap, and word 40000
      // as 7232.
      uint16_t stored = static_cast<uint16_t>(wordNumber % 32768);
      if (wordNumber % 32768 == 0) wrap.push_back({e, 0});
      std::string w = lower(word, wide_);
      add(WORD, w, e, stored);
      if (before[0]) add(BEFORE, before, e, stored);
      if (after[0]) add(AFTER, after, e, stored);
      // The same limit as in add() keeps words without a posting out of the written forms. Folding
      // maps byte for byte, so the folded key is no longer than the word.
      if (o.writeFold && w.size() <= TEXT_MAX) {
        std::string f(w);
        for (char &c : f) c = static_cast<char>(o.fold[static_cast<unsigned char>(c)]);
        forms[f].insert(w);
      }
    }
  }

  // Cleared so that a second call replaces the earlier records instead of adding to them.
  index_.clear();
  for (auto &[key, list] : postings) {
    IndexRecord rec;
    rec.key = key;
    rec.count = static_cast<long>(list.size());
    if (list.size() == 1 && o.inlineSingle) {
      rec.inlineValue = true;
      rec.a = list[0].element;
      rec.b = list[0].word;
    } else {
      rec.data = postingRecord(list);
    }
    index_.push_back(std::move(rec));
  }
  if (!wrap.empty()) {
    IndexRecord rec;
    rec.key = std::string(1, SPECIAL) + "WRAP";
    rec.data = postingRecord(wrap);
    rec.inVocab = false;
    index_.push_back(std::move(rec));
  }
  if (o.writeFold) {
    IndexRecord rec;
    rec.key = std::string(1, SPECIAL) + "STRING";
    rec.data.assign(reinterpret_cast<const char *>(o.fold.data()), 256);
    rec.inVocab = false;
    index_.push_back(std::move(rec));
    for (auto &[folded, set] : forms) {
      // A folded word whose only written form is itself needs no record, as a lookup of the folded
      // word already finds it.
      bool varied = false;
      for (const std::string &f : set) varied = varied || f != folded;
      if (!varied) continue;
      IndexRecord v;
      v.key = std::string(1, VARIANTS) + folded;
      for (const std::string &f : set) v.data += f;
      v.inVocab = false;
      index_.push_back(std::move(v));
    }
  }
  return writeIndexFiles(dir, index_, error);
}

}  // namespace bookkit
