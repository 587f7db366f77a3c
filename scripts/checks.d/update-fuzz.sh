#!/usr/bin/env bash
# Fuzzes the update server's control file, versions and names
# (tests/core/update/fuzz/update_fuzz.cpp) for a bounded time with libFuzzer.
#   WLQ_FUZZ_SECONDS  run time (default 45; use 600 for the 10-minute local run)
# Fails on any finding; the crashing input is left in build-fuzz/update-findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${WLQ_FUZZ_SECONDS:-45}

source scripts/fuzz-lib.sh
fuzz_prepare update

sha=$(printf '%064d' 0 | tr 0 a)
printf '[Update]\nVersion=2.1.0.7\nPaket=WLQ-Setup.UPD\nGroesse=1048576\nSHA256=%s\nSignatur=WLQ-Setup.UPD.sig\nNeu=Neu\\nmehr\n' "$sha" > "$seeds/gut"
printf '\xef\xbb\xbf; Kommentar\r\n[update]\r\nversion=3\r\npaket=../rzt-setup.upd\r\ngroesse=1\r\nsha256=%s\r\nsignatur=RZT-Setup.UPD.asc\r\n' "$sha" > "$seeds/crlf"

fuzz_run update "update fuzzing" 4096
