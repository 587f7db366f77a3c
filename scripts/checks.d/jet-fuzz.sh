#!/usr/bin/env bash
# Fuzzes the Jet reader (tests/jet/fuzz/jet_fuzz.cpp) for a bounded time with libFuzzer,
# seeded with the Access-written samples and a few statements of the query subset.
#   WLQ_FUZZ_SECONDS  run time (default 90; use 600 for the 10-minute local run)
# Fails on any finding; the crashing input is left in build-fuzz/jet-findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${WLQ_FUZZ_SECONDS:-90}
shared=${WLQ_SHARED_DIR:-$(cd .. && pwd)/shared}

source scripts/fuzz-lib.sh
fuzz_prepare jet

# Seeds: every sample cut to its first 64 pages (the structures a reader follows live
# there), plus query statements.
for f in "$shared"/jet-samples/*.mdb; do
  head -c 262144 "$f" > "$seeds/$(basename "$f")"
done
printf 'SQL:SELECT * FROM t WHERE (a = ? OR b LIKE '\''x*'\'') AND NOT c IS NULL ORDER BY a DESC, b' > "$seeds/query1"
printf 'SQL:select * from [T 1] where x <> -1.5e3 and y >= '\''it'\'''\''s'\''' > "$seeds/query2"

# Use all cores only when asked; libFuzzer itself is single-threaded here.
fuzz_run jet "jet fuzzing" 262144
