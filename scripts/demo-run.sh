#!/usr/bin/env bash
# Runs the built tools against the bundled fake tolvane service for a few seconds:
#   scripts/demo-run.sh BUILD_DIR
# Each step shows the command line it runs, so that the lines can be pasted into a
# shell; the fake listens on a free loopback port and stops when this script ends. A
# step that fails ends the demo with a non-zero status.
set -Eeuo pipefail

build=${1:?usage: scripts/demo-run.sh BUILD_DIR}
build=$(cd "$build" && pwd)
fake=$build/testing/fake_tolvane
for p in "$build/cmd/tallyscope/tallyscope" "$build/cmd/queuewarden/queuewarden" "$fake"; do
  if [ ! -x "$p" ]; then
    echo "missing $p: build first" >&2
    exit 1
  fi
done
trap 'echo "demo: failed (status $?): $BASH_COMMAND" >&2' ERR

# shellcheck source=scripts/fake-service.sh
. "$(dirname "$0")/fake-service.sh"
# With a step time the counters move with the clock, so the rates shown do not depend on --period.
start_fake_service "$fake" "$(mktemp -d)" --directors=3 --flows=5 --keys=12 --seed=7 --step-time=1s
url=$fake_url
echo "fake tolvane service: $url (3 directors, 5 flows, 12 keys; counters move on every second)"

bold="" plain=""
if [ -t 1 ]; then bold=$'\033[1m' plain=$'\033[0m'; fi
step() {
  printf '\n%s$ %s%s\n' "$bold" "$*" "$plain"
}
# Shows a command line, then runs it as shown.
run() {
  step "$*"
  "$@" || {
    local status=$?
    echo "demo: failed (status $status): $*" >&2
    exit "$status"
  }
}

tools=$build/cmd/tallyscope:$build/cmd/queuewarden
step "export PATH=$tools:\$PATH TALLYSCOPE_TOLVANE=$url QUEUEWARDEN_TOLVANE=$url"
export PATH=$tools:$PATH TALLYSCOPE_TOLVANE=$url QUEUEWARDEN_TOLVANE=$url

watch=(tallyscope inspect --watch --period 1s --sort hits shop:orders)
step "${watch[@]}" "   # interrupted after 4.5s"
# One SIGINT while the loop waits ends it with status 0. (timeout(1) would signal its
# whole process group as well, and a second signal ends the program by its default action.)
# A loop that ended before the signal keeps its own status.
"${watch[@]}" &
watch_pid=$!
sleep 4.5
kill -INT "$watch_pid" 2>/dev/null || true
wait "$watch_pid" || {
  status=$?
  echo "demo: failed (status $status): ${watch[*]}" >&2
  exit "$status"
}

run tallyscope inspect --top 2 --period 500ms shop:orders:flow-1:flow-3:flow-4
run tallyscope stats --period 1s shop:orders
run tallyscope list-keys shop:orders
run tallyscope list-items shop:orders

run queuewarden list
key=$(queuewarden list | awk 'NR == 2 { print $2 }')
if [ -z "$key" ]; then
  echo "demo: queuewarden list showed no queue" >&2
  exit 1
fi
run queuewarden inspect "$key"
run queuewarden stats
run queuewarden pause
run queuewarden resume

echo
echo "The fake service stops now; README.md's \"Try it by hand\" shows how to keep one running."
