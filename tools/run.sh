#!/usr/bin/env bash
# Builds sonotrace (release) and runs it. With arguments, they go to the program as they
# are. Without, it runs the built-in demo: in a window on the default audio input where a
# display and a capture device exist, otherwise headless on the demo recording, and prints
# what was found.
set -euo pipefail
cd "$(dirname "$0")/.."
# Set-up and build speak on standard error: standard output is the program's own (a pipe or
# a file gets only what the program printed), and an up-to-date build says nothing at all.
tools/setup.sh >&2
cmake --preset release >/dev/null
cmake --build --preset release --target sonotrace | { grep -v '^ninja: no work to do\.$' || true; } >&2
bin=build/release/sonotrace
if (($#)); then exec "$bin" "$@"; fi

demo=build/demo
names=(chirp buzz hiss warble rumble)
if [ ! -f "$demo/patterns/patt005.wav" ]; then
  tools/make_demo.sh "$demo"
  for i in "${!names[@]}"; do
    "$bin" --dir="$demo" --import-pattern=$((i + 1)) --from="$demo/sounds/${names[$i]}.wav" \
      --remark="${names[$i]}" --replace >/dev/null
  done
fi

has_display() { [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; }
has_capture() { "$bin" --list-devices 2>/dev/null | sed -n '/^capture/,/^playback/p' | grep -q '^  '; }

if has_display && has_capture; then
  echo "sonotrace: listening on the default audio input for the demo patterns (Esc ends)"
  exec "$bin" --dir="$demo" /i
fi

echo "sonotrace: no display or no audio input here; scanning the demo recording instead"
rm -f "$demo/found.json"
"$bin" --dir="$demo" --input="$demo/recording.wav" --headless --report="$demo/found.json" \
  /i /c </dev/null >/dev/null
echo "The demo recording holds the chirp at 4 s, the hiss at 15 s and the buzz at 27 s."
echo "Found (a pattern is recognised when its three seconds have passed):"
python3 - "$demo/found.json" "${names[@]}" <<'PY'
import json, sys
names = sys.argv[2:]
records = [json.loads(line) for line in open(sys.argv[1], encoding='utf-8')]
found = [r for r in records if r['type'] == 'coincidence']
for f in found:
    print(f"  {names[f['pattern'] - 1]:8} (pattern {f['pattern']}) at {f['position_seconds']:.1f} s,"
          f" Likeness {f['likeness']}")
if not found:
    print("  nothing")
PY
echo "The log is $demo/listing.lst; the check files are in $demo/checks."
