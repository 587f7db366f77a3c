#!/usr/bin/env bash
# Writes in a 1,000,000-row table, measured in one run (figures in docs/performance.md):
#   1. the file: table Leistungen with three indexes, filled by one bulk insert in pieces
#      (`jet_measure make`; wall, CPU, peak memory);
#   2. one update, one insert and one delete with their indexes, without and with syncs
#      (`jet_measure writes`, median of WRITES each);
#   3. a delete of 10% of the rows, one atomic write per row (`jet_measure delete`), and
#      the same rows in one atomic write on a fresh copy (`jet_measure delete-bulk`);
#   4. `jettool compact` of the file after the delete (wall, CPU, peak memory via
#      /usr/bin/time), beside `cp` of the same file;
#   5. whole-process export of the table: `jettool export` against `mdb-export`;
#   6. the results checked: `jettool check` and `jet-oracle check` of the compacted file,
#      mdb-export of it without a warning.
#   usage: tests/jet/bench/measure1m.sh [BUILD_DIR]   (default build; ROWS=1000000, WRITES=50)
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=${1:-build}
rows=${ROWS:-1000000}
n=${WRITES:-50}
cmake --build "$build" --target jet_measure jettool >/dev/null
shared=$(sed -n 's/^WLQ_SHARED_DIR:PATH=//p' "$build/CMakeCache.txt")
work="$build/test-scratch/jet/bench-measure1m"
mkdir -p "$work"
echo "load: $(uptime)"
base="$work/base$rows.mdb"
[ -f "$base" ] || "$build/bin/jet_measure" make "$base" "$rows"
echo "file: $(( $(stat -c %s "$base") / 1048576 )) MB"
cp "$base" "$work/writes.mdb"
"$build/bin/jet_measure" writes "$work/writes.mdb" "$n"
cp "$base" "$work/deleted.mdb"
"$build/bin/jet_measure" delete "$work/deleted.mdb" 10
cp "$base" "$work/bulk-deleted.mdb"
"$build/bin/jet_measure" delete-bulk "$work/bulk-deleted.mdb" 10
"$build/bin/jettool" check "$work/bulk-deleted.mdb"
rm -f "$work/bulk-deleted.mdb"
rm -f "$work/compacted.mdb" "$work/copy.mdb"
s=$(date +%s.%N); cp "$work/deleted.mdb" "$work/copy.mdb"; e=$(date +%s.%N)
/usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$build/bin/jettool" compact "$work/deleted.mdb" "$work/compacted.mdb" >/dev/null
read -r wall user sys kb < "$work/time.txt"
printf 'compaction of %s MB: wall %.2f s, CPU %.2f s, peak %d MB (cp of the file: %.2f s); result %s MB\n' \
  "$(( $(stat -c %s "$work/deleted.mdb") / 1048576 ))" "$wall" "$(echo "$user + $sys" | bc)" "$(( kb / 1024 ))" \
  "$(echo "$e - $s" | bc)" "$(( $(stat -c %s "$work/compacted.mdb") / 1048576 ))"
seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N); echo "$e - $s" | bc; }
ours=$(seconds "$build/bin/jettool" export "$work/compacted.mdb" Leistungen)
mdb=$(seconds mdb-export "$work/compacted.mdb" Leistungen)
printf 'export of %s rows: jettool %.2f s  mdb-export %.2f s  ratio %.2fx\n' \
  "$(( rows - rows / 10 ))" "$ours" "$mdb" "$(echo "$mdb / $ours" | bc -l)"
"$build/bin/jettool" check "$work/compacted.mdb"
JDK_JAVA_OPTIONS=-XX:TieredStopAtLevel=1 "$shared/tools/jet-oracle/jet-oracle" check "$work/compacted.mdb" \
  > "$work/oracle.txt" || { tail -n 20 "$work/oracle.txt"; exit 1; }
echo "jet-oracle: $(grep -c '^PROBLEM' "$work/oracle.txt" || true) problems"
mdb-export "$work/compacted.mdb" Leistungen 2>"$work/mdb-warnings.txt" >/dev/null
if [ -s "$work/mdb-warnings.txt" ]; then echo "mdb-export warned:"; head "$work/mdb-warnings.txt"; exit 1; fi
echo "mdb-export: no warning"
echo "load: $(uptime)"
