/*
** imageP.h
** What the image readers share: the recogniser, row sizes, memory and
** stream helpers, and every format's header and pixel reader.
*/
#ifndef ORVEX_IMAGEP_H
#define ORVEX_IMAGEP_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "image.h"

/* Line buffer of the recogniser and the header readers: at most 254
** characters a line. */
constexpr int IMG_LINE_MAX = 255;

/* Caps on what IMGread allocates: a larger image reports 8099. */
constexpr int64_t IMG_MAX_PIXELS = int64_t(1) << 26;
constexpr int64_t IMG_MAX_BUFFER = int64_t(1) << 28;

//----- memory and streams (every reader goes through these)

/* Overlap-safe copy, fill, and a read of up to n bytes (the count read). */
void _IMGcopy(void *dst, const void *src, size_t n);
void _IMGfill(void *dst, int value, size_t n);
size_t _IMGreadBytes(FILE *stream, void *dst, size_t n);
/* n zeroed bytes, or null (also for n of 0). Free with _IMGfree. */
void *_IMGalloc(size_t n);
void _IMGfree(void *p);

/* A scratch buffer from _IMGalloc that frees itself. */
struct ImgBufferDeleter {
  void operator()(uint8_t *p) const { _IMGfree(p); }
};
using ImgBuffer = std::unique_ptr<uint8_t, ImgBufferDeleter>;
/* n zeroed bytes in a buffer; empty for n below 1 or when memory runs out. */
inline ImgBuffer _IMGbuffer(int64_t n) {
  if (n < 1) return ImgBuffer();
  return ImgBuffer(static_cast<uint8_t *>(_IMGalloc(static_cast<size_t>(n))));
}

/* One line into buf (IMG_LINE_MAX bytes, terminated): its length, or -1 at
** the end of the file (buf then empty). Lines may hold NUL bytes. */
int _IMGreadLine(FILE *stream, char *buf);
/* The first line that does not begin with '#'; as _IMGreadLine. */
int _IMGreadDataLine(FILE *stream, char *buf);
/* Scans decimal numbers as "%d" does (blanks, a sign, digits; a value out
** of range is clamped): how many of the count wanted were found. */
int _IMGscanInts(const char *text, int count, long *out);

//----- row sizes

/* Bits per pixel / 8, rounded up. */
int _IMGbytesPerPixel(const RasterImage *image);
/* Bytes of one row's pixels for the format kind: (width + 7) / 8 for a
** 1-bit image but GIF, (bits x width + 7) / 8 for TIFF, else bytes per
** pixel x width. */
int64_t _IMGrowBytes(const RasterImage *image, int kind);
/* A byte count rounded up to the image's row alignment. */
int64_t _IMGalignRow(const RasterImage *image, int64_t rowBytes);
/* _IMGalignRow of _IMGrowBytes. */
int64_t _IMGrowStride(const RasterImage *image, int kind);
/* Start of image row `row` (0 the top) at the stride: from the buffer's
** start, or for pad code 1 from its last row upwards when bottomUp is set. */
uint8_t *_IMGrowAt(RasterImage *image, int64_t row, int64_t stride, bool bottomUp);
/* Entries 0 black and 1 white, in-use flags clear, used count 0. */
void _IMGsetBlackWhite(RasterImage *image);
/* 2 to the power of bits, for bits 0 to 30. */
int _IMGpowerOfTwo(int bits);

//----- recogniser

/* IMGread, also giving the kind it recognised (IMG_KIND_UNKNOWN when it
** gives no image). */
RasterImage *_IMGreadKind(FILE *stream, int padCode, int *kind);

/* Reads the first line and the format's header; sets width, height, bits
** per pixel and colour count. The kind, IMG_KIND_UNKNOWN when nothing fits
** (after its message). */
int _IMGsniff(RasterImage *image, FILE *stream);

//----- PNM, EPSI, Sun raster

int _IMGreadPBM(RasterImage *image, FILE *stream);
int _IMGreadPGM(RasterImage *image, FILE *stream);
int _IMGreadPPM(RasterImage *image, FILE *stream);
/* Reads height rows of width RGB triples and indexes them into the colour
** table (at most 2^bits per pixel entries, 4200 beyond); shared with TIFF.
** 0, or -1 when it stopped early. */
int _IMGreadRGBRows(RasterImage *image, FILE *stream);
int _IMGisEPSI(FILE *stream, const char *line, int length);
int _IMGepsiHeader(RasterImage *image, FILE *stream);
int _IMGreadEPSI(RasterImage *image, FILE *stream);
int _IMGsunHeader(RasterImage *image, FILE *stream);
int _IMGreadSun(RasterImage *image, FILE *stream);

//----- GIF

int _IMGgifHeader(RasterImage *image, FILE *stream);
int _IMGreadGIF(RasterImage *image, FILE *stream);

//----- TIFF, CALS and raw G4

/* 0, or IMG_KIND_UNKNOWN when the file cannot be used. */
int _IMGtiffHeader(RasterImage *image, FILE *stream);
int _IMGreadTIFF(RasterImage *image, FILE *stream);
/* Writes "name: type-T count-C value-V" for every tag of the file being
** read that has a count; a diagnostic. */
void _IMGdumpTags(FILE *stream);
/* 0, or -1 when record 9 holds no size (after 2201 "CALS"). */
int _IMGcalsHeader(RasterImage *image, FILE *stream);
int _IMGreadCALS(RasterImage *image, FILE *stream);
/* The stream stands behind the size line. */
int _IMGreadG4(RasterImage *image, FILE *stream);

#endif
