#!/usr/bin/env bash
# Builds and runs every test. Tests that draw need an X server: without a display
# they run inside Xvfb with Mesa's software renderer.
#   scripts/test.sh [build-dir [cmake args...]]
# CTEST_ARGS, when set, replaces the default selection (e.g. CTEST_ARGS="-R ^store\.").
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
"$PWD/scripts/build.sh" "$@"

ctest_in_x() {
  if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir "$dir" --output-on-failure --timeout 300 "$@"
  else
    ctest --test-dir "$dir" --output-on-failure --timeout 300 "$@"
  fi
}

if [ -n "${CTEST_ARGS:-}" ]; then
  # shellcheck disable=SC2086
  ctest_in_x -j "$(nproc)" $CTEST_ARGS
  exit
fi
# The real GTK dialogs (the suites named Gtk) are driven through the X server's one
# pointer and keyboard focus: they run one at a time, after the rest, and a run that lost
# a synthetic key is tried again.
ctest_in_x -j "$(nproc)" -E 'Gtk'
ctest_in_x -j 1 -R 'Gtk' --repeat until-pass:3
