#!/usr/bin/env bash
# Installs the Debian packages the project needs (when missing), then configures and builds.
#   scripts/setup.sh [--sanitize | --tsan] [--build-dir DIR] [--no-build]
# --tsan builds only the test programs of the threaded areas, with ThreadSanitizer, into build-tsan.
# BUILD_DIR and CMAKE_BUILD_TYPE from the environment are honoured.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$top/build}
sanitize=OFF
tsan=OFF
do_build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) sanitize=ON; build_dir=${BUILD_DIR:-$top/build-asan} ;;
    --tsan) tsan=ON; build_dir=${BUILD_DIR:-$top/build-tsan} ;;
    --build-dir) build_dir=$2; shift ;;
    --no-build) do_build=0 ;;
    *) echo "setup.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
if [ "$sanitize" = ON ] && [ "$tsan" = ON ]; then
  echo "setup.sh: --sanitize and --tsan do not go together (ThreadSanitizer excludes AddressSanitizer)" >&2
  exit 2
fi

mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$top/deps/debian-packages.txt" | grep -v '^$')
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "setup: these Debian packages are missing; install them with:" >&2
    echo "  sudo apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
fi

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
build_type=${CMAKE_BUILD_TYPE:-RelWithDebInfo}
[ "$sanitize" = ON ] && build_type=Debug
cmake -S "$top" -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE="$build_type" \
  -DLUMARC_SANITIZE="$sanitize" \
  -DLUMARC_TSAN="$tsan" \
  -DLUMARC_WERROR="$werror" >/dev/null
if [ "$do_build" = 1 ]; then
  targets=()
  [ "$tsan" = ON ] && targets=(--target threaded_tests)
  cmake --build "$build_dir" --parallel "$(nproc)" "${targets[@]}"
fi
