#!/usr/bin/env bash
# Runs tests again and again on a loaded machine, to find the ones that pass
# only when the machine is quiet.
#
#   bash scripts/stress-tests.sh N [PATTERN]
#
# N rounds of ctest over an existing build (build/default, or $VYX_STRESS_BUILD).
# Without PATTERN: the session, playback and window tests (labels session and
# gui); with PATTERN: the tests whose names match it (ctest -R). Each round
# runs the tests in parallel (ctest -j, twice the processors) while busy loops
# keep every processor occupied. All N rounds run; at the end it prints each
# failed test with its round and output, and exits 1 if any failed.
#
# Environment: VYX_STRESS_BUILD (build folder), VYX_STRESS_JOBS (parallel
# tests, default 2 x processors), VYX_STRESS_BUSY (busy loops, default the
# number of processors), VYX_STRESS_LOGS (where each round's log is kept,
# default out/stress).
set -euo pipefail
if [[ $# -lt 1 || $# -gt 2 || ! $1 =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: bash scripts/stress-tests.sh N [ctest -R PATTERN]" >&2
  exit 2
fi
rounds=$1
cd "$(dirname "$0")/.."
build=${VYX_STRESS_BUILD:-build/default}
cores=$(nproc)
jobs=${VYX_STRESS_JOBS:-$((2 * cores))}
busy=${VYX_STRESS_BUSY:-$cores}
logs=${VYX_STRESS_LOGS:-out/stress}
if [[ ! -f $build/CTestTestfile.cmake ]]; then
  echo "stress: no tests in $build; build it first (cmake --build --preset default)" >&2
  exit 2
fi
if [[ $# -eq 2 ]]; then
  select=(-R "$2")
  what="tests matching '$2'"
else
  select=(-L 'session|gui')
  what="session, playback and window tests"
fi
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox

count=$(ctest --test-dir "$build" -N "${select[@]}" | sed -n 's/^Total Tests: //p')
if [[ ${count:-0} -eq 0 ]]; then
  echo "stress: no test selected in $build" >&2
  exit 2
fi

loops=()
stop_loops() {
  for pid in "${loops[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop_loops EXIT
for ((i = 0; i < busy; i++)); do
  (while :; do :; done) &
  loops+=($!)
done

mkdir -p "$logs"
rm -f "$logs"/round-*.log
echo "stress: $rounds round(s) of $count $what in $build, ctest -j $jobs beside $busy busy loop(s)"
started=$SECONDS
failed_rounds=0
failures=()
for ((r = 1; r <= rounds; r++)); do
  log=$logs/round-$r.log
  t0=$SECONDS
  if ctest --test-dir "$build" "${select[@]}" -j "$jobs" --output-on-failure >"$log" 2>&1; then
    echo "stress: round $r/$rounds passed ($((SECONDS - t0)) s, load $(cut -d' ' -f1-3 /proc/loadavg))"
  else
    failed_rounds=$((failed_rounds + 1))
    names=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (\(Failed\|Timeout\|SEGFAULT\|Subprocess aborted\|Exception\|Not Run\).*/\1 (\2)/p' "$log" | paste -sd, -)
    echo "stress: round $r/$rounds FAILED ($((SECONDS - t0)) s): ${names:-see $log}"
    failures+=("$r")
  fi
done
stop_loops

for r in "${failures[@]}"; do
  echo
  echo "=== round $r: failed tests and their output ($logs/round-$r.log)"
  # ctest --output-on-failure prints a failed test's output right after its
  # result line; the summary lists the failed tests at the end.
  awk '/Test +#[0-9]+: .*\*\*\*|Test +#[0-9]+: .*(Failed|Timeout|SEGFAULT|aborted|Exception)/ {show = 1}
       /Test +#[0-9]+: .* Passed/ {show = 0}
       /tests passed, .* failed out of/ {show = 1}
       show' "$logs/round-$r.log"
done
echo
echo "stress: $((rounds - failed_rounds)) passed, $failed_rounds failed ($rounds rounds of $count tests, $((SECONDS - started)) s)"
((failed_rounds == 0))
