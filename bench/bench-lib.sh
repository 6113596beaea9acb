# Shared helpers of the benchmark scripts (sourced).

# ensureBuilt BUILD_DIR TARGET...: configures and builds the default preset
# for the named targets when BUILD_DIR is build/default (a clean checkout
# runs with one command); with another folder it only checks.
ensureBuilt() {
  local build=$1
  shift
  if [ "$build" = build/default ]; then
    [ -f /root/.ccache_env ] && . /root/.ccache_env
    cmake --preset default >/dev/null
    cmake --build --preset default -j"$(nproc)" --target "$@" >&2
  fi
}

# cameraClip CACHE_DIR WxH [CHANNEL STAMP]: prints the path of a camera-like
# clip of that size, made once with Debian's ffmpeg: the testsrc2 pattern with
# temporal noise, 30 fps, 10 s, H.264 Main profile without B-frames (as
# cameras send it), 2 Mbit/s at 704x480 and below, 5 Mbit/s above, a key frame
# every second. MP4, so a reference decoder can loop it without re-parsing a
# raw stream. With CHANNEL (0..15) and the path of vyx-clip-stamp, each
# picture carries the test pattern's code strip with that channel and its
# frame index, so the probe can tell which frame of the clip it shows.
cameraClip() {
  local dir=$1 size=$2 channel=${3:-} stamp=${4:-} rate=2M
  case "$size" in 704x480 | 352x240 | 640x480) rate=2M ;; *) rate=5M ;; esac
  local file=$dir/camera-v1-$size-$rate.mp4
  [ -z "$channel" ] || file=$dir/camera-v2-$size-$rate-ch$(printf %02d "$channel").mp4
  if [ ! -s "$file" ]; then
    mkdir -p "$dir"
    echo "making the camera-like clip $file" >&2
    local source=(-f lavfi -i "testsrc2=size=$size:rate=30,noise=alls=16:allf=t+u" -t 10)
    local encode=(-pix_fmt yuv420p -c:v libx264 -preset veryfast -profile:v main -bf 0 -b:v "$rate"
      -maxrate "$rate" -bufsize "$rate" -g 30 -keyint_min 30 -sc_threshold 0 "$file.tmp.mp4")
    if [ -z "$channel" ]; then
      /usr/bin/ffmpeg -nostdin -v error -y "${source[@]}" "${encode[@]}"
    else
      /usr/bin/ffmpeg -nostdin -v error "${source[@]}" -pix_fmt yuv420p -f rawvideo - |
        "$stamp" --size "$size" --channel "$channel" |
        /usr/bin/ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s "$size" -r 30 -i - "${encode[@]}"
    fi && mv "$file.tmp.mp4" "$file"
  fi
  echo "$file"
}

# loadAverage: the 1, 5 and 15 minute load averages.
loadAverage() { cut -d' ' -f1-3 /proc/loadavg; }

# perfTop PERF_DATA: the top of a profile, by library and by function
# (functions of libraries without symbols show as addresses and are left out).
perfTop() {
  echo "by library:"
  perf report -i "$1" --stdio --no-children -g none --sort dso 2>/dev/null | grep -v '^#' | grep '%' | head -8
  echo "by function:"
  perf report -i "$1" --stdio --no-children -g none --sort dso,symbol 2>/dev/null | grep -v '^#' | grep '%' |
    grep -v '\] 0x0' | head -15
}

# summaryHeader TITLE COMMAND: the first lines of a summary (machine and command).
summaryHeader() {
  echo "## $1 of $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'))"
  echo
  echo "\`$2\`"
  echo
}

# goalLines LINE...: the closing "Goals" section.
goalLines() {
  echo "### Goals"
  echo
  local g
  for g in "$@"; do echo "- $g"; done
  echo
}

# waitForLine FILE PATTERN TENTHS: waits up to TENTHS tenths of a second for
# a line of FILE to match PATTERN.
waitForLine() {
  local i
  for ((i = 0; i < $3; i++)); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# startSimulator SIM OUT_PREFIX ARG...: starts the simulator SIM in the
# background with ARG... (on a free port unless ARG... names one), its
# standard output and error in OUT_PREFIX.out and OUT_PREFIX.err, and waits
# for its "listening" line; sets SIM_PID and SIM_PORT. Ends the script when
# it does not come up within 30 s (a first run encodes its clips).
startSimulator() {
  local sim=$1 prefix=$2 a port=(--port 0)
  shift 2
  for a in "$@"; do [ "$a" != --port ] || port=(); done
  "$sim" "${port[@]}" "$@" >"$prefix.out" 2>"$prefix.err" &
  SIM_PID=$!
  waitForLine "$prefix.out" '^listening' 300 || { echo "the simulator did not start (see $prefix.err)" >&2; kill "$SIM_PID"; exit 1; }
  SIM_PORT=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$prefix.out")
}

# timeField TIME_FILE KEY: a field of `/usr/bin/time -v` ("User time" ...).
timeField() { awk -F': ' -v k="$2" '$1 ~ k {print $2}' "$1"; }
