/*
** image_dispatch_pending.cpp
** TIFF until its reader arrives: the format is recognised but refused.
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
