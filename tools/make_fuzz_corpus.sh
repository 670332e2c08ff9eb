#!/usr/bin/env bash
# Makes the seed corpora of the fuzz targets (fuzz/): a few small, valid or nearly valid
# inputs per target, from which the fuzzer mutates. Everything is synthesised here (sox in
# repeatable mode, python3 with fixed seeds), so the seeds are the same on every machine.
#   tools/make_fuzz_corpus.sh OUTDIR    -> OUTDIR/command_tail, OUTDIR/pattern_file, OUTDIR/audio_file
set -euo pipefail
out="${1:?usage: make_fuzz_corpus.sh OUTDIR}"
rm -rf "$out"
mkdir -p "$out/command_tail" "$out/pattern_file" "$out/audio_file"

# --- The command tail: the 128-byte area of the program segment prefix (length byte,
# characters, carriage return), as DOS leaves it.
python3 - "$out/command_tail" <<'EOF'
import sys
out = sys.argv[1]
tails = [
    b"",
    b" /i /c",
    b" /sL /v22 /o10 /t40 /p1,2,3 /a /g",
    b" /sc/v31/o0/t54/p255/I/C/A/G",
    b" /p1,2,3,4,5,6,7,8,9,10,11,12,13",
    b" /p1234,5",
    b" /p",
    b" /s",
    b" /t55",
    b" /x",
    b" i c",
    b" /v9/o",
]
for i, tail in enumerate(tails):
    area = bytes([len(tail)]) + tail + b"\r"
    area += bytes(128 - len(area))
    open(f"{out}/tail{i:02d}", "wb").write(area)
# A length byte past the area's end, with options to its last byte.
open(f"{out}/tail_long", "wb").write(bytes([255]) + (b" /p1" * 32)[:127])
EOF

# --- Pattern files: 37,164 bytes (header, three seconds of samples, LIST chunk), and a few
# files that are not patterns.
python3 - "$out/pattern_file" <<'EOF'
import random, struct, sys
out = sys.argv[1]
def header():
    return (b"RIFF" + struct.pack("<I", 37156) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, 6144, 12288, 2, 16) +
            b"data" + struct.pack("<I", 36864))
def text(s, size):
    return s + bytes(size - len(s))
def info(date, name_text, last):
    body = (b"INFO" + b"ICOP" + struct.pack("<I", 39) + text(b"Sonotrace sound pattern", 39) + b"\0" +
            b"IART" + struct.pack("<I", 30) + text(b"Sonotrace authors", 30) +
            b"ISRC" + struct.pack("<I", 61) + text(b"Sonotrace v5.5", 61) + b"\0" +
            b"ICRD" + struct.pack("<I", 20) + text(date, 20) +
            b"INAM" + struct.pack("<I", 51) + text(name_text, 51) + bytes([last]))
    chunk = b"LIST" + struct.pack("<I", 248) + body
    assert len(chunk) == 256, len(chunk)
    return chunk
def samples(values):
    return b"".join(struct.pack("<h", v) for v in values)
rng = random.Random(1)
noise = [rng.randint(-8000, 8000) for _ in range(18432)]
date = b"11:30  14 Mar 2024"
files = {
    "noise": header() + samples(noise) + info(date, b"noise", 5),
    "silence": header() + samples([0] * 18432) + info(date, b"Pattern-001", 11),
    "cyrillic": header() + samples(noise[::-1]) + info(date, "Привет".encode("cp866"), 6),
    "remark_full": header() + samples(noise) + info(date, b"x" * 32, 32),
    "remark_too_long": header() + samples(noise) + info(date, b"y" * 32, 255),
    "short": header() + samples(noise[:100]),
    "empty": b"",
}
for name, data in files.items():
    open(f"{out}/{name}", "wb").write(data)
EOF

# --- Audio files: short sounds in the formats and sample layouts a user might hand over.
sox=(sox -R -q)
a="$out/audio_file"
"${sox[@]}" -n -r 6144 -c 1 -b 16 "$a/mono16_6144.wav" synth 0.1 sine 440
"${sox[@]}" -n -r 44100 -c 2 -b 8 "$a/stereo8_44100.wav" synth 0.02 sine 440 sine 660
"${sox[@]}" -n -r 8000 -c 1 -e floating-point -b 32 "$a/float_8000.wav" synth 0.1 pinknoise
"${sox[@]}" -n -r 11025 -c 1 -b 16 "$a/mono.aiff" synth 0.05 square 300
"${sox[@]}" -n -r 8000 -c 1 -e mu-law "$a/mulaw.au" synth 0.1 sine 1000
"${sox[@]}" -n -r 22050 -c 1 -b 16 "$a/mono.flac" synth 0.05 sine 200-2000
"${sox[@]}" -n -r 48000 -c 3 -b 24 "$a/three24_48000.wav" synth 0.01 sine 100 sine 200 sine 300
"${sox[@]}" -n -r 1000 -c 1 -b 16 "$a/slow_1000.wav" synth 0.5 sine 50
