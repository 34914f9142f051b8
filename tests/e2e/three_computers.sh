#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Three computers sharing one vault through a real sync engine:
#
#   three home folders, A, B and C, each with a keychain holding the same
#   three keys (each computer makes one with ferroxctl and imports the
#   others' key files); three Syncthing instances on the loopback interface
#   only, each knowing the two others, keep their "Dropbox/Ferrox" folders
#   in step.  Only ferroxctl runs: no window, no display.
#
# Checked, one named step each:
#   three-add  ferroxctl encrypts two files on each computer at once while
#              all three have the folder's syncing paused, so that Syncthing
#              finds three versions of vault.conf; once together, every
#              computer lists the six files with their keys.  Two computers
#              often make copies of the index of one name and size in the
#              same second, which Syncthing takes for one file while each
#              keeps its own bytes: one computer's entries are then in no
#              copy that the others see;
#   merge      a file encrypted on A: once synced, no conflict copy of the
#              index is left anywhere and every vault.conf records all seven
#              files with their keys (what no copy held, from the headers);
#   late       C ignores late.bin (an ignore pattern): A encrypts it and then
#              B another file, apart, so that B's index is kept and A's, the
#              one naming late.bin, becomes the conflict copy; C saves (an
#              encrypt) before late.bin is there: the copy is merged and
#              removed everywhere, late.bin's entry kept and awaited;
#   arrive     C's ignore pattern goes and late.bin arrives: a save on C lets
#              the note go, every vault.conf records late.bin with A's key,
#              and no "Awaited" group is left.
#
# The programs' output and Syncthing's logs of a failed run go to
# BUILD_DIR/e2e-three-computers/.
# Usage: three_computers.sh BUILD_DIR.  Needs syncthing, curl and python3.
set -uo pipefail

