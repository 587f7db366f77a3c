#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given as first argument, with extra
# CMake options after it): the program, the tools, the tests and benchmarks. Every program
# lands in <build>/bin. The tests need the fixtures folder beside the checkout (../shared):
# without it the configure step stops and names it.
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache keys compilations by paths relative to the checkout, so that every clone and
# worktree of the repository (wherever it lies) shares one cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd)} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja -DBUILD_TESTING=ON "$@" >/dev/null
# AUTOMOC's stamp does not notice a source file newly picked up by a folder GLOB, so a new
# file with Q_OBJECT would miss its moc; dropping the stamps makes moc look again (cheap).
find "$dir" -path '*_autogen/timestamp' -delete 2>/dev/null || true
cmake --build "$dir" --parallel "${WLQ_JOBS:-$(nproc)}"
