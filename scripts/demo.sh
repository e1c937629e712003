#!/usr/bin/env bash
# The main job: installs what is missing, builds the tools, starts the bundled fake
# tolvane service on loopback and runs tallyscope and queuewarden against it.
# The build's output goes to BUILD_DIR/build.log. Variables: TV_BUILD_DIR (build/release),
# TV_JOBS (parallel compile jobs, the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build=${TV_BUILD_DIR:-build/release}
mkdir -p "$build"
log=$build/build.log
echo "building, a few minutes the first time (log: $log)"
if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTV_TESTS=OFF &&
       cmake --build "$build" -j "${TV_JOBS:-$(nproc)}"; } >"$log" 2>&1; then
  tail -n 20 "$log" >&2
  echo "demo: the build failed; its whole output is in $log" >&2
  exit 1
fi
exec scripts/demo-run.sh "$build"
