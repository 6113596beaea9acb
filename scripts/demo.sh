#!/usr/bin/env bash
# Installs what is missing, builds the client, the simulator and the
# screenshot tool (nothing else: no tests, benchmarks or fuzzers; the demo
# preset, in build/demo), starts a 16-channel DVR simulator on 127.0.0.1:5445
# and the client. With no display, runs the client under a virtual display,
# connects it and writes a screenshot to out/screenshot.png.
#
#   bash scripts/demo.sh [--playback]
#
# --playback: a playback window instead of the live window. Without a display
# it connects, picks the newest recorded day on the calendar, plays it from
# 10:00:00 and writes out/screenshot-playback.png (the simulator records the
# day of its clock and the two days before; its first playback encodes the
# recordings, about a minute on two cores, and the demo shows how far it got).
set -euo pipefail
mode=live
for arg in "$@"; do
  case "$arg" in
    --playback) mode=playback ;;
    *) echo "usage: bash scripts/demo.sh [--playback]" >&2; exit 2 ;;
  esac
done
cd "$(dirname "$0")/.."
started=$SECONDS
say() { echo "demo [$((SECONDS - started)) s]: $*"; }

say "packages"
bash scripts/deps.sh --demo
say "configure (build/demo)"
cmake --preset demo >/dev/null
say "build vyx-client, vyx-dvrsim, vyx-client-shot"
cmake --build --preset demo -j "$(nproc)"
bin=build/demo
port=${VYX_DEMO_PORT:-5445}
channels=16
mkdir -p out

say "simulator on 127.0.0.1:$port, $channels channels (log: out/dvrsim.log)"
"$bin/tools/dvrsim/vyx-dvrsim" --port "$port" --channels "$channels" --verbose >out/dvrsim.log 2>&1 &
sim=$!
watcher=
stop() {
  [ -z "$watcher" ] || kill "$watcher" 2>/dev/null || true
  kill "$sim" 2>/dev/null || true
}
trap stop EXIT
for _ in $(seq 1 100); do
  grep -q listening out/dvrsim.log 2>/dev/null && break
  sleep 0.1
done

# The simulator encodes a channel's clip (live) or recording (playback) the
# first time it is asked for it and keeps it in its cache folder; later runs
# load it. Each encoding it finishes is one line of its log: count them.
watch_encoding() {
  local what=$1 seen=0 n
  while :; do
    n=$(grep -c "encoded the clip of channel" out/dvrsim.log 2>/dev/null || true)
    if ((n > seen)); then
      seen=$n
      say "simulator: encoded the $what of $n of $channels channels (first run only, then cached)"
      ((seen < channels)) || return 0
    fi
    sleep 1
  done
}
if [ "$mode" = playback ]; then
  watch_encoding "recordings" &
else
  watch_encoding "test clips" &
fi
watcher=$!

if [ -n "${DISPLAY:-}" ] && [ -z "${VYX_DEMO_SCREENSHOT:-}" ]; then
  # A display: the window opens with the simulator's address, port, ID and
  # password already in its fields; press Connect. With --playback: then
  # click a highlighted day, type a time and press Go.
  say "the client's window: press Connect"
  if [ "$mode" = playback ]; then
    "$bin/src/app/vyx-client" --playback
  else
    "$bin/src/app/vyx-client"
  fi
elif [ "$mode" = playback ]; then
  say "the playback window under a virtual display"
  VYX_SHOT_SECONDS=${VYX_SHOT_SECONDS:-180} \
    bash scripts/screenshot.sh "$bin" "$port" out/screenshot-playback.png --playback --height 900
  say "screenshot: out/screenshot-playback.png"
else
  say "the live window under a virtual display"
  bash scripts/screenshot.sh "$bin" "$port" out/screenshot.png
  say "screenshot: out/screenshot.png"
fi
