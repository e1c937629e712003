#!/usr/bin/env bash
# queuewarden against the fake tolvane service, side by side with what a user would do
# instead: curl of the same request piped into jq computing the same output.
#   - list on 3 directors x 50000 queue keys (the reply is not truncated, so there is no
#     warning to compute),
#   - inspect of one queue on 3 directors: the full report.
# Prints the median wall time of the runs and the ratio curl+jq / queuewarden. Build
# first, in release mode:
#   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTV_TESTS=OFF
#   cmake --build build/release --target queuewarden fake_tolvane && bench/queuewarden.sh build/release
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh bench

build=${1:-build/release}
runs=${TV_BENCH_RUNS:-5}
qw=$build/cmd/queuewarden/queuewarden
fake=$build/testing/fake_tolvane
for p in "$qw" "$fake"; do
  [ -x "$p" ] || { echo "missing $p: build first" >&2; exit 1; }
done

# shellcheck source=scripts/fake-service.sh
. scripts/fake-service.sh
work=$(mktemp -d)
start_fake_service "$fake" "$work" --directors=3 --queues=50000
url=$fake_url

# A binary-mode CloudEvents request of an Ordering method, as a shell command.
post() {
  local method=$1 body=$2
  printf 'curl -sS --fail-with-body -X POST %q -H %q -H %q -H %q -H %q -H %q -H "Ce-Id: $(cat /proc/sys/kernel/random/uuid)" -H "Ce-Time: $(date -u +%%Y-%%m-%%dT%%H:%%M:%%SZ)" --data-binary %q' \
    "$url" "Accept: application/json" "Content-Type: application/json; charset=utf-8" \
    "Ce-Specversion: 1.0" "Ce-Source: ordering" "Ce-Type: com.tolvane.Ordering.$method.Request" "$body"
}

list_jq='[to_entries[] | .key as $d | (.value.QueueKeys // [])[] | [$d, .]] | sort
  | if length > 0 then (["DIRECTOR", "QUEUE KEY"], .[]) | @tsv else empty end'

# The report, from the reply and the current time in seconds. Sort-key halves are read
# as floating-point numbers from two exact 32-bit parts, so one rounding leaves them
# within a microsecond, which is rounded away before the time is cut to the second.
inspect_jq='
def zero: "0001-01-01T00:00:00Z";
def dur: if . == 0 then "0s" else
  ((. / 3600) | floor) as $h | (((. % 3600) / 60) | floor) as $m | (. % 60) as $s
  | if $h > 0 then "\($h)h\($m)m\($s)s" elif $m > 0 then "\($m)m\($s)s" else "\($s)s" end end;
def secs: sub("\\.[0-9]+"; "") | fromdateiso8601;
def delta($now): if . == zero then "0" else
  (sub("\\.[0-9]+"; "")) as $t | (($t | fromdateiso8601) - $now) as $x
  | (if $x < 0 then -((-$x) | floor) else ($x | floor) end) as $d
  | if $d < 0 then "\($t) (\(-$d | dur) ago)" elif $d == 0 then "\($t) (~now)" else "\($t) (+\($d | dur) from now)" end end;
def hexval: explode | reduce .[] as $c (0; . * 16 + (if $c >= 97 then $c - 87 else $c - 48 end));
def keytext: sub("^(00)+"; "") as $h | if $h == "" then "0x0" else "0x" + $h end;
def recent($now): . > 0 and (((. / 1e9) - $now) | fabs) <= 31536000;
def wm($now): . as $k
  | ((($k[0:8] | hexval) - 2147483648) * 4294967296 + ($k[8:16] | hexval)) as $a
  | ((($k[16:24] | hexval) - 2147483648) * 4294967296 + ($k[24:32] | hexval)) as $b
  | (if ($a | recent($now)) then $a elif ($b | recent($now)) then $b else null end) as $n
  | if $n == null then ($k | keytext) else "\($k | keytext) ~= \(((($n / 1e3) | round) / 1e6) | floor | todate | delta($now))" end;
def dursecs: if type == "number" then . / 1e9 else
  [scan("([0-9.]+)(h|ms|us|ns|m|s)") | (.[0] | tonumber) * ({"h": 3600, "m": 60, "s": 1, "ms": 0.001, "us": 1e-6, "ns": 1e-9}[.[1]])] | add // 0 end;
def count: if . < 10000 then tostring else
  (if . < 1e6 then [1e3, "K"] elif . < 1e9 then [1e6, "M"] elif . < 1e12 then [1e9, "G"] else [1e12, "T"] end) as [$u, $x]
  | (. / $u) | (if . >= 100 then round elif . >= 10 then (. * 10 | round) / 10 else (. * 100 | round) / 100 end) | "\(.)\($x)" end;
