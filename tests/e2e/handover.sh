#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Files handed to theFerrox from the command line while its window runs, on
# a virtual X display, with a home and an XDG_RUNTIME_DIR of the scenario's:
#
#   the installed launcher started once: one main window, its socket 0600 in
#   the runtime folder; `theferrox "report one.txt"` (a relative path) from
#   another process ends at once with status 0, and the running window asks
#   for the key (none selected): Down, Return picks Beta; the file is in the
#   vault with Beta (vault.conf, and ferroxctl decrypts it to the original);
#   two more files handed over at once: no question now (Beta is selected),
#   the batch's summary answered;
#   the window minimized, `theferrox` alone: it ends with status 0 and the
#   window is shown again, still one main window;
#   hostile clients on the socket (python3): garbage, 10 MB, a connection
#   that sends half a message and holds on (a start meanwhile still hands
#   over), a directory's path and a device's (refused as a drop refuses
#   them, "Cannot Process"), a process of uid 65534 on the socket opened to
#   everyone for the moment (closed unread); the vault is as it was and the
#   window answers;
#   the socket given to another user (chown 65534): a later start does not
#   use it and opens a window of its own.
#
# Screenshots of every step and the programs' output go to
# BUILD_DIR/e2e-screenshots-handover/.
#
# Usage: handover.sh BUILD_DIR
# Uses DISPLAY when it is set, otherwise starts its own Xvfb.  Needs xdotool,
# ImageMagick's import, openbox and python3 with GTK 3 (scripts/install-deps.sh).
set -uo pipefail

