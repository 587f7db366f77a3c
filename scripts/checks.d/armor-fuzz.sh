#!/usr/bin/env bash
# Fuzzes the armour decoder of protected files (tests/core/protect/fuzz/armor_fuzz.cpp)
# against the OpenPGP library's own decoder, for a bounded time with libFuzzer.
#   WLQ_FUZZ_SECONDS  run time (default 45; use 600 for the 10-minute local run)
# Fails on any finding; the crashing input is left in build-fuzz/armor-findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${WLQ_FUZZ_SECONDS:-45}

source scripts/fuzz-lib.sh
fuzz_prepare armor

# Seeds: our armour (CR LF), gpg's (LF, a comment), groups across lines, padding of both kinds.
printf -- '-----BEGIN PGP MESSAGE-----\r\nVersion: WLQ-Admin\r\n\r\nhQEMA1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+/\r\nAQID\r\n=ic4S\r\n-----END PGP MESSAGE-----\r\n' > "$seeds/ours"
printf -- '-----BEGIN PGP MESSAGE-----\nComment: x\n\nhQEMA1234567890abc\ndefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+/\nAQ==\n=ic4S\n-----END PGP MESSAGE-----\n' > "$seeds/gpg"
printf -- '-----BEGIN PGP MESSAGE-----\n\nAQI=\n=ic4S\n-----END PGP MESSAGE-----\n\n' > "$seeds/padding"

fuzz_run armor "armour fuzzing" 8192
