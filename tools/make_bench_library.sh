#!/usr/bin/env bash
# The benchmarks' pattern library: twelve distinct three-second sounds (chirps and filtered
# noise) written as WAV_DIR/p1.wav .. p12.wav and imported as patterns 1..12 into LIBRARY_DIR.
#   tools/make_bench_library.sh BIN LIBRARY_DIR [WAV_DIR]
set -euo pipefail
bin="${1:?usage: tools/make_bench_library.sh BIN LIBRARY_DIR [WAV_DIR]}"
library="${2:?usage: tools/make_bench_library.sh BIN LIBRARY_DIR [WAV_DIR]}"
wavs="${3:-$library}"
mkdir -p "$library" "$wavs"
sox=(sox -R -q)
for n in $(seq 1 12); do
  case $((n % 2)) in
    0) "${sox[@]}" -n -r 6144 -c 1 -b 16 "$wavs/p$n.wav" synth 3 sine $((100 * n))-$((150 * n + 900)) gain -6 ;;
    1) "${sox[@]}" -n -r 6144 -c 1 -b 16 "$wavs/p$n.wav" synth 3 brownnoise lowpass $((300 + 80 * n)) gain -3 ;;
  esac
  "$bin" --dir="$library" --import-pattern=$n --from="$wavs/p$n.wav" >/dev/null
done
