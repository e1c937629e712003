#!/usr/bin/env bash
# The main job: builds the tools, starts the bundled fake tolvane service on loopback
# and runs tallyscope and queuewarden against it for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build=${TV_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTV_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

if [ ! -x "$build/cmd/tallyscope/tallyscope" ]; then
  echo "the programs are not built yet" >&2
  exit 0
fi
exec scripts/demo-run.sh "$build"
