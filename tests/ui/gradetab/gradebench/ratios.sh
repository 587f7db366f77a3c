#!/usr/bin/env bash
# The two speed goals of the grade tab, each a ratio against its peer measured in this run:
#
#  1. Opening a protected grade file of 5,000 rows into the grids (bench_gradegrid,
#     BM_OpenIntoGrids, median) against what a user's own tools need for the same file:
#     gpg -d (key imported, passphrase given, agent warm) plus mdb-export of every table,
#     median of 5 runs. Goal: at most a quarter.
#  2. One validated grade write as the grid does it against one synced single-row UPDATE in
#     SQLite on a table of 5,000 rows (journal_mode=DELETE, synchronous=FULL) in the grade
#     file's own folder: both in one process (bench_gradegrid --einzeln=60), each operation
#     timed alone with the steady clock, the two in turn, median of 60 each. Goal: at most one.
#     (The sqlite3 shell's .timer rounds each statement to whole milliseconds: useless here.)
#
# Usage: tests/ui/gradetab/gradebench/ratios.sh [--write-only | --open-only] [build folder]
#        (default: build; --write-only / --open-only measure only that ratio)
# Needs build/bin/{wlq-sample,bench_gradegrid}, gpg, mdbtools (scripts/setup-tests.sh).
set -euo pipefail
cd "$(dirname "$0")/../../../.."
open=1 write=1
case "${1:-}" in
  --write-only) open=0; shift ;;
  --open-only) write=0; shift ;;
esac
build=${1:-build}
bin="$build/bin"
for t in "$bin/wlq-sample" "$bin/bench_gradegrid"; do
  [ -x "$t" ] || { echo "fehlt: $t (WLQ_JOBS=4 bash scripts/build.sh $build)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/wlq-ratios-XXXXXX")
gnupg=$(mktemp -d "${TMPDIR:-/tmp}/wlq-g-XXXXXX") # short: the agent's socket lives in it
cleanup() {
  gpgconf --homedir "$gnupg" --kill gpg-agent >/dev/null 2>&1 || true
  rm -rf "$work" "$gnupg"
}
trap cleanup EXIT
pass=Ratio-Passphrase-1

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
now_ms() { date +%s.%N | awk '{printf "%.3f", $1*1000}'; }

"$bin/wlq-sample" --out "$work/sv" --rows 5000 --passphrase "$pass" >/dev/null
rzt="$work/sv/Noten/mue_2025_1.rzt"

# ---- 1. the peer of the opening: gpg -d plus mdb-export of every table --------------------
peer_open_ms=0 peer_open=()
if [ "$open" = 1 ]; then
g=(gpg --homedir "$gnupg" --batch --no-tty --quiet --pinentry-mode loopback --passphrase "$pass")
"${g[@]}" --import "$work/sv/Key/MUE.skr" 2>/dev/null
"${g[@]}" -d "$rzt" > "$work/warm.mdb" 2>/dev/null # the agent is warm from here on
tables=$(mdb-tables -1 "$work/warm.mdb")
peer_open=()
for run in 1 2 3 4 5; do
  t0=$(now_ms)
  "${g[@]}" -d "$rzt" > "$work/plain.mdb" 2>/dev/null
  while IFS= read -r t; do
    [ -n "$t" ] && mdb-export "$work/plain.mdb" "$t" > /dev/null
  done <<< "$tables"
  t1=$(now_ms)
  peer_open+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.1f", b-a}')")
done
peer_open_ms=$(printf '%s\n' "${peer_open[@]}" | median)
fi

# ---- 2. the write and its peer, timed alone in one process ---------------------------------
ours_write_ms=0 peer_write_ms=0 write_out=
if [ "$write" = 1 ]; then
write_out=$(QT_QPA_PLATFORM=offscreen "$bin/bench_gradegrid" --einzeln="${WRITES:-60}" 2>/dev/null)
ours_write_ms=$(awk '/^ours median/ {print $3}' <<< "$write_out")
peer_write_ms=$(awk '/^sqlite median/ {print $3}' <<< "$write_out")
fi

# ---- ours ----------------------------------------------------------------------------------
if [ "$open" = 1 ]; then
out=$(QT_QPA_PLATFORM=offscreen "$bin/bench_gradegrid" --benchmark_format=console --benchmark_filter=BM_OpenIntoGrids 2>/dev/null)
ours_open_ms=$(awk '/^BM_OpenIntoGrids.*_median/ {print $2}' <<< "$out")
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a/b}'; }
if [ "$open" = 1 ]; then echo "Öffnen in die Tabellen (5.000 Zeilen):   unser $ours_open_ms ms   gpg -d + mdb-export $peer_open_ms ms   (Läufe: ${peer_open[*]})   Verhältnis $(ratio "$ours_open_ms" "$peer_open_ms") (Ziel ≤ 0.25)"; fi
if [ "$write" = 1 ]; then
  echo "Eine geprüfte Notenänderung (Median von ${WRITES:-60}, je allein gemessen):   unser $ours_write_ms ms   SQLite-UPDATE (DELETE, FULL) $peer_write_ms ms   Verhältnis $(ratio "$ours_write_ms" "$peer_write_ms") (Ziel ≤ 1)"
  sed 's/^/  /' <<< "$write_out"
fi
