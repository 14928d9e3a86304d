#!/usr/bin/env bash
# Builds and starts the board. Without a display it starts the board under
# Xvfb, waits for the interface to render, saves a screenshot (by default
# build/screenshots/board.png) and prints its path.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
board="$here/build/release/apps/board/native/orlim-board"
if [ -n "${DISPLAY:-}" ] && [ "${BOARD_HEADLESS:-0}" != "1" ]; then
  exec "$board" "$@"
fi
ORLIM_BOARD_BIN="$board" exec node "$here/tests/e2e/lib/screenshot.js" "${1:-$here/build/screenshots/board.png}"
