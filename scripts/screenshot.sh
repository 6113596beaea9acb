#!/usr/bin/env bash
# screenshot.sh BUILD_DIR PORT OUTPUT: runs the client's window under a virtual
# display (Xvfb), presses Connect and saves a screenshot of the window.
set -euo pipefail
bin=$1
out=$3
xvfb-run -a -s "-screen 0 1400x960x24" \
  "$bin/tools/shot/vyx-client-shot" --output "$out" --seconds "${VYX_SHOT_SECONDS:-8}" --width 1280 --height 860
