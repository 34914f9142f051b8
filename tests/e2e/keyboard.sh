#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The installed theFerrox used with the keyboard alone: key presses only
# (xdotool key and type), never the pointer, on a virtual X display.  Where
# the focus is and what a box says are read as a screen reader reads them,
# through the accessibility bus (a11y.py), under a D-Bus session of its own:
#
#   a fresh home with an empty Dropbox folder: "Create Vault?" answered with
#   Return; the focus starts on the key list;
#   Ctrl+N: a generated key named in the key dialog (Tab, Down in the type
#   choice, Alt+O);
#   Ctrl+O: a 2 MB file typed into the file chooser (Ctrl+L); then Ctrl+O
#   again: a folder typed, its three files selected with Ctrl+A in the
#   chooser's file list and opened at once, the batch's summary read;
#   Tab to the file list, Ctrl+A, Ctrl+D: the four files decrypted as one
#   batch into a folder typed in the folder chooser, the summary read;
#   one row chosen with Home and Down, Enter: that file decrypted alone;
#   another row chosen, Delete: "Delete File?" answered with Return, its
#   default No, and the file stays; Delete again, answered Yes (Alt+Y): the
#   file goes;
#   File › Check Vault through the menu keys (Alt+F, Up, Return), its
#   summary read; Ctrl+Q.
#
# Checked through the files: the keychain holds the generated key; every
# decrypted file is its original byte for byte; the deleted vault file is
# gone, the others are there; vault.conf records the remaining files with
# the key's name and not the deleted one; the program ends with status 0.
# A check that does not stop the scenario (the focus coming back to the file
# list after a command started there) is noted and fails it at its end.
# Screenshots of every step, a11y.py's output and the program's output go
# to BUILD_DIR/e2e-screenshots-keyboard/.
#
# Usage: keyboard.sh BUILD_DIR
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

