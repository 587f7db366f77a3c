#!/usr/bin/env bash
# Fuzzes the backup names and action-log lines the program reads back
# (tests/core/sicherung/fuzz/sicherung_fuzz.cpp), for a bounded time with libFuzzer.
#   WLQ_FUZZ_SECONDS  run time (default 45; use 600 for the 10-minute local run)
# Fails on any finding; the crashing input is left in build-fuzz/sicherung-findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${WLQ_FUZZ_SECONDS:-45}

source scripts/fuzz-lib.sh
fuzz_prepare sicherung

printf 'abc_2021_2_S_2022_01_31-14_05_09.wlqs' > "$seeds/name"
printf 'x_S_2022_01-2.wlqs' > "$seeds/kurz"
printf '<d>07.03.2026 / 08:05:09</d><s>2025</s><a>1</a><m>Fehler: FTP: <<< 550 &lt;/m&gt; <br>zwei</m><b>MUE</b>' > "$seeds/zeile"

fuzz_run sicherung "backup and log-line fuzzing" 1024