def job($title; $now):
  if .ID == "0" and .Attempt == 0 and .SortKey == "00000000000000000000000000000000" and .PushTime == zero
     and (.Delay | dursecs) == 0 and .PopTime == zero then "\($title): n/a"
  else "\($title):", "- Job ID:       \(.ID)", "- Attempt:      \(.Attempt)",
    "- Push time:    \(.PushTime | delta($now))",
    "- Release time: \(((.PushTime | secs) + (.Delay | dursecs)) | floor | todate | delta($now))",
    (if .PopTime != zero then "- Pop time:     \(.PopTime | delta($now))" else empty end),
    "- Sort key:     \(.SortKey | wm($now))" end;
def report($d; $now): .Stats as $s |
  $d, "==============================",
  "Queue depth:    \($s.Count | count)", "Inflight jobs:  \(.InflightJobs | count)", "Paused:         \($s.Paused)",
  "Pop count:      \($s.PopCount)", "Push count:     \($s.PushCount)", "Created at:     \($s.CreatedAt | delta($now))",
  "Watermark:      \(.Watermark | wm($now))", "Max sort key:   \($s.MaxSortKey | wm($now))", "",
  "Queue frontier:", "- current:      \($s.Watermark | wm($now))", "- next:         \($s.NextFrontierWatermark | wm($now))",
  "- advance at:   \($s.NextFrontierTime | delta($now))",
  "", ($s.LastPush | job("Last push"; $now)), "", ($s.LastPop | job("Last pop"; $now)), "", ($s.Head | job("Next pop"; $now));
now as $now | [to_entries | sort_by(.key)[] | select(.value.Stats.CreatedAt != zero)] | to_entries[]
  | (if .key > 0 then "" else empty end), (.value.key as $d | .value.value | report($d; $now))'

queue='type-2/job-2/flow-1/queue-00001'
list_qw="'$qw' list -c '$url'"
list_jq_cmd="$(post List '{"JobType":"","JobName":"","Flows":""}') | jq -r '$list_jq' | column -t -s \$'\\t'"
inspect_qw="'$qw' inspect -c '$url' '$queue'"
inspect_jq_cmd="$(post Inspect "{\"QueueKey\":\"$queue\"}") | jq -r '$inspect_jq'"

# Both sides must print the same text; compare once. The distances to now of the two
# reports are taken a moment apart, so they are left out of the comparison.
bash -c "$list_qw" >"$work/qw.txt"
bash -c "$list_jq_cmd" >"$work/jq.txt"
cmp -s "$work/qw.txt" "$work/jq.txt" || echo "warning: the list outputs differ" >&2
bash -c "$inspect_qw" | sed 's/ ([^)]*)$//' >"$work/qw.txt"
bash -c "$inspect_jq_cmd" | sed 's/ ([^)]*)$//' >"$work/jq.txt"
cmp -s "$work/qw.txt" "$work/jq.txt" || { echo "warning: the inspect reports differ:" >&2; diff "$work/qw.txt" "$work/jq.txt" >&2 || true; }

# Runs each pair of commands alternately, `runs` times after a round that is not counted;
# prints the medians and the ratio.
python3 - "$runs" "list (3 x 50000 keys)" "$list_qw" "$list_jq_cmd" "inspect (3 directors)" "$inspect_qw" "$inspect_jq_cmd" <<'PY'
import statistics, subprocess, sys, time
runs, cases = int(sys.argv[1]), sys.argv[2:]
def wall(cmd):
    t = time.perf_counter()
    r = subprocess.run(["bash", "-c", cmd], stdout=subprocess.DEVNULL)
    if r.returncode != 0:
        sys.exit(f"failed ({r.returncode}): {cmd}")
    return (time.perf_counter() - t) * 1000
print(f"{'case':<24} {'queuewarden ms':>15} {'curl+jq ms':>12} {'ratio':>7}")
for i in range(0, len(cases), 3):
    name, ours, theirs = cases[i:i + 3]
    a, b = [], []
    wall(ours)  # a round not counted: a service's first calls can be slower
    wall(theirs)
    for _ in range(runs):
        a.append(wall(ours))
        b.append(wall(theirs))
    ma, mb = statistics.median(a), statistics.median(b)
    print(f"{name:<24} {ma:>15.1f} {mb:>12.1f} {mb / ma:>6.1f}x")
PY
