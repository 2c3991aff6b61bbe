/*
** vdd.cpp
** Virtual-document descriptions.
*/
#include <cerrno>
#include <cstring>
#include <fstream>

#include "bookkit.h"
#include "bookkitP.h"

namespace bookkit {

namespace {
// An attribute of an SGML start tag: a value that is not a name token must
// be quoted there, so every value is.
std::string quoted(const std::string &name, const std::string &value) {
  char q = value.find('"') == std::string::npos ? '"' : '\'';
  return name + "=" + q + value + q;
}

}  // namespace

bool writeVirtual(const std::string &collection, const std::string &book,
                  const std::vector<SubBookRef> &subBooks, std::string *error) {
  std::string dir = collection + "/books/" + book;
  if (!detail::makeDirs(dir)) {
    if (error) *error = dir + ": " + std::strerror(errno);
    return false;
  }
  std::string path = dir + "/" + book + ".vdd";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "<!-- virtual document " << book << " -->\n<VDOC>\n";
  for (const SubBookRef &s : subBooks) {
    out << "<SUBDOC " << quoted("name", s.name);
    if (!s.database.empty()) out << ' ' << quoted("database", s.database);
    out << ">\n";
  }
  out << "</VDOC>\n";
  out.close();
  if (!out) {
    if (error) *error = path + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace bookkit
