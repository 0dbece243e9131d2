#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) and
# runs each for a bounded time, one after another, on its corpus in build-fuzz/corpus/<target>
# and its seeds in tests/fuzz/seeds/<target>. Crashes, leaks, timeouts and inputs beyond the
# memory limit are written to build-fuzz/artifacts/<target>/; the script goes on with the
# other targets and fails at the end if any target failed.
# Usage: scripts/run-fuzz.sh [seconds-per-target] [target...]   (default 60, every target)
# Environment: FUZZ_JOBS (build jobs, default 4), FUZZ_TIMEOUT (seconds one input may take,
# default 30), FUZZ_RSS_MB (memory limit, default 2048).
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
shift || true
dir=build-fuzz
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B $dir -G Ninja -DLUMORA_BUILD_FUZZ=ON -DLUMORA_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
if [ $# -gt 0 ]; then
  targets="$*"
else
  targets=$(cd tests/fuzz && ls *_fuzz.cpp 2>/dev/null | sed 's/\.cpp$//')
fi
[ -n "$targets" ] || { echo "no fuzz targets"; exit 0; }
# shellcheck disable=SC2086  # one word per target
cmake --build $dir -j "${FUZZ_JOBS:-4}" --target $targets
failed=()
for t in $targets; do
  corpus=$dir/corpus/$t
  artifacts=$dir/artifacts/$t
  mkdir -p "$corpus" "$artifacts"
  seeds=tests/fuzz/seeds/$t
  [ -d "$seeds" ] || seeds=""
  echo "== $t for ${secs}s"
  # shellcheck disable=SC2086  # no seed folder: no argument
  if ! UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=tests/fuzz/ubsan.supp ASAN_OPTIONS=detect_leaks=1 $dir/tests/$t -max_total_time="$secs" -timeout="${FUZZ_TIMEOUT:-30}" \
      -rss_limit_mb="${FUZZ_RSS_MB:-2048}" -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus" $seeds; then
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets that failed: ${failed[*]} (inputs in $dir/artifacts/)"
  exit 1
fi
