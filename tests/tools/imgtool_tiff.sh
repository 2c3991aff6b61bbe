#!/usr/bin/env bash
# imgtool reads TIFF, CALS and raw G4 files: its PNM of a few corpus files
# holds the converter's pixels, and -i names the kind and size.
#   imgtool_tiff.sh IMGTOOL CONVERT CORPUS
set -euo pipefail
imgtool=$1 convert=$2 corpus=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
check() {  # check FILE "KIND WIDTH HEIGHT DEPTH"
  local info
  info=$("$imgtool" -i "$corpus/$1")
  [ "$info" = "$2" ] || { echo "imgtool -i $1: '$info', wanted '$2'" >&2; exit 1; }
  "$imgtool" "$corpus/$1" "$tmp/out.pnm"
  "$convert" "$tmp/out.pnm" -strip -depth 8 "ppm:$tmp/got.ppm"
  "$convert" "$corpus/$1.ppm" -strip -depth 8 "ppm:$tmp/want.ppm"
  cmp -s "$tmp/got.ppm" "$tmp/want.ppm" || { echo "imgtool $1: pixels differ" >&2; exit 1; }
}
check tiffcp-drawing-mw-g4-many-B.tif "5 700 500 1"
check tiffcp-greynoise-lzw-one-L.tif "5 640 480 8"
check tiffcp-grey4-packbits-many-B.tif "5 257 131 4"
check tiffcp-palette-lzw-many-L.tif "5 200 150 8"
check tiffcp-rgb-none-one-B.tif "5 200 150 8"
check cals-noise.cal "4 301 97 1"
check group4-drawing.g4 "3 700 500 1"
# A truncated raw G4 file still gives its completed lines, and says where
# the data ended.
head -c $(($(wc -c < "$corpus/group4-drawing.g4") / 2)) "$corpus/group4-drawing.g4" > "$tmp/cut.g4"
"$imgtool" "$tmp/cut.g4" "$tmp/cut.pnm" 2> "$tmp/err"
grep -q 'Group 4 image data stop (eof) at line [0-9]' "$tmp/err" ||
  { echo "no end-of-data report: $(cat "$tmp/err")" >&2; exit 1; }
echo ok
