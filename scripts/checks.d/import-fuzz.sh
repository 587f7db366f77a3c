#!/usr/bin/env bash
# Fuzzes the import's CSV reading and column assignment (tests/core/import/fuzz/import_fuzz.cpp)
# for a bounded time with libFuzzer.
#   WLQ_FUZZ_SECONDS  run time (default 45; use 600 for the 10-minute local run)
# Fails on any finding; the crashing input is left in build-fuzz/import-findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${WLQ_FUZZ_SECONDS:-45}

bash scripts/fuzz-build.sh import_fuzz

seeds=build-fuzz/import-seeds
corpus=build-fuzz/import-corpus
findings=build-fuzz/import-findings
mkdir -p "$seeds" "$corpus" "$findings"
cp tests/core/import/csv/*.csv "$seeds/"
printf 'Klasse;Name;Fach;Klausur~TLN:3\n5a;"Abel; ""Ina""\r\nB.";D;2\n' > "$seeds/quoted"

build-fuzz/bin/import_fuzz "$corpus" "$seeds" \
  -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=2048 \
  -artifact_prefix="$findings/" -print_final_stats=1 2>&1 | tail -n 25
echo "import fuzzing: ${seconds}s without findings"
