#!/usr/bin/env bash
# Builds and starts the board. Without a display it starts the board under
# Xvfb, waits for the interface to render, saves a screenshot and prints its path.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/install-deps.sh"
if [ -n "${DISPLAY:-}" ] && [ "${BOARD_HEADLESS:-0}" != "1" ]; then
  "$here/scripts/build.sh"
  exec "$here/build/release/apps/board/native/orlim-board" "$@"
fi
# The screenshot is taken through WebKit automation, which only a build with the test hooks allows.
"$here/scripts/build.sh" test
ORLIM_BOARD_BIN="$here/build/test/apps/board/native/orlim-board" node "$here/tests/e2e/lib/screenshot.js" "${1:-$here/board-screenshot.png}"
