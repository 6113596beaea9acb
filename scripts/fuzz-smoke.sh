#!/usr/bin/env bash
# Runs every libFuzzer target in BUILD_DIR for SECONDS each, starting from
# its seed corpus (fuzz/corpus/<target>) with its dictionary and input
# length (fuzz/dict/targets.txt); new inputs go to a scratch folder. Fails on a
# finding, and on a target without a dictionary entry.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/fuzz}
secs=${2:-20}
shopt -s nullglob
targets=("$dir"/fuzz/*/fuzz_*)
count=0
for t in "${targets[@]}"; do
  [ -x "$t" ] && [ -f "$t" ] || continue
  name=$(basename "$t")
  read -r dict maxLen < <(awk -v n="$name" '$1 == n {print $2, $3}' fuzz/dict/targets.txt) || true
  [ -n "$dict" ] || { echo "fuzz: $name has no dictionary in fuzz/dict/targets.txt" >&2; exit 1; }
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  echo "fuzz: $name for ${secs}s (${#seeds[@]} seed folder, $dict)"
  corpus=$(mktemp -d)
  rc=0
  "$t" -max_total_time="$secs" -print_final_stats=0 -dict="fuzz/dict/$dict" ${maxLen:+-max_len=$maxLen} \
    -artifact_prefix="$corpus/" \
    "$corpus" "${seeds[@]}" >"$corpus.log" 2>&1 || rc=$?
  tail -n 3 "$corpus.log"
  if ((rc != 0)); then
    echo "fuzz: $name found a fault (exit $rc); the input is in $corpus, the log $corpus.log" >&2
    exit 1
  fi
  rm -rf "$corpus" "$corpus.log"
  count=$((count + 1))
done
echo "fuzz: $count target(s) ran clean"
