#!/usr/bin/env bash
# Sets everything up, builds, and runs every test:
#   1. the normal build in build/ with all tests,
#   2. the same tests built with AddressSanitizer and UBSan in build-asan/
#      (skip with WLQ_SKIP_SANITIZE=1 for a quick local run),
#   3. the extra checks under scripts/checks.d (fuzzing for a bounded time and the like;
#      also with WLQ_SKIP_SANITIZE=1).
# Runs as root: the FTP and SFTP servers the tests start log in the test account that
# scripts/setup-tests.sh makes. Needs the fixtures folder beside the checkout (../shared; the
# configure step stops without it).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  echo "scripts/test.sh braucht root: die FTP- und SFTP-Server der Tests (vsftpd, sshd) melden das" >&2
  echo "Testkonto wlqtest an und gehören ihm; als root starten, etwa: sudo bash scripts/test.sh" >&2
  exit 1
fi
bash scripts/setup.sh
bash scripts/setup-tests.sh
jobs=${WLQ_JOBS:-$(nproc)}

bash scripts/build.sh build
(cd build && ctest --output-on-failure -j "$jobs" | tee ctest.log)

if [ "${WLQ_SKIP_SANITIZE:-0}" != "1" ]; then
  bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DWLQ_SANITIZE=ON
  (cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
     ctest --output-on-failure -j "$jobs")
fi

# The checks run side by side (each fuzzer uses one core; their shared fuzz build is
# serialized by scripts/fuzz-build.sh). Each one's output is shown whole as soon as it ends;
# while they run, a line every 30 s says how many are still at work.
mkdir -p build/checks
declare -A running=()
for check in scripts/checks.d/*.sh; do
  [ -e "$check" ] || continue
  name=$(basename "$check" .sh)
  bash "$check" > "build/checks/$name.log" 2>&1 &
  running[$!]=$name
done
total=${#running[@]}
echo "== extra checks: $total side by side (fuzzing for ${WLQ_FUZZ_SECONDS:-45 to 90} s each after building build-fuzz/; logs in build/checks/)"
start=$SECONDS
failed=()
sleep 30 & tick=$!
while [ ${#running[@]} -gt 0 ]; do
  ended=
  wait -n -p ended "${!running[@]}" "$tick" && rc=0 || rc=$?
  if [ "$ended" = "$tick" ]; then
    echo "   $(( total - ${#running[@]} )) of $total checks done, $(( SECONDS - start )) s; running: ${running[*]}"
    sleep 30 & tick=$!
    continue
  fi
  name=${running[$ended]}
  unset "running[$ended]"
  if [ "$rc" -eq 0 ]; then status=passed; else status=FAILED; failed+=("$name"); fi
  echo "== $name: $status ($(( total - ${#running[@]} )) of $total, $(( SECONDS - start )) s)"
  cat "build/checks/$name.log"
done
kill "$tick" 2>/dev/null || true
wait "$tick" 2>/dev/null || true
if [ "${#failed[@]}" -gt 0 ]; then
  echo "failed checks: ${failed[*]}" >&2
  exit 1
fi

# The summary that counts: the normal build's ctest result once more, at the end.
grep -E 'tests passed|tests failed' build/ctest.log | tail -n 1
