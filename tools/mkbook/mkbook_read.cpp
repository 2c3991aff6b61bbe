/*
** mkbook_read.cpp
** A compiled book read back into the book writer's tree, for the
** collection index: every node becomes one writer node of the same kind,
** tag, attribute string and data, so that writing the tree again gives the
** book's own numbers of nodes and words.
*/
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "et.h"
#include "mkbook.h"

namespace mkbook {

bool readCompiled(const std::string &collection, const std::string &name, bookkit::Book &book,
                  std::string *error) {
  BookHandle *h = ETopen(collection.c_str(), name.c_str());
  if (!h) {
    *error = "book " + name + " cannot be opened in " + collection;
    return false;
  }
  // Inline objects are read from the data file whole.
  std::string dat;
  {
    std::ifstream in(collection + "/books/" + name + "/zop/" + name + ".dat", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    dat = s.str();
  }
  std::unordered_map<eid, int> made;  // node -> writer node
  long n = ETsubtreeSize(h, 1);
  bool ok = true;
  char value[1024];
  for (eid e = 1; e <= static_cast<eid>(n) && ok; e++) {
    eid p = ETparent(h, e);
    int parent = -1;
    if (e != 1) {
      auto it = made.find(p);
      if (it == made.end()) {
        ok = false;
        break;
      }
      parent = it->second;
    }
    int type = ETtype(h, e);
    std::string tag = ETtag(h, e);
    int id = -1;
    if (type == ET_ELEMENT) {
      const char *attrs = ETattrs(h, e);
      id = book.element(parent, tag, attrs ? attrs : "");
    } else if (type == ET_TEXT) {
      const char *t = ETtext(h, e);
      id = book.text(parent, t ? t : "");
    } else if (type == ET_SDATA) {
      id = book.sdata(parent, ETgetAttr(h, e, "name", value, sizeof value, nullptr) ? value : "");
    } else if (type == ET_ENTITY) {
      const char *attrs = ETattrs(h, e);
      id = book.entity(parent, tag, attrs ? attrs : "");
    } else {
      long offset = 0, length = 0;
      ETdataLocation(h, e, &offset, &length);
      std::string data = offset >= 0 && length > 0 && static_cast<size_t>(offset + length) <= dat.size()
                             ? dat.substr(static_cast<size_t>(offset), static_cast<size_t>(length))
                             : std::string();
      id = book.leaf(parent, tag, data);
    }
    if (id < 0) ok = false;
    made[e] = id;
  }
  ETclose(h);
  if (!ok) *error = "book " + name + " of " + collection + " cannot be read back";
  return ok;
}

}  // namespace mkbook
