/*
** os_launch_test.cpp
** The launcher: argument splitting and caps, exec failures reported to the
** caller, the child's process group and signals, and reaping by pid.
*/
#include "os.h"

#include <gtest/gtest.h>

#include "kit.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Record {
  long pid = 0, pgrp = 0;
  std::string sigpipe;
  std::vector<std::string> args;
};

// Every test launches the recording helper under the one-letter name "r"
// (a link on PATH), so that the 127-character line leaves room for the
// 62-argument cap to be reached.
class OsLaunch : public kit::SandboxTest {
 protected:
  void SetUp() override {
    kit::SandboxTest::SetUp();
    bin = tmp.mkdir("bin");
    ASSERT_EQ(symlink(ORVEX_TEST_HELPERS "/argvrec", (bin + "/r").c_str()), 0);
    const char *path = getenv("PATH");
    env.set("PATH", bin + ":" + (path ? path : "/usr/bin:/bin"));
    rec = tmp.file("rec");
    env.set("ORVEX_ARGVREC", rec);
  }

  // Waits for the helper's record and reads it.
  bool readRecord(Record &r) {
    for (int i = 0; i < 1000 && !kit::exists(rec); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(rec);
    if (!in) return false;
    std::string key;
    int argc = 0;
    in >> key >> r.pid >> key >> r.pgrp >> key >> r.sigpipe >> key >> argc;
    in.get();
    for (int i = 0; i < argc; ++i) {
      size_t len = 0;
      in >> len;
      in.get();
      std::string arg(len, 0);
      in.read(arg.data(), static_cast<std::streamsize>(len));
      in.get();
      r.args.push_back(arg);
    }
    std::remove(rec.c_str());
    return static_cast<bool>(in);
  }

  // Launches a line and returns the arguments the program received.
  std::vector<std::string> argsOf(const std::string &line) {
    int pid = OSlaunch(line.c_str());
    EXPECT_GT(pid, 0) << line;
    Record r;
    if (pid <= 0 || !readRecord(r)) return {"<no record>"};
    EXPECT_EQ(r.pid, pid);
    return r.args;
  }

  std::string bin, rec;
};

// 'Z' once pid has ended and awaits its wait; 0 when it is gone.
char stateOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t p = s.rfind(')');
  return p == std::string::npos || p + 2 >= s.size() ? 0 : s[p + 2];
}

