#!/usr/bin/env bash
# Installs what is missing, builds, starts a 16-channel DVR simulator on
# 127.0.0.1:5445 and the client. With no display, runs the client under a
# virtual display, connects it and writes a screenshot to out/screenshot.png.
#
#   bash scripts/demo.sh [--playback]
#
# --playback: a playback window instead of the live window. Without a display
# it connects, picks the newest recorded day on the calendar, plays it from
# 10:00:00 and writes out/screenshot-playback.png (the simulator records the
# day of its clock and the two days before; its first playback encodes the
# recordings, which takes a minute or so on two cores).
set -euo pipefail
mode=live
for arg in "$@"; do
  case "$arg" in
    --playback) mode=playback ;;
    *) echo "usage: bash scripts/demo.sh [--playback]" >&2; exit 2 ;;
  esac
done
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
bin=build/default
port=${VYX_DEMO_PORT:-5445}
mkdir -p out

"$bin/tools/dvrsim/vyx-dvrsim" --port "$port" --channels 16 >out/dvrsim.log 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  grep -q listening out/dvrsim.log 2>/dev/null && break
  sleep 0.1
done

if [ -n "${DISPLAY:-}" ] && [ -z "${VYX_DEMO_SCREENSHOT:-}" ]; then
  # A display: the window opens with the simulator's address, port, ID and
  # password already in its fields; press Connect. With --playback: then
  # click a highlighted day, type a time and press Go.
  if [ "$mode" = playback ]; then
    "$bin/src/app/vyx-client" --playback
  else
    "$bin/src/app/vyx-client"
  fi
elif [ "$mode" = playback ]; then
  VYX_SHOT_SECONDS=${VYX_SHOT_SECONDS:-180} \
    bash scripts/screenshot.sh "$bin" "$port" out/screenshot-playback.png --playback --height 900
  echo "screenshot: out/screenshot-playback.png"
else
  bash scripts/screenshot.sh "$bin" "$port" out/screenshot.png
  echo "screenshot: out/screenshot.png"
fi
