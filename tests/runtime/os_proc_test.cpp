/*
** os_proc_test.cpp
** Operating-system layer: start-up, locale and code sets, exit clean-ups,
** the user name and the time and number utilities.
*/
#include "os.h"

#include <gtest/gtest.h>

#include "kit.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <pwd.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs fn in a forked copy of this process and returns its exit status, so
// that process-wide state computed once (the code set, OSinit) starts fresh.
int inChild(const std::function<int()> &fn) {
  // Flushes before the fork, so the child does not inherit buffered output that it could write a
  // second time.
  std::fflush(nullptr);
  pid_t pid = fork();
  // _exit() leaves the child at once, without the exit handlers or the remaining tests of this
  // copied process.
  if (pid == 0) _exit(fn());
  int status = 0;
  // -1 covers a failed fork, a failed wait and a child ended by a signal. It cannot be mistaken
  // for a result, as an exit status lies between 0 and 255.
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  // Just the low eight bits of fn's result come back, so callers keep their codes within 0 to 255.
  return WEXITSTATUS(status);
}

//----- clean-ups

std::vector<int> ran;
template <int I> void record() { ran.push_back(I); }

// The fold over the comma operator runs left to right, so record<0> is registered first. The test
// of the running order depends on that.
template <int... I> void registerAll(std::integer_sequence<int, I...>) { (OSatExit(&record<I>), ...); }

TEST(OsCleanup, TwentyRunInOrderTheTwentyFirstIsIgnoredAndASecondRunDoesNothing) {
  ran.clear();
  // Registers 0 to 20, one more than is kept. The expected list ends at 19, so it is the newcomer
  // that is dropped and not an older entry.
  registerAll(std::make_integer_sequence<int, 21>{});
  OScleanup();
  std::vector<int> want;
  for (int i = 0; i < 20; ++i) want.push_back(i);
  EXPECT_EQ(ran, want);
  // The size stays at 20 because the first run emptied the list.
  OScleanup();
  EXPECT_EQ(ran.size(), 20u);
  // Emptied: room for new registrations again, and a null entry is skipped.
  OSatExit(nullptr);
  OSatExit(&record<99>);
  OScleanup();
  EXPECT_EQ(ran.back(), 99);
}

void sayBye() { std::fputs("clean-up ran\n", stderr); }
// Calls OSexit() from inside a clean-up. Registered ahead of sayBye, it ends the process with 9
// before sayBye's turn, which is why that case expects empty error output.
void exitAgain() { OSexit(9); }

TEST(OsCleanupDeathTest, ExitRunsTheCleanUpsThenExitsWithTheStatus) {
  // The statement runs in a separate process, so neither the exit nor the registration touches the
  // tests that follow.
  EXPECT_EXIT(
      {
        OSatExit(sayBye);
        OSexit(3);
      },
      ::testing::ExitedWithCode(3), "clean-up ran");
  // A clean-up that exits again does not run the list a second time.
  EXPECT_EXIT(
      {
        OSatExit(exitAgain);
        OSatExit(sayBye);
        OSexit(3);
      },
      ::testing::ExitedWithCode(9), "^$");
}

TEST(OsCleanupDeathTest, DumpCoreWritesItsNoticeAndAborts) {
  EXPECT_DEATH(OSdumpCore(), "CORE DUMP: Intentially dumping core\\.\\.\\.");
}

//----- locale and code sets

struct CodeSetCase {
  const char *lang;  // null: unset
  int codeSet;
};

