#!/usr/bin/env bash
# Fuzzes the project's fuzz programs with libFuzzer; see usage() or run with --help.
set -uo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
FUZZ_DIR=$REPO/tests/fuzz

usage() {
    cat <<EOF
usage: tests/fuzz/run.sh [options] [TARGET...]

Builds the fuzz programs with clang (LUMARC_FUZZ=ON: libFuzzer, ASan, UBSan) and fuzzes each TARGET
(default: every lumarc_fuzz_target in tests/fuzz/CMakeLists.txt) for a while. Each target works on
a scratch copy of its committed corpus (tests/fuzz/corpus/TARGET) in a work folder outside the
repository, so the repository is never touched unless you ask for --merge. Crashes, leaks, time-outs
and out-of-memory inputs are saved in a findings folder, named at the end with a line per target.

options:
  -s, --seconds N   fuzz each target for N seconds (default 60); a target that crashes is started
                    again until its time is used up, so one finding does not end its run
  -j, --jobs N      fuzz N targets at once (default: the number of processors, $(nproc))
  -b, --build DIR   the fuzz build folder (default: $REPO/build-fuzz); configured with clang
                    when it does not exist yet (CC and CXX override the compilers)
  -w, --work DIR    the work folder (default: \${TMPDIR:-/tmp}/lumarc-fuzz). It is kept between
                    runs, so the inputs found earlier are fuzzed further
      --merge       afterwards merge into tests/fuzz/corpus/TARGET what adds coverage (libFuzzer
                    -merge=1). Files with names of their own (seeds, inputs of past findings) always
                    stay; the files libFuzzer names by their SHA-1 are replaced by the smallest set
                    that adds code edges to them. A corpus past 300 files or 2 MB is reported
      --merge-only  merge what earlier runs found, fuzz nothing
      --no-build    use the programs as they are in the build folder
      --list        print the target names and stop
  -h, --help        this text
Arguments after "--" go to every libFuzzer run (for example: -- -max_len=2048). A file
tests/fuzz/TARGET.dict is passed as the target's dictionary.

examples:
  tests/fuzz/run.sh                              # every target for a minute
  tests/fuzz/run.sh --seconds 720 --jobs 6       # twelve minutes each, six at once
  tests/fuzz/run.sh -s 30 property_list url      # two targets
  tests/fuzz/run.sh --merge-only                 # keep what the last runs found, then commit

A finding is replayed with its program, in either build:
  build-fuzz/tests/fuzz/fuzz_TARGET FILE         (libFuzzer build, with the sanitizers' report)
  BUILD/tests/fuzz/fuzz_TARGET FILE              (any other build: runs the file once)
and the replay of every corpus is the CTest case fuzz.TARGET (ctest -R '^fuzz\\.').
EOF
}

die() {
    echo "run.sh: $*" >&2
    exit 2
}

SECONDS_EACH=60
JOBS=$(nproc)
BUILD=$REPO/build-fuzz
WORK=${TMPDIR:-/tmp}/lumarc-fuzz
MERGE=0
FUZZ=1
BUILD_FIRST=1
LIST=0
TARGETS=()
EXTRA=()
while (($#)); do
    case $1 in
    -s | --seconds) SECONDS_EACH=${2:?--seconds needs a number}; shift ;;
    -j | --jobs) JOBS=${2:?--jobs needs a number}; shift ;;
    -b | --build) BUILD=${2:?--build needs a folder}; shift ;;
    -w | --work) WORK=${2:?--work needs a folder}; shift ;;
    --merge) MERGE=1 ;;
    --merge-only) MERGE=1; FUZZ=0 ;;
    --no-build) BUILD_FIRST=0 ;;
    --list) LIST=1 ;;
    -h | --help) usage; exit 0 ;;
    --) shift; EXTRA=("$@"); break ;;
    -*) usage >&2; die "unknown option $1" ;;
    *) TARGETS+=("$1") ;;
    esac
    shift
done
[[ $SECONDS_EACH =~ ^[0-9]+$ && $SECONDS_EACH -gt 0 ]] || die "--seconds wants a positive whole number"
[[ $JOBS =~ ^[0-9]+$ && $JOBS -gt 0 ]] || die "--jobs wants a positive whole number"

