#!/usr/bin/env bash
# End-to-end pipeline benchmark (docs/benchmarks.md): vyx-dvrsim streams the
# test pattern or a camera-like clip, vyx-probe watches every channel for N
# seconds; then Debian's ffmpeg decodes and converts the same frames with one
# thread for a reference. Reports frames sent, pictures converted and shown,
# frames lost, latency from the simulator's send to the probe's labelled
# picture (p50/p99), CPU seconds, peak memory and the ratios of the goals.
# Then, on the same simulator (test-pattern scenarios), `vyx-probe --playback`
# plays the recordings of every channel at X1 for as long (frames sent and
# drawn, CPU, memory), so live and playback are measured side by side in one
# run.
# Everything runs on 127.0.0.1.
#
# usage: bench/run-pipeline.sh [--seconds N] [--build DIR] [--out DIR] [--only NAME] [--source S] [--perf] [--memory-run]
#   --seconds N  how long the probe watches each scenario (60)
#   --build DIR  build folder with the tools (build/default); built when missing
#   --out DIR    where logs and the summary go (a new folder under /tmp)
#   --only NAME  one scenario: 16x704x480 or 4x1920x1080
#   --source S   pattern, camera or both (both): the simulator's test pattern,
#                or camera-like clips made with ffmpeg (testsrc2 with temporal
#                noise, Main profile, 2 Mbit/s at 704x480, 5 Mbit/s at
#                1920x1080, GOP 1 s; one per channel, its pictures stamped
#                with the pattern's code strip) streamed with --stream-file
#   --perf       also record a 10 s CPU profile of the probe (perf, Debian's linux-perf)
#   --memory-run only the probe's CPU and memory, sampled every second (no
#                picture log, which grows with the run, no ffmpeg reference,
#                no playback): for the 10-minute check,
#                --seconds 600 --only 16x704x480 --source camera --memory-run
set -euo pipefail

seconds=60
build=build/default
out=""
only=""
source=both
profile=0
memoryRun=0
while (($#)); do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    --source) source="$2"; shift 2 ;;
    --perf) profile=1; shift ;;
    --memory-run) memoryRun=1; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$out" ] || out=$(mktemp -d /tmp/vyx-pipeline-XXXXXX)
mkdir -p "$out"

here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench-lib.sh"
ensureBuilt "$build" vyx-dvrsim vyx-probe vyx-clip-dump vyx-clip-stamp vyx-pipeline-report

sim=$build/tools/dvrsim/vyx-dvrsim
probe=$build/tools/probe/vyx-probe
dump=$build/bench/pipeline/vyx-clip-dump
report=$build/bench/pipeline/vyx-pipeline-report
stamp=$build/bench/pipeline/vyx-clip-stamp
for t in "$sim" "$probe" "$dump" "$stamp" "$report" /usr/bin/time /usr/bin/ffmpeg; do
  [ -x "$t" ] || { echo "missing $t (build the default preset; scripts/deps.sh)" >&2; exit 2; }
done
# Clips are kept between runs so a scenario never waits for the encoder.
clips=${XDG_CACHE_HOME:-$HOME/.cache}/vyx-dvrsim
hz=$(getconf CLK_TCK)
summary=$out/summary.md

