#!/usr/bin/env bash
# Connect benchmark (docs/benchmarks.md): how long vyx-probe takes from its
# first OPTIONS to the first converted picture of every channel, over N
# connects to a fresh vyx-dvrsim each. The simulator's request log and the
# probe's picture log carry the same monotonic clock (microseconds), so one
# run gives the handshake's share (the simulator's first frame sent) and the
# first pictures' share. With --source both the simulator's own test pattern
# (first key frame about 1.7 KB) and a camera-like clip (bench-lib.sh
# cameraClip, 52 KB at 704x480) take turns, so machine noise falls on both.
# With --vs PROBE a second probe binary takes turns with the first, to
# compare two builds. Everything runs on 127.0.0.1.
#
# usage: bench/run-connect.sh [--runs N] [--source pattern|camera|both] [--size WxH]
#                             [--vs PROBE] [--build DIR] [--out DIR]
#   --runs N      connects per source and probe (8)
#   --source S    pattern, camera or both (both)
#   --size WxH    picture size of every channel (704x480)
#   --vs PROBE    another vyx-probe binary to take turns with the build's
#   --build DIR   build folder with the tools (build/default); built when missing
#   --out DIR     where logs and the summary go (a new folder under /tmp)
set -euo pipefail

runs=8
source=both
size=704x480
vs=""
build=build/default
out=""
while (($#)); do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --source) source="$2"; shift 2 ;;
    --size) size="$2"; shift 2 ;;
    --vs) vs="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
case "$source" in pattern) sources=(pattern) ;; camera) sources=(camera) ;; both) sources=(pattern camera) ;;
  *) echo "--source: pattern, camera or both" >&2; exit 2 ;; esac
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "--runs: a whole number from 1" >&2; exit 2; }
[ -z "$vs" ] || [ -x "$vs" ] || { echo "--vs: $vs is not an executable" >&2; exit 2; }
[ -n "$out" ] || out=$(mktemp -d /tmp/vyx-connect-XXXXXX)
mkdir -p "$out"

here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench-lib.sh"
ensureBuilt "$build" vyx-dvrsim vyx-probe
sim=$build/tools/dvrsim/vyx-dvrsim
probes=("$build/tools/probe/vyx-probe")
[ -z "$vs" ] || probes+=("$vs")
clip=""
[[ " ${sources[*]} " != *" camera "* ]] || clip=$(cameraClip "${XDG_CACHE_HOME:-$HOME/.cache}/vyx-dvrsim" "$size")

# connectTimes DIR: "<first frame sent ms> <channels> <all converted ms>",
# both after the first OPTIONS the simulator logged.
connectTimes() {
  local begin
  begin=$(awk '!/^#/ {print $1; exit}' "$1/requests.log")
  awk -v b="$begin" -v frames="$1/frames.log" '
    BEGIN { while ((getline line < frames) > 0) if (line !~ /^#/) { split(line, f, " "); first = f[1]; break } }
    !/^#/ && !seen[$1]++ { n++; if ($7 > last) last = $7 }
    END { printf "%.1f %d %.1f\n", (first - b) / 1000, n, (last - b) / 1000 }' "$1/pictures.log"
}

# One connect: a fresh simulator, the probe for a second, the times.
connectOnce() {
  local dir=$1 probe=$2 kind=$3 args=(--fps 30 --size "$size")
  mkdir -p "$dir"
  [ "$kind" = pattern ] || args+=(--stream-file "$clip")
  startSimulator "$sim" "$dir/sim" "${args[@]}" --log "$dir/requests.log" --frame-log "$dir/frames.log"
  local status=0
  "$probe" --host 127.0.0.1 --port "$SIM_PORT" --user admin --password 1111 --seconds 1 \
    --picture-log "$dir/pictures.log" --clip-frames 0 >"$dir/probe.out" 2>"$dir/probe.err" || status=$?
  kill "$SIM_PID"
  wait "$SIM_PID" 2>/dev/null || true
  if [ "$status" != 0 ]; then
    echo "the probe ended with status $status (see $dir/probe.err)" >&2
    exit 1
  fi
  connectTimes "$dir" >"$dir/times"
}

# median LINES: the median of numbers, one a line.
median() {
  sort -n <<<"$1" | awk '{ v[NR] = $1 } END { printf "%.1f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Turns: every source and probe once, then again, N times.
for ((i = 1; i <= runs; i++)); do
  for kind in "${sources[@]}"; do
    for p in "${!probes[@]}"; do
      connectOnce "$out/$kind-p$p-$i" "${probes[$p]}" "$kind"
    done
  done
done

summary=$out/summary.md
{
  summaryHeader "Connect run" "bench/run-connect.sh --runs $runs --source $source --size $size${vs:+ --vs $vs}"
  echo "16 channels of $size at 30 fps; first OPTIONS → every channel's first picture converted, $runs connects each:"
  echo
  echo "| stream | probe | channels | first frame sent, median | all converted, sorted (ms) | median |"
  echo "|---|---|---:|---:|---|---:|"
  for kind in "${sources[@]}"; do
    for p in "${!probes[@]}"; do
      times=$(cat "$out/$kind-p$p-"*/times)
      sent=$(median "$(cut -d' ' -f1 <<<"$times")")
      all=$(cut -d' ' -f3 <<<"$times" | sort -n)
      channels=$(cut -d' ' -f2 <<<"$times" | sort -n | head -1)
      echo "| $kind | ${probes[$p]} | $channels | $sent ms | $(paste -sd, <<<"$all" | sed 's/,/, /g') | **$(median "$all") ms** |"
    done
  done
  echo
  echo "logs in $out"
} >"$summary"
cat "$summary"
