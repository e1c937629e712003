#!/usr/bin/env bash
# Runs the built tools against the bundled fake tolvane service for a few seconds:
#   scripts/demo-run.sh BUILD_DIR
# The fake listens on a free loopback port and stops when this script ends.
set -euo pipefail

build=${1:?usage: scripts/demo-run.sh BUILD_DIR}
tally=$build/cmd/tallyscope/tallyscope
qw=$build/cmd/queuewarden/queuewarden
fake=$build/testing/fake_tolvane
for p in "$tally" "$fake"; do
  if [ ! -x "$p" ]; then
    echo "missing $p: build first" >&2
    exit 1
  fi
done

# shellcheck source=scripts/fake-service.sh
. "$(dirname "$0")/fake-service.sh"
start_fake_service "$fake" "$(mktemp -d)" --directors=3 --flows=5 --keys=12 --seed=7
url=$fake_url
export TALLYSCOPE_TOLVANE=$url

bold="" plain=""
if [ -t 1 ]; then bold=$'\033[1m' plain=$'\033[0m'; fi
step() {
  printf '\n%s$ %s%s\n' "$bold" "$*" "$plain"
}

echo "fake tolvane service: $url (3 directors, 5 flows, 12 keys)"

step tallyscope inspect --watch --period 1s --sort hits shop:orders "   # interrupted after 4.5s"
# One SIGINT while the loop waits ends it with status 0. (timeout(1) would signal its
# whole process group as well, and a second signal ends the program by its default action.)
"$tally" inspect --watch --period 1s --sort hits shop:orders &
watch_pid=$!
sleep 4.5
kill -INT "$watch_pid"
wait "$watch_pid"

step tallyscope inspect --top 2 --period 500ms shop:orders:flow-1:flow-3:flow-4
"$tally" inspect --top 2 --period 500ms shop:orders:flow-1:flow-3:flow-4

step tallyscope stats --period 1s shop:orders
"$tally" stats --period 1s shop:orders

step tallyscope list-keys shop:orders
"$tally" list-keys shop:orders

step tallyscope list-items shop:orders
"$tally" list-items shop:orders

if [ -x "$qw" ]; then
  export QUEUEWARDEN_TOLVANE=$url
  step queuewarden list
  "$qw" list || true
  key=$("$qw" list 2>/dev/null | awk 'NR == 2 { print $2 }')
  if [ -n "$key" ]; then
    step queuewarden inspect "$key"
    "$qw" inspect "$key" || true
  fi
  for cmd in "stats" "pause" "resume"; do
    step queuewarden $cmd
    "$qw" $cmd || true
  done
fi
