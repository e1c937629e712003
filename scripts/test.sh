#!/usr/bin/env bash
# Installs what is missing, checks the include layering, builds everything under
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test through CTest.
#   scripts/test.sh                 # all tests
#   scripts/test.sh -R Quote        # only tests whose name matches (passed to ctest)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/check-layers.sh

build=${TV_TEST_BUILD_DIR:-build/test}
jobs=${TV_JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTV_SANITIZE=ON -DTV_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"

# Fuzz targets: built with clang and run briefly over their seed corpora.
if [ -z "${TV_SKIP_FUZZ:-}" ] && [ -x fuzz/run.sh ]; then
  fuzz/run.sh smoke
fi
