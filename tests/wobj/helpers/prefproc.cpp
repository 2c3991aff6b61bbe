/*
** prefproc.cpp
** A second running instance for the preference tests: makes the
** application shell on $DISPLAY and $HOME and answers commands read from
** standard input, one a line:
**   get KEY        -> the value, or "(null)"
**   set KEY VALUE  -> "ok"
**   save           -> the result of the save
**   quit           -> ends (the shell's destructor saves)
*/
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "err.h"
#include "pg.h"

int main(int argc, char **argv) {
  ERRsetStream(nullptr, nullptr);
  Pg *pg = new Pg("orvex", "Orvex", nullptr, &argc, argv, false);
  std::cout << "ready" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.rfind("get ", 0) == 0) {
      char buf[256];
      const char *v = pg->getResource(line.substr(4).c_str(), buf, sizeof buf);
      std::cout << (v ? v : "(null)") << std::endl;
    } else if (line.rfind("set ", 0) == 0) {
      std::string rest = line.substr(4);
      size_t blank = rest.find(' ');
      pg->setResource(rest.substr(0, blank).c_str(),
                      blank == std::string::npos ? "" : rest.substr(blank + 1).c_str());
      std::cout << "ok" << std::endl;
    } else if (line == "save") {
      std::cout << pg->saveResources() << std::endl;
    } else if (line == "quit") {
      break;
    }
  }
  delete pg;
  return 0;
}
