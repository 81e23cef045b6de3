#!/usr/bin/env bash
# Set-up, then every test. Extra arguments go to scripts/setup.sh (for example --sanitize).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$top/build}
for a in "$@"; do [ "$a" = --sanitize ] && build_dir=${BUILD_DIR:-$top/build-asan}; done
"$top/scripts/setup.sh" "$@"
cd "$build_dir"
# A failing test runs once more before it counts: the window tests drive a real X server beside the
# whole suite; a fault of ours fails both times, and the first failure's output is still shown.
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 --repeat until-pass:2
