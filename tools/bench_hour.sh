#!/usr/bin/env bash
# Whole-process benchmark: one hour of generated input against 12 patterns, headless.
# Prints the speed as a multiple of real time and the peak resident memory.
#   tools/bench_hour.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
bin="$build/sonotrace"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

sox=(sox -R -q)
# Twelve distinct three-second sounds: chirps and filtered noise.
for n in $(seq 1 12); do
  case $((n % 2)) in
    0) "${sox[@]}" -n -r 6144 -c 1 -b 16 "$work/p$n.wav" synth 3 sine $((100 * n))-$((150 * n + 900)) gain -6 ;;
    1) "${sox[@]}" -n -r 6144 -c 1 -b 16 "$work/p$n.wav" synth 3 brownnoise lowpass $((300 + 80 * n)) gain -3 ;;
  esac
  "$bin" --dir="$work" --import-pattern=$n --from="$work/p$n.wav" >/dev/null
done
# One hour of quiet noise at the card's rate.
"${sox[@]}" -n -r 6144 -c 1 -b 16 "$work/hour.wav" synth 3600 pinknoise gain -20

start=$(date +%s.%N)
/usr/bin/time -f '%M' -o "$work/peak_kib" \
  "$bin" --dir="$work" --input="$work/hour.wav" --headless --clock=2026-01-01T00:00:00 \
  --likeness="$work/steps.csv" /i </dev/null >/dev/null
end=$(date +%s.%N)
python3 -c "import sys; e=float(sys.argv[2])-float(sys.argv[1]); \
print(f'one hour of input, 12 patterns: {e:.1f} s wall, {3600/e:.0f}x real time, peak {sys.argv[3]} KiB')" \
  "$start" "$end" "$(cat "$work/peak_kib")"
echo "comparison steps: $(($(wc -l <"$work/steps.csv") - 1)) (one hour holds 86400 blocks)"
