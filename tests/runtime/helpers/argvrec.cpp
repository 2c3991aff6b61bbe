/*
** argvrec.cpp
** Test helper: records how it was started (pid, process group, SIGPIPE
** disposition and every argument) into the file named by $ORVEX_ARGVREC.
**
** The record is written to "<file>.tmp" and renamed, so a reader that sees
** the file sees all of it. Format, one item a line:
**   pid <n>
**   pgrp <n>
**   sigpipe default|ignored|other
**   argc <n>
**   <length> <argument>      (one line per argument, argument 0 first)
*/
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char **argv) {
  const char *out = std::getenv("ORVEX_ARGVREC");
  if (!out || !*out) return 2;
  std::string tmp = std::string(out) + ".tmp";
  FILE *f = std::fopen(tmp.c_str(), "w");
  if (!f) return 3;
  struct sigaction sa;
  sigaction(SIGPIPE, nullptr, &sa);
  const char *pipe = sa.sa_handler == SIG_DFL ? "default" : sa.sa_handler == SIG_IGN ? "ignored" : "other";
  std::fprintf(f, "pid %ld\npgrp %ld\nsigpipe %s\nargc %d\n", static_cast<long>(getpid()),
               static_cast<long>(getpgrp()), pipe, argc);
  for (int i = 0; i < argc; ++i) std::fprintf(f, "%zu %s\n", std::strlen(argv[i]), argv[i]);
  if (std::fclose(f) != 0) return 4;
  if (std::rename(tmp.c_str(), out) != 0) return 5;
  // A short stay lets the launcher's tests see the child before it ends.
  const char *stay = std::getenv("ORVEX_ARGVREC_STAY_MS");
  if (stay) usleep(static_cast<useconds_t>(std::atoi(stay)) * 1000);
  return 0;
}
