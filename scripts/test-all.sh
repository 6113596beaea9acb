#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the default build and
# all its tests (the package test among them builds the Debian packages and
# runs lintian on them), the unit, integration and window tests under
# ASan+UBSan, the session tests under TSan, and a short smoke run of each
# fuzz target. Each sanitizer build builds only what it runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox

step() { echo; echo "=== $* ($(date +%T), load $(cut -d' ' -f1-3 /proc/loadavg))"; }

# ccache where the machine has it (CCACHE_DISABLE=1 turns it off). Paths are
# taken relative to the checkout and the folder is left out of the hash, so a
# fresh clone elsewhere finds what an earlier one compiled.
launcher=()
if command -v ccache >/dev/null && [ -z "${CCACHE_DISABLE:-}" ]; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
configure() { cmake --preset "$1" "${launcher[@]}" >/dev/null; }

# The targets of a build folder whose names match an extended regex.
targets_matching() {
  cmake --build "$1" --target help | sed -n 's/^\([A-Za-z0-9_.+-]*\): phony$/\1/p' | grep -E "^($2)\$" || true
}

step "default build"
configure default
cmake --build --preset default -j "$jobs"
step "default tests (the package test runs lintian)"
ctest --preset default -j "$jobs"

step "asan build"
configure asan
cmake --build --preset asan -j "$jobs"
step "asan tests (unit, integration, window)"
ctest --preset asan -j "$jobs"

# Only the programs of the session tests: their names as the default build
# lists them (every test program is a target of the same name).
step "tsan build (programs of the session tests)"
configure tsan
session_programs=$(ctest --test-dir build/default -N -V -L session |
  sed -n 's/^[0-9]*: Test command: \([^ ]*\).*/\1/p' | xargs -rn1 basename | sort -u | paste -sd'|' -)
mapfile -t targets < <(targets_matching build/tsan "$session_programs")
[ ${#targets[@]} -gt 0 ] || { echo "no session test program to build" >&2; exit 1; }
cmake --build --preset tsan -j "$jobs" --target "${targets[@]}"
step "tsan tests (session)"
ctest --preset tsan -j "$jobs"

step "fuzz build (fuzz targets)"
configure fuzz
mapfile -t targets < <(targets_matching build/fuzz 'fuzz_[A-Za-z0-9_]+')
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz target" >&2; exit 1; }
cmake --build --preset fuzz -j "$jobs" --target "${targets[@]}"
bash scripts/fuzz-smoke.sh build/fuzz "${VYX_FUZZ_SECONDS:-20}"
step "all passed"
