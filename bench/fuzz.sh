#!/usr/bin/env bash
# Long fuzzing runs: every target for SECONDS each (default 1800), two at a
# time, keeping the work corpus between runs. Prints executions per target.
# Usage: bench/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-1800}"; shift || true
exec "$here/scripts/fuzz.sh" "$seconds" "$@"
