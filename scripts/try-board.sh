#!/usr/bin/env bash
# Builds the board and starts it against the stand-in orchestrator with a sample
# world in a throw-away home (see tests/standin/README.md). It waits for the
# sample world's data; without a display it saves a screenshot (by default
# build/screenshots/board-standin.png) and prints its path. The window is driven
# through WebKit automation, which only a build with the test hooks allows: the
# executable of the test build (build/test), built alone, without the suites and
# benchmarks that scripts/test-all.sh builds there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
. "$here/scripts/quiet.sh"
log="$here/build/logs/try-board.log"
mkdir -p "$(dirname "$log")" && : >"$log"
quietly "$log" "installing what the board needs" "$here/scripts/install-deps.sh"
quietly "$log" "building the board" "$here/scripts/build.sh" test --target orlim-board
ORLIM_BOARD_BIN="$here/build/test/apps/board/native/orlim-board" \
  exec node "$here/tests/e2e/lib/try-board.js" "${1:-$here/build/screenshots/board-standin.png}"
