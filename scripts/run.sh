#!/usr/bin/env bash
# Sets everything up, builds and starts the program on a demo data folder (build/demo),
# signed on as the demo teacher through the command line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
demo="$PWD/build/demo"
bash scripts/make-demo.sh "$demo"
exec build/bin/wlq "SV=$demo/" "BN=MUE" "PW=Demo#2026" "$@"
