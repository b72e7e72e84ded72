#!/usr/bin/env bash
# Sets up, builds and runs every test: the ordinary build (with the window
# tests under Xvfb) and the ASan+UBSan build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOINTSMITH_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"

status=0
echo "== sanitizer build (ASan+UBSan)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" || status=1
echo "== ordinary build, window tests included"
ctest --test-dir build --output-on-failure -j"$jobs" || status=1
exit $status
