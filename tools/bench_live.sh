#!/usr/bin/env bash
# Live figures for always-on listeners (docs/SCALE.md, docs/PERFORMANCE.md), with the
# vertical-sync flag as the program sets it at the comparison start:
#  a. one headless live stream, 12 patterns, a 44.1 kHz recording played with --realtime:
#     processor seconds over wall seconds, for each program given, all in one run;
#  b. on one CPU, N live streams at once, each a FIFO fed at real time (one producer on the
#     other CPUs): a count holds when every stream ends with 0 lost samples, its --likeness
#     rows of the first S seconds equal those of a file scan of the same audio, and no producer got more than
#     0.5 s ahead of its stream after the start-up; counts rise until one fails. Each stream
#     is a session of its own (setsid), as each systemd unit is a group of its own: the
#     scheduler then weighs every stream as much as a process of another session that
#     shares the CPU (on a machine shared with builds, one such is usually there);
#  c. in a window under Xvfb: the main screen idle and a comparison of 12 patterns, the
#     program's own processor share (its /proc times over the measured span), and each of
#     its threads' share.
#   tools/bench_live.sh [--seconds=S] [--cpu=N] [--counts="50 100 ..."] [--parts=abc] BIN...
# KEEP=1 keeps the working folder (the streams' reports and rows) and says where.
# The first BIN is measured in b; a and c measure every BIN.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=60 cpu=$(($(nproc) - 1)) counts="50 100 150 200 250 300 400" parts=abc
bins=()
for arg in "$@"; do
  case "$arg" in
    --seconds=*) seconds=${arg#*=} ;;
    --cpu=*) cpu=${arg#*=} ;;
    --counts=*) counts=${arg#*=} ;;
    --parts=*) parts=${arg#*=} ;;
    *) bins+=("$(realpath "$arg")") ;;
  esac
