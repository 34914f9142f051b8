#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The toolkit's own file choosers, driven through the screen, the mouse and
# the keyboard (xdotool) on a virtual X display, with the installed theFerrox:
#
#   a home whose keychain holds two keys made by ferroxctl and a Dropbox
#   vault; the second key is chosen by a click on its row of the key list;
#   the add-file button opens "What file would you like to add to Vault?"
#   in the home folder (not on "Recent", where a typed location is not
#   taken, nor in the program's folder), where a 2 MB file is typed (ctrl+L)
#   and opened: it is encrypted behind the progress window, which runs while
#   the main window is activated again after the chooser closed;
#   the chooser opens again on a folder of 30 small files and two of 1.5 MB,
#   all of them are selected (ctrl+A in its file list) and opened at once:
#   the batch encrypts them and ends with its summary, which is answered;
#   the key is exported through "Where do you want to store the key".
#
# Checked: the program runs on after every step and quits cleanly; every
# file lies in the vault, vault.conf records it with the clicked key, and
# ferroxctl decrypts it with that key to the original bytes; the exported
# key file holds that key.
#
# Screenshots and the program's output go to BUILD_DIR/e2e-screenshots-picker/.
# Usage: file_picker.sh BUILD_DIR
# Uses DISPLAY when it is set, otherwise starts its own Xvfb.  Needs xdotool,
# ImageMagick's import, openbox and python3 with GTK 3 (scripts/install-deps.sh).
set -uo pipefail

