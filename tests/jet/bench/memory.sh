#!/usr/bin/env bash
# Peak memory and time of the Jet engine's whole-table work, side by side with an older
# build when one is given (runs alternate, so both see the same load):
#   1. `jettool compact` of the ~92 MB grade file (`wlq-sample --rows 300000 --plain`);
#   2. `jettool compact` of the 1,000,000-row file of measure1m.sh (`jet_measure make`);
#   3. `jet_measure make` itself: one bulk insert in pieces, three indexes built at its end;
#   4. `jettool check` of the compacted 1,000,000-row file.
# The compacted files of both builds are compared byte for byte.
#   usage: tests/jet/bench/memory.sh [BUILD_DIR] [OLDER_BUILD_DIR]   (RUNS=3)
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=${1:-build}
older=${2:-}
runs=${RUNS:-3}
cmake --build "$build" --target jet_measure jettool wlq-sample >/dev/null
work="$build/test-scratch/jet/bench-memory"
mkdir -p "$work"
grades="$work/grades300k"
[ -d "$grades" ] || "$build/bin/wlq-sample" --out "$grades" --rows 300000 --plain --db-password Bench2026 >/dev/null
src=$(ls "$grades"/Noten/*.rzt | head -n 1)
base="$work/base1m.mdb"
[ -f "$base" ] || "$build/bin/jet_measure" make "$base" 1000000 >/dev/null
builds=("$build")
[ -n "$older" ] && builds=("$older" "$build")
measure() { # label, command...
  local label=$1
  shift
  /usr/bin/time -f "$label: wall %e s, CPU user %U s + system %S s, peak %M KB" "$@" >/dev/null 2>"$work/err.txt" \
    || { cat "$work/err.txt"; exit 1; }
  tail -n 1 "$work/err.txt"
}
echo "load: $(uptime)"
for _ in $(seq "$runs"); do
  for i in "${!builds[@]}"; do
    b=${builds[$i]} tag=build$i
    rm -f "$work/c300k-$tag.mdb" "$work/c1m-$tag.mdb" "$work/make-$tag.mdb"
    measure "compact 300k ($b)" "$b/bin/jettool" --password Bench2026 compact "$src" "$work/c300k-$tag.mdb"
    measure "compact 1M ($b)" "$b/bin/jettool" compact "$base" "$work/c1m-$tag.mdb"
    measure "bulk insert 1M ($b)" "$b/bin/jet_measure" make "$work/make-$tag.mdb" 1000000
    measure "check 1M ($b)" "$b/bin/jettool" check "$work/c1m-$tag.mdb"
  done
done
echo "load: $(uptime)"
if [ -n "$older" ]; then
  for f in c300k c1m; do
    cmp -s "$work/$f-build0.mdb" "$work/$f-build1.mdb" && echo "$f: compacted files identical" || echo "$f: compacted files DIFFER"
  done
fi
