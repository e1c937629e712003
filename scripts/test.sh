#!/usr/bin/env bash
# Installs what is missing, checks the include layering, the formatting of the files the
# last commit and the uncommitted changes touch and that the generated schema code is
# what the schema files give (scripts/proto-gen.py --check), builds everything under
# AddressSanitizer and UndefinedBehaviorSanitizer with warnings as errors, runs every test
# through CTest and then every fuzz target briefly over its seeds.
#   scripts/test.sh                 # all tests, then the fuzz smoke run
#   scripts/test.sh -R Quote        # only the tests whose name matches (arguments go to ctest)
# Variables:
#   TV_TEST_BUILD_DIR  the build folder (build/test)
#   TV_JOBS            parallel compile and test jobs (the number of processors)
#   TV_SKIP_FUZZ       1: no fuzz smoke run; 0: a fuzz smoke run even when arguments are given
#                      (unset: a fuzz smoke run only without arguments)
#   TV_FUZZ_SECONDS    seconds per fuzz target in the smoke run (15)
#   TV_FUZZ_BUILD_DIR  the fuzz build folder (build/fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

# Arguments pick some tests: that run is about them, not the fuzz targets.
skip_fuzz=${TV_SKIP_FUZZ:-}
if [ -z "$skip_fuzz" ]; then
  skip_fuzz=0
  [ $# -eq 0 ] || skip_fuzz=1
fi

if [ "$skip_fuzz" = 0 ]; then
  scripts/install-deps.sh test fuzz
else
  scripts/install-deps.sh test
fi
scripts/check-layers.sh
scripts/check-format.sh
scripts/proto-gen.py --check

build=${TV_TEST_BUILD_DIR:-build/test}
jobs=${TV_JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTV_SANITIZE=ON -DTV_TESTS=ON -DTV_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"

# Fuzz targets: built with clang and run briefly over their seed corpora.
if [ "$skip_fuzz" = 0 ]; then
  fuzz/run.sh smoke
fi
