#!/usr/bin/env bash
# Installs, with apt, the Debian 12 packages that building, testing and running
# need and that are missing. Runs as root, or through sudo when not root.
set -euo pipefail
pkgs=(
  cmake ninja-build pkg-config g++ git
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-webengine-dev libgl-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libx264-dev libfreetype-dev
  zlib1g-dev libpng-dev time
  ffmpeg fonts-liberation2
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  xvfb xauth x11-apps imagemagick
  linux-perf
)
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
