/*
** catalogmap.h
** A public-identifier map "map.txt" made from the SGML catalogs of the
** system, for the tests that read the DTDs Debian ships.
*/
#ifndef ORVEX_CATALOGMAP_H
#define ORVEX_CATALOGMAP_H

#include <unistd.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kit.h"

namespace catalogmap {

// The catalogs of the system give the map: every public identifier they
// name, with a short file name linked to the file (map entries hold file
// names of at most 63 characters).
// Map lines match over the length of the identifier looked up, so an
// identifier that begins another one ("...//EN" and "...//EN//XML") must
// come first: the lines are sorted.
inline std::string mapFromCatalogs(const std::string &dir) {
  std::map<std::string, std::string> lines;
  std::set<std::string> seenIds, seenCatalogs;
  int links = 0;
  std::vector<std::string> pending = {"/etc/sgml/catalog"};
  while (!pending.empty()) {
    std::string cat = pending.back();
    pending.pop_back();
    if (!seenCatalogs.insert(cat).second) continue;
    std::string text = kit::readFile(cat);
    // Comments between "--" pairs go first.
    text = std::regex_replace(text, std::regex("--[^]*?--"), " ");
    std::string base = cat.substr(0, cat.rfind('/'));
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string w;
    while (in >> std::ws && !in.eof()) {
      if (in.peek() == '"' || in.peek() == '\'') {
        char q = static_cast<char>(in.get());
        std::getline(in, w, q);
      } else {
        in >> w;
      }
      words.push_back(w);
    }
    auto resolve = [&](const std::string &f) { return f[0] == '/' ? f : base + "/" + f; };
    for (size_t i = 0; i + 1 < words.size(); i++) {
      if (words[i] == "CATALOG") {
        pending.push_back(resolve(words[i + 1]));
      } else if (words[i] == "PUBLIC" && i + 2 < words.size()) {
        const std::string &id = words[i + 1];
        std::string file = resolve(words[i + 2]);
        if (!seenIds.insert(id).second || !kit::exists(file)) continue;
        std::string link = "p" + std::to_string(++links);
        if (symlink(file.c_str(), (dir + "/" + link).c_str()) != 0) continue;
        lines[id] = link;
      }
    }
  }
  std::string map;
  for (const auto &[id, link] : lines) map += id + "  " + link + "\n";
  return map;
}

}  // namespace catalogmap

#endif
