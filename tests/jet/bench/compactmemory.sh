#!/usr/bin/env bash
# Peak resident memory of `jettool compact` against the size of the file it writes. The page
# caches of source and copy are bounded (32 MiB each), the sorted entries of one index build
# by the sort budget: a compaction of any file stays below 96 MB resident. Files of
# measure1m.sh's table (three indexes, memo values):
#   ~100 MB   `jet_measure make` with 860,000 rows (short memos, many rows and keys)
#   ~1 GB     `jet_measure make-memo` of 1,024 MB (memos of 2,000-4,000 characters)
# For each: wall time, CPU time and peak resident memory of the compaction (/usr/bin/time),
# the sizes, `jettool check` of the copy; the run fails when a peak reaches the limit.
#   usage: tests/jet/bench/compactmemory.sh [BUILD_DIR]
#          (FILES="rows:860000 mb:1024", LIMIT_MB=96, JETTOOL=another build's jettool for a
#          before/after; the files are kept for reruns)
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=${1:-build}
files=${FILES:-"rows:860000 mb:1024"}
limit=${LIMIT_MB:-96}
tool=${JETTOOL:-$build/bin/jettool}
cmake --build "$build" --target jet_measure jettool >/dev/null
work="$build/test-scratch/jet/bench-compactmemory"
mkdir -p "$work"
echo "load: $(uptime)"
status=0
jet_rows() { "$build/bin/jettool" export "$1" Leistungen | tail -n +2 | wc -l | awk '{print $1 " rows"}'; }
for f in $files; do
  kind=${f%%:*} n=${f#*:}
  src="$work/base-$kind$n.mdb"
  if [ ! -f "$src" ]; then
    if [ "$kind" = rows ]; then "$build/bin/jet_measure" make "$src" "$n" >/dev/null
    else "$build/bin/jet_measure" make-memo "$src" "$n" >/dev/null; fi
  fi
  dst="$work/compacted-$kind$n.mdb"
  rm -f "$dst"
  /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$tool" compact "$src" "$dst" >/dev/null
  read -r wall user sys kb < "$work/time.txt"
  peak=$(( kb / 1024 ))
  printf 'compaction of %s MB (%s) to %s MB: wall %.2f s, CPU %.2f s, peak %d MB (limit %d MB)\n' \
    "$(( $(stat -c %s "$src") / 1048576 ))" "$(jet_rows "$src")" "$(( $(stat -c %s "$dst") / 1048576 ))" \
    "$wall" "$(echo "$user + $sys" | bc)" "$peak" "$limit"
  "$build/bin/jettool" check "$dst" >/dev/null
  if [ "$peak" -ge "$limit" ]; then
    echo "  peak memory $peak MB reaches the limit of $limit MB"
    status=1
  fi
  rm -f "$dst"
done
echo "load: $(uptime)"
exit $status
