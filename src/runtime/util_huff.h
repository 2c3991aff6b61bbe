/*
** util_huff.h
** The fixed Huffman code of compressed book text.
**
** Every book uses the same code: it is built once from a built-in table of
** 256 byte weights (HuffmanFrequencies), so book files carry no code table.
** A coded text is the codes of its bytes and of its terminating NUL, most
** significant bit first within each byte, the last byte padded with 0 bits.
** The longest code has 22 bits. The tree is built on first use by either
** coder and freed by a clean-up registered with OSatExit.
*/
#ifndef ORVEX_UTIL_HUFF_H
#define ORVEX_UTIL_HUFF_H

#include <cstdint>

/* The weight of every byte value; 1 for the bytes that text never holds. */
extern const uint32_t HuffmanFrequencies[256];

/* Builds the tree and the code table when not built yet. 0, or -1 when the
** tree memory cannot be allocated (8000 "huffman tree"; a later call tries
** again). Both coders call it; callers need not. */
int UTLhuffmanBuild(void);

/* The code of byte (0..255), left-aligned in 32 bits (first bit in the most
** significant position), its length in bits in *length (may be null).
** Returns 0 with *length 0 for a byte outside 0..255 or when the tree
** cannot be built. */
uint32_t UTLhuffmanCode(int byte, int *length);

/* Encodes the NUL-terminated text source and its NUL into destination (size
** bytes). Returns the number of bytes used, or 0 when the output would need
** size bytes or more (2138; a size below 1 too) or the tree cannot be built.
** Null arguments give 0. */
int UTLhuffmanEncode(const char *source, unsigned char *destination, int size);

/* Decodes one text from the sourceLength bytes of source into destination
** (at most size bytes): byte by byte until a NUL is stored. Returns the
** number of bytes stored, the NUL included, or 0 when the text does not end
** within size bytes (2137) or the coded bits run out before its NUL (2139,
** a damaged text: nothing past source + sourceLength is read); a size below
** 1 holds no text (2137, or 2139 when the bits run out first). Null
** arguments or a negative sourceLength give 0 without a message. On failure
** the destination holds what was decoded so far (not terminated). */
int UTLhuffmanDecode(const unsigned char *source, int sourceLength, char *destination, int size);

/* Reference decoder for tests: the same contract as UTLhuffmanDecode, one
** bit at a time down the tree. */
int _UTLhuffmanDecodeWalk(const unsigned char *source, int sourceLength, char *destination,
                          int size);

#endif
