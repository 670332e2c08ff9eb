#!/usr/bin/env bash
# The 64-bit ARM build, checked under qemu-user: the cross build (cmake preset arm64, with
# Debian's cross compiler and the arm64 libraries tools/setup_arm64.sh installs), its kernel
# and engine tests (the NEON kernel against the reference, as the x86 kernels), and one
# whole-program scan of a 12-pattern recording whose --likeness, --report and --events
# must equal the x86 build's byte for byte.
#   tools/arm64_check.sh [X86_BUILD_DIR]   (default build/release, built)
set -euo pipefail
cd "$(dirname "$0")/.."
x86=$(realpath "${1:-build/release}")
tools/setup_arm64.sh
cmake --preset arm64 >/dev/null
# Only what the checks run: the program and the kernel and engine tests.
cmake --build --preset arm64 --target sonotrace engine_tests
ctest --preset arm64 -R '^engine\.'

arm=build/arm64/sonotrace
work=$(mktemp -d /tmp/sonotrace-arm64.XXXXXX)
trap 'rm -rf "$work"' EXIT
tools/make_bench_library.sh "$x86/sonotrace" "$work/library" "$work/wavs" >/dev/null
# Thirty seconds of noise with four of the patterns in it.
sox=(sox -R -q)
"${sox[@]}" -n -r 6144 -c 1 -b 16 "$work/noise.wav" synth 30 pinknoise gain -24
mix=("$work/noise.wav")
for n in 2 5 9 12; do
  "${sox[@]}" "$work/wavs/p$n.wav" "$work/at$n.wav" pad $((n * 2)) 0
  mix+=(-v 1 "$work/at$n.wav")
done
"${sox[@]}" -m "${mix[@]}" "$work/recording.wav" trim 0 30
for build in x86 arm; do
  cp -r "$work/library" "$work/$build"
done
run() {
  "$@" --headless --input="$work/recording.wav" /i /p1,2,3,4,5,6,7,8,9,10,11,12 >/dev/null
}
run "$x86/sonotrace" --dir="$work/x86" --likeness="$work/x86.csv" --report="$work/x86.jsonl" \
  --events="$work/x86.events"
run qemu-aarch64 -L /usr/aarch64-linux-gnu "$arm" --dir="$work/arm" --likeness="$work/arm.csv" \
  --report="$work/arm.jsonl" --events="$work/arm.events"
for kind in csv jsonl events; do
  cmp "$work/x86.$kind" "$work/arm.$kind"
done
cmp "$work/x86/listing.lst" "$work/arm/listing.lst" || true  # the log holds the wall-clock time
rows=$(($(wc -l <"$work/x86.csv") - 1))
echo "arm64_check: the NEON build's scan equals the x86 build's ($rows Likeness rows," \
  "$(grep -c coincidence "$work/x86.jsonl") coincidences, $(wc -l <"$work/x86.events") events)"
