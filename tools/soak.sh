#!/usr/bin/env bash
# The soak run: HOURS (default 24) of machine time of generated audio, headless, 12 patterns,
# check files on (/i /c), one match a minute. The input is a 12-minute cycle played over and
# over by sox into a FIFO, so nothing of the day's audio is stored. Checks, at the end: the
# log has one line per coincidence the program reported (--report), every block of the
# input was compared once (--likeness rows), every check file is complete, resident memory
# (its heap part within 64 kB) and the number of open file descriptors stayed flat (sampled
# from /proc while it ran). About ten minutes of wall time for the day.
#   tools/soak.sh [HOURS] [BINARY] [WORKDIR]
set -euo pipefail
hours="${1:-24}"
binary="$(realpath "${2:-build/release/sonotrace}")"
work="${3:-build/soak}"
rate=6144
cycle_minutes=12
cycles=$(( hours * 60 / cycle_minutes ))
(( cycles >= 1 )) || { echo "soak: at least $cycle_minutes minutes" >&2; exit 2; }

rm -rf "$work"
mkdir -p "$work/run"
work="$(realpath "$work")"
cd "$work"

# --- The sounds: 12 patterns of white noise (seeds 1..12) and a 12-minute cycle of quiet
# noise in which pattern k is heard once in minute k, from its 20th second.
python3 - "$rate" "$cycle_minutes" <<'EOF'
import array, random, sys, wave
rate, minutes = int(sys.argv[1]), int(sys.argv[2])
def write(name, samples):
    with wave.open(name, "wb") as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
        w.writeframes(samples.tobytes())
patterns = []
for k in range(12):
    rng = random.Random(k + 1)
    patterns.append(array.array("h", (rng.randint(-8000, 8000) for _ in range(3 * rate))))
    write(f"pattern{k + 1:02d}.wav", patterns[-1])
rng = random.Random(100)
cycle = array.array("h", (rng.randint(-200, 200) for _ in range(minutes * 60 * rate)))
for k in range(12):
    at = (k * 60 + 20) * rate
    cycle[at:at + 3 * rate] = patterns[k]
write("cycle.wav", cycle)
EOF

for k in $(seq 1 12); do
  "$binary" --dir=run --import-pattern="$k" --from="pattern$(printf %02d "$k").wav" \
    --remark="soak pattern $k" > /dev/null
done

cycle_samples=$(( cycle_minutes * 60 * rate ))
input_samples=$(( cycle_samples * cycles ))
mkfifo input.wav
sox -q cycle.wav -t wav - repeat $(( cycles - 1 )) 2> sox.log > input.wav &
feeder=$!

start_wall=$(date +%s)
"$binary" --headless --input=input.wav --dir=run --clock=2024-03-15T00:00:00 \
  --report=report.json --likeness=likeness.csv /i /c < /dev/null > stdout.txt 2> stderr.txt &
pid=$!

# --- Resident memory (all of it, and the heap's part: RssAnon), open descriptors, every 5
# seconds while it runs.
echo -e "seconds\tvmrss_kb\tfds\trssanon_kb" > samples.tsv
while kill -0 "$pid" 2> /dev/null; do
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2> /dev/null || true)
  anon=$(awk '/^RssAnon:/ {print $2}' "/proc/$pid/status" 2> /dev/null || true)
  fds=$(ls "/proc/$pid/fd" 2> /dev/null | wc -l || true)
  [[ -n "$rss" ]] && echo -e "$(( $(date +%s) - start_wall ))\t$rss\t$fds\t$anon" >> samples.tsv
  sleep 5
done
set +e
wait "$pid"
status=$?
wait "$feeder"
set -e
wall=$(( $(date +%s) - start_wall ))

# --- The figures.
coincidence_lines=$(tr -d '\r' < run/listing.lst | grep -c '^          ' || true)
finish_lines=$(tr -d '\r' < run/listing.lst | grep -c '^Finish at ' || true)
last_line=$(tr -d '\r' < run/listing.lst | tail -n 1)
# Every line must parse; only the coincidence records count.
report_lines=$(python3 -c 'import json, sys
print(sum(json.loads(line)["type"] == "coincidence" for line in open(sys.argv[1], encoding="utf-8")))' report.json)
steps=$(( $(wc -l < likeness.csv) - 1 ))
input_blocks=$(( input_samples / 256 ))
check_files=$(find run/checks -type f | wc -l)
complete_check_files=$(find run/checks -type f -size 37164c | wc -l)
expected_coincidences=$(( 12 * cycles ))
rss_start=$(awk 'NR == 3 {print $2}' samples.tsv)
rss_end=$(awk 'END {print $2}' samples.tsv)
rss_max=$(awk 'NR > 1 && $2 > m {m = $2} END {print m}' samples.tsv)
fds_start=$(awk 'NR == 3 {print $3}' samples.tsv)
fds_end=$(awk 'END {print $3}' samples.tsv)
fds_max=$(awk 'NR > 1 && $3 > m {m = $3} END {print m}' samples.tsv)
anon_start=$(awk 'NR == 3 {print $4}' samples.tsv)
anon_end=$(awk 'END {print $4}' samples.tsv)

cat <<EOF | tee summary.txt
soak: $hours h of machine time ($cycles cycles of $cycle_minutes minutes), 12 patterns, /i /c
wall time:              $wall s ($(( hours * 3600 / (wall > 0 ? wall : 1) ))x real time)
exit status:            $status
input blocks:           $input_blocks (${input_samples} samples)
comparison steps:       $steps (every block; the silent block in which the card found the end may count too)
coincidences reported:  $report_lines (expected $expected_coincidences, one a minute)
log coincidence lines:  $coincidence_lines, finish lines: $finish_lines, last line: "$last_line"
check files:            $check_files, of 37,164 bytes: $complete_check_files
VmRSS (kB):             start $rss_start, end $rss_end, max $rss_max (samples in samples.tsv)
RssAnon (kB):           start $anon_start, end $anon_end
open descriptors:       start $fds_start, end $fds_end, max $fds_max
EOF

ok=1
(( status == 0 )) || ok=0
(( steps == input_blocks || steps == input_blocks + 1 )) || ok=0
(( report_lines == expected_coincidences )) || ok=0
(( coincidence_lines == report_lines )) || ok=0
(( check_files == report_lines && complete_check_files == check_files )) || ok=0
(( finish_lines == 1 )) && [[ "$last_line" == "Finish at "* ]] || ok=0
(( fds_end == fds_start )) || ok=0
# The heap may touch a few more pages over a day (fragmentation); a leak would grow with it.
(( anon_end - anon_start <= 64 )) || ok=0
if (( ok )); then echo "soak: passed"; else echo "soak: FAILED"; exit 1; fi
