#!/usr/bin/env bash
# ibasetool: lines -> record file -> lines gives the records back; a file
# made from a dump holds the same records, and making it again from its own
# dump gives the same file byte for byte (the clock is fixed with -t).
set -euo pipefail
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'alpha\t=first value\nbeta\t#7 9\ngamma\t-\nesc\\tkey\t=line\\none\\x21\nalpha\t=replaced\n' > "$dir/in"
"$tool" make -t 1000 "$dir/a.ib" < "$dir/in"
"$tool" dump "$dir/a.ib" | sort > "$dir/out"
printf 'alpha\t=replaced\nbeta\t#7 9\nesc\\tkey\t=line\\none!\ngamma\t-\n' | sort > "$dir/want"
diff -u "$dir/want" "$dir/out"
"$tool" dump "$dir/a.ib" | "$tool" make -t 1000 "$dir/b.ib"
"$tool" dump "$dir/b.ib" | sort | diff -u "$dir/want" -
"$tool" dump "$dir/b.ib" | "$tool" make -t 1000 "$dir/c.ib"
cmp "$dir/b.ib" "$dir/c.ib"
# A damaged file is refused, not dumped.
head -c 20 "$dir/a.ib" > "$dir/cut.ib"
if "$tool" dump "$dir/cut.ib" > /dev/null 2>&1; then echo "cut file dumped"; exit 1; fi
echo "ibasetool round trip ok"
