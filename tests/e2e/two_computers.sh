#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Two computers sharing the Dropbox vault through a real sync engine:
#
#   two home folders, A and B, each with a keychain holding the same two keys
#   (each computer makes one with ferroxctl and imports the other's key
#   file); two Syncthing instances, one per computer, on the loopback
#   interface only, keep A's and B's "Dropbox/Ferrox" folders in step
#   (their own ports, no discovery, relays or NAT traversal, each knowing
#   the other by device ID and address; the folder watched for changes).
#
# Checked, one named step each:
#   both-add  ferroxctl encrypts three files on each computer at once, while
#             both have the folder's syncing paused, so that Syncthing finds
#             both indexes changed and keeps one as
#             "vault.sync-conflict-*.conf";
#             afterwards `ferroxctl list` shows on both computers all six
#             files with their keys, none "Unknown", and never the index's
#             conflict copy;
#   merge     another file encrypted on A: once synced, no conflict copy of
#             the index is left on either computer and vault.conf records
#             every file;
#   notes     notes.txt encrypted on both while apart, different texts with
#             different keys: both versions arrive on both computers, the
#             second listed as "conflict copy of notes.txt" with its key, and
#             each decrypts to its own text;
#   window    theFerrox runs with B's home; a file ferroxctl adds on A shows
#             up as a new row of its file list within a few seconds of
#             reaching B, without the window being touched;
#   large     a 200 MB encrypt on A while both folders are listed every few
#             milliseconds: A never shows a temporary ".NAME.ferrox-*", and B
#             never shows any name but complete files (Syncthing's own
#             ".syncthing.*.tmp" aside), the new file arriving whole.
#
# Screenshots, the programs' output and Syncthing's logs of a failed run go
# to BUILD_DIR/e2e-screenshots-sync/.
# Usage: two_computers.sh BUILD_DIR
# Uses DISPLAY when it is set, otherwise starts its own Xvfb.  Needs
# syncthing, curl, xdotool, ImageMagick's import, openbox and python3 with
# GTK 3 (scripts/install-deps.sh).
set -uo pipefail

