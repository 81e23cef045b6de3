#!/usr/bin/env bash
# Set-up, then every test. Extra arguments go to scripts/setup.sh (for example --sanitize).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$top/build}
for a in "$@"; do [ "$a" = --sanitize ] && build_dir=${BUILD_DIR:-$top/build-asan}; done
"$top/scripts/setup.sh" "$@"
cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
