/*
** cfg.h
** The configuration file ".zoprc", the start-up banner and the notice file.
**
** File format: one "KEY value" a line; empty lines and lines that begin
** with '#' are comments. A key "[NAME]" opens the section NAME. The key
** SYSCONFIG names further files (separated by ';') whose "UNIX" section is
** read too; such included files cannot include again. Keys compare
** case-insensitively; values lose their trailing white space and are
** expanded ($NAME, $LOCALE, ~, '\' as '/') into at most 255 characters.
*/
#ifndef ORVEX_CFG_H
#define ORVEX_CFG_H

#include <cstdint>

/* Value types of a configuration key. */
enum {
  CFG_LONG = 0,    // atol of the value
  CFG_CHAR = 1,    // the value's first character, sign-extended
  CFG_STRING = 2,  // an OSmalloc copy of the value
  CFG_LIST = 3     // OSmalloc copy; later values appended after ";"
};

/* One row of a configuration table. A table is an array of rows ended by a
** row whose name is null; it belongs to the caller and must be writable: a
** row whose destination equals that of the row before it is an alias and
** takes that row's default into its own default field. */
struct ConfigKey {
  const char *name;           // compared through the lower-case map
  int type;                   // CFG_LONG .. CFG_LIST
  intptr_t *destination;      // the word that receives the value
  intptr_t defaultValue;      // stored into the destination before reading
};
typedef ConfigKey ConfigTable[];

/* Stores every row's default, then locates the configuration file and reads
** it into the table. The file is envName's value when that variable is set;
** else fileName when it names an existing file, else $HOME/fileName; then
** "/usr/zop/data/fileName" and "/usr/local/lib/fileName". fileName null
** reuses the name of the first call that gave one. For keys of types 0-2 the
** first value in the file wins; list keys collect every value.
** Strings stored by the reader are OSmalloc'd and belong to the caller, who
** frees them before reading again (the defaults overwrite them). caller is
** accepted and not used.
** Returns 1 when a file was read, 0 when none was found (reported with
** severity 6000, the defaults stay) or the read ended early for want of
** memory (6006). An include that cannot be read reports 2000 with its name
** and the including file goes on. */
int CFGread(ConfigKey *table, const char *fileName, const char *envName, const char *caller);

/* Writes the banner to standard error: "product version, date" with the
** rights notice, the issue line, two lines of notice and an empty line. A
** null date leaves the date out; an empty one stands for the build date.
** Null product or version print as empty. */
void CFGprintBanner(const char *product, const char *version, const char *date);

/* Copies the notice file "name.txt" of the locale's notices directory under
** directory (null: "") to standard error as plain text, followed by an empty
** line. A missing file writes nothing. */
void CFGprintNotice(const char *directory, const char *name);

#endif
