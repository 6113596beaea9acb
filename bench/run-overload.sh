#!/usr/bin/env bash
# Overload benchmark (docs/benchmarks.md, "Bounded latency under overload"):
# more camera-like video than the machine can decode, for minutes, and what
# the client makes of it. Scenarios:
#   window-16x1920x1080  16 channels of 1920x1080 at 30 fps in one window
#                        (about 1.5 times what two cores decode)
#   window-32x704x480    32 channels of 704x480 in two windows (16 each)
#   probe-16x1920x1080   the first one headless, with vyx-probe, whose picture
#                        log is matched frame by frame to the simulator's
#                        (every channel its own clip with the code strip)
# Reported: latency p50/p99 in the first and in the last minute (window:
# receipt to the pane; probe: the simulator's send to the labelled picture),
# the slowest and the fastest channel's pictures per second, the longest
# interval between two keep-alives on any connection (the simulator's request
# log), the time from a layout click to its repaint (window: layout 4 every
# 30 s and 16 a second later, timed from when the click was due), Connect ->
# every pane showing, CPU and memory (peak, and the largest RSS in the first
# and in the last minute). Everything runs on 127.0.0.1 and a private X display.
#
# usage: bench/run-overload.sh [--seconds N] [--build DIR] [--out DIR] [--only NAME] [--catchup MODE]
#   --seconds N     how long each scenario streams once every pane shows (600)
#   --build DIR     build folder with the tools (build/default); built when missing
#   --out DIR       where logs and the summary go (a new folder under /tmp)
#   --only NAME     one of the scenarios above
#   --catchup MODE  the decoders' catching up (VYX_CATCHUP): default, gop,
#                   fast, key or off; for comparing them
set -euo pipefail

seconds=600
build=build/default
out=""
only=""
catchup=""
while (($#)); do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    --catchup) catchup="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$out" ] || out=$(mktemp -d /tmp/vyx-overload-XXXXXX)
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench-lib.sh"
ensureBuilt "$build" vyx-client vyx-dvrsim vyx-probe vyx-clip-stamp vyx-pipeline-report

sim=$build/tools/dvrsim/vyx-dvrsim
client=$build/src/app/vyx-client
probe=$build/tools/probe/vyx-probe
stamp=$build/bench/pipeline/vyx-clip-stamp
report=$build/bench/pipeline/vyx-pipeline-report
for t in "$sim" "$client" "$probe" "$stamp" "$report" /usr/bin/Xvfb /usr/bin/time /usr/bin/ffmpeg; do
  [ -x "$t" ] || { echo "missing $t (build the default preset; scripts/deps.sh)" >&2; exit 2; }
done
[ -z "$catchup" ] || export VYX_CATCHUP=$catchup
clips=${XDG_CACHE_HOME:-$HOME/.cache}/vyx-dvrsim
summary=$out/summary.md
goals=()

rssMiB() { awk -v k="$2" '$1 == k":" {printf "%.0f", $2 / 1024}' "/proc/$1/status" 2>/dev/null || echo 0; }
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }

# startSim DIR CHANNELS ARGS...: the simulator with a request log and a frame
# log; leaves its port in $simport and its pid in $simpid (not to be called in
# a command substitution, whose subshell would keep them).
startSim() {
  local dir=$1 channels=$2
  shift 2
  startSimulator "$sim" "$dir/sim" --max-channel "$channels" --fps 30 --cache-dir "$clips" --log "$dir/requests.log" \
    --frame-log "$dir/frames.log" "$@"
  simpid=$SIM_PID
  simport=$SIM_PORT
}

# keepAliveGap LOG: the longest time (ms) between two keep-alives on one
# connection, and the connection count, from the simulator's request log.
keepAliveGap() {
  awk '/ASK_KEEPALIVE/ {
         split($2, c, "="); t = $1 / 1000
         if (c[2] in last && t - last[c[2]] > worst) worst = t - last[c[2]]
         last[c[2]] = t
       }
       END {n = 0; for (k in last) n++; printf "%.0f %d\n", worst, n}' "$1"
}

# rssWatch PID SECONDS OUT: samples the resident memory every second while
# the run lasts; prints "first-minute-max last-minute-max".
rssWatch() {
  local pid=$1 secs=$2 outFile=$3 s r
  : >"$outFile"
  for ((s = 0; s < secs; s++)); do
    r=$(rssMiB "$pid" VmRSS)
    echo "$s $r" >>"$outFile"
    sleep 1
  done
  awk -v n="$secs" '$1 < 60 && $2 > a {a = $2} $1 >= n - 60 && $2 > b {b = $2} END {print a + 0, b + 0}' "$outFile"
}

