#!/usr/bin/env bash
# Builds the Windows tests with mingw-w64 (preset windows-test) and runs them
# under wine64 with a fresh Wine prefix inside the build folder. Fails when a
# test fails, is skipped, or does not run (the results must name every test
# the executable lists).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
wine="$(command -v wine64 || true)"
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
[ -n "$wine" ] || { echo "wine64 not found (Debian: wine64)" >&2; exit 1; }
wineserver="$(dirname "$wine")/wineserver"
[ -x "$wineserver" ] || wineserver="$(command -v wineserver || echo wineserver)"

. "$here/scripts/compiler-cache.sh"
cmake --preset windows-test >/dev/null
cmake --build --preset windows-test -j "${BOARD_BUILD_JOBS:-$(nproc)}"

build="$here/build/windows-test"
tests="$build/apps/board/native/tests/windows/board_win_tests.exe"
results="$build/windows-tests.xml"
export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX" "$results"
trap '"$wineserver" -k 2>/dev/null || true' EXIT

cd "$build"
listed="$(timeout 300 "$wine" "$tests" --gtest_list_tests | tr -d '\r' | grep -c '^  ')"
rc=0
timeout 600 "$wine" "$tests" --gtest_output="xml:$(basename "$results")" || rc=$?

[ -f "$results" ] || { echo "the Windows tests wrote no results (exit $rc)" >&2; exit 1; }
totals="$(grep -m1 '<testsuites ' "$results")"
count() { sed -n "s/.* $1=\"\([0-9]*\)\".*/\1/p" <<<"$totals"; }
ran="$(count tests)" failures="$(count failures)" errors="$(count errors)" skipped="$(count skipped)"
echo "Windows tests: $listed listed, $ran in the results, ${failures:-?} failed, ${errors:-?} errors, ${skipped:-0} skipped"
[ "$rc" -eq 0 ] || { echo "the Windows tests exited $rc" >&2; exit 1; }
[ "$listed" -gt 0 ] && [ "$ran" = "$listed" ] || { echo "tests are missing from the results" >&2; exit 1; }
[ "${failures:-1}" = 0 ] && [ "${errors:-1}" = 0 ] && [ "${skipped:-0}" = 0 ] || exit 1
