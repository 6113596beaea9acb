#!/usr/bin/env bash
# Soak run (docs/benchmarks.md): the real vyx-client under Xvfb for a long
# time against vyx-dvrsim, driven as a user would through the benchmark hook
# (src/app/bench_report.h):
#   live phase (the first two thirds): 16 live channels; 100 layout changes,
#     a snapshot after every fifth, and 20 DVR resets (the simulator killed and
#     started again on the same port; the client reconnects by itself); it
#     ends on layout 16 and checks every pane paints;
#   playback phase (the last third): instant replay of channel 1 opens a
#     playback window, layout 16, the live window closes, then 50 speed and
#     step changes (each a button that was enabled); it ends playing and
#     checks every pane paints.
# Resident memory (and its anonymous, file and shared parts), threads and
# open file descriptors of the client are taken from /proc, and its heap
# (in use, held) from its report, every sample period (60 s) from the first
# pictures on. Goal: in each phase the last window (a third of the phase, at
# most ten minutes) within 5 % of its first (medians, as a sample may fall
# in a reconnect); the whole run's first and last ten minutes are reported
# too, though they compare a live window with a playback one. 0 crashes,
# every channel receiving pictures at the end of each phase. Exits 1 when a
# goal is missed.
#
# usage: bench/soak.sh [--minutes M] [--sample S] [--build DIR] [--out DIR] [--size WxH] [--fps N]
#   --minutes M  whole run (60); 5 makes a short try
#   --sample S   seconds between samples (60; a short try: 10)
#   --build DIR  build folder with vyx-client and vyx-dvrsim (build/default; built when missing)
#   --out DIR    logs, samples and summary (a new folder under /tmp)
#   --size WxH, --fps N   the simulator's pictures (704x480 at 10 fps)
set -euo pipefail

minutes=60
sample=60
build=build/default
out=""
size=704x480
fps=10
while (($#)); do
  case "$1" in
    --minutes) minutes="$2"; shift 2 ;;
    --sample) sample="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --size) size="$2"; shift 2 ;;
    --fps) fps="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$out" ] || out=$(mktemp -d /tmp/vyx-soak-XXXXXX)
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench-lib.sh"
ensureBuilt "$build" vyx-client vyx-dvrsim
sim=$build/tools/dvrsim/vyx-dvrsim
client=$build/src/app/vyx-client
for t in "$sim" "$client" /usr/bin/Xvfb; do
  [ -x "$t" ] || { echo "missing $t (build the default preset; scripts/deps.sh)" >&2; exit 2; }
done

channels=16
total=$((minutes * 60))
livePhase=$((total * 2 / 3))
layoutChanges=100
resets=20
speedChanges=50
commands=$out/commands
report=$out/report.log
samples=$out/samples.tsv
: >"$commands"
: >"$report"
printf 't_s\tphase\trss_kib\tthreads\tfds\tanon_kib\tfile_kib\tshmem_kib\theap_in_use_kib\theap_held_kib\n' >"$samples"
start=$(date +%s)
elapsed() { echo $(($(date +%s) - start)); }
log() { echo "[$(elapsed) s] $*" | tee -a "$out/soak.log" >&2; }
send() { echo "$*" >>"$commands"; }

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$out/display" 2>"$out/xvfb.err" &
xpid=$!
simpid=""
cpid=""
sampler=""
cleanup() {
  for p in "$sampler" "$cpid" "$simpid" "$xpid"; do [ -z "$p" ] || kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT
waitForLine "$out/display" '[0-9]' 100 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -1 "$out/display")

# The simulator: first on a free port, then always on that one.
port=0
simRuns=0
protocolErrors=0
startSim() {
  simRuns=$((simRuns + 1))
  local o=$out/sim-$simRuns
  startSimulator "$sim" "$o" --port "$port" --max-channel "$channels" --size "$size" --fps "$fps"
  simpid=$SIM_PID
  port=$SIM_PORT
}
# Ends the simulator; SIGKILL plays a DVR reset (no goodbye on any socket).
stopSim() {
  kill "-$1" "$simpid" 2>/dev/null || true
  wait "$simpid" 2>/dev/null || true
  local n
  n=$(sed -n 's/^protocol errors: \([0-9]*\).*/\1/p' "$out/sim-$simRuns.out")
  protocolErrors=$((protocolErrors + ${n:-0}))
}

# How many of the first `channels` panes were given new pictures over the
# last `back` seconds (the report's "given" lines, one a second).
panesReceiving() {
  local back=$1
  grep '^given' "$report" | tail -n $((back + 1)) | awk -v n="$channels" '
    NR == 1 { for (i = 3; i < 3 + n; i++) a[i] = $i }
    END { c = 0; for (i = 3; i < 3 + n; i++) if ($i > a[i]) c++; print c }'
}
# Waits until every pane receives pictures (up to `seconds`); prints how many do.
awaitAllReceiving() {
  local i p=0
  for ((i = 0; i < $1; i++)); do
    sleep 1
    p=$(panesReceiving 2)
    [ "$p" -lt "$channels" ] || break
  done
  echo "$p"
}

