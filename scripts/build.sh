#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given as first argument, with extra
# CMake options after it). Every program lands in <build>/bin.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" --parallel "${WLQ_JOBS:-$(nproc)}"
