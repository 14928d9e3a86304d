#!/usr/bin/env bash
# Benchmarks, one figure a line. Run by hand after scripts/build.sh.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build/release/apps/board/native"
echo "executable_bytes $(stat -c %s "$build/orlim-board")"
"$build/bench/board_asset_stats"
node "$here/bench/first-paint.mjs"
"$build/bench/board_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_filter='median' 2>/dev/null | grep -E '_median' || \
  "$build/bench/board_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true | grep -E '_median'
