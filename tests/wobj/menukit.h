/*
** menukit.h
** Menu description files in tests: installing a shipped file into a test's
** data directory, and the check that a window's file names every command
** of its command table exactly once. Every window that ships a menu file
** runs the check over it.
*/
#ifndef ORVEX_TESTS_MENUKIT_H
#define ORVEX_TESTS_MENUKIT_H

#include <map>
#include <string>
#include <vector>

#include "kit.h"
#include "menu.h"
#include "sgml.h"

namespace menukit {

// The shipped menu file <name>.rc of the application "orvex", locale C.
inline std::string shippedMenuFile(const std::string &name) {
  return kit::sourceDataDir() + "/config/C/orvex/" + name + ".rc";
}

// Copies the shipped file into the data directory at dataRoot.
inline void installMenuFile(const std::string &dataRoot, const std::string &name) {
  std::string dir = dataRoot + "/config/C/orvex";
  kit::makeDirs(dir);
  FILE *f = std::fopen((dir + "/" + name + ".rc").c_str(), "wb");
  if (!f) return;
  std::string text = kit::readFile(shippedMenuFile(name));
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// What is wrong with the menu file at path for a window with the command
// table ids: a command of the table that no record, or more than one
// record, names. Empty when the file serves the table.
inline std::vector<std::string> menuFileProblems(const std::string &path,
                                                 const MenuCommand *ids) {
  std::vector<std::string> problems;
  SgmlScript *script = SGMnew();
  if (!script || SGMread(script, path.c_str()) != 0) {
    SGMdestroy(script);
    return {"cannot read " + path};
  }
  std::map<std::string, int> seen;
  SGMrewind(script);
  intptr_t values[SGM_VALUES];
  int kind = 0;
  while (SGMnext(script, SGM_MENU | SGM_ITEM, &kind, values))
    if (const char *command = reinterpret_cast<const char *>(values[SGM_COMMAND]))
      ++seen[command];
  SGMdestroy(script);
  for (const MenuCommand *c = ids; c && c->name; ++c) {
    int n = seen.count(c->name) ? seen[c->name] : 0;
    if (n != 1)
      problems.push_back(std::string(c->name) + " named " + std::to_string(n) + " times");
  }
  return problems;
}

}  // namespace menukit

#endif
