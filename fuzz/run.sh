#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them.
#   fuzz/run.sh smoke                 # every target briefly over its seed corpus (CI)
#   fuzz/run.sh <target> [args...]    # one target, e.g. fuzz/run.sh fuzz_json_tokenizer -max_total_time=600
# Seeds live in fuzz/seeds/<target>/; new inputs found locally go to build/fuzz/corpus/<target>/.
# Variables: TV_FUZZ_SECONDS (seconds per target in the smoke run, 15), TV_FUZZ_BUILD_DIR
# (build/fuzz), TV_JOBS (parallel compile jobs).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh fuzz
build=${TV_FUZZ_BUILD_DIR:-build/fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTV_FUZZ=ON -DTV_TESTS=OFF -DTV_WERROR=ON >/dev/null
targets=$(sed -n 's/^ *tv_fuzz(\([a-z0-9_]*\).*/\1/p' fuzz/CMakeLists.txt)
[ -n "$targets" ] || { echo "no fuzz targets"; exit 0; }
cmake --build "$build" -j "${TV_JOBS:-$(nproc)}" --target $targets

run_one() {
  local t=$1; shift
  local corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  local seeds=()
  [ -d "fuzz/seeds/$t" ] && seeds=("fuzz/seeds/$t")
  "$build/fuzz/$t" "$corpus" "${seeds[@]}" "$@"
}

if [ "${1:-smoke}" = smoke ]; then
  for t in $targets; do
    echo "fuzz: $t"
    run_one "$t" -max_total_time="${TV_FUZZ_SECONDS:-15}" -print_final_stats=0 2>&1 | tail -n 2
  done
else
  t=$1; shift
  run_one "$t" "$@"
fi
