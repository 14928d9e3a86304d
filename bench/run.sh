#!/usr/bin/env bash
# Benchmarks, one figure a line. Run by hand after scripts/build.sh test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build/test/apps/board/native"
echo "executable_bytes $(stat -c %s "$build/orlim-board")"
stripped="$(mktemp)"
strip -o "$stripped" "$build/orlim-board" && echo "executable_stripped_bytes $(stat -c %s "$stripped")"
rm -f "$stripped"
"$build/bench/board_asset_stats"
node "$here/bench/first-paint.mjs"
node "$here/bench/startup.mjs"
node "$here/bench/graph-layout.mjs"
"$build/bench/board_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
  awk '/_median/ { print $1, $2, $3 }'
