#!/usr/bin/env bash
# Fuzzes the opening of a database with a left-over journal (tests/jet/fuzz/jet_journal_fuzz.cpp):
# roll back, keep a finished write or drop the journal, then read the file; for a bounded
# time with libFuzzer.
#   WLQ_FUZZ_SECONDS  run time (default 45; use 600 for the 10-minute local run)
# Fails on any finding; the crashing input is left in build-fuzz/jet_journal-findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${WLQ_FUZZ_SECONDS:-45}

source scripts/fuzz-lib.sh
fuzz_prepare jet_journal

# Seeds: built journals (first byte 1) with a plain and a commit segment, each saving one
# page (page 2, a zero page) and listing one written page; raw bytes of an older layout.
python3 - "$seeds" <<'PY'
import struct, sys
seeds = sys.argv[1]
def seg(kind, body):
    return bytes([kind]) + struct.pack('<H', len(body)) + body
page = struct.pack('<I', 2) + bytes(4096)
saved = struct.pack('<I', 1) + page
record = struct.pack('<II', 3, 1) + struct.pack('<IQ', 2, 0)
head = struct.pack('<I', 3) + bytes(range(8))
open(f'{seeds}/commit', 'wb').write(b'\x01' + head + seg(1, saved + record))
open(f'{seeds}/spill-commit', 'wb').write(b'\x01' + head + seg(0, saved) + seg(1, struct.pack('<I', 0) + record))
open(f'{seeds}/v1', 'wb').write(b'\x00WLQJRNL1' + struct.pack('<II', 3, 0) + bytes(16))
PY

fuzz_run jet_journal "jet journal fuzzing" 16384
