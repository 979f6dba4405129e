#!/usr/bin/env bash
# Builds and runs every test. Tests that draw need an X server: without a display
# they run inside Xvfb with Mesa's software renderer.
#   scripts/test.sh [build-dir [cmake args...]]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
"$PWD/scripts/build.sh" "$@"
run=(ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 300 ${CTEST_ARGS:-})
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}"
else
  "${run[@]}"
fi
