/*
** pg_res_test.cpp
** Preferences: the file "$HOME/.Xzop" read and written through the resource
** manager, the application defaults behind it, the periodic and final
** saves, and two running instances that must not lose each other's
** settings.
*/
#include "wobjkit.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using wobjkit::PgTest;

class PgPrefs : public PgTest {
 protected:
  std::string prefs() const { return home + "/.Xzop"; }
  void writePrefs(const std::string &content) { tmp.write("home/.Xzop", content); }
  std::string get(const char *key, int size = 256) {
    std::vector<char> buf(static_cast<size_t>(size), '#');
    const char *v = pg->getResource(key, buf.data(), size);
    return v ? v : "(null)";
  }
};

TEST_F(PgPrefs, ValuesAreCutToTheBuffer) {
  writePrefs("orvex.opt_spooler: lpr -Plaser\n");
  makePg();
  struct Case {
    const char *key;
    int size;
    const char *want;
  } cases[] = {
      {"opt_spooler", 64, "lpr -Plaser"},
      {"opt_spooler", 12, "lpr -Plaser"},  // exactly fits with its zero
      {"opt_spooler", 11, "lpr -Plase"},
      {"opt_spooler", 1, ""},
      {"selectColor", 64, "LightSteelBlue"},  // from the application defaults
      {"selectColor", 6, "Light"},
  };
  for (const Case &c : cases) {
    std::vector<char> buf(static_cast<size_t>(c.size) + 4, '#');
    ASSERT_EQ(pg->getResource(c.key, buf.data(), c.size), buf.data()) << c.key << " " << c.size;
    EXPECT_STREQ(buf.data(), c.want) << c.key << " " << c.size;
    EXPECT_EQ(buf[static_cast<size_t>(c.size)], '#') << "written past the buffer";
  }
  char buf[8];
  EXPECT_EQ(pg->getResource(nullptr, buf, sizeof buf), nullptr);
  EXPECT_EQ(pg->getResource("no_such_key", buf, sizeof buf), nullptr);
}

TEST_F(PgPrefs, IntegersAndTruthValues) {
  writePrefs(
      "orvex.a: TRUE\norvex.b: tRuE\norvex.c: FALSE\norvex.d: False\norvex.e: 7\n"
      "orvex.f: yes\norvex.g: -12abc\n");
  makePg();
  struct Case {
    const char *key;
    int want;
  } cases[] = {{"a", 1}, {"b", 1}, {"c", 0}, {"d", 0}, {"e", 7}, {"f", 0}, {"g", -12}, {"missing", 0}};
  for (const Case &c : cases) {
    int out = 99;
    EXPECT_EQ(pg->getResourceInt(c.key, &out), c.want) << c.key;
    EXPECT_EQ(out, c.want) << c.key;
  }
  EXPECT_EQ(pg->getResourceInt("e", nullptr), 7);
}

TEST_F(PgPrefs, LookUpsUseTheInstanceNameAsNameAndClass) {
  // Loose bindings match; an entry under the class name never does, and
  // the application defaults answer instead.
  writePrefs("*selectColor: red\nOrvex.opt_spooler: fromclass\n");
  makePg();
  EXPECT_EQ(get("selectColor"), "red");
  EXPECT_EQ(get("opt_spooler"), "lpr");
}

TEST_F(PgPrefs, ApplicationResourceClassIsTheCapitalisedKey) {
  // Only the class spelling matches this entry of the defaults.
  tmp.write("x/defaults/C/Orvex", "Orvex*Opt_feedback: 3\n");
  makePg();
  EXPECT_EQ(pg->getResourceInt("opt_feedback", nullptr), 3);
}

TEST_F(PgPrefs, MissingFileIsReadOnceItAppears) {
  makePg();
  EXPECT_EQ(get("opt_spooler"), "lpr");
  writePrefs("orvex.opt_spooler: later\n");
  EXPECT_EQ(get("opt_spooler"), "later");
}

TEST_F(PgPrefs, SettingsSurviveTheInstance) {
  makePg();
  const std::string tricky[] = {"plain",        "  two leading blanks", "back\\slash",
                                "line\nbreak",  "tab\there",            "ends in \\",
                                "cr\rhere",     "\xe9t\xe9",            "\\n as written",
                                "trailing\n",   "\tleading tab",         std::string(63, 's')};
  const char *keys[] = {"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9", "k10", "opt_spooler"};
  for (int i = 0; i < 12; ++i) pg->setResource(keys[i], tricky[i].c_str());
  pg->setResourceInt("opt_orientation", -3);
  pg.reset();  // the destructor saves
  makePg();
  for (int i = 0; i < 12; ++i) EXPECT_EQ(get(keys[i]), tricky[i]) << keys[i];
  EXPECT_EQ(pg->getResourceInt("opt_orientation", nullptr), -3);
}

TEST_F(PgPrefs, EveryFifthSetSavesWithTheOldFileKept) {
  const std::string before = "orvex.a:\tfirst\n";
  writePrefs(before);
  makePg();
  pg->setResource("b", "1");
  pg->setResource(nullptr, "2");  // counts, sets nothing
  pg->setResource("c", nullptr);
  pg->setResource("d", "4");
  EXPECT_EQ(kit::readFile(prefs()), before);
  EXPECT_FALSE(kit::exists(prefs() + ".old"));
  pg->setResource("e", "5");
  EXPECT_EQ(kit::readFile(prefs() + ".old"), before);
  std::string now = kit::readFile(prefs());
  for (const char *line : {"orvex.a:\tfirst\n", "orvex.b:\t1\n", "orvex.d:\t4\n", "orvex.e:\t5\n"})
    EXPECT_NE(now.find(line), std::string::npos) << line << " in\n" << now;
  EXPECT_EQ(now.find("orvex.c"), std::string::npos);
}

