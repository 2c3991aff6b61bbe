/*
** os.h
** Operating-system layer and allocation wrappers.
** Every call to the system that the runtime makes passes through here.
*/
#ifndef ORVEX_OS_H
#define ORVEX_OS_H

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <sys/types.h>

//----- allocation wrappers

void *OSmalloc(size_t n);
/* n zeroed bytes. */
void *OScalloc(size_t n);
/* realloc; a null pointer gives null and allocates nothing. */
void *OSrealloc(void *p, size_t n);
/* free; null is ignored. */
void OSfree(void *p);
/* Copy correct for overlapping ranges. */
void OSmemmove(void *dst, const void *src, size_t n);
void OSmemcpy(void *dst, const void *src, size_t n);
int OSmemcmp(const void *a, const void *b, size_t n);
void OSmemset(void *p, int c, size_t n);

/* Fault injection for tests: the nth allocation from now (1 = the next)
** fails, through these wrappers and the arenas alike; 0 switches it off. */
void OSfailAllocation(long nth);

//----- files, streams and directories

/* 0 when stat fails, 2 for a directory, 1 for anything else. */
int OSfileKind(const char *path);
time_t OSmodTime(const char *path);
long OSinode(const char *path);
long OSdevice(const char *path);
/* Size of a file, or of everything below a directory; -1 when stat fails. */
long OSdiskSize(const char *path);
int OSisAbsolute(const char *path);
FILE *OSfopen(const char *path, const char *mode);
int OSfclose(FILE *f);
int OSfflush(FILE *f);
/* open with mode 0666. */
int OSopen(const char *path, int flags);
int OSclose(int fd);
long OSread(int fd, void *buf, size_t n);
long OSwrite(int fd, const void *buf, size_t n);
off_t OSlseek(int fd, off_t offset, int whence);
/* One item of n bytes: 1 read, or 0. */
int OSfread(FILE *f, void *buf, size_t n);
int OSfwrite(FILE *f, const void *buf, size_t n);
/* fseek, then ftell; -1 when fseek fails. */
long OSfseek(FILE *f, long offset, int whence);
/* Reads one line of at most n-1 characters (LF, CR, CR LF end it; a ^Z
** followed by nothing but line ends is the end of the file). Returns the
** count stored, -1 at the end of the file with nothing stored. */
int OSreadLine(FILE *f, char *buf, int n);
/* 1 when nothing but CR, LF and ^Z follows up to the end (position kept). */
int OSatLogicalEnd(FILE *f);
/* The string and a newline; max >= 0 stops after max + 1 characters. */
int OSwriteLine(FILE *f, const char *s, int max);
void OSfprintLine(FILE *f, const char *format, ...) __attribute__((format(printf, 2, 3)));
void OSprintError(const char *format, ...) __attribute__((format(printf, 1, 2)));
void OSprintErrorLine(const char *format, ...) __attribute__((format(printf, 1, 2)));
int OSfprintf(FILE *f, const char *format, ...) __attribute__((format(printf, 2, 3)));
int OScountDir(const char *path, int skipDotFiles);
DIR *OSopenDir(const char *path);
void OScloseDir(DIR *dir);
/* Next entry name without "." and ".." (and dot files when asked). */
const char *OSreadDir(DIR *dir, int skipDotFiles);
int OSremove(const char *path);
/* Creates path and its missing parents; 0 or -1. */
int OSmakeDirs(const char *path);
int OScopyFile(const char *source, const char *target);
int OStouch(const char *path);
int OScopyToStream(const char *path, FILE *stream);
/* bits: 1 read, 2 write, 4 execute. Result as access(2). */
int OSaccess(const char *path, int bits);
int OSsameFile(const char *a, const char *b);
int OSisPlainName(const char *name);
int OSremoveTree(const char *path, int recursive);
int OSmoveFile(const char *source, const char *target);
int OSmoveTree(const char *source, const char *target);
int OScopyTree(const char *source, const char *target);
int OSappendFile(const char *source, const char *target);
int OSsymlink(const char *target, const char *link);
int OSreadLink(const char *path, char *buf, int size);
char *OStempName(char *buf, int size);
void OSsetDefaultMode(void);

//----- environment, locale and process

void OSprepare(void);
/* First call only: locale, SIGPIPE ignored, data directory kept. */
void OSinit(const char *dataDir);
const char *OSdataDir(void);
const char *OSgetenv(const char *name);
void OSsetenv(const char *name, const char *value);
void OSsetLocale(void);
void OSignorePipe(void);
/* $LANG, or "C" when unset or empty. */
const char *OSgetLocale(void);
int OSlocaleCodeSet(void);
int OScodeSetWidth(int codeSet);
int OScodeSetForWidth(int width);
const char *OSgetUserName(void);
int OSgetpid(void);
char *OSgetcwd(char *buf, size_t size);
int OSkill(int pid, int sig);
long OSmaxOpenFiles(void);
/* Copies source into dst (size bytes) expanding $NAME, $LOCALE and ~ and
** turning '\' into '/'. Returns dst. */
char *OSexpandPath(const char *source, char *dst, int size);
void OSatExit(void (*fn)(void));
void OScleanup(void);
[[noreturn]] void OSexit(int status);
[[noreturn]] void OSdumpCore(void);
/* Starts a command line in the background; pid, or -1 (also when the
** program cannot be run). */
int OSlaunch(const char *commandLine);
/* Collects the status of launched programs that have ended. */
void OSreapLaunched(void);
int OSsystem(const char *command);
int OSfork(void);
void OSalarm(unsigned seconds, void (*fn)(int));

//----- time, numbers and utilities

time_t OStime(void);
const char *OSctime(time_t t);
time_t OSmktime(struct tm *tm);
struct tm *OSlocaltime(time_t t);
size_t OSstrftime(char *buf, size_t size, const char *format, const struct tm *tm);
time_t OSutcTime(void);
double OSfloor(double x);
double OSceil(double x);
double OSlog(double x);
void OSsleep(int seconds, int milliseconds);
void OSqsort(void *base, size_t n, size_t size, int (*cmp)(const void *, const void *));
void *OSbsearch(const void *key, const void *base, size_t n, size_t size,
                int (*cmp)(const void *, const void *));
void OSsrand(unsigned seed);
int OSrand(void);
const char *OSbuildDate(void);
const char *OSplatform(void);
long OSissueNumber(int minus);
long OSlargeSize(void);
long OSsmallSize(void);

#endif
