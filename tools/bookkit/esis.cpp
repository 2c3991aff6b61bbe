/*
** esis.cpp
** ESIS reader: turns an SGML parser's ESIS output into a book to write.
*/
#include <cstdlib>
#include <string>
#include <vector>

#include "bookkit.h"

namespace bookkit {

namespace {

// Undoes the ESIS escapes of data and attribute values; "\|" toggles SDATA,
// reported through the callback with the text collected so far.
template <class Flush>
void unescape(const std::string &s, std::string &text, Flush flushSdata) {
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    // A backslash at the very end has nothing to escape and is kept as a character.
    if (c != '\\' || i + 1 >= s.size()) {
      text.push_back(c);
      continue;
    }
    char d = s[++i];
    if (d == 'n') {
      text.push_back('\n');
    } else if (d == '\\') {
      text.push_back('\\');
    } else if (d == '|') {
      // The callback gets the text by reference and may empty it, which is how readEsis starts a
      // new stretch at each marker.
      flushSdata(text);
    } else if (d >= '0' && d <= '7') {
      // Takes up to three octal digits, so "\101" gives 65 and "\0123" gives 10 followed by a
      // plain "3". The index then steps back one because the outer loop advances it again.
      int v = 0, k = 0;
      while (k < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7') {
        v = v * 8 + (s[i] - '0');
        i++;
        k++;
      }
      i--;
      text.push_back(static_cast<char>(v));
    } else if (d == '#') {
      // Without a closing semicolon decoding ends here and the rest of the string is dropped.
      size_t semi = s.find(';', i);
      if (semi == std::string::npos) break;
      long v = std::strtol(s.c_str() + i + 1, nullptr, 10);
      text.push_back(static_cast<char>(v));
      i = semi;
    } else {
      text.push_back(d);
    }
  }
}

// The callback does nothing, so SDATA markers vanish and their text stays in place: "a\|b\|c"
// becomes "abc".
std::string plainValue(const std::string &s) {
  std::string out;
  unescape(s, out, [](std::string &) {});
  return out;
}

// "Aname TYPE value" onto the pending attributes; implied ones are left out.
void addAttr(const std::string &line, Attributes &attrs) {
  // Only the first two blanks separate fields; "ATITLE CDATA A b" gives the name "TITLE" and the
  // value "A b".
  size_t sp = line.find(' ');
  if (sp == std::string::npos) return;
  std::string name = line.substr(1, sp - 1);
  size_t sp2 = line.find(' ', sp + 1);
  std::string type = line.substr(sp + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp - 1);
  if (type == "IMPLIED") return;
  attrs.emplace_back(name, sp2 == std::string::npos ? "" : plainValue(line.substr(sp2 + 1)));
}

}  // namespace

// The stack open holds the path from the root to the innermost element, whose id is the parent of
// whatever comes next. Attribute lines precede their owner, so they wait in attrs until a start or
// an entity reference takes them and clears the list.
bool readEsis(std::istream &in, Book &book, std::string *error) {
  std::string line;
  Attributes attrs;
  std::string unheld;  // the values that could not be held, a line each
  std::vector<int> open;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    switch (line[0]) {
      case 'A':
        addAttr(line, attrs);
        break;
      case '(': {
        int parent = open.empty() ? -1 : open.back();
        int e = book.element(parent, line.substr(1), attrs, &unheld);
        attrs.clear();
        if (e < 0) {
          if (error) *error = "a second root or a start inside a leaf: " + line;
          return false;
        }
        open.push_back(e);
        break;
      }
      case ')':
        if (open.empty() || book.tag(open.back()) != line.substr(1)) {
          if (error) *error = "unbalanced end: " + line;
          return false;
        }
        open.pop_back();
        break;
      case '-': {
        if (open.empty()) break;
        int parent = open.back();
        std::string text;
        bool inSdata = false;
        // Each marker closes the stretch before it: "x\|[alpha]\|y" adds the text "x", then an
        // SDATA node "[alpha]", and the remaining "y" is added after the call.
        unescape(line.substr(1), text, [&](std::string &t) {
          if (inSdata) {
            book.sdata(parent, t, &unheld);
          } else if (!t.empty()) {
            book.appendText(parent, t);
          }
          t.clear();
          inSdata = !inSdata;
        });
        if (!text.empty()) book.appendText(parent, text);
        break;
      }
      case '&':
        if (!open.empty()) book.entity(open.back(), line.substr(1), attrs, &unheld);
        // Cleared even when the reference lies outside the root and is ignored, or its attributes
        // would pass to the next element.
        attrs.clear();
        break;
      default:
        break;  // processing instructions, conformance, entity declarations
    }
  }
  if (!open.empty()) {
    if (error) *error = "elements left open";
    return false;
  }
  // Checked last, so a nesting error takes precedence and the book is complete when these values
  // are reported.
  if (!unheld.empty()) {
    if (error) *error = unheld;
    return false;
  }
  return true;
}

}  // namespace bookkit
