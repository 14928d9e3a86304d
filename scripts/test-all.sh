#!/usr/bin/env bash
# Builds everything and runs every suite: native (CTest), web (Vitest), the
# stand-in orchestrator's own tests and the end-to-end suite on the real
# executable. Fails when any suite fails or runs no test.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
"$here/scripts/install-deps.sh" || exit 1
"$here/scripts/build.sh" test || exit 1

failed=()
run_suite() {
  local name="$1"; shift
  echo
  echo "=== $name ==="
  local log
  log="$(mktemp)"
  "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  # node's runner exits 0 when it finds no test at all.
  if [ $rc -eq 0 ] && grep -qE '^# tests 0$' "$log"; then
    echo "$name ran no test"
    rc=1
  fi
  rm -f "$log"
  [ $rc -eq 0 ] || failed+=("$name")
}

run_suite native ctest --preset test --no-tests=error -j "$(nproc)"
run_suite web npm test -w apps/board --silent
run_suite typecheck npm run typecheck -w apps/board --silent
run_suite standin npm run test:standin -w tests --silent
run_suite lint npm run lint -w apps/board --silent
run_suite windows scripts/check-windows.sh
run_suite windows-wine scripts/test-windows.sh
# The operator build's package, which the e2e suite installs.
run_suite package scripts/package.sh --reuse-web
ORLIM_BOARD_DEB="$(ls "$here"/build/package/orlim-board_*.deb 2>/dev/null | head -n 1)" && export ORLIM_BOARD_DEB
run_suite e2e npm run test:e2e -w tests --silent
run_suite asan "$here/scripts/asan.sh"
run_suite fuzz "$here/scripts/fuzz.sh" 20

echo
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED suites: ${failed[*]}"
  exit 1
fi
echo "all suites passed"
