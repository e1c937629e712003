#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them.
#   fuzz/run.sh smoke                 # every target briefly over its seed corpus (CI)
#   fuzz/run.sh <target> [args...]    # one target, e.g. fuzz/run.sh fuzz_json_tokenizer -max_total_time=600
# Seeds live in fuzz/seeds/<target>/; new inputs found locally go to build/fuzz/corpus/<target>/,
# crashing inputs to build/fuzz/artifacts/, the smoke run's output per target to
# build/fuzz/logs/<target>.log.
# Variables: TV_FUZZ_SECONDS (seconds per target in the smoke run, 15), TV_FUZZ_JOBS (targets
# run at once in the smoke run, TV_JOBS or the number of processors), TV_FUZZ_BUILD_DIR
# (build/fuzz), TV_JOBS (parallel compile jobs).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh fuzz
build=${TV_FUZZ_BUILD_DIR:-build/fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTV_FUZZ=ON -DTV_TESTS=OFF -DTV_WERROR=ON >/dev/null
targets=$(sed -n 's/^ *tv_fuzz(\([a-z0-9_]*\).*/\1/p' fuzz/CMakeLists.txt)
[ -n "$targets" ] || { echo "no fuzz targets"; exit 0; }
# shellcheck disable=SC2086 # one word per target
cmake --build "$build" -j "${TV_JOBS:-$(nproc)}" --target $targets

run_one() {
  local t=$1; shift
  local corpus="$build/corpus/$t"
  mkdir -p "$corpus" "$build/artifacts"
  local seeds=()
  [ -d "fuzz/seeds/$t" ] && seeds=("fuzz/seeds/$t")
  "$build/fuzz/$t" -artifact_prefix="$build/artifacts/$t-" "$corpus" "${seeds[@]}" "$@"
}

# Each target fuzzes on one processor, so the smoke run takes them TV_FUZZ_JOBS at a time;
# a target's whole output is kept in its log and shown when it fails.
smoke() {
  local seconds=${TV_FUZZ_SECONDS:-15}
  local jobs=${TV_FUZZ_JOBS:-${TV_JOBS:-$(nproc)}}
  if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
    echo "fuzz/run.sh: TV_FUZZ_JOBS must be a positive number, not \"$jobs\"" >&2
    exit 2
  fi
  local logs=$build/logs
  mkdir -p "$logs"
  local count
  count=$(wc -w <<<"$targets")
  echo "fuzz: $count targets, ${seconds}s each, $jobs at a time (logs: $logs)"
  local -A running=()
  local failed=()
  finish_one() {
    local pid status=0
    wait -n -p pid "${!running[@]}" || status=$?
    local t=${running[$pid]}
    unset "running[$pid]"
    local log=$logs/$t.log
    if [ "$status" -eq 0 ]; then
      echo "fuzz: $t ok ($(grep -o 'Done [0-9]* runs' "$log" | tail -n 1 || true))"
    else
      failed+=("$t")
      {
        echo "fuzz: $t FAILED (status $status); the end of $log:"
        tail -n 60 "$log"
      } >&2
    fi
  }
  for t in $targets; do
    while [ ${#running[@]} -ge "$jobs" ]; do finish_one; done
    run_one "$t" -max_total_time="$seconds" -timeout=30 -print_final_stats=0 >"$logs/$t.log" 2>&1 &
    running[$!]=$t
  done
  while [ ${#running[@]} -gt 0 ]; do finish_one; done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: failed: ${failed[*]}" >&2
    exit 1
  fi
}

if [ "${1:-smoke}" = smoke ]; then
  smoke
else
  t=$1; shift
  run_one "$t" "$@"
fi
