#!/usr/bin/env bash
# Files are replaced only through the program's writer (src/shared/atomicfile.h), which
# checks every write, the flush, the sync and the close before the rename. QSaveFile does
# not: Debian's Qt 6.4 commits a file whose buffered write failed on a full disk and renames
# the short file over the good one. Prints every use of QSaveFile under the trees given
# (file:line). Exit code 0 when there is none, 1 when there is one, 2 when the check cannot
# run.
#
#   bash scripts/check-file-writes.sh [DIR...]   (default: src/ and tools/ of this repository)
#   bash scripts/check-file-writes.sh --self-test  plants uses in a scratch tree and fails
#                                                  unless each is reported
set -uo pipefail

# Comments may name it (to say why it is not used); code may not.
check_trees() {
  local bad=0 dir hits
  for dir in "$@"; do
    [[ -d $dir ]] || { echo "check-file-writes: no folder $dir" >&2; return 2; }
    hits=$(grep -rnE --include='*.h' --include='*.cpp' --include='*.hpp' --include='*.cc' '\bQSaveFile\b' "$dir" \
             | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' \
             | sed -E 's#//.*$##' | grep -E '\bQSaveFile\b')
    if [[ -n $hits ]]; then
      while IFS= read -r line; do
        echo "${line%%:*}:$(cut -d: -f2 <<<"$line"): QSaveFile replaces files unchecked; use wlq::AtomicFile"
      done <<<"$hits"
      bad=1
    fi
  done
  return $bad
}

self_test() {
  local tmp out rc=0 expect
  tmp=$(mktemp -d) || return 2
  trap 'rm -rf "$tmp"' RETURN
  mkdir -p "$tmp/src/core" "$tmp/tools/x"
  printf '#include <QSaveFile>\n' > "$tmp/src/core/a.cpp"
  printf 'void f() {\n    QSaveFile f(name);\n}\n' > "$tmp/tools/x/main.cpp"
  printf '// QSaveFile is not used: it commits after a failed write.\n#include "shared/atomicfile.h"\n' > "$tmp/src/core/b.h"
  out=$(check_trees "$tmp/src" "$tmp/tools")
  [[ $? -eq 1 ]] || { echo "self-test: the planted uses did not fail the check"; rc=1; }
  for expect in "$tmp/src/core/a.cpp:1:" "$tmp/tools/x/main.cpp:2:"; do
    grep -qF "$expect" <<<"$out" || { echo "self-test: not reported: $expect"; rc=1; }
  done
  grep -qF "b.h" <<<"$out" && { echo "self-test: a comment was reported"; rc=1; }
  [[ $rc -eq 0 ]] && echo "self-test: every planted use was reported"
  return $rc
}

if [[ ${1:-} == --self-test ]]; then
  self_test
  exit $?
fi
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ $# -eq 0 ]]; then
  set -- "$root/src" "$root/tools"
fi
check_trees "$@"
rc=$?
[[ $rc -eq 0 ]] && echo "check-file-writes: no QSaveFile; files are replaced through AtomicFile"
exit $rc
