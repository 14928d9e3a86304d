#!/usr/bin/env bash
# Builds the native tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer (the asan preset, reusing the web build already
# in apps/board/dist) and runs them; any report fails the run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
fi
cmake --preset asan >/dev/null
cmake --build --preset asan -j "${ASAN_BUILD_JOBS:-$(nproc)}"
ctest --preset asan --no-tests=error -j "$(nproc)"
