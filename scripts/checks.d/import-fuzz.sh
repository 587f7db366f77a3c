#!/usr/bin/env bash
# Fuzzes the import's CSV reading and column assignment (tests/core/import/fuzz/import_fuzz.cpp)
# for a bounded time with libFuzzer.
#   WLQ_FUZZ_SECONDS  run time (default 45; use 600 for the 10-minute local run)
# Fails on any finding; the crashing input is left in build-fuzz/import-findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${WLQ_FUZZ_SECONDS:-45}

source scripts/fuzz-lib.sh
fuzz_prepare import

cp tests/core/import/csv/*.csv "$seeds/"
printf 'Klasse;Name;Fach;Klausur~TLN:3\n5a;"Abel; ""Ina""\r\nB.";D;2\n' > "$seeds/quoted"

fuzz_run import "import fuzzing" 4096
