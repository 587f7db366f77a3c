#!/usr/bin/env bash
# Configures build-fuzz/ (clang with libFuzzer, without the program's Qt parts) and builds
# one fuzz target; the fuzz checks in scripts/checks.d call it.
#   scripts/fuzz-build.sh TARGET
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache keys compilations by paths relative to the checkout, so that every clone and
# worktree of the repository (wherever it lies) shares one cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd)} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
shared=${WLQ_SHARED_DIR:-$(cd .. && pwd)/shared}
# The fuzz checks run side by side and share build-fuzz/: one configure and build at a time.
mkdir -p build-fuzz
exec 9> build-fuzz/.build.lock
flock 9
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DWLQ_FUZZ=ON -DWLQ_BUILD_GUI=OFF -DWLQ_SHARED_DIR="$shared" >/dev/null
cmake --build build-fuzz --target "$1" --parallel "${WLQ_JOBS:-$(nproc)}"
