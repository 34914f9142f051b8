#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# theFerrox starts and quits without a word from the toolkit: started as a
# real process on a virtual X display with a window manager (openbox), once
# with a fresh home and once with a home that has its Dropbox vault, each
# time closed with ctrl+Q.
# Fails on any "Gtk-CRITICAL", "Gtk-WARNING" or "GLib-GObject-CRITICAL" it
# wrote to its standard error.
#
# Screenshots and the program's output go to BUILD_DIR/e2e-screenshots-quiet/.
# Usage: quiet_start.sh BUILD_DIR
# Uses DISPLAY when it is set, otherwise starts its own Xvfb.
set -uo pipefail

build=$(cd "${1:?usage: quiet_start.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
shots=$build/e2e-screenshots-quiet
python=/usr/bin/python3
deadline=120
wait_limit=20
program=$build/theFerrox.app/Contents/MacOS/theFerrox

rm -rf "$shots"
mkdir -p "$shots"
work=$(mktemp -d "${TMPDIR:-/tmp}/ferrox-e2e-quiet.XXXXXX")
. "$here/lib/desktop.bash"
track_programs

fail() {
  fail_report "$@"
  cp "$work"/*.log "$shots/" 2>/dev/null
  echo "screenshots and output: $shots" >&2
  exit 1
}

# Starts the program with the home $1, its standard error in $2, and quits
# it with ctrl+Q.
start_and_quit() {
  local home=$1 err=$2
  # From the folder that holds the bundle, as scripts/run.sh starts it.
  (cd "$build" && exec env HOME="$home" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 "$program" >"$work/out.log" 2>"$err") &
  program_pid=$!
  pids+=("$program_pid")
  expect_running=1
  wait_window "theFerrox Pro"
  activate "$win"
  shot
  expect_running=0
  press ctrl+q
  wait_until "the program did not end after ctrl+Q" program_ended
  wait "$program_pid" || fail "the program ended with exit status $?"
  if grep -E "Gtk-CRITICAL|Gtk-WARNING|GLib-GObject-CRITICAL" "$err" >&2; then
    fail "the program wrote the toolkit's warnings above to its standard error"
  fi
}

step set-up
need_desktop_tools
need_built
start_desktop 150 180

step fresh-home
mkdir -p "$work/fresh"
start_and_quit "$work/fresh" "$work/fresh-stderr.log"

step with-vault
mkdir -p "$work/vault-home/Dropbox/Ferrox"
start_and_quit "$work/vault-home" "$work/vault-stderr.log"

check_time
echo "quiet-start scenario passed in $SECONDS s; screenshots in $shots"
