#!/usr/bin/env bash
# Makes the image decode corpus and sweeps a fuzz target over the files of
# one format: each file whole, truncated and with bits flipped, one process
# a file so that the memory limit holds for each.
#   image_sweep.sh TARGET CORPUS_SCRIPT SUFFIX...
set -euo pipefail
target=$1 script=$2
shift 2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
bash "$script" "$dir"
files=()
for suffix in "$@"; do
  for f in "$dir"/*."$suffix"; do [ -e "$f" ] && files+=("$f"); done
done
[ ${#files[@]} -gt 0 ] || { echo "no corpus files for $*" >&2; exit 1; }
for f in "${files[@]}"; do
  echo "$(basename "$f"): $("$target" --sweep "$f" | tail -1)"
done
