# SPDX-License-Identifier: Apache-2.0
# Helpers shared by the end-to-end scenarios, which drive the installed
# theFerrox only through the screen, the mouse and the keyboard (xdotool) and
# find things on screenshots (locate.py).  Sourced, not run.
#
# The sourcing script sets build (the build folder), shots (the screenshot
# folder), work (its scratch folder), here (tests/e2e), src (the source tree),
# python, deadline and wait_limit (seconds), and defines two functions the
# helpers call (and then calls track_programs and, once the tools are
# checked, start_desktop):
#   fail MESSAGE   ends the scenario, naming the step (fail_report,
#                  keep_logs, show_sanitizer_reports)
#   check_alive    ends the scenario when a program that should run has
#                  ended (this file defines one for a single program_pid)
# The helpers every scenario shares come from lib/scenario.bash.
# Helpers hand their results over in variables, not on standard output, so
# that a failure inside them ends the scenario itself and not a subshell.

. "$here/lib/scenario.bash"

# ------------------------------------------------------------- preamble --

# The desktop the scenario's windows show on: DISPLAY when it is set, else a
# virtual display of its own (the first free number from FIRST to LAST), and
# a window manager, which gives the windows their captions (seen on the
# screenshots) and the focus.  If one already runs, openbox leaves and that
# one is used.  Either way the desktop is ready once a window manager has
# announced itself on the root window.
start_desktop() {
  if [ -z "${DISPLAY:-}" ]; then
    need Xvfb
    . "$src/scripts/virtual-display.sh"
    start_virtual_display "${1:-110}" "${2:-140}" || fail "the virtual display did not start"
  fi
  need xprop
  mkdir -p "$work/wm-home"
  HOME=$work/wm-home openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  wait_until "no window manager announced itself on $DISPLAY (see openbox.log)" window_manager_runs
}
window_manager_runs() { [[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *"window id #"* ]]; }

# The program a scenario drives, when it drives one at a time: program_pid,
# and expect_running=1 while it should run.  This check_alive ends the
# scenario when the program has ended meanwhile; a scenario that watches
# other programs defines its own after sourcing this file.
program_pid=""
expect_running=0
check_alive() {
  if [ "$expect_running" = 1 ] && ! kill -0 "$program_pid" 2>/dev/null; then
    expect_running=0
    wait "$program_pid"
    fail "theFerrox ended unexpectedly (exit status $?)"
  fi
}
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }

# Ends the scenario unless $build holds the built program (and ferroxctl,
# with "ctl").
need_built() {
  [ -x "$build/theFerrox.app/Contents/MacOS/theFerrox" ] && { [ "${1:-}" != ctl ] || [ -x "$build/ferroxctl" ]; } \
    || fail "$build holds no built program; build it first (scripts/build.sh)"
}
# Installs the build into the prefix $1 as a user does (cmake --install).
install_into() {
  cmake --install "$build" --prefix "$1" >"$work/install.log" 2>&1 \
    || fail "cmake --install into $1 failed: $(tail -n 3 "$work/install.log")"
}

# ---------------------------------------------------------------- steps --

shot_path() { printf '%s/%02d-%s%s.png' "$shots" "$step_no" "$step_name" "${1:-}"; }
shot() { import -window root "$(shot_path "${1:-}")" 2>/dev/null; }

# The tools a scenario drives and watches the desktop with.
need_desktop_tools() {
  need xdotool
  need import
  need openbox
  "$python" -c 'import gi; gi.require_version("Gtk", "3.0"); from gi.repository import Gtk' 2>/dev/null \
    || fail "python3 with GTK 3 (python3-gi, gir1.2-gtk-3.0) is not installed"
}

# The start of a failure's report: the step, whether theFerrox had ended
# while it should run and, on a display, a screenshot and the windows shown.
fail_report() {
  fail_line "$@"
  if [ "$expect_running" = 1 ] && ! kill -0 "$program_pid" 2>/dev/null; then
    echo "(theFerrox is no longer running)" >&2
  fi
  if [ -n "${DISPLAY:-}" ]; then
    shot -FAILED
    echo "windows on the screen:" >&2
    visible_windows >&2
  fi
}
# keep_logs PATTERN FILE...: copies each of the files there is beside the
# screenshots and shows the last lines of those whose name matches PATTERN
# (a glob; dconf's warnings and blank lines left out).
keep_logs() {
  local pattern=$1 f
  shift
  for f in "$@"; do
    [ -f "$f" ] || continue
    cp "$f" "$shots/"
    # shellcheck disable=SC2053
    [[ $(basename "$f") == $pattern ]] || continue
    echo "--- $(basename "$f") (last lines)" >&2
    grep -v -e "dconf-WARNING" -e '^$' "$f" | tail -n 15 >&2
  done
}

# ------------------------------------------------------------ sanitizers --

# A program of the sanitizer build (build/asan: theFerrox, ferroxctl) writes
# any AddressSanitizer, UBSan or leak report to a file of its own,
# $work/sanitizer/report.PID, rather than to its output: a report stays there
# whatever becomes of the process afterwards (ended by the scenario, its
# status only counted, its output not read), and fail shows it.  The release
# build's programs ignore these settings.
sanitizer_dir=$work/sanitizer
mkdir -p "$sanitizer_dir"
for option in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  export "$option=${!option:+${!option}:}log_path=$sanitizer_dir/report"
done
# Those programs run several times slower: the time limits double.
if grep -qx 'FERROX_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  deadline=$((deadline * 2))
  wait_limit=$((wait_limit * 2))
