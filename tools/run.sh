#!/usr/bin/env bash
# Builds sonotrace (release) and runs it: in a window on the default audio input where a
# display and an input device exist, otherwise headless on the built-in demo.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target sonotrace
exec build/release/sonotrace "$@"
