#!/usr/bin/env bash
# Runs every libFuzzer target in BUILD_DIR for SECONDS each, starting from
# its seed corpus (fuzz/corpus/<target>) with its dictionary and input
# length (fuzz/dict/targets.txt); new inputs go to a scratch folder. As many
# targets run at once as the machine has cores (VYX_FUZZ_JOBS). Fails on a
# finding, and on a target without a dictionary entry.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/fuzz}
secs=${2:-20}
jobs=${VYX_FUZZ_JOBS:-$(nproc)}
shopt -s nullglob

# Runs one target; prints its last lines; exits nonzero on a finding and
# leaves the input and the log for a look.
run_target() {
  local t=$1 name dict maxLen corpus rc=0
  name=$(basename "$t")
  read -r dict maxLen < <(awk -v n="$name" '$1 == n {print $2, $3}' fuzz/dict/targets.txt) || true
  [ -n "$dict" ] || { echo "fuzz: $name has no dictionary in fuzz/dict/targets.txt" >&2; return 1; }
  local seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  corpus=$(mktemp -d)
  "$t" -max_total_time="$secs" -print_final_stats=0 -dict="fuzz/dict/$dict" ${maxLen:+-max_len=$maxLen} \
    -artifact_prefix="$corpus/" \
    "$corpus" "${seeds[@]}" >"$corpus.log" 2>&1 || rc=$?
  { echo "fuzz: $name for ${secs}s (${#seeds[@]} seed folder, $dict)"; tail -n 3 "$corpus.log"; } | sed "s/^/[$name] /"
  if ((rc != 0)); then
    echo "fuzz: $name found a fault (exit $rc); the input is in $corpus, the log $corpus.log" >&2
    return 1
  fi
  rm -rf "$corpus" "$corpus.log"
}

targets=()
for t in "$dir"/fuzz/*/fuzz_*; do
  [ -x "$t" ] && [ -f "$t" ] && targets+=("$t")
done
failed=0
running=0
for t in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_target "$t" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done
((failed == 0)) || exit 1
echo "fuzz: ${#targets[@]} target(s) ran clean"
