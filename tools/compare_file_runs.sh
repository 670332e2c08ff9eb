#!/usr/bin/env bash
# Runs the demo scan with two builds of the program and compares everything a file-mode
# run leaves: the --likeness rows, --report, --events, the last frame (PNG pixels, through
# an independent reader), the final text screen, listing.lst and the check files. Used to
# show that a change to the machine's live time leaves file mode exactly as it was.
#   tools/compare_file_runs.sh BIN_A BIN_B   (KEEP=1 keeps both sides' files and says where)
set -euo pipefail
cd "$(dirname "$0")/.."
a="$(realpath "${1:?usage: tools/compare_file_runs.sh BIN_A BIN_B}")"
b="$(realpath "${2:?usage: tools/compare_file_runs.sh BIN_A BIN_B}")"
work="$(mktemp -d)"
trap '[ -n "${KEEP:-}" ] && echo "kept: $work" || rm -rf "$work"' EXIT
tools/make_demo.sh "$work/demo" >/dev/null
# The python that has PIL (Debian's, when another python comes first on the PATH).
pil=""
for py in python3 /usr/bin/python3; do
  if "$py" -c "import PIL" 2>/dev/null; then pil=$py && break; fi
done
[ -n "$pil" ] || { echo "python3 with PIL is needed (tools/setup.sh installs it)" >&2; exit 2; }
status=0
for cmd in "/i /c /p1,2,3,4,5" "/i /c /t28 /g /p1,3,5" "/i /a /p1,2,3,4,5"; do
  for side in a b; do
    bin=$a
    [ "$side" = b ] && bin=$b
    dir="$work/$side"
    rm -rf "$dir" && mkdir -p "$dir"
    n=1
    for sound in chirp buzz hiss warble rumble; do
      "$bin" --dir="$dir" --import-pattern=$n --from="$work/demo/sounds/$sound.wav" \
        --remark="$sound" >/dev/null
      n=$((n + 1))
    done
    # shellcheck disable=SC2086 # the DOS options are words of their own
    "$bin" --dir="$dir" --input="$work/demo/recording.wav" --headless --clock=2027-01-02T03:04:05 \
      --likeness="$work/$side.csv" --report="$work/$side.json" --events="$work/$side.events" \
      --screenshot-png="$work/$side.png" $cmd >"$work/$side.txt" </dev/null || echo "exit $?" >>"$work/$side.txt"
    "$pil" -c "from PIL import Image; import sys; im = Image.open(sys.argv[1]).convert('RGB'); sys.stdout.buffer.write(im.tobytes())" \
      "$work/$side.png" >"$work/$side.pixels"
  done
  for part in csv json events pixels txt; do
    if ! cmp -s "$work/a.$part" "$work/b.$part"; then
      echo "differs ($cmd): $part"
      status=1
    fi
  done
  if ! diff -r "$work/a" "$work/b" >/dev/null; then
    echo "differs ($cmd): the program directory (listing.lst, check files)"
    status=1
  fi
  echo "$cmd: $(wc -l <"$work/a.csv") Likeness rows, $(wc -l <"$work/a.json") report lines, $(wc -l <"$work/a.events") events compared"
done
[ "$status" = 0 ] && echo "file mode: the same in every output"
exit "$status"
