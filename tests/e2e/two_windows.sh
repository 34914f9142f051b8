#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Two windows and ferroxctl on one keychain, driven through the screen, the
# mouse and the keyboard (xdotool) on a virtual X display:
#
#   one home whose keychain holds three keys (one of them generated) and the
#   vaults Alpha and Beta besides DropBox, with Alpha current; two theFerrox
#   processes started from the same installed program folder, side by side;
#   while both are open, ferroxctl creates generated keys in a loop on the
#   per-user keychain.  Window A forgets Alpha ("Forget Vault?" Yes); window B
#   switches to Beta and creates a key through its dialog; window A moves the
#   keychain to the program folder ("Are You Sure?" Yes) while the loop goes
#   on, so that ferroxctl from then on writes a new per-user file; window B,
#   activated again, makes another key, which belongs in the moved file.
#   Both windows quit by ctrl+Q, then the loop stops.
#
# Checked through the files: every key that was there at the start, every
# key ferroxctl reported as created and the window's keys lie in exactly one
# keychain, the one they belong to (ferroxctl's keys up to the move in the
# moved file, the later ones in the new per-user file), with type and text
# unchanged; each keychain's numKeys counts its Key0..Key(n-1) groups; the
# forgotten vault is registered nowhere; no temporary file is left.
#
# Screenshots and the programs' output go to BUILD_DIR/e2e-screenshots-two/.
# Usage: two_windows.sh BUILD_DIR
# Uses DISPLAY when it is set, otherwise starts its own Xvfb.  Needs xdotool,
# ImageMagick's import, openbox and python3 with GTK 3 (scripts/install-deps.sh).
set -uo pipefail

