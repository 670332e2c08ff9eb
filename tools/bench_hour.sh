#!/usr/bin/env bash
# Whole-process benchmark: generated input against 12 patterns, headless (one hour unless
# MINUTES says otherwise). Prints the speed as a multiple of real time and the peak resident
# memory. With KEEP=DIR the --likeness rows and the --report lines are kept in DIR, to compare
# two builds' outputs on the same input.
#   tools/bench_hour.sh [BUILD_DIR]
#   MINUTES=10 KEEP=/tmp/new tools/bench_hour.sh build/release
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
bin="${BIN:-$build/sonotrace}"
minutes="${MINUTES:-60}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

sox=(sox -R -q)
# The twelve benchmark patterns.
tools/make_bench_library.sh "$bin" "$work"
# Quiet noise at the card's rate, with pattern 4 laid in every ten minutes so that the
# report has coincidences to compare.
seconds=$((60 * minutes))
"${sox[@]}" -n -r 6144 -c 1 -b 16 "$work/noise.wav" synth "$seconds" pinknoise gain -20
"${sox[@]}" -n -r 6144 -c 1 -b 16 "$work/gap.wav" synth 597 pinknoise gain -20
pieces=()
for ((t = 0; t + 600 <= seconds; t += 600)); do pieces+=("$work/gap.wav" "$work/p4.wav"); done
if ((${#pieces[@]} > 0)); then
  "${sox[@]}" "${pieces[@]}" "$work/marks.wav"
  "${sox[@]}" -m "$work/noise.wav" "$work/marks.wav" "$work/input.wav" trim 0 "$seconds"
else
  mv "$work/noise.wav" "$work/input.wav"
fi

start=$(date +%s.%N)
/usr/bin/time -f '%M' -o "$work/peak_kib" \
  "$bin" --dir="$work" --input="$work/input.wav" --headless --clock=2026-01-01T00:00:00 \
  --likeness="$work/steps.csv" --report="$work/report.jsonl" /i </dev/null >/dev/null
end=$(date +%s.%N)
python3 -c "import sys; e=float(sys.argv[2])-float(sys.argv[1]); s=float(sys.argv[4]); \
print(f'{s/60:.0f} min of input, 12 patterns: {e:.2f} s wall, {s/e:.0f}x real time, peak {sys.argv[3]} KiB')" \
  "$start" "$end" "$(cat "$work/peak_kib")" "$seconds"
echo "comparison steps: $(($(wc -l <"$work/steps.csv") - 1)) ($minutes min hold $((seconds * 24)) blocks)"
if [[ -n "${KEEP:-}" ]]; then
  mkdir -p "$KEEP"
  cp "$work/steps.csv" "$work/report.jsonl" "$KEEP/"
fi
