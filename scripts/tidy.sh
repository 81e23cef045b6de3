#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy on the sources of the products, the engine, the platform, the
# front ends and the tools (app/, sample/, DelvoEngine/, platform/, shell/, tools/),
# in parallel, from the compile commands of a configured build folder (BUILD_DIR, default build/; run
# scripts/setup.sh first). A finding fails the run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$top/build}
if [ ! -f "$build_dir/compile_commands.json" ]; then
  echo "tidy.sh: no $build_dir/compile_commands.json: configure the build first (scripts/setup.sh --no-build)" >&2
  exit 2
fi
jobs=${TIDY_JOBS:-$(nproc)}
exec run-clang-tidy -p "$build_dir" -j "$jobs" -quiet "^$top/(app|sample|DelvoEngine|platform|shell|tools)/.*\\.cpp\$"
