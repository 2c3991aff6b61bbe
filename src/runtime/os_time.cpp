/*
** os_time.cpp
** Time, numbers and small utilities of the operating-system layer.
*/
#include "os.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

/* time(0). */
time_t OStime(void) { return std::time(nullptr); }

/* The ctime text of t without its newline, in the C library's static buffer
** (overwritten by the next call); "" when t cannot be shown. */
const char *OSctime(time_t t) {
  char *text = std::ctime(&t);
  if (!text) return "";
  if (char *nl = std::strchr(text, '\n')) *nl = 0;
  return text;
}

time_t OSmktime(struct tm *tm) { return tm ? std::mktime(tm) : -1; }

/* localtime of t, in the C library's static record; null when t cannot be
** converted. */
struct tm *OSlocaltime(time_t t) { return std::localtime(&t); }

size_t OSstrftime(char *buf, size_t size, const char *format, const struct tm *tm) {
  if (!buf || !size || !format || !tm) return 0;
  return std::strftime(buf, size, format, tm);
}

/* Seconds since the epoch, in universal time. */
time_t OSutcTime(void) { return std::time(nullptr); }

double OSfloor(double x) { return std::floor(x); }
double OSceil(double x) { return std::ceil(x); }
double OSlog(double x) { return std::log(x); }

/* Sleeps the whole seconds, then with milliseconds > 0 waits until the
** processor clock has advanced by that many milliseconds. */
void OSsleep(int seconds, int milliseconds) {
  if (seconds > 0) ::sleep(static_cast<unsigned>(seconds));
  if (milliseconds <= 0) return;
  clock_t start = std::clock();
  if (start == static_cast<clock_t>(-1)) {
    // No processor clock: wait on the wall clock instead.
    struct timespec ts = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    ::nanosleep(&ts, nullptr);
    return;
  }
  const clock_t wait = static_cast<clock_t>(milliseconds) * (CLOCKS_PER_SEC / 1000);
  while (std::clock() - start < wait) {
  }
}

void OSqsort(void *base, size_t n, size_t size, int (*cmp)(const void *, const void *)) {
  if (base && n > 1 && cmp) std::qsort(base, n, size, cmp);
}

void *OSbsearch(const void *key, const void *base, size_t n, size_t size,
                int (*cmp)(const void *, const void *)) {
  if (!base || !n || !cmp) return nullptr;
  return std::bsearch(key, base, n, size, cmp);
}

void OSsrand(unsigned seed) { std::srand(seed); }
int OSrand(void) { return std::rand(); }

/* The build date shown in the banner. */
const char *OSbuildDate(void) { return "Apr 21 1994"; }

/* The platform name that entity resolution substitutes. */
const char *OSplatform(void) { return "unix"; }

/* The issue number, 476 less minus (the banner passes 0). */
long OSissueNumber(int minus) { return 476L - minus; }

/* Two fixed memory budgets in bytes, 24 and 12 megabytes, offered for
** callers that want a large and a small cache limit; nothing uses them. */
long OSlargeSize(void) { return 25165824L; }
long OSsmallSize(void) { return 12582912L; }
