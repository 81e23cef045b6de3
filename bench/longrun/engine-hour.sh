#!/bin/sh
# The engine's long run for an hour: the sample product on a generated device of 200 apps and 100,000
# files (about 420 MB in the temporary folder, removed afterwards), its samples in a CSV file beside the
# printed table, and the verdict as the exit status.
#   bench/longrun/engine-hour.sh [BUILD_DIR] [further bench-longrun-engine options]
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
exec "$build/bench/longrun/bench-longrun-engine" --duration 3600 --apps 200 --app-files 100000 \
    --csv "${TMPDIR:-/tmp}/bench-longrun-engine.csv" "$@"
