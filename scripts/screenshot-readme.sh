#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Takes the README's picture of the main window, docs/main-window.png: a demo
# home with two keys and a Dropbox vault holding a few encrypted files, the
# real program on a virtual X display, the screenshot cropped to its window.
#   BUILD_DIR  build folder to use (default: build)
#   DISPLAY    an X display to use; when unset a private Xvfb is started
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
out=$root/docs/main-window.png

cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target theFerrox ferroxctl >/dev/null

demo=$(mktemp -d "${TMPDIR:-/tmp}/ferrox-demo.XXXXXX")
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$demo"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  . "$root/scripts/virtual-display.sh"
  start_virtual_display 150 199 || { echo "could not start a virtual X display" >&2; exit 1; }
fi

# The demo home: a keychain whose update check goes nowhere, a window tall
# enough to show the files, two keys and the Dropbox vault.
export HOME=$demo/alex
support="$HOME/Library/Application Support"
vault="$HOME/Dropbox/Ferrox"
mkdir -p "$support" "$vault" "$demo/files"
printf '[General]\nsiteHost=127.0.0.1:9\nsizeX=560\nsizeY=700\nposX=0\nposY=0\n' >"$support/Ferrox.conf"
chmod 600 "$support/Ferrox.conf"

ctl() { "$build/ferroxctl" --quiet "$@" >/dev/null; }
ctl keys create Family --generated
printf 'correct horse battery staple\n' | ctl keys create Work --password-stdin
printf 'Quarterly figures\n' >"$demo/files/budget-2025.xlsx"
printf 'Passport scan\n' >"$demo/files/passport.pdf"
printf 'Meeting notes\n' >"$demo/files/notes.txt"
printf 'Holiday plans\n' >"$demo/files/holiday.jpg"
ctl encrypt --vault "$vault" --key Work "$demo/files/budget-2025.xlsx" "$demo/files/notes.txt"
ctl encrypt --vault "$vault" --key Family "$demo/files/passport.pdf" "$demo/files/holiday.jpg"

# The program works in the folder that holds its bundle.
(cd "$build" && exec ./theFerrox.app/Contents/MacOS/theFerrox) >"$demo/program.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 1 100); do
  window=$(xdotool search --name '^theFerrox Pro$' 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the main window did not appear" >&2; cat "$demo/program.log" >&2; exit 1; }
sleep 2  # let the first idle step and the drawing finish

eval "$(xdotool getwindowgeometry --shell "$window")"
mkdir -p "$(dirname "$out")"
import -window root "$demo/screen.png"
convert "$demo/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -strip "$out"
echo "wrote $out (${WIDTH}x${HEIGHT})"
