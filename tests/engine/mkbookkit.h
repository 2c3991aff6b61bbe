/*
** mkbookkit.h
** What the tests of the book compiler share: running it, and the books it
** makes walked back with the element walkers into the event form of an
** ESIS dump, so that they can be compared with a reference parser.
**
** The event form: "(GI", then " NAME=value" for each attribute in name
** order, ")GI", "-data" with the data of a run of text joined, white space
** collapsed and trimmed (empty runs dropped), "&name" for SDATA and entity
** references (an SDATA text "[name ...]" of the reference parser gives its
** first word), "&#NDATA" for an inline object.
*/
#ifndef ORVEX_MKBOOKKIT_H
#define ORVEX_MKBOOKKIT_H

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "esiskit.h"
#include "et.h"
#include "kit.h"

namespace mkbookkit {

inline std::string mkbookPath() { return kit::binaryDir() + "/tools/mkbook/mkbook"; }

using esiskit::collapse;
using esiskit::quote;
using esiskit::run;

struct Result {
  int status = -1;
  std::string out, err;
};

// mkbook with the arguments (already quoted where needed), run in dir, the
// shipped data directory by default.
inline Result mkbook(const std::string &dir, const std::string &args) {
  Result r;
  std::string errFile = dir + "/.mkbook.err";
  r.out = run("cd " + quote(dir) + " && LANG=C " + quote(mkbookPath()) + " " + args + " 2>" +
                  quote(errFile),
              &r.status);
  r.err = kit::readFile(errFile);
  std::remove(errFile.c_str());
  return r;
}

// Collects events, joining data.
class Events {
 public:
  void data(const std::string &d) { data_ += d, haveData_ = true; }
  void event(const std::string &e) {
    flush();
    out_.push_back(e);
  }
  void attr(const std::string &name, const std::string &value) {
    attrs_.emplace_back(name, collapse(value));
  }
  // The attributes gathered go out behind the start event.
  void start(const std::string &gi) {
    event("(" + gi);
    std::sort(attrs_.begin(), attrs_.end());
    for (const auto &[n, v] : attrs_) out_.push_back(" " + n + "=" + v);
    attrs_.clear();
  }
  std::vector<std::string> done() {
    flush();
    return out_;
  }

 private:
  void flush() {
    if (!haveData_) return;
    std::string d = collapse(data_);
    if (!d.empty()) out_.push_back("-" + d);
    data_.clear();
    haveData_ = false;
  }
  std::vector<std::string> out_;
  std::vector<std::pair<std::string, std::string>> attrs_;
  std::string data_;
  bool haveData_ = false;
};

// The events of a compiled book, walked from its root.
inline std::vector<std::string> walkBook(BookHandle *h) {
  Events ev;
  ElementWalker *w = ETgenNew(h, ETroot(h), ETroot(h), ET_ENTER, 1, 1);
  if (!w) return {};
  eid node;
  int state;
  char name[1024], value[1024];
  while (ETgenNext(w, &node, &state)) {
    int type = ETtype(h, node);
    if (type == ET_ELEMENT) {
      std::string tag = ETtag(h, node);
      if (state == ET_ENTER) {
        int n = ETattrCount(h, node);
        for (int i = 1; i <= n; i++)
          if (ETattrAt(h, node, i, name, value, sizeof value)) ev.attr(name, value);
        ev.start(tag);
      } else {
        ev.event(")" + tag);
      }
    } else if (state != ET_ENTER) {
      continue;
    } else if (type == ET_TEXT) {
      const char *t = ETtext(h, node);
      ev.data(t ? t : "");
    } else if (type == ET_SDATA) {
      ev.event("&" + std::string(ETgetAttr(h, node, "name", value, sizeof value, nullptr)
                                     ? value
                                     : "?"));
    } else if (type == ET_ENTITY) {
      ev.event("&" + std::string(ETtag(h, node)));
    } else {
      ev.event("&#NDATA");
    }
  }
  ETgenDestroy(w);
  return ev.done();
}

// The ESIS escapes; the callers split data at the SDATA markers first.
inline std::string unescape(const std::string &s) { return esiskit::unescape(s, '|'); }

// The events of a reference parser's ESIS output (implied attributes left
// out: a compiled book does not hold them).
inline std::vector<std::string> esisEvents(const std::string &esis) {
  Events ev;
  std::istringstream in(esis);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    char kind = line[0];
    std::string rest = line.substr(1);
    if (kind == 'A') {
      size_t sp = rest.find(' ');
      std::string name = rest.substr(0, sp), value = sp == std::string::npos ? "" : rest.substr(sp + 1);
      size_t sp2 = value.find(' ');
      std::string type = value.substr(0, sp2);
      if (type == "IMPLIED") continue;
      ev.attr(name, unescape(sp2 == std::string::npos ? "" : value.substr(sp2 + 1)));
    } else if (kind == '(') {
      ev.start(rest);
    } else if (kind == ')') {
      ev.event(")" + rest);
    } else if (kind == '-') {
      // Data with SDATA references between "\|" markers.
      size_t at = 0;
      bool sdata = false;
      for (;;) {
        size_t mark = rest.find("\\|", at);
        std::string piece = rest.substr(at, mark == std::string::npos ? std::string::npos : mark - at);
        if (!sdata) {
          ev.data(unescape(piece));
        } else {
          std::string text = collapse(unescape(piece));
          if (!text.empty() && text[0] == '[') text = text.substr(1);
          ev.event("&" + text.substr(0, text.find_first_of(" ]")));
        }
        if (mark == std::string::npos) break;
        at = mark + 2;
        sdata = !sdata;
      }
    } else if (kind == '&') {
      ev.event("&" + rest);
    }
  }
  return ev.done();
}

// "" when equal, else where the two first differ, with some context.
inline std::string difference(const std::vector<std::string> &got, const std::vector<std::string> &want) {
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) i++;
  if (i == got.size() && i == want.size()) return "";
  std::ostringstream s;
  s << "first difference at event " << i << " of " << got.size() << " (book) and " << want.size()
    << " (reference)\n";
  for (size_t k = i > 4 ? i - 4 : 0; k < i + 4; k++)
    s << (k == i ? "> " : "  ") << (k < got.size() ? got[k].substr(0, 100) : "(end)") << "   |   "
      << (k < want.size() ? want[k].substr(0, 100) : "(end)") << "\n";
  return s.str();
}

}  // namespace mkbookkit

#endif
