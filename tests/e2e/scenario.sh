#!/usr/bin/env bash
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

pids=()
xvfb_pid=""
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

step_no=0
step_name="set-up"
step() {
  step_no=$((step_no + 1))
  step_name=$1
  printf '%02d %-14s (at %3d s)\n' "$step_no" "$step_name" "$SECONDS"
}
shot_path() { printf '%s/%02d-%s%s.png' "$shots" "$step_no" "$step_name" "${1:-}"; }
shot() { import -window root "$(shot_path "${1:-}")" 2>/dev/null; }
fail() {
  echo "E2E FAILED at step $(printf %02d "$step_no") '$step_name': $*" >&2
  if [ "${expect_running:-0}" = 1 ] && ! kill -0 "$program_pid" 2>/dev/null; then
    echo "(theFerrox is no longer running)" >&2
  fi
  [ -n "${DISPLAY:-}" ] && shot -FAILED
  echo "windows on the screen:" >&2
  visible_windows >&2
  for log in "$work"/*.log; do
    [ -f "$log" ] || continue
    cp "$log" "$shots/"
    case $(basename "$log") in
      program*|dragsource*) ;;
      *) continue ;;
    esac
    echo "--- $(basename "$log") (last lines)" >&2
    grep -v -e "dconf-WARNING" -e '^$' "$log" | tail -n 15 >&2
  done
  echo "screenshots: $shots" >&2
  exit 1
}
need() { command -v "$1" >/dev/null || fail "$1 is not installed (scripts/install-deps.sh installs it)"; }
check_time() { [ "$SECONDS" -lt "$deadline" ] || fail "the scenario took longer than $deadline seconds"; }

# ---------------------------------------------------------------- windows --
# Helpers hand their results over in variables, not on standard output, so
# that a failure inside them ends the scenario itself and not a subshell.

visible_windows() {
  local w
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    echo "  $w \"$(xdotool getwindowname "$w" 2>/dev/null)\""
  done
}
# The id of the visible window with exactly this title, or nothing.
window_titled() {
  local re
  re=$(printf '%s' "$1" | sed 's/[][\.*^$?+(){}|/]/\\&/g')
  xdotool search --onlyvisible --name "^$re\$" 2>/dev/null | tail -n 1
}
# While the program should be running, a crash ends the scenario at once.
program_pid=""
expect_running=0
check_alive() {
  if [ "$expect_running" = 1 ] && ! kill -0 "$program_pid" 2>/dev/null; then
    wait "$program_pid"
    fail "theFerrox ended unexpectedly (exit status $?)"
  fi
}
# Sets win to the window with this title once it is there.
wait_window() {
  local i
  for ((i = 0; i < wait_limit * 10; i++)); do
    check_alive
    win=$(window_titled "$1")
    if [ -n "$win" ]; then
      sleep 0.3   # let it draw
      return 0
    fi
    sleep 0.1
  done
  fail "no window \"$1\" appeared within $wait_limit s"
}
wait_gone() {
  local i
  for ((i = 0; i < wait_limit * 10; i++)); do
    check_alive
    [ -z "$(window_titled "$1")" ] && return 0
    sleep 0.1
  done
  fail "the window \"$1\" did not close within $wait_limit s"
}
# Waits until the command succeeds.
wait_until() {
  local what=$1 i
  shift
  check_time
  for ((i = 0; i < wait_limit * 10; i++)); do
    check_alive
    "$@" && return 0
    sleep 0.1
  done
  fail "$what (waited $wait_limit s)"
}
activate() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1" >/dev/null 2>&1
  sleep 0.2
}
click() { xdotool mousemove --sync "$1" "$2" click 1; sleep 0.3; }
double_click() { xdotool mousemove --sync "$1" "$2" click --repeat 2 --delay 80 1; sleep 0.3; }
type_text() { xdotool type --delay 25 -- "$1"; }
press() { xdotool key "$@"; sleep 0.2; }

# Answers a message box by its caption with its default button (Return).
answer() {
  wait_window "$1"
  shot "-${2:-answer}"
  activate "$win"
  press Return
  wait_gone "$1"
}
# Picks a file or folder in the toolkit's file chooser titled $1 by typing
# its path into the location field (ctrl+L) and pressing Return.  The chooser
# opens on "Recent", where a typed location is not accepted, so it first goes
# to the home folder (alt+Home).
choose_path() {
  wait_window "$1"
  activate "$win"
  press alt+Home
  press ctrl+l
  type_text "$2"
  sleep 0.3
  shot "-chooser"
  press Return
  wait_gone "$1"
}
# Saves under a path in the chooser titled $1: the name field has the focus
# and takes a whole path.
save_as() {
  wait_window "$1"
  activate "$win"
  press ctrl+a
  type_text "$2"
  sleep 0.3
  shot "-chooser"
  press Return
  wait_gone "$1"
}

# ----------------------------------------------------- finding on screen --

screen=$work/screen.ppm   # uncompressed: quicker to take and to read
locate() { "$python" "$here/locate.py" "$@" 2>/dev/null; }
look() { check_alive; import -window root "ppm:$screen" 2>/dev/null; }
# Sets px, py to the centre of one of the program's images (tool or button)
# on the screenshot just taken.
picture_at() {
  local at
  at=$(locate image "$screen" "$src/resources/$1") || return 1
  read -r px py <<<"$at"
}
find_picture() {
  look || fail "cannot take a screenshot"
  picture_at "$1" || fail "the image $1 is not on the screen"
}
# Sets region to the part of the main window between the toolbar and the
# buttons, which holds the key list and the file list.
measure_main() {
  local top x WIDTH=1280 X=0
  eval "$(xdotool getwindowgeometry --shell "$main" 2>/dev/null)"
  find_picture createKey.png
  top=$py
  picture_at addFiles.png || fail "the image addFiles.png is not on the screen"
  x=$((X > 10 ? X - 10 : 0))
  region="$x $((top + 30)) $((WIDTH + 20)) $((py - top - 60))"
}
# Sets kx, ky, kw, kh to the key list.
key_list() {
  local box
  look || fail "cannot take a screenshot"
  # shellcheck disable=SC2086
  box=$(locate keylist "$screen" $region) || fail "cannot see the key list"
  read -r kx ky kw kh <<<"$box"
}
# Whether the key list shows a name (dark pixels of text in it).
key_shown() {
  look && [ "$(locate ink "$screen" $((kx + 2)) $((ky + 2)) $((kw - 4)) $((kh - 4)))" -gt 20 ]
}
# Sets rows to the file list's unselected rows, one "x y w h" line each.
file_rows() {
  rows=""
  look || return 1
  # shellcheck disable=SC2086
  rows=$(locate filerows "$screen" $region)
  return 0
}
rows_are() { file_rows && [ "$(grep -c . <<<"$rows")" -eq "$1" ]; }
# Sets rx, ry, rw, rh to row $1 (from 1) of the file list.
row() {
  file_rows || fail "cannot take a screenshot"
  read -r rx ry rw rh < <(sed -n "${1}p" <<<"$rows")
  [ -n "${rh:-}" ] || fail "the file list has no row $1"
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
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }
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

# ================================================================= set-up ==

step install
need xdotool
need import
need openbox
"$python" -c 'import gi; gi.require_version("Gtk", "3.0"); from gi.repository import Gtk' 2>/dev/null \
  || fail "python3 with GTK 3 (python3-gi, gir1.2-gtk-3.0) is not installed"
[ -x "$build/theFerrox.app/Contents/MacOS/theFerrox" ] \
  || fail "$build holds no built program; build it first (scripts/build.sh)"
first=$work/first
second=$work/second
for prefix in "$first" "$second"; do
  cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 \
    || fail "cmake --install into $prefix failed: $(tail -n 3 "$work/install.log")"
done

if [ -z "${DISPLAY:-}" ]; then
  need Xvfb
  . "$src/scripts/virtual-display.sh"
  start_virtual_display 110 140 || fail "the virtual display did not start"
fi
# A window manager gives the windows their captions (seen on the
# screenshots) and the focus.  If one already runs, openbox leaves and that
# one is used.
mkdir -p "$work/wm-home"
HOME=$work/wm-home openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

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
answer "Delete File?" question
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
check_time
shot

echo "e2e scenario passed in $SECONDS s; screenshots in $shots"
