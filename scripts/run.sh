#!/usr/bin/env bash
# Builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
"$PWD/scripts/build.sh" build
if [ -x build/bin/rivozevovo ]; then
  exec build/bin/rivozevovo "$@"
fi
echo "The application screens are not built yet; starting the platform demo instead."
exec build/bin/kit_demo "$@"