build=$(cd "${1:?usage: keyboard.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
shots=$build/e2e-screenshots-keyboard
python=/usr/bin/python3   # the system's python, which has GTK and pyatspi
deadline=120              # seconds for the whole scenario (a bound, not a speed test)
wait_limit=20             # seconds for any one thing to appear or go

rm -rf "$shots"
mkdir -p "$shots"
work=$(mktemp -d "${TMPDIR:-/tmp}/ferrox-e2e-keyboard.XXXXXX")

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
  keep_logs 'program*' "$work"/*.log "$vault/vault.conf"
  show_sanitizer_reports
  echo "screenshots: $shots" >&2
  exit 1
}
vault=""

# The name of the control that has the focus, as a screen reader names it.
focus_name() { "$python" "$here/a11y.py" focus "$program_pid" 2>/dev/null | cut -f2; }
# Tab until the focus is on the control NAME, as a user listening to each.
tab_to() { a11y tab-to "$1" >/dev/null || fail "Tab does not reach \"$1\" (the tree: $shots/*-a11y.txt)"; }
# In the focused file list: Home, then Down until the row of file $1 alone is selected.
choose_row() { a11y select-row "$1" >/dev/null || fail "cannot choose the row of $1 with Home and Down"; }
# Reads the box titled $1 as a screen reader does: its text must match $2.
read_box() {
  wait_window "$1"
  a11y window "$1" --text "$2" >/dev/null || fail "the box \"$1\" does not say what it should (the tree: $shots/*-a11y.txt)"
}
# A box that would stop the scenario: when it shows, the step failed.
no_box() {
  local t
  for t in "Need Key" "Cannot Process" "File Error" "Key Missing" "Decryption Error"; do
    [ -z "$(window_titled "$t")" ] || fail "the box \"$t\" appeared"
  done
}
indexed() { has_line "$vault/vault.conf" "$1=$key_name"; }
vault_has() { no_box; [ -f "$vault/$1" ] && indexed "$1"; }
same_files() {
  local from=$1 to=$2 name
  shift 2
  for name in "$@"; do
    cmp -s "$from/$name" "$to/$name" || fail "$to/$name is not the original $from/$name"
  done
}
# After a command started in the file list, the focus is back there.
focus_back() {
  local now
  now=$(focus_name)
  [ "$now" = "File List" ] && return 0
  a11y tree >/dev/null   # kept in NN-step-a11y.txt
  if [ -n "$now" ]; then
    fault "after $1 the focus is on \"$now\", not back on the file list"
  else
    fault "after $1 no control of \"$(xdotool getwindowfocus getwindowname 2>/dev/null)\" has the focus (not the file list)"
  fi
}

# ================================================================= set-up ==

step install
start_accessibility_bus
need_desktop_tools
need_built
prefix=$work/prefix
install_into "$prefix"

start_desktop 110 140

home=$work/home
make_home "$home"
mkdir -p "$home/Dropbox"
keychain=$(keychain_of "$home")
vault=$home/Dropbox/Ferrox
key_name="Keyboard Key"
single=$work/single
three=$work/three
mkdir -p "$single" "$three" "$work/all" "$work/one"
head -c $((2 * 1024 * 1024)) /dev/urandom >"$single/two-mb.bin"
# Names that share no first letter: the chooser's location field completes
# a common beginning of the folder's names as it is typed.
three_names=(agenda.txt budget.ods contacts.vcf)
for name in "${three_names[@]}"; do head -c $((1000 + RANDOM % 5000)) /dev/urandom >"$three/$name"; done

# ================================================================ program ==

step start
env -u NO_AT_BRIDGE HOME="$home" GSETTINGS_BACKEND=memory \
  "$prefix/bin/theferrox" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
expect_running=1
answer "Create Vault?" question
wait_until "the vault folder $vault was not created" test -d "$vault"
wait_window "theFerrox Pro"
main=$win
activate "$main"
a11y wait >/dev/null || fail "theFerrox is not on the accessibility bus (GTK's bridge did not load?)"
[ "$(focus_name)" = "Key List" ] || fault "the first focus is on \"$(focus_name)\", not on the key list"
shot

step create-key
press ctrl+n
wait_window "Create Key"
activate "$win"
type_text "$key_name"    # the name field has the focus
press Tab                # the key type
press Down               # "Key - Generated"
sleep 0.3
shot -typed
press alt+o
wait_gone "Create Key"
wait_until "the keychain holds no key \"$key_name\"" has_line "$keychain" "name=$key_name"
has_line "$keychain" "type=1" || fail "the key is not stored as a generated key"
shot

step add-file
activate "$main"
press ctrl+o
choose_path "What file would you like to add to Vault?" "$single/two-mb.bin"
# Encrypted with the new key, which is the selected one.
wait_until "two-mb.bin is not in the vault with the key \"$key_name\"" vault_has two-mb.bin
wait_gone "Encrypting"
shot

step add-three
activate "$main"
press ctrl+o
chooser="What file would you like to add to Vault?"
wait_window "$chooser"
activate "$win"
press alt+Home
press ctrl+l
type_text "$three/"
sleep 0.3
press Return             # into the folder; the focus goes to its files
sleep 0.5
press ctrl+a
sleep 0.3
shot -chooser
press Return
wait_gone "$chooser"
read_box "Encrypting Finished" '^3 of 3 files encrypted$'
answer "Encrypting Finished" summary
for name in "${three_names[@]}"; do
  vault_has "$name" || fail "$name is not in the vault with the key \"$key_name\""
done
shot

step decrypt-all
activate "$main"
tab_to "File List"
press ctrl+a
press ctrl+d
choose_path "Where do you want to store the unencrypted file" "$work/all"
read_box "Decrypting Finished" '^4 of 4 files decrypted$'
answer "Decrypting Finished" summary
same_files "$single" "$work/all" two-mb.bin
same_files "$three" "$work/all" "${three_names[@]}"
focus_back "the batch decrypt"
shot

step decrypt-one
activate "$main"
tab_to "File List"
choose_row agenda.txt
press Return
choose_path "Where do you want to store the unencrypted file" "$work/one"
answer "Success" success
same_files "$three" "$work/one" agenda.txt
[ "$(find "$work/one" -type f | wc -l)" -eq 1 ] || fail "Enter decrypted more than the one chosen file"
focus_back "a decrypt"
shot

step delete
activate "$main"
tab_to "File List"
choose_row budget.ods
press Delete
read_box "Delete File?" '^Are you sure you want to delete budget\.ods from your vault\?$'
shot -question
press Return             # the default answer, No
wait_gone "Delete File?"
sleep 0.5
vault_has budget.ods || fail "Return (the default answer, No) deleted budget.ods"
activate "$main"
tab_to "File List"
choose_row budget.ods
press Delete
read_box "Delete File?" '^Are you sure you want to delete budget\.ods from your vault\?$'
press alt+y
wait_gone "Delete File?"
answer "Success" deleted
wait_until "the vault file budget.ods is still there" test ! -e "$vault/budget.ods"
wait_until "vault.conf still records budget.ods" has_no_line "$vault/vault.conf" "budget.ods=$key_name"
for name in two-mb.bin agenda.txt contacts.vcf; do
  vault_has "$name" || fail "deleting budget.ods took $name with it"
done
shot

step check-vault
activate "$main"
press alt+f
press Up                 # the File menu's last item
shot -menu
press Return
read_box "Check Finished" '^3 of 3 files are fine$'
answer "Check Finished" summary
shot

step quit
activate "$main"
expect_running=0
press ctrl+q
wait_until "the program did not end after ctrl+Q" program_ended
wait "$program_pid"
status=$?
[ "$status" -eq 0 ] || fail "the program ended with exit status $status"
for name in two-mb.bin agenda.txt contacts.vcf; do
  indexed "$name" || fail "vault.conf does not record $name with the key \"$key_name\" after the quit"
done
has_no_line "$vault/vault.conf" "budget.ods=$key_name" || fail "vault.conf records the deleted budget.ods"
check_sanitizers
check_time
[ "${#faults[@]}" -eq 0 ] || fail "${#faults[@]} check(s) failed on the way (listed below)"
echo "keyboard scenario passed in $SECONDS s; screenshots in $shots"
