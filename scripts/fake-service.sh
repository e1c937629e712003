# Sourced by the demo and the benchmark scripts:
#   start_fake_service PROGRAM WORKDIR [SETTINGS...]
# starts the fake tolvane service on a free loopback port, sets fake_url to its endpoint
# and fake_pid to its process, and stops it (and removes WORKDIR) when the script exits.
start_fake_service() {
  local program=$1 work=$2
  shift 2
  "$program" --port 0 "$@" >"$work/fake.out" &
  fake_pid=$!
  fake_work=$work
  trap 'kill "$fake_pid" 2>/dev/null || true; wait "$fake_pid" 2>/dev/null || true; rm -rf "$fake_work"' EXIT
  fake_url=""
  for _ in $(seq 200); do
    fake_url=$(head -n 1 "$work/fake.out" 2>/dev/null || true)
    [ -n "$fake_url" ] && return 0
    if ! kill -0 "$fake_pid" 2>/dev/null; then break; fi
    sleep 0.05
  done
  echo "the fake service did not start" >&2
  exit 1
}
