#!/usr/bin/env bash
# Whole-run figures for sizing scans and live services (docs/SCALE.md):
#  1. one core's throughput on a 10-minute 44.1 kHz recording with 1, 5 and 12 patterns;
#  2. the processor share of one live stream (a pipe paced at real time, --realtime) with
#     1 and 12 patterns, hence streams per core;
#  3. sonotrace-scan of 20 generated 5-minute recordings on one core and on all cores, side
#     by side, with the two merged reports compared.
#   tools/bench_scale.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "${1:-build/release}")"
bin="$build/sonotrace"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
sox=(sox -R -q)
echo "processor: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) CPUs; load average: $(cut -d' ' -f1-3 /proc/loadavg)"

# The twelve benchmark patterns.
tools/make_bench_library.sh "$bin" "$work/lib" "$work"
patterns() { seq -s, 1 "$1"; }
fresh() { rm -rf "$work/run" && mkdir "$work/run" && cp -r "$work/lib/patterns" "$work/run/"; }
seconds() { python3 -c "import sys; print(float(sys.argv[2]) - float(sys.argv[1]))" "$@"; }

echo "== 1. one core, a 10-minute recording (44.1 kHz mono)"
"${sox[@]}" -n -r 44100 -c 1 -b 16 "$work/ten.wav" synth 600 pinknoise gain -20
for n in 1 5 12; do
  fresh
  start=$(date +%s.%N)
  "$bin" --dir="$work/run" --input="$work/ten.wav" --headless /i /p"$(patterns $n)" </dev/null >/dev/null
  e=$(seconds "$start" "$(date +%s.%N)")
  python3 -c "import sys; e=float(sys.argv[2]); print(f'{sys.argv[1]:>2} patterns: {e:.2f} s, {600/e:.0f}x real time, {600/e*24:.0f} hours of audio per core-day')" "$n" "$e"
done

echo "== 2. one live stream through a pipe, paced at real time (20 s, 44.1 kHz mono AU)"
"${sox[@]}" -n -r 44100 -c 1 -b 16 -t au "$work/live.au" synth 20 pinknoise gain -20
cat >"$work/pace.py" <<'PY'
import sys, time
data = open(sys.argv[1], "rb").read()
offset, rate = int.from_bytes(data[4:8], "big"), int.from_bytes(data[16:20], "big")
out = sys.stdout.buffer
out.write(data[:offset]); out.flush()
step, start = rate // 20 * 2, time.monotonic()
for i, at in enumerate(range(offset, len(data), step)):
    time.sleep(max(0, start + i * 0.05 - time.monotonic()))
    out.write(data[at:at + step]); out.flush()
PY
# The third run presses V two seconds in: vertical sync off (it is on when the start-up
# measured 140 % or more), so the diagrams no longer wait for the display's retrace.
printf '2 key V\n' >"$work/vsync_off.txt"
for run in "1 patterns" "12 patterns" "12 patterns, V (vertical sync off)"; do
  n=${run%% *}
  extra=()
  case "$run" in *V*) extra=(--script="$work/vsync_off.txt") ;; esac
  fresh
  python3 "$work/pace.py" "$work/live.au" |
    /usr/bin/time -f '%e %U %S' -o "$work/live_time" \
      "$bin" --dir="$work/run" --input=/dev/stdin --realtime --headless "${extra[@]}" \
      /i /p"$(patterns "$n")" >/dev/null
  read -r wall user sys <"$work/live_time"
  python3 -c "import sys; w,u,s=map(float,sys.argv[2:]); c=(u+s)/w; print(f'{sys.argv[1]}: {w:.1f} s wall, {u+s:.2f} s of processor, {100*c:.1f} % of a core')" "$run" "$wall" "$user" "$sys"
done

echo "== 3. sonotrace-scan of 20 recordings of 5 minutes, 12 patterns"
mkdir -p "$work/recs"
# Quiet noise with two of the patterns' sounds in each, at places of its own.
"${sox[@]}" -n -r 44100 -c 1 -b 16 "$work/noise.wav" synth 300 pinknoise gain -30
for i in $(seq 1 20); do
  a=$((i % 12 + 1)) b=$(((i + 5) % 12 + 1))
  "${sox[@]}" -m -v 1 "$work/noise.wav" -v 1 "|sox $work/p$a.wav -r 44100 -p pad $((10 + i * 3))" \
    -v 1 "|sox $work/p$b.wav -r 44100 -p pad $((150 + i * 5))" -b 16 "$work/recs/r$(printf %02d "$i").wav"
done
for jobs in 1 "$(nproc)"; do
  start=$(date +%s.%N)
  tools/sonotrace-scan --program="$bin" --library="$work/lib" --out="$work/out$jobs" \
    --jobs="$jobs" "$work/recs" >/dev/null
  e=$(seconds "$start" "$(date +%s.%N)")
  echo "$e" >"$work/wall$jobs"
  python3 -c "import sys; e=float(sys.argv[2]); print(f'--jobs={sys.argv[1]:<3} {e:.2f} s wall, {6000/e:.0f}x real time')" "$jobs" "$e"
done
python3 -c "import sys; print(f'all cores against one: {float(sys.argv[1])/float(sys.argv[2]):.2f}x')" \
  "$(cat "$work/wall1")" "$(cat "$work/wall$(nproc)")"
if cmp -s "$work/out1/report.jsonl" "$work/out$(nproc)/report.jsonl"; then
  echo "the two merged reports are the same, byte for byte ($(grep -c '"type":"coincidence"' "$work/out1/report.jsonl") coincidences)"
else
  echo "THE MERGED REPORTS DIFFER:"
  diff "$work/out1/report.jsonl" "$work/out$(nproc)/report.jsonl" | head -20
  exit 1
fi
