#!/usr/bin/env bash
# Installs what building, running and testing Pointsmith need on Debian 12:
# the compiler and CMake, Xlib with its shared-memory and RENDER extensions
# for the window, the 16-dot Japanese bitmap font and its converter,
# GoogleTest, Google Benchmark, Xvfb with xdotool, xrandr and strace for the
# window tests, the X damage and test extensions and the X11
# bitmap editor for the benchmark, for the DOS build the 32-bit C library
# headers (g++ -m16), DOSBox, and mtools for the floppy images of its tests,
# clang with its runtime libraries for the libFuzzer targets, and npm, which
# puts the PC-98 tests' emulator (DOSBox-X built for WebAssembly), the Node
# 24 that runs it and a PNG writer into tests/pc98/node_modules, at the
# versions of tests/pc98/package-lock.json.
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
# An npm that came with another Node install serves as well.
command -v npm >/dev/null || missing+=(npm)

if [ ${#missing[@]} -ne 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "setup: missing ${missing[*]}; as root, run scripts/setup.sh or: apt-get install ${missing[*]}" >&2
      exit 1
    fi
    sudo="sudo"
  fi
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

harness="$(dirname "$0")/../tests/pc98"
if ! cmp -s "$harness/package-lock.json" "$harness/node_modules/installed-lock.json"; then
  echo "setup: installing the PC-98 test harness (npm ci in tests/pc98)"
  (cd "$harness" && npm ci --no-audit --no-fund --loglevel=error >/dev/null &&
     cp package-lock.json node_modules/installed-lock.json)
fi
