#!/usr/bin/env bash
# Fuzzes the recognition of OpenPGP messages in grade files, armoured or binary
# (tests/core/protect/fuzz/message_fuzz.cpp), for a bounded time with libFuzzer.
#   WLQ_FUZZ_SECONDS  run time (default 45; use 600 for the 10-minute local run)
# Fails on any finding; the crashing input is left in build-fuzz/message-findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${WLQ_FUZZ_SECONDS:-45}

source scripts/fuzz-lib.sh
fuzz_prepare message

# Seeds: gpg's binary start (old headers: session key, integrity-protected data), the new
# headers of the program's library, a marker first, signed literal data, and armour with
# header lines, blanks around the lines and a byte-order mark.
printf '\x84\x0c\x03BBBBBBBB\x01\x04\x00\xd2\x05\x01abcd' > "$seeds/gpg"
printf '\xc1\x0c\x03BBBBBBBB\x01\x04\x00\xd2\x05\x01abcd' > "$seeds/neu"
printf '\xa8\x03PGP\xc3\x04\x04\x09\x03\x08\xd2\x02\x01x' > "$seeds/marker"
printf '\xc4\x0d\x03\x00\x08\x01BBBBBBBB\x01\xcb\x07b\x01n\x00\x00\x00\x01' > "$seeds/signiert"
printf '\xef\xbb\xbf\r\n  -----BEGIN PGP MESSAGE-----  \r\nVersion: GnuPG v2\r\nComment: x\r\n\r\n  hQwDQkJCQkJCQkIBBADSBQFhYmNk \t\r\n=AAAA\r\n-----END PGP MESSAGE-----\r\n' > "$seeds/armour"

fuzz_run message "message recognition fuzzing" 8192
