#!/usr/bin/env bash
# Makes the decode corpus of the image readers with ImageMagick and netpbm:
#   image_corpus.sh OUTDIR
# Every file lands in OUTDIR; OUTDIR/manifest lists one a line as
#   FILE KIND REFERENCE
# KIND is the recogniser's kind number; REFERENCE is "-" when the decoded
# pixels must equal what ImageMagick makes of FILE, else the file whose
# pixels they must equal (ImageMagick cannot decode an EPSI preview itself).
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
: > manifest
add() { echo "$1 $2 $3" >> manifest; }
export LANG=C MAGICK_THREAD_LIMIT=1

# Sources: ImageMagick's built-in pictures and patterns, made deterministic.
convert rose: -monochrome pbm:rose.pbm;                         add rose.pbm 0 -
convert -size 17x9 pattern:checkerboard -monochrome pbm:check17.pbm;  add check17.pbm 0 -
pbmmake -gray 33 7 > gray33.pbm;                                add gray33.pbm 0 -
convert rose: -colorspace gray -colors 200 pgm:rose.pgm;        add rose.pgm 1 -
convert -size 301x19 gradient:black-white -depth 8 pgm:grad.pgm; add grad.pgm 1 -
convert rose: -colors 256 -type Palette ppm:rose.ppm;           add rose.ppm 2 -
convert netscape: -depth 8 ppm:netscape.ppm;                    add netscape.ppm 2 -
convert -size 13x11 xc:'#10e0a0' -depth 8 ppm:flat13.ppm;       add flat13.ppm 2 -

# Sun raster: depth 1 and 8, plain and byte-encoded, odd widths.
pnmtorast -standard rose.pbm > sun1.ras;                        add sun1.ras 7 -
pnmtorast -rle rose.pbm > sun1rle.ras;                          add sun1rle.ras 7 -
pnmtorast -standard check17.pbm > sun1w17.ras;                  add sun1w17.ras 7 -
convert rose: -colors 64 -type Palette sun:sun8.ras;            add sun8.ras 7 -
pnmtorast -standard rose.ppm > sun8n.ras 2>/dev/null;           add sun8n.ras 7 -
pnmtorast -rle rose.ppm > sun8rle.ras 2>/dev/null;              add sun8rle.ras 7 -
pnmtorast -rle netscape.ppm > sun8rle2.ras 2>/dev/null;         add sun8rle2.ras 7 -

# EPSI previews (netpbm's writer; its preview keeps the PBM's bits, cropped
# to the black pixels' bounding box).
pbmtoepsi rose.pbm > rose.epsi;                                 add rose.epsi 9 rose.pbm
pbmtoepsi gray33.pbm > gray33.epsi;  pnmcrop -white gray33.pbm > gray33c.pbm 2>/dev/null
add gray33.epsi 9 gray33c.pbm

# GIF87a: global tables of several sizes, interlace, a comment extension,
# a table that fills, with clear codes and without.
convert rose: -colors 64 gif87:rose.gif;                        add rose.gif 6 -
convert rose: -colors 64 -interlace GIF gif87:rosei.gif;        add rosei.gif 6 -
# A comment makes the writer say GIF89a; the structure is that of GIF87a
# with one extension block, so the signature is put back to 87a.
pamtogif -comment 'a comment extension' < rose.ppm > rosec.gif 2>/dev/null
printf 'GIF87a' | dd of=rosec.gif conv=notrunc status=none;     add rosec.gif 6 -
convert check17.pbm gif87:check17.gif;                          add check17.gif 6 -
convert -size 5x10 gradient:red-blue -colors 4 -interlace GIF gif87:grad10i.gif;  add grad10i.gif 6 -
convert -seed 7 -size 320x240 plasma:fractal -colors 256 gif87:plasma.gif;  add plasma.gif 6 -
convert -seed 7 -size 320x240 plasma:fractal -colors 256 ppm:plasma.ppm
pamtogif -noclear < plasma.ppm > plasmanc.gif 2>/dev/null;      add plasmanc.gif 6 -
pamtogif -interlace < rose.ppm > rosenp.gif 2>/dev/null;        add rosenp.gif 6 -
ppmtogif < netscape.ppm > netscape.gif 2>/dev/null;             add netscape.gif 6 -
rm -f plasma.ppm
