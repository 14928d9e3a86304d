#!/usr/bin/env bash
# Builds everything and runs every suite: native (CTest), web (Vitest), the
# stand-in orchestrator's own tests and the end-to-end suite on the real
# executable. Fails when any suite fails or runs no test. Prints each step's
# wall time at the end.
#
# The end-to-end suite, the longest, starts as soon as the test build has the
# executable and the web suite has run. Beside it, at a lower CPU priority, run the other suites and the
# development and package builds (its two files that need one of them wait for
# it) and, at the lowest, the native tests' build and the sanitizer builds, so
# they use the time it leaves idle without slowing it down.
# The native tests, whose time limits are tight, run on their own once it is
# over, before the sanitizer tests.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
started=$SECONDS
"$here/scripts/install-deps.sh" || exit 1
. "$here/scripts/compiler-cache.sh"
jobs="$(nproc)"

logs="$(mktemp -d)"
declare -A bg_pid=() bg_start=()
cleanup() {
  for pid in "${bg_pid[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$logs"
}
trap cleanup EXIT

failed=()
times=()
# Checks a finished step: its exit code and, as node's runner exits 0 when it
# finds no test at all, that it ran some.
finish() {
  local name="$1" rc="$2" log="$3" seconds="$4"
  if [ "$rc" -eq 0 ] && grep -qE '^# tests 0$' "$log"; then
    echo "$name ran no test"
    rc=1
  fi
  [ "$rc" -eq 0 ] || failed+=("$name")
  times+=("$(printf '%-16s %4dm%02ds  %s' "$name" $((seconds / 60)) $((seconds % 60)) "$([ "$rc" -eq 0 ] && echo ok || echo FAILED)")")
  echo "--- $name: ${seconds}s"
  return "$rc"
}

run_suite() {
  local name="$1"; shift
  echo
  echo "=== $name ==="
  local start=$SECONDS
  "$@" 2>&1 | tee "$logs/$name.log"
  finish "$name" "${PIPESTATUS[0]}" "$logs/$name.log" $((SECONDS - start))
}

# A step started in the background at the lowest CPU priority, or at the one
# given with -n (a command or a function); await_step shows its output. Its
# time is its own, from its start to its end, and the suites' wait for it is
# told apart. $logs/NAME.end appears when it ends.
start_step() {
  local nice=19
  if [ "$1" = -n ]; then nice="$2"; shift 2; fi
  local name="$1"; shift
  bg_start[$name]=$(date +%s)
  (renice -n "$nice" -p "$BASHPID" >/dev/null; "$@"; rc=$?; date +%s >"$logs/$name.end"; exit $rc) >"$logs/$name.log" 2>&1 &
  bg_pid[$name]=$!
}
await_step() {
  local name="$1"
  echo
  echo "=== $name (built in the background) ==="
  local waited=$SECONDS
  wait "${bg_pid[$name]}"
  local rc=$?
  waited=$((SECONDS - waited))
  unset "bg_pid[$name]"
  cat "$logs/$name.log"
  local ended
  ended="$(cat "$logs/$name.end" 2>/dev/null || date +%s)"
  finish "$name" "$rc" "$logs/$name.log" $((ended - bg_start[$name]))
  times[-1]+="  (the suites waited ${waited}s for it)"
}

# Suites run one after another inside a background step: each keeps its own
# log and result, which await_suites shows and checks once the step is over.
chain_suite() {
  local name="$1"; shift
  local start=$SECONDS
  "$@" >"$logs/$name.log" 2>&1
  echo "$? $((SECONDS - start))" >"$logs/$name.result"
}
await_suites() {
  local step="$1"; shift
  local waited=$SECONDS
  wait "${bg_pid[$step]}"
  waited=$((SECONDS - waited))
  unset "bg_pid[$step]"
  local name rc seconds
  for name in "$@"; do
    echo
    echo "=== $name (run beside the end-to-end suite) ==="
    cat "$logs/$name.log" 2>/dev/null
    read -r rc seconds <"$logs/$name.result" 2>/dev/null || { rc=1; seconds=0; echo "$name did not run"; }
    finish "$name" "$rc" "$logs/$name.log" "$seconds"
  done
  times[-1]+="  (the suites waited ${waited}s for the last)"
}

print_times() {
  echo
  echo "wall time per step (background builds overlap the suites):"
  printf '  %s\n' "${times[@]}"
  local total=$((SECONDS - started))
  printf '  %-16s %4dm%02ds\n' total $((total / 60)) $((total % 60))
  if [ -s "$logs/e2e-slowest.txt" ]; then
    echo "slowest end-to-end files (two at a time):"
    sed 's/^/  /' "$logs/e2e-slowest.txt"
  fi
  if [ -s "$logs/e2e-failures.txt" ]; then
    echo "failed end-to-end tests:"
    sed 's/^/  /' "$logs/e2e-failures.txt"
  fi
}

# What the end-to-end suite runs from the test build: the executable and the
# notification service it starts. The native tests are built in the background
# and run once it is over; the benchmarks are bench/run.sh's (scripts/build.sh
# test builds them).
run_suite build scripts/build.sh test --target orlim-board fake_notifications || { print_times; exit 1; }

# In the background: the development build (its objects are the test build's,
# from the compiler cache) and the operator build's package, which two
# end-to-end files wait for, at the priority of the suites beside it; at the
# lowest, the native tests and, once the package is built, the asan and fuzz
# builds.
sanitizer_builds() {
  while kill -0 "$1" 2>/dev/null; do sleep 2; done
  cmake --preset asan >/dev/null && cmake --build --preset asan -j "$jobs" &&
    cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$jobs"
}
start_step native-build scripts/build.sh test --target board_tests
start_step -n 10 dev scripts/build.sh dev
start_step -n 10 package scripts/package.sh --reuse-web
start_step sanitizer-builds sanitizer_builds "${bg_pid[package]}"

# The web suite's component tests give a render a second: in the foreground, before
# the end-to-end suite, not starved beside it.
run_suite web npm test -w apps/board --silent

# Beside the end-to-end suite, a step lower in priority than it.
beside_e2e=(typecheck lint standin windows windows-wine)
other_suites() {
  chain_suite typecheck npm run typecheck -w apps/board --silent
  chain_suite lint npm run lint -w apps/board --silent
  chain_suite standin npm run test:standin -w tests --silent
  chain_suite windows scripts/check-windows.sh
  chain_suite windows-wine scripts/test-windows.sh
}
start_step -n 10 suites other_suites

# The development build's file and the package's wait for their builds.
version="$(sed -n 's/^project(orlim_board VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
export ORLIM_BOARD_DEV_BIN="$here/build/dev/apps/board/native/orlim-board"
export ORLIM_BOARD_DEB="$here/build/package/orlim-board_${version}_amd64.deb"
run_suite e2e npm run test:e2e -w tests --silent -- --summary "$logs/e2e-slowest.txt" --failures "$logs/e2e-failures.txt" \
  --after "dev-build.test.js=$logs/dev.end" --after "package.test.js=$logs/package.end"
await_suites suites "${beside_e2e[@]}"
await_step native-build
run_suite native ctest --preset test --no-tests=error -j "$jobs"
await_step dev
await_step package
await_step sanitizer-builds
run_suite asan "$here/scripts/asan.sh"
run_suite fuzz "$here/scripts/fuzz.sh" 20

print_times
echo
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED suites: ${failed[*]}"
  exit 1
fi
echo "all suites passed"
