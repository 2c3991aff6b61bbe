/*
** pg_res.cpp
** The application shell's preferences: the file "$HOME/.Xzop" in X
** resource syntax, with the application resources behind it.
**
** Look-ups read the file once (again while it is missing). This instance's
** settings are kept apart from what was read: a save reads the file afresh,
** puts only this instance's settings over it and replaces the file through
** a temporary one, so that another running instance's newer settings
** survive and a failed write leaves the old file whole.
*/
#include <X11/StringDefs.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "err.h"
#include "os.h"
#include "pg.h"
#include "pgP.h"
#include "str.h"

namespace {

// Calls of Pg::setResource in this process; every fifth one saves.
int setCount;

std::string qualified(const Pg *pg, const char *key) { return std::string(pg->appName) + "." + key; }

Bool putEntry(XrmDatabase *, XrmBindingList bindings, XrmQuarkList quarks, XrmRepresentation *type,
              XrmValue *value, XPointer closure) {
  XrmQPutResource(reinterpret_cast<XrmDatabase *>(closure), bindings, quarks, *type, value);
  return False;
}

// One entry as the resource manager reads it back: bindings and names,
// ":\t", the value with leading blanks, backslashes, newlines and control
// characters escaped.
Bool writeEntry(XrmDatabase *, XrmBindingList bindings, XrmQuarkList quarks, XrmRepresentation *,
                XrmValue *value, XPointer closure) {
  FILE *f = reinterpret_cast<FILE *>(closure);
  for (int i = 0; quarks[i] != NULLQUARK; ++i) {
    if (bindings[i] == XrmBindLoosely) std::fputc('*', f);
    else if (i > 0) std::fputc('.', f);
    std::fputs(XrmQuarkToString(quarks[i]), f);
  }
  std::fputs(":\t", f);
  const char *s = static_cast<const char *>(value->addr);
  size_t n = value->size;
  if (n && s[n - 1] == '\0') --n;
  if (n && (s[0] == ' ' || s[0] == '\t')) std::fputc('\\', f);
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\n') std::fputs(i + 1 < n ? "\\n\\\n" : "\\n", f);
    else if (c == '\\') std::fputs("\\\\", f);
    else if ((c < ' ' && c != '\t') || (c >= 0x7f && c < 0xa0)) std::fprintf(f, "\\%03o", c);
    else std::fputc(c, f);
  }
  std::fputc('\n', f);
  return False;
}

void forEach(XrmDatabase db, Bool (*fn)(XrmDatabase *, XrmBindingList, XrmQuarkList,
                                        XrmRepresentation *, XrmValue *, XPointer),
             XPointer closure) {
  XrmQuark empty = NULLQUARK;
  XrmEnumerateDatabase(db, &empty, &empty, XrmEnumAllLevels, fn, closure);
}

// Writes db to path through a temporary file beside it; false when any
// write, the close or the rename fails (the old file is then untouched).
bool writeDatabase(XrmDatabase db, const std::string &path) {
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  struct stat old;
  fchmod(fd, stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
  FILE *f = fdopen(fd, "w");
  if (!f) {
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  if (db) forEach(db, &writeEntry, reinterpret_cast<XPointer>(f));
  bool ok = std::fflush(f) == 0 && !std::ferror(f);
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace

std::string PGpreferenceFile() {
  const char *home = OSgetenv("HOME");
  if (!home || !*home) return "";
  return std::string(home) + "/.Xzop";
}

void Pg::loadPreferences() {
  if (prefs) return;
  std::string file = PGpreferenceFile();
  if (!file.empty() && OSfileKind(file.c_str()) == 1) prefs = XrmGetFileDatabase(file.c_str());
}

char *Pg::getResource(const char *key, char *buffer, int size) {
  if (!key || !buffer || size < 1) return nullptr;
  loadPreferences();
  if (prefs) {
    std::string q = qualified(this, key);
    char *type = nullptr;
    XrmValue value;
    if (XrmGetResource(prefs, q.c_str(), q.c_str(), &type, &value) && value.addr) {
      std::snprintf(buffer, static_cast<size_t>(size), "%s", static_cast<const char *>(value.addr));
      return buffer;
    }
  }
  // The application resources: the key as name, capitalised as class.
  char className[PG_KEY_MAX + 1];
  std::snprintf(className, sizeof className, "%s", key);
  className[0] = static_cast<char>(STRupperMap[static_cast<unsigned char>(className[0])]);
  String found = nullptr;
  XtResource resource = {const_cast<char *>(key), className, const_cast<char *>(XtRString),
                         sizeof(String), 0, const_cast<char *>(XtRString), nullptr};
  XtGetApplicationResources(shell, &found, &resource, 1, nullptr, 0);
  if (!found) return nullptr;
  std::snprintf(buffer, static_cast<size_t>(size), "%s", found);
  return buffer;
}

int Pg::getResourceInt(const char *key, int *out) {
  char buffer[64];
  int value = 0;
  if (getResource(key, buffer, sizeof buffer)) {
    if (STRcompareMapped(STRlowerMap, buffer, "TRUE") == 0) value = 1;
    else if (STRcompareMapped(STRlowerMap, buffer, "FALSE") == 0) value = 0;
    else value = std::atoi(buffer);
  }
  if (out) *out = value;
  return value;
}

void Pg::setResource(const char *key, const char *value) {
  ++setCount;
  if (!key || !value) return;
  // The file is read first, so that look-ups after a set still see it.
  loadPreferences();
  std::string q = qualified(this, key);
  XrmPutStringResource(&prefs, q.c_str(), value);
  XrmPutStringResource(&changes, q.c_str(), value);
  if (setCount % 5 == 0) saveResources();
}

void Pg::setResourceInt(const char *key, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  setResource(key, text);
}

int Pg::saveResources() {
  if (!changes) return 1;
  std::string file = PGpreferenceFile();
  if (file.empty()) return 0;
  if (OSfileKind(file.c_str()) == 1) OScopyFile(file.c_str(), (file + ".old").c_str());
  XrmDatabase fresh = OSfileKind(file.c_str()) == 1 ? XrmGetFileDatabase(file.c_str()) : nullptr;
  forEach(changes, &putEntry, reinterpret_cast<XPointer>(&fresh));
  if (!writeDatabase(fresh, file)) {
    // This instance's settings stay apart for a later save.
    if (fresh) XrmDestroyDatabase(fresh);
    return 0;
  }
  if (prefs) XrmDestroyDatabase(prefs);
  prefs = fresh;
  XrmDestroyDatabase(changes);
  changes = nullptr;
  return 1;
}