build=$(cd "${1:?usage: handover.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
shots=$build/e2e-screenshots-handover
python=/usr/bin/python3   # the system's python, which has the GTK bindings
deadline=180              # seconds for the whole scenario (a bound, not a speed test)
wait_limit=20             # seconds for any one thing to appear or go
ctl=$build/ferroxctl

rm -rf "$shots"
mkdir -p "$shots"
work=$(mktemp -d "${TMPDIR:-/tmp}/ferrox-e2e-handover.XXXXXX")

. "$here/lib/desktop.bash"
track_programs

fail() {
  fail_report "$@"
  keep_logs '*' "$work"/*.log "$vault/vault.conf"
  show_sanitizer_reports
  echo "screenshots: $shots" >&2
  exit 1
}
vault=""

# The main windows of the process $1.
main_windows() { xdotool search --all --onlyvisible --pid "$1" --name '^theFerrox Pro$' 2>/dev/null; }
shows_main() { [ -n "$(main_windows "$1")" ]; }
hides_main() { [ -z "$(main_windows "$1")" ]; }
one_main_window() {
  local n
  n=$(main_windows "$program_pid" | grep -c .)
  [ "$n" -eq 1 ] || fail "$n main windows of theFerrox are shown, not one"
}
# The launcher as a file manager starts it, with the scenario's environment,
# from the folder $1; it must end by itself, with status 0, within the wait.
later_start() {
  local from=$1 pid i
  shift
  (cd "$from" && exec env "${environment[@]}" "$prefix/bin/theferrox" "$@") >>"$work/later.log" 2>&1 &
  pid=$!
  for ((i = 0; i < wait_limit * 10; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    fail "theferrox $* did not end within $wait_limit s (it opened a window of its own?)"
  fi
  wait "$pid" || fail "theferrox $* ended with exit status $?"
}
indexed_with() { has_line "$vault/vault.conf" "$(printf '%s' "$1" | sed 's/ /\\ /g')=$2"; }
# The vault file $1 decrypts with ferroxctl to the original in $docs.
decrypts() {
  rm -rf "$work/out"
  mkdir -p "$work/out"
  env HOME="$home" "$ctl" --keychain "$keychain" --quiet decrypt --vault "$vault" --out "$work/out" "$1" \
    >>"$work/ctl.log" 2>&1 || fail "ferroxctl cannot decrypt $1"
  cmp -s "$docs/$1" "$work/out/$1" || fail "$1 does not decrypt to the original"
}
# What the vault holds now: names, sizes and the index.
vault_state() { (cd "$vault" && ls -la --time-style=+ . && cat vault.conf) 2>&1; }
# Sends the bytes python writes to stdout (its argument) to the socket, as
# a client that is not theFerrox; prints the reply.
raw_client() {
  "$python" - "$socket" "$1" <<'EOF'
import socket, sys
path, kind = sys.argv[1], sys.argv[2]
head = b"theFerrox hand-over 1\n"
data = {
    "garbage": b"\x00\xffGET / HTTP/1.1\r\n\r\n" * 50,
    "huge": head + b"/" + b"x" * (10 * 1024 * 1024),
    "front": head,
}.get(kind)
if data is None:
    data = head + kind.encode() + b"\0"
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.settimeout(10)
s.connect(path)
try:
    s.sendall(data)
    s.shutdown(socket.SHUT_WR)
    print(repr(s.recv(64)))
except OSError as e:
    print("closed:", e.__class__.__name__)
EOF
}

# ================================================================= set-up ==

step install
need_desktop_tools
need_built ctl
prefix=$work/prefix
install_into "$prefix"
start_desktop 110 140

home=$work/home
make_home "$home"
keychain=$(keychain_of "$home")
vault=$home/Dropbox/Ferrox
mkdir -p "$vault"   # an existing vault folder: start-up opens it without asking
runtime=$work/run
mkdir -p "$runtime"
chmod 700 "$runtime"
env HOME="$home" "$ctl" --keychain "$keychain" --quiet keys create Alpha --generated >>"$work/ctl.log" 2>&1 \
  || fail "ferroxctl cannot create the key Alpha"
printf 'beta password 7\n' | env HOME="$home" "$ctl" --keychain "$keychain" --quiet keys create Beta --password-stdin \
  >>"$work/ctl.log" 2>&1 || fail "ferroxctl cannot create the key Beta"
docs=$work/documents
mkdir -p "$docs"
for name in "report one.txt" "two.bin" "three.bin" "four.bin"; do
  head -c $((1000 + RANDOM % 5000)) /dev/urandom >"$docs/$name"
done
environment=(HOME="$home" XDG_RUNTIME_DIR="$runtime" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1)

# ================================================================ program ==

step start
(cd "$work" && exec env "${environment[@]}" "$prefix/bin/theferrox") >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
expect_running=1
wait_window "theFerrox Pro"
main=$win
shot
one_main_window
socket=$(compgen -G "$runtime/theferrox-$(id -u)-*.sock" | head -n 1)
[ -S "$socket" ] || fail "no socket in $runtime ($(ls -la "$runtime"))"
[ "$(stat -c %a "$socket")" = 600 ] || fail "the socket's mode is $(stat -c %a "$socket"), not 600"
[ "$(stat -c %u "$socket")" = "$(id -u)" ] || fail "the socket is not the user's own"

step hand-over
# A relative path, from the folder of the file, as a terminal gives it.
later_start "$docs" "report one.txt"
wait_window "Select Key"
shot -question
activate "$win"
press Down     # the list starts on Alpha; Beta is below
shot -chosen
press Return
wait_gone "Select Key"
wait_until "the vault holds no \"report one.txt\" with Beta" indexed_with "report one.txt" Beta
[ -f "$vault/report one.txt" ] || fail "no vault file \"report one.txt\""
decrypts "report one.txt"
sleep 0.5
shot
one_main_window

step batch
later_start "$work" "$docs/two.bin" "$docs/three.bin"
answer "Encrypting Finished" summary
for name in two.bin three.bin; do
  wait_until "the vault holds no $name with Beta" indexed_with "$name" Beta
  decrypts "$name"
done
[ -z "$(window_titled "Select Key")" ] || fail "the key was asked for although Beta is selected"
shot
one_main_window

step raise
xdotool windowminimize --sync "$main" 2>/dev/null
wait_until "the window was not minimized" hides_main "$program_pid"
later_start "$work"
wait_until "the running window did not come back to the front" shows_main "$program_pid"
sleep 0.5
shot
one_main_window

step hostile
before=$(vault_state)
reply=$(raw_client garbage)
[[ $reply == *taken* ]] && fail "garbage was taken: $reply"
reply=$(raw_client huge)
[[ $reply == *taken* ]] && fail "10 MB were taken: $reply"
# A connection that holds on with half a message: the window still takes
# another start's hand-over meanwhile.
"$python" - "$socket" <<'EOF' &
import socket, sys, time
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect(sys.argv[1])
s.sendall(b"theFerrox hand-over 1\n/tmp/half")
time.sleep(8)
EOF
holder=$!
pids+=("$holder")
sleep 0.5
later_start "$work"
reply=$(raw_client front)
[[ $reply == *taken* ]] || fail "the window did not answer beside a connection that holds on: $reply"
kill "$holder" 2>/dev/null
# Paths that are not regular files go through the checks of a drop.
mkfifo "$work/pipe"
reply=$(raw_client "$work/pipe")
[[ $reply == *taken* ]] || fail "the window did not take a well-formed hand-over: $reply"
wait_window "Cannot Process"
shot -pipe
activate "$win"
press Return
wait_gone "Cannot Process"
reply=$(raw_client /dev/null)
wait_window "Cannot Process"
shot -device
activate "$win"
press Return
wait_gone "Cannot Process"
# A process of another user, with the socket and its folder opened to
# everyone for the moment: the window closes its connection unread.
chmod 711 "$work" "$runtime"
chmod 666 "$socket"
cp "$docs/four.bin" "$work/other.bin"
chmod 644 "$work/other.bin"
reply=$(setpriv --reuid 65534 --regid 65534 --clear-groups "$python" - "$socket" "$work/other.bin" <<'EOF'
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.settimeout(10)
try:
    s.connect(sys.argv[1])
    s.sendall(b"theFerrox hand-over 1\n" + sys.argv[2].encode() + b"\0")
    s.shutdown(socket.SHUT_WR)
    print(repr(s.recv(64)))
except OSError as e:
    print("closed:", e.__class__.__name__, e)
EOF
)
chmod 700 "$work" "$runtime"
chmod 600 "$socket"
[[ $reply == *taken* ]] && fail "the window took a hand-over from uid 65534: $reply"
[[ $reply == *PermissionError* ]] && fail "uid 65534 could not reach the socket opened to everyone: $reply"
sleep 1
check_alive
[ -z "$(window_titled "Select Key")" ] || fail "a hand-over of uid 65534 reached the window"
[ "$(vault_state)" = "$before" ] || fail "the vault changed: $(vault_state)"
one_main_window

step foreign-socket
chown 65534:65534 "$socket" || fail "cannot give the socket to uid 65534"
(cd "$work" && exec env "${environment[@]}" "$prefix/bin/theferrox" "$docs/four.bin") >"$work/foreign.log" 2>&1 &
foreign_pid=$!
pids+=("$foreign_pid")
wait_until "a start beside another user's socket did not open a window of its own" \
  shows_main "$foreign_pid"
kill -0 "$foreign_pid" || fail "the start beside another user's socket ended"
wait_window "Select Key"
shot
# The question is the new window's: the running one took nothing.
[ "$(xdotool search --all --onlyvisible --pid "$program_pid" --name '^Select Key$' | grep -c .)" -eq 0 ] \
  || fail "the running window asked for the key: the foreign socket was used"
activate "$win"
press Escape
wait_gone "Select Key"
indexed_with four.bin Beta && fail "four.bin was encrypted although the question was cancelled"
activate "$(main_windows "$foreign_pid" | head -n 1)"
press ctrl+q
foreign_ended() { ! kill -0 "$foreign_pid" 2>/dev/null; }
wait_until "the second window did not end after ctrl+Q" foreign_ended

step quit
activate "$main"
expect_running=0
press ctrl+q
wait_until "the program did not end after ctrl+Q" program_ended
wait "$program_pid"
status=$?
[ "$status" -eq 0 ] || fail "the program ended with exit status $status"
check_sanitizers
echo "E2E PASSED (screenshots: $shots)"
