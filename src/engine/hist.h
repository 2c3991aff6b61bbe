/*
** hist.h
** History lists: ordered lists of visited places, and the history files
** they are kept in.
**
** An event has a title, a genre, the book (and the virtual book when the
** place lies in a sub-book), its revision, the view name, the view's root
** element, the element and a time, with an optional comment. A list has a
** capacity (64 at creation) and a mask of accepted genres (all at
** creation). Positions are 1-based from the first event; negative ones count
** from the last (-1 is the last). Strings are pooled in the list; missing
** ones read as null.
**
** A history file is a small SGML document:
**
**   <EVENTLIST name="...">
**   \t<EVENT genre=N time=N>
**   \t\t<TITLE>...</>
**   \t\t<COMMENT>...</>
**   \t\t<LOCATION vbook="..." book="..." rev=N view="..." root=N element=N>
**   \t</EVENT>
**   </EVENTLIST>
**
** Titles and comments are written as they stand, except that "<" and an
** "&" that would open a reference are written as character references
** ("&#60;", "&#38;"), and a double quote inside a quoted value as "&#34;";
** the reader turns them back, so every text reads back as it was written.
**
** Failures are reported through the list's error module "Hist".
*/
#ifndef ORVEX_HIST_H
#define ORVEX_HIST_H

struct HistList;
struct ILIST;

/* Results of HISadd and the setters. */
constexpr int HIS_OK = 0;
constexpr int HIS_NO_MEMORY = 1;
constexpr int HIS_GENRE_REFUSED = 2;
constexpr int HIS_BAD_POSITION = 3;

//----- life and properties

/* New empty list; null when out of memory. HISdestroy frees. */
HistList *HISnew(const char *name);
void HISdestroy(HistList *list);

void HISsetName(HistList *list, const char *name);
const char *HISname(HistList *list);
int HIScount(HistList *list);
int HIScapacity(HistList *list);
/* The item list of the events (titles as names, events as data words). */
ILIST *HISitems(HistList *list);

/* HISadd accepts genre g only when bit 1 << g is set. */
void HISsetGenreMask(HistList *list, int mask);
/* Sets the capacity, then removes events from the head until at most n
** remain. */
void HISsetCapacity(HistList *list, int n);

//----- events

/* Adds an event: position 0 appends, 1 puts it first, any other inserts it
** there (a negative one before the event counted from the end). Then events
** are removed from the head while the count exceeds the capacity.
** HIS_OK, HIS_NO_MEMORY, HIS_GENRE_REFUSED, or HIS_BAD_POSITION when the
** position's absolute value exceeds the count and it is not 1. */
int HISadd(HistList *list, int position, const char *title, int genre, const char *vbook,
           const char *book, int revision, const char *view, long root, long element,
           long time);
/* HIS_OK, or HIS_BAD_POSITION when no event stands there (0 included). */
int HISremove(HistList *list, int position);
int HISclear(HistList *list);

/* Fields of the event at position; null or 0 (-1 for the time) when there
** is none. */
const char *HIStitle(HistList *list, int position);
const char *HIScomment(HistList *list, int position);
int HISgenre(HistList *list, int position);
const char *HISbook(HistList *list, int position, int *revision);
const char *HISvbook(HistList *list, int position);
const char *HISview(HistList *list, int position, long *root);
long HISelement(HistList *list, int position);
long HIStime(HistList *list, int position);

/* Setters: HIS_OK, or HIS_BAD_POSITION when no event stands there. */
int HISsetTitle(HistList *list, int position, const char *title);
int HISsetComment(HistList *list, int position, const char *comment);
int HISsetGenre(HistList *list, int position, int genre);
int HISsetBook(HistList *list, int position, const char *book, int revision);
int HISsetVbook(HistList *list, int position, const char *vbook);
int HISsetView(HistList *list, int position, const char *view, long root);
int HISsetElement(HistList *list, int position, long element);
int HISsetTime(HistList *list, int position, long time);

/* Puts the list's cursor on the event at position. */
void HISseek(HistList *list, int position);
/* The cursor event's values (null out arguments are skipped), then the
** cursor moves on: 1, or 0 at the end. */
int HISnext(HistList *list, const char **title, int *genre, const char **vbook,
            const char **book, int *revision, const char **view, long *root, long *element,
            long *time);

//----- files

/* Appends the events of a history file; 0, or 1: 2000 when path is not an
** existing file, 6430 when it cannot be read. Elements of other names
** (4430), titles or comments outside an event (4431) and an unfinished
** event at the end (4432, dropped) are reported and reading goes on. The
** capacity is applied at the end. */
int HISload(HistList *list, const char *path);
/* Writes the list to path, replacing the file whole: 0, or 1 with 2000 when
** it cannot be written (the previous file is left as it was). */
int HISsave(HistList *list, const char *path);

#endif
