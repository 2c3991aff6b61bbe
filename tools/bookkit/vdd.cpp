/*
** vdd.cpp
** Virtual-document descriptions.
*/
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

#include "bookkit.h"

namespace bookkit {

namespace {
// An attribute of an SGML start tag: a value that is not a name token must
// be quoted there, so every value is.
std::string quoted(const std::string &name, const std::string &value) {
  char q = value.find('"') == std::string::npos ? '"' : '\'';
  return name + "=" + q + value + q;
}

bool makeDirs(const std::string &path) {
  std::string partial;
  for (size_t i = 0; i <= path.size(); i++) {
    if (i == path.size() || path[i] == '/') {
      if (!partial.empty() && ::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
        return false;
    }
    if (i < path.size()) partial += path[i];
  }
  return true;
}
}  // namespace

bool writeVirtual(const std::string &collection, const std::string &book,
                  const std::vector<SubBookRef> &subBooks, std::string *error) {
  std::string dir = collection + "/books/" + book;
  if (!makeDirs(dir)) {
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
