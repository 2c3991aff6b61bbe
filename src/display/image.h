/*
** image.h
** Raster images: one in-memory record for every image file the reader
** shows, the reading entry that recognises the format, a few conversions
** and the writers.
**
** IMGread recognises the format from the file's first line, allocates the
** record and a zeroed pixel buffer, and hands the stream to the reader of
** that format. A damaged or short file gives an image that holds whatever
** the reader could store. Failures are reported by number with no error
** module (the process-wide default) and given as null or 0.
**
** Pixels: a 1-bit image holds eight pixels a byte, most significant bit
** first, a set bit black; an 8-bit image holds one colour-table index a
** byte. Rows follow one another at the row stride; with pad code
** IMG_PAD_BOTTOM_UP the last row comes first in the buffer.
*/
#ifndef ORVEX_IMAGE_H
#define ORVEX_IMAGE_H

#include <cstdint>
#include <cstdio>

/* One colour-table entry. Only entries with inUse set get a display colour. */
struct ImgColor {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  uint8_t inUse;
};

/* An image read by IMGread; owned by its caller, freed with IMGfree. */
struct RasterImage {
  int32_t width;          // pixels per row
  int32_t height;         // rows
  int16_t bitsPerPixel;   // 1 bi-level; 8 indexed colour or grey; others in transit
  int16_t rowAlignment;   // bits to which every row is padded: 8, 16 or 32
  uint8_t *pixels;        // rows one after another at the row stride
  int32_t padCode;        // the code given to IMGread
  // Scratch of the TIFF reader; zero for every other format.
  int32_t bitsPerSample;
  int32_t samplesPerPixel;
  int32_t photometric;
  int32_t compression;
  int32_t stripCount;
  int32_t rowsPerStrip;
  ImgColor *colorTable;   // colorCount entries
  int32_t colorCount;     // normally 2 to the power of bitsPerPixel
  int32_t usedCount;      // entries the reader filled
};

/* Pad codes: row alignment and row order. Any other code reads as 0. */
constexpr int IMG_PAD_TOP = 0;        // 8-bit rows, top row first (the raster view)
constexpr int IMG_PAD_BOTTOM_UP = 1;  // 32-bit rows, bottom row first
constexpr int IMG_PAD_PRINT = 2;      // 8-bit rows, top row first (the printer)
constexpr int IMG_PAD_WORD = 3;       // 16-bit rows, top row first

/* Formats as the recogniser names them (8 is not used). */
constexpr int IMG_KIND_PBM = 0;      // raw PBM, "P4"
constexpr int IMG_KIND_PGM = 1;      // raw PGM, "P5"
constexpr int IMG_KIND_PPM = 2;      // raw PPM, "P6"
constexpr int IMG_KIND_G4 = 3;       // raw G4, "G4"
constexpr int IMG_KIND_CALS = 4;     // CALS raster, "srcdocid:"
constexpr int IMG_KIND_TIFF = 5;     // "MM" or "II"
constexpr int IMG_KIND_GIF = 6;      // "GIF87a"
constexpr int IMG_KIND_SUN = 7;      // Sun raster, magic 0x59a66a95
constexpr int IMG_KIND_EPSI = 9;     // preview bitmap of an EPSI file
constexpr int IMG_KIND_UNKNOWN = 10;

/* Reads an image from a stream positioned at the file's start. A new image
** (free it with IMGfree), or null: the format is not recognised (2202), its
** size line is bad (2203), the buffer size is below 1 or above the library's
** cap (8099 "bad bytesToAllocate"), or memory runs out (8000 "image buffer";
** nothing for the record and the colour table). */
RasterImage *IMGread(FILE *stream, int padCode);

/* Frees the pixel buffer, the colour table and the record; null is ignored. */
void IMGfree(RasterImage *image);

/* The fields; -1 for no image (IMGpixels and IMGcolorTable: null). */
int IMGwidth(const RasterImage *image);
int IMGheight(const RasterImage *image);
int IMGdepth(const RasterImage *image);
int IMGpadCode(const RasterImage *image);
uint8_t *IMGpixels(RasterImage *image);
/* The colour table; its entry count and used count go to the out
** parameters (either may be null; both 0 for no image). */
ImgColor *IMGcolorTable(RasterImage *image, int *colorCount, int *usedCount);

/* Converts the image in place to 1 bit per pixel: an entry whose red +
** green + blue is below 500 becomes black. 1 on success or when already
** 1-bit; 0 without an image or pixels, or when memory runs out. */
int IMGtoBitmap(RasterImage *image);

/* Repacks every pixel to newBits bits (values unchanged, rows at the row
** alignment). newSource, when given, replaces the pixel buffer (which is
** freed; the image takes newSource, an allocation of the library's
** allocator) and is the source. 1 on success or when the width already
** matches; 0 without an image, or with neither pixels nor newSource, or when
** memory runs out. */
int IMGchangeDepth(RasterImage *image, int newBits, uint8_t *newSource);

/* Writers. PBM writes each row's first (width + 7) / 8 bytes; PGM and PPM
** take width x height consecutive 8-bit indices and write their entries'
** red bytes (PGM) or red, green and blue (PPM). 0 on success, -1 without an
** image, pixels or colour table, or on a write error. */
int IMGwritePBM(RasterImage *image, FILE *stream);
int IMGwritePGM(RasterImage *image, FILE *stream);
int IMGwritePPM(RasterImage *image, FILE *stream);
/* Sun raster, type 1: repacks to 1 bit (depth below 2) or 8; the result of
** the closing flush (0, or EOF), -1 without an image. */
int IMGwriteSun(RasterImage *image, FILE *stream);
/* The raw G4 format: "G4", the size line, then Group 4 coded rows of a
** 1-bit image. 0 on success, -1 on failure. */
int IMGwriteG4(RasterImage *image, FILE *stream);
/* Not available: reports "writeTIFF not yet supported" (severity 2000) and
** writes nothing; -1. */
int IMGwriteTIFF(RasterImage *image, FILE *stream);

#endif
