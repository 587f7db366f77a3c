#!/usr/bin/env bash
# Fuzzes the texts made from a server certificate (tests/exchange/fuzz/zertifikat_fuzz.cpp)
# for a bounded time with libFuzzer, seeded with certificates openssl makes here.
#   WLQ_FUZZ_SECONDS  run time (default 45; use 600 for the 10-minute local run)
# Fails on any finding; the crashing input is left in build-fuzz/zertifikat-findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${WLQ_FUZZ_SECONDS:-45}

source scripts/fuzz-lib.sh
fuzz_prepare zertifikat

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
subj='/CN=127.0.0.1/O=WLQ Testschule/OU=Notenserver/C=DE/ST=NRW/L=Kaltor/emailAddress=noten@schule.example'
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$work/ec.key" \
  -subj "$subj" -days 30 -outform DER -out "$seeds/ec.der" 2>/dev/null
openssl req -x509 -newkey rsa:1024 -sha1 -nodes -keyout "$work/rsa.key" \
  -subj "$subj" -days 30 -outform DER -out "$seeds/rsa-sha1.der" 2>/dev/null
openssl req -x509 -newkey rsa:1024 -sigopt rsa_padding_mode:pss -nodes -keyout "$work/pss.key" \
  -subj '/CN=pss' -days 30 -outform DER -out "$seeds/pss.der" 2>/dev/null

fuzz_run zertifikat "certificate fuzzing" 8192
