#!/usr/bin/env bash
# End-to-end pipeline benchmark (docs/benchmarks.md): vyx-dvrsim streams the
# test pattern, vyx-probe watches every channel for N seconds; then Debian's
# ffmpeg decodes the same frames with one thread for a reference. Reports
# frames sent, pictures converted and shown, frames lost, latency from the
# simulator's send to the probe's labelled picture (p50/p99), CPU seconds and
# peak memory. Then, on the same simulator, `vyx-probe --playback` plays the
# recordings of every channel at X1 for as long (frames sent and drawn, CPU,
# memory), so live and playback are measured side by side in one run.
# Everything runs on 127.0.0.1.
#
# usage: bench/run-pipeline.sh [--seconds N] [--build DIR] [--out DIR] [--only NAME]
#   --seconds N  how long the probe watches each scenario (60)
#   --build DIR  build folder with the tools (build/default)
#   --out DIR    where logs and the summary go (a new folder under /tmp)
#   --only NAME  one scenario: 16x704x480 or 4x1920x1080
set -euo pipefail

seconds=60
build=build/default
out=""
only=""
while (($#)); do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$out" ] || out=$(mktemp -d /tmp/vyx-pipeline-XXXXXX)
mkdir -p "$out"

sim=$build/tools/dvrsim/vyx-dvrsim
probe=$build/tools/probe/vyx-probe
dump=$build/bench/pipeline/vyx-clip-dump
report=$build/bench/pipeline/vyx-pipeline-report
for t in "$sim" "$probe" "$dump" "$report" /usr/bin/time /usr/bin/ffmpeg; do
  [ -x "$t" ] || { echo "missing $t (build the default preset; scripts/deps.sh)" >&2; exit 2; }
done
# Clips are kept between runs so a scenario never waits for the encoder.
clips=${XDG_CACHE_HOME:-$HOME/.cache}/vyx-dvrsim
hz=$(getconf CLK_TCK)
summary=$out/summary.md

# "User time (seconds): 1.5" and the like from `/usr/bin/time -v`.
timeField() { awk -F': ' -v k="$2" '$1 ~ k {print $2}' "$1"; }

# Sum of a numeric field over the channels of a probe's JSON report.
jsonSum() { grep -o "\"$2\":[0-9]*" "$1" | awk -F: '{s += $2} END {print s + 0}'; }

# Playback of the recordings on the running simulator at X1: the first
# playback of a channel encodes its recording clip, so a short warm-up run
# comes first and the measured run starts once every clip is in the cache.
runPlayback() {
  local channels=$1 size=$2 dir=$3 port=$4
  local at
  at="$(date -u +%F) 10:00:00"
  echo "== $channels x $size: playback from $at for $seconds s" >&2
  "$probe" --playback --host 127.0.0.1 --port "$port" --user admin --password-file "$dir/password" \
    --at "$at" --seconds 1 --dns-server 127.0.0.1:9 >/dev/null 2>&1 || true
  for _ in $(seq 600); do
    (($(ls "$clips"/rec-v1-ch*-"$size"-30fps-*.vyxclip 2>/dev/null | wc -l) >= channels)) && break
    sleep 0.5
  done
  local before after status=0 load0 load1
  before=$(grep -vc '^#' "$dir/frames.log" || true)
  load0=$(cut -d' ' -f1-3 /proc/loadavg)
  /usr/bin/time -v -o "$dir/playback.time" "$probe" --playback --host 127.0.0.1 --port "$port" --user admin \
    --password-file "$dir/password" --at "$at" --seconds "$seconds" --json --dns-server 127.0.0.1:9 \
    >"$dir/playback.json" 2>"$dir/playback.err" || status=$?
  load1=$(cut -d' ' -f1-3 /proc/loadavg)
  after=$(grep -vc '^#' "$dir/frames.log" || true)
  [ "$status" -eq 0 ] || { echo "vyx-probe --playback failed ($status): $(cat "$dir/playback.err")" >&2; exit 1; }
  local u s rss
  u=$(timeField "$dir/playback.time" "User time")
  s=$(timeField "$dir/playback.time" "System time")
  rss=$(timeField "$dir/playback.time" "Maximum resident set size")
  {
    echo "- load average before: $load0; after: $load1"
    echo "- frames sent by the simulator: $((after - before)); assembled $(jsonSum "$dir/playback.json" frames_assembled), decoded $(jsonSum "$dir/playback.json" frames_decoded), converted $(jsonSum "$dir/playback.json" pictures_converted), drawn $(jsonSum "$dir/playback.json" pictures_rendered); buffer drops $(jsonSum "$dir/playback.json" buffer_drops)"
    echo "- vyx-probe --playback: $(awk -v u="$u" -v s="$s" 'BEGIN {printf "%.1f", u + s}') CPU s (user $u, system $s), max RSS $((rss / 1024)) MiB"
  } >"$dir/playback.md"
}

runScenario() {
  local channels=$1 size=$2 name="$1x$2"
  local dir=$out/$name
  mkdir -p "$dir"
  echo "== $name: $channels channels of $size at 30 fps, probe for $seconds s" >&2
  "$dump" --cache-dir "$clips" --size "$size" --warm "$channels"

  "$sim" --port 0 --max-channel "$channels" --size "$size" --fps 30 --cache-dir "$clips" \
    --frame-log "$dir/frames.log" >"$dir/sim.out" 2>"$dir/sim.err" &
  local simpid=$!
  local port=""
  for _ in $(seq 100); do
    port=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$dir/sim.out")
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "the simulator did not start" >&2; kill "$simpid"; exit 1; }

  printf '1111\n' >"$dir/password"
  chmod 600 "$dir/password"
  local loadBefore loadAfter
  loadBefore=$(cut -d' ' -f1-3 /proc/loadavg)
  local status=0
  /usr/bin/time -v -o "$dir/probe.time" "$probe" --host 127.0.0.1 --port "$port" --user admin \
    --password-file "$dir/password" --seconds "$seconds" --json --picture-log "$dir/pictures.log" \
    --dns-server 127.0.0.1:9 >"$dir/probe.json" 2>"$dir/probe.err" || status=$?
  loadAfter=$(cut -d' ' -f1-3 /proc/loadavg)
  runPlayback "$channels" "$size" "$dir" "$port"
  # The simulator's CPU time and peak memory, read before it ends.
  local simStat simCpu simRss
  simStat=$(cut -d' ' -f14,15 "/proc/$simpid/stat")
  simCpu=$(echo "$simStat" | awk -v hz="$hz" '{printf "%.1f", ($1 + $2) / hz}')
  simRss=$(awk '/^VmHWM/ {printf "%.0f", $2 / 1024}' "/proc/$simpid/status")
  kill -TERM "$simpid"
  wait "$simpid" || true
  [ "$status" -eq 0 ] || { echo "vyx-probe failed ($status): $(cat "$dir/probe.err")" >&2; exit 1; }

  local probeUser probeSys probeRss probeCpu
  probeUser=$(timeField "$dir/probe.time" "User time")
  probeSys=$(timeField "$dir/probe.time" "System time")
  probeRss=$(timeField "$dir/probe.time" "Maximum resident set size")
  probeCpu=$(awk -v u="$probeUser" -v s="$probeSys" 'BEGIN {printf "%.1f", u + s}')

  # The reference: ffmpeg decodes and converts to RGB24 as many frames of
  # each channel's clip as the simulator sent, with one thread. The null
  # muxer takes the converted pictures as they are: writing them out as raw
  # video would copy 6 MB per 1080p frame, more than the decoding costs.
  local ffCpu=0 ffRss=0 ffFrames=0
  while read -r ch count; do
    "$dump" --cache-dir "$clips" --size "$size" --channel "$ch" --frames "$count" |
      /usr/bin/time -f "%U %S %M" -o "$dir/ffmpeg-$ch.time" /usr/bin/ffmpeg -nostdin -v error -threads 1 \
        -filter_threads 1 -f h264 -i pipe:0 -sws_flags fast_bilinear -fps_mode passthrough \
        -pix_fmt rgb24 -f null -
    read -r u s m <"$dir/ffmpeg-$ch.time"
    ffCpu=$(awk -v a="$ffCpu" -v u="$u" -v s="$s" 'BEGIN {printf "%.2f", a + u + s}')
    if ((m > ffRss)); then ffRss=$m; fi
    ffFrames=$((ffFrames + count))
  done < <(awk '!/^#/ {n[$3]++} END {for (c in n) print c, n[c]}' "$dir/frames.log" | sort -n)

  "$report" --frame-log "$dir/frames.log" --picture-log "$dir/pictures.log" --probe-json "$dir/probe.json" \
    --channels "$channels" >"$dir/report.md"

  {
    echo "### $channels × $size at 30 fps, $seconds s"
    echo
    echo "- load average (1, 5, 15 min) before: $loadBefore; after: $loadAfter"
    echo "- vyx-probe: $probeCpu CPU s (user $probeUser, system $probeSys), max RSS $((probeRss / 1024)) MiB"
    echo "- ffmpeg -threads 1, same $ffFrames frames to RGB24: ${ffCpu} CPU s, max RSS $((ffRss / 1024)) MiB (per channel run)"
    echo "- vyx-dvrsim (serving): $simCpu CPU s, max RSS $simRss MiB"
    echo
    grep -v '^SUMMARY' "$dir/report.md"
    echo
    echo "Playback of the recordings, same simulator, X1, $seconds s:"
    echo
    cat "$dir/playback.md"
    echo
  } >>"$summary"
}

{
  echo "## Run of $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'))"
  echo
  echo "\`bench/run-pipeline.sh --seconds $seconds --build $build\`"
  echo
} >"$summary"
if [ -z "$only" ] || [ "$only" = 16x704x480 ]; then runScenario 16 704x480; fi
if [ -z "$only" ] || [ "$only" = 4x1920x1080 ]; then runScenario 4 1920x1080; fi
cat "$summary"
echo "logs in $out" >&2
