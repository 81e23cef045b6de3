#!/usr/bin/env bash
# The file search over one folder of a container holding a quarter of a million small files and then a
# million (FileSearchManyFilesTest at four times the size CI runs): the search ends, records exactly the
# rightful files, and its peak heap and peak resident memory at a million names stay within SQLite's
# page cache and a small allowance of those at a quarter million. Prints both figures and the times.
# The files go to /dev/shm (about 1.3 million inodes and 1 GB of memory for a minute) and are deleted
# afterwards. Needs the normal build (scripts/setup.sh, cmake --build build).
#   scripts/search-million-names.sh [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(realpath "${1:-$top/build}")
LUMARC_BUILD_DIR=$build_dir LUMARC_MANY_NAMES=250000 \
  "$build_dir/tests/engine/engine_tests" --gtest_filter='FileSearchManyFilesTest.*'
