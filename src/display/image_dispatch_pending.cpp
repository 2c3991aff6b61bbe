/*
** image_dispatch_pending.cpp
** TIFF, CALS and raw G4 until their readers and the Group 4 codec arrive:
** the formats are recognised but refused, and nothing is decoded.
*/
#include "err.h"
#include "image.h"
#include "image.msg"
#include "imageP.h"

int _IMGtiffHeader(RasterImage *, FILE *) {
  ERRreport<2207>(nullptr, "format", "TIFF");
  return IMG_KIND_UNKNOWN;
}

int _IMGreadTIFF(RasterImage *, FILE *) { return -1; }

int _IMGcalsHeader(RasterImage *, FILE *) {
  ERRreport<2207>(nullptr, "format", "CALS");
  return -1;
}

int _IMGreadCALS(RasterImage *, FILE *) { return -1; }

int _IMGreadG4(RasterImage *, FILE *) {
  ERRreport<2207>(nullptr, "format", "G4");
  return -1;
}

int IMGwriteG4(RasterImage *, FILE *) {
  ERRreport<2207>(nullptr, "format", "G4");
  return -1;
}
