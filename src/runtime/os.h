/*
** os.h
** Operating-system layer and allocation wrappers.
** Every call to the system that the runtime makes passes through here.
** Failures are results (-1, 0 or null) and errno; this layer reports
** nothing through error modules.
*/
#ifndef ORVEX_OS_H
#define ORVEX_OS_H

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <sys/types.h>

//----- allocation wrappers

/* malloc; null when memory is exhausted. Free with OSfree. */
void *OSmalloc(size_t n);
/* n zeroed bytes; null on failure. Free with OSfree. */
void *OScalloc(size_t n);
/* realloc; a null pointer gives null and allocates nothing. On failure
** null, and the old block stays valid. */
void *OSrealloc(void *p, size_t n);
/* free; null is ignored. */
void OSfree(void *p);
/* Copy correct for overlapping ranges. */
void OSmemmove(void *dst, const void *src, size_t n);
/* memcpy, memcmp (unsigned bytes) and memset. */
void OSmemcpy(void *dst, const void *src, size_t n);
int OSmemcmp(const void *a, const void *b, size_t n);
void OSmemset(void *p, int c, size_t n);

/* Fault injection for tests: the nth allocation from now (1 = the next)
** through OSmalloc, OScalloc or OSrealloc fails once, for the arenas too
** (they allocate through these); 0 switches it off. */
void OSfailAllocation(long nth);

//----- files, streams and directories