TEST_F(PgPrefs, SetBeforeAnyLookUpKeepsTheFile) {
  writePrefs("orvex.opt_spooler: fromfile\n");
  makePg();
  pg->setResource("opt_feedback", "2");
  EXPECT_EQ(get("opt_spooler"), "fromfile");
  EXPECT_EQ(get("opt_feedback"), "2");
}

TEST_F(PgPrefs, NothingSetNothingWritten) {
  writePrefs("orvex.a: 1\n");
  makePg();
  EXPECT_EQ(get("a"), "1");
  EXPECT_EQ(pg->saveResources(), 1);
  pg.reset();
  EXPECT_EQ(kit::readFile(prefs()), "orvex.a: 1\n");
  EXPECT_FALSE(kit::exists(prefs() + ".old"));
}

TEST_F(PgPrefs, FailedSaveAnswersFailureAndKeepsTheFile) {
  writePrefs("orvex.a: 1\n");
  makePg();
  pg->setResource("b", "2");
  // A file size limit makes every write of the new file fail.
  struct rlimit saved, small = {8, 8};
  getrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_IGN);
  small.rlim_max = saved.rlim_max;
  setrlimit(RLIMIT_FSIZE, &small);
  int result = pg->saveResources();
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(kit::readFile(prefs()), "orvex.a: 1\n");
  // The setting is still pending and goes out with the next save.
  EXPECT_EQ(pg->saveResources(), 1);
  EXPECT_NE(kit::readFile(prefs()).find("orvex.b:\t2"), std::string::npos);
}

TEST_F(PgPrefs, FileThatCannotBeReplacedAnswersFailure) {
  kit::makeDirs(prefs());  // a directory where the file should be
  makePg();
  pg->setResource("b", "2");
  EXPECT_EQ(pg->saveResources(), 0);
  EXPECT_EQ(kit::readFile(prefs()), "");
}

TEST_F(PgPrefs, WithoutHomeThePreferencesAreAbsent) {
  env.unset("HOME");
  makePg();
  EXPECT_EQ(get("opt_spooler"), "lpr");
  pg->setResource("opt_spooler", "here");
  EXPECT_EQ(get("opt_spooler"), "here");
  EXPECT_EQ(pg->saveResources(), 0);
}

//----- two instances

// A second running instance (tests/wobj/helpers/prefproc) on pipes.
class Instance {
 public:
  Instance() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      // The X libraries' own allocations are no concern of this helper.
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      execl(ORVEX_TEST_HELPERS "/prefproc", "prefproc", static_cast<char *>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
    ready_ = line() == "ready";
  }
  ~Instance() {
    if (to_) {
      std::fputs("quit\n", to_);
      std::fclose(to_);
    }
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    if (from_) std::fclose(from_);
  }
  bool ready() const { return ready_; }
  std::string ask(const std::string &command) {
    std::fprintf(to_, "%s\n", command.c_str());
    std::fflush(to_);
    return line();
  }

 private:
  std::string line() {
    char buf[512];
    if (!from_ || !std::fgets(buf, sizeof buf, from_)) return "(gone)";
    std::string s = buf;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  pid_t pid_ = -1;
  FILE *to_ = nullptr;
  FILE *from_ = nullptr;
  bool ready_ = false;
};

TEST_F(PgPrefs, TwoInstancesKeepEachOthersSettings) {
  writePrefs("orvex.opt_spooler: old\norvex.opt_accent: 0\n");
  makePg();
  Instance other;
  ASSERT_TRUE(other.ready());
  // Both have read the file.
  EXPECT_EQ(get("opt_spooler"), "old");
  EXPECT_EQ(other.ask("get opt_spooler"), "old");

  // The other instance saves a newer spooler; this one then saves a
  // setting of its own and must not put the stale spooler back.
  EXPECT_EQ(other.ask("set opt_spooler new"), "ok");
  EXPECT_EQ(other.ask("save"), "1");
  pg->setResource("opt_accent", "2");
  EXPECT_EQ(pg->saveResources(), 1);
  EXPECT_EQ(get("opt_spooler"), "new");

  // And the other way round, with the final saves of both at their ends.
  EXPECT_EQ(other.ask("set opt_noaccent 5"), "ok");
  pg->setResource("opt_feedback", "9");
  pg.reset();
  EXPECT_EQ(other.ask("quit"), "(gone)");

  makePg();
  EXPECT_EQ(get("opt_spooler"), "new");
  EXPECT_EQ(get("opt_accent"), "2");
  EXPECT_EQ(get("opt_feedback"), "9");
  EXPECT_EQ(get("opt_noaccent"), "5");
}

TEST_F(PgPrefs, LaterSettingOfTheSameKeyWins) {
  makePg();
  Instance other;
  ASSERT_TRUE(other.ready());
  pg->setResource("opt_spooler", "mine");
  EXPECT_EQ(pg->saveResources(), 1);
  EXPECT_EQ(other.ask("set opt_spooler theirs"), "ok");
  EXPECT_EQ(other.ask("save"), "1");
  // This instance saves something else: its own older spooler stays out.
  pg->setResource("opt_accent", "1");
  EXPECT_EQ(pg->saveResources(), 1);
  EXPECT_EQ(get("opt_spooler"), "theirs");
}

}  // namespace
