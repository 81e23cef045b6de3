#!/usr/bin/env bash
# Set-up, then every test. Extra arguments go to scripts/setup.sh (for example --sanitize).
# With --tsan, only the tests labelled "threads" run, under ThreadSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$top/build}
tsan=0
for a in "$@"; do
  [ "$a" = --sanitize ] && build_dir=${BUILD_DIR:-$top/build-asan}
  [ "$a" = --tsan ] && { tsan=1; build_dir=${BUILD_DIR:-$top/build-tsan}; }
done
"$top/scripts/setup.sh" "$@"
cd "$build_dir"
if [ "$tsan" = 1 ]; then
  # The first report fails its test. The suppressions cover only outside libraries built without
  # ThreadSanitizer; a race is never retried away, as it may not show on a second run.
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$top/tests/tsan-suppressions.txt}
  exec ctest --output-on-failure --parallel "$(nproc)" --timeout 300 --label-regex '^threads$'
fi
# Every test counts on its first run: a retry would let a race or an order dependence pass unseen.
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
