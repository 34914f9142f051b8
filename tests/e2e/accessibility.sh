#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The installed theFerrox read as a screen reader reads it, through the
# desktop's accessibility bus (AT-SPI: at-spi2-core, pyatspi, tests/e2e/a11y.py),
# and moved through with the keyboard alone (xdotool key presses), on a
# virtual X display under a D-Bus session of its own:
#
#   a home whose keychain holds the keys Alpha and "Beta Key" (made by
#   ferroxctl) and whose Dropbox vault holds files of both keys, a 1 GiB
#   file, a Syncthing conflict copy and a file of a key the keychain lacks;
#   the main window: the focus starts on the key list; every focusable
#   control has a name (no blanks around it) and a control's role; the
#   vault choice, key list, file list, image buttons, toolbar tools, status
#   line and menus (with their shortcuts) say what they are; the file list is
#   a table with the headers File and Key whose cells name each file and the
#   text of its key; Tab and Shift+Tab reach every control and come back
#   round, F6 moves between the window's regions;
#   the key dialog, opened with Ctrl+N: its fields named by their labels,
#   every focus named, the strength gauge's description following the typed
#   password;
#   File › Check Vault through the menu keys: its progress window (its line,
#   a named bar with a value, a named Cancel button) and its summary box;
#   the 1 GiB file chosen in the file list with the arrow keys and decrypted
#   with Enter into a folder typed in the folder chooser: its progress
#   window and the box that says it is done.
#
# Each group of checks runs on when an earlier one failed (a fault of one
# does not hide the others); the scenario fails at its end, listing every
# fault, with the accessibility tree the faulty check saw.  The results on
# disk are checked too (the decrypted bytes).  Screenshots, a11y.py's output
# (NN-step-a11y.txt) and the programs' output go to
# BUILD_DIR/e2e-screenshots-a11y/.
#
# Usage: accessibility.sh BUILD_DIR
# Uses DISPLAY when it is set, otherwise starts its own Xvfb.  Needs xdotool,
# ImageMagick's import, openbox, python3 with GTK 3 and pyatspi, dbus and
# at-spi2-core (scripts/install-deps.sh).
set -uo pipefail

