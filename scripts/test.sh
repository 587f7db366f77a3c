#!/usr/bin/env bash
# Sets everything up, builds, and runs every test:
#   1. the normal build in build/ with all tests,
#   2. the same tests built with AddressSanitizer and UBSan in build-asan/
#      (skip with WLQ_SKIP_SANITIZE=1 for a quick local run),
#   3. the extra checks under scripts/checks.d (fuzzing for a bounded time and the like).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=${WLQ_JOBS:-$(nproc)}

bash scripts/build.sh build
(cd build && ctest --output-on-failure -j "$jobs" | tee ctest.log)

if [ "${WLQ_SKIP_SANITIZE:-0}" != "1" ]; then
  bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DWLQ_SANITIZE=ON
  (cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
     ctest --output-on-failure -j "$jobs")
fi

# The checks run side by side (each fuzzer uses one core; their shared fuzz build is
# serialized by scripts/fuzz-build.sh); each one's output is shown whole once it ends.
mkdir -p build/checks
names=() pids=()
for check in scripts/checks.d/*.sh; do
  [ -e "$check" ] || continue
  name=$(basename "$check" .sh)
  bash "$check" > "build/checks/$name.log" 2>&1 &
  names+=("$name") pids+=($!)
done
failed=()
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then status=passed; else status=FAILED; failed+=("${names[$i]}"); fi
  echo "== ${names[$i]}: $status"
  cat "build/checks/${names[$i]}.log"
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "failed checks: ${failed[*]}" >&2
  exit 1
fi

# The summary that counts: the normal build's ctest result once more, at the end.
grep -E 'tests passed|tests failed' build/ctest.log | tail -n 1
