#!/usr/bin/env bash
# Set-up, then the application on the built-in demo device (generated on first run into demo-device/):
# in the desktop window where there is a display, else in the terminal front end, which prints the
# screen as text and reads commands from standard input ("help" lists them; the end of input quits).
#   scripts/run.sh [--window | --terminal] [other options of the lumarc program, see --help]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$top/build}
# Only what the application needs is built here; scripts/test.sh builds the tests and benchmarks.
"$top/scripts/setup.sh" --no-build
cmake --build "$build_dir" --parallel "$(nproc)" --target lumarc

say() { echo "run.sh: $*" >&2; }

chosen=""
for a in "$@"; do
  case "$a" in
    --window | --terminal | --script) chosen=yes ;;
  esac
done

front=()
if [ -z "$chosen" ]; then
  if [ -n "${SDL_VIDEODRIVER:-}" ]; then
    say "SDL_VIDEODRIVER=$SDL_VIDEODRIVER; starting the window"
    front=(--window)
  elif [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    # The program opens the window if SDL can use this display, else it falls back to the terminal
    # front end and says so.
    say "display ${DISPLAY:-$WAYLAND_DISPLAY} found; starting the window"
  else
    # An X server may be running without DISPLAY in this shell.
    socket=$(ls /tmp/.X11-unix/X* 2>/dev/null | head -n 1 || true)
    if [ -n "$socket" ]; then
      export DISPLAY=":${socket##*/X}"
      say "X server $DISPLAY found; starting the window"
    else
      say "no display found; starting the terminal front end (type help for the commands)"
      front=(--terminal)
    fi
  fi
fi

# Without --device the program runs on the built-in demo device, generating it when missing.
exec "$build_dir/shell/lumarc" "${front[@]}" "$@"