build=$(cd "${1:?usage: file_picker.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
shots=$build/e2e-screenshots-picker
python=/usr/bin/python3   # the system's python, which has the GTK bindings
deadline=240              # seconds for the whole scenario (a bound, not a speed test)
wait_limit=20             # seconds for any one thing to appear or go
ctl=$build/ferroxctl

rm -rf "$shots"
mkdir -p "$shots"
work=$(mktemp -d "${TMPDIR:-/tmp}/ferrox-e2e-picker.XXXXXX")

. "$here/lib/desktop.bash"
track_programs

fail() {
  fail_report "$@"
  keep_logs '@(program|ctl)*' "$work"/*.log "$vault/vault.conf"
  echo "screenshots: $shots" >&2
  exit 1
}
vault=""

# Whether vault.conf records the vault file $1 with the chosen key.
indexed() { has_line "$vault/vault.conf" "$1=$key_name"; }
# Decrypts the vault files named in the arguments with ferroxctl, with the
# keys of the keychain, and compares each with its original in $plain_dir.
same_as_plain() {
  local plain_dir=$1 out name
  shift
  out=$work/decrypted-$step_no
  mkdir -p "$out"
  "$ctl" --keychain "$keychain" --quiet decrypt --vault "$vault" --out "$out" "$@" >>"$work/ctl.log" 2>&1 \
    || fail "ferroxctl could not decrypt the vault files: $(tail -n 2 "$work/ctl.log")"
  for name in "$@"; do
    cmp -s "$plain_dir/$name" "$out/$name" || fail "the vault file $name does not decrypt to its original"
  done
}
# The chooser's file list has the focus once a file in it is clicked; the
# list fills the right part of the chooser, rows from top to bottom here.
# Picks a file in the chooser titled $1 as choose_path does, but from the
# folder the chooser opened in: a chooser on "Recent" does not take it.
choose_path_where_it_opens() {
  wait_window "$1"
  activate "$win"
  press ctrl+l
  type_text "$2"
  sleep 0.3
  shot "-chooser"
  press Return
  wait_gone "$1"
}
click_in_chooser_list() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)"
  click_at $((X + WIDTH * 2 / 3)) $((Y + HEIGHT / 3))
}

# ================================================================= set-up ==

step install
need_desktop_tools
need_built ctl
prefix=$work/prefix
install_into "$prefix"

start_desktop 110 140

step keychain
home=$work/home
keychain=$(keychain_of "$home")
vault=$home/Dropbox/Ferrox
mkdir -p "$(dirname "$keychain")" "$vault"
{
  printf '[General]\nsiteHost=127.0.0.1:1\nposX=10\nposY=40\nsizeX=700\nsizeY=700\n'
  printf '[VaultManager]\nnumVaults=1\ncurVault=0\n'
  printf '[VaultManager/Vault0]\npath=%s\nname=DropBox\n' "$vault"
} >"$keychain"
chmod 600 "$keychain"
# Two keys, so that the click chooses one: the second row's is used.
other_name="Archive"
key_name="Picker Key"
key_password="chosen by a click 7"
echo "not this one" | "$ctl" --keychain "$keychain" keys create "$other_name" --password-stdin >>"$work/ctl.log" 2>&1 \
  || fail "ferroxctl could not create the key $other_name: $(tail -n 2 "$work/ctl.log")"
echo "$key_password" | "$ctl" --keychain "$keychain" keys create "$key_name" --password-stdin >>"$work/ctl.log" 2>&1 \
  || fail "ferroxctl could not create the key $key_name: $(tail -n 2 "$work/ctl.log")"
has_line "$keychain" "password=$key_password" || fail "the keychain does not hold the key's password"

# One large file alone, and a folder of many small files and two large ones.
single=$work/single
many=$work/many
mkdir -p "$single" "$many"
big_name="large-2MB.bin"
head -c $((2 * 1024 * 1024)) /dev/urandom >"$single/$big_name"
for i in $(seq -w 1 30); do head -c $((500 + 37 * 10#$i)) /dev/urandom >"$many/small-$i.txt"; done
head -c 1500000 /dev/urandom >"$many/large-a.bin"
head -c 1600000 /dev/urandom >"$many/large-b.bin"
mapfile -t many_names < <(cd "$many" && ls)

# ================================================================ program ==

step start
env HOME="$home" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
  "$prefix/bin/theferrox" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
expect_running=1
wait_window "theFerrox Pro"
main=$win
activate "$main"
measure_main
shot

step choose-key
key_list
look || fail "cannot take a screenshot"
lines=$(locate textlines "$screen" $((kx + 2)) $((ky + 2)) $((kw - 4)) $((kh - 4)))
[ "$(grep -c . <<<"$lines")" -eq 2 ] || fail "the key list does not show two names (lines of text: ${lines:-none})"
read -r line_y line_h < <(sed -n 2p <<<"$lines")
click_at $((kx + 40)) $((line_y + line_h / 2))
shot

step add-file
find_picture addFiles.png
click_at "$px" "$py"
choose_path_where_it_opens "What file would you like to add to Vault?" "$single/$big_name"
# The row is drawn once the handler that also saved vault.conf returned.
wait_until "the file list does not show one row" rows_are 1
wait_gone "Encrypting"
test -f "$vault/$big_name" || fail "no vault file $vault/$big_name"
indexed "$big_name" || fail "vault.conf does not record $big_name with the key \"$key_name\""
same_as_plain "$single" "$big_name"
shot

step add-many
find_picture addFiles.png
click_at "$px" "$py"
chooser="What file would you like to add to Vault?"
wait_window "$chooser"
activate "$win"
press alt+Home
press ctrl+l
type_text "$many/"
press Return
sleep 0.5
click_in_chooser_list "$win"
press ctrl+a
sleep 0.3
shot -chooser
press Return
wait_gone "$chooser"
answer "Encrypting Finished" summary
for name in "${many_names[@]}"; do
  indexed "$name" || fail "vault.conf does not record $name with the key \"$key_name\""
done
check_alive
same_as_plain "$many" "${many_names[@]}"
indexed "$big_name" || fail "vault.conf lost $big_name"
shot

step export-key
keyfile=$work/exported/picker-key.ini
mkdir -p "$(dirname "$keyfile")"
find_picture export.png
click_at "$px" "$py"
save_as "Where do you want to store the key" "$keyfile"
wait_until "no key file $keyfile" test -s "$keyfile"
for line in "numKeys=1" "type=0" "name=$key_name" "password=$key_password"; do
  has_line "$keyfile" "$line" || fail "the key file lacks \"$line\""
done
check_alive
shot

step quit
activate "$main"
expect_running=0
press ctrl+q
wait_until "the program did not end after ctrl+Q" program_ended
wait "$program_pid"
status=$?
[ "$status" -eq 0 ] || fail "the program ended with exit status $status"
check_time
echo "file-picker scenario passed in $SECONDS s; screenshots in $shots"
