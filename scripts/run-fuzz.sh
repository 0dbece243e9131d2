#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# Usage: scripts/run-fuzz.sh [seconds-per-target]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
dir=build-fuzz
CC=clang CXX=clang++ cmake -S . -B $dir -G Ninja -DLUMORA_BUILD_FUZZ=ON -DLUMORA_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=$(cd tests/fuzz && ls *_fuzz.cpp 2>/dev/null | sed 's/\.cpp$//')
[ -n "$targets" ] || { echo "no fuzz targets"; exit 0; }
cmake --build $dir -j "${FUZZ_JOBS:-$(nproc)}" --target $targets
for t in $targets; do
  corpus=$dir/corpus/$t; mkdir -p "$corpus"
  seeds=tests/fuzz/seeds/$t; [ -d "$seeds" ] || seeds=""
  echo "== $t for ${secs}s"
  ASAN_OPTIONS=detect_leaks=1 $dir/tests/$t -max_total_time="$secs" -rss_limit_mb=2048 "$corpus" $seeds
done