done
[ "${#bins[@]}" -gt 0 ] || bins=("$(realpath build/release/sonotrace)")
work="$(mktemp -d)"
cleanup() {
  jobs -p | xargs -r kill 2>/dev/null || true
  if [ -n "${KEEP:-}" ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
sox=(sox -R -q)
tck=$(getconf CLK_TCK)
cpu_name() { lscpu | sed -n "s/^$1: *//p" | head -1; }
echo "processor: $(cpu_name 'Model name') (family $(cpu_name 'CPU family'), model $(cpu_name Model)), $(nproc) CPUs; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
tools/make_bench_library.sh "${bins[0]}" "$work/lib" "$work/wav" >/dev/null
fresh() { rm -rf "$1" && mkdir -p "$1" && cp -r "$work/lib/patterns" "$1/"; }
all=/p1,2,3,4,5,6,7,8,9,10,11,12
# Processor ticks (user + system) of a process.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
# Each thread of a process: id, name, ticks (the name may hold spaces; the times follow the
# closing parenthesis).
thread_ticks() {
  for t in /proc/$1/task/*; do
    [ -r "$t/stat" ] || continue
    printf '%s\t%s\t%s\n' "${t##*/}" "$(cat "$t/comm")" \
      "$(sed 's/.*) //' "$t/stat" | awk '{print $12 + $13}')"
  done 2>/dev/null
}
share() { python3 -c "import sys; t,w,k=map(float,sys.argv[1:]); print(f'{100*t/k/w:.2f} % of a core')" "$@"; }

if [[ $parts == *a* ]]; then
  echo "== a. one headless live stream, 12 patterns, ${seconds} s of 44.1 kHz audio (--realtime)"
  "${sox[@]}" -n -r 44100 -c 1 -b 16 "$work/a.wav" synth "$seconds" pinknoise gain -20
  i=0
  for bin in "${bins[@]}"; do
    fresh "$work/a$i"
    /usr/bin/time -f '%e %U %S' -o "$work/a$i.time" "$bin" --dir="$work/a$i" \
      --input="$work/a.wav" --realtime --headless /i $all </dev/null >/dev/null &
    i=$((i + 1))
  done
  wait
  i=0
  for bin in "${bins[@]}"; do
    read -r wall user sys <"$work/a$i.time"
    python3 -c "import sys; w,u,s=map(float,sys.argv[2:]); print(f'{sys.argv[1]}: {w:.1f} s wall, {u+s:.2f} s of processor, {100*(u+s)/w:.2f} % of a core')" \
      "$bin" "$wall" "$user" "$sys"
    i=$((i + 1))
  done
fi

if [[ $parts == *b* ]]; then
  bin=${bins[0]}
  echo "== b. live streams on CPU $cpu, each a FIFO fed at real time, ${seconds} s, 12 patterns ($bin)"
  # Two seconds more than are compared: the end of a stream ends its comparison at once,
  # and a stream whose loop is a block late then leaves that block out (a file scan never
  # is late). The rows of the first S seconds are compared.
  "${sox[@]}" -n -r 6144 -c 1 -b 16 "$work/noise.wav" synth "$((seconds + 2))" pinknoise gain -30
  rows=$((seconds * 24 + 1))  # the header and 24 steps a second
  # Each stream hears two of the patterns at a place of its own, in 8 different recordings.
  for v in $(seq 0 7); do
    a=$((v % 12 + 1)) b=$(((v + 5) % 12 + 1))
    "${sox[@]}" -m -v 1 "$work/noise.wav" -v 1 "|sox $work/wav/p$a.wav -p pad $((5 + v))" \
      -v 1 "|sox $work/wav/p$b.wav -p pad $((seconds / 2 + v))" -b 16 "$work/s$v.wav" trim 0 "$((seconds + 2))"
    fresh "$work/scan$v"
    "$bin" --dir="$work/scan$v" --input="$work/s$v.wav" --headless --likeness="$work/s$v.csv" \
      /i $all </dev/null >/dev/null
  done
  cat >"$work/produce.py" <<'PY'
# Feeds every FIFO its recording at real time (the header at once), never blocking on one
# that lags; prints each stream's largest lag behind the pace after the start-up, in s.
# It keeps a quarter second ahead, as a network stream's buffer does: a reader that waits
# for every write would take its blocks at the producer's moments, and all streams would
# wake at once (one producer feeds them all), not each at its own block times.
import os, sys, time, select
warm_up, paths = float(sys.argv[1]), sys.argv[2:]
streams = []
for i in range(0, len(paths), 2):
    data = open(paths[i + 1], "rb").read()
    fd = os.open(paths[i], os.O_WRONLY)  # waits for the program to open it
    os.set_blocking(fd, False)
    streams.append({"fd": fd, "data": data, "sent": 0, "lag": 0.0})
header, rate_bytes, lead = 44, 6144 * 2, 0.25
start = time.monotonic()
while any(s["sent"] < len(s["data"]) for s in streams):
    now = time.monotonic() - start
    for s in streams:
        due = min(len(s["data"]), header + int((now + lead) * rate_bytes) // 2 * 2)
        if s["sent"] < due:
            try:
                s["sent"] += os.write(s["fd"], s["data"][s["sent"]:due])
            except BlockingIOError:
                pass
        if now > warm_up:
            s["lag"] = max(s["lag"], (due - s["sent"]) / rate_bytes - lead)
    time.sleep(0.02)
for s in streams:
    os.close(s["fd"])
print(" ".join(f'{max(0.0, s["lag"]):.2f}' for s in streams))
PY
  others=$(python3 -c "import os,sys; c=int(sys.argv[1]); print(','.join(str(x) for x in sorted(os.sched_getaffinity(0)) if x != c))" "$cpu")
  held=0 failed=""
  for n in $counts; do
    rm -rf "$work/live" && mkdir "$work/live"
    pids=() fifo_args=()
    for k in $(seq 1 "$n"); do
      v=$((k % 8))
      fresh "$work/live/d$k"
      mkfifo "$work/live/f$k"
      setsid taskset -c "$cpu" "$bin" --dir="$work/live/d$k" --input="$work/live/f$k" --realtime --headless \
        --report="$work/live/r$k.json" --likeness="$work/live/l$k.csv" /i $all </dev/null >/dev/null 2>&1 &
      pids+=($!)
      fifo_args+=("$work/live/f$k" "$work/s$v.wav")
    done
    start=$(date +%s.%N)
    taskset -c "$others" python3 "$work/produce.py" 15 "${fifo_args[@]}" >"$work/live/leads" &
    producer=$!
    # The processor the streams take, over the middle of the run.
    sleep 15
    t0=0
    for p in "${pids[@]}"; do t0=$((t0 + $(ticks "$p"))); done
    m0=$(date +%s.%N)
    sleep $((seconds - 25))
    t1=0
    for p in "${pids[@]}"; do t1=$((t1 + $(ticks "$p"))); done
    m1=$(date +%s.%N)
    wait "$producer"
    for p in "${pids[@]}"; do wait "$p" || true; done
    wall=$(python3 -c "import sys; print(float(sys.argv[2]) - float(sys.argv[1]))" "$start" "$(date +%s.%N)")
    bad=0 lost=0 differ=0
    for k in $(seq 1 "$n"); do
      v=$((k % 8))
      if ! grep -q '"lost_samples":0' "$work/live/r$k.json" 2>/dev/null; then lost=$((lost + 1)); fi
      if ! cmp -s <(head -n "$rows" "$work/live/l$k.csv") <(head -n "$rows" "$work/s$v.csv"); then
        differ=$((differ + 1))
      fi
    done
    late=$(tr ' ' '\n' <"$work/live/leads" | awk '$1 > 0.5' | wc -l)
    worst=$(tr ' ' '\n' <"$work/live/leads" | sort -g | tail -1)
    bad=$((lost + differ + late))
    busy=$(python3 -c "import sys; t,w,k=map(float,sys.argv[1:]); print(f'{100*t/k/w:.1f}')" "$((t1 - t0))" \
      "$(python3 -c "import sys; print(float(sys.argv[2]) - float(sys.argv[1]))" "$m0" "$m1")" "$tck")
    echo "$n streams: CPU $cpu ${busy} % busy, ${wall%.*} s wall; $lost with lost samples, $differ with Likeness rows unlike the file scan's, $late more than 0.5 s behind (worst ${worst:-?} s)"
    if [ "$bad" -gt 0 ]; then
      failed=$n
      break
    fi
    held=$n
  done
  echo "largest count that held: $held; first that failed: ${failed:-none of those tried}"
fi

if [[ $parts == *c* ]]; then
  echo "== c. in a window under Xvfb (the program's process only)"
  display=":$((90 + RANDOM % 400))"
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  "${sox[@]}" -n -r 44100 -c 1 -b 16 "$work/c.wav" synth $((seconds + 20)) pinknoise gain -20
  printf '2 key Space\n%s quit\n' $((seconds + 15)) >"$work/main_screen.txt"
  for bin in "${bins[@]}"; do
    for run in "main screen, idle" "comparison, 12 patterns"; do
      fresh "$work/c"
      case "$run" in
        main*) args=(--script="$work/main_screen.txt") ;;
        *) args=(--input="$work/c.wav" /i $all) ;;
      esac
      DISPLAY=$display SDL_AUDIODRIVER=dummy DBUS_SESSION_BUS_ADDRESS=disabled: \
        "$bin" --dir="$work/c" "${args[@]}" </dev/null >/dev/null 2>&1 &
      p=$!
      sleep 10
      thread_ticks $p >"$work/threads0"
      t0=$(ticks $p) m0=$(date +%s.%N)
      sleep "$seconds"
      t1=$(ticks $p) m1=$(date +%s.%N)
      thread_ticks $p >"$work/threads1"
      kill -TERM $p 2>/dev/null || true
      wait $p || true
      span=$(python3 -c "import sys; print(float(sys.argv[2]) - float(sys.argv[1]))" "$m0" "$m1")
      echo "$bin, $run: $(share "$((t1 - t0))" "$span" "$tck")"
      # Where it goes: each thread's share (SDL's audio threads, the machine's own).
      python3 - "$work/threads0" "$work/threads1" "$span" "$tck" <<'PY'
import sys
def load(path):
    out = {}
    for line in open(path):
        tid, name, t = line.rstrip("\n").split("\t")
        out[tid] = (name, int(t))
    return out
before, after = load(sys.argv[1]), load(sys.argv[2])
span, tck = float(sys.argv[3]), float(sys.argv[4])
parts = []
for tid, (name, t) in sorted(after.items()):
    used = t - before.get(tid, (name, 0))[1]
    parts.append(f"{name} {100 * used / tck / span:.2f} %")
print("  threads: " + ", ".join(parts))
PY
    done
  done
  kill $xvfb
  wait $xvfb 2>/dev/null || true
fi
