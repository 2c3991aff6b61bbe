/*
** annot.h
** Annotation lists: the user's bookmarks, hyperlinks and notes on one book,
** and the annotation files they are kept in.
**
** A list holds links attached to element numbers; each link has a title, a
** type, an access value, an owner, a time and a target (type and value).
** The links of one element are kept newest first. Every string is pooled in
** the list and belongs to it: strings handed out stay valid until the link
** is removed or the list cleared or destroyed.
**
** An annotation file is a small SGML document:
**
**   <ANNOTLIST name="..." owner="..." book="..." rev="N">
**   <LINK type="..." access="N" time="N" title="..." comment="">
**   \t<SOURCE value="N" type="eid" handler="zop">
**   \t<TARGET value='...' type='...' handler="zop">
**   </LINK>
**   </ANNOTLIST>
**
** Values are written as they stand, except that a character which would end
** its literal (a double quote inside double quotes, an apostrophe inside
** apostrophes) and an "&" that would open a reference are written as
** character references ("&#34;", "&#39;", "&#38;"); the reader turns
** character references in the values it takes back into characters. A file
** whose values hold none of these characters is exactly the plain format.
**
** Failures are reported through the list's error module "Annot".
*/
#ifndef ORVEX_ANNOT_H
#define ORVEX_ANNOT_H

struct AnnotList;

/* Results of ANNload. */
constexpr int ANN_LOADED = 0;
constexpr int ANN_UNREADABLE = 1;
constexpr int ANN_OTHER_BOOK = 2;
constexpr int ANN_OTHER_REVISION = 3;

/* Access-mask bit that admits every link, whatever its owner and access. */
constexpr int ANN_MASK_ALL = 4;

//----- life and properties

/* New empty list named name for book at revision (null strings read as "");
** the owner is the login name. Null when out of memory. ANNdestroy frees. */
AnnotList *ANNnew(const char *name, const char *book, int revision);
/* Frees the list with every link and string; null is ignored. */
void ANNdestroy(AnnotList *list);

void ANNsetName(AnnotList *list, const char *name);
const char *ANNname(AnnotList *list);
void ANNsetBook(AnnotList *list, const char *book);
const char *ANNbook(AnnotList *list);
void ANNsetOwner(AnnotList *list, const char *owner);
const char *ANNowner(AnnotList *list);
void ANNsetRevision(AnnotList *list, int revision);
int ANNrevision(AnnotList *list);

//----- links

/* Adds a link at the front of the element's links; a null owner means the
** list's. 0, or -1 when out of memory or without a list. */
int ANNaddLink(AnnotList *list, long element, const char *title, const char *owner, int access,
               long time, const char *type, const char *targetType, const char *targetValue);

/* Removes the element's n-th link (1-based, newest first): 0, or 1 when
** there is no such link. */
int ANNremoveLink(AnnotList *list, long element, int n);

/* 1 when the element has a link. */
int ANNhasLinks(AnnotList *list, long element);

/* Type and access of the element's newest link and the number of its links
** (out arguments may be null): 1, or 0 when it has none. */
int ANNlinkSummary(AnnotList *list, long element, const char **type, int *count, int *access);

/* Removes every link (they go to the spare chain). */
void ANNclear(AnnotList *list);

/* The element's n-th link (1-based, newest first); null out arguments are
** skipped. 1, or 0 when there is no such link. */
int ANNgetLink(AnnotList *list, long element, int n, const char **title, const char **owner,
               int *access, long *time, const char **type, const char **targetType,
               const char **targetValue);

/* Iterates the links of one element: ANNseekElement places the cursor on
** its newest link (1, or 0 when it has none); ANNnextLink gives the cursor
** link and moves on within the element (1, or 0 at the end). */
int ANNseekElement(AnnotList *list, long element);
int ANNnextLink(AnnotList *list, const char **title, const char **owner, int *access,
                long *time, const char **type, const char **targetType,
                const char **targetValue);

/* Iterates every link of the list in the order of its table: by bucket
** ((element AND 248) shifted right by 3), ascending elements within a
** bucket, newest first within an element. */
void ANNrewind(AnnotList *list);
int ANNnextAny(AnnotList *list, long *element, const char **title, const char **owner,
               int *access, long *time, const char **type, const char **targetType,
               const char **targetValue);

//----- files

/* Reads an annotation file into the list, each element number plus offset.
** ANN_LOADED (also for an empty file), ANN_UNREADABLE (6430 with the path),
** ANN_OTHER_BOOK when the file names another book (compared through the
** lower-case map), ANN_OTHER_REVISION when the list's revision is not 0,
** revision is not -1 and the file's differs from it. */
int ANNload(AnnotList *list, const char *path, const char *book, int revision, long offset);
/* ANNload with the list's book and revision and offset 0. */
int ANNloadFile(AnnotList *list, const char *path);

/* Writes the list to path: the header with book (the list's when null) and
** revision, then every link admitted by mask (a link of the list's owner
** when the mask has bit 1 << access or ANN_MASK_ALL, a link of another owner
** only with ANN_MASK_ALL) whose element lies from first to last (every
** element when first < 0), each source value the element plus offset.
** The file is replaced whole: 0, or 1 when it cannot be written (2000 with
** the path; the previous file is left as it was). */
int ANNsave(AnnotList *list, const char *path, int mask, const char *book, int revision,
            long first, long last, long offset);
/* ANNsave with the list's book and revision, every element, offset 0. */
int ANNsaveFile(AnnotList *list, const char *path, int mask);

#endif