/* 0 when stat fails, 2 for a directory, 1 for anything else. */
int OSfileKind(const char *path);
/* Modification time, inode and device number; -1 when stat fails. */
time_t OSmodTime(const char *path);
long OSinode(const char *path);
long OSdevice(const char *path);
/* Size of a file, or the sum over everything below a directory (links are
** not followed into directories); -1 when stat of path fails. */
long OSdiskSize(const char *path);
/* 1 when path begins with '/'; null gives 0. */
int OSisAbsolute(const char *path);
/* fopen (null on failure), fclose (EOF for null), fflush. */
FILE *OSfopen(const char *path, const char *mode);
int OSfclose(FILE *f);
int OSfflush(FILE *f);
/* open with mode 0666; -1 on failure. */
int OSopen(const char *path, int flags);
/* close, read, write, lseek: results as the system calls'. */
int OSclose(int fd);
long OSread(int fd, void *buf, size_t n);
long OSwrite(int fd, const void *buf, size_t n);
off_t OSlseek(int fd, off_t offset, int whence);
/* pread: n bytes at offset, the file position left alone. */
long OSpread(int fd, void *buf, size_t n, off_t offset);
/* One item of n bytes: 1 read (written) whole, or 0. */
int OSfread(FILE *f, void *buf, size_t n);
int OSfwrite(FILE *f, const void *buf, size_t n);
/* fseek, then ftell; -1 when fseek fails. */
long OSfseek(FILE *f, long offset, int whence);
/* Reads one line of at most n-1 characters (LF, CR, CR LF end it; a ^Z
** followed by nothing but line ends is the end of the file on a seekable
** stream, an ordinary character on a pipe). Returns the count stored, -1 at
** the end of the file with nothing stored (and for bad arguments, n < 1). */
int OSreadLine(FILE *f, char *buf, int n);
/* 1 when nothing but CR, LF and ^Z follows up to the end (position kept);
** 0 on a stream that cannot be positioned. */
int OSatLogicalEnd(FILE *f);
/* The string and a newline; max >= 0 writes at most max + 1 characters of
** the string. Characters written (newline included), or -1. */
int OSwriteLine(FILE *f, const char *s, int max);
/* fprintf followed by a newline: the writer of the line-oriented files. */
void OSfprintLine(FILE *f, const char *format, ...) __attribute__((format(printf, 2, 3)));
/* vfprintf to standard error; the second adds a newline. */
void OSprintError(const char *format, ...) __attribute__((format(printf, 1, 2)));
void OSprintErrorLine(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* fprintf; -1 for a null stream. */
int OSfprintf(FILE *f, const char *format, ...) __attribute__((format(printf, 2, 3)));
/* Entries without "." and ".." (and dot files when asked); -1 when the
** directory cannot be opened. */
int OScountDir(const char *path, int skipDotFiles);
/* opendir (null on failure); closedir, ignoring null. */
DIR *OSopenDir(const char *path);
void OScloseDir(DIR *dir);
/* Next entry name without "." and ".." (and dot files when asked); null at
** the end. The name belongs to the directory stream. */
const char *OSreadDir(DIR *dir, int skipDotFiles);
/* remove; 0 or -1. */
int OSremove(const char *path);
/* Creates path and its missing parents, each with its parent's mode and
** group minus the sticky bit and write permission for others; 0, or -1
** (also when it exists). */
int OSmakeDirs(const char *path);
/* Copies a file; -1 unless source is a file and target neither a directory
** nor source itself, and on a read or write error. */
int OScopyFile(const char *source, const char *target);
/* Creates an empty file when missing ("ab"); 0 or -1. */
int OStouch(const char *path);
/* Copies a file's contents to an open stream; -1 when the path is not a
** file, the stream is null, or on an error. */
int OScopyToStream(const char *path, FILE *stream);
/* bits: 1 read, 2 write, 4 execute (0: existence). Result as access(2). */
int OSaccess(const char *path, int bits);
/* 1 when both name the same file (device and inode), else 0. */
int OSsameFile(const char *a, const char *b);
/* 1 for a non-empty name without separators, blanks, quotes or shell
** characters, else 0. */
int OSisPlainName(const char *name);
/* Removes a directory (emptied first when recursive, links not followed);
** 0 or -1. */
int OSremoveTree(const char *path, int recursive);
/* rename, else copy and remove; 0 or -1. */
int OSmoveFile(const char *source, const char *target);
/* Creates the target and moves a directory onto it (rename, else entry by
** entry, then the emptied source is removed); 0 or -1. */
int OSmoveTree(const char *source, const char *target);
/* Copies a directory tree (links as links); 0 or -1. */
int OScopyTree(const char *source, const char *target);
/* Appends the contents of source to target; 0 or -1. */
int OSappendFile(const char *source, const char *target);

/* Replacing a file whole, so that a failure anywhere leaves the old one as
** it was: OSreplaceBegin opens a new temporary file beside path (same
** directory, the old file's permissions, else the default file mode) and
** returns its stream, null when none can be made. The caller writes through
** the stream; OSreplaceCommit then flushes and closes it and renames it over
** path, and answers 0, or -1 when any write, the flush, the close or the
** rename failed (the temporary file is removed and path is untouched).
** OSreplaceAbort drops the temporary file. The record holds the names. */
struct OsReplacement {
  FILE *stream;
  char temporary[1024];
  char target[1024];
};
FILE *OSreplaceBegin(const char *path, OsReplacement *r);
int OSreplaceCommit(OsReplacement *r);
void OSreplaceAbort(OsReplacement *r);
/* symlink; 0 or -1. */
int OSsymlink(const char *target, const char *link);
/* The link's text cut to size - 1 characters and terminated; its length, or
** -1. */
int OSreadLink(const char *path, char *buf, int size);
/* Unused temporary file name in buf; null when it does not fit. */
char *OStempName(char *buf, int size);
/* Creation modes back to 0666 for files and 0777 for directories. */
void OSsetDefaultMode(void);

//----- environment, locale and process

/* Start-up hook before OSinit; nothing to do on this platform. */
void OSprepare(void);
/* First call only: locale (LC_NUMERIC stays "C"), SIGPIPE ignored, data
** directory kept. 0, or -1 when the directory is longer than 127 characters
** (it is not kept then). Later calls change nothing and give 0. */
int OSinit(const char *dataDir);
/* The data directory, "" until OSinit. Belongs to this layer. */
const char *OSdataDir(void);
/* getenv; null when unset. */
const char *OSgetenv(const char *name);
/* Sets an environment variable (the entry stays for the process); 0, or -1. */
int OSsetenv(const char *name, const char *value);
/* setlocale(LC_ALL, "") with LC_NUMERIC kept at "C". */
void OSsetLocale(void);
/* SIGPIPE ignored. */
void OSignorePipe(void);
/* $LANG, or "C" when unset or empty. */
const char *OSgetLocale(void);
/* The locale's code set (1-7 single-byte, 8 Shift-JIS, 9 JIS, 10 EUC, 13 a
** two-byte code), computed once from OSgetLocale. */
int OSlocaleCodeSet(void);
/* 2 for the code sets 8 to 13, else 1. */
int OScodeSetWidth(int codeSet);
/* 8 for a width above 1, else 1; a negative width means the locale's. */
int OScodeSetForWidth(int width);
/* getlogin, else the password entry's name; at most 15 characters, "" when
** unknown. A process-wide buffer that the next call overwrites. */
const char *OSgetUserName(void);
/* getpid, getcwd (null when it does not fit), kill, sysconf(_SC_OPEN_MAX). */
int OSgetpid(void);
char *OSgetcwd(char *buf, size_t size);
int OSkill(int pid, int sig);
long OSmaxOpenFiles(void);
/* Copies source into dst (size bytes) expanding $NAME, $LOCALE and ~ and
** turning '\' into '/'; at most size - 1 characters, always terminated (a
** longer result is cut at size). Returns dst. */
char *OSexpandPath(const char *source, char *dst, int size);
/* Appends a clean-up; at most 20, later ones are ignored. */
void OSatExit(void (*fn)(void));
/* Runs the clean-ups in registration order, then forgets them. */
void OScleanup(void);
/* Runs the clean-ups, then exit(status). */
[[noreturn]] void OSexit(int status);
/* "CORE DUMP: Intentially dumping core...\n" to standard error, abort(). */
[[noreturn]] void OSdumpCore(void);
/* Starts a command line in the background (own process group, no shell,
** quoted arguments kept whole); pid, or -1 when there is no program or it
** cannot be run. The child never runs this process's clean-ups. */
int OSlaunch(const char *commandLine);
/* Collects the status of launched programs that have ended, by their pids
** (never another child's). */
void OSreapLaunched(void);
/* system() shifted right by 8; -1 when no shell ran. */
int OSsystem(const char *command);
/* fork. */
int OSfork(void);
/* SIGALRM handler fn, then alarm(seconds). */
void OSalarm(unsigned seconds, void (*fn)(int));

//----- time, numbers and utilities

/* time(0). */
time_t OStime(void);
/* ctime text without its newline, in the C library's static buffer. */
const char *OSctime(time_t t);
/* mktime, localtime (the C library's static record), strftime. */
time_t OSmktime(struct tm *tm);
struct tm *OSlocaltime(time_t t);
size_t OSstrftime(char *buf, size_t size, const char *format, const struct tm *tm);
/* Seconds since the epoch, universal time. */
time_t OSutcTime(void);
/* floor, ceil, natural logarithm. */
double OSfloor(double x);
double OSceil(double x);
double OSlog(double x);
/* Sleeps the seconds, then busy-waits the milliseconds of processor clock. */
void OSsleep(int seconds, int milliseconds);
/* qsort and bsearch. */
void OSqsort(void *base, size_t n, size_t size, int (*cmp)(const void *, const void *));
void *OSbsearch(const void *key, const void *base, size_t n, size_t size,
                int (*cmp)(const void *, const void *));
/* srand and rand. */
void OSsrand(unsigned seed);
int OSrand(void);
/* "Apr 21 1994". */
const char *OSbuildDate(void);
/* "unix": the platform name that entity resolution substitutes. */
const char *OSplatform(void);
/* 476 less minus. */
long OSissueNumber(int minus);
/* Fixed memory budgets of 24 and 12 megabytes; nothing uses them. */
long OSlargeSize(void);
long OSsmallSize(void);

#endif
