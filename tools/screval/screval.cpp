/*
** screval.cpp
** Evaluates one script expression for a node of a compiled book and prints
** the value on one line.
**
**     screval COLLECTION_DIR BOOK NODE EXPRESSION
**
** COLLECTION_DIR holds books/BOOK/zop/BOOK.edr (and .dat, .tag); NODE is the
** decimal node number (a text node stands for its element, as in the
** stylesheets). The expression goes through SCRevalForElement with every
** built-in of the language and no full-text index. The value is printed
** with a newline; line feeds, carriage returns and backslashes inside it
** are written as \n, \r and \\ so that one value is always one line.
** Messages go to standard error. Exit status: 0 evaluated, 1 the book
** cannot be opened, 2 wrong arguments.
*/
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "et.h"
#include "os.h"
#include "script.h"

namespace {

const char *kUsage = "usage: screval COLLECTION_DIR BOOK NODE EXPRESSION\n";

// NODE: decimal digits only, within a node number's range.
bool parseNode(const char *s, eid *out) {
  if (!*s) return false;
  for (const char *p = s; *p; p++)
    if (*p < '0' || *p > '9') return false;
  errno = 0;
  unsigned long long v = std::strtoull(s, nullptr, 10);
  if (errno || v > 0xFFFFFFFFull) return false;
  *out = static_cast<eid>(v);
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  eid node = 0;
  if (argc != 5 || !parseNode(argv[3], &node)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  OSprepare();
  OSinit(ORVEX_SCREVAL_DATA_DIR);
  BookHandle *book = ETopen(argv[1], argv[2]);
  if (!book) {
    std::fprintf(stderr, "screval: cannot open book %s in %s\n", argv[2], argv[1]);
    return 1;
  }
  const std::string value = SCRevalForElement(book, nullptr, nullptr, node, argv[4]);
  std::string line;
  for (char c : value) {
    if (c == '\n') line += "\\n";
    else if (c == '\r') line += "\\r";
    else if (c == '\\') line += "\\\\";
    else line += c;
  }
  std::printf("%s\n", line.c_str());
  ETclose(book);
  return 0;
}
