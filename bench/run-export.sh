#!/usr/bin/env bash
# Export benchmark (docs/benchmarks.md): vyx-dvrsim holds recordings of N
# channels; `vyx-probe --export` keeps M minutes of recorded time of every
# channel at ×1 (no decoding on that path), then `vyx-probe --playback`
# shows the same channels from the same time for as long. Reports the CPU of
# each (user + system) and their ratio, the export's memory per channel
# (its peak resident memory above a run that connects and exports no
# channel, divided by N), and the frames lost: the frames the simulator
# recorded in the range (every second of it is recorded: seconds × fps per
# channel) less the frames in the files (ffprobe counts them). Everything
# runs on 127.0.0.1.
#
# usage: bench/run-export.sh [--minutes M] [--channels N] [--size WxH] [--build DIR] [--out DIR]
#   --minutes M  recorded time exported and shown (5)
#   --channels N channels of the DVR, all exported (16)
#   --size WxH   picture size of the recordings (704x480)
set -euo pipefail

minutes=5
channels=16
size=704x480
build=build/default
out=""
while (($#)); do
  case "$1" in
    --minutes) minutes="$2"; shift 2 ;;
    --channels) channels="$2"; shift 2 ;;
    --size) size="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$out" ] || out=$(mktemp -d /tmp/vyx-export-XXXXXX)
mkdir -p "$out/files"

here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench-lib.sh"
ensureBuilt "$build" vyx-dvrsim vyx-probe

sim=$build/tools/dvrsim/vyx-dvrsim
probe=$build/tools/probe/vyx-probe
for t in "$sim" "$probe" /usr/bin/time /usr/bin/ffprobe; do
  [ -x "$t" ] || { echo "missing $t (build the default preset; scripts/deps.sh)" >&2; exit 2; }
done
clips=${XDG_CACHE_HOME:-$HOME/.cache}/vyx-dvrsim
fps=30
seconds=$((minutes * 60))
day=$(date -u +%F)
from="$day 10:00:00"
to=$(date -u -d "$from UTC + $seconds seconds" '+%F %T')
list=$(seq -s, 1 "$channels")
summary=$out/summary.md

startSimulator "$sim" "$out/sim" --max-channel "$channels" --size "$size" --fps "$fps" --cache-dir "$clips" \
  --frame-log "$out/frames.log"
printf '1111\n' >"$out/password"
chmod 600 "$out/password"
login=(--host 127.0.0.1 --port "$SIM_PORT" --user admin --password-file "$out/password" --dns-server 127.0.0.1:9)

# The first playback of a channel encodes its recording clip: a short
# playback first, then wait until every channel's clip is in the cache.
echo "== warming the recording clips of $channels channels of $size" >&2
"$probe" --playback "${login[@]}" --at "$from" --seconds 1 >/dev/null 2>&1 || true
for _ in $(seq 1200); do
  (($(ls "$clips"/rec-v1-ch*-"$size"-${fps}fps-*.vyxclip 2>/dev/null | wc -l) >= channels)) && break
  sleep 0.5
done

# The no-channel baseline: connects and ends at the check of the recorded
# days (a day the DVR has not recorded), keeping no channel.
/usr/bin/time -v -o "$out/baseline.time" "$probe" --export "${login[@]}" --from "2001-01-01 10:00:00" \
  --to "2001-01-01 10:00:10" --channels "$list" --out "$out/files" >/dev/null 2>"$out/baseline.err" || true
baseRss=$(timeField "$out/baseline.time" "Maximum resident set size")

echo "== export of $channels channels, $from to $to" >&2
load0=$(loadAverage)
status=0
/usr/bin/time -v -o "$out/export.time" "$probe" --export "${login[@]}" --from "$from" --to "$to" \
  --channels "$list" --out "$out/files" --json >"$out/export.json" 2>"$out/export.err" || status=$?
load1=$(loadAverage)
[ "$status" -eq 0 ] || { echo "vyx-probe --export failed ($status): $(tail -3 "$out/export.err")" >&2; kill "$SIM_PID"; exit 1; }

echo "== playback of the same channels for $seconds s" >&2
load2=$(loadAverage)
/usr/bin/time -v -o "$out/show.time" "$probe" --playback "${login[@]}" --at "$from" --seconds "$seconds" --json \
  >"$out/show.json" 2>"$out/show.err" || status=$?
load3=$(loadAverage)
kill -TERM "$SIM_PID"
wait "$SIM_PID" || true
[ "$status" -eq 0 ] || { echo "vyx-probe --playback failed ($status): $(tail -3 "$out/show.err")" >&2; exit 1; }

cpu() { awk -v u="$(timeField "$1" "User time")" -v s="$(timeField "$1" "System time")" 'BEGIN {printf "%.1f", u + s}'; }
exportCpu=$(cpu "$out/export.time")
showCpu=$(cpu "$out/show.time")
exportRss=$(timeField "$out/export.time" "Maximum resident set size")
# Per channel: frames missing from the file, and frames it has beyond the
# range's (a frame placed in the range that is not in it).
perFile=$((seconds * fps))
inFiles=0 lost=0 extra=0
: >"$out/ffprobe.txt"
for f in "$out"/files/*.mp4; do
  line=$(ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=codec_name,width,height,nb_read_frames,duration -of csv=p=0 "$f")
  echo "$(basename "$f") $line" >>"$out/ffprobe.txt"
  n=$(echo "$line" | cut -d, -f5)
  inFiles=$((inFiles + n))
  if ((n < perFile)); then lost=$((lost + perFile - n)); else extra=$((extra + n - perFile)); fi
done
lost=$((lost + (channels - $(ls "$out"/files/*.mp4 | wc -l)) * perFile))
recorded=$((channels * perFile))
ratio=$(awk -v a="$exportCpu" -v b="$showCpu" 'BEGIN {printf "%.1f", (b > 0 ? 100 * a / b : 0)}')
perChannel=$(awk -v p="$exportRss" -v b="$baseRss" -v n="$channels" 'BEGIN {printf "%.2f", (p - b) / 1024 / n}')
{
  summaryHeader "Export benchmark" "bench/run-export.sh --minutes $minutes --channels $channels --size $size"
  echo "- recordings: $channels channels of $size at $fps fps (the simulator's intra-only recording clips), $from to $to"
  echo "- load average (1, 5, 15 min) before and after the export: $load0; $load1; around the playback: $load2; $load3"
  echo "- vyx-probe --export: $exportCpu CPU s (user $(timeField "$out/export.time" "User time"), system $(timeField "$out/export.time" "System time")), wall $(timeField "$out/export.time" "Elapsed"), max RSS $((exportRss / 1024)) MiB"
  echo "- vyx-probe --playback (showing them): $showCpu CPU s (user $(timeField "$out/show.time" "User time"), system $(timeField "$out/show.time" "System time")), max RSS $(($(timeField "$out/show.time" "Maximum resident set size") / 1024)) MiB"
  echo "- no-channel baseline (connected, nothing exported): max RSS $((baseRss / 1024)) MiB"
  echo "- frames recorded in the range: $recorded ($perFile a channel); in the files (ffprobe): $inFiles; durations in $out/ffprobe.txt"
  echo
  goalLines "export CPU / showing CPU: **$ratio %** (goal ≤ 10 %)" \
    "memory per exported channel: **$perChannel MiB** (goal ≤ 4 MiB)" \
    "frames lost: **$lost** (goal 0); frames beyond the range's: $extra"
} | tee "$summary"
echo "files: $out/ffprobe.txt; summary: $summary" >&2
