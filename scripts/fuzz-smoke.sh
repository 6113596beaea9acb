#!/usr/bin/env bash
# Runs every libFuzzer target in BUILD_DIR for SECONDS each; fails on a finding.
set -euo pipefail
dir=${1:-build/fuzz}
secs=${2:-20}
shopt -s nullglob
targets=("$dir"/fuzz/*/fuzz_*)
count=0
for t in "${targets[@]}"; do
  [ -x "$t" ] || continue
  echo "fuzz: $(basename "$t") for ${secs}s"
  corpus=$(mktemp -d)
  "$t" -max_total_time="$secs" -print_final_stats=0 "$corpus" 2>&1 | tail -n 3
  rm -rf "$corpus"
  count=$((count + 1))
done
echo "fuzz: $count target(s) ran clean"