mapfile -t ALL < <(sed -n 's/^[[:space:]]*lumarc_fuzz_target(\([A-Za-z0-9_]*\).*/\1/p' "$FUZZ_DIR/CMakeLists.txt")
if ((LIST)); then
    printf '%s\n' "${ALL[@]}"
    exit 0
fi
((${#TARGETS[@]})) || TARGETS=("${ALL[@]}")
for t in "${TARGETS[@]}"; do
    printf '%s\n' "${ALL[@]}" | grep -qx "$t" || die "no fuzz target '$t' (known: ${ALL[*]})"
done

mkdir -p "$WORK" || die "cannot make the work folder $WORK"
WORK=$(cd "$WORK" && pwd)
BUILD=$(mkdir -p "$BUILD" && cd "$BUILD" && pwd)
case $WORK/ in "$REPO"/*) die "the work folder must lie outside the repository ($WORK)" ;; esac
FINDINGS=$WORK/findings

# ---- build
if ((BUILD_FIRST)); then
    if [[ ! -f $BUILD/build.ninja ]]; then
        echo "== configuring $BUILD (clang, LUMARC_FUZZ=ON)"
        CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$REPO" -B "$BUILD" -G Ninja -DLUMARC_FUZZ=ON \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$WORK/configure.log" 2>&1 ||
            { tail -20 "$WORK/configure.log"; die "configuring failed (log: $WORK/configure.log)"; }
    fi
    grep -q '^LUMARC_FUZZ:BOOL=ON' "$BUILD/CMakeCache.txt" 2>/dev/null ||
        die "$BUILD is not a fuzz build (configure it with -DLUMARC_FUZZ=ON, or name another with --build)"
    echo "== building ${TARGETS[*]/#/fuzz_}"
    ninja -C "$BUILD" "${TARGETS[@]/#/fuzz_}" >"$WORK/build.log" 2>&1 ||
        { grep -E 'error|FAILED' "$WORK/build.log" | head -20; die "the build failed (log: $WORK/build.log)"; }
fi
for t in "${TARGETS[@]}"; do
    [[ -x $BUILD/tests/fuzz/fuzz_$t ]] || die "$BUILD/tests/fuzz/fuzz_$t is missing (build it, or drop --no-build)"
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
COMMON=(-rss_limit_mb=2048 -timeout=25 -close_fd_mask=3)

# The largest execution count a libFuzzer log shows ("#1234 ..." status lines, final stats).
executions() {
    { grep -ao '^#[0-9]*' "$@" | tr -d '#' | sed 's/.*://'
      grep -ao 'number_of_executed_units: [0-9]*' "$@" | sed 's/.*: //'; } 2>/dev/null | sort -n | tail -1
}

# ---- fuzzing one target: restarted after each finding until its time is used up
fuzz_one() {
    local t=$1 dir=$WORK/$1 prog=$BUILD/tests/fuzz/fuzz_$1
    local dict=() runs=0 found=0 n=0 start=$SECONDS left
    mkdir -p "$dir/corpus" "$FINDINGS/$t"
    rm -f "$dir"/run-*.log
    cp -n "$FUZZ_DIR/corpus/$t"/* "$dir/corpus/" 2>/dev/null
    [[ -f $FUZZ_DIR/$t.dict ]] && dict=(-dict="$FUZZ_DIR/$t.dict")
    local before
    before=$(find "$FINDINGS/$t" -type f | wc -l)
    while left=$((SECONDS_EACH - (SECONDS - start))); ((left > 0 && n < 100)); do
        n=$((n + 1))
        "$prog" "${COMMON[@]}" "${dict[@]}" -max_total_time="$left" -print_final_stats=1 \
            -artifact_prefix="$FINDINGS/$t/" "${EXTRA[@]}" "$dir/corpus" >"$dir/run-$n.log" 2>&1 && break
        # Not a finding when libFuzzer itself refused to start (a bad option, say).
        local artifact
        artifact=$(grep -ao 'Test unit written to .*' "$dir/run-$n.log" | tail -1 | sed 's/^Test unit written to //')
        if [[ -z $artifact ]]; then
            echo "$t: libFuzzer stopped without a finding, see $dir/run-$n.log" >&2
            break
        fi
        # A corpus input that fails would fail again at once: it leaves the scratch corpus (the
        # finding keeps it). libFuzzer names the finding after the input's SHA-1.
        local sha=${artifact##*-}
        [[ $sha =~ ^[0-9a-f]{40}$ ]] &&
            find "$dir/corpus" -type f -exec sha1sum {} + | awk -v s="$sha" '$1 == s { print $2 }' | xargs -r rm -f
    done
    for ((k = 1; k <= n; k++)); do runs=$((runs + $(executions "$dir/run-$k.log" || echo 0))); done
    found=$(($(find "$FINDINGS/$t" -type f | wc -l) - before))
    local cov ft
    cov=$(grep -ao 'cov: [0-9]*' "$dir"/run-*.log | sed 's/.*: //' | sort -n | tail -1)
    ft=$(grep -ao 'ft: [0-9]*' "$dir"/run-*.log | sed 's/.*: //' | sort -n | tail -1)
    printf '%-18s %6ss %12s %8s %8s %8s %8s\n' "$t" "$((SECONDS - start))" "${runs:-0}" "${cov:-?}" "${ft:-?}" \
        "$(find "$dir/corpus" -type f | wc -l)" "$found" >"$dir/summary"
}

# ---- merging a target's new inputs into its committed corpus
merge_one() {
    local t=$1 dir=$WORK/$1 prog=$BUILD/tests/fuzz/fuzz_$1 committed=$FUZZ_DIR/corpus/$1
    [[ -d $dir/corpus ]] || { echo "$t: nothing to merge (no work folder yet)"; return; }
    local fresh=$dir/merged pool=$dir/pool
    rm -rf "$fresh" "$pool"
    mkdir -p "$fresh" "$pool" "$committed"
    # Named files stay as they are; SHA-1-named ones compete with the new inputs.
    find "$committed" -maxdepth 1 -regextype posix-extended -type f ! -regex '.*/[0-9a-f]{40}' -exec cp {} "$fresh/" \;
    find "$committed" "$dir/corpus" -maxdepth 1 -regextype posix-extended -type f -regex '.*/[0-9a-f]{40}' -exec cp -n {} "$pool/" \;
    find "$dir/corpus" -maxdepth 1 -regextype posix-extended -type f ! -regex '.*/[0-9a-f]{40}' -exec cp -n {} "$pool/" \;
    # Counted by edges alone (no hit-count buckets), which keeps the corpus to a few hundred files.
    if ! "$prog" "${COMMON[@]}" -merge=1 -use_counters=0 "${EXTRA[@]}" "$fresh" "$pool" >"$dir/merge.log" 2>&1; then
        echo "$t: the merge failed, corpus left as it was (log: $dir/merge.log)" >&2
        return
    fi
    find "$committed" -maxdepth 1 -regextype posix-extended -type f -regex '.*/[0-9a-f]{40}' -delete
    find "$fresh" -maxdepth 1 -regextype posix-extended -type f -regex '.*/[0-9a-f]{40}' -exec cp {} "$committed/" \;
    local files kb
    files=$(find "$committed" -type f | wc -l)
    kb=$(find "$committed" -type f -printf '%s\n' | awk '{ s += $1 } END { print int(s / 1024) }')
    echo "$t: corpus $files files, ${kb} KB"
    if ((files > 300 || kb > 2048)); then
        echo "$t: the corpus is past 300 files or 2 MB; rerun the merge with -- -max_len=N to keep it small" >&2
    fi
}

if ((FUZZ)); then
    echo "== fuzzing ${#TARGETS[@]} target(s) for ${SECONDS_EACH}s each, $JOBS at once; work folder $WORK"
    for t in "${TARGETS[@]}"; do
        while (($(jobs -rp | wc -l) >= JOBS)); do wait -n; done
        fuzz_one "$t" &
    done
    wait
    echo
    printf '%-18s %7s %12s %8s %8s %8s %8s\n' target time runs cov features corpus findings
    for t in "${TARGETS[@]}"; do cat "$WORK/$t/summary" 2>/dev/null || echo "$t: no summary"; done
fi
if ((MERGE)); then
    echo "== merging into $FUZZ_DIR/corpus"
    for t in "${TARGETS[@]}"; do merge_one "$t"; done
fi

total=$(find "$FINDINGS" -type f 2>/dev/null | wc -l)
echo
if ((total)); then
    echo "findings ($total files, older runs included) in $FINDINGS:"
    find "$FINDINGS" -type f -printf '  %P\n' | sort
    exit 1
fi
echo "no findings; findings folder: $FINDINGS"
