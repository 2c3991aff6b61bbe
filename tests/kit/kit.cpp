/*
** kit.cpp
** Shared fixtures of the unit tests.
*/
#include "kit.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kit {

// Gives tests a private place on disk and a controlled process environment, and fills small data
// directories for them. SandboxTest::SetUp creates its directories through TempDir, then uses
// EnvGuard to point HOME and the working directory at them. DataDirBuilder works on whatever root
// it is given; its calls chain, and its text files all go through file(). The environment and
// working directory belong to the whole process, so EnvGuard saves the old state before each
// change.
std::string sourceDataDir() { return ORVEX_SOURCE_DATA; }
std::string sourceDir() { return ORVEX_SOURCE_DIR; }
std::string binaryDir() { return ORVEX_BINARY_DIR; }

TempDir::TempDir() {
  const char *base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset and falls back to /tmp.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/orvex-test-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, null-terminated buffer.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    ADD_FAILURE() << "mkdtemp failed for " << tmpl;
    path_ = tmpl;
    return;
  }
  // Canonical, so that paths compare equal to getcwd() results.
  path_ = fs::canonical(buf.data()).string();
}

TempDir::~TempDir() {
  std::error_code ec;
  // With the error code, a failed removal is dropped instead of throwing out of the destructor.
  fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string &rel) const { return path_ + "/" + rel; }

std::string TempDir::write(const std::string &rel, const std::string &content) const {
  std::string p = file(rel);
  fs::create_directories(fs::path(p).parent_path());
  std::ofstream out(p, std::ios::binary);
  out << content;
  return p;
}

std::string TempDir::mkdir(const std::string &rel) const {
  std::string p = file(rel);
  fs::create_directories(p);
  return p;
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> listDir(const std::string &path) {
  std::vector<std::string> names;
  std::error_code ec;
  // A directory that cannot be opened gives an empty list, because the error code turns the
  // iterator into the end iterator.
  for (const auto &e : std::filesystem::directory_iterator(path, ec))
    names.push_back(e.path().filename().string());
  // Directory iteration has no specified order; sorting makes results comparable.
  std::sort(names.begin(), names.end());
  return names;
}

bool exists(const std::string &path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

void makeDirs(const std::string &path) { fs::create_directories(path); }

// Keeps only the first value seen: if HOME is /a and a test sets /b, then /c, /a is what comes
// back. nullopt marks a variable that was unset, as distinct from empty.
void EnvGuard::remember(const std::string &name) {
  if (saved_.count(name)) return;
  const char *v = std::getenv(name.c_str());
  saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
}

void EnvGuard::set(const std::string &name, const std::string &value) {
  remember(name);
  setenv(name.c_str(), value.c_str(), 1);
}

void EnvGuard::unset(const std::string &name) {
  remember(name);
  unsetenv(name.c_str());
}

void EnvGuard::chdir(const std::string &dir) {
  // Only the first call records the directory, so repeated changes still return to the starting
  // point.
  if (!cwd_) cwd_ = fs::current_path().string();
  if (::chdir(dir.c_str()) != 0) ADD_FAILURE() << "chdir " << dir;
}

// In SandboxTest, env is declared after tmp and so destroyed first: the process leaves the
// temporary directory before it is deleted.
EnvGuard::~EnvGuard() {
  if (cwd_ && ::chdir(cwd_->c_str()) != 0) {
    // The old directory may be gone; nothing sensible to do.
  }
  for (auto &[name, value] : saved_) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
}

// An override must call this first, since work has to be the current directory before files are
// opened by relative name.
void SandboxTest::SetUp() {
  home = tmp.mkdir("home");
  work = tmp.mkdir("work");
  env.set("HOME", home);
  env.set("LANG", "C");
  env.unset("LC_ALL");
  env.unset("ZOPRC");
  env.chdir(work);
}

DataDirBuilder::DataDirBuilder(std::string root, std::string locale)
    : root_(std::move(root)), locale_(std::move(locale)) {
  // Uses the members, as the parameters have been moved from.
  makeDirs(root_ + "/config/" + locale_);
}

std::string DataDirBuilder::configFile(const std::string &rel) const {
  return root_ + "/config/" + locale_ + "/" + rel;
}

// Opening truncates, so a later call for the same rel replaces the earlier content.
DataDirBuilder &DataDirBuilder::file(const std::string &rel, const std::string &content) {
  std::string p = root_ + "/" + rel;
  fs::create_directories(fs::path(p).parent_path());
  std::ofstream out(p, std::ios::binary);
  out << content;
  return *this;
}

DataDirBuilder &DataDirBuilder::versionFile() {
  return file("config/" + locale_ + "/v20.txt", "orvex data directory\n");
}

DataDirBuilder &DataDirBuilder::layout() {
  // With locale "C", help/C appears twice; creating an existing directory is harmless.
  for (const std::string &d :
       {"config/" + locale_ + "/styles", "config/" + locale_ + "/notices", std::string("bitmaps"),
        std::string("icons"), std::string("ps"), "help/" + locale_, std::string("help/C"),
        std::string("dtds"), std::string("ents")})
    makeDirs(root_ + "/" + d);
  return *this;
}

DataDirBuilder &DataDirBuilder::shippedMessages() {
  file("config/" + locale_ + "/errors.txt", readFile(sourceDataDir() + "/config/C/errors.txt"));
  return file("config/" + locale_ + "/msgs.txt", readFile(sourceDataDir() + "/config/C/msgs.txt"));
}

// Ends every line with a newline: {"a", "b"} becomes "a\nb\n", and no lines give an empty file.
static std::string joinLines(const std::vector<std::string> &lines) {
  std::string s;
  for (const auto &l : lines) s += l + "\n";
  return s;
}

DataDirBuilder &DataDirBuilder::errors(const std::vector<std::string> &lines) {
  return file("config/" + locale_ + "/errors.txt", joinLines(lines));
}

DataDirBuilder &DataDirBuilder::messages(const std::vector<std::string> &lines) {
  return file("config/" + locale_ + "/msgs.txt", joinLines(lines));
}

DataDirBuilder &DataDirBuilder::notice(const std::string &name, const std::string &text) {
  return file("config/" + locale_ + "/notices/" + name + ".txt", text);
}

}  // namespace kit
