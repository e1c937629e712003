#!/usr/bin/env bash
# The programs against the fake tolvane service, side by side with what a user would do
# instead (curl of the same request piped into jq, computing the same table):
#   - list-items on a 100000-item reply,
#   - stats and inspect on 3 directors x 2000 flows (two samples each),
#   - start-up: `tallyscope --help` against /bin/true.
# Wall time (median of the runs, the commands of a case run in turns) and peak resident
# memory (the largest process of a pipeline). Build first, in release mode:
#   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTV_TESTS=OFF
#   cmake --build build/release && bench/tools.sh build/release
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh bench

build=${1:-build/release}
runs=${TV_BENCH_RUNS:-5}
tally=$build/cmd/tallyscope/tallyscope
fake=$build/testing/fake_tolvane
for p in "$tally" "$fake"; do
  [ -x "$p" ] || { echo "missing $p: build first" >&2; exit 1; }
done

work=$(mktemp -d)
# shellcheck source=scripts/fake-service.sh
. scripts/fake-service.sh
start_fake_service "$fake" "$work" --directors=3 --flows=2000 --keys=100000 --overlap=0
url=$fake_url

# Runs shell commands `runs` times each, in turns (a round of all of them, the order
# moved on by one every round, after one round that is not counted when there is more
# than one run): a service whose speed drifts from call to call, or that is slower on
# its first calls, weighs on all of them alike. Prints for each command, on a line of
# its own, the median wall time in milliseconds and the peak resident memory in MiB of
# the largest process.
cat >"$work/measure.py" <<'PY'
import os, statistics, subprocess, sys, tempfile, time
# The peak comes from GNU time's report on its child: a rusage figure taken in this
# process would start from the interpreter's own size, which a forked child inherits as
# its high-water mark.
runs, cmds = int(sys.argv[1]), sys.argv[2:]
walls, peaks = [[] for _ in cmds], [[] for _ in cmds]
with tempfile.NamedTemporaryFile() as rep:
    def once(i):
        t = time.perf_counter()
        r = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rep.name, "bash", "-c", cmds[i]],
                           stdout=subprocess.DEVNULL)
        wall = (time.perf_counter() - t) * 1000
        if r.returncode != 0:
            sys.exit(f"failed ({r.returncode}): {cmds[i]}")
        with open(rep.name) as f:
            return wall, int(f.read().split()[-1]) / 1024
    if runs > 1:
        for i in range(len(cmds)):
            once(i)
    for k in range(runs):
        for j in range(len(cmds)):
            i = (j + k) % len(cmds)
            wall, peak = once(i)
            walls[i].append(wall)
            peaks[i].append(peak)
for w, p in zip(walls, peaks):
    print(f"{statistics.median(w):.1f} {max(p):.1f}")
PY
cat >"$work/startup.py" <<'PY'
import subprocess, sys, time
runs, progs = int(sys.argv[1]), sys.argv[2:]
def per_run(argv):
    t = time.perf_counter()
    for _ in range(runs):
        subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.perf_counter() - t) * 1000 / runs
base = per_run(["/bin/true"])
tool = per_run(progs)
print(f"{tool:.2f} {base:.2f}")
PY

# curl with the headers of a binary-mode CloudEvents request.
post() {
  local method=$1 body=$2
  printf 'curl -sS --fail-with-body -X POST %q -H %q -H %q -H %q -H %q -H %q -H "Ce-Id: $(cat /proc/sys/kernel/random/uuid)" -H "Ce-Time: $(date -u +%%Y-%%m-%%dT%%H:%%M:%%SZ)" --data-binary %q' \
    "$url" "Accept: application/json" "Content-Type: application/json; charset=utf-8" \
    "Ce-Specversion: 1.0" "Ce-Source: bench" "Ce-Type: com.tolvane.State.$method.Request" "$body"
}
job='{"JobName":"name","JobType":"job","Flows":null}'

