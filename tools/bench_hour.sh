#!/usr/bin/env bash
# Whole-process benchmark: generated input against 12 patterns, headless (one hour unless
# MINUTES says otherwise). Prints the speed as a multiple of real time and the peak resident
# memory. With KEEP=DIR the --likeness rows and the --report lines are kept in DIR, to compare
# two builds' outputs on the same input.
# With AGAINST=OTHER_BIN the two programs run in turns (TURNS=n each, default 3) on the same
# input, each turn's wall time printed, and every turn's --likeness, --report and --events
# files must be byte for byte the first turn's of this build (`cmp`): the script fails
# otherwise. EXTRA_ARGS are host options for this build only (for example --no-batch).
#   tools/bench_hour.sh [BUILD_DIR]
#   MINUTES=10 KEEP=/tmp/new tools/bench_hour.sh build/release
#   AGAINST=../main/build/release/sonotrace TURNS=3 tools/bench_hour.sh build/release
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

# One timed run of a binary: run BIN NAME [OPTIONS...]; outputs in $work/NAME.*
run() {
  local program="$1" name="$2"
  shift 2
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/peak_kib" \
    "$program" "$@" --dir="$work" --input="$work/input.wav" --headless --clock=2026-01-01T00:00:00 \
    --likeness="$work/$name.csv" --report="$work/$name.jsonl" --events="$work/$name.events" \
    /i </dev/null >/dev/null
  end=$(date +%s.%N)
  python3 -c "import sys; e=float(sys.argv[2])-float(sys.argv[1]); s=float(sys.argv[4]); \
print(f'{sys.argv[5]}: {s/60:.0f} min of input, 12 patterns: {e:.2f} s wall, {s/e:.0f}x real time, \
{e/(s*24)*1e6:.2f} us per block, peak {sys.argv[3]} KiB')" \
    "$start" "$end" "$(cat "$work/peak_kib")" "$seconds" "$name"
}

if [[ -z "${AGAINST:-}" ]]; then
  # shellcheck disable=SC2086
  run "$bin" this ${EXTRA_ARGS:-}
else
  for ((turn = 1; turn <= ${TURNS:-3}; turn++)); do
    # shellcheck disable=SC2086
    run "$bin" "this$turn" ${EXTRA_ARGS:-}
    run "$AGAINST" "against$turn"
    for kind in csv jsonl events; do
      cmp "$work/this1.$kind" "$work/this$turn.$kind"
      cmp "$work/this1.$kind" "$work/against$turn.$kind"
    done
  done
  echo "outputs: --likeness, --report and --events byte for byte equal in every turn"
  for kind in csv jsonl events; do cp "$work/this1.$kind" "$work/this.$kind"; done
fi
echo "comparison steps: $(($(wc -l <"$work/this.csv") - 1)) ($minutes min hold $((seconds * 24)) blocks)"
if [[ -n "${KEEP:-}" ]]; then
  mkdir -p "$KEEP"
  cp "$work/this.csv" "$KEEP/steps.csv"
  cp "$work/this.jsonl" "$KEEP/report.jsonl"
  cp "$work/this.events" "$KEEP/events.jsonl"
fi
