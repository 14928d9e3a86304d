#!/usr/bin/env bash
# Benchmarks, one figure a line: each with the reference measured in the same
# run and its aim. Run by hand after scripts/build.sh test. The machine may be
# shared, so ratios against a same-run reference are the figures to compare;
# the load is printed first. BENCH_RUNS sets the repetitions of the page
# benches; IDLE_S the idle window in seconds. A figure that fails prints its
# failure and the last lines of its output, and the rest still run; the
# script's status says whether any failed.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build/test/apps/board/native"
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"

failed=0
# figure NAME COMMAND...: runs one figure's command, its output passed through;
# on failure says so with the output's tail.
figure() {
  local name="$1" out status
  shift
  out="$(mktemp)"
  "$@" > "$out" 2>&1
  status=$?
  if [ "$status" -eq 0 ]; then
    cat "$out"
  else
    failed=1
    echo "$name FAILED (exit $status):"
    tail -n 15 "$out" | sed 's/^/  /'
  fi
  rm -f "$out"
}

echo "== size"
executable_size() {
  local stripped stripped_bytes
  echo "executable_bytes $(stat -c %s "$build/orlim-board")" || return 1
  stripped="$(mktemp)"
  strip -o "$stripped" "$build/orlim-board" || { rm -f "$stripped"; return 1; }
  stripped_bytes="$(stat -c %s "$stripped")"
  rm -f "$stripped"
  echo "executable_stripped_bytes $stripped_bytes (aim <= 4194304, $(awk -v b="$stripped_bytes" 'BEGIN { printf "%.2f", b / 4194304 }') of it)"
}
figure executable_size executable_size
# The operator package's executable keeps its line tables (scripts/package.sh builds it).
package_size() {
  local packed="$here/build/package/apps/board/native/orlim-board" bytes
  if [ ! -f "$packed" ]; then
    echo "package_executable_bytes absent (scripts/package.sh builds it)"
    return 0
  fi
  bytes="$(stat -c %s "$packed")"
  echo "package_executable_bytes $bytes (aim <= 4194304, $(awk -v b="$bytes" 'BEGIN { printf "%.2f", b / 4194304 }') of it)"
}
figure package_size package_size
asset_stats() {
  "$build/bench/board_asset_stats" | awk '
  /^asset_table_compressed_bytes/ { printf "%s %s (aim <= 1000000, %.2f of it)\n", $1, $2, $2 / 1000000; next }
  { print }'
}
figure asset_table asset_stats

echo "== idle CPU (percent of one core)"
figure idle node "$here/bench/idle.mjs"

echo "== start-up"
figure startup node "$here/bench/startup.mjs"
figure first_paint node "$here/bench/first-paint.mjs"

echo "== lists (jsdom)"
# The runs console's perf test prints its figures; the aims are a 150 ms first
# page and one frame (16.7 ms) for a re-sort and a narrowed page. It runs with
# the React build the board ships (production) and with the one the test suite
# uses (development, several times slower).
runs_console() {
  local out status
  out="$(cd "$here/apps/board" && NODE_ENV="$1" npx vitest run src/views/sequence/runs-console.perf.test.tsx 2>&1)"
  status=$?
  [ "$status" -eq 0 ] || { echo "$out"; return "$status"; }
  sed -n "s/.*\[perf\] first page \([0-9.]*\) ms; re-sort \([0-9.]*\) ms; narrowed \([0-9.]*\) ms.*/runs_console_first_page_ms[$1] \1 (aim 150)\nruns_console_resort_ms[$1] \2 (aim 16.7)\nruns_console_narrowed_ms[$1] \3 (aim 16.7)/p" <<< "$out"
}
figure "runs_console[production]" runs_console production
figure "runs_console[test]" runs_console test
figure graph_layout node "$here/bench/graph-layout.mjs"

figure dispatch_list node "$here/bench/dispatch-list.mjs"
figure report_read node "$here/bench/report-read.mjs"

echo "== lists (real window)"
# Each list view with 10,000 entries (as many as one answer holds within its
# limit where fewer): time from the answer to the first rows (aim 1 s), the
# longest the page did not answer (aim 200 ms), the web process's memory rise
# (aim 200 MiB); medians of BENCH_RUNS runs.
figure lists node "$here/bench/lists.mjs"

echo "== churn"
# The live views under a steady churn of events (one line per figure).
figure churn node "$here/bench/churn.mjs"

echo "== event-stream parser"
figure sse_parse node "$here/bench/sse-parse.mjs"
figure stream_client node --expose-gc "$here/bench/stream-client.mjs"

echo "== native"
native() {
  "$build/bench/board_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
    awk '/_median/ { print $1, $2, $3 }'
}
figure native native
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$failed"