# rssSampler PID OUT: "second MiB" lines of the process's resident memory,
# once a second until it ends.
rssSampler() {
  local pid=$1 out=$2 s=0 r
  while r=$(awk '$1 == "VmRSS:" {printf "%d", $2 / 1024}' "/proc/$pid/status" 2>/dev/null) && [ -n "$r" ]; do
    echo "$s $r" >>"$out"
    sleep 1
    s=$((s + 1))
  done
}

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
  local channels=$1 size=$2 kind=$3 name="$1x$2-$3"
  local dir=$out/$name
  mkdir -p "$dir"
  echo "== $name: $channels channels of $size ($kind) at 30 fps, probe for $seconds s" >&2
  local simSource=() cams=() ch
  if [ "$kind" = camera ]; then
    # A clip of its own per channel, each picture stamped with its channel
    # and frame index, so every picture shown is matched to its frame.
    for ((ch = 0; ch < channels; ch++)); do
      cams+=("$(cameraClip "$clips" "$size" "$ch" "$stamp")")
      simSource+=(--stream-file "$((ch + 1))=${cams[ch]}")
    done
  else
    "$dump" --cache-dir "$clips" --size "$size" --warm "$channels"
  fi

  startSimulator "$sim" "$dir/sim" --max-channel "$channels" --size "$size" --fps 30 --cache-dir "$clips" \
    "${simSource[@]}" --frame-log "$dir/frames.log"
  local simpid=$SIM_PID port=$SIM_PORT

  printf '1111\n' >"$dir/password"
  chmod 600 "$dir/password"
  local loadBefore loadAfter
  loadBefore=$(cut -d' ' -f1-3 /proc/loadavg)
  local status=0 pictureLog=(--picture-log "$dir/pictures.log")
  ((memoryRun)) && pictureLog=()
  /usr/bin/time -v -o "$dir/probe.time" "$probe" --host 127.0.0.1 --port "$port" --user admin \
    --password-file "$dir/password" --seconds "$seconds" --json "${pictureLog[@]}" \
    --dns-server 127.0.0.1:9 >"$dir/probe.json" 2>"$dir/probe.err" &
  local timepid=$! perfPid="" probePid="" samplerPid=""
  for _ in $(seq 50); do
    probePid=$(pgrep -P "$timepid" | head -1) && break
    sleep 0.1
  done
  : >"$dir/rss.txt"
  if [ -n "$probePid" ]; then
    rssSampler "$probePid" "$dir/rss.txt" &
    samplerPid=$!
  fi
  if ((profile)); then
    sleep 3  # past the start of every channel
    perf record -F 499 -g -p "$probePid" -o "$dir/perf.data" -- sleep 10 \
      >/dev/null 2>"$dir/perf.err" &
    perfPid=$!
  fi
  wait "$timepid" || status=$?
  [ -z "$samplerPid" ] || wait "$samplerPid" || true
  if [ -n "$perfPid" ]; then
    wait "$perfPid" || true
    perfTop "$dir/perf.data" >"$dir/perf-top.txt" || true
  fi
  loadAfter=$(cut -d' ' -f1-3 /proc/loadavg)
  # The live figures are the frames sent up to here; playback adds its own.
  cp "$dir/frames.log" "$dir/frames-live.log"
  if [ "$kind" = pattern ] && ((!memoryRun)); then runPlayback "$channels" "$size" "$dir" "$port"; fi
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
  # The largest resident memory in the first and in the last minute.
  local rssFirst rssLast
  rssFirst=$(awk '$1 < 60 && $2 > m {m = $2} END {print m + 0}' "$dir/rss.txt")
  rssLast=$(awk '{s[NR] = $1; r[NR] = $2} END {for (i = 1; i <= NR; i++) if (s[i] >= s[NR] - 59 && r[i] > m) m = r[i]; print m + 0}' "$dir/rss.txt")
  local memory="- vyx-probe resident memory: largest $rssFirst MiB in the first minute, $rssLast MiB in the last minute"
  if ((memoryRun)); then
    goals+=("$name (memory run): probe peak $((probeRss / 1024)) MiB, largest RSS $rssFirst MiB in the first minute and $rssLast MiB in the last")
    {
      echo "### $channels × $size, $kind, at 30 fps, $seconds s (memory run)"
      echo
      echo "- load average (1, 5, 15 min) before: $loadBefore; after: $loadAfter"
      echo "- vyx-probe: $probeCpu CPU s (user $probeUser, system $probeSys), max RSS $((probeRss / 1024)) MiB"
      echo "$memory"
      echo "- frames sent by the simulator: $(grep -vc '^#' "$dir/frames-live.log" || true); converted $(jsonSum "$dir/probe.json" pictures_converted), drawn $(jsonSum "$dir/probe.json" pictures_rendered)"
      echo
    } >>"$summary"
    return
  fi

  # The reference: ffmpeg decodes and converts to the client's 32-bit layout
  # (bgra) as many frames of each channel's clip as the simulator sent, with
  # one thread. The null muxer takes the converted pictures as they are:
  # writing them out as raw video would copy 8 MB per 1080p frame, more than
  # the decoding costs.
  local ffCpu=0 ffRss=0 ffFrames=0
  while read -r ch count; do
    if [ "$kind" = camera ]; then
      # The MP4 loops without re-parsing a raw stream each time round.
      /usr/bin/time -f "%U %S %M" -o "$dir/ffmpeg-$ch.time" /usr/bin/ffmpeg -nostdin -v error -threads 1 \
        -filter_threads 1 -stream_loop -1 -i "${cams[ch]}" -frames:v "$count" -sws_flags fast_bilinear \
        -fps_mode passthrough -pix_fmt bgra -f null -
    else
      "$dump" --cache-dir "$clips" --size "$size" --channel "$ch" --frames "$count" |
        /usr/bin/time -f "%U %S %M" -o "$dir/ffmpeg-$ch.time" /usr/bin/ffmpeg -nostdin -v error -threads 1 \
          -filter_threads 1 -f h264 -i pipe:0 -sws_flags fast_bilinear -fps_mode passthrough \
          -pix_fmt bgra -f null -
    fi
    read -r u s m <"$dir/ffmpeg-$ch.time"
    ffCpu=$(awk -v a="$ffCpu" -v u="$u" -v s="$s" 'BEGIN {printf "%.2f", a + u + s}')
    if ((m > ffRss)); then ffRss=$m; fi
    ffFrames=$((ffFrames + count))
  done < <(awk '!/^#/ {n[$3]++} END {for (c in n) print c, n[c]}' "$dir/frames-live.log" | sort -n)

  "$report" --frame-log "$dir/frames-live.log" --picture-log "$dir/pictures.log" --probe-json "$dir/probe.json" \
    --channels "$channels" >"$dir/report.md"

  local sum ratio notShown p99
  sum=$(grep '^SUMMARY' "$dir/report.md")
  notShown=$(echo "$sum" | sed -n 's/.*not_shown=\([0-9]*\).*/\1/p')
  p99=$(grep '^latency send -> labelled after' "$dir/report.md" | sed -n 's/.*p99 \([0-9.]*\) ms.*/\1/p')
  ratio=$(awk -v a="$probeCpu" -v b="$ffCpu" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')
  local memGoal=""
  if [ "$size" = 704x480 ]; then memGoal=' (goal <= 110)'; fi
  goals+=("$name: probe/ffmpeg CPU $ratio (goal <= 1.25), frames lost after the first second $notShown (goal 0), p99 ${p99} ms (goal <= 33), probe peak $((probeRss / 1024)) MiB$memGoal")
  {
    echo "### $channels × $size, $kind, at 30 fps, $seconds s"
    echo
    echo "- load average (1, 5, 15 min) before: $loadBefore; after: $loadAfter"
    echo "- vyx-probe: $probeCpu CPU s (user $probeUser, system $probeSys), max RSS $((probeRss / 1024)) MiB"
    echo "$memory"
    echo "- ffmpeg -threads 1, same $ffFrames frames to bgra: ${ffCpu} CPU s, max RSS $((ffRss / 1024)) MiB (per channel run)"
    echo "- **ratio vyx-probe / ffmpeg CPU: $ratio** (goal ≤ 1.25)"
    echo "- vyx-dvrsim (serving): $simCpu CPU s, max RSS $simRss MiB"
    echo
    grep -v '^SUMMARY' "$dir/report.md"
    if [ -s "$dir/perf-top.txt" ]; then
      echo
      echo '```'
      cat "$dir/perf-top.txt"
      echo '```'
    fi
    echo
    if [ -s "$dir/playback.md" ]; then
      echo "Playback of the recordings, same simulator, X1, $seconds s:"
      echo
      cat "$dir/playback.md"
      echo
    fi
  } >>"$summary"
}

summaryHeader "Run" "bench/run-pipeline.sh --seconds $seconds --build $build" >"$summary"
goals=()
kinds=(pattern camera)
[ "$source" = both ] || kinds=("$source")
for kind in "${kinds[@]}"; do
  if [ -z "$only" ] || [ "$only" = 16x704x480 ]; then runScenario 16 704x480 "$kind"; fi
  if [ -z "$only" ] || [ "$only" = 4x1920x1080 ]; then runScenario 4 1920x1080 "$kind"; fi
done
goalLines "${goals[@]}" >>"$summary"
cat "$summary"
echo "logs in $out" >&2
