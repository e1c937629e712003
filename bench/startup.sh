#!/usr/bin/env bash
# Start-up cost of the programs: `tallyscope --help`, `queuewarden --help` and /bin/true,
# each started N times (round robin, so that drift of the machine hits all alike), with
# mean and median wall time per run and the difference to /bin/true. Build first, in
# release mode:
#   cmake -S . -B build/startup -G Ninja -DCMAKE_BUILD_TYPE=Release -DTV_TESTS=OFF
#   cmake --build build/startup --target tallyscope queuewarden
#   bench/startup.sh build/startup [N]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh bench

build=${1:-build/startup}
runs=${2:-${TV_BENCH_RUNS:-200}}
tally=$build/cmd/tallyscope/tallyscope
warden=$build/cmd/queuewarden/queuewarden
for p in "$tally" "$warden"; do
  [ -x "$p" ] || { echo "missing $p: build first" >&2; exit 1; }
done

for p in "$tally" "$warden"; do
  libs=$(readelf -d "$p" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  echo "$(basename "$p") needs: $libs($(ldd "$p" | wc -l) objects loaded)"
done

python3 - "$runs" "$tally" "$warden" <<'PY'
import os, statistics, sys, time
runs = int(sys.argv[1])
progs = [("/bin/true", ["/bin/true"]),
         ("tallyscope --help", [sys.argv[2], "--help"]),
         ("queuewarden --help", [sys.argv[3], "--help"])]
null = os.open(os.devnull, os.O_WRONLY)
acts = [(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
times = {name: [] for name, _ in progs}
def once(argv):
    t = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=acts)
    _, status = os.waitpid(pid, 0)
    ms = (time.perf_counter() - t) * 1000
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed ({status}): {' '.join(argv)}")
    return ms
for name, argv in progs:  # warm the page cache
    once(argv)
for _ in range(runs):
    for name, argv in progs:
        times[name].append(once(argv))
base = statistics.mean(times["/bin/true"])
print(f"{runs} runs each; wall time per run in ms")
print(f"{'':20} {'mean':>7} {'median':>7} {'mean - /bin/true':>17}")
for name, _ in progs:
    m = statistics.mean(times[name])
    print(f"{name:20} {m:7.2f} {statistics.median(times[name]):7.2f} {m - base:17.2f}")
PY
