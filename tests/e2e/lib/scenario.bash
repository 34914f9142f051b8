# SPDX-License-Identifier: Apache-2.0
# What every end-to-end scenario shares, with a display or without one:
# the programs it started and its scratch folder ended with it, its named
# steps, its time bounds and waits, homes and keychains.  Sourced, not run
# (lib/desktop.bash sources it for the scenarios that use the screen).
#
# The sourcing script sets work (its scratch folder) and deadline (seconds
# for the whole scenario), and defines the two functions called here:
#   fail MESSAGE   ends the scenario, naming the step
#   check_alive    ends the scenario when a program that should run has ended
# Helpers hand their results over in variables, not on standard output, so
# that a failure inside them ends the scenario itself and not a subshell.

# ------------------------------------------------------------- programs --

# The programs a scenario starts in the background go into pids; they end,
# with a virtual display the scenario started (xvfb_pid) and its scratch
# folder, when the scenario ends, however it ends.  Called right after the
# library is sourced; with "wait", each program is given up to 5 s to end
# before the folder goes, for programs that write to it until they have
# ended (Syncthing's database).
track_programs() {
  pids=()
  xvfb_pid=""
  end_wait=${1:-}
  trap end_programs EXIT
}
end_programs() {
  local p i
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  if [ "$end_wait" = wait ]; then
    for p in "${pids[@]}"; do
      for ((i = 0; i < 50; i++)); do
        kill -0 "$p" 2>/dev/null || break
        sleep 0.1
      done
    done
  fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}

# ---------------------------------------------------------------- steps --

step_no=0
step_name="set-up"
step() {
  step_no=$((step_no + 1))
  step_name=$1
  printf '%02d %-14s (at %3d s)\n' "$step_no" "$step_name" "$SECONDS"
}
# The first line of a failure's report, naming the step.
fail_line() { echo "E2E FAILED at step $(printf %02d "$step_no") '$step_name': $*" >&2; }

need() { command -v "$1" >/dev/null || fail "$1 is not installed (scripts/install-deps.sh installs it)"; }
check_time() { [ "$SECONDS" -lt "$deadline" ] || fail "the scenario took longer than $deadline seconds"; }
# wait_for LIMIT WHAT COMMAND...: waits until COMMAND succeeds, at most
# LIMIT seconds (however long each try takes); fails naming WHAT.
wait_for() {
  local limit=$1 what=$2 end
  shift 2
  check_time
  end=$((SECONDS + limit))
  while ((SECONDS <= end)); do
    check_alive
    "$@" && return 0
    sleep 0.1
  done
  fail "$what (waited $limit s)"
}

# ------------------------------------------------------ homes and files --

# A fresh home with a Dropbox folder.  Its keychain holds only the address of
# the product site, pointed at a closed local port so that the start-up
# update check fails at once instead of reaching out to the network.
make_home() {
  mkdir -p "$1/Library/Application Support"
  printf '[General]\nsiteHost=127.0.0.1:1\n' >"$1/Library/Application Support/Ferrox.conf"
}
keychain_of() { echo "$1/Library/Application Support/Ferrox.conf"; }
has_line() { grep -qxF -- "$2" "$1" 2>/dev/null; }
has_no_line() { ! grep -qxF -- "$2" "$1" 2>/dev/null; }
