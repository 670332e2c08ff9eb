#!/usr/bin/env bash
# The README's two pictures of the main screen, saved by the program itself with F6
# (sonotrac.bmp) in a scripted headless run and turned into small PNG files with PIL (the
# distribution's python3, for which tools/setup.sh installs it).
# Usage: tools/make_readme_screenshots.sh [BINARY]  (default: build/release/sonotrace)
set -euo pipefail
cd "$(dirname "$0")/.."
binary="$(realpath "${1:-build/release/sonotrace}")"
out="$(pwd)/docs"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

format="-r 6144 -c 1 -b 16"
sox -R -q -n $format "$work/bell.wav" synth 3 sine 1500-400 gain -6
sox -R -q -n $format "$work/horn.wav" synth 3 sine 200-1800 gain -6
sox -R -q -n $format "$work/street.wav" synth 20 pinknoise gain -20
"$binary" --dir="$work" --import-pattern=3 --from="$work/bell.wav" --remark="Door bell" \
  --clock=2024-09-20T18:30:00 >/dev/null
"$binary" --dir="$work" --import-pattern=7 --from="$work/horn.wav" --remark="Car horn" \
  --clock=2024-09-21T08:15:00 >/dev/null

shoot() {  # $1: script, $2: PNG name
  printf '%b' "$1" >"$work/script.txt"
  "$binary" --dir="$work" --input="$work/street.wav" --headless --clock=2024-09-25T10:02:00 \
    --script="$work/script.txt" >/dev/null </dev/null
  /usr/bin/python3 - "$work/sonotrac.bmp" "$out/$2" <<'PY'
import sys
from PIL import Image
Image.open(sys.argv[1]).save(sys.argv[2], optimize=True)
PY
  rm -f "$work/sonotrac.bmp"
}

# 1. The main screen as it opens, the focus on PLAY of the first row.
shoot '0.5 key Space\n2 key F6\n3 key Esc\n3.3 key Enter\n' main_screen.png
# 2. RECORD on row 1, then its remark: the default one erased, "Tram " and, after F9 (RUS),
#    "pdjyjr" typed on the US keys: "Tram звонок".
shoot '0.5 key Space\n1.5 key Left\n1.7 key Left\n2 key Enter\n6 key Right\n6.2 key Right\n6.4 key Right\n6.6 key Right\n6.8 key Enter\n7.2 key Backspace\n7.3 key Backspace\n7.4 key Backspace\n7.5 key Backspace\n7.6 key Backspace\n7.7 key Backspace\n7.8 key Backspace\n7.9 key Backspace\n8.0 key Backspace\n8.1 key Backspace\n8.2 key Backspace\n8.5 text "Tram "\n9.2 key F9\n9.4 text "pdjyjr"\n10.2 key Enter\n10.5 key Left\n10.7 key Up\n11 key F6\n12 key Esc\n12.3 key Enter\n' main_screen_recorded.png
ls -l "$out/main_screen.png" "$out/main_screen_recorded.png"