# Latency (ms) p50 and p99 of "lat" lines in [from, to) ms since Connect.
latencyOf() {
  awk -v a="$2" -v b="$3" '$1 == "lat" && $2 >= a && $2 < b {print $4 / 1000}' "$1" | sort -n |
    awk '{v[NR] = $1} END {if (NR == 0) {print "- -"; exit}
         i50 = int(NR * 0.50); i99 = int(NR * 0.99); if (i50 < 1) i50 = 1; if (i99 < 1) i99 = 1
         printf "%.0f %.0f", v[i50], v[i99]}'
}

runWindow() {
  local name=$1 channels=$2 size=$3 windows=$4
  local dir=$out/$name
  mkdir -p "$dir"
  echo "== $name: $((channels * windows)) camera-like channels of $size at 30 fps in $windows window(s), $seconds s" >&2
  local cam port
  cam=$(cameraClip "$clips" "$size")
  startSim "$dir" "$channels" --stream-file "$cam"
  port=$simport
  local loadBefore
  loadBefore=$(loadAverage)
  XDG_CONFIG_HOME=$dir/config VYX_BENCH_CONNECT=$port VYX_BENCH_REPORT=$dir/paints.log \
    VYX_BENCH_CHANNELS=$channels VYX_BENCH_WINDOWS=$windows VYX_BENCH_CLICKS=30 \
    "$client" >"$dir/client.out" 2>"$dir/client.err" &
  local cpid=$!
  if ! waitForLine "$dir/paints.log" '^all-shown' 600; then
    echo "not every pane showed a picture within 60 s (see $dir)" >&2
    kill "$cpid" "$simpid" 2>/dev/null || true
    exit 1
  fi
  local shownMs c0 t0 mem c1 t1 peak
  shownMs=$(awk '$1 == "all-shown" {print $2}' "$dir/paints.log")
  c0=$(ticks "$cpid")
  t0=$(date +%s.%N)
  mem=$(rssWatch "$cpid" "$seconds" "$dir/rss.txt")
  c1=$(ticks "$cpid")
  t1=$(date +%s.%N)
  peak=$(rssMiB "$cpid" VmHWM)
  kill -TERM "$cpid" 2>/dev/null || true
  wait "$cpid" 2>/dev/null || true
  kill -TERM "$simpid"
  wait "$simpid" || true

  # The streaming span in ms since Connect: from all-shown to the end.
  local from to
  from=$shownMs
  to=$(awk '$1 == "paints" {t = $2} END {print t + 0}' "$dir/paints.log")
  local first last
  first=$(latencyOf "$dir/paints.log" "$from" $((from + 60000)))
  last=$(latencyOf "$dir/paints.log" $((to - 60000)) "$to")
  # Every whole minute's p99: how much it wanders from minute to minute.
  local perMinute="" m
  for ((m = from; m + 60000 <= to; m += 60000)); do
    perMinute+=" $(latencyOf "$dir/paints.log" "$m" $((m + 60000)) | cut -d' ' -f2)"
  done
  # Pictures painted per second per pane over the span (the paints lines).
  local rates
  rates=$(awk -v a="$from" -v n=$((channels * windows)) -v per="$channels" '
      $1 == "paints" && $2 >= a && !x0 {split($0, x, " "); x0 = 1}
      $1 == "paints" {split($0, y, " ")}
      END {dt = (y[2] - x[2]) / 1000; if (dt <= 0) dt = 1; min = 1e9; max = 0
           for (i = 0; i < n; i++) {w = int(i / per); p = w * 16 + i % per
             r = (y[3 + p] - x[3 + p]) / dt; if (r < min) min = r; if (r > max) max = r}
           printf "%.1f %.1f", min, max}' "$dir/paints.log")
  local clickP50 clickMax clickN
  read -r clickP50 clickMax clickN < <(awk '$1 == "click" {print $3}' "$dir/paints.log" | sort -n |
    awk '{v[NR] = $1} END {if (!NR) {print "- - 0"; exit} i = int(NR / 2); if (i < 1) i = 1; print v[i], v[NR], NR}')
  local gap conns cpu
  read -r gap conns < <(keepAliveGap "$dir/requests.log")
  cpu=$(awk -v a="$c0" -v b="$c1" -v hz="$(getconf CLK_TCK)" -v t0="$t0" -v t1="$t1" \
    'BEGIN {printf "%.2f", (b - a) / hz / (t1 - t0)}')
  local minRate maxRate
  read -r minRate maxRate <<<"$rates"
  goals+=("$name: p99 last minute $(echo "$last" | cut -d' ' -f2) ms (goal <= 300, and <= the first minute's $(echo "$first" | cut -d' ' -f2)); slowest/fastest $minRate/$maxRate pictures/s (goal >= 0.5); longest keep-alive gap $gap ms (goal <= 1425); layout click -> repaint max $clickMax ms (goal <= 100)")
  {
    echo "### $name: $((channels * windows)) × $size camera-like at 30 fps, $windows window(s), $seconds s${catchup:+, VYX_CATCHUP=$catchup}"
    echo
    echo "- load average (1, 5, 15 min) before: $loadBefore; after: $(loadAverage)"
    echo "- latency receipt → pane (p50 / p99 ms): first minute $first, last minute $last"
    echo "- latency receipt → pane, p99 of each whole minute (ms):${perMinute:- (shorter than two minutes)}"
    echo "- pictures painted per second per pane: slowest $minRate, fastest $maxRate"
    echo "- longest interval between two keep-alives: $gap ms ($conns connections)"
    echo "- layout click → every pane of the new layout painted: p50 $clickP50 ms, max $clickMax ms ($clickN clicks)"
    echo "- Connect → every pane showing a picture: $shownMs ms"
    echo "- vyx-client: $cpu cores; memory peak $peak MiB, largest RSS in the first / last minute: $mem MiB"
    echo
  } >>"$summary"
}

runProbe() {
  local name=$1 channels=$2 size=$3
  local dir=$out/$name
  mkdir -p "$dir"
  echo "== $name: $channels camera-like channels of $size at 30 fps, vyx-probe, $seconds s" >&2
  local simSource=() ch port
  for ((ch = 0; ch < channels; ch++)); do
    simSource+=(--stream-file "$((ch + 1))=$(cameraClip "$clips" "$size" "$ch" "$stamp")")
  done
  startSim "$dir" "$channels" "${simSource[@]}"
  port=$simport
  printf '1111\n' >"$dir/password"
  chmod 600 "$dir/password"
  local loadBefore
  loadBefore=$(loadAverage)
  /usr/bin/time -v -o "$dir/probe.time" "$probe" --host 127.0.0.1 --port "$port" --user admin \
    --password-file "$dir/password" --seconds "$seconds" --json --picture-log "$dir/pictures.log" \
    --dns-server 127.0.0.1:9 >"$dir/probe.json" 2>"$dir/probe.err" &
  local timepid=$! probePid=""
  for _ in $(seq 50); do
    probePid=$(pgrep -P "$timepid" | head -1) && break
    sleep 0.1
  done
  local mem="- -"
  [ -z "$probePid" ] || mem=$(rssWatch "$probePid" "$seconds" "$dir/rss.txt")
  wait "$timepid" || true
  kill -TERM "$simpid"
  wait "$simpid" || true
  "$report" --frame-log "$dir/frames.log" --picture-log "$dir/pictures.log" --probe-json "$dir/probe.json" \
    --channels "$channels" >"$dir/report.md"
  local gap conns
  read -r gap conns < <(keepAliveGap "$dir/requests.log")
  local minutes rates
  minutes=$(grep '^latency send -> labelled, first minute' "$dir/report.md" || true)
  rates=$(grep '^pictures shown per second' "$dir/report.md" || true)
  goals+=("$name: $minutes; $rates; longest keep-alive gap $gap ms (goal <= 1425)")
  {
    echo "### $name: $channels × $size camera-like at 30 fps, vyx-probe, $seconds s${catchup:+, VYX_CATCHUP=$catchup}"
    echo
    echo "- load average (1, 5, 15 min) before: $loadBefore; after: $(loadAverage)"
    echo "- $minutes"
    echo "- $rates"
    echo "- longest interval between two keep-alives: $gap ms ($conns connections)"
    echo "- vyx-probe: $(awk -F': ' '/User time/ {u = $2} /System time/ {s = $2} END {printf "%.1f", u + s}' "$dir/probe.time") CPU s, max RSS $(($(awk -F': ' '/Maximum resident/ {print $2}' "$dir/probe.time") / 1024)) MiB; largest RSS in the first / last minute: $mem MiB"
    echo
    grep -v '^SUMMARY' "$dir/report.md"
    echo
  } >>"$summary"
}

summaryHeader "Overload run" "bench/run-overload.sh --seconds $seconds${catchup:+ --catchup $catchup}" >"$summary"
if [ -z "$only" ] || [ "$only" = probe-16x1920x1080 ]; then runProbe probe-16x1920x1080 16 1920x1080; fi
needX=0
if [ -z "$only" ] || [ "${only#window}" != "$only" ]; then needX=1; fi
if ((needX)); then
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$out/display" 2>"$out/xvfb.err" &
  xpid=$!
  trap 'kill $xpid 2>/dev/null || true' EXIT
  waitForLine "$out/display" '[0-9]' 100 || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(head -1 "$out/display")
  if [ -z "$only" ] || [ "$only" = window-16x1920x1080 ]; then runWindow window-16x1920x1080 16 1920x1080 1; fi
  if [ -z "$only" ] || [ "$only" = window-32x704x480 ]; then runWindow window-32x704x480 16 704x480 2; fi
fi
goalLines "${goals[@]}" >>"$summary"
cat "$summary"
echo "logs in $out" >&2
