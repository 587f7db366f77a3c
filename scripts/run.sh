#!/usr/bin/env bash
# Installs what the program needs (scripts/setup.sh: root or sudo only when a package is
# missing), builds the program and the tools the demo needs (not the tests and benchmarks:
# scripts/build.sh builds everything) and starts the program on a demo data folder
# (build/demo), signed on as the demo teacher through the command line. With the build up to
# date a start is immediate: nothing is configured or generated again. A build folder it
# configures itself leaves the tests out (they need the fixtures beside the checkout and
# their own packages); scripts/build.sh switches them on in the same folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DBUILD_TESTING=OFF >/dev/null
cmake --build build --parallel "${WLQ_JOBS:-$(nproc)}" --target wlq wlq-sample wlq-inicrypt wlq-icondb-data
demo="$PWD/build/demo"
bash scripts/make-demo.sh "$demo"
exec build/bin/wlq "SV=$demo/" "BN=MUE" "PW=Demo#2026" "$@"
