#!/usr/bin/env bash
# Installs what is missing, builds, starts a 16-channel DVR simulator on
# 127.0.0.1:5445 and the client. With no display, runs the client under a
# virtual display, connects it and writes a screenshot to out/screenshot.png.
set -euo pipefail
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
  # password already in its fields; press Connect.
  "$bin/src/app/vyx-client"
else
  bash scripts/screenshot.sh "$bin" "$port" out/screenshot.png
  echo "screenshot: out/screenshot.png"
fi
