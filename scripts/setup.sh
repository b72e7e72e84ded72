#!/usr/bin/env bash
# Installs what building, running and testing Pointsmith need on Debian 12:
# the compiler and CMake, Xlib with its shared-memory and RENDER extensions
# for the window, the 16-dot Japanese bitmap font and its converter,
# GoogleTest, Google Benchmark, Xvfb with xdotool, xrandr and strace for the
# window tests, the X damage and test extensions and the X11
# bitmap editor for the benchmark, for the DOS build the 32-bit C library
# headers (g++ -m16), DOSBox, and mtools for the floppy images of its tests,
# and clang with its runtime libraries for the libFuzzer targets.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  clang libclang-rt-14-dev
  libx11-dev libx11-xcb-dev libxext-dev libxrender-dev libxdamage-dev libxtst-dev libbenchmark-dev
  xfonts-shinonome pcf2bdf
  libgtest-dev
  xvfb xdotool x11-apps x11-utils x11-xserver-utils imagemagick strace python3
  zlib1g-dev dpkg-dev file gzip groff-base man-db desktop-file-utils lintian
  g++-multilib dosbox mtools
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
