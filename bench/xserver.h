/*
** xserver.h
** A private Xvfb for the benchmarks that need an X server: 24-bit, the
** standard core-font path without scaling, DISPLAY set; it ends with the
** process. The application shell is made on it with a context of its own.
*/
#ifndef ORVEX_BENCH_XSERVER_H
#define ORVEX_BENCH_XSERVER_H

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "os.h"
#include "pg.h"

namespace benchx {

inline pid_t &serverPid() {
  static pid_t pid = -1;
  return pid;
}

inline void stopServer() {
  if (serverPid() > 0) {
    kill(serverPid(), SIGTERM);
    waitpid(serverPid(), nullptr, 0);
    serverPid() = -1;
  }
}

// Starts the server once; false when it does not come up.
inline bool startServer() {
  if (serverPid() > 0) return true;
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen",
           "0", "1280x1024x24", "-fp",
           "built-ins,/usr/share/fonts/X11/75dpi/:unscaled,/usr/share/fonts/X11/100dpi/:unscaled",
           static_cast<char *>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) return false;
  serverPid() = pid;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  std::atexit(stopServer);
  return true;
}

// The application shell on the private server, made once.
inline Pg *app() {
  static std::unique_ptr<Pg> pg = [] {
    if (!startServer()) {
      std::fprintf(stderr, "cannot start Xvfb\n");
      std::abort();
    }
    OSinit(ORVEX_DATA_DIR);
    static char name[] = "orvex";
    static char *argv[] = {name, nullptr};
    int argc = 1;
    auto p = std::make_unique<Pg>("orvex", "Orvex", nullptr, &argc, argv, false);
    p->setDataRoot(ORVEX_DATA_DIR);
    return p;
  }();
  return pg.get();
}

}  // namespace benchx

#endif
