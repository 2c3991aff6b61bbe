/*
** util.h
** Runtime utilities: wildcard patterns, attribute strings, identifiers and
** word extraction, Huffman coding. One header a topic; this one has them all.
*/
#ifndef ORVEX_UTIL_H
#define ORVEX_UTIL_H

#include "util_pattern.h"
#include "util_attr.h"
#include "util_huff.h"

#endif
