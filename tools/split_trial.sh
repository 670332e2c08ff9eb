#!/usr/bin/env bash
# The --split proof on a long recording: the demo's sounds around every cut of an
# HOURS-hour recording (tools/make_split_recording.sh, generated here, removed after),
# scanned as one run and with --split=MINUTES on all cores; the merged coincidences and
# events must be the one run's, byte for byte, and the closing records alike. Prints both
# wall times and their ratio.
#   tools/split_trial.sh [HOURS=6] [MINUTES=10] [PROGRAM=build/release/sonotrace]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
hours="${1:-6}"
minutes="${2:-10}"
program="$(realpath "${3:-$here/../build/release/sonotrace}")"
work=$(mktemp -d "${TMPDIR:-/tmp}/sonotrace-split-trial-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$here/make_demo.sh" "$work/library" >/dev/null
number=1
for sound in chirp buzz hiss warble rumble; do
  "$program" --dir="$work/library" --import-pattern=$number --from="$work/library/sounds/$sound.wav" \
    --remark=$sound >/dev/null
  number=$((number + 1))
done
stretch=$((minutes * 60))
"$here/make_split_recording.sh" "$work/library/sounds" "$stretch" $((hours * 60 / minutes)) \
  "$work/long.wav"
echo "recording: $(soxi -d "$work/long.wav"), cuts every $minutes minutes; $(nproc) CPUs: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)"
scan=("$here/sonotrace-scan" --program="$program" --library="$work/library")
started=$(date +%s.%N)
"${scan[@]}" --out="$work/whole" --jobs=1 "$work/long.wav"
whole=$(echo "$(date +%s.%N) - $started" | bc)
started=$(date +%s.%N)
"${scan[@]}" --out="$work/split" --split="$minutes" "$work/long.wav"
split=$(echo "$(date +%s.%N) - $started" | bc)
python3 - "$work/whole" "$work/split" <<'PY'
import json, sys
def lines(out):
    found = {}
    for name in ("report.jsonl", "events.jsonl"):
        for line in open("%s/%s" % (out, name), encoding="utf-8"):
            record = json.loads(line)
            if record["type"] == "end":
                for field in ("host", "attempts", "run"):
                    record.pop(field)
                line = json.dumps(record)
            found.setdefault(record["type"], []).append(line)
    return found
whole, split = lines(sys.argv[1]), lines(sys.argv[2])
print("one run: %d coincidences, %d events" % (len(whole["coincidence"]), len(whole["event"])))
if whole != split:
    for kind in whole:
        if whole[kind] != split.get(kind):
            print("DIFFERENT %s: %d against %d" % (kind, len(whole[kind]), len(split.get(kind, []))))
    sys.exit(1)
print("--split gives the same coincidences, events and closing record")
PY
printf 'wall time: one run %.1f s, --split %.1f s: %.1fx\n' "$whole" "$split" "$(echo "$whole / $split" | bc -l)"
