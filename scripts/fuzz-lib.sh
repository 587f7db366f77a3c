# Shared steps of the fuzz checks in scripts/checks.d (sourced, run from the repository root):
#   fuzz_prepare NAME       builds build-fuzz/bin/NAME_fuzz; sets $seeds, $corpus, $findings
#                           (build-fuzz/NAME-seeds, -corpus, -findings) and creates them
#   fuzz_run NAME LABEL MAX_LEN [libFuzzer options...]
#                           fuzzes for $seconds with the corpus and seeds; any finding fails
#                           the check and leaves the crashing input in $findings
fuzz_prepare() {
  bash scripts/fuzz-build.sh "$1_fuzz"
  seeds=build-fuzz/$1-seeds
  corpus=build-fuzz/$1-corpus
  findings=build-fuzz/$1-findings
  mkdir -p "$seeds" "$corpus" "$findings"
}

fuzz_run() {
  local name=$1 label=$2 max_len=$3
  shift 3
  "build-fuzz/bin/${name}_fuzz" "$corpus" "$seeds" \
    -max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=2048 "$@" \
    -artifact_prefix="$findings/" -print_final_stats=1 2>&1 | tail -n 25
  echo "$label: ${seconds}s without findings"
}
