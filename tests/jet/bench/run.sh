#!/usr/bin/env bash
# Jet reading benchmark: Google Benchmark figures of the engine, then whole-process
# timings of exporting every table of every sample (and of a generated 100,000-row
# table) with `jettool export` against `mdb-export`, median of RUNS runs.
#   usage: tests/jet/bench/run.sh [BUILD_DIR]   (default build; RUNS=5)
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=${1:-build}
runs=${RUNS:-5}
cmake --build "$build" --target bench_jet jettool >/dev/null
shared=$(sed -n 's/^WLQ_SHARED_DIR:PATH=//p' "$build/CMakeCache.txt")
samples="$shared/jet-samples"

"$build/bin/bench_jet" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
large="$build/test-scratch/jet/bench/large100k.mdb"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
pairs=$(mktemp)
trap 'rm -f "$pairs"' EXIT
list_pairs() { # file... -> "file<TAB>table" lines (listing is not timed)
  : > "$pairs"
  for f in "$@"; do
    mdb-tables -1 "$f" | while IFS= read -r t; do printf '%s\t%s\n' "$f" "$t" >> "$pairs"; done
  done
}
time_all() { # $1 = "ours" or "mdb": exports every listed table, one process each
  local tool=$1 start end f t
  start=$(date +%s.%N)
  while IFS=$'\t' read -r f t; do
    if [ "$tool" = none ]; then
      /bin/true "$f" "$t"
    elif [ "$tool" = ours ]; then
      "$build/bin/jettool" export "$f" "$t" >/dev/null
    else
      mdb-export -D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S' "$f" "$t" >/dev/null
    fi
  done < "$pairs"
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

report() { # label, files...
  local label=$1; shift
  list_pairs "$@"
  local ours=() mdb=() none=()
  for _ in $(seq "$runs"); do
    ours+=("$(time_all ours)")
    mdb+=("$(time_all mdb)")
    none+=("$(time_all none)")
  done
  local mo mm mn
  mo=$(printf '%s\n' "${ours[@]}" | median)
  mm=$(printf '%s\n' "${mdb[@]}" | median)
  mn=$(printf '%s\n' "${none[@]}" | median)
  printf '%-32s %3d tables  jettool %6.3f s  mdb-export %6.3f s  ratio %5.2fx  (/bin/true per table: %6.3f s)\n' \
    "$label" "$(wc -l < "$pairs")" "$mo" "$mm" "$(echo "$mm / $mo" | bc -l)" "$mn"
}

echo "whole-process export, median of $runs runs:"
report "all tables of all 16 samples" "$samples"/*.mdb
report "generated table, 100,000 rows" "$large"
