/*
** pdrawP.h
** Private helpers of the drawing context shared by its sources.
*/
#ifndef ORVEX_PDRAWP_H
#define ORVEX_PDRAWP_H

#include <cstddef>

/* The scratch text buffer of all drawing contexts, at least size bytes;
** null when memory runs out. Freed by PDRAWfreeScratch. */
char *PDRAWscratch(size_t size);
void PDRAWfreeScratch();

#endif
