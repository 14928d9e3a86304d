#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset, in the asan build's folder
# build/sanitize, whose objects they share with the sanitizer tests) and runs
# each for SECONDS (default 20) with its seed corpus, two at a time. New inputs
# go to a work corpus under build/sanitize/fuzz, never into the seeds. A crash,
# leak or sanitizer report fails the run and leaves its input in
# build/sanitize/fuzz/findings/.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
seconds="${1:-20}"; shift || true
. "$here/scripts/compiler-cache.sh"
cmake --preset fuzz >/dev/null || exit 1
cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-2}" || exit 1

bin="$here/build/sanitize/apps/board/native/fuzz"
seeds="$here/apps/board/native/fuzz/corpus"
work="$here/build/sanitize/fuzz/corpus-work"
findings="$here/build/sanitize/fuzz/findings"
mkdir -p "$work" "$findings"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$here"/apps/board/native/fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

run_one() {
  local target="$1" seconds="$2"
  local name="${target#fuzz_}"
  local log="$work/$name.log"
  mkdir -p "$work/$name" "$seeds/$name"
  # The work corpus first: libFuzzer adds its new inputs to the first folder.
  "$bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/$name-" "$work/$name" "$seeds/$name" >"$log" 2>&1
  local rc=$?
  local runs
  runs="$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo 0)"
  if [ $rc -eq 0 ]; then
    echo "fuzz $name: ${runs:-0} executions in ${seconds}s, no finding"
  else
    echo "fuzz $name: FAILED (exit $rc) after ${runs:-0} executions"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -n 20
  fi
  return $rc
}
export -f run_one
export bin seeds work findings

printf '%s\n' "${targets[@]}" |
  xargs -P "${FUZZ_PARALLEL:-2}" -I{} bash -c 'run_one "$1" "$2"' _ {} "$seconds"