// The rows fix how exact the match is: "ja_JP" and a bare "ja_" give 10, but "ja" gives 1; "euc"
// gives 10, but "eucJP" gives 1.
TEST(OsLocale, CodeSetByLangTable) {
  const CodeSetCase cases[] = {
      {nullptr, 1},   {"", 1},         {"C", 1},        {"ja_sjis", 8},  {"ja_euc", 10},
      {"ja_JP", 10},  {"ja_", 10},     {"euc", 10},     {"japanese", 10}, {"jap", 10},
      {"unicode", 13}, {"en_US", 1},   {"eucJP", 1},    {"ja", 1},       {"C.UTF-8", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.lang ? c.lang : "(unset)");
    // Each row needs its own process, because the code set is worked out once and the first row's
    // answer would otherwise serve for all.
    int got = inChild([&] {
      if (c.lang) setenv("LANG", c.lang, 1);
      else unsetenv("LANG");
      return OSlocaleCodeSet();
    });
    EXPECT_EQ(got, c.codeSet);
  }
}

TEST(OsLocale, CodeSetIsComputedOnceAndWidthsFollowIt) {
  // LANG changes after the first call, and the result must still be 8. The value 100 is no code
  // set, so it marks a second call that gave a different answer.
  int got = inChild([] {
    setenv("LANG", "ja_sjis", 1);
    int first = OSlocaleCodeSet();
    setenv("LANG", "C", 1);
    if (OSlocaleCodeSet() != first) return 100;
    // A negative width stands for the locale's.
    return OScodeSetForWidth(-1);
  });
  EXPECT_EQ(got, 8);
  // Codes 8 to 13 are two bytes wide; the loop also takes in the neighbours 7 and 14 to pin both
  // ends of the range.
  for (int cs = 0; cs <= 14; ++cs) EXPECT_EQ(OScodeSetWidth(cs), cs >= 8 && cs <= 13 ? 2 : 1) << cs;
  EXPECT_EQ(OScodeSetForWidth(2), 8);
  EXPECT_EQ(OScodeSetForWidth(1), 1);
  EXPECT_EQ(OScodeSetForWidth(0), 1);
  EXPECT_EQ(inChild([] {
              unsetenv("LANG");
              return OScodeSetForWidth(-1);
            }),
            1);
}

// Three settings give three fresh answers in one process, so the locale name, unlike the code set,
// is not remembered. An empty LANG counts as unset.
TEST(OsLocale, GetLocaleIsLangOrC) {
  kit::EnvGuard env;
  env.unset("LANG");
  EXPECT_STREQ(OSgetLocale(), "C");
  env.set("LANG", "");
  EXPECT_STREQ(OSgetLocale(), "C");
  env.set("LANG", "ja_euc");
  EXPECT_STREQ(OSgetLocale(), "ja_euc");
}

//----- start-up

TEST(OsInit, FirstCallOnlyKeepsNumbersInCAndIgnoresSigpipe) {
  // In a fresh copy of the process: OSinit acts once per process.
  int failed = inChild([] {
    // Both variables take precedence over LANG in setlocale(), so they are removed to let LANG
    // decide.
    unsetenv("LC_ALL");
    unsetenv("LC_NUMERIC");
    setenv("LANG", "C.UTF-8", 1);
    // Starts from the default action, so that an ignored signal found later is OSinit()'s doing.
    std::signal(SIGPIPE, SIG_DFL);
    if (*OSdataDir()) return 1;
    if (OSinit("/data/dir") != 0 || std::strcmp(OSdataDir(), "/data/dir") != 0) return 2;
    struct sigaction sa;
    sigaction(SIGPIPE, nullptr, &sa);
    if (sa.sa_handler != SIG_IGN) return 3;
    if (std::strcmp(std::setlocale(LC_NUMERIC, nullptr), "C") != 0) return 4;
    // A second call reports success but keeps the first directory.
    if (OSinit("/other") != 0 || std::strcmp(OSdataDir(), "/data/dir") != 0) return 5;
    // Only with the locale installed does the rest say anything.
    if (std::strcmp(std::setlocale(LC_CTYPE, nullptr), "C.UTF-8") != 0) return 99;
    char num[32];
    std::snprintf(num, sizeof num, "%g", 1.5);
    if (std::strcmp(num, "1.5") != 0 || std::atof("2.25") != 2.25) return 6;
    return 0;
  });
  // The child checks the locale after steps 1 to 5, so a failure in those is still reported where
  // the locale is not installed.
  if (failed == 99) GTEST_SKIP() << "locale C.UTF-8 not installed";
  EXPECT_EQ(failed, 0) << "1 data dir set early, 2 not kept, 3 SIGPIPE, 4 LC_NUMERIC, "
                          "5 second call changed it, 6 numbers";
}

