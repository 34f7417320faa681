# Sourced: exit handlers that add up. A script and every script it sources call
# on_exit with a command; at exit each runs, the last added first, so that
# none replaces another's as a second `trap ... EXIT` would.
exit_handlers=()

run_exit_handlers() {
  local i
  for ((i = ${#exit_handlers[@]} - 1; i >= 0; i--)); do eval "${exit_handlers[$i]}" || true; done
}

on_exit() {
  [ ${#exit_handlers[@]} -gt 0 ] || trap run_exit_handlers EXIT
  exit_handlers+=("$1")
}
