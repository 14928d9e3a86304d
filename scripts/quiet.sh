# Sourced by the run commands: `quietly LOG WHAT COMMAND...` runs the command with
# its whole output in LOG and says only what it does; on a failure it prints the
# log's last lines and where the rest is.
quietly() {
  local log="$1" what="$2"
  shift 2
  mkdir -p "$(dirname "$log")"
  echo "$what (output in ${log#"$PWD"/})"
  if ! "$@" >>"$log" 2>&1; then
    echo "failed: $what; the last lines of $log:" >&2
    tail -n 40 "$log" >&2
    return 1
  fi
}