fi
sanitizer_reports() { compgen -G "$sanitizer_dir/report.*" >/dev/null; }
# Prints the reports and keeps them beside the screenshots.
show_sanitizer_reports() {
  local f
  for f in "$sanitizer_dir"/report.*; do
    [ -f "$f" ] || continue
    cp "$f" "$shots/sanitizer-$(basename "$f")"
    echo "--- sanitizer $(basename "$f")" >&2
    cat "$f" >&2
  done
}
# Ends the scenario when a sanitized program reported anything; called at
# the end, once every program has ended (the leak check runs at exit).
check_sanitizers() {
  sanitizer_reports && fail "a sanitizer reported an error in theFerrox or ferroxctl (report below)"
  return 0
}

# ---------------------------------------------------------------- windows --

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
# A click that does not rely on the pointer moving (xdotool's --sync waits
# for a move, for ever when the pointer is already there).
click_at() {
  xdotool mousemove 0 0
  sleep 0.1
  xdotool mousemove --sync "$1" "$2" click 1
  sleep 0.3
}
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
# Answers the question titled $1 with its Yes button (alt+Y), for questions
# whose Return gives No.
answer_yes() {
  wait_window "$1"
  shot "-${2:-answer}"
  activate "$win"
  press alt+y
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
# The pointer goes to the screen's corner first: a tooltip of the control
# it rests on (shown after a click there) may cover the picture until it fades.
find_picture() {
  local tries=0
  xdotool mousemove 0 0 2>/dev/null
  while :; do
    look || fail "cannot take a screenshot"
    picture_at "$1" && return 0
    tries=$((tries + 1))
    [ "$tries" -lt 10 ] || fail "the image $1 is not on the screen"
    sleep 0.3
  done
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
# Whether the key list shows a name: dark pixels of text in it, or a selected
# first line (a key just created or imported is selected), which leaves the
# white part of the list lower than key_list found it.
key_shown() {
  local box nx ny nw nh
  look || return 1
  # shellcheck disable=SC2086
  box=$(locate keylist "$screen" $region) || return 1
  read -r nx ny nw nh <<<"$box"
  [ "$ny" -gt $((ky + 5)) ] && return 0
  [ "$(locate ink "$screen" $((kx + 2)) $((ky + 2)) $((kw - 4)) $((kh - 4)))" -gt 20 ]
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

# -------------------------------------------------- the accessibility bus --

# The scenarios that read the window as a screen reader does (a11y.py) run
# under a D-Bus session of their own, which ends with them: at their top,
# before anything else, they start themselves again under dbus-run-session
# with FERROX_E2E_BUS=1, DISPLAY moved aside into FERROX_E2E_DISPLAY (and
# put back inside), so that the session's daemon and the accessibility bus
# it starts never put an address on a display that others share.  They set
# faults=() for the checks below.
#
# Starts the session's accessibility bus (at-spi-bus-launcher, by D-Bus
# activation; its socket and settings in $work, never in the real home) and
# exports its address for the program's toolkit bridge and for a11y.py.
start_accessibility_bus() {
  local runtime=$work/bus reply
  need dbus-send
  [ "${FERROX_E2E_BUS:-}" = 1 ] && [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] \
    || fail "the scenario does not run under a D-Bus session of its own"
  mkdir -p "$runtime/home"
  chmod 700 "$runtime"
  # Started before its settings, it would keep its socket in the real home.
  reply=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>&1)
  [[ $reply == *false* ]] || fail "the accessibility bus was started before its settings were made ($reply)"
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.UpdateActivationEnvironment \
    "dict:string:string:XDG_RUNTIME_DIR,$runtime,HOME,$runtime/home,XDG_CACHE_HOME,$runtime/home/.cache,XDG_CONFIG_HOME,$runtime/home/.config,GSETTINGS_BACKEND,memory" \
    >/dev/null 2>&1 || fail "cannot set the D-Bus session's activation environment"
  reply=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>&1) \
    || fail "the accessibility bus did not start (at-spi2-core): $reply"
  read -r AT_SPI_BUS_ADDRESS <<<"$reply"
  export AT_SPI_BUS_ADDRESS
  "$python" -c 'import pyatspi' 2>/dev/null || fail "python3-pyatspi is not installed (scripts/install-deps.sh installs it)"
}
# Runs a11y.py's COMMAND on the program ($program_pid); its output is shown
# and kept beside the screenshots (NN-step-a11y.txt), and so are the
# screenshots it takes of windows that come and go.
a11y() {
  local command=$1 at
  shift
  at=$(printf '%s/%02d-%s' "$shots" "$step_no" "$step_name")
  A11Y_SHOTS=$at "$python" "$here/a11y.py" "$command" "$program_pid" "$@" 2>&1 | tee -a "$at-a11y.txt"
  return "${PIPESTATUS[0]}"
}
# A check that failed without stopping the scenario: noted in faults (with a
# screenshot), and the scenario fails at its end (show_faults lists them).
fault() {
  faults+=("step $(printf %02d "$step_no") '$step_name': $*")
  shot -FAULT
}
show_faults() {
  local f
  [ "${#faults[@]}" -gt 0 ] || return 0
  echo "faults found on the way (a11y.py's output, with the trees it saw: $shots/*-a11y.txt):" >&2
  for f in "${faults[@]}"; do echo "  $f" >&2; done
}
# Runs a group of a11y.py's checks (a11y's arguments): a fault is noted and
# the scenario goes on; a window or program missing from the bus ends it.
checks() {
  local what=$1 status
  shift
  a11y "$@"
  status=$?
  check_alive
  case $status in
    0) ;;
    1) fault "$what" ;;
    *) fail "$what: not on the accessibility bus" ;;
  esac
  return "$status"
}