# A D-Bus session of its own, which the accessibility bus joins and which
# ends with the scenario (lib/desktop.bash, start_accessibility_bus).
if [ -z "${FERROX_E2E_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null \
    || { echo "E2E FAILED: dbus-run-session is not installed (scripts/install-deps.sh installs dbus)" >&2; exit 1; }
  FERROX_E2E_BUS=1 FERROX_E2E_DISPLAY=${DISPLAY:-} exec env -u DISPLAY dbus-run-session -- bash "$0" "$@"
fi
[ -n "${FERROX_E2E_DISPLAY:-}" ] && export DISPLAY=$FERROX_E2E_DISPLAY

build=$(cd "${1:?usage: accessibility.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
shots=$build/e2e-screenshots-a11y
python=/usr/bin/python3   # the system's python, which has GTK and pyatspi
deadline=120              # seconds for the whole scenario (a bound, not a speed test)
wait_limit=20             # seconds for any one thing to appear or go
ctl=$build/ferroxctl

rm -rf "$shots"
mkdir -p "$shots"
work=$(mktemp -d "${TMPDIR:-/tmp}/ferrox-e2e-a11y.XXXXXX")

. "$here/lib/desktop.bash"
track_programs
faults=()   # the checks that failed on the way (fault, show_faults)
# Only the program talks to the accessibility bus: the GTK tools the
# scenario runs (need_desktop_tools' check, locate.py) load no bridge, which
# would start the bus before start_accessibility_bus has made its settings.
export NO_AT_BRIDGE=1

fail() {
  fail_report "$@"
  show_faults
  keep_logs 'program*' "$work"/*.log
  show_sanitizer_reports
  echo "screenshots: $shots" >&2
  exit 1
}

# ================================================================= set-up ==

step install
start_accessibility_bus
need_desktop_tools
need_built ctl
prefix=$work/prefix
install_into "$prefix"

start_desktop 110 140

step vault
home=$work/home
keychain=$(keychain_of "$home")
vault=$home/Dropbox/Ferrox
plain=$work/plain
mkdir -p "$(dirname "$keychain")" "$vault" "$plain" "$work/elsewhere" "$work/restored"
{
  printf '[General]\nsiteHost=127.0.0.1:1\nposX=10\nposY=40\nsizeX=760\nsizeY=720\n'
  printf '[VaultManager]\nnumVaults=1\ncurVault=0\n'
  printf '[VaultManager/Vault0]\npath=%s\nname=DropBox\n' "$vault"
} >"$keychain"
chmod 600 "$keychain"
run_ctl() {
  "$ctl" --quiet "$@" >>"$work/ctl.log" 2>&1 || fail "ferroxctl $* failed: $(tail -n 2 "$work/ctl.log")"
}
for key in "Alpha" "Beta Key"; do run_ctl --keychain "$keychain" keys create "$key" --generated; done
echo "meeting at noon" >"$plain/notes.txt"
head -c 5000 /dev/urandom >"$plain/photo 1.jpg"
# Big enough for its progress windows to stay while they are read.
big_size=$((1024 * 1024 * 1024))
truncate -s "$big_size" "$plain/big.bin"
run_ctl --keychain "$keychain" encrypt --vault "$vault" --key Alpha "$plain/notes.txt" "$plain/big.bin"
run_ctl --keychain "$keychain" encrypt --vault "$vault" --key "Beta Key" "$plain/photo 1.jpg"
# A sync service's conflict copy, and a file of a key this keychain lacks,
# neither of them in vault.conf: their key texts come from their headers.
conflict="notes.sync-conflict-20260101-120000-ABCDEF1.txt"
cp "$vault/notes.txt" "$vault/$conflict"
echo "from elsewhere" >"$plain/lost.txt"
printf '[General]\n' >"$work/elsewhere/Ferrox.conf"
run_ctl --keychain "$work/elsewhere/Ferrox.conf" keys create "Gone Key" --generated
run_ctl --keychain "$work/elsewhere/Ferrox.conf" encrypt --vault "$work/elsewhere" --key "Gone Key" "$plain/lost.txt"
cp "$work/elsewhere/lost.txt" "$vault/"
printf '%s\n' "Alpha" "Beta Key" >"$work/keys.txt"
{
  printf '%s\t%s\n' "notes.txt" "Alpha" "photo 1.jpg" "Beta Key" "big.bin" "Alpha"
  printf '%s\t%s\n' "$conflict" "Alpha (conflict copy of notes.txt)" "lost.txt" "Gone Key (not in keychain)"
} >"$work/rows.txt"

# ================================================================ program ==

step start
# The toolkit's bridge to the accessibility bus loads unless NO_AT_BRIDGE is
# set (the sanitizer tests set it for the window tests).
env -u NO_AT_BRIDGE HOME="$home" GSETTINGS_BACKEND=memory \
  "$prefix/bin/theferrox" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
expect_running=1
wait_window "theFerrox Pro"
main=$win
activate "$main"
a11y wait || fail "theFerrox is not on the accessibility bus (GTK's bridge did not load?)"
shot

step main-window
checks "the main window's controls, names, table and menus" main "$vault" "$work/keys.txt" "$work/rows.txt"
shot

step focus-walk
activate "$main"
checks "the focus walk with Tab, Shift+Tab and F6" walk
shot

step key-dialog
activate "$main"
checks "the key dialog" keydialog
if [ -n "$(window_titled "Create Key")" ]; then
  wait_gone "Create Key"   # closed by Escape
fi
shot

step check-vault
activate "$main"
checks "Check Vault's progress window" during Checking --progress --text '^Checking [0-9]+ of 5: ' -- F10 Up Return
if [ -z "$(window_titled "Check Finished")" ]; then wait_window "Check Finished"; fi
checks "Check Vault's summary box" window "Check Finished" --text '^4 of 5 files are fine'
answer "Check Finished" summary

step decrypt-big
activate "$main"
if checks "the file list reached by Tab" tab-to "File List" \
  && checks "choosing a row of the file list with the arrow keys" select-row big.bin; then
  press Return
  chooser="Where do you want to store the unencrypted file"
  wait_window "$chooser"
  activate "$win"
  checks "the decrypt progress window" during Decrypting --progress --text '^Decrypting File: ' \
    -- alt+Home ctrl+l "type:$work/restored/" Return
  wait_window "Success"
  checks "the box after the decrypt" window "Success" --text '^File has been successfully decrypted$'
  answer "Success" success
  [ "$(stat -c %s "$work/restored/big.bin" 2>/dev/null)" = "$big_size" ] && cmp -s "$plain/big.bin" "$work/restored/big.bin" \
    || fault "the decrypted big.bin is not the original"
  rm -f "$work/restored/big.bin"
fi
shot

step quit
activate "$main"
expect_running=0
press ctrl+q
wait_until "the program did not end after ctrl+Q" program_ended
wait "$program_pid"
status=$?
[ "$status" -eq 0 ] || fail "the program ended with exit status $status"
check_sanitizers
check_time
[ "${#faults[@]}" -eq 0 ] || fail "${#faults[@]} group(s) of checks found faults (listed below)"
echo "accessibility scenario passed in $SECONDS s; screenshots in $shots"
