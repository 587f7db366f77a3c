#!/usr/bin/env bash
# Fuzzes the remark texts (tests/core/remarks/fuzz/remarks_fuzz.cpp): phrase abbreviations,
# placeholders, gender groups and competence lines, for a bounded time with libFuzzer.
#   WLQ_FUZZ_SECONDS  run time (default 45; use 600 for the 10-minute local run)
# Fails on any finding; the crashing input is left in build-fuzz/remarks-findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${WLQ_FUZZ_SECONDS:-45}

bash scripts/fuzz-build.sh remarks_fuzz

seeds=build-fuzz/remarks-seeds
corpus=build-fuzz/remarks-corpus
findings=build-fuzz/remarks-findings
mkdir -p "$seeds" "$corpus" "$findings"
printf '$Vorname$ liest gern. $Vorname$ schreibt#A1, #"Team Arbeit" und #Lesen; Kolleg$EIn$ &er%%sie& & Kunst\nA1 — $Vorname$ arbeitet sorgfältig. — ASV — — — \nLesen1 — liest flüssig — FACH — D — — 05\nLesen2 — liest sinnerfassend — FACH — D — — 05\nTeam Arbeit — arbeitet im Team — ASV — — — \n' > "$seeds/floskeln"
printf 'x\nD5.1|Deutsch|Sprechen||KN:3:2\nGE5.1|Geschichte|Sachkompetenz||KN:X\nD5.3|Deutsch|Lesen||KN:7:X|KN:1:1\n' > "$seeds/kompetenzen"

build-fuzz/bin/remarks_fuzz "$corpus" "$seeds" \
  -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=2048 \
  -artifact_prefix="$findings/" -print_final_stats=1 2>&1 | tail -n 25
echo "remarks fuzzing: ${seconds}s without findings"
