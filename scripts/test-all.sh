#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the default build,
# the packaging checks (desktop entry, AppStream metainfo, the .deb and its
# contents), the unit and integration tests under ASan+UBSan, the session
# tests under TSan, and a short smoke run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox

step() { echo; echo "=== $* ($(date +%T))"; }

step "default build"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
step "default tests"
ctest --preset default -j "$jobs"

step "packaging"
desktop-file-validate packaging/org.vyx.client.desktop
# No network: the screenshot's address is not fetched.
appstreamcli validate --no-net build/default/packaging/org.vyx.client.metainfo.xml
(cd build/default && cpack -G DEB)
for deb in build/default/vyx-client_*.deb build/default/vyx-client-tools_*.deb; do
  echo "--- $deb"
  dpkg-deb -f "$deb" Package Version Depends
  dpkg -c "$deb"
done

step "asan build"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
step "asan tests (unit, integration)"
ctest --preset asan -j "$jobs"

step "tsan build"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
step "tsan tests (session)"
ctest --preset tsan -j "$jobs"

step "fuzz smoke"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
bash scripts/fuzz-smoke.sh build/fuzz "${VYX_FUZZ_SECONDS:-20}"
step "all passed"