build=$(cd "${1:?usage: three_computers.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
out=$build/e2e-three-computers
python=/usr/bin/python3
deadline=240     # seconds for the whole scenario (a bound, not a speed test)
sync_limit=60    # seconds for the folders to come into step
ctl=$build/ferroxctl
computers=(A B C)

rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/ferrox-e2e-three.XXXXXX")

. "$here/lib/scenario.bash"
. "$here/lib/syncthing.bash"
track_programs wait

fail() {
  local f c
  fail_line "$@"
  for f in "$work"/*.log "$work"/*.txt; do
    [ -f "$f" ] && cp "$f" "$out/"
  done
  for c in "${computers[@]}"; do
    [ -n "${vault[$c]:-}" ] || continue
    ls -la "${vault[$c]}" >"$out/folder-$c.txt" 2>&1
    synced_files "${vault[$c]}" >"$out/synced-$c.txt" 2>&1
    mkdir -p "$out/index-$c"
    cp "${vault[$c]}"/vault*.conf "$out/index-$c/" 2>/dev/null
    st_api "$c" GET "/rest/db/status?folder=$st_folder" >"$out/status-$c.json" 2>&1
    for o in "${computers[@]}"; do
      [ "$c" = "$o" ] || st_api "$c" GET "/rest/db/completion?folder=$st_folder&device=${st_id[$o]}" \
        >"$out/completion-$c-of-$o.json" 2>&1
    done
  done
  echo "logs: $out" >&2
  exit 1
}
# Only the Syncthing instances run throughout.
check_alive() { st_check_alive; }

declare -A key=()
# encrypt_on C FILE...: encrypts C's plain files into C's vault with C's key.
encrypt_on() {
  local c=$1
  shift
  (cd "${plain[$c]}" && ctl_on "$c" encrypt --vault "${vault[$c]}" --key "${key[$c]}" "$@") >>"$work/ctl-$c.log" 2>&1 \
    || fail "ferroxctl could not encrypt $* on $c: $(tail -n 2 "$work/ctl-$c.log")"
}
# A folder's files as synced_files shows them, but for a conflict copy of
# the index only its name and size: when two computers made a copy of the
# same name and size in the same second, Syncthing takes the copies for one
# file and keeps each computer's own bytes (its scan sees the same size and
# time) -- a copy's entries are then lost to the others, and the headers
# give them back.
synced_view() { synced_files "$1" | sed -E 's/^(vault\.sync-conflict-[^ ]* [0-9]+) .*$/\1/'; }
st_view=synced_view
all_in_sync() { st_all_in_sync "${computers[@]}"; }
# Every computer's vault.conf records each line of $work/expected.txt.
indexes_are_expected() {
  local c name k
  for c in "${computers[@]}"; do
    while IFS=$'\t' read -r name k; do
      has_line "${vault[$c]}/vault.conf" "$name=$k" || fail "$c's vault.conf does not record $name=$k"
    done <"$work/expected.txt"
  done
}

# ================================================================= set-up ==

step computers
need syncthing
need curl
[ -x "$ctl" ] || fail "$build holds no ferroxctl; build it first"
key[A]=Ann
key[B]=Ben
key[C]=Cat
for c in "${computers[@]}"; do
  home[$c]=$work/home-$c
  keychain[$c]=${home[$c]}/Library/Application\ Support/Ferrox.conf
  vault[$c]=${home[$c]}/Dropbox/Ferrox
  plain[$c]=$work/plain-$c
  mkdir -p "$(dirname "${keychain[$c]}")" "${vault[$c]}" "${plain[$c]}"
  printf '[General]\nsiteHost=127.0.0.1:1\n' >"${keychain[$c]}"
  chmod 600 "${keychain[$c]}"
  ctl_on "$c" keys create "${key[$c]}" --generated >>"$work/ctl-$c.log" 2>&1 \
    || fail "ferroxctl could not create \"${key[$c]}\" on $c: $(tail -n 2 "$work/ctl-$c.log")"
  ctl_on "$c" keys export "${key[$c]}" "$work/key-$c.ini" >>"$work/ctl-$c.log" 2>&1 \
    || fail "ferroxctl could not export \"${key[$c]}\" on $c"
done
for c in "${computers[@]}"; do
  for o in "${computers[@]}"; do
    [ "$c" = "$o" ] && continue
    ctl_on "$c" keys import "$work/key-$o.ini" >>"$work/ctl-$c.log" 2>&1 \
      || fail "$c could not import $o's key: $(tail -n 2 "$work/ctl-$c.log")"
  done
done

step syncthing
st_key=$("$python" -c 'import secrets; print(secrets.token_urlsafe(24))')
free_ports 6
read -r gui_a gui_b gui_c listen_a listen_b listen_c <<<"$ports"
st_generate A "${home[A]}/.config/syncthing" "${vault[A]}" "$gui_a" "$listen_a"
st_generate B "${home[B]}/.config/syncthing" "${vault[B]}" "$gui_b" "$listen_b"
st_generate C "${home[C]}/.config/syncthing" "${vault[C]}" "$gui_c" "$listen_c"
# A dials B and C, B dials C.
st_configure A B dials
st_add_peer A C dials
st_configure B A waits
st_add_peer B C dials
st_configure C A waits
st_add_peer C B waits
for c in "${computers[@]}"; do st_start "$c" "${home[$c]}"; done
wait_for 30 "Syncthing's REST API did not answer" eval 'st_up A && st_up B && st_up C'
wait_for 40 "the three Syncthing instances did not connect" \
  eval 'st_connected A B && st_connected A C && st_connected B C && st_connected C A'
wait_for "$sync_limit" "the empty folders are not in step" all_in_sync
echo "   $(syncthing --version | cut -d' ' -f1-2); A ${st_id[A]:0:7}, B ${st_id[B]:0:7}, C ${st_id[C]:0:7}"

# ================================================================= checks ==

step three-add
apart
: >"$work/expected.txt"
for c in "${computers[@]}"; do
  lc=$(tr 'A-Z' 'a-z' <<<"$c")
  for n in 1 2; do
    make_plain "$c" "$lc$n.bin" $((900 + 200 * n))
    printf '%s\t%s\n' "$lc$n.bin" "${key[$c]}" >>"$work/expected.txt"
  done
done
encrypt_on A a1.bin a2.bin &
pa=$!
encrypt_on B b1.bin b2.bin &
pb=$!
encrypt_on C c1.bin c2.bin &
pc=$!
wait "$pa" || exit 1
wait "$pb" || exit 1
wait "$pc" || exit 1
together
sync_after
copies=$(index_copies "${vault[A]}" | wc -l)
[ "$copies" -ge 1 ] || fail "A holds no conflict copy of vault.conf: Syncthing did not see the index changed apart"
same=same
for c in B C; do
  [ "$(synced_files "${vault[A]}" | grep '^vault')" = "$(synced_files "${vault[$c]}" | grep '^vault')" ] || same=different
done
echo "   conflict copies of the index: $copies, the same bytes everywhere: $same"
lists_are_expected

step merge
make_plain A a3.bin 3000
printf 'a3.bin\t%s\n' "${key[A]}" >>"$work/expected.txt"
encrypt_on A a3.bin
sync_after A
for c in "${computers[@]}"; do
  left=$(index_copies "${vault[$c]}")
  [ -z "$left" ] || fail "$c still holds conflict copies of vault.conf: $left"
done
indexes_are_expected
lists_are_expected

step late
printf 'late.bin\n' >"${vault[C]}/.stignore"
st_scan C
apart
make_plain A late.bin 2500
encrypt_on A late.bin
# B's index is the newer one: Syncthing keeps it and makes A's the copy.
sleep 1.2
make_plain B b3.bin 2600
encrypt_on B b3.bin
printf 'b3.bin\t%s\n' "${key[B]}" >>"$work/expected.txt"
together
copy_on_c() {
  [ -n "$(index_copies "${vault[C]}")" ] && [ -f "${vault[C]}/b3.bin" ] && has_line "${vault[C]}/vault.conf" "b3.bin=Ben" \
    && st_settled C
}
wait_for "$sync_limit" "C did not get B's index, B's file and a conflict copy of the index" copy_on_c
[ ! -e "${vault[C]}/late.bin" ] || fail "late.bin reached C through its ignore pattern"
has_line "${vault[C]}/vault.conf" "late.bin=Ann" && fail "the index kept is A's, not B's: nothing is awaited"
make_plain C c3.bin 2700
printf 'c3.bin\t%s\n' "${key[C]}" >>"$work/expected.txt"
encrypt_on C c3.bin
has_line "${vault[C]}/vault.conf" "late.bin=Ann" || fail "C's save dropped the entry of late.bin, which is not there yet"
has_line "${vault[C]}/vault.conf" "[Awaited]" || fail "C's vault.conf does not note late.bin as awaited"
[ -z "$(index_copies "${vault[C]}")" ] || fail "C's save left the conflict copy of the index"
no_copies_anywhere() {
  local c
  for c in "${computers[@]}"; do
    [ -z "$(index_copies "${vault[$c]}")" ] && has_line "${vault[$c]}/vault.conf" "c3.bin=Cat" || return 1
  done
}
wait_for "$sync_limit" "the merged index did not reach every computer" no_copies_anywhere

step arrive
rm -f "${vault[C]}/.stignore"
st_scan C
printf 'late.bin\t%s\n' "${key[A]}" >>"$work/expected.txt"
wait_for "$sync_limit" "late.bin did not arrive on C" eval '[ -f "${vault[C]}/late.bin" ] && st_settled C'
make_plain C c4.bin 2800
printf 'c4.bin\t%s\n' "${key[C]}" >>"$work/expected.txt"
encrypt_on C c4.bin
sync_after C
indexes_are_expected
lists_are_expected
for c in "${computers[@]}"; do
  has_line "${vault[$c]}/vault.conf" "[Awaited]" && fail "$c's vault.conf still awaits a file that is there"
done

step done
echo "three computers: every index holds every file's key (${SECONDS} s)"
