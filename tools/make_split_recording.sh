#!/usr/bin/env bash
# Generates a recording for checking --split: quiet noise with copies of the demo sounds
# placed around every cut a split into STRETCH-second pieces makes (at STRETCH, 2 STRETCH,
# ...): a sound whose coincidence falls on the cut, one step (1/24 s) before and after it,
# a sound across the cut, and two copies of one sound 3 s apart (their events bound each
# other). Three kinds of stretch take turns, so every placement meets several cuts.
# Everything is synthesised with sox in repeatable mode: the same file on every machine.
#   tools/make_split_recording.sh SOUNDS STRETCH_SECONDS STRETCHES OUT.wav
# SOUNDS is the demo's sounds folder (tools/make_demo.sh); STRETCH_SECONDS even, at least 14.
set -euo pipefail
sounds="${1:?usage: make_split_recording.sh SOUNDS STRETCH_SECONDS STRETCHES OUT.wav}"
stretch="${2:?}"
count="${3:?}"
out="${4:?}"
(( stretch >= 14 && stretch % 2 == 0 && count >= 2 )) ||
  { echo "STRETCH_SECONDS even, at least 14; STRETCHES at least 2" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sox=(sox -R -q)
rate=44100
half=$(( stretch / 2 ))
step=0.041666667  # one comparison step: 256 card samples at 6144 Hz

# OUT SECONDS (SOUND AT)...: noise of that length with each sound starting AT seconds in.
mix() {
  local target="$1" length="$2"
  shift 2
  local args=(-m -v 1 "$work/noise-$length.wav")
  while (( $# )); do
    args+=(-v 0.7 "|sox -R -q $sounds/$1.wav -p pad $2 $(echo "$length - $2 - 3" | bc -l)")
    shift 2
  done
  "${sox[@]}" "${args[@]}" "$target" trim 0 "$length"
}
for length in "$half" "$stretch"; do
  "${sox[@]}" -n -r $rate -c 1 -b 16 "$work/noise-$length.wav" synth "$length" pinknoise gain -30
done
# The cut sits in the middle of each kind, at $half s. A coincidence comes about 3 s after a
# sound's start, so a sound at (half - 3) has it on the cut.
on_cut=$(( half - 3 ))
mix "$work/kind0.wav" "$stretch" chirp "$on_cut" hiss "$(echo "$half + 0.5" | bc -l)"
mix "$work/kind1.wav" "$stretch" buzz "$(echo "$on_cut + $step" | bc -l)" \
  warble "$(echo "$half - 1.5" | bc -l)"
mix "$work/kind2.wav" "$stretch" buzz "$(echo "$on_cut - $step" | bc -l)" \
  chirp "$(echo "$half - 5" | bc -l)" chirp "$(echo "$half - 2" | bc -l)"
"${sox[@]}" "$work/noise-$half.wav" "$work/head.wav"
parts=("$work/head.wav")
for (( k = 1; k < count; ++k )); do
  parts+=("$work/kind$(( k % 3 )).wav")
done
parts+=("$work/noise-$half.wav")
"${sox[@]}" "${parts[@]}" "$out"
