#!/usr/bin/env bash
# Builds the native tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer (the asan preset, clang 19, reusing the web build
# already in apps/board/dist; the fuzz targets share its folder and objects)
# and runs them; any report fails the run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
. "$here/scripts/compiler-cache.sh"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "${ASAN_BUILD_JOBS:-$(nproc)}"
ctest --preset asan --no-tests=error -j "$(nproc)"
