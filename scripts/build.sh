#!/usr/bin/env bash
# Builds the web interface and the native executable: the preset named by the
# first argument, "release" (for operators) by default, "test" for the suites.
# Further arguments go to the build (`--target orlim-board`: the executable and
# what it needs, no test suite and no benchmarks).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
. "$here/scripts/compiler-cache.sh"
preset="${1:-release}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)" "${@:2}"
echo "built: $here/build/$preset/apps/board/native/orlim-board"
