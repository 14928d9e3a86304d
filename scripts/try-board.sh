#!/usr/bin/env bash
# Builds the board and starts it against the stand-in orchestrator with a
# sample world in a throw-away home (see tests/standin/README.md).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" test
exec node "$here/tests/e2e/lib/try-board.js" "$@"
