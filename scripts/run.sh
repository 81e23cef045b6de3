#!/usr/bin/env bash
# Set-up, then the application on the built-in demo device (generated on first run).
#   scripts/run.sh [options passed to the program]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$top/build}
"$top/scripts/setup.sh"
exec "$build_dir/tools/devicegen/lumarc-devicegen" --summary "$top/demo-device" "$@"
