#!/usr/bin/env bash
# imgtool: "-i FILE" prints kind, width, height and depth; "FILE OUT.pnm"
# writes P4, P5 or P6 by the image's kind of pixels; a refused file gives
# the reader's message on standard error and exit status 1.
set -euo pipefail
tool=$1
export LANG=C
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
printf 'P4\n10 2\n\xc0\x40\x01\x80' > a.pbm
printf 'P6\n2 1\n255\n\x10\x10\x10\xf0\xf0\xf0' > grey.ppm
printf 'P6\n2 1\n255\n\x10\x20\x30\xf0\xf0\xf0' > colour.ppm
printf '%%!PS-Adobe-3.0 EPSF-3.0\n%%%%BeginPreview: 3 1 4 1\n%% 12f0\n%%%%EndPreview\n' > four.epsi

[ "$("$tool" -i a.pbm)" = "0 10 2 1" ]
[ "$("$tool" -i colour.ppm)" = "2 2 1 8" ]
[ "$("$tool" -i four.epsi)" = "9 3 1 4" ]

"$tool" a.pbm out.pnm
cmp out.pnm a.pbm
"$tool" grey.ppm out.pnm
printf 'P5\n2 1\n255\n\x10\xf0' | cmp out.pnm -
"$tool" colour.ppm out.pnm
cmp out.pnm colour.ppm
# Four bits a pixel, widened; the preview fills no colours: black.
"$tool" four.epsi out.pnm
printf 'P5\n3 1\n255\n\0\0\0' | cmp out.pnm -

# Refused: the message on standard error, status 1, nothing on standard output.
printf 'GIF89a\1\0\1\0\0\0\0' > new.gif
for args in "-i new.gif" "new.gif out2.pnm"; do
  set +e
  # shellcheck disable=SC2086
  "$tool" $args > stdout 2> stderr
  status=$?
  set -e
  [ "$status" -eq 1 ] || { echo "status $status for $args"; exit 1; }
  grep -q 'The bitmap format of the image is not recognised' stderr || { cat stderr; exit 1; }
  [ ! -s stdout ]
done
[ ! -e out2.pnm ]
echo "imgtool interface ok"
