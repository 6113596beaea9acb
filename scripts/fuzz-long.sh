#!/usr/bin/env bash
# Runs each libFuzzer target of BUILD_DIR (the fuzz preset) for MINUTES with
# its seed corpus, dictionary and input length (fuzz/dict/targets.txt), the targets one
# after another, and prints per target the executions, the coverage (edges,
# features) and the corpus size reached. New inputs go to a working corpus
# under OUT_DIR, never into fuzz/corpus. Fails on a finding: the crash,
# leak or timeout input is kept in OUT_DIR and named in the output. A target
# stopped early with SIGINT is reported as "interrupted" and the next one runs.
#
# usage: scripts/fuzz-long.sh MINUTES [BUILD_DIR] [OUT_DIR] [TARGET...]
#   BUILD_DIR build/fuzz (configured and built with the fuzz preset when missing)
#   OUT_DIR   a new folder under /tmp
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:?usage: scripts/fuzz-long.sh MINUTES [BUILD_DIR] [OUT_DIR] [TARGET...]}
dir=${2:-build/fuzz}
out=${3:-$(mktemp -d /tmp/vyx-fuzz-XXXXXX)}
shift $(($# < 3 ? $# : 3))
only=("$@")
mkdir -p "$out"
secs=$(awk -v m="$minutes" 'BEGIN {printf "%d", m * 60}')

mapfile -t rows < <(grep -v '^#' fuzz/dict/targets.txt | awk 'NF >= 2')
if [ ! -d "$dir" ] && [ "$dir" = build/fuzz ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$(nproc)" --target $(printf '%s\n' "${rows[@]}" | awk '{print $1}') >&2
fi

printf '%-24s %14s %8s %9s %7s %s\n' target executions edges features inputs result
failed=0
for row in "${rows[@]}"; do
  read -r name dict maxLen <<<"$row"
  if ((${#only[@]})) && ! printf '%s\n' "${only[@]}" | grep -qx "$name"; then continue; fi
  bin=$(find "$dir/fuzz" -type f -name "$name" -perm -u+x | head -1)
  [ -n "$bin" ] || { echo "$name: not built in $dir" >&2; failed=1; continue; }
  work=$out/$name
  mkdir -p "$work/corpus" "$work/artifacts"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  rc=0
  "$bin" -max_total_time="$secs" -print_final_stats=1 -dict="fuzz/dict/$dict" ${maxLen:+-max_len=$maxLen} \
    -artifact_prefix="$work/artifacts/" "$work/corpus" "${seeds[@]}" >"$work/log" 2>&1 || rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  cov=$(grep -E '^#[0-9]+.*cov:' "$work/log" | tail -1 || true)
  edges=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$cov")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$cov")
  inputs=$(sed -n 's/.* corp: \([0-9]*\)\/.*/\1/p' <<<"$cov")
  result=clean
  if ((rc == 72)) && grep -q 'run interrupted' "$work/log" && [ -z "$(ls -A "$work/artifacts")" ]; then
    # libFuzzer's exit status for a run stopped by SIGINT (someone stopped
    # this target early): what it reached is reported, nothing was found.
    result="interrupted"
  elif ((rc != 0)); then
    result="FINDING (exit $rc): $(ls "$work/artifacts" | head -3 | tr '\n' ' ')"
    failed=1
  fi
  printf '%-24s %14s %8s %9s %7s %s\n' "$name" "${runs:-?}" "${edges:-?}" "${ft:-?}" "${inputs:-?}" "$result"
done
echo "logs and working corpora in $out" >&2
exit $failed