jq_defs='
def zero: {Size:0,Items:0,Inserts:0,Lookups:0,Evictions:0,Hits:0,Misses:0,ValueTooLarge:0,Namespaces:0};
def counter: IN("Inserts","Lookups","Evictions","Hits","Misses");
def delta($e; $l): reduce (zero|keys[]) as $k ({};
  .[$k] = (($e[$k] // 0) as $x | (($l // zero)[$k] // 0) as $y
    | if ($k|counter) then (if $y < $x then $y else $y - $x end) else ([$x,$y]|max) end));
def plus($x; $y): reduce (zero|keys[]) as $k ({}; .[$k] = $x[$k] + $y[$k]);
def cells($s): [$s.Size, $s.Items,
  ($s.Inserts, $s.Lookups, $s.Evictions, $s.Hits, $s.Misses | ./$secs | "\(.)/s"), $s.ValueTooLarge, $s.Namespaces];
'
items_jq='[to_entries | sort_by(.key)[] | (.value.Items // {}) | to_entries[]]
  | reduce .[] as $e ({}; if has($e.key) then . else .[$e.key] = $e.value end)
  | ["KEY","VALUE"], (to_entries | sort_by(.key)[] | [.key, .value]) | @tsv'
stats_jq="$jq_defs"'
  ["SIZE","ITEMS","INSERTS","LOOKUPS","EVICTIONS","HITS","MISSES","VALUE TOO LARGE","NAMESPACES"],
  cells([$a[0] | to_entries[] | delta(.value.Stats; $b[0][.key].Stats)] | reduce .[] as $d (zero; plus(.; $d)))
  | @tsv'
inspect_jq="$jq_defs"'
  ["FLOW","SIZE","ITEMS","INSERTS","LOOKUPS","EVICTIONS","HITS","MISSES","VALUE TOO LARGE","NAMESPACES"],
  ([$a[0] | to_entries[] | .key as $d | (.value.Stats // {}) | to_entries[]
     | {flow: .key, d: delta(.value; $b[0][$d].Stats[.key])}]
   | group_by(.flow) | map({flow: .[0].flow, s: (reduce .[].d as $x (zero; plus(.; $x)))})
   | sort_by(-.s.Size, .flow)[] | [.flow] + cells(.s))
  | @tsv'

# The reply sizes, for the memory figures.
bash -c "$(post ListItems "$job")" >"$work/items.json"
bash -c "$(post Inspect "$job")" >"$work/inspect.json"
items_mb=$(awk -v b="$(wc -c <"$work/items.json")" 'BEGIN { printf "%.2f", b / 1048576 }')
inspect_mb=$(awk -v b="$(wc -c <"$work/inspect.json")" 'BEGIN { printf "%.2f", b / 1048576 }')

# Both sides must print the same rows; compare the list-items tables once, blanks aside.
"$tally" list-items -c "$url" job:name | tr -s ' ' >"$work/tally.txt"
bash -c "$(post ListItems "$job") | jq -r '$items_jq' | column -t -s \$'\\t'" | tr -s ' ' >"$work/jq.txt"
if ! cmp -s "$work/tally.txt" "$work/jq.txt"; then
  echo "warning: the list-items tables differ" >&2
fi

read -r _ base_rss < <(python3 "$work/measure.py" 1 "'$tally' --help 2>/dev/null")
# What every command that makes a call pays whatever the reply (libcurl and the libraries
# it loads, their set-up): a call that finds no server.
read -r _ call_rss < <(python3 "$work/measure.py" 1 "'$tally' list-items -c http://127.0.0.1:1/rpc job:name 2>/dev/null || true")
curl_rss=$(awk -v a="$call_rss" -v b="$base_rss" 'BEGIN { printf "%.1f", a - b }')

printf '%-34s %-11s %10s %12s\n' "case" "tool" "wall ms" "peak MiB"
# The rows of one case: tallyscope, curl+jq and the service, measured in turns.
rows() {
  local name=$1
  python3 "$work/measure.py" "$runs" "$2" "$3" "$4" >"$work/rows"
  local tool file label=$name
  for tool in tallyscope curl+jq service; do
    read -r wall rss
    case $tool in tallyscope) file=tally ;; curl+jq) file=jq ;; *) file=service ;; esac
    printf '%-34s %-11s %10s %12s\n' "$label" "$tool" "$wall" "$rss"
    echo "$wall $rss" >"$work/$file"
    label=""
  done <"$work/rows"
}
# The ratios in wall time and peak memory, and tallyscope's memory beyond its start-up
# against the reply size. The "service" row (curl of the same requests into /dev/null)
# shows what both sides wait for.
# With a second argument, also tallyscope's wall time over the service row (where both
# make the same single call).
ratios() {
  local size=$1 own=${2:-}
  read -r ta ra <"$work/tally"
  read -r tj rj <"$work/jq"
  read -r ts _ <"$work/service"
  awk -v ta="$ta" -v tj="$tj" -v ts="$ts" -v ra="$ra" -v rj="$rj" -v rb="$base_rss" -v rc="$curl_rss" -v size="$size" -v own="$own" 'BEGIN {
    printf "%-34s curl+jq/tallyscope: time %.1fx, memory %.1fx\n", "", tj/ta, rj/ra
    if (own) printf "%-34s tallyscope/service: time %.2fx (the tool'"'"'s own time: %.1f ms)\n", "", ta/ts, ta-ts
    if (size >= 0.01) printf "%-34s tallyscope beyond start-up (%.1f MiB): %.1f MiB, %.1fx the reply (%.2f MiB)\n", "", rb, ra-rb, (ra-rb)/size, size
    if (size >= 0.01 && rc > 0) printf "%-34s and beyond what any call costs (%.1f MiB more): %.1f MiB, %.1fx the reply\n", "", rc, ra-rb-rc, (ra-rb-rc)/size
  }'
}

