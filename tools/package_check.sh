#!/usr/bin/env bash
# The Debian package in a clean root: made by CPack from a build, installed with apt, then
# used with the checkout and its build hidden (a private mount namespace lays an empty
# folder over the checkout): --help, --version, the manual page, the completion,
# systemd-analyze verify of the installed unit, a headless scan of the demo that must find
# its three sounds. Removing the package (purge) must leave none of its files behind, only
# the user's data. Needs root (apt, mount namespaces); exits 77 (skipped) without it.
#   tools/package_check.sh [BUILD_DIR]   (default build/release, built)
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$(pwd)
build=$(realpath "${1:-build/release}")
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null; then
  echo "package_check: needs root and unshare; skipped"
  exit 77
fi
if dpkg-query -W -f='${Status}' sonotrace 2>/dev/null | grep -q 'install ok installed'; then
  echo "package_check: a sonotrace package is installed already; not touching it"
  exit 1
fi

work=$(mktemp -d /tmp/sonotrace-package.XXXXXX)
trap 'apt-get remove --purge -y -qq sonotrace >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/sonotrace_*.deb)
echo "package_check: $(basename "$deb"), $(dpkg-deb -f "$deb" Depends)"

# The user's data, made before the install: the demo library, outside any build tree.
tools/make_demo.sh "$work/demo" >/dev/null
names=(chirp buzz hiss warble rumble)
for i in "${!names[@]}"; do
  "$build/sonotrace" --dir="$work/demo" --import-pattern=$((i + 1)) \
    --from="$work/demo/sounds/${names[$i]}.wav" --remark="${names[$i]}" >/dev/null
done

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
dpkg -L sonotrace | sort >"$work/files"

# Everything from here runs as an installed program would, with no checkout to lean on.
unshare --mount --propagation private bash -euo pipefail -s "$checkout" "$work" <<'CHECKS'
checkout=$1 work=$2
mount -t tmpfs none "$checkout"
cd "$work"
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
[ "$(command -v sonotrace)" = /usr/bin/sonotrace ]
sonotrace --help | grep -q -- '--input=FILE'
sonotrace --version | grep -Eq '^sonotrace [0-9.]+ \(commit [0-9a-f]+(-modified)?\)$'
man -P cat sonotrace 2>/dev/null | grep -q 'HOST OPTIONS'
man -w sonotrace-scan >/dev/null
sonotrace-scan --help | grep -q 'sonotrace-scan'
bash -c 'source /usr/share/bash-completion/completions/sonotrace
         COMP_WORDS=(sonotrace --head); COMP_CWORD=1; _sonotrace; [ "${COMPREPLY[*]}" = --headless ]'
systemd-analyze verify --man=no /usr/lib/systemd/system/sonotrace@.service
cp -r demo scan && sonotrace --dir=scan --headless --input=demo/recording.wav \
  --report=scan/report.jsonl /i >/dev/null
found=$(grep -c '"type":"coincidence"' scan/report.jsonl || true)
for pattern in 1 2 3; do
  grep -q "\"pattern\":$pattern," scan/report.jsonl || { echo "pattern $pattern not found"; exit 1; }
done
echo "package_check: installed program found $found coincidences of the demo's three sounds"
CHECKS

apt-get remove --purge -y -qq sonotrace >/dev/null
left=()
while read -r path; do
  # A file of the package must be gone; a folder only when nothing else keeps it (another
  # package owns it, or something else lives in it).
  if [ -L "$path" ] || [ -f "$path" ]; then
    left+=("$path")
  elif [ -d "$path" ] && [ -z "$(ls -A "$path")" ] && ! dpkg -S "$path" >/dev/null 2>&1; then
    left+=("$path/")
  fi
done <"$work/files"
if ((${#left[@]})); then
  printf 'package_check: left after purge: %s\n' "${left[@]}"
  exit 1
fi
[ -f "$work/demo/patterns/patt001.wav" ] || { echo "package_check: the user's data went"; exit 1; }
echo "package_check: removed without a trace; the user's data is still there"
