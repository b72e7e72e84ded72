#!/usr/bin/env bash
# Sets up, builds and runs every test: the ordinary build (Release, with the
# window tests under Xvfb), the ASan+UBSan build (RelWithDebInfo, window
# tests included), and the libFuzzer targets of a clang build, each for a few
# seconds. Warnings are errors in every build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOINTSMITH_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOINTSMITH_FUZZ=ON \
  -DPOINTSMITH_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"

status=0
echo "== fuzz targets (libFuzzer, ${FUZZ_SECONDS:=5} s each)"
for target in option_scan_fuzz mouse_driver_fuzz; do
  mkdir -p "build-fuzz/corpus/$target"
  if build-fuzz/$target -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 "build-fuzz/corpus/$target" \
       >"build-fuzz/$target.log" 2>&1; then
    echo "$target: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "build-fuzz/$target.log" | grep -o '[0-9]*$') inputs, no failure"
  else
    echo "$target: FAILED (build-fuzz/$target.log)"; tail -30 "build-fuzz/$target.log"; status=1
  fi
done
echo "== sanitizer build (ASan+UBSan)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" || status=1
echo "== ordinary build, window tests included"
ctest --test-dir build --output-on-failure -j"$jobs" || status=1
exit $status