bool becomesZombie(pid_t pid) {
  for (int i = 0; i < 1000; ++i) {
    if (stateOf(pid) == 'Z') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool reaped(pid_t pid) {
  int status;
  return waitpid(pid, &status, WNOHANG) == -1 && errno == ECHILD;
}

// Collects whatever children earlier tests of this program left running, so
// that a test can see whether it made any itself.
void drainChildren() {
  int status;
  while (waitpid(-1, &status, 0) > 0 || errno == EINTR) {
  }
}

struct SplitCase {
  const char *line;
  std::vector<std::string> args;
};

TEST_F(OsLaunch, ArgumentSplittingTable) {
  const std::vector<SplitCase> cases = {
      {"r one \"two  three\" four", {"r", "one", "two  three", "four"}},
      {"r \"no closing  quote", {"r", "no closing  quote"}},
      {"r x \"\" y", {"r", "x", "y"}},
      {"r \"a\"b", {"r", "a", "b"}},
      {"r a\"b c\"", {"r", "a\"b", "c\""}},
      {"  r\ta\t\tb \n", {"r", "a", "b"}},
      {"r", {"r"}},
      {"r $HOME ~ *", {"r", "$HOME", "~", "*"}},  // no shell, no expansion
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(argsOf(c.line), c.args);
  }
  OSreapLaunched();
}

TEST_F(OsLaunch, AtMost62ArgumentsAfterTheProgram) {
  std::string line = "r";
  std::vector<std::string> want = {"r"};
  for (int i = 0; i < 63; ++i) {
    std::string a(1, static_cast<char>('A' + i % 26));
    line += " " + a;
    if (i < 62) want.push_back(a);
  }
  ASSERT_EQ(line.size(), 127u);  // all within the line cap: only the count cuts
  EXPECT_EQ(argsOf(line), want);
}

TEST_F(OsLaunch, LineIsTakenTo127Characters) {
  std::string line = "r " + std::string(100, 'a') + " " + std::string(100, 'b');
  // 127 characters: "r", a blank, 100 a's, a blank, 24 b's.
  EXPECT_EQ(argsOf(line), (std::vector<std::string>{"r", std::string(100, 'a'), std::string(24, 'b')}));
  std::string quoted = "r \"" + std::string(200, 'q') + "\" after";
  EXPECT_EQ(argsOf(quoted), (std::vector<std::string>{"r", std::string(124, 'q')}));
}

TEST_F(OsLaunch, EmptyCommandLineStartsNothing) {
  drainChildren();
  for (const char *line : {"", "   \t ", static_cast<const char *>(nullptr)}) {
    EXPECT_EQ(OSlaunch(line), -1);
    EXPECT_TRUE(reaped(-1));  // no child was made
  }
}

std::string markerPath;
void markCleanup() {
  std::ofstream(markerPath, std::ios::app) << getpid() << "\n";
}

TEST_F(OsLaunch, ExecFailureIsMinusOneAndRunsNoCleanUps) {
  drainChildren();
  markerPath = tmp.file("cleanups-ran");
  OSatExit(markCleanup);
  errno = 0;
  EXPECT_EQ(OSlaunch("orvex-no-such-program arg"), -1);
  EXPECT_EQ(errno, ENOENT);
  std::string plain = tmp.write("work/plain", "not a program\n");
  ASSERT_EQ(chmod(plain.c_str(), 0644), 0);
  EXPECT_EQ(OSlaunch("./plain"), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_FALSE(kit::exists(markerPath)) << kit::readFile(markerPath);
  EXPECT_TRUE(reaped(-1));  // the failed children were collected
  OScleanup();
  EXPECT_EQ(kit::readFile(markerPath), std::to_string(getpid()) + "\n");
}

TEST_F(OsLaunch, ChildHasItsOwnProcessGroupAndDefaultSigpipe) {
  OSignorePipe();
  int pid = OSlaunch("r");
  ASSERT_GT(pid, 0);
  Record r;
  ASSERT_TRUE(readRecord(r));
  EXPECT_EQ(r.pgrp, pid);
  EXPECT_NE(r.pgrp, static_cast<long>(getpgrp()));
  EXPECT_EQ(r.sigpipe, "default");
  struct sigaction sa;
  sigaction(SIGPIPE, nullptr, &sa);
  EXPECT_EQ(sa.sa_handler, SIG_IGN);  // the parent's stays ignored
  ASSERT_TRUE(becomesZombie(pid));
  OSreapLaunched();
  EXPECT_TRUE(reaped(pid));
}

TEST_F(OsLaunch, ReapsOnlyItsOwnChildrenByPid) {
  // Another child of this process, such as a print pipe's command.
  pid_t other = fork();
  if (other == 0) _exit(7);
  ASSERT_GT(other, 0);
  int first = OSlaunch("r");
  ASSERT_GT(first, 0);
  Record r;
  ASSERT_TRUE(readRecord(r));
  ASSERT_TRUE(becomesZombie(first));
  ASSERT_TRUE(becomesZombie(other));
  // The next launch collects the first on its way.
  int second = OSlaunch("r");
  ASSERT_GT(second, 0);
  EXPECT_TRUE(reaped(first));
  ASSERT_TRUE(readRecord(r));
  ASSERT_TRUE(becomesZombie(second));
  OSreapLaunched();
  EXPECT_TRUE(reaped(second));
  EXPECT_EQ(stateOf(second), 0);
  // The other child's status is still there for its owner.
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST_F(OsLaunch, RunningChildIsNotWaitedFor) {
  env.set("ORVEX_ARGVREC_STAY_MS", "300");
  int pid = OSlaunch("r");
  ASSERT_GT(pid, 0);
  Record r;
  ASSERT_TRUE(readRecord(r));
  OSreapLaunched();  // returns at once: the child still runs
  EXPECT_NE(stateOf(pid), 0);
  ASSERT_TRUE(becomesZombie(pid));
  OSreapLaunched();
  EXPECT_TRUE(reaped(pid));
}

}  // namespace
