#!/usr/bin/env bash
# Runs one test binary's filter many times in parallel, each run's output kept, to bring out a fault
# that shows only under load. A failing run's log is kept in the output folder; the others are deleted.
#   scripts/stress.sh BINARY FILTER [PARALLEL=20] [ROUNDS=5] [OUT=/tmp/stress-$USER]
# Each of the PARALLEL runs repeats the filter ROUNDS times and stops at its first failure.
set -uo pipefail
[ $# -ge 2 ] || { sed -n 2,5p "$0"; exit 2; }
binary=$(realpath "$1"); filter=$2; parallel=${3:-20}; rounds=${4:-5}; out=${5:-/tmp/stress-$(id -un)}
build_dir=$(dirname "$binary")
while [ "$build_dir" != / ] && [ ! -f "$build_dir/CMakeCache.txt" ]; do build_dir=$(dirname "$build_dir"); done
export LUMARC_BUILD_DIR=${LUMARC_BUILD_DIR:-$build_dir}
mkdir -p "$out"
name=$(echo "$filter" | tr -c 'A-Za-z0-9\n' _)
pids=()
for i in $(seq 1 "$parallel"); do
  ( "$binary" --gtest_filter="$filter" --gtest_repeat="$rounds" --gtest_break_on_failure >"$out/$name.$i.log" 2>&1
    echo $? >"$out/$name.$i.rc" ) &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done
failed=0
for i in $(seq 1 "$parallel"); do
  rc=$(cat "$out/$name.$i.rc")
  if [ "$rc" != 0 ]; then failed=$((failed + 1)); echo "run $i failed (exit $rc): $out/$name.$i.log"
  else rm -f "$out/$name.$i.log"; fi
  rm -f "$out/$name.$i.rc"
done
echo "$filter: $((parallel * rounds)) runs at most, $parallel at once; $failed failed"
[ "$failed" = 0 ]
