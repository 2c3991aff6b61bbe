#!/usr/bin/env bash
# Makes the sample collection: writes the SGML sources (gen.py), draws the
# figures (figures.sh) and compiles every book with mkbook, then the
# virtual document over the manual and the reference.
#   build.sh MKBOOK COLLECTION_DIR WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mkbook=$1
coll=$2
work=$3
export LANG=C
rm -rf "$work"
mkdir -p "$work" "$coll"
python3 "$here/gen.py" "$work" > "$work/sizes.txt"
cp "$here/dtd/sample.dtd" "$here/map.txt" "$work/"
bash "$here/figures.sh" "$work/figures"
styles=()
for s in "$here"/styles/*; do styles+=(-s "$s"); done
figures=()
for f in "$work"/figures/*; do figures+=(-f "$f"); done
"$mkbook" -t section "${styles[@]}" "${figures[@]}" "$work/manual.sgm" "$coll" manual
for book in reference notes guide; do
  "$mkbook" -t section "${styles[@]}" "$work/$book.sgm" "$coll" "$book"
done
"$mkbook" -v "${styles[@]}" "$work/t40.vdd" "$coll" t40
