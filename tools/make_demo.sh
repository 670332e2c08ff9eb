#!/usr/bin/env bash
# Generates the built-in demo: five distinct three-second sounds and a 40-second recording
# that holds three of them inside noise. Everything is synthesised with sox in repeatable
# mode, so the demo is the same on every machine.
#   tools/make_demo.sh OUTDIR
set -euo pipefail
out="${1:?usage: make_demo.sh OUTDIR}"
mkdir -p "$out/sounds"
s="$out/sounds"
sox=(sox -R -q)
rate=44100

# The five patterns; each fills exactly three seconds.
"${sox[@]}" -n -r $rate -c 1 -b 16 "$s/chirp.wav" synth 3 sine 200-1800 gain -6
"${sox[@]}" -n -r $rate -c 1 -b 16 "$s/buzz.wav" synth 3 triangle 900-250 gain -6
"${sox[@]}" -n -r $rate -c 1 -b 16 "$s/hiss.wav" synth 3 pinknoise gain -12 sinc 700-1400 gain 6
"${sox[@]}" -n -r $rate -c 1 -b 16 "$s/warble.wav" synth 3 sine 700 synth sine amod 6 50 gain -6
"${sox[@]}" -n -r $rate -c 1 -b 16 "$s/rumble.wav" synth 3 brownnoise lowpass 600 gain -3

# The recording: stereo at 44.1 kHz, as a user's recorder would make it, with quiet noise
# throughout and the chirp at 4 s, the hiss at 15 s and the buzz at 27 s.
"${sox[@]}" -n -r $rate -c 1 -b 16 "$s/noise.wav" synth 40 pinknoise gain -30
"${sox[@]}" "$s/chirp.wav" "$s/chirp_at.wav" pad 4 33
"${sox[@]}" "$s/hiss.wav" "$s/hiss_at.wav" pad 15 22
"${sox[@]}" "$s/buzz.wav" "$s/buzz_at.wav" pad 27 10
"${sox[@]}" -m -v 1 "$s/noise.wav" -v 1 "$s/chirp_at.wav" -v 1 "$s/hiss_at.wav" \
  -v 1 "$s/buzz_at.wav" -c 2 "$out/recording.wav" remix 1 1
rm -f "$s"/*_at.wav "$s/noise.wav"
