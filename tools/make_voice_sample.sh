#!/usr/bin/env bash
# Makes data/voice_sample.u8, the spoken sound of the start-up voice test: six seconds
# (36,864 samples) of 8-bit unsigned mono at 6144 Hz, centre 128. The build embeds the file
# as it is committed; run this only to change the voice.
set -euo pipefail
cd "$(dirname "$0")/.."

text="Sound check. One, two, three. Testing, one, two, three."
rate_hz=6144
length_samples=36864  # six seconds
out=data/voice_sample.u8

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Speech at a speed that fits into six seconds with room to spare.
espeak-ng -v en-us -s 175 -w "$work/speech.wav" "$text"

# Quarter-second lead-in, band-limited by the resampler, peaks at -1 dB, then padded with
# silence and cut to the exact length. -R makes the dither repeatable.
sox -R "$work/speech.wav" -r "$rate_hz" -c 1 -b 8 -e unsigned-integer -t raw "$out" \
  silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse \
  pad 0.25 6 norm -1 rate -v "$rate_hz" trim 0 "${length_samples}s"

bytes=$(stat -c %s "$out")
if [ "$bytes" -ne "$length_samples" ]; then
  echo "make_voice_sample: $out has $bytes bytes, expected $length_samples" >&2
  exit 1
fi
echo "make_voice_sample: wrote $out ($bytes bytes)"
