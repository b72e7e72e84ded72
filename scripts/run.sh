#!/usr/bin/env bash
# Sets up, builds and runs pointsmithv in a window (arguments go to the program, e.g. /M).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target pointsmithv pointsmith98
exec build/pointsmithv "$@"
