#!/usr/bin/env bash
# Makes the comparison corpus of the TIFF, CALS and raw G4 readers in OUTDIR
# with the system's converters, and writes OUTDIR/manifest: one line per
# file, "<maker> <file> <reference>", the reference being the converter's
# own decoding of the file as a PPM.
#
#   image_tiff_corpus.sh CONVERT TIFFCP PNMTOTIFF TIFFINFO OUTDIR
#
# Left out on purpose, because the reader does not apply them: FillOrder
# (bits least significant first), Predictor (horizontal differencing) and
# Group 4 strips with min-is-black. Every TIFF made here is checked for
# them, and the script fails if one slips in.
set -euo pipefail
convert=$1 tiffcp=$2 pnmtotiff=$3 tiffinfo=$4 out=$5
rm -rf "$out"
mkdir -p "$out/src"
cd "$out"
manifest=manifest.tmp
: > "$manifest"

ref() {  # ref FILE [READ-FORMAT]: the converter's decoding of FILE
  "$convert" "${2:-$1}" -depth 8 "ppm:$1.ppm"
}
add() {  # add MAKER FILE [READ-FORMAT]
  local maker=$1 file=$2
  case "$file" in
    *.tif)
      local info
      info=$("$tiffinfo" "$file" 2>/dev/null)
      if grep -qi 'FillOrder: lsb' <<< "$info" || grep -qi 'Predictor: horizontal' <<< "$info" ||
         { grep -qi 'Group 4' <<< "$info" && grep -qi 'min-is-black' <<< "$info"; }; then
        echo "image_tiff_corpus: $file uses what the reader does not apply" >&2
        exit 1
      fi ;;
  esac
  ref "$file" "${3:-}"
  echo "$maker $file $file.ppm" >> "$manifest"
}

# Sources, uncompressed. Bi-level ones in both photometric senses.
"$convert" -size 700x500 xc:white -fill black -stroke black \
  -draw "circle 350,250 350,40" -draw "rectangle 12,12 80,488" \
  -draw "line 0,499 699,0" -fill white -draw "circle 350,250 350,140" \
  -draw "polygon 600,20 690,200 520,300" -monochrome src/drawing.pbm
"$convert" -seed 3 -size 301x97 xc:gray50 +noise Random -colorspace Gray -threshold 50% \
  -monochrome src/noise.pbm
"$convert" -seed 4 -size 257x131 plasma:fractal -colorspace Gray -depth 8 src/grey.pgm
"$convert" -seed 6 -size 640x480 xc:gray50 +noise Random -colorspace Gray -depth 8 src/greynoise.pgm
"$convert" src/grey.pgm -depth 4 src/grey4.pgm
"$convert" -seed 5 -size 200x150 plasma: -depth 8 -colors 200 src/colour.ppm
"$convert" -seed 7 -size 123x77 plasma: -depth 8 -colors 40 src/few.ppm

for b in drawing noise; do
  "$convert" src/$b.pbm -define quantum:polarity=min-is-white -compress none src/$b-mw.tif
  "$convert" src/$b.pbm -define quantum:polarity=min-is-black -compress none src/$b-mb.tif
done
for g in grey greynoise grey4; do "$pnmtotiff" -none src/$g.pgm > src/$g.tif 2> /dev/null; done
"$convert" src/colour.ppm -type Palette -depth 8 -compress none src/palette.tif
"$convert" src/colour.ppm -type TrueColor -depth 8 -compress none src/rgb.tif
"$convert" src/few.ppm -type TrueColor -depth 8 -compress none src/rgbfew.tif

# tiffcp: every compression, one strip and many, both byte orders.
n=0
for s in drawing-mw drawing-mb noise-mw noise-mb grey greynoise grey4 palette rgb rgbfew; do
  for c in none packbits lzw g4; do
    case "$c:$s" in
      g4:*-mw) ;;
      g4:*) continue ;;
    esac
    for strip in one many; do
      for order in -B -L; do
        n=$((n + 1))
        rows=()
        [ $strip = many ] && rows=(-r 7)
        f=tiffcp-$s-$c-$strip$order.tif
        "$tiffcp" -c $c "${rows[@]}" $order src/$s.tif $f
        add tiffcp-$c $f
      done
    done
  done
done

# pnmtotiff straight from the PNM sources.
for s in drawing noise; do
  for c in -none -packbits -lzw; do
    "$pnmtotiff" $c src/$s.pbm > pnmtotiff-$s$c.tif 2> /dev/null
    add pnmtotiff pnmtotiff-$s$c.tif
  done
  "$pnmtotiff" -g4 -miniswhite src/$s.pbm > pnmtotiff-$s-g4.tif 2> /dev/null
  add pnmtotiff pnmtotiff-$s-g4.tif
  "$pnmtotiff" -lzw -rowsperstrip 5 src/$s.pbm > pnmtotiff-$s-lzw5.tif 2> /dev/null
  add pnmtotiff pnmtotiff-$s-lzw5.tif
done
for s in grey grey4 greynoise; do
  for c in -none -packbits -lzw; do
    "$pnmtotiff" $c src/$s.pgm > pnmtotiff-$s$c.tif 2> /dev/null
    add pnmtotiff pnmtotiff-$s$c.tif
  done
done
for s in colour few; do
  for c in -none -packbits -lzw; do
    "$pnmtotiff" $c src/$s.ppm > pnmtotiff-$s-palette$c.tif 2> /dev/null
    add pnmtotiff pnmtotiff-$s-palette$c.tif
    "$pnmtotiff" -truecolor $c src/$s.ppm > pnmtotiff-$s-rgb$c.tif 2> /dev/null
    add pnmtotiff pnmtotiff-$s-rgb$c.tif
  done
done

# CALS raster and raw G4 (the converter writes the data; the raw header is
# put in front).
for s in drawing noise; do
  "$convert" src/$s.pbm cals:cals-$s.cal
  add cals cals-$s.cal
  "$convert" src/$s.pbm group4:src/$s.g4
  size=$("$convert" src/$s.pbm -format '%w %h' info:)
  { printf 'G4\n%s\n' "$size"; cat src/$s.g4; } > group4-$s.g4
  # This converter cannot read its own raw G4 back; the picture it coded is
  # the reference.
  "$convert" src/$s.pbm -depth 8 ppm:group4-$s.g4.ppm
  echo "group4 group4-$s.g4 group4-$s.g4.ppm" >> "$manifest"
done

mv "$manifest" manifest
