#!/usr/bin/env bash
# Builds the board (the same operator build as scripts/run-board.sh) and starts
# it against the stand-in orchestrator with a sample world in a throw-away home
# (see tests/standin/README.md). Without a display it waits for the sample
# world's data, saves a screenshot (by default build/screenshots/board-standin.png)
# and prints its path.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
ORLIM_BOARD_BIN="$here/build/release/apps/board/native/orlim-board" \
  exec node "$here/tests/e2e/lib/try-board.js" "${1:-$here/build/screenshots/board-standin.png}"
