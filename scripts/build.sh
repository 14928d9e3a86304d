#!/usr/bin/env bash
# Builds the web interface and the native executable (release preset).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
echo "built: $here/build/release/apps/board/native/orlim-board"