startSim
loadBefore=$(loadAverage)
mkdir -p "$out/home/Pictures"
HOME=$out/home XDG_CONFIG_HOME=$out/config VYX_BENCH_CONNECT=$port VYX_BENCH_REPORT=$report \
  VYX_BENCH_CHANNELS=$channels VYX_BENCH_COMMANDS=$commands "$client" >"$out/client.out" 2>"$out/client.err" &
cpid=$!
waitForLine "$report" '^all-shown' 600 || { log "not every pane showed a picture within 60 s"; exit 1; }
log "connected: $(grep '^all-shown' "$report")"
(
  while kill -0 "$cpid" 2>/dev/null; do
    t=$(elapsed)
    phase=live
    ((t < livePhase)) || phase=playback
    # Resident memory, threads, and the resident memory's parts: anonymous
    # (heap, stacks), file pages (code, fonts), shared memory (the X server's
    # picture segments); then the heap from the client's last report line.
    read -r rss thr anon file shmem < <(awk '$1 == "VmRSS:" {r = $2} $1 == "Threads:" {t = $2}
      $1 == "RssAnon:" {a = $2} $1 == "RssFile:" {f = $2} $1 == "RssShmem:" {s = $2}
      END {print r + 0, t + 0, a + 0, f + 0, s + 0}' "/proc/$cpid/status" 2>/dev/null || echo 0 0 0 0 0)
    fds=$(ls "/proc/$cpid/fd" 2>/dev/null | wc -l)
    read -r inUse held < <(tac "$report" | awk '$1 == "heap" {print int($3 / 1024), int($4 / 1024); found = 1; exit}
      END {if (!found) print 0, 0}')
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$t" "$phase" "$rss" "$thr" "$fds" \
      "$anon" "$file" "$shmem" "$inUse" "$held" >>"$samples"
    sleep "$sample"
  done
) &
sampler=$!

# Live phase: 20 rounds of 5 layout changes and a snapshot, each ending in a reset.
layouts=(1 4 9 10 16)
round=$((livePhase / resets))
gap=$((round / 8 > 0 ? round / 8 : 1))
changes=0
snapshots=0
recovered=0
recoveries=()
for ((r = 0; r < resets; r++)); do
  roundEnd=$(($(elapsed) + round))
  for ((k = 0; k < layoutChanges / resets; k++)); do
    send "layout ${layouts[$(((r + k) % 5))]}"
    changes=$((changes + 1))
    sleep "$gap"
  done
  send "snapshot $((r % channels))"
  sleep "$gap"
  # All sixteen on screen, then the reset; every pane must get pictures again.
  send "layout 16"
  sleep "$gap"
  stopSim KILL
  resetAt=$(elapsed)
  startSim
  sleep 2  # the client's first reconnect waits 2 s: no picture before it is the new session's
  p=$(awaitAllReceiving 60)
  if [ "$p" -eq "$channels" ]; then
    recovered=$((recovered + 1))
    recoveries+=($(($(elapsed) - resetAt)))
  fi
  log "round $((r + 1)): DVR reset; $p of $channels panes receive pictures again after $(($(elapsed) - resetAt)) s"
  left=$((roundEnd - $(elapsed)))
  ((left <= 0)) || sleep "$left"
done
while (($(elapsed) < livePhase)); do sleep 1; done
send "layout 16"
liveShowing=$(awaitAllReceiving 60)
snapshots=$(find "$out/home/Pictures" -name '*.png' | wc -l)
recovery=$(printf '%s\n' "${recoveries[@]}" | sort -n | tail -1)
log "live phase over: $liveShowing of $channels panes receive pictures; $snapshots snapshots; $recovered of $resets resets recovered; slowest recovery ${recovery:-?} s"

# Playback phase.
send "replay 0"
waitForLine "$report" '^replaying' 600 || log "the replay window did not get ready within 60 s"
send "layout 16"
sleep 2
send "close-live"
steps=(ff ff play step+ step+ step- play rew rew play step+ play)
playbackTime=$((total - $(elapsed) - 30))
stepGap=$((playbackTime / speedChanges > 0 ? playbackTime / speedChanges : 1))
done=0
tries=0
while ((done < speedChanges && tries < 4 * speedChanges)); do
  cmd=${steps[$((tries % ${#steps[@]}))]}
  tries=$((tries + 1))
  before=$(grep -c '^did ' "$report" || true)
  send "$cmd"
  # This command's answer is the next "did" line (earlier presses of the same
  # button left theirs in the report already).
  answer=""
  for ((w = 0; w < 50; w++)); do
    answer=$(grep '^did ' "$report" | sed -n "$((before + 1))p" || true)
    [ -z "$answer" ] || break
    sleep 0.1
  done
  [ "$answer" != "did $cmd 1" ] || done=$((done + 1))
  sleep "$stepGap"
done
# End playing: play pressed in a speed state pauses, so it is pressed again
# when no pictures come.
for ((i = 0; i < 3; i++)); do
  send "play"
  sleep 3
  [ "$(panesReceiving 2)" -lt "$channels" ] || break
done
while (($(elapsed) < total - 15)); do sleep 1; done
playbackShowing=$(awaitAllReceiving 15)
log "playback phase over: $done speed and step changes ($tries presses); $playbackShowing of $channels panes receive pictures"

send "quit"
# The client quits by itself; any other end (a signal, a non-zero status,
# still running after 30 s) counts as a crash.
for ((i = 0; i < 300; i++)); do kill -0 "$cpid" 2>/dev/null || break; sleep 0.1; done
crashed=0
clientStatus=0
wait "$cpid" || clientStatus=$?
((clientStatus == 0)) || crashed=1
cpid=""
stopSim TERM
simpid=""
loadAfter=$(loadAverage)
wait "$sampler" 2>/dev/null || true
sampler=""

# Medians (a sample may fall in a reconnect) of the first and the last
# window: of the whole run (10 min, or a sixth of a shorter run), and of each
# phase alone (a third of the phase, at most 10 min).
read -r ok comparison < <(python3 - "$samples" "$total" "$livePhase" <<'PY'
import statistics, sys
rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[1])][1:]
rows = [(int(r[0]), r[1]) + tuple(int(v) for v in r[2:]) for r in rows if int(r[2]) > 0]
total, live = int(sys.argv[2]), int(sys.argv[3])
def compare(name, sel, width):
    if not sel:
        return True, f"{name}: no samples"
    start, end = sel[0][0], sel[-1][0]
    first = [x for x in sel if x[0] < start + width]
    last = [x for x in sel if x[0] > end - width]
    out, good = [], True
    for i, what, unit in ((2, "resident memory", " MiB"), (3, "threads", ""), (4, "file descriptors", "")):
        a = statistics.median(x[i] for x in first)
        b = statistics.median(x[i] for x in last)
        d = (b / a - 1) * 100 if a else 0
        good = good and abs(d) <= 5
        scale = 1024 if unit else 1
        out.append(f"{what} {a / scale:.0f} → {b / scale:.0f}{unit} ({d:+.1f} %)")
    # Where the resident memory went (not part of the goal).
    parts = []
    for i, what in ((5, "anonymous"), (6, "file"), (7, "shared"), (8, "heap in use"), (9, "heap held")):
        a = statistics.median(x[i] for x in first) / 1024
        b = statistics.median(x[i] for x in last) / 1024
        parts.append(f"{what} {a:.1f} → {b:.1f}")
    return good, f"{name} (first and last {width // 60} min {width % 60} s, medians of {len(first)} and {len(last)} samples): " + ", ".join(out) + "; in MiB: " + ", ".join(parts)
whole = compare("whole run", rows, min(600, total // 6))
lp = [x for x in rows if x[1] == "live"]
pp = [x for x in rows if x[1] == "playback"]
lr = compare("live phase", lp, min(600, live // 3))
pr = compare("playback phase", pp, min(600, (total - live) // 3))
print(int(lr[0] and pr[0]), " | ".join([lr[1], pr[1], whole[1]]))
PY
)
peak=$(awk -F'\t' 'NR > 1 && $3 > m {m = $3} END {printf "%.0f", m / 1024}' "$samples")
((crashed == 0 && liveShowing == channels && playbackShowing == channels)) || ok=0
summary=$out/summary.md
{
  summaryHeader "Soak run" "bench/soak.sh --minutes $minutes --sample $sample --size $size --fps $fps"
  echo "- load average (1, 5, 15 min) before: $loadBefore; after: $loadAfter"
  echo "- live phase, $((livePhase / 60)) min: $changes layout changes, $snapshots snapshots, $resets DVR resets ($recovered with every pane receiving pictures again within 60 s), $((simRuns)) simulator runs, $protocolErrors protocol errors; slowest recovery ${recovery:-?} s; at its end $liveShowing of $channels panes receiving pictures"
  echo "- playback phase: $done speed and step changes ($tries presses); at its end $playbackShowing of $channels panes receiving pictures"
  echo "- crashes: $crashed"
  echo "- samples every $sample s ($(($(wc -l <"$samples") - 1)) samples from the first pictures on); peak resident memory $peak MiB"
  IFS='|' read -ra parts <<<"$comparison"
  for part in "${parts[@]}"; do echo "- ${part# }"; done
  echo "- goal (each phase's last window within 5 % of its first, 0 crashes, every channel showing at the end of each phase): $([ "$ok" = 1 ] && echo met || echo MISSED)"
  echo
} >"$summary"
cat "$summary"
echo "logs in $out" >&2
[ "$ok" = 1 ]
