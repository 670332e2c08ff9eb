#!/usr/bin/env bash
# Broken-pipe trials: TRIALS runs (default 20) whose output pipe closes early, at a different
# moment each time: the --likeness rows on standard output into `head -c N` (N from a fixed
# seed), and, every fourth trial, an auto-exit run (/a) whose standard output is closed before
# it writes. Each must end by itself (never exit 141, SIGPIPE), with the --report end record
# and the log's Finish line (an auto-exit's log ends with its coincidence line, as always);
# an auto-exit keeps the pattern's number as its exit code.
#   tools/sigpipe_trials.sh [TRIALS] [BINARY] [WORKDIR]
set -euo pipefail
trials="${1:-20}"
binary="$(realpath "${2:-build/release/sonotrace}")"
work="${3:-build/sigpipe_trials}"
rate=6144
rm -rf "$work"
mkdir -p "$work"
work="$(realpath "$work")"
cd "$work"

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
recording = array.array("h", (rng.randint(-200, 200) for _ in range(60 * rate)))
for at in (5, 30, 50):
    recording[at * rate:(at + 3) * rate] = pattern
write("recording.wav", recording)
PY
mkdir lib
"$binary" --dir=lib --import-pattern=1 --from=pattern.wav --remark=pipe > /dev/null

RANDOM=7
passed=0
for trial in $(seq 1 "$trials"); do
  rm -f lib/listing.lst report.json
  if (( trial % 4 == 0 )); then
    what="/a, standard output closed"
    set +e
    "$binary" --headless --input=recording.wav --dir=lib --report=report.json /i /c /a \
      < /dev/null 2> stderr.txt | true
    status=${PIPESTATUS[0]}
    set -e
    want_status=1
    want_ending=auto-exit
  else
    bytes=$(( RANDOM % 4000 ))
    what="likeness rows into head -c $bytes"
    set +e
    "$binary" --headless --input=recording.wav --dir=lib --report=report.json \
      --likeness=/dev/stdout /i /c < /dev/null 2> stderr.txt | head -c "$bytes" > /dev/null
    status=${PIPESTATUS[0]}
    set -e
    want_status=0
    want_ending=file-error
  fi
  ending=$(python3 -c 'import json, sys
records = [json.loads(line) for line in open(sys.argv[1])]
print(records[-1].get("ending") if records and records[-1].get("type") == "end" else "none")' \
    report.json 2> /dev/null || echo none)
  last=$( (tr -d '\r' < lib/listing.lst | tail -n 1) 2> /dev/null || true)
  verdict=ok
  (( status == want_status )) || verdict="FAILED (exit $status)"
  [[ "$ending" == "$want_ending" || ( "$want_ending" == file-error && "$ending" == exit ) ]] ||
    verdict="FAILED (end record: $ending)"
  # An auto-exit leaves the log at its coincidence line (the program writes no Finish line
  # then); every other ending closes it with the Finish line.
  want_last="Finish at "
  (( want_status == 1 )) && want_last="          "
  [[ "$last" == "$want_last"* ]] || verdict="FAILED (last log line: $last)"
  [[ "$verdict" == ok ]] && passed=$(( passed + 1 ))
  echo "trial $trial: $what: exit $status, end record \"$ending\", log ends \"${last:0:10}\": $verdict"
done
echo "sigpipe_trials: $passed of $trials passed"
(( passed == trials ))
