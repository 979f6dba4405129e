#!/usr/bin/env bash
# Installs the Debian packages needed to build, test and run the program.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libsqlite3-dev
  libglfw3-dev libx11-dev libglew-dev libglu1-mesa-dev libgl1-mesa-dri libglx-mesa0
  libfreetype-dev libharfbuzz-dev libfontconfig-dev fonts-dejavu-core
  fonts-noto-core  # most desktops resolve "sans-serif" to it: the tests must not care
  libfreeimage-dev
  libgtk-3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