mib() { awk -v b="$(wc -c <"$1")" 'BEGIN { printf "%.2f", b / 1048576 }'; }
bash -c "$(post Stats "$job")" >"$work/stats.json"
stats_mb=$(mib "$work/stats.json")

rows "list-items (100000 items)" "'$tally' list-items -c '$url' job:name" \
  "$(post ListItems "$job") | jq -r '$items_jq' | column -t -s \$'\\t'" \
  "$(post ListItems "$job") >/dev/null"
ratios "$items_mb" own

secs=0.001
rows "stats (3 directors x 2000 flows)" "'$tally' stats -p 1ms -c '$url' job:name" \
  "$(post Stats "$job") >'$work/s1' && $(post Stats "$job") >'$work/s2' && jq -rn --argjson secs $secs --slurpfile a '$work/s1' --slurpfile b '$work/s2' '$stats_jq' | column -t -s \$'\\t'" \
  "$(post Stats "$job") >/dev/null && $(post Stats "$job") >/dev/null"
ratios "$stats_mb"

rows "inspect (3 directors x 2000 flows)" "'$tally' inspect -p 1ms -c '$url' job:name" \
  "$(post Inspect "$job") >'$work/i1' && $(post Inspect "$job") >'$work/i2' && jq -rn --argjson secs $secs --slurpfile a '$work/i1' --slurpfile b '$work/i2' '$inspect_jq' | column -t -s \$'\\t'" \
  "$(post Inspect "$job") >/dev/null && $(post Inspect "$job") >/dev/null"
ratios "$inspect_mb"

read -r tool base < <(python3 "$work/startup.py" 200 "$tally" --help)
awk -v t="$tool" -v b="$base" 'BEGIN { printf "\nstart-up: tallyscope --help %.2f ms, /bin/true %.2f ms per run; difference %.2f ms\n", t, b, t - b }'
# What the shared libraries alone cost: an empty program linked with libcurl.
echo 'int main() { return 0; }' >"$work/empty.cc"
if command -v c++ >/dev/null && c++ -O2 "$work/empty.cc" -o "$work/empty_curl" -Wl,--no-as-needed -lcurl 2>/dev/null; then
  read -r tool base < <(python3 "$work/startup.py" 200 "$work/empty_curl")
  awk -v t="$tool" -v b="$base" 'BEGIN { printf "          an empty program linked with libcurl: %.2f ms per run; difference %.2f ms\n", t, t - b }'
fi
