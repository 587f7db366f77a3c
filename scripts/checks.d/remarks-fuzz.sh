#!/usr/bin/env bash
# Fuzzes the remark texts (tests/core/remarks/fuzz/remarks_fuzz.cpp): phrase abbreviations,
# placeholders, gender groups and competence lines, for a bounded time with libFuzzer.
#   WLQ_FUZZ_SECONDS  run time (default 45; use 600 for the 10-minute local run)
# Fails on any finding; the crashing input is left in build-fuzz/remarks-findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${WLQ_FUZZ_SECONDS:-45}

source scripts/fuzz-lib.sh
fuzz_prepare remarks

printf '$Vorname$ liest gern. $Vorname$ schreibt#A1, #"Team Arbeit" und #Lesen; Kolleg$EIn$ &er%%sie& & Kunst\nA1 — $Vorname$ arbeitet sorgfältig. — ASV — — — \nLesen1 — liest flüssig — FACH — D — — 05\nLesen2 — liest sinnerfassend — FACH — D — — 05\nTeam Arbeit — arbeitet im Team — ASV — — — \n' > "$seeds/floskeln"
printf 'x\nD5.1|Deutsch|Sprechen||KN:3:2\nGE5.1|Geschichte|Sachkompetenz||KN:X\nD5.3|Deutsch|Lesen||KN:7:X|KN:1:1\n' > "$seeds/kompetenzen"

fuzz_run remarks "remarks fuzzing" 4096
