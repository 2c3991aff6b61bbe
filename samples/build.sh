#!/usr/bin/env bash
# Makes the sample collection: writes the SGML sources (gen.py), draws the
# figures (figures.sh) and compiles every book with mkbook, then the
# virtual document over the manual and the reference, and the collection
# index over all books.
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
# The books are independent: they are compiled side by side.
pids=()
"$mkbook" -t section "${styles[@]}" "${figures[@]}" "$work/manual.sgm" "$coll" manual &
pids+=($!)
for book in reference notes guide; do
  "$mkbook" -t section "${styles[@]}" "$work/$book.sgm" "$coll" "$book" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
[ "$status" -eq 0 ] || exit 1
"$mkbook" -v -x -C "section=section" -C "table=tbl#table#tblbody" "${styles[@]}" "$work/t40.vdd" "$coll" t40
