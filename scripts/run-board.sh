#!/usr/bin/env bash
# Builds and starts the board. Without a display it starts the board under
# Xvfb, waits for the interface to render, saves a screenshot (by default
# build/screenshots/board.png) and prints its path. On a machine where no
# orchestrator is installed the board shows its not-installed screen.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
. "$here/scripts/quiet.sh"
log="$here/build/logs/run-board.log"
mkdir -p "$(dirname "$log")" && : >"$log"
quietly "$log" "installing what the board needs" "$here/scripts/install-deps.sh"
if [ -n "${DISPLAY:-}" ] && [ "${BOARD_HEADLESS:-0}" != "1" ]; then
  quietly "$log" "building the board" "$here/scripts/build.sh"
  exec "$here/build/release/apps/board/native/orlim-board" "$@"
fi
# The screenshot is taken through WebKit automation, which only a build with the
# test hooks allows: the test build's executable, built alone (scripts/try-board.sh
# uses the same one).
quietly "$log" "building the board" "$here/scripts/build.sh" test --target orlim-board
ORLIM_BOARD_BIN="$here/build/test/apps/board/native/orlim-board" \
  exec node "$here/tests/e2e/lib/screenshot.js" "${1:-$here/build/screenshots/board.png}"
