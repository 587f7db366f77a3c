#!/usr/bin/env bash
# Fuzzes the readers of grade-server and proxy answers (tests/exchange/fuzz/exchange_fuzz.cpp)
# for a bounded time with libFuzzer, seeded with real replies and listings.
#   WLQ_FUZZ_SECONDS  run time (default 60; use 600 for the 10-minute local run)
# Fails on any finding; the crashing input is left in build-fuzz/exchange-findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${WLQ_FUZZ_SECONDS:-60}

source scripts/fuzz-lib.sh
fuzz_prepare exchange

printf '211-Features:\r\n EPRT\r\n MDTM\r\n MFMT\r\n MLST type*;perm*;size*;modify*;\r\n UTF8\r\n211 End\r\n' > "$seeds/feat"
printf '257 "/Noten ""neu""" is the current directory.\r\n213 20251103142733\r\n230 Login successful.\r\n' > "$seeds/replies"
printf 'modify=20251103142733;perm=radfwMT;size=1234;type=file;unique=fe00g; Noten A.wlq\r\ntype=dir;modify=20240101000000; upload\r\ntype=cdir; .\r\ntype=file;size=48; .wlq-0a1b2c3d.part\r\n' > "$seeds/mlsd"
printf -- '-rw-r--r--    1 1001     1001        30000 Dec 12 22:18 big file.bin\r\ndrwxr-xr-x 2 0 0 4096 Jan 01  2024 upload\r\nlrwxrwxrwx 1 u g 7 Mar 3 10:00 link -> ziel\r\n12-12-26  10:18PM       <DIR>          Sicherung\r\n' > "$seeds/list"
printf 'HTTP/1.1 200 Connection established\r\nServer: x\r\n\r\nSSH-2.0-OpenSSH_9.2\r\n' > "$seeds/connect"
# An SFTP status reply: length 24, type 101, id 7, code 0, message "Success", language "".
printf '\0\0\0\030\145\0\0\0\007\0\0\0\0\0\0\0\007Success\0\0\0\0' > "$seeds/sftp"
# An ssh-rsa public key blob (type, e, a 2048-bit modulus).
{ printf '\0\0\0\007ssh-rsa\0\0\0\003\001\000\001\0\0\001\001\0'; head -c 256 /dev/zero | tr '\0' '\253'; } > "$seeds/rsa"

fuzz_run exchange "exchange fuzzing" 65536
