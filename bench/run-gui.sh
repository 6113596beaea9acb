#!/usr/bin/env bash
# GUI benchmark (docs/benchmarks.md): the real vyx-client under Xvfb at
# 1920x1080 against vyx-dvrsim streaming camera-like clips, 16 channels of
# 704x480 and 4 of 1920x1080. Measures the pictures painted per second per
# pane (the panes count their paints), CPU of the client and of the X server,
# the client's peak memory (and its first and last minute), and the time from
# pressing Connect to every pane showing a picture. In the same run Debian's
# ffplay plays one of the same clips once through in a pane-sized window as
# the per-stream reference (CPU over wall time). Prints the goals' ratios.
# Everything runs on 127.0.0.1 and a private X display.
#
# usage: bench/run-gui.sh [--seconds N] [--build DIR] [--out DIR] [--only NAME] [--perf]
#   --seconds N  how long the client streams after every pane shows (30)
#   --build DIR  build folder with the tools (build/default); built when missing
#   --out DIR    where logs and the summary go (a new folder under /tmp)
#   --only NAME  one scenario: 16x704x480 or 4x1920x1080
#   --perf       also record a 10 s CPU profile of the client (perf, Debian's linux-perf)
set -euo pipefail

seconds=30
build=build/default
out=""
only=""
profile=0
while (($#)); do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    --perf) profile=1; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$out" ] || out=$(mktemp -d /tmp/vyx-gui-XXXXXX)
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench-lib.sh"
ensureBuilt "$build" vyx-client vyx-dvrsim

sim=$build/tools/dvrsim/vyx-dvrsim
client=$build/src/app/vyx-client
for t in "$sim" "$client" /usr/bin/Xvfb /usr/bin/ffplay /usr/bin/ffmpeg; do
  [ -x "$t" ] || { echo "missing $t (build the default preset; scripts/deps.sh)" >&2; exit 2; }
done
clips=${XDG_CACHE_HOME:-$HOME/.cache}/vyx-dvrsim
hz=$(getconf CLK_TCK)
summary=$out/summary.md

# CPU ticks (user + system) of a process.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
rssMiB() { awk -v k="$2" '$1 == k":" {printf "%.0f", $2 / 1024}' "/proc/$1/status" 2>/dev/null || echo 0; }

# A private display: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$out/display" 2>"$out/xvfb.err" &
xpid=$!
trap 'kill $xpid 2>/dev/null || true' EXIT
waitForLine "$out/display" '[0-9]' 100 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -1 "$out/display")
export SDL_AUDIODRIVER=dummy

goals=()
runScenario() {
  local channels=$1 size=$2 name="$1x$2"
  local dir=$out/$name
  mkdir -p "$dir"
  echo "== $name: $channels camera-like channels of $size at 30 fps in the window, $seconds s" >&2
  local cam
  cam=$(cameraClip "$clips" "$size")

  startSimulator "$sim" "$dir/sim" --max-channel "$channels" --fps 30 --stream-file "$cam"
  local simpid=$SIM_PID
  local port=$SIM_PORT

  local loadBefore
  loadBefore=$(loadAverage)
  # Settings of its own: the user's remembered address and window do not apply.
  XDG_CONFIG_HOME=$dir/config VYX_BENCH_CONNECT=$port VYX_BENCH_REPORT=$dir/paints.log VYX_BENCH_CHANNELS=$channels \
    "$client" >"$dir/client.out" 2>"$dir/client.err" &
  local cpid=$!
  if ! waitForLine "$dir/paints.log" '^all-shown' 300; then
    echo "not every pane showed a picture within 30 s (see $dir)" >&2
    kill "$cpid" "$simpid" 2>/dev/null || true
    exit 1
  fi
  local shownMs
  shownMs=$(awk '$1 == "all-shown" {print $2}' "$dir/paints.log")
  sleep 2  # past the first pictures of every channel

  # The per-stream reference in the same run: ffplay plays the clip once
  # through in a pane-sized window.
  local paneW=$((1920 / (channels > 4 ? 4 : 2))) paneH=$((1080 / (channels > 4 ? 4 : 2)))
  /usr/bin/time -f "%e %U %S" -o "$dir/ffplay.time" /usr/bin/ffplay -hide_banner -loglevel error -autoexit \
    -x "$paneW" -y "$paneH" -left 0 -top 0 "$cam" >/dev/null 2>"$dir/ffplay.err" &
  local fpid=$!

  local c0 x0 t0 p0
  c0=$(ticks "$cpid")
  x0=$(ticks "$xpid")
  t0=$(date +%s.%N)
  p0=$(grep '^paints' "$dir/paints.log" | tail -1)
  local rssFirst=0 rssLast=0 s r
  local perfPid=""
  if ((profile)); then
    perf record -F 499 -g -p "$cpid" -o "$dir/perf.data" -- sleep 10 >/dev/null 2>"$dir/perf.err" &
    perfPid=$!
  fi
  for ((s = 0; s < seconds; s++)); do
    sleep 1
    r=$(rssMiB "$cpid" VmRSS)
    if ((s < 60 && r > rssFirst)); then rssFirst=$r; fi
    if ((s >= seconds - 60 && r > rssLast)); then rssLast=$r; fi
  done
  local c1 x1 t1 p1 peak
  c1=$(ticks "$cpid")
  x1=$(ticks "$xpid")
  t1=$(date +%s.%N)
  p1=$(grep '^paints' "$dir/paints.log" | tail -1)
  peak=$(rssMiB "$cpid" VmHWM)
  wait "$fpid" || true
  [ -z "$perfPid" ] || wait "$perfPid" || true
  kill -TERM "$cpid" 2>/dev/null || true
  wait "$cpid" 2>/dev/null || true
  kill -TERM "$simpid"
  wait "$simpid" || true
  local loadAfter
  loadAfter=$(loadAverage)
  if [ -n "$perfPid" ]; then
    perfTop "$dir/perf.data" >"$dir/perf-top.txt" || true
  fi

  local wall clientCpu xCpu
  wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.2f", b - a}')
  clientCpu=$(awk -v a="$c0" -v b="$c1" -v hz="$hz" -v w="$wall" 'BEGIN {printf "%.3f", (b - a) / hz / w}')
  xCpu=$(awk -v a="$x0" -v b="$x1" -v hz="$hz" -v w="$wall" 'BEGIN {printf "%.3f", (b - a) / hz / w}')
  # Paints per second per pane between the two samples (ms stamps in field 2).
  local rates
  rates=$(awk -v a="$p0" -v b="$p1" -v n="$channels" 'BEGIN {
      split(a, x, " "); split(b, y, " "); dt = (y[2] - x[2]) / 1000; if (dt <= 0) dt = 1
      min = 1e9; sum = 0
      for (i = 0; i < n; i++) { r = (y[3 + i] - x[3 + i]) / dt; sum += r; if (r < min) min = r }
      printf "%.1f %.1f", min, sum / n }')
  local minRate meanRate
  read -r minRate meanRate <<<"$rates"
  local fwall fu fs ffplayCpu perChannel ratio
  read -r fwall fu fs <"$dir/ffplay.time"
  ffplayCpu=$(awk -v w="$fwall" -v u="$fu" -v s="$fs" 'BEGIN {printf "%.3f", (u + s) / w}')
  perChannel=$(awk -v c="$clientCpu" -v n="$channels" 'BEGIN {printf "%.3f", c / n}')
  ratio=$(awk -v a="$perChannel" -v b="$ffplayCpu" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')

  local memGoal=""
  if [ "$size" = 704x480 ]; then memGoal=' (goal <= 180)'; fi
  goals+=("$name: slowest pane $minRate pictures/s (goal >= 29.5); client CPU per channel / ffplay = $ratio (goal <= 0.4); Connect -> all shown $shownMs ms (goal <= 1500); client peak $peak MiB$memGoal")
  {
    echo "### $channels × $size camera-like at 30 fps in the window (1920×1080), $seconds s"
    echo
    echo "- load average (1, 5, 15 min) before: $loadBefore; after: $loadAfter"
    echo "- pictures painted per second per pane: slowest $minRate, mean $meanRate"
    echo "- vyx-client CPU: $clientCpu cores ($perChannel per channel); Xvfb: $xCpu cores"
    echo "- ffplay, the same clip once through in a ${paneW}×${paneH} window: $ffplayCpu cores ($fu user + $fs system s over $fwall s)"
    echo "- **client CPU per channel / ffplay CPU: $ratio** (goal ≤ 0.4)"
    echo "- Connect → every pane showing a picture: $shownMs ms"
    echo "- vyx-client memory: peak $peak MiB; largest RSS in the first minute $rssFirst MiB, in the last minute $rssLast MiB"
    if [ -s "$dir/perf-top.txt" ]; then
      echo
      echo '```'
      cat "$dir/perf-top.txt"
      echo '```'
    fi
    echo
  } >>"$summary"
}

summaryHeader "GUI run" "bench/run-gui.sh --seconds $seconds --build $build" >"$summary"
if [ -z "$only" ] || [ "$only" = 16x704x480 ]; then runScenario 16 704x480; fi
if [ -z "$only" ] || [ "$only" = 4x1920x1080 ]; then runScenario 4 1920x1080; fi
goalLines "${goals[@]}" >>"$summary"
cat "$summary"
echo "logs in $out" >&2
