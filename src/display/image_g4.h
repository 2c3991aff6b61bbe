/*
** image_g4.h
** The two-dimensional (Group 4) codec of the image library, shared by the
** CALS, raw G4 and TIFF readers and by the raw G4 writer. Internal to the
** image module.
**
** Pixels are numbered from 1 to the width; position 0 is the imaginary
** white pixel before the line, and changing elements (pixels that differ
** from the one before) exist at every position past the end of the line.
** The encoder scans byte-per-pixel lines (one byte a pixel, 0 white and
** 255 black, sentinel bytes after the width); the decoder keeps each line
** as its list of changing elements.
*/
#ifndef ORVEX_IMAGE_G4_H
#define ORVEX_IMAGE_G4_H

#include <cstdint>
#include <cstdio>

struct RasterImage;

/* A node of a decode tree. Interior nodes have kind 127 and value 0xFFFF;
** leaves carry one of the kinds below. */
struct G4Node {
  const G4Node *child[2];
  uint16_t value;
  int8_t kind;
  uint8_t colour;  // colour of the pixel at the end of the run: 0 or 255
};

enum {
  G4_END_OF_STREAM = -1,  // fixed node at the end of the data
  G4_NO_CODE = 0,         // fixed node for bits that form no code
  G4_MAKE_UP = 1,
  G4_TERMINATING = 2,
  G4_END_OF_BLOCK = 3,
  G4_PASS = 4,
  G4_HORIZONTAL = 5,
  G4_VERTICAL = 6,
  G4_EXTENSION = 7,
  G4_INTERIOR = 127,
};

/* Widest line the codec takes. */
constexpr int G4_MAX_WIDTH = 65535;

/* Roots of the white-run, black-run and mode trees. Built from the code
** texts on first use and kept for the life of the process. */
const G4Node *_IMGg4Tree(int which);  // 0 white, 1 black, 2 mode

/* Counts the leaves of a tree and writes "leaves: %d\n" to out (may be
** null). A diagnostic. */
int _IMGg4CountLeaves(const G4Node *root, FILE *out);

/* Where decoded lines go: the first row, the signed step between rows in
** bytes, and the count of rows that may be written. */
struct G4Rows {
  uint8_t *first;
  long step;
  int rows;
};

/* Decodes up to lines lines of width pixels from stream into rows (packed
** eight pixels a byte, most significant bit first, set for black; the
** bytes of a row past the width are left alone). At most limit bytes are
** read (-1: up to the end of the stream). Lines are numbered from
** firstLine in messages (4207 "eof", "unknown" or "uncompressed" with the
** line when the data end early or are damaged; a stop mid-line packs the
** partial line with the rest white). Returns the count of lines completed,
** -1 when the width is not 1 to 65535 or memory runs out (nothing
** written). */
int _IMGg4DecodeRows(FILE *stream, long limit, const G4Rows &rows, int width, int lines,
                     int firstLine);

/* Decodes lines Group 4 lines of the image's width into the image's rows
** from image row firstRow (0 the top; for pad code 1 the rows go upwards
** from the buffer's end), never past its last row; lines are numbered from
** firstRow + 1 in messages. At most limit bytes are read (-1: to the end of
** the stream). Returns the count of lines completed, or -1 (see above). */
int _IMGg4Decode(RasterImage *image, FILE *stream, int firstRow, int lines, long limit);

/* Encodes height packed rows (first row, signed step between rows) of
** width pixels and the end-of-block code to stream. Returns 0, or -1 when
** the width is not 1 to 65535, memory runs out or writing fails. */
int _IMGg4EncodeRows(FILE *stream, const uint8_t *first, long step, int width, int height);

#endif