// Each length gets a fresh process because OSinit() acts once. At 128 characters the call fails
// and the directory stays empty, not cut short; a null directory is accepted and leaves it empty
// too.
TEST(OsInit, DataDirectoryOfAtMost127CharactersIsKeptLongerIsRefused) {
  std::string fits(127, 'd');
  EXPECT_EQ(inChild([&] { return OSinit(fits.c_str()) == 0 && fits == OSdataDir() ? 0 : 1; }), 0);
  std::string tooLong(128, 'd');
  EXPECT_EQ(inChild([&] { return OSinit(tooLong.c_str()) == -1 && !*OSdataDir() ? 0 : 1; }), 0);
  EXPECT_EQ(inChild([] { return OSinit(nullptr) == 0 && !*OSdataDir() ? 0 : 1; }), 0);
}

TEST(OsEnv, SetenvAddsAnEntryOthersSee) {
  kit::EnvGuard env;
  env.unset("ORVEX_OS_T");
  EXPECT_EQ(OSsetenv("ORVEX_OS_T", "a=b c"), 0);
  EXPECT_STREQ(OSgetenv("ORVEX_OS_T"), "a=b c");
  EXPECT_STREQ(std::getenv("ORVEX_OS_T"), "a=b c");
  EXPECT_EQ(OSsetenv(nullptr, "x"), -1);
  // A name may not contain "=", which separates name from value in an environment entry; a value
  // may, as "a=b c" shows.
  EXPECT_EQ(OSsetenv("A=B", "x"), -1);
  EXPECT_EQ(OSgetenv(nullptr), nullptr);
}

TEST(OsUser, UserNameIsLoginOrPasswordEntryCutTo15) {
  const char *name = OSgetUserName();
  ASSERT_NE(name, nullptr);
  EXPECT_LE(std::strlen(name), 15u);
  const char *login = getlogin();
  struct passwd *pw = getpwuid(getuid());
  // The login name comes first, then the password entry, then an empty name. substr() returns a
  // shorter name whole, so the cut to 15 needs no test of the length.
  std::string want = login && *login ? login : pw ? pw->pw_name : "";
  EXPECT_EQ(std::string(name), want.substr(0, 15));
}

//----- time, numbers and utilities

TEST(OsTime, CtimeHasNoNewlineAndFixedTexts) {
  const char *t = OSctime(0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::strchr(t, '\n'), nullptr);
  // ctime() text such as "Thu Jan  1 00:00:00 1970" has 24 characters once the newline is gone.
  EXPECT_EQ(std::strlen(t), 24u);
  EXPECT_STREQ(OSbuildDate(), "Apr 21 1994");
  EXPECT_STREQ(OSplatform(), "unix");
  EXPECT_EQ(OSissueNumber(0), 476);
  // The argument is taken off the issue number: 476 - 6 = 470.
  EXPECT_EQ(OSissueNumber(6), 470);
  EXPECT_EQ(OSlargeSize(), 25165824);
  EXPECT_EQ(OSsmallSize(), 12582912);
  EXPECT_EQ(OSfloor(-1.5), -2.0);
  EXPECT_EQ(OSceil(-1.5), -1.0);
  EXPECT_DOUBLE_EQ(OSlog(1.0), 0.0);
  // The result is the command's own exit status, not the raw wait status, in which 7 would appear
  // as 7 * 256 = 1792.
  EXPECT_EQ(OSsystem("exit 7"), 7);
}

TEST(OsTime, SleepWaitsAtLeastTheMilliseconds) {
  clock_t start = std::clock();
  OSsleep(0, 30);
  EXPECT_GE(std::clock() - start, 30 * (CLOCKS_PER_SEC / 1000));
}

}  // namespace
