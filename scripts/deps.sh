#!/usr/bin/env bash
# Installs, with apt, the Debian 12 packages that are missing. Runs as root,
# or through sudo when not root.
#
#   bash scripts/deps.sh          everything: building, every test, packaging, CI
#   bash scripts/deps.sh --demo   only what scripts/demo.sh needs: build the
#                                 client, the simulator and the screenshot tool,
#                                 and run them under a virtual display
set -euo pipefail
demo=(
  cmake ninja-build pkg-config g++ git
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-webengine-dev libgl-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libfreetype-dev zlib1g-dev
  fonts-liberation2
  xvfb xauth
)
rest=(
  libx264-dev libpng-dev time
  ffmpeg
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  x11-apps imagemagick
  # packaging: the .deb, its checks and the manual pages (help2man at build time)
  desktop-file-utils appstream dpkg-dev file binutils lintian help2man man-db
  linux-perf
)
case "${1:-}" in
  "") pkgs=("${demo[@]}" "${rest[@]}") ;;
  --demo) pkgs=("${demo[@]}") ;;
  *) echo "usage: bash scripts/deps.sh [--demo]" >&2; exit 2 ;;
esac
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
