#!/usr/bin/env bash
# Instructions per comparison block of a whole headless run, counted by callgrind (so the
# figure does not depend on the machine's load): a two-minute run less a one-minute run of
# the same 12 patterns over quiet noise, divided by the 1,440 blocks between them, with the
# functions that make up the difference. Build with -DSONOTRACE_NULL_KERNEL=ON and leave
# SONOTRACE_KERNEL=none (the default here) to see what everything around the kernel costs.
#   tools/instructions_per_block.sh BUILD_DIR [TOP]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:?usage: tools/instructions_per_block.sh BUILD_DIR [TOP]}"
top="${2:-30}"
bin="$build/sonotrace"
export SONOTRACE_KERNEL="${SONOTRACE_KERNEL:-none}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

sox=(sox -R -q)
for seconds in 60 120; do
  dir="$work/d$seconds"
  tools/make_bench_library.sh "$bin" "$dir"
  "${sox[@]}" -n -r 6144 -c 1 -b 16 "$dir/input.wav" synth "$seconds" pinknoise gain -20
done
for seconds in 60 120; do
  dir="$work/d$seconds"
  valgrind --tool=callgrind --callgrind-out-file="$work/cg$seconds.out" "$bin" --dir="$dir" \
    --input="$dir/input.wav" --headless --clock=2026-01-01T00:00:00 /i </dev/null \
    >/dev/null 2>"$work/cg$seconds.err" &
done
wait
python3 - "$work/cg60.out" "$work/cg120.out" "$top" <<'PY'
import re, subprocess, sys

def self_costs(path):
    out = subprocess.run(["callgrind_annotate", "--threshold=100", path],
                         capture_output=True, text=True, check=True).stdout
    costs = {}
    for line in out.splitlines():
        m = re.match(r"\s*([\d,]+) \([\s\d.]+%\)\s+(.*)", line)
        if not m or "PROGRAM TOTALS" in m.group(2):
            continue
        name = re.sub(r" \[.*\]$", "", m.group(2))
        name = re.sub(r"^[^:]*:", "", name, count=1) if ":" in name.split("(")[0] else name
        name = re.sub(r"\(.*", "", name)
        costs[name] = costs.get(name, 0) + int(m.group(1).replace(",", ""))
    return costs

short, long_, top = self_costs(sys.argv[1]), self_costs(sys.argv[2]), int(sys.argv[3])
blocks = 60 * 24
diff = {k: (long_.get(k, 0) - short.get(k, 0)) / blocks for k in set(short) | set(long_)}
print(f"instructions per block: {sum(diff.values()):,.0f}")
for name, cost in sorted(diff.items(), key=lambda kv: -kv[1])[:top]:
    print(f"{cost:10,.0f}  {name[:120]}")
PY
