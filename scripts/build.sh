#!/usr/bin/env bash
# Configures and builds into a folder (default: build). Extra arguments go to cmake.
#   scripts/build.sh build-asan -DSANITIZE=address,undefined
set -euo pipefail
cd "$(dirname "$0")/.."
"$PWD/scripts/install-deps.sh"
dir=${1:-build}
shift || true
cmake -S . -B "$dir" "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
