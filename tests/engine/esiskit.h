/*
** esiskit.h
** What the tests that read ESIS output of the reference parser share:
** running a command, the ESIS escapes and white space collapsed.
*/
#ifndef ORVEX_ESISKIT_H
#define ORVEX_ESISKIT_H

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace esiskit {

// Runs a shell command: its standard output, and the exit status in *status.
inline std::string run(const std::string &command, int *status = nullptr) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[8192];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

inline std::string quote(const std::string &s) { return "'" + s + "'"; }

// The ESIS escapes: \n, \\, \nnn octal, \#n; and "\|" (the SDATA marker)
// made sdataMarker.
inline std::string unescape(const std::string &s, char sdataMarker) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char d = s[++i];
    if (d == 'n') {
      out += '\n';
    } else if (d == '|') {
      out += sdataMarker;
    } else if (d == '#') {
      size_t semi = s.find(';', i);
      if (semi == std::string::npos) break;
      out += static_cast<char>(std::stoi(s.substr(i + 1, semi - i - 1)));
      i = semi;
    } else if (d >= '0' && d <= '7') {
      int v = 0, k = 0;
      while (k < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7') v = v * 8 + (s[i++] - '0'), k++;
      i--;
      out += static_cast<char>(v);
    } else {
      out += d;
    }
  }
  return out;
}

// Runs of white space made one blank, none at the edges.
inline std::string collapse(const std::string &s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

}  // namespace esiskit

#endif
