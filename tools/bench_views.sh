#!/usr/bin/env bash
# The cost of the extra event views: file scans of the same recording with each view
# configuration, in turns in one run, each as processor seconds per second of audio (the
# share of a core a live stream of it takes) and, less the run without views, per view
# image (one pattern in one view at one speed); and --event-consistency measured at every turn.
#   tools/bench_views.sh [--seconds=S] [--patterns=N] [--turns=T] [BIN]
# SONOTRACE_KERNEL chooses the image-set kernel as it chooses the comparison's.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=30 patterns=1 turns=3 bin=
for arg in "$@"; do
  case "$arg" in
    --seconds=*) seconds=${arg#*=} ;;
    --patterns=*) patterns=${arg#*=} ;;
    --turns=*) turns=${arg#*=} ;;
    *) bin="$(realpath "$arg")" ;;
  esac
done
bin=${bin:-$(realpath build/release/sonotrace)}
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cpu_name() { lscpu | sed -n "s/^$1: *//p" | head -1; }
echo "processor: $(cpu_name 'Model name') (family $(cpu_name 'CPU family'), model $(cpu_name Model)), $(nproc) CPUs; load average: $(cut -d' ' -f1-3 /proc/loadavg); kernel: ${SONOTRACE_KERNEL:-best}"
tools/make_bench_library.sh "$bin" "$work/lib" "$work/wav" >/dev/null
sox -R -q -n -r 6144 -c 1 -b 16 "$work/rec.wav" synth "$seconds" pinknoise gain -20
slots=$(seq -s, 1 "$patterns")
speeds=0.98,0.99,1.01,1.02
# name | options | images per pattern
configs=(
  "none||0"
  "masked|--event-view=masked|1"
  "signed|--event-view=signed|1"
  "speeds $speeds|--event-speeds=$speeds|4"
  "masked,signed + speeds|--event-view=masked,signed --event-speeds=$speeds|14"
  # measured at every turn, as --likeness asks; the events alone ask only near a sound
  "consistency|--event-consistency|0"
)
declare -A total
for _ in $(seq 1 "$turns"); do
  for config in "${configs[@]}"; do
    IFS='|' read -r name options images <<<"$config"
    # shellcheck disable=SC2086
    /usr/bin/time -f '%U %S' -o "$work/time" "$bin" --dir="$work/lib" --input="$work/rec.wav" \
      --headless --likeness="$work/l.csv" $options /i "/p$slots" </dev/null >/dev/null
    total[$name]=$(awk -v t="${total[$name]:-0}" '{print t + $1 + $2}' "$work/time")
  done
done
echo "$patterns pattern(s), ${seconds} s of audio, $turns turns; processor seconds per audio second:"
base=$(awk -v t="${total[none]}" -v n="$turns" -v s="$seconds" 'BEGIN{print t / n / s}')
for config in "${configs[@]}"; do
  IFS='|' read -r name _ images <<<"$config"
  awk -v t="${total[$name]}" -v n="$turns" -v s="$seconds" -v b="$base" -v i="$images" \
    -v p="$patterns" -v name="$name" 'BEGIN {
      share = t / n / s
      line = sprintf("  %-32s %.4f", name, share)
      if (i > 0) line = line sprintf("   per image %.5f (%.3f %% of a core)", (share - b) / (i * p), 100 * (share - b) / (i * p))
      print line
    }'
done
