#!/usr/bin/env bash
# Fuzzes the update server's control file, versions and names
# (tests/core/update/fuzz/update_fuzz.cpp) for a bounded time with libFuzzer.
#   WLQ_FUZZ_SECONDS  run time (default 45; use 600 for the 10-minute local run)
# Fails on any finding; the crashing input is left in build-fuzz/update-findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${WLQ_FUZZ_SECONDS:-45}

bash scripts/fuzz-build.sh update_fuzz

seeds=build-fuzz/update-seeds
corpus=build-fuzz/update-corpus
findings=build-fuzz/update-findings
mkdir -p "$seeds" "$corpus" "$findings"
sha=$(printf '%064d' 0 | tr 0 a)
printf '[Update]\nVersion=2.1.0.7\nPaket=WLQ-Setup.UPD\nGroesse=1048576\nSHA256=%s\nSignatur=WLQ-Setup.UPD.sig\nNeu=Neu\\nmehr\n' "$sha" > "$seeds/gut"
printf '\xef\xbb\xbf; Kommentar\r\n[update]\r\nversion=3\r\npaket=../rzt-setup.upd\r\ngroesse=1\r\nsha256=%s\r\nsignatur=RZT-Setup.UPD.asc\r\n' "$sha" > "$seeds/crlf"

build-fuzz/bin/update_fuzz "$corpus" "$seeds" \
  -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=2048 \
  -artifact_prefix="$findings/" -print_final_stats=1 2>&1 | tail -n 25
echo "update fuzzing: ${seconds}s without findings"
