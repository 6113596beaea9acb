#!/usr/bin/env bash
# screenshot.sh BUILD_DIR PORT OUTPUT [SHOT OPTIONS...]: runs the client's
# window under a virtual display (Xvfb), presses Connect and saves a
# screenshot of the window. Further options go to vyx-client-shot (e.g.
# --playback); later ones win.
set -euo pipefail
bin=$1
port=$2
out=$3
shift 3
xvfb-run -a -s "-screen 0 1400x960x24" \
  "$bin/tools/shot/vyx-client-shot" --output "$out" --seconds "${VYX_SHOT_SECONDS:-8}" --width 1280 --height 860 \
  --port "$port" "$@"