build=$(cd "${1:?usage: two_computers.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
shots=$build/e2e-screenshots-sync
python=/usr/bin/python3   # the system's python, which has the GTK bindings
deadline=240              # seconds for the whole scenario (a bound, not a speed test)
wait_limit=20             # seconds for a window or a row to appear
sync_limit=30             # seconds for the two folders to come into step
ctl=$build/ferroxctl

rm -rf "$shots"
mkdir -p "$shots"
work=$(mktemp -d "${TMPDIR:-/tmp}/ferrox-e2e-sync.XXXXXX")

. "$here/lib/desktop.bash"
. "$here/lib/syncthing.bash"
track_programs wait
computers=(A B)

fail() {
  local f
  fail_report "$@"
  for f in "$work"/*.log "$work"/*.txt; do
    [ -f "$f" ] && cp "$f" "$shots/"
  done
  for c in A B; do
    [ -n "${vault[$c]:-}" ] && ls -la "${vault[$c]}" >"$shots/folder-$c.txt" 2>&1
    [ -f "${vault[$c]:-}/vault.conf" ] && cp "${vault[$c]}/vault.conf" "$shots/vault-$c.conf"
  done
  if [ -f "$work/window.log" ]; then
    echo "--- window.log (last lines)" >&2
    grep -v -e "dconf-WARNING" -e '^$' "$work/window.log" | tail -n 15 >&2
  fi
  show_sanitizer_reports
  echo "logs and screenshots: $shots" >&2
  exit 1
}
# The Syncthing instances must run throughout, the window while it is up.
window_pid=""
window_running=0
check_alive() {
  st_check_alive
  if [ "$window_running" = 1 ] && ! kill -0 "$window_pid" 2>/dev/null; then
    window_running=0
    wait "$window_pid"
    fail "theFerrox ended unexpectedly (exit status $?)"
  fi
}

# ------------------------------------------------------------- computers --

# encrypt_on C KEY FILE...: encrypts C's plain files into C's vault.
encrypt_on() {
  local c=$1 key=$2
  shift 2
  (cd "${plain[$c]}" && ctl_on "$c" encrypt --vault "${vault[$c]}" --key "$key" "$@") \
    >>"$work/ctl-$c.log" 2>&1
}
# Runs the two commands (each a string) at the same moment and fails naming
# the one that fails.
at_once() {
  local pa pb sa sb
  eval "$1" &
  pa=$!
  eval "$2" &
  pb=$!
  wait "$pa"
  sa=$?
  wait "$pb"
  sb=$?
  [ "$sa" -eq 0 ] || fail "on A, '$1' failed: $(tail -n 2 "$work/ctl-A.log")"
  [ "$sb" -eq 0 ] || fail "on B, '$2' failed: $(tail -n 2 "$work/ctl-B.log")"
}
# ================================================================= set-up ==

step install
need syncthing
need curl
need_desktop_tools
need_built ctl
prefix=$work/prefix
install_into "$prefix"
echo "   $(syncthing --version | cut -d' ' -f1-2)"

step computers
for c in A B; do
  home[$c]=$work/home-$c
  keychain[$c]=$(keychain_of "${home[$c]}")
  vault[$c]=${home[$c]}/Dropbox/Ferrox
  plain[$c]=$work/plain-$c
  mkdir -p "$(dirname "${keychain[$c]}")" "${vault[$c]}" "${plain[$c]}"
  # The update check goes to a closed local port; the window is tall enough
  # for every row of the file list.
  printf '[General]\nsiteHost=127.0.0.1:1\nposX=10\nposY=40\nsizeX=760\nsizeY=900\n' >"${keychain[$c]}"
  chmod 600 "${keychain[$c]}"
done
key_a="Ann Key"   # made on A, a password-based key
key_b="Ben Key"   # made on B, a generated key
echo "Ann's password 1" | ctl_on A keys create "$key_a" --password-stdin >>"$work/ctl-A.log" 2>&1 \
  || fail "ferroxctl could not create \"$key_a\" on A: $(tail -n 2 "$work/ctl-A.log")"
ctl_on B keys create "$key_b" --generated >>"$work/ctl-B.log" 2>&1 \
  || fail "ferroxctl could not create \"$key_b\" on B: $(tail -n 2 "$work/ctl-B.log")"
# Each carries its key to the other as a key file.
ctl_on A keys export "$key_a" "$work/key-a.ini" >>"$work/ctl-A.log" 2>&1 &&
  ctl_on B keys import "$work/key-a.ini" >>"$work/ctl-B.log" 2>&1 \
  || fail "B could not import A's key: $(tail -n 2 "$work/ctl-B.log")"
ctl_on B keys export "$key_b" "$work/key-b.ini" >>"$work/ctl-B.log" 2>&1 &&
  ctl_on A keys import "$work/key-b.ini" >>"$work/ctl-A.log" 2>&1 \
  || fail "A could not import B's key: $(tail -n 2 "$work/ctl-A.log")"
for c in A B; do
  [ "$(ctl_on "$c" keys list | LC_ALL=C sort)" = "$(printf '%s\tpassword\n%s\tgenerated' "$key_a" "$key_b")" ] \
    || fail "$c's keychain does not hold both keys: $(ctl_on "$c" keys list | tr '\t\n' ' ;')"
done

step syncthing
st_key=$("$python" -c 'import secrets; print(secrets.token_urlsafe(24))')
free_ports 4
read -r gui_a gui_b listen_a listen_b <<<"$ports"
st_generate A "${home[A]}/.config/syncthing" "${vault[A]}" "$gui_a" "$listen_a"
st_generate B "${home[B]}/.config/syncthing" "${vault[B]}" "$gui_b" "$listen_b"
st_configure A B dials
st_configure B A waits
for c in A B; do st_start "$c" "${home[$c]}"; done
wait_for 30 "Syncthing's REST API did not answer" eval 'st_up A && st_up B'
wait_for 30 "the two Syncthing instances did not connect" eval 'st_connected A B && st_connected B A'
wait_for "$sync_limit" "the empty folders are not in step" st_in_sync
echo "   A ${st_id[A]:0:7} on 127.0.0.1:$listen_a (API $gui_a), B ${st_id[B]:0:7} on 127.0.0.1:$listen_b (API $gui_b)"

# ================================================================= checks ==

step both-add
apart
for n in 1 2 3; do
  make_plain A "a$n.bin" $((1000 + 300 * n))
  make_plain B "b$n.bin" $((1200 + 300 * n))
done
at_once 'encrypt_on A "$key_a" a1.bin a2.bin a3.bin' 'encrypt_on B "$key_b" b1.bin b2.bin b3.bin'
together
sync_after
for c in A B; do
  [ -n "$(index_copies "${vault[$c]}")" ] \
    || fail "$c holds no conflict copy of vault.conf: Syncthing did not see two changes of the index"
done
: >"$work/expected.txt"
for n in 1 2 3; do
  printf 'a%d.bin\t%s\nb%d.bin\t%s\n' "$n" "$key_a" "$n" "$key_b" >>"$work/expected.txt"
done
lists_are_expected
echo "   index conflict copy: $(index_copies "${vault[A]}")"

step merge
make_plain A a4.bin 4000
encrypt_on A "$key_a" a4.bin || fail "ferroxctl could not encrypt a4.bin on A: $(tail -n 2 "$work/ctl-A.log")"
printf 'a4.bin\t%s\n' "$key_a" >>"$work/expected.txt"
sync_after A
for c in A B; do
  left=$(index_copies "${vault[$c]}")
  [ -z "$left" ] || fail "$c still holds conflict copies of vault.conf: $left"
  while IFS=$'\t' read -r name key; do
    has_line "${vault[$c]}/vault.conf" "$name=$key" || fail "$c's vault.conf does not record $name=$key"
  done <"$work/expected.txt"
done
lists_are_expected

step notes
apart
printf 'Notes written on computer A.\n' >"${plain[A]}/notes.txt"
printf 'Computer B wrote these notes, another text.\n' >"${plain[B]}/notes.txt"
# One after the other, so that B's notes.txt and B's vault.conf are both the
# newer ones: Syncthing keeps the newer version of each file under its name,
# and the listing takes a file's key from the index that was kept.
encrypt_on A "$key_a" notes.txt || fail "ferroxctl could not encrypt notes.txt on A: $(tail -n 2 "$work/ctl-A.log")"
encrypt_on B "$key_b" notes.txt || fail "ferroxctl could not encrypt notes.txt on B: $(tail -n 2 "$work/ctl-B.log")"
together
sync_after
copy=$(cd "${vault[A]}" && ls notes.sync-conflict-*.txt 2>/dev/null)
[ "$(grep -c . <<<"$copy")" -eq 1 ] || fail "A does not hold one conflict copy of notes.txt (${copy:-none})"
for c in A B; do
  list_on "$c"
  # Which computer's notes each name holds, by its text.
  out=$work/notes-$c
  mkdir -p "$out"
  ctl_on "$c" decrypt --vault "${vault[$c]}" --out "$out" notes.txt "$copy" >>"$work/ctl-$c.log" 2>&1 \
    || fail "$c could not decrypt notes.txt and $copy: $(tail -n 2 "$work/ctl-$c.log")"
  for name in notes.txt "$copy"; do
    if cmp -s "$out/$name" "${plain[A]}/notes.txt"; then
      key=$key_a
    elif cmp -s "$out/$name" "${plain[B]}/notes.txt"; then
      key=$key_b
    else
      fail "$c's $name decrypts to neither computer's notes"
    fi
    [ "$name" = notes.txt ] && line="$name"$'\t'"$key" || line="$name"$'\t'"$key"$'\t'"conflict copy of notes.txt"
    grep -qxF "$line" "$work/list-$c.txt" \
      || fail "$c does not list \"$(tr '\t' '|' <<<"$line")\"; it lists: $(grep notes "$work/list-$c.txt" | tr '\t\n' '| ')"
    [ "$c" = A ] && echo "$line" >>"$work/expected-notes.txt"
  done
  [ "$(cut -f2 < <(grep '^notes' "$work/list-$c.txt") | LC_ALL=C sort | tr '\n' '|')" = "$key_a|$key_b|" ] \
    || fail "$c's two versions of notes.txt are not one of each key"
done
cat "$work/expected-notes.txt" >>"$work/expected.txt"
lists_are_expected
echo "   notes.txt conflict copy: $copy"

step window
start_desktop 110 140
env HOME="${home[B]}" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
  "$prefix/bin/theferrox" >"$work/window.log" 2>&1 &
window_pid=$!
window_running=1
pids+=("$window_pid")
wait_window "theFerrox Pro"
main=$win
measure_main
rows_before=$(grep -c . "$work/expected.txt")
wait_until "the window does not list the vault's $rows_before files" rows_are "$rows_before"
shot -before
# From here on the window is not touched: only a change of the folder can
# make it list the new file.
make_plain A from-a.bin 3000
encrypt_on A "$key_a" from-a.bin || fail "ferroxctl could not encrypt from-a.bin on A: $(tail -n 2 "$work/ctl-A.log")"
printf 'from-a.bin\t%s\n' "$key_a" >>"$work/expected.txt"
st_scan A
wait_for "$sync_limit" "from-a.bin did not reach B" test -f "${vault[B]}/from-a.bin"
arrived=$SECONDS
wait_for "$wait_limit" "the window does not show from-a.bin, which reached B's folder, as a new row" \
  rows_are $((rows_before + 1))
echo "   the window showed from-a.bin $((SECONDS - arrived)) s after it reached B"
shot
wait_for "$sync_limit" "the two folders did not come into step" st_in_sync
lists_are_expected
activate "$main"
window_running=0
press ctrl+q
wait_until "the window did not end after ctrl+Q" eval "! kill -0 $window_pid 2>/dev/null"
wait "$window_pid"
status=$?
[ "$status" -eq 0 ] || fail "the window ended with exit status $status"

step folders
# Each computer encrypts its own Photos folder into the same folder of the
# vault while they are apart; together, each lists, indexes and decrypts
# both computers' files in it.
apart
mkdir -p "${plain[A]}/Photos/2024" "${plain[B]}/Photos/2024"
make_plain A Photos/2024/a1.jpg 1500
make_plain A Photos/2024/a2.jpg 1700
make_plain B Photos/2024/b1.jpg 1600
make_plain B Photos/b2.jpg 1800
at_once 'encrypt_on A "$key_a" Photos' 'encrypt_on B "$key_b" Photos'
together
sync_after
# The next change on A takes in B's index entries from the conflict copy.
make_plain A a5.bin 2500
encrypt_on A "$key_a" a5.bin || fail "ferroxctl could not encrypt a5.bin on A: $(tail -n 2 "$work/ctl-A.log")"
sync_after A
printf 'Photos/2024/a1.jpg\t%s\nPhotos/2024/a2.jpg\t%s\nPhotos/2024/b1.jpg\t%s\nPhotos/b2.jpg\t%s\na5.bin\t%s\n' \
  "$key_a" "$key_a" "$key_b" "$key_b" "$key_a" >>"$work/expected.txt"
for c in A B; do
  left=$(index_copies "${vault[$c]}")
  [ -z "$left" ] || fail "$c still holds conflict copies of vault.conf: $left"
  has_line "${vault[$c]}/vault.conf" "[FileManager/Photos/2024]" || fail "$c's vault.conf has no group for Photos/2024"
  for entry in "a1.jpg=$key_a" "a2.jpg=$key_a" "b1.jpg=$key_b"; do
    has_line "${vault[$c]}/vault.conf" "$entry" || fail "$c's vault.conf does not record Photos/2024/$entry"
  done
  has_line "${vault[$c]}/vault.conf" "b2.jpg=$key_b" || fail "$c's vault.conf does not record Photos/b2.jpg=$key_b"
  out=$work/photos-$c
  mkdir -p "$out"
  ctl_on "$c" decrypt --vault "${vault[$c]}" --out "$out" Photos >>"$work/ctl-$c.log" 2>&1 \
    || fail "$c could not decrypt the folder Photos: $(tail -n 2 "$work/ctl-$c.log")"
  for name in Photos/2024/a1.jpg Photos/2024/a2.jpg; do
    cmp -s "$out/$name" "${plain[A]}/$name" || fail "$c's $name is not A's file"
  done
  for name in Photos/2024/b1.jpg Photos/b2.jpg; do
    cmp -s "$out/$name" "${plain[B]}/$name" || fail "$c's $name is not B's file"
  done
done
lists_are_expected

# Both folders are listed every few milliseconds from before the encrypt
# until B holds the whole file: a name other than the files that were there
# and the new file's own name is a partial file someone could pick up.
step large
big=large-200MB.bin
make_plain A "$big" $((200 * 1000 * 1000))
"$python" - "${vault[A]}" "${vault[B]}" "$big" "$work/lister-ready" "$work/lister-stop" \
  >"$work/lister.txt" 2>&1 <<'PYTHON' &
import os, sys, time

folder = {"A": sys.argv[1], "B": sys.argv[2]}
final, ready, stop = sys.argv[3:]
def names(side):
    return [n for n in os.listdir(folder[side]) if not n.startswith((".syncthing.", "~syncthing~"))]
known = set(names("A")) | set(names("B")) | {"vault.conf", final}
open(ready, "w").close()
start = time.monotonic()
strange, final_size, looks = {}, None, 0
while not os.path.exists(stop):
    looks += 1
    for side in "AB":
        for n in names(side):
            if n not in known and (side, n) not in strange:
                strange[side, n] = time.monotonic() - start
            if side == "B" and n == final and final_size is None:
                try:
                    final_size = os.stat(os.path.join(folder["B"], n)).st_size
                except OSError:
                    pass
    time.sleep(0.003)
print("looks %d" % looks)
print("final-size-on-B %s" % final_size)
for (side, n), t in sorted(strange.items(), key=lambda i: i[1]):
    print("strange %s %.2f %s" % (side, t, n))
PYTHON
lister_pid=$!
pids+=("$lister_pid")
wait_for 10 "the folder lister did not start" test -e "$work/lister-ready"
started=$SECONDS
encrypt_on A "$key_a" "$big" || fail "ferroxctl could not encrypt $big on A: $(tail -n 2 "$work/ctl-A.log")"
encrypted=$SECONDS
printf '%s\t%s\n' "$big" "$key_a" >>"$work/expected.txt"
wait_for 60 "$big did not reach B whole" eval 'cmp -s "${vault[A]}/$big" "${vault[B]}/$big" 2>/dev/null'
synced=$SECONDS
wait_for "$sync_limit" "the two folders did not come into step" st_in_sync
touch "$work/lister-stop"
wait "$lister_pid"
lister_pid=""
echo "   encrypted in $((encrypted - started)) s, whole on B after $((synced - started)) s; $(grep looks "$work/lister.txt") of both folders"
size=$(stat -c %s "${vault[A]}/$big")
grep -q "^final-size-on-B $size\$" "$work/lister.txt" \
  || fail "$big appeared on B before it was whole ($(grep final-size "$work/lister.txt") of $size bytes)"
# The index is rewritten through a temporary beside it, which is complete
# before it replaces vault.conf (a file cannot replace another without a
# name); only the vault file's own temporaries count on A.
index_temps=$(grep '^strange A .* \.vault\.conf\.ferrox-' "$work/lister.txt" | cut -d' ' -f4- | tr '\n' ' ')
[ -n "$index_temps" ] && echo "   the index's own temporaries seen on A: $index_temps"
strange_a=$(grep '^strange A' "$work/lister.txt" | grep -v ' \.vault\.conf\.ferrox-' | cut -d' ' -f4- | tr '\n' ' ')
strange_b=$(grep '^strange B' "$work/lister.txt" | cut -d' ' -f4- | tr '\n' ' ')
[ -z "$strange_a$strange_b" ] \
  || fail "names of unfinished files appeared: on A ${strange_a:-none}; on B ${strange_b:-none}"
lists_are_expected

step stop
for c in A B; do
  kill "${st_pid[$c]}"
done
for c in A B; do
  wait "${st_pid[$c]}"
  unset "st_pid[$c]"
done
check_sanitizers
check_time
echo "two-computer scenario passed in $SECONDS s; logs and screenshots of a failed run in $shots"
