/*
** kit.h
** Shared fixtures of the unit tests: temporary directories, an environment
** sandbox and a builder for small data directories.
*/
#ifndef ORVEX_KIT_H
#define ORVEX_KIT_H

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// The repository's shipped data directory and source tree.
std::string sourceDataDir();
std::string sourceDir();
std::string binaryDir();

// A fresh directory under $TMPDIR, removed with everything below it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  // path() + "/" + rel
  std::string file(const std::string &rel) const;
  // Writes content to rel (parents created); returns the full path.
  std::string write(const std::string &rel, const std::string &content) const;
  // Creates the directory rel and its parents; returns the full path.
  std::string mkdir(const std::string &rel) const;

 private:
  std::string path_;
};

// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::string &path);
bool exists(const std::string &path);
// Names in a directory (without "." and ".."), sorted.
std::vector<std::string> listDir(const std::string &path);
void makeDirs(const std::string &path);

// Sets and restores environment variables and the working directory.
class EnvGuard {
 public:
  EnvGuard() = default;
  ~EnvGuard();
  EnvGuard(const EnvGuard &) = delete;
  EnvGuard &operator=(const EnvGuard &) = delete;
  void set(const std::string &name, const std::string &value);
  void unset(const std::string &name);
  void chdir(const std::string &dir);

 private:
  void remember(const std::string &name);
  std::map<std::string, std::optional<std::string>> saved_;
  std::optional<std::string> cwd_;
};

// Base fixture: every test runs in a temporary directory with HOME and the
// working directory inside it, LANG=C and ZOPRC unset.
class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override;
  TempDir tmp;
  EnvGuard env;
  std::string home;  // $HOME
  std::string work;  // the working directory
};

// Builds a small data directory: the version file, message files and the
// directories of the path templates, under a locale ("C" by default).
class DataDirBuilder {
 public:
  explicit DataDirBuilder(std::string root, std::string locale = "C");
  const std::string &root() const { return root_; }
  // config/<locale>/<rel>
  std::string configFile(const std::string &rel) const;
  DataDirBuilder &versionFile();
  // The directories the data-directory path templates name: the locale's
  // styles and notices, bitmaps, icons, ps, the help collection of the
  // locale and of "C", dtds and ents.
  DataDirBuilder &layout();
  // Copies the shipped errors.txt and msgs.txt.
  DataDirBuilder &shippedMessages();
  // Writes errors.txt (or msgs.txt) from the given lines.
  DataDirBuilder &errors(const std::vector<std::string> &lines);
  DataDirBuilder &messages(const std::vector<std::string> &lines);
  DataDirBuilder &notice(const std::string &name, const std::string &text);
  DataDirBuilder &file(const std::string &rel, const std::string &content);

 private:
  std::string root_;
  std::string locale_;
};

}  // namespace kit

#endif
