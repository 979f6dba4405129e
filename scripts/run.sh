#!/usr/bin/env bash
# Builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
"$PWD/scripts/build.sh" build
exec build/bin/rivozevovo "$@"
