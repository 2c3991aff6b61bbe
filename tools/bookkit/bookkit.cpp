/*
** bookkit.cpp
** Book writer: lays out an in-memory element tree as compiled-book files.
*/
#include "bookkit.h"
#include "bookkitP.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "util_attr.h"
#include "util_huff.h"

namespace bookkit {

namespace detail {

void put32(std::string &out, uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

bool makeDirs(const std::string &dir) {
  std::string cur;
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = dir.find('/', pos + 1);
    cur = dir.substr(0, pos);
    if (cur.empty()) continue;
    if (mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace detail

namespace {

using detail::makeDirs;
using detail::put32;

// The record flags are written down here again, not taken from the reader's
// private header: the writer is the reader's independent check, and a value
// shared by both would hide a misreading of the format from every test.
constexpr uint32_t F_PARENT_ABSOLUTE = 1u << 24;
constexpr uint32_t F_HAS_CHILDREN = 1u << 25;
constexpr uint32_t F_LEAF = 1u << 26;
constexpr uint32_t F_TEXT = 1u << 27;
constexpr uint32_t F_PARENT_WIDE = 1u << 28;
constexpr uint32_t F_PREV_WIDE = 1u << 29;
constexpr uint32_t F_ENTITY = 1u << 30;

constexpr size_t TEXT_MAX = 2048;
constexpr size_t ATTR_MAX = 512;
constexpr size_t QTAG_MAX = 2048;

void put16(std::string &out, uint32_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

void putMagic(std::string &out, const char *magic, size_t width) {
  std::string m(magic);
  m.resize(width, '\0');
  out += m;
}

bool writeFile(const std::string &path, const std::string &content, std::string *error) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (f) f.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!f) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

long countWords(const std::string &text, bool wide) {
  if (!wide) return UTLcountWords(text.c_str());
  long n = 0;
  for (const char *p = UTLnextWordPunctWide2(text.c_str(), nullptr, 0, nullptr, nullptr, 0); p;
       p = UTLnextWordPunctWide2(nullptr, nullptr, 0, nullptr, nullptr, 0))
    n++;
  return n;
}

// Stored form of a text piece: the characters, or their Huffman code with
// the terminating NUL's. Empty when the code does not fit 2048 bytes.
std::string encodePiece(const std::string &text, bool compress) {
  if (!compress) return text;
  std::string out(TEXT_MAX + 1, '\0');
  int n = UTLhuffmanEncode(text.c_str(), reinterpret_cast<unsigned char *>(&out[0]),
                           static_cast<int>(TEXT_MAX + 1));
  if (n <= 0) return std::string();
  out.resize(static_cast<size_t>(n));
  return out;
}

// Bytes that the Huffman code of text and its NUL takes; 0 when the code
// cannot be had. Lets the splitter size pieces without trial encodings,
// each failed one of which the encoder would report.
size_t codedSize(const std::string &text, size_t start, size_t length) {
  long bits = 0;
  int n = 0;
  for (size_t i = start; i < start + length; i++) {
    UTLhuffmanCode(static_cast<unsigned char>(text[i]), &n);
    if (n <= 0) return 0;
    bits += n;
  }
  UTLhuffmanCode(0, &n);
  if (n <= 0) return 0;
  bits += n;
  return static_cast<size_t>((bits + 7) / 8);
}

// White space of attribute strings: what the readers' isspace() accepts.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool isQuote(char c) { return c == '"' || c == '\''; }

// The end of the pair that starts at or after i (blanks skipped), found as
// the readers of attribute strings find it; npos when no pair follows.
size_t pairEnd(const std::string &attrs, size_t i) {
  size_t n = attrs.size();
  while (i < n && isBlank(attrs[i])) i++;
  if (i == n) return std::string::npos;
  while (i < n && !isBlank(attrs[i]) && attrs[i] != '=') i++;
  while (i < n && isBlank(attrs[i])) i++;
  if (i < n && attrs[i] == '=') {
    i++;
    while (i < n && isBlank(attrs[i])) i++;
  }
  if (i < n && isQuote(attrs[i])) {
    size_t close = attrs.find(attrs[i], i + 1);
    return close == std::string::npos ? n : close + 1;
  }
  while (i < n && !isBlank(attrs[i])) i++;
  return i;
}

// Leading whole pairs of an attribute string that fit 512 bytes.
std::string clipAttrs(const std::string &attrs) {
  if (attrs.size() <= ATTR_MAX) return attrs;
  size_t cut = 0;
  for (size_t end = pairEnd(attrs, 0); end != std::string::npos && end <= ATTR_MAX;
       end = pairEnd(attrs, end))
    cut = end;
  return attrs.substr(0, cut);
}

// A value as a message shows it: control characters escaped.
std::string shown(const std::string &value) {
  std::string out = "[";
  for (char c : value) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7f) {
      out += c;
      continue;
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", u);
    out += buf;
  }
  return out + "]";
}

std::string without(const std::string &value, char drop) {
  std::string out;
  for (char c : value)
    if (c != drop) out += c;
  return out;
}

// Whether value can stand unquoted: not empty, no white space, not starting
// with a quote (a quote further on is an ordinary character then).
bool bareReadable(const std::string &value) {
  if (value.empty() || isQuote(value[0])) return false;
  for (char c : value)
    if (isBlank(c)) return false;
  return true;
}

// The nearest value that the syntax can hold, for one that holds both quotes
// and cannot stand unquoted: the fewest quote characters dropped, either the
// leading quotes (when the rest can stand unquoted) or every quote of one
// kind (the value then goes into quotes of that kind).
std::string nearestHeld(const std::string &value) {
  size_t doubles = std::count(value.begin(), value.end(), '"');
  size_t singles = std::count(value.begin(), value.end(), '\'');
  std::string best = singles <= doubles ? without(value, '\'') : without(value, '"');
  size_t lead = 0;
  while (lead < value.size() && isQuote(value[lead])) lead++;
  if (lead <= std::min(doubles, singles) && bareReadable(value.substr(lead))) best = value.substr(lead);
  return best;
}

// The attribute string of a node's attributes; a line on *error for each
// value that cannot be held.
std::string attrString(const std::string &tag, const Attributes &attrs, std::string *error) {
  std::string out;
  for (const auto &[name, value] : attrs) {
    std::string problem;
    if (!out.empty()) out += ' ';
    out += attr(name, value, &problem);
    if (problem.empty() || !error) continue;
    if (!error->empty()) *error += '\n';
    *error += "element \"" + tag + "\", " + problem;
  }
  return out;
}

}  // namespace

std::string bookDir(const std::string &collection, const std::string &book) {
  return collection + "/books/" + book + "/zop";
}

std::string attr(const std::string &name, const std::string &value, std::string *problem) {
  std::string v = value;
  std::string why;
  if (v.find('\0') != std::string::npos) {
    // The readers take attribute strings as C strings: a NUL would end the
    // whole string there.
    v = without(v, '\0');
    why = "holds a NUL character";
  }
  bool doubles = v.find('"') != std::string::npos;
  bool singles = v.find('\'') != std::string::npos;
  if (doubles && singles && !bareReadable(v)) {
    if (!why.empty()) why += " and ";
    why += isQuote(v[0]) ? "holds both quotes and starts with one" : "holds both quotes and white space";
    v = nearestHeld(v);
    doubles = v.find('"') != std::string::npos;
    singles = v.find('\'') != std::string::npos;
  }
  if (!why.empty() && problem)
    *problem = "attribute \"" + name + "\": the value " + shown(value) + " cannot be held (it " + why +
               "); stored as " + shown(v);
  // A value with both quotes that is left here can stand unquoted; other
  // values with a quote or "=" are quoted all the same.
  bool bare = bareReadable(v) && (doubles == singles) && (doubles || v.find('=') == std::string::npos);
  if (bare) return name + "=" + v;
  char q = doubles ? '\'' : '"';
  return name + "=" + q + v + q;
}

Book::Book(std::string name) : name_(std::move(name)) {}

uint32_t Book::internTag(const std::string &tag) {
  auto it = tagIds_.find(tag);
  if (it != tagIds_.end()) return it->second;
  uint32_t id = static_cast<uint32_t>(tags_.size());
  tags_.push_back(tag);
  tagIds_.emplace(tag, id);
  return id;
}

int Book::add(int parent, Kind kind, const std::string &tag, const std::string &payload) {
  if (parent < 0) {
    if (root_ >= 0 || kind != Kind::Element) return -1;
  } else if (parent >= size() || nodes_[parent].kind == Kind::Text ||
             nodes_[parent].kind == Kind::Leaf || nodes_[parent].kind == Kind::Sdata) {
    return -1;
  }
  Node n;
  n.parent = parent;
  n.kind = kind;
  n.tag = internTag(tag);
  n.payload = payload;
  int id = size();
  nodes_.push_back(std::move(n));
  if (parent < 0) {
    root_ = id;
  } else {
    Node &p = nodes_[parent];
    if (p.last >= 0)
      nodes_[p.last].next = id;
    else
      p.first = id;
    p.last = id;
  }
  return id;
}

int Book::element(int parent, const std::string &tag, const std::string &attrs) {
  return add(parent, Kind::Element, tag, attrs);
}

int Book::element(int parent, const std::string &tag, const Attributes &attrs, std::string *error) {
  return element(parent, tag, attrString(tag, attrs, error));
}

int Book::text(int parent, const std::string &t) {
  if (parent < 0) return -1;
  return add(parent, Kind::Text, "#PCDATA", t);
}

int Book::sdata(int parent, const std::string &name, std::string *error) {
  if (parent < 0) return -1;
  return add(parent, Kind::Sdata, "#SDATA", attrString("#SDATA", {{"name", name}}, error));
}

int Book::entity(int parent, const std::string &name, const std::string &attrs) {
  if (parent < 0) return -1;
  return add(parent, Kind::Entity, name, attrs);
}

int Book::entity(int parent, const std::string &name, const Attributes &attrs, std::string *error) {
  return entity(parent, name, attrString(name, attrs, error));
}

int Book::leaf(int parent, const std::string &tag, const std::string &data) {
  if (parent < 0) return -1;
  return add(parent, Kind::Leaf, tag, data);
}

int Book::appendText(int parent, const std::string &t) {
  if (parent < 0 || parent >= size()) return -1;
  int last = nodes_[parent].last;
  if (last >= 0 && nodes_[last].kind == Kind::Text) {
    nodes_[last].payload += t;
    return last;
  }
  return text(parent, t);
}

void Book::toc(const std::string &tocName, int node, int level) {
  tocs_[tocName].emplace_back(node, level);
}

uint32_t Book::numberOf(int node) const {
  if (node < 0 || static_cast<size_t>(node) >= firstRec_.size()) return 0;
  return firstRec_[node];
}

std::vector<std::pair<uint32_t, uint32_t>> Book::pieces(const std::string &text,
                                                       const Options &o) const {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  size_t start = 0;
  size_t rawMax = o.compress ? TEXT_MAX - 1 : TEXT_MAX;
  do {
    size_t len = std::min(rawMax, text.size() - start);
    if (start + len < text.size()) {
      // Prefer a cut after a blank, so that no word is split.
      size_t blank = text.rfind(' ', start + len - 1);
      if (blank != std::string::npos && blank > start) len = blank + 1 - start;
    }
    if (o.wideChars && start + len < text.size()) {
      // Never split a two-byte character.
      size_t i = start;
      while (i < start + len) i += (static_cast<unsigned char>(text[i]) & 0x80) ? 2 : 1;
      if (i > start + len) len -= 1;
    }
    while (o.compress && len > 1 && codedSize(text, start, len) > TEXT_MAX) {
      size_t blank = text.rfind(' ', start + len - 2);
      len = (blank != std::string::npos && blank > start) ? blank + 1 - start : len * 7 / 8;
    }
    out.emplace_back(static_cast<uint32_t>(start), static_cast<uint32_t>(len));
    start += len;
  } while (start < text.size());
  return out;
}

bool Book::write(const std::string &dir, const Options &o, std::string *error) {
  if (root_ < 0) {
    if (error) *error = "the book has no root";
    return false;
  }
  if (!makeDirs(dir)) {
    if (error) *error = "cannot make " + dir;
    return false;
  }
  recs_.clear();
  wide_ = o.wideChars;
  firstRec_.assign(nodes_.size(), 0);

  // Qualified tags, distinct ones once.
  std::vector<std::string> qtags;
  std::unordered_map<std::string, uint32_t> qtagIds;
  auto qtagOf = [&](uint32_t parentQ, bool hasParent, const std::string &own) {
    std::string q = hasParent ? qtags[parentQ] + "," + own : own;
    if (q.size() > QTAG_MAX) {
      size_t comma = q.find(',', q.size() - QTAG_MAX);
      q = comma == std::string::npos ? q.substr(q.size() - QTAG_MAX) : q.substr(comma + 1);
    }
    auto it = qtagIds.find(q);
    if (it != qtagIds.end()) return it->second;
    uint32_t id = static_cast<uint32_t>(qtags.size());
    qtags.push_back(q);
    qtagIds.emplace(q, id);
    return id;
  };

  // Records in document order (index = node number - 1).
  auto newRec = [&](int node, uint32_t parent, uint32_t prev, uint32_t ps, uint32_t pl,
                    uint32_t q) {
    Rec r{node, parent, 0, prev, ps, pl, q, false};
    recs_.push_back(r);
    uint32_t e = static_cast<uint32_t>(recs_.size());
    if (prev) recs_[prev - 1].next = e;
    if (parent) recs_[parent - 1].hasChildren = true;
    return e;
  };
  struct Frame {
    int node;
    uint32_t e;
    int child;
    uint32_t lastChild;
  };
  std::vector<Frame> stack;
  uint32_t re = newRec(root_, 0, 0, 0, 0, qtagOf(0, false, tags_[nodes_[root_].tag]));
  firstRec_[root_] = re;
  stack.push_back({root_, re, nodes_[root_].first, 0});
  while (!stack.empty()) {
    Frame &f = stack.back();
    if (f.child < 0) {
      stack.pop_back();
      continue;
    }
    int c = f.child;
    f.child = nodes_[c].next;
    const Node &n = nodes_[c];
    uint32_t q = qtagOf(recs_[f.e - 1].qtag, true, tags_[n.tag]);
    if (n.kind == Kind::Text) {
      if (n.payload.empty()) continue;  // no record for an empty text
      for (auto [s, l] : pieces(n.payload, o)) {
        uint32_t e = newRec(c, f.e, f.lastChild, s, l, q);
        if (!firstRec_[c]) firstRec_[c] = e;
        f.lastChild = e;
      }
    } else {
      uint32_t e = newRec(c, f.e, f.lastChild, 0, 0, q);
      firstRec_[c] = e;
      f.lastChild = e;
      if (n.first >= 0 && (n.kind == Kind::Element || n.kind == Kind::Entity)) {
        Frame nf{c, e, n.first, 0};
        stack.push_back(nf);  // f is not used after this
      }
    }
  }
  const uint32_t count = static_cast<uint32_t>(recs_.size());

  // .tag file.
  std::string tagFile;
  putMagic(tagFile, "#EDIR TAGS#\n", 12);
  std::vector<uint32_t> qtagOffset(qtags.size());
  for (size_t i = 0; i < qtags.size(); i++) {
    qtagOffset[i] = static_cast<uint32_t>(tagFile.size());
    tagFile += qtags[i];
  }
  if (tagFile.size() > 0xFFFFFF) {
    if (error) *error = "tag file larger than 16 MiB";
    return false;
  }

  // Parent-distance fields with the wide forms; a field lent to the previous
  // sibling's absolute parent is marked in lent.
  std::vector<uint16_t> parentField(count, 0);
  std::vector<uint32_t> flags(count, 0);
  std::vector<char> lent(count, 0);
  for (uint32_t e = 1; e <= count; e++) {
    const Rec &r = recs_[e - 1];
    if (!r.parent) continue;
    uint32_t dist = e - r.parent;
    bool wide = dist >= 0x10000 || (o.forceWideParent && r.prev);
    if (!wide) {
      parentField[e - 1] = static_cast<uint16_t>(dist);
    } else if (lent[e - 1]) {
      flags[e - 1] |= F_PARENT_WIDE;  // the previous sibling holds the parent absolute
      parentField[e - 1] = static_cast<uint16_t>(r.parent >> 16);
    } else if (r.next && o.pairWideParents) {
      flags[e - 1] |= F_PARENT_WIDE | F_PARENT_ABSOLUTE;
      parentField[e - 1] = static_cast<uint16_t>(r.parent & 0xFFFF);
      lent[r.next - 1] = 1;
    } else {
      flags[e - 1] |= F_PARENT_WIDE;  // parent of the previous sibling
    }
  }

  // .dat file and records.
  std::string dat;
  putMagic(dat, "#EDIR DATA#\n", 12);
  std::string edr;
  putMagic(edr, "#EDIR EDIR#\n", 16);
  std::string hname = o.headerName.empty() ? name_ : o.headerName;
  hname.resize(16, '\0');
  edr += hname;
  uint32_t headerFlags = (o.compress ? 1u : 0u) | (o.wideChars ? 8u : 0u);
  put32(edr, o.version);
  put32(edr, 0);
  put32(edr, o.reserved[0]);
  put32(edr, o.nodeCountOverride >= 0 ? static_cast<uint32_t>(o.nodeCountOverride) : count);
  put32(edr, o.recordSize);
  put32(edr, 0);
  put32(edr, o.reserved[1]);
  put32(edr, o.reserved[2]);
  put32(edr, o.revision);
  put32(edr, headerFlags);
  put32(edr, o.reserved[3]);
  for (int i = 0; i < 11; i++) put32(edr, 0);
  edr.append(24, '\0');  // record 0 is no node

  std::unordered_map<uint32_t, uint32_t> tagCounter;
  long word = 1;
  for (uint32_t e = 1; e <= count; e++) {
    const Rec &r = recs_[e - 1];
    const Node &n = nodes_[r.node];
    std::string data;
    uint32_t f = flags[e - 1];
    uint32_t counter = 0;
    switch (n.kind) {
      case Kind::Element:
      case Kind::Entity:
        data = clipAttrs(n.payload);
        counter = ++tagCounter[n.tag];
        if (n.kind == Kind::Entity) f |= F_ENTITY;
        break;
      case Kind::Sdata:
        data = clipAttrs(n.payload);
        counter = ++tagCounter[n.tag];
        f |= F_ENTITY;
        break;
      case Kind::Text: {
        std::string piece = n.payload.substr(r.pieceStart, r.pieceLength);
        data = encodePiece(piece, o.compress);
        if (data.empty()) {
          if (error) *error = "a text cannot be Huffman-coded into 2048 bytes";
          return false;
        }
        counter = static_cast<uint32_t>(word);
        word += countWords(piece, o.wideChars);
        f |= F_LEAF | F_TEXT;
        break;
      }
      case Kind::Leaf:
        data = n.payload.substr(0, 0xFFFF);
        counter = static_cast<uint32_t>(word);
        f |= F_LEAF;
        break;
    }
    if (r.hasChildren) f |= F_HAS_CHILDREN;
    uint32_t prevField = 0;
    if (r.prev) {
      uint32_t dist = e - r.prev;
      if (dist >= 0x10000 || o.forceWideSibling) {
        f |= F_PREV_WIDE;
        prevField = r.prev & 0xFFFF;
      } else {
        prevField = dist;
      }
    }
    uint32_t q = r.qtag;
    put32(edr, r.next);
    put32(edr, static_cast<uint32_t>(dat.size()));
    put32(edr, (qtagOffset[q] & 0xFFFFFF) | f);
    put32(edr, counter);
    put16(edr, prevField);
    put16(edr, parentField[e - 1]);
    put16(edr, static_cast<uint32_t>(data.size()));
    put16(edr, static_cast<uint32_t>(qtags[q].size()));
    dat += data;
  }

  std::string base = dir + "/" + name_;
  if (!writeFile(base + ".edr", edr, error) || !writeFile(base + ".dat", dat, error) ||
      !writeFile(base + ".tag", tagFile, error))
    return false;

  // Tables of contents: entries in document order with their subtree counts.
  for (auto &[tocName, entries] : tocs_) {
    std::vector<std::pair<uint32_t, int>> ents;
    for (auto [node, level] : entries) ents.emplace_back(numberOf(node), level);
    std::stable_sort(ents.begin(), ents.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<uint32_t> counts(ents.size(), 1);
    bool needWide = false;
    for (size_t i = 0; i < ents.size(); i++) {
      uint32_t e = ents[i].first;
      // Last node of e's subtree: the next record outside it.
      uint32_t end, up = e;
      while (up && !recs_[up - 1].next) up = recs_[up - 1].parent;
      end = up ? recs_[up - 1].next : count + 1;
      size_t j = i + 1;
      while (j < ents.size() && ents[j].first < end) j++;
      counts[i] = static_cast<uint32_t>(j - i);
      // Both entry sizes hold the level in 8 bits; only the count widens.
      if (ents[i].second < 0 || ents[i].second > 255) {
        if (error) *error = "table-of-contents level outside 0..255 in " + tocName;
        return false;
      }
      if (counts[i] > 255) needWide = true;
    }
    int size = o.tocEntrySize >= 0 ? o.tocEntrySize : (needWide ? 8 : 6);
    std::string tdr;
    putMagic(tdr, "#EDIR TDIR#\n", 16);
    put32(tdr, o.tdrVersion);
    put32(tdr, static_cast<uint32_t>(size));
    put32(tdr, 0);
    for (size_t i = 0; i < ents.size(); i++) {
      put32(tdr, ents[i].first);
      if (size == 8) {
        put32(tdr, (static_cast<uint32_t>(ents[i].second) << 24) | (counts[i] & 0xFFFFFF));
      } else {
        tdr.push_back(static_cast<char>(ents[i].second));
        tdr.push_back(static_cast<char>(counts[i]));
      }
    }
    if (!writeFile(dir + "/" + tocName + ".tdr", tdr, error)) return false;
  }
  return true;
}

}  // namespace bookkit
