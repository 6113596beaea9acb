#!/usr/bin/env bash
# Recording benchmark (docs/benchmarks.md): vyx-bench-record shows every
# channel of an in-process simulator headless for N seconds, then as long
# again with a recorder on every channel, and compares the recorders' CPU
# with the decoders' and the render thread's, the memory each recorded
# channel adds, and the frames dropped. Then Debian's ffprobe counts the
# frames of every file it wrote. Everything runs on 127.0.0.1.
#
# usage: bench/run-record.sh [--seconds N] [--channels N] [--size WxH] [--layout plain|fragmented]
#                            [--source pattern|camera] [--build DIR] [--out DIR]
#   --source  the simulator's test pattern (default), or a camera-like clip
#             (bench-lib.sh cameraClip: testsrc2 with noise, Main profile,
#             2 Mbit/s at 704x480) that every channel streams
set -euo pipefail

seconds=60
channels=16
size=704x480
layout=plain
source=pattern
build=build/default
out=""
while (($#)); do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --channels) channels="$2"; shift 2 ;;
    --size) size="$2"; shift 2 ;;
    --layout) layout="$2"; shift 2 ;;
    --source) source="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$out" ] || out=$(mktemp -d /tmp/vyx-record-XXXXXX)
mkdir -p "$out/files"

here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench-lib.sh"
ensureBuilt "$build" vyx-bench-record

extra=()
[ "$source" = camera ] && extra=(--stream-file "$(cameraClip "${XDG_CACHE_HOME:-$HOME/.cache}/vyx-dvrsim" "$size")")
set +e
"$build/bench/record/vyx-bench-record" --seconds "$seconds" --channels "$channels" --size "$size" \
  --layout "$layout" --out "$out/files" "${extra[@]}" | tee "$out/summary.txt"
status=${PIPESTATUS[0]}
set -e

echo "ffprobe, frames and duration of each file:" | tee -a "$out/summary.txt"
for f in "$out"/files/*.mp4; do
  printf '%s ' "$(basename "$f")"
  ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=codec_name,width,height,nb_read_frames,duration -of csv=p=0 "$f"
done | tee -a "$out/summary.txt"
echo "summary: $out/summary.txt"
exit "$status"
