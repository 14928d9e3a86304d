#!/usr/bin/env bash
# Builds the web interface and the native executable: the preset named by the
# first argument, "release" (for operators) by default, "test" for the suites.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
. "$here/scripts/compiler-cache.sh"
preset="${1:-release}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
echo "built: $here/build/$preset/apps/board/native/orlim-board"
