#!/usr/bin/env bash
# Jet scale benchmark, side by side in one run:
#   1. whole-process export of a 1,000,000-row table: `jettool export` against `mdb-export`
#      (median of RUNS runs, output to /dev/null);
#   2. compaction of a ~100 MB grade file (`wlq-sample --rows 300000 --plain`): wall time
#      and peak memory of `jettool compact`, beside a plain `cp` of the same file.
#   usage: tests/jet/bench/scale.sh [BUILD_DIR]   (default build; RUNS=3)
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=${1:-build}
runs=${RUNS:-3}
cmake --build "$build" --target jet_makelarge jettool wlq-sample >/dev/null
shared=$(sed -n 's/^WLQ_SHARED_DIR:PATH=//p' "$build/CMakeCache.txt")
work="$build/test-scratch/jet/bench-scale"
mkdir -p "$work"
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N); echo "$e - $s" | bc; }

large="$work/large1m.mdb"
[ -f "$large" ] || "$build/bin/jet_makelarge" "$shared/jet-samples/testV2000.mdb" "$large" Table1 E 1000000
ours=() mdb=()
for _ in $(seq "$runs"); do
  ours+=("$(seconds "$build/bin/jettool" export "$large" Table1)")
  mdb+=("$(seconds mdb-export -D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S' "$large" Table1)")
done
mo=$(printf '%s\n' "${ours[@]}" | median)
mm=$(printf '%s\n' "${mdb[@]}" | median)
printf 'export of 1,000,000 rows (%s MB): jettool %.3f s  mdb-export %.3f s  ratio %.2fx\n' \
  "$(( $(stat -c %s "$large") / 1048576 ))" "$mo" "$mm" "$(echo "$mm / $mo" | bc -l)"

grades="$work/grades300k-bench"
if [ ! -d "$grades" ]; then
  "$build/bin/wlq-sample" --out "$grades" --rows 300000 --plain --db-password Bench2026 >/dev/null
fi
src=$(ls "$grades"/Noten/*.rzt | head -n 1)
rm -f "$work/compacted.mdb" "$work/copy.mdb"
cp_s=$(seconds cp "$src" "$work/copy.mdb")
/usr/bin/time -f '%e %M' -o "$work/time.txt" "$build/bin/jettool" --password Bench2026 compact "$src" "$work/compacted.mdb" >/dev/null
read -r wall kb < "$work/time.txt"
printf 'compaction of %s MB: %.2f s, peak %d MB (cp of the file: %.2f s); result %s MB\n' \
  "$(( $(stat -c %s "$src") / 1048576 ))" "$wall" "$(( kb / 1024 ))" "$cp_s" "$(( $(stat -c %s "$work/compacted.mdb") / 1048576 ))"
