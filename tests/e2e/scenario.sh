#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# One person's session with the installed theFerrox, driven only through the
# screen, the mouse and the keyboard (xdotool), on a virtual X display:
#
#   first installation, fresh home with an empty Dropbox folder:
#     answer "Create Vault?", create a password key in the key dialog, pick a
#     file with the add-file button and the file chooser, see its row, decrypt
#     it by double-click into a chosen folder, add a second file and delete it
#     with the Delete key, export the key, quit;
#   second installation, another home sharing the same Dropbox folder:
#     the vault opens with the file in it, the exported key file is dragged
#     from a file window onto the key list, the file is decrypted again.
#
# The results are checked through the files (vault files, vault.conf, the
# keychains, the key file, the decrypted bytes).  Every step leaves a
# screenshot in BUILD_DIR/e2e-screenshots/NN-step.png; a failing step names
# itself and leaves NN-step-FAILED.png and the programs' output there.
#
# Usage: scenario.sh BUILD_DIR
# Uses DISPLAY when it is set, otherwise starts its own Xvfb.  Needs xdotool,
# ImageMagick's import, openbox and python3 with GTK 3 (scripts/install-deps.sh).
set -uo pipefail

build=$(cd "${1:?usage: scenario.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
shots=$build/e2e-screenshots
python=/usr/bin/python3   # the system's python, which has the GTK bindings
deadline=270              # seconds for the whole scenario
wait_limit=20             # seconds for any one thing to appear or go

rm -rf "$shots"
mkdir -p "$shots"
work=$(mktemp -d "${TMPDIR:-/tmp}/ferrox-e2e.XXXXXX")

. "$here/lib/desktop.bash"
track_programs

fail() {
  fail_report "$@"
  keep_logs '@(program|dragsource)*' "$work"/*.log
  show_sanitizer_reports
  echo "screenshots: $shots" >&2
  exit 1
}

# -------------------------------------------------------------- programs --

# Starts an installation's launcher with its own home; sets $program_pid.
start_program() {
  local prefix=$1 home=$2 log=$3
  env HOME="$home" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
    "$prefix/bin/theferrox" >"$work/$log.log" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
  expect_running=1
}
# File > Exit by its shortcut; the program must end, and end cleanly.
quit_program() {
  local status
  activate "$main"
  expect_running=0
  press ctrl+q
  wait_until "the program did not end after ctrl+Q" program_ended
  wait "$program_pid"
  status=$?
  [ "$status" -eq 0 ] || fail "the program ended with exit status $status"
}

# ================================================================= set-up ==

step install
need_desktop_tools
need_built
first=$work/first
second=$work/second
install_into "$first"
install_into "$second"

start_desktop 110 140

home1=$work/home1
home2=$work/home2
make_home "$home1"
make_home "$home2"
mkdir -p "$home1/Dropbox"
ln -s "$home1/Dropbox" "$home2/Dropbox"   # both homes share one Dropbox folder
vault=$home1/Dropbox/Ferrox
mkdir -p "$work/documents" "$work/restored1" "$work/restored2" "$work/carried"
plain="$work/documents/travel plan.bin"
head -c 3000 /dev/urandom >"$plain"           # three pieces, the last one short
scratch="$work/documents/old notes.txt"
echo "nothing to keep" >"$scratch"
keyfile=$work/carried/travel-key.ini
key_name="Travel Key"
key_password="correct horse 42!"

# ===================================================== first installation ==

step first-start
start_program "$first" "$home1" program1
answer "Create Vault?" question
wait_until "the vault folder $vault was not created" test -d "$vault"
wait_window "theFerrox Pro"
main=$win
activate "$main"
# More room for the file list, as a person would drag the window larger.
xdotool windowsize --sync "$main" 700 760 2>/dev/null
sleep 0.5
measure_main
shot
has_line "$(keychain_of "$home1")" "path=$vault" || fail "the keychain does not register the vault $vault"

step create-key
find_picture createKey.png
click "$px" "$py"
wait_window "Create Key"
activate "$win"
type_text "$key_name"   # the name field has the focus
press Tab Tab           # past the key type to the password
type_text "$key_password"
sleep 0.3
shot -typed
press Return
wait_gone "Create Key"
shot
keychain1=$(keychain_of "$home1")
wait_until "the keychain holds no key \"$key_name\"" has_line "$keychain1" "name=$key_name"
has_line "$keychain1" "password=$key_password" || fail "the keychain does not hold the typed password"
has_line "$keychain1" "type=0" || fail "the key is not stored as password-based"

step add-file
key_list
click $((kx + 40)) $((ky + 10))   # select the key
find_picture addFiles.png
click "$px" "$py"
choose_path "What file would you like to add to Vault?" "$plain"
wait_until "no vault file \"$vault/travel plan.bin\"" test -f "$vault/travel plan.bin"
[ "$(stat -c %s "$vault/travel plan.bin")" -eq $((3000 + 49)) ] \
  || fail "the vault file is $(stat -c %s "$vault/travel plan.bin") bytes, not 3049"
cmp -s "$plain" "$vault/travel plan.bin" && fail "the vault file holds the plain text"
wait_until "vault.conf does not record the file with its key" \
  has_line "$vault/vault.conf" "travel\\ plan.bin=$key_name"
wait_until "no row appeared in the file list" rows_are 1
shot

step decrypt
row 1
double_click $((rx + 60)) $((ry + rh / 2))
choose_path "Where do you want to store the unencrypted file" "$work/restored1"
answer "Success" success
cmp -s "$plain" "$work/restored1/travel plan.bin" \
  || fail "the decrypted file differs from the original"
shot

step delete-file
find_picture addFiles.png
click "$px" "$py"
choose_path "What file would you like to add to Vault?" "$scratch"
wait_until "no vault file for old notes.txt" test -f "$vault/old notes.txt"
wait_until "the file list does not show two rows" rows_are 2
shot -added
# The rows stand in descending name order: "old notes.txt" is the second.
row 2
click $((rx + 60)) $((ry + rh / 2))
activate "$main"
press Delete
answer_yes "Delete File?" question
answer "Success" success
wait_until "the vault file old notes.txt is still there" test ! -e "$vault/old notes.txt"
test -f "$vault/travel plan.bin" || fail "the other vault file was deleted too"
wait_until "vault.conf still records old notes.txt" has_no_line "$vault/vault.conf" "old\\ notes.txt=$key_name"
has_line "$vault/vault.conf" "travel\\ plan.bin=$key_name" || fail "vault.conf lost travel plan.bin"
wait_until "the file list does not show one row" rows_are 1
shot

step export-key
find_picture export.png
click "$px" "$py"
save_as "Where do you want to store the key" "$keyfile"
wait_until "no key file $keyfile" test -s "$keyfile"
[ "$(stat -c %a "$keyfile")" = 600 ] || fail "the key file is mode $(stat -c %a "$keyfile"), not 600"
for line in "numKeys=1" "type=0" "name=$key_name" "password=$key_password"; do
  has_line "$keyfile" "$line" || fail "the key file lacks \"$line\""
done
shot

step quit-first
quit_program
[ "$(stat -c %a "$keychain1")" = 600 ] || fail "the keychain is mode $(stat -c %a "$keychain1"), not 600"
shot

# ==================================================== second installation ==

step second-start
start_program "$second" "$home2" program2
wait_window "theFerrox Pro"
main=$win
[ -z "$(window_titled "Create Vault?")" ] || fail "the shared vault was not found"
activate "$main"
xdotool windowsize --sync "$main" 700 760 2>/dev/null
sleep 0.5
measure_main
wait_until "the shared vault's file is not listed" rows_are 1
key_list
key_shown && fail "the second installation's key list is not empty"
shot
keychain2=$(keychain_of "$home2")
has_no_line "$keychain2" "name=$key_name" || fail "the second keychain already holds the key"

step import-key
"$python" "$here/dragsource.py" "$keyfile" >"$work/dragsource.log" 2>&1 &
pids+=($!)
wait_window "Drag Source"
source_win=$win
xdotool windowmove --sync "$source_win" 820 200 2>/dev/null
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$source_win")"
sx=$((X + WIDTH / 2))
sy=$((Y + HEIGHT / 2))
key_list
tx=$((kx + kw / 2))
ty=$((ky + kh / 2))
# Press on the file, drag it across in small moves, let go over the key list.
xdotool mousemove --sync "$sx" "$sy"
sleep 0.3
xdotool mousedown 1
for i in $(seq 1 25); do
  xdotool mousemove $((sx + (tx - sx) * i / 25)) $((sy + (ty - sy) * i / 25))
  sleep 0.04
done
sleep 0.3
shot -dragging
xdotool mouseup 1
wait_until "the dropped key did not reach the second keychain" has_line "$keychain2" "name=$key_name"
wait_until "the key list does not show the dropped key" key_shown
has_line "$keychain2" "password=$key_password" || fail "the imported key has another password"
kill "${pids[-1]}" 2>/dev/null
wait_gone "Drag Source"
shot

step decrypt-again
row 1
double_click $((rx + 60)) $((ry + rh / 2))
choose_path "Where do you want to store the unencrypted file" "$work/restored2"
answer "Success" success
cmp -s "$plain" "$work/restored2/travel plan.bin" \
  || fail "the second installation decrypted other bytes"
shot

step quit-second
quit_program
check_sanitizers
check_time
shot

echo "e2e scenario passed in $SECONDS s; screenshots in $shots"
