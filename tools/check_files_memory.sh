#!/usr/bin/env bash
# Memory with /c however many check files exist: the peak resident memory of a short
# comparison with check files on, in a program directory whose check directory of the
# matching pattern already holds COUNT files (settled: over a second old when the run
# probes a name there), for each COUNT given. A bounded program shows the same peak for
# every count; one that keeps the directory's names in memory grows with it.
#   tools/check_files_memory.sh [BINARY] [WORKDIR] [COUNT...]   (default 0 5000 20000)
set -euo pipefail
binary="$(realpath "${1:-build/release/sonotrace}")"
work="${2:-build/check_files_memory}"
shift $(( $# > 2 ? 2 : $# ))
counts=("$@")
(( ${#counts[@]} > 0 )) || counts=(0 5000 20000)
rate=6144

rm -rf "$work"
mkdir -p "$work"
work="$(realpath "$work")"
cd "$work"

# One pattern of white noise and a recording of quiet noise that holds it once, at 2 s.
python3 - "$rate" <<'PY'
import array, random, sys, wave
rate = int(sys.argv[1])
def write(name, samples):
    with wave.open(name, "wb") as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
        w.writeframes(samples.tobytes())
rng = random.Random(1)
pattern = array.array("h", (rng.randint(-8000, 8000) for _ in range(3 * rate)))
write("pattern.wav", pattern)
rng = random.Random(2)
recording = array.array("h", (rng.randint(-200, 200) for _ in range(8 * rate)))
recording[2 * rate:5 * rate] = pattern
write("recording.wav", recording)
PY

echo -e "check_files\tpeak_rss_kb\tcoincidences"
for count in "${counts[@]}"; do
  rm -rf lib
  mkdir lib
  "$binary" --dir=lib --import-pattern=1 --from=pattern.wav --remark="memory" > /dev/null
  mkdir -p lib/checks/check001
  # Names the program never takes (its own are MMDDhhmm or MMDDhhXX): F0000001.WAV, ...
  ( cd lib/checks/check001 && seq -f "F%07g.WAV" 1 "$count" | xargs -r touch ) 2> /dev/null || true
  sleep 1.2  # settled: the directory's change time over a second old
  /usr/bin/time -o peak.txt -f "%M" "$binary" --headless --input=recording.wav --dir=lib \
    --clock=2024-03-15T12:00:00 /i /c /p1 < /dev/null > /dev/null 2> stderr.txt
  peak=$(tail -n 1 peak.txt)
  lines=$(tr -d '\r' < lib/listing.lst | grep -c '^          ' || true)
  echo -e "$count\t$peak\t$lines"
done