build=$(cd "${1:?usage: two_windows.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
shots=$build/e2e-screenshots-two
python=/usr/bin/python3   # the system's python, which has the GTK bindings
deadline=240              # seconds for the whole scenario (a bound, not a speed test)
wait_limit=20             # seconds for any one thing to appear or go
ctl=$build/ferroxctl

rm -rf "$shots"
mkdir -p "$shots"
work=$(mktemp -d "${TMPDIR:-/tmp}/ferrox-e2e-two.XXXXXX")

. "$here/lib/desktop.bash"
track_programs

fail() {
  fail_report "$@"
  keep_logs 'window*' "$work"/*.log "$work"/ctl-runs.txt
  show_sanitizer_reports
  for f in "${keychains[@]:-}"; do
    [ -f "$f" ] && cp "$f" "$shots/$(echo "$f" | tr / _ | tail -c 60)"
  done
  echo "screenshots: $shots" >&2
  exit 1
}

# Both windows must stay up until they are told to quit.
declare -A window_pid=()   # A, B -> process id
declare -A running=()      # A, B -> 1 while it should run
check_alive() {
  local w
  for w in "${!running[@]}"; do
    if [ "${running[$w]}" = 1 ] && ! kill -0 "${window_pid[$w]}" 2>/dev/null; then
      running[$w]=0
      wait "${window_pid[$w]}"
      fail "window $w's theFerrox ended unexpectedly (exit status $?)"
    fi
  done
}

# Starts theFerrox from the installed launcher as window $1, waits for its
# main window and puts it at x = $2; sets main_of[$1].
declare -A main_of=()
start_window() {
  local name=$1 x=$2 i w=""
  # A runtime folder each: in one, the second start would hand over to the
  # first window and end (one program per user and display).
  mkdir -p -m 700 "$work/run$name"
  env HOME="$home" XDG_RUNTIME_DIR="$work/run$name" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
    "$prefix/bin/theferrox" >"$work/window$name.log" 2>&1 &
  window_pid[$name]=$!
  running[$name]=1
  pids+=("${window_pid[$name]}")
  for ((i = 0; i < wait_limit * 10; i++)); do
    check_alive
    w=$(xdotool search --all --onlyvisible --pid "${window_pid[$name]}" --name '^theFerrox Pro$' 2>/dev/null | head -n 1)
    [ -n "$w" ] && break
    sleep 0.1
  done
  [ -n "$w" ] || fail "window $name did not appear within $wait_limit s"
  main_of[$name]=$w
  xdotool windowmove --sync "$w" "$x" 40 2>/dev/null
  sleep 0.5
}
# Activates window $1 and sets main and region (its key and file lists) for
# the screen helpers, window_x to its left edge and tool_x, tool_y to its
# Create Key tool.
use_window() {
  local at top X Y WIDTH HEIGHT
  main=${main_of[$1]}
  activate "$main"
  eval "$(xdotool getwindowgeometry --shell "$main" 2>/dev/null)"
  # The pointer away from the tools: a tool's tip would cover its image.
  xdotool mousemove 0 0 2>/dev/null
  sleep 0.6
  look || fail "cannot take a screenshot"
  at=$(locate image "$screen" "$src/resources/createKey.png" "$X" $((Y - 40)) "$WIDTH" $((HEIGHT + 40))) \
    || fail "window $1 shows no Create Key tool"
  read -r tool_x tool_y <<<"$at"
  top=$tool_y
  at=$(locate image "$screen" "$src/resources/addFiles.png" "$X" "$Y" "$WIDTH" "$HEIGHT") \
    || fail "window $1 shows no add-file button"
  read -r px py <<<"$at"
  region="$X $((top + 30)) $WIDTH $((py - top - 60))"
  window_x=$X
}
# Opens the File menu of the active window and picks its item number $1
# (from 1: Exit, About, Reset Dropbox Path, Add Vault, Rename Vault, Forget
# Vault, Move Keychain) with the arrow keys.
file_menu() {
  local i
  press alt+f
  sleep 0.3
  for ((i = 1; i < $1; i++)); do press Down; done
  shot -menu
  press Return
}
# Creates a password-based key through the Create Key dialog of the window
# in use.
create_key() {
  click_at "$tool_x" "$tool_y"
  wait_window "Create Key"
  activate "$win"
  type_text "$1"   # the name field has the focus
  press Tab Tab    # past the key type to the password
  type_text "$2"
  sleep 0.3
  shot -typed
  press Return
  wait_gone "Create Key"
}
quit_window() {
  local status
  use_window "$1"
  shot "-$1"
  running[$1]=0
  press ctrl+q
  wait_until "window $1 did not end after ctrl+Q" eval "! kill -0 ${window_pid[$1]} 2>/dev/null"
  wait "${window_pid[$1]}"
  status=$?
  [ "$status" -eq 0 ] || fail "window $1 ended with exit status $status"
}

# ================================================================= set-up ==

step install
need_desktop_tools
need_built ctl
prefix=$work/prefix
install_into "$prefix"
program_folder=$prefix/$(cat "$build/install-folder.txt")
[ -d "$program_folder/theFerrox.app" ] || fail "no program folder $program_folder"

start_desktop 110 140

step keychain
home=$work/home
user_keychain=$(keychain_of "$home")
moved_keychain=$program_folder/Ferrox.conf
keychains=("$user_keychain" "$moved_keychain")
dropbox_vault=$home/Dropbox/Ferrox
alpha=$work/vaults/Alpha
beta=$work/vaults/Beta
mkdir -p "$(dirname "$user_keychain")" "$dropbox_vault" "$alpha" "$beta" "$work/plain" "$work/ctl-keys"
generated=$("$python" -c 'import base64, os; print(base64.b64encode(os.urandom(32)).decode())')
# The keys at the start, one "type|name|password" line each.
cat >"$work/initial-keys.txt" <<EOF
0|Mail|letters & more 1
1|Backup|$generated
0|Photos|summer-2019 x
EOF
{
  printf '[General]\nsiteHost=127.0.0.1:1\nposX=10\nposY=40\nsizeX=560\nsizeY=560\n'
  printf '[VaultManager]\nnumVaults=3\ncurVault=1\n'
  printf '[VaultManager/Vault0]\npath=%s\nname=DropBox\n' "$dropbox_vault"
  printf '[VaultManager/Vault1]\npath=%s\nname=Alpha\n' "$alpha"
  printf '[VaultManager/Vault2]\npath=%s\nname=Beta\n' "$beta"
  printf '[KeyManager]\nnumKeys=3\n'
  n=0
  while IFS='|' read -r type name password; do
    printf '[KeyManager/Key%d]\ntype=%s\nname=%s\npassword=%s\n' "$n" "$type" "$name" "$password"
    n=$((n + 1))
  done <"$work/initial-keys.txt"
} >"$user_keychain"
chmod 600 "$user_keychain"
# Each vault holds a different number of files, so that the list shows
# which one is open: DropBox 3, Alpha 2, Beta 1.
encrypt() {
  local vault=$1 key=$2 file
  shift 2
  for file in "$@"; do head -c 2000 /dev/urandom >"$work/plain/$file"; done
  (cd "$work/plain" && "$ctl" --keychain "$user_keychain" --quiet encrypt --vault "$vault" --key "$key" "$@") \
    >>"$work/setup.log" 2>&1 || fail "ferroxctl could not encrypt into $vault: $(tail -n 2 "$work/setup.log")"
}
encrypt "$dropbox_vault" Mail d1.bin d2.bin d3.bin
encrypt "$alpha" Backup a1.bin a2.bin
encrypt "$beta" Photos b1.bin
cp "$user_keychain" "$work/keychain-at-start.conf"

# ================================================================ windows ==

step start-a
start_window A 10
use_window A
wait_until "window A does not list Alpha's two files" rows_are 2
shot

step start-b
start_window B 650
use_window B
wait_until "window B does not list Alpha's two files" rows_are 2
shot

# ferroxctl creates generated keys Ctl1, Ctl2, ... on the per-user keychain
# until told to stop; each run leaves "N STATUS" in ctl-runs.txt, and each
# key created is exported at once, to pin its text as created.
step ctl-loop
(
  i=0
  while [ ! -e "$work/stop" ]; do
    i=$((i + 1))
    "$ctl" --keychain "$user_keychain" keys create "Ctl$i" --generated >>"$work/ctl.log" 2>&1
    status=$?
    echo "$i $status" >>"$work/ctl-runs.txt"
    [ "$status" -eq 0 ] && "$ctl" --keychain "$user_keychain" keys export "Ctl$i" "$work/ctl-keys/Ctl$i.ini" \
      >>"$work/ctl.log" 2>&1
    sleep 0.05
  done
) &
loop_pid=$!
pids+=("$loop_pid")
wait_until "ferroxctl created no key" has_line "$user_keychain" "name=Ctl2"

step forget-alpha
use_window A
file_menu 6
answer "Forget Vault?" question
wait_until "window A does not show the DropBox vault's three files" rows_are 3
wait_until "the registry still lists Alpha" has_no_line "$user_keychain" "path=$alpha"
shot

step b-to-beta
use_window B
shot -activated
# The vault choice lies under "Vault Folders", at the left below the toolbar;
# its list offers DropBox and Beta now, Alpha being forgotten.
click_at $((window_x + 120)) $((tool_y + 114))
sleep 0.5
shot -list
press Down
press Return
wait_until "window B does not list Beta's one file" rows_are 1
wait_until "the registry does not make Beta current" has_line "$user_keychain" "curVault=1"
grep -qxF "path=$beta" "$user_keychain" || fail "the registry lost Beta"
shot

step b-creates-key
window_key="Window Key"
window_password="typed in B 42"
create_key "$window_key" "$window_password"
echo "$window_key|$window_password" >>"$work/window-keys.txt"
wait_until "the keychain holds no key \"$window_key\"" has_line "$user_keychain" "name=$window_key"
shot

step a-moves
use_window A
file_menu 7
answer "Are You Sure?" question
wait_until "the keychain did not reach the program folder" test -f "$moved_keychain"
# ferroxctl goes on with --keychain, into a new per-user file.
wait_until "ferroxctl wrote no new per-user keychain" eval 'grep -q "^name=Ctl" "$user_keychain" 2>/dev/null'
sleep 1
shot

# The second window carries on after the first moved the keychain: a key it
# makes now belongs in the moved file, which every later start reads.
step b-after-move
late_key="After Move"
late_password="made after the move"
use_window B
shot -activated
create_key "$late_key" "$late_password"
echo "$late_key|$late_password" >>"$work/window-keys.txt"
wait_until "no keychain holds the key \"$late_key\"" \
  eval 'grep -qxF "name=$late_key" "$moved_keychain" "$user_keychain" 2>/dev/null'
shot

step quit-a
quit_window A
shot

step quit-b
quit_window B
shot
touch "$work/stop"
wait "$loop_pid"
loop_pid=""

# ================================================================= checks ==

step check
"$python" - "$work" "$moved_keychain" "$user_keychain" "$alpha" \
  >"$work/check.log" 2>&1 <<'PYTHON'
import glob, os, re, sys

work, moved, user, alpha = sys.argv[1:]
faults = []

def read_ini(path):
    groups, current = {}, None
    with open(path, 'rb') as f:
        text = f.read().decode('utf-8')
    for line in text.split('\n'):
        if line.startswith('[') and line.endswith(']'):
            current = groups.setdefault(line[1:-1], {})
        elif '=' in line and current is not None:
            k, v = line.split('=', 1)
            current[k] = v
    return groups, text

def keys_of(path):
    groups, text = read_ini(path)
    records = {g: v for g, v in groups.items() if re.fullmatch(r'KeyManager/Key\d+', g)}
    n = groups.get('KeyManager', {}).get('numKeys')
    if n != str(len(records)):
        faults.append('%s: numKeys=%s but %d KeyN groups' % (path, n, len(records)))
    wanted = {'KeyManager/Key%d' % i for i in range(len(records))}
    if set(records) != wanted:
        faults.append('%s: key groups %s are not Key0..Key%d' % (path, sorted(records), len(records) - 1))
    keys = {}
    for g, r in records.items():
        if r.get('name') in keys:
            faults.append('%s: the name %s twice' % (path, r.get('name')))
        keys[r.get('name')] = (r.get('type'), r.get('password'))
    return keys, groups, text

files = {'moved': moved, 'per-user': user}
held = {}
registry = {}
for where, path in files.items():
    if os.path.isfile(path):
        held[where], registry[where], text = keys_of(path)
        if alpha in text:
            faults.append('%s keychain still names the forgotten vault %s' % (where, alpha))
        if oct(os.stat(path).st_mode & 0o777) != '0o600':
            faults.append('%s keychain has mode %o' % (where, os.stat(path).st_mode & 0o777))
    else:
        held[where] = {}
        faults.append('no %s keychain %s' % (where, path))

def place(name, where, type_, text):
    homes = [w for w in held if name in held[w]]
    if homes != [where]:
        faults.append('key %s is in %s, not only in the %s keychain' % (name, homes or 'no keychain', where))
        return
    got = held[where][name]
    if text is not None and got != (type_, text):
        faults.append('key %s changed: %r became %r' % (name, (type_, text), got))

for line in open(os.path.join(work, 'initial-keys.txt')):
    type_, name, text = line.rstrip('\n').split('|')
    place(name, 'moved', type_, text)
for line in open(os.path.join(work, 'window-keys.txt')):
    name, text = line.rstrip('\n').split('|')
    place(name, 'moved', '0', text)

# ferroxctl's keys: those created before the move lie in the moved file, the
# later ones in the new per-user file, so the runs split once.
created = [int(l.split()[0]) for l in open(os.path.join(work, 'ctl-runs.txt')) if l.split()[1] == '0']
failed = [l.strip() for l in open(os.path.join(work, 'ctl-runs.txt')) if l.split()[1] != '0']
sides = []
for i in created:
    name = 'Ctl%d' % i
    exported = os.path.join(work, 'ctl-keys', name + '.ini')
    text = None
    if os.path.isfile(exported):
        text = read_ini(exported)[0]['KeyManager/Key0']['password']
    where = 'moved' if name in held['moved'] else 'per-user'
    sides.append(where)
    place(name, where, '1', text)
    if text is not None and not re.fullmatch(r'[A-Za-z0-9+/]{43}=', text):
        faults.append('key %s has the text %r, not 32 bytes in Base64' % (name, text))
if sides != sorted(sides):
    faults.append('ferroxctl keys do not split at the move: %s' % sides)
for where in held:
    for name in held[where]:
        if re.fullmatch(r'Ctl\d+', name) and int(name[3:]) not in created:
            faults.append('key %s in the %s keychain, but ferroxctl did not report it' % (name, where))

reg = registry.get('moved', {})
vm = reg.get('VaultManager', {})
if vm.get('numVaults') != '2':
    faults.append('moved keychain: numVaults=%s, not 2' % vm.get('numVaults'))

temps = []
for folder in set(os.path.dirname(p) for p in files.values()) | {os.path.join(work, 'vaults', v) for v in ('Alpha', 'Beta')} | {os.path.join(work, 'home', 'Dropbox', 'Ferrox')}:
    temps += glob.glob(os.path.join(folder, '.*.ferrox-*'))
if temps:
    faults.append('temporary files left: %s' % temps)

print('ferroxctl: %d keys created (%d before the move, %d after), %d runs refused%s' % (
    len(created), sides.count('moved'), sides.count('per-user'), len(failed),
    (': ' + ', '.join(failed[:5])) if failed else ''))
for f in faults:
    print('FAULT: ' + f)
sys.exit(1 if faults else 0)
PYTHON
status=$?
cat "$work/check.log"
[ "$status" -eq 0 ] || fail "keys or registry are not as they must be (above)"
check_sanitizers
check_time
echo "two-window scenario passed in $SECONDS s; screenshots in $shots"
