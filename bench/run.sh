#!/usr/bin/env bash
# Benchmarks, one figure a line: each with the reference measured in the same
# run and its aim. Run by hand after scripts/build.sh test. The machine may be
# shared, so ratios against a same-run reference are the figures to compare;
# the load is printed first. BENCH_RUNS sets the repetitions of the page
# benches; IDLE_S the idle window in seconds.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build/test/apps/board/native"
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"

echo "== size"
echo "executable_bytes $(stat -c %s "$build/orlim-board")"
stripped="$(mktemp)"
strip -o "$stripped" "$build/orlim-board"
stripped_bytes="$(stat -c %s "$stripped")"
rm -f "$stripped"
echo "executable_stripped_bytes $stripped_bytes (aim <= 4194304, $(awk -v b="$stripped_bytes" 'BEGIN { printf "%.2f", b / 4194304 }') of it)"
"$build/bench/board_asset_stats" | awk '
  /^asset_table_compressed_bytes/ { printf "%s %s (aim <= 1000000, %.2f of it)\n", $1, $2, $2 / 1000000; next }
  { print }'

echo "== idle CPU (percent of one core)"
node "$here/bench/idle.mjs"

echo "== start-up"
node "$here/bench/startup.mjs"
node "$here/bench/first-paint.mjs"

echo "== lists (jsdom)"
# The runs console's perf test prints its figures; the aims are a 150 ms first
# page and one frame (16.7 ms) for a re-sort and a narrowed page. It runs with
# the React build the board ships (production) and with the one the test suite
# uses (development, several times slower).
runs_console() {
  (cd "$here/apps/board" && NODE_ENV="$1" npx vitest run src/views/sequence/runs-console.perf.test.tsx 2>&1) |
    sed -n "s/.*\[perf\] first page \([0-9.]*\) ms; re-sort \([0-9.]*\) ms; narrowed \([0-9.]*\) ms.*/runs_console_first_page_ms[$1] \1 (aim 150)\nruns_console_resort_ms[$1] \2 (aim 16.7)\nruns_console_narrowed_ms[$1] \3 (aim 16.7)/p"
}
runs_console production
runs_console test
node "$here/bench/graph-layout.mjs"

node "$here/bench/dispatch-list.mjs"
node "$here/bench/churn.mjs"

echo "== lists (real window)"
# Each list view with 10,000 entries (as many as one answer holds within its
# limit where fewer): time from the answer to the first rows (aim 1 s), the
# longest the page did not answer (aim 200 ms), the web process's memory rise
# (aim 200 MiB); medians of BENCH_RUNS runs.
node "$here/bench/lists.mjs"

echo "== event-stream parser"
node "$here/bench/sse-parse.mjs"
node --expose-gc "$here/bench/stream-client.mjs"

echo "== native"
"$build/bench/board_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
  awk '/_median/ { print $1, $2, $3 }'
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
