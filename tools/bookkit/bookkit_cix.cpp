/*
** bookkit_cix.cpp
** Collection-index writer: the book list, "freqs" and "elems" of a
** collection's "libidx" directory, from books written with their indexes.
*/
#include <sys/stat.h>

#include <cerrno>
#include <map>

#include "bookkit.h"
#include "bookkitP.h"
#include "ibase.h"
#include "str.h"

namespace bookkit {

namespace {

using detail::makeDirs;
using detail::put32;

// Merges the indexes that the books hold in memory into one collection index. Each book takes a
// range of units, starting after the nodes of the books before it, and its words, attributes and
// elements are gathered twice: by book for "freqs" and by unit for "elems". The book list is
// written first, then both maps go through the same writer as a book's own index. The books must
// have been through writeIndex, since indexRecords() is the only source of postings here.
std::string lowered(const std::string &s) {
  std::string r(s);
  for (char &c : r) c = static_cast<char>(STRlowerMap[static_cast<unsigned char>(c)]);
  return r;
}

// inlineValue stays false, so even a lone posting becomes a posting record. The count is the
// number of postings: books in "freqs", leaves or elements in "elems".
std::vector<IndexRecord> recordsOf(const std::map<std::string, std::vector<Posting>> &keys) {
  std::vector<IndexRecord> out;
  for (auto &[key, list] : keys) {
    IndexRecord r;
    r.key = key;
    r.count = static_cast<long>(list.size());
    r.data = postingRecord(list);
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace

// Group g is a big-endian 32-bit count followed by entries of g + 1 element bytes and 2 field
// bytes. The bytes 00 00 00 01 05 00 07 give the single posting {5, 7}; the data then ends before
// another count.
std::vector<Posting> readPostings(const std::string &record) {
  std::vector<Posting> out;
  size_t at = 0;
  auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(record[i])); };
  for (int g = 0; g < 4 && at + 4 <= record.size(); g++) {
    uint32_t count = (byte(at) << 24) | (byte(at + 1) << 16) | (byte(at + 2) << 8) | byte(at + 3);
    at += 4;
    // A count larger than the data holds stops at the last whole entry of g + 3 bytes.
    for (uint32_t i = 0; i < count && at + static_cast<size_t>(g) + 3 <= record.size(); i++) {
      uint32_t e = 0;
      for (int k = 0; k <= g; k++) e = (e << 8) | byte(at++);
      uint16_t w = static_cast<uint16_t>((byte(at) << 8) | byte(at + 1));
      at += 2;
      out.push_back({e, w});
    }
  }
  return out;
}

bool writeCollectionIndex(const std::string &dir, const std::vector<const Book *> &books,
                          const CollectionIndexOptions &o, std::string *error) {
  if (!makeDirs(dir)) {
    if (error) *error = "cannot make " + dir;
    return false;
  }
  std::map<std::string, std::vector<Posting>> freqs, elems;
  std::vector<IndexRecord> list;
  uint32_t offset = 0;
  for (const Book *book : books) {
    const Book &b = *book;
    // The book's number is its first unit, so that one range serves both.
    const uint32_t number = offset + 1;
    // After a first book of 10 nodes, a second one of 5 gets number 11 and the range 11 to 15, and
    // its node 3 becomes unit 13 in "elems".
    IndexRecord name;
    name.key = b.name();
    put32(name.data, number);
    put32(name.data, offset + b.nodeCount());
    list.push_back(name);
    IndexRecord back;
    back.key = std::to_string(number);
    back.data = b.name();
    list.push_back(back);
    std::map<std::string, uint32_t> occurrences;
    for (const IndexRecord &r : b.indexRecords()) {
      char kind = r.key[0];
      if (kind != 1 && kind != 2 && kind != 3) continue;
      std::vector<Posting> ps = r.inlineValue
                                    ? std::vector<Posting>{{r.a, static_cast<uint16_t>(r.b)}}
                                    : readPostings(r.data);
      if (kind == 1) {
        // Occurrences per text leaf, in leaf order.
        std::map<uint32_t, uint32_t> perLeaf;
        // The map sorts by leaf and the offsets rise from book to book, so the units of a key stay
        // in ascending order.
        for (const Posting &p : ps) perLeaf[p.element]++;
        for (auto &[leaf, n] : perLeaf)
          elems[r.key].push_back({offset + leaf, static_cast<uint16_t>(n > 65535 ? 65535 : n)});
        occurrences[r.key] = static_cast<uint32_t>(ps.size());
      } else {
        for (const Posting &p : ps) elems[r.key].push_back({offset + p.element, p.word});
        occurrences[r.key] = static_cast<uint32_t>(ps.size());
      }
    }
    for (auto &[key, n] : occurrences)
      freqs[key].push_back({number, static_cast<uint16_t>(n > 65535 ? 65535 : n)});
    offset += b.nodeCount();
  }
  for (auto &[key, alternatives] : o.classes) {
    IndexRecord c;
    c.key = "\1";
    c.key += lowered(key);
    c.data = alternatives;
    list.push_back(c);
  }
  std::string listPath = dir + (o.oldListName ? "/books" : "/books.lst");
  IBASE *ib = IBASEcreate(listPath.c_str(), 1, static_cast<long>(list.size()), 1);
  if (!ib) {
    if (error) *error = "cannot create " + listPath;
    return false;
  }
  bool ok = true;
  // A failed put does not end the loop early; the file still has to be closed, and failure is
  // reported once after that.
  for (const IndexRecord &r : list)
    if (IBASEput(ib, r.key.data(), static_cast<int>(r.key.size()), r.data.data(),
                 static_cast<long>(r.data.size()), 0, 0) != 0)
      ok = false;
  if (IBASEclose(ib) != 0) ok = false;
  if (!ok) {
    if (error) *error = "cannot write " + listPath;
    return false;
  }
  if (o.freqs && !writeIndexFiles(dir + "/freqs", recordsOf(freqs), error)) return false;
  if (o.elems && !writeIndexFiles(dir + "/elems", recordsOf(elems), error)) return false;
  return true;
}

}  // namespace bookkit
