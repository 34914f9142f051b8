# SPDX-License-Identifier: Apache-2.0
# Syncthing instances that keep one folder of two or three "computers" (home
# folders) in step, on the loopback interface only, and ferroxctl on each
# computer.  Sourced, not run, after lib/scenario.bash (wait_for).
#
# The sourcing script sets work (its scratch folder), python, ctl (ferroxctl),
# computers (their names) and sync_limit (seconds for the folders to come
# into step), defines fail MESSAGE (ends the scenario, naming the step) and
# keeps the process ids it must end in the array pids.  Each instance is
# named (A, B, C) and has
#   st_home[N]   its configuration and database folder
#   st_gui[N]    the port of its REST API (http://127.0.0.1:PORT)
#   st_listen[N] the port of its sync protocol (tcp://127.0.0.1:PORT)
#   st_id[N]     its device ID
#   st_pid[N]    its process id while it runs
# and every instance has the same API key, st_key.

declare -A st_home=() st_gui=() st_listen=() st_id=() st_pid=() st_dir=()
st_key=""
st_folder=ferrox   # the shared folder's id

# Sets ports to N free TCP ports of 127.0.0.1 (all held open until all are
# known, so that they differ).
free_ports() {
  ports=$("$python" - "$1" <<'PYTHON'
import socket, sys
socks = []
for _ in range(int(sys.argv[1])):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    socks.append(s)
print(" ".join(str(s.getsockname()[1]) for s in socks))
PYTHON
  ) || fail "cannot find free ports on 127.0.0.1"
}

# st_generate NAME HOME_DIR SYNCED_DIR GUI_PORT LISTEN_PORT: makes the
# instance's keys and configuration (with no folder yet) without asking
# anything and reads its device ID.
st_generate() {
  local name=$1
  st_home[$name]=$2
  st_dir[$name]=$3
  st_gui[$name]=$4
  st_listen[$name]=$5
  syncthing generate --home="${st_home[$name]}" --no-default-folder --skip-port-probing \
    >"$work/syncthing-generate-$name.log" 2>&1 \
    || fail "syncthing generate for $name failed: $(tail -n 2 "$work/syncthing-generate-$name.log")"
  st_id[$name]=$(syncthing serve --home="${st_home[$name]}" --device-id 2>/dev/null)
  [[ ${st_id[$name]} =~ ^[A-Z0-9]{7}(-[A-Z0-9]{7}){7}$ ]] \
    || fail "syncthing gave no device ID for $name (\"${st_id[$name]}\")"
}

# st_configure NAME PEER: writes the instance's configuration: REST API on
# 127.0.0.1 with the API key st_key, sync protocol on its own loopback port,
# no discovery, relays, NAT traversal, usage or crash reports or upgrades;
# PEER known by its ID, at its explicit address when DIALS is "dials" (else
# "dynamic": with discovery off this instance never dials it, and waits to
# be dialled); the folder st_dir[NAME] shared with PEER, watched for changes
# and rescanned every 10 s.  Only one of two instances should dial: when
# both dial at once, each may wait out the other's handshake (20 s) and the
# pair connects only on a later try.
st_configure() {
  local name=$1 peer=$2 dials=${3:-dials}
  "$python" - "${st_home[$name]}/config.xml" "$name" "${st_id[$name]}" "${st_gui[$name]}" \
    "${st_listen[$name]}" "$st_key" "$peer" "${st_id[$peer]}" "${st_listen[$peer]}" \
    "$st_folder" "${st_dir[$name]}" "$dials" >"$work/syncthing-configure-$name.log" 2>&1 <<'PYTHON' \
    || fail "cannot write the configuration of $name: $(tail -n 2 "$work/syncthing-configure-$name.log")"
import copy, sys
import xml.etree.ElementTree as ET

(path, name, own_id, gui_port, listen_port, api_key, peer, peer_id, peer_port,
 folder_id, folder_path, dials) = sys.argv[1:]
tree = ET.parse(path)
root = tree.getroot()

def set_text(parent, tag, text):
    el = parent.find(tag)
    if el is None:
        el = ET.SubElement(parent, tag)
    el.text = text

own = root.find("device[@id='%s']" % own_id)
own.set("name", name)
gui = root.find("gui")
set_text(gui, "address", "127.0.0.1:" + gui_port)
set_text(gui, "apikey", api_key)
opts = root.find("options")
for tag, value in {
    "listenAddress": "tcp://127.0.0.1:" + listen_port,
    "globalAnnounceEnabled": "false",
    "localAnnounceEnabled": "false",
    "relaysEnabled": "false",
    "natEnabled": "false",
    "stunKeepaliveStartS": "0",      # no STUN either
    "stunKeepaliveMinS": "0",
    "urAccepted": "-1",              # usage reporting declined
    "urSeen": "3",
    "crashReportingEnabled": "false",
    "autoUpgradeIntervalH": "0",
    "startBrowser": "false",
    "announceLANAddresses": "false",
    "reconnectionIntervalS": "1",    # reconnects at once after a pause
    "setLowPriority": "false",
}.items():
    set_text(opts, tag, value)
for el in opts.findall("unackedNotificationID"):
    opts.remove(el)

defaults = root.find("defaults")
dev = copy.deepcopy(defaults.find("device"))
dev.set("id", peer_id)
dev.set("name", peer)
set_text(dev, "address", "tcp://127.0.0.1:" + peer_port if dials == "dials" else "dynamic")
root.insert(list(root).index(own) + 1, dev)

folder = copy.deepcopy(defaults.find("folder"))
folder.set("id", folder_id)
folder.set("label", "Ferrox")
folder.set("path", folder_path)
folder.set("rescanIntervalS", "10")
folder.set("fsWatcherEnabled", "true")
folder.set("fsWatcherDelayS", "1")
member = copy.deepcopy(folder.find("device"))
member.set("id", peer_id)
folder.insert(list(folder).index(folder.find("device")) + 1, member)
root.insert(list(root).index(gui), folder)
tree.write(path)
PYTHON
  # The folder marker: without it Syncthing takes the folder for an
  # unmounted disk and refuses to sync it.
  mkdir -p "${st_dir[$name]}/.stfolder"
}

# st_start NAME HOME: starts the instance in the background as a program of
# the user whose home is HOME; its output goes to $work/syncthing-NAME.log.
st_start() {
  local name=$1
  env HOME="$2" STNODEFAULTFOLDER=1 STNOUPGRADE=1 STNORESTART=1 \
    syncthing serve --home="${st_home[$name]}" --no-browser --no-restart --no-upgrade \
    --logflags=3 >"$work/syncthing-$name.log" 2>&1 &
  st_pid[$name]=$!
  pids+=("${st_pid[$name]}")
}
st_alive() { kill -0 "${st_pid[$1]}" 2>/dev/null; }
st_check_alive() {
  local name
  for name in "${!st_pid[@]}"; do
    st_alive "$name" || fail "Syncthing $name ended unexpectedly (see syncthing-$name.log)"
  done
}

# st_api NAME METHOD PATH: the REST API's answer on standard output; fails
# (status 1) when the call does.
st_api() {
  curl -sf --max-time 30 -X "$2" -H "X-API-Key: $st_key" "http://127.0.0.1:${st_gui[$1]}$3"
}
# st_json NAME PATH EXPRESSION: EXPRESSION evaluated by python on the answer
# (as d) of GET PATH, printed.
st_json() {
  local answer
  answer=$(st_api "$1" GET "$2") || return 1
  "$python" -c 'import json, sys; d = json.loads(sys.argv[1]); print(eval(sys.argv[2]))' "$answer" "$3"
}
st_up() { st_api "$1" GET /rest/system/ping >/dev/null 2>&1; }
st_connected() {
  [ "$(st_json "$1" /rest/system/connections "d['connections']['${st_id[$2]}']['connected']" 2>/dev/null)" = True ]
}
# Scans the shared folder of the instance now; the call returns when the
# scan has ended.
st_scan() {
  st_api "$1" POST "/rest/db/scan?folder=$st_folder" >/dev/null \
    || fail "Syncthing $1 did not scan its folder"
}
# Stops or starts the instance's work on the shared folder: while it is
# paused, Syncthing neither scans it nor exchanges it with the peer; once it
# is resumed, it scans it before it takes anything from the peer.
st_folder_paused() {
  curl -sf --max-time 30 -X PATCH -H "X-API-Key: $st_key" -H "Content-Type: application/json" \
    -d "{\"paused\": $2}" "http://127.0.0.1:${st_gui[$1]}/rest/config/folders/$st_folder" >/dev/null \
    || fail "Syncthing $1 did not take paused=$2 for its folder"
}
# Whether the instance's folder is stopped (its state is then empty).
st_folder_stopped() {
  [ "$(st_json "$1" "/rest/db/status?folder=$st_folder" "d['state'] in ('', 'paused')" 2>/dev/null)" = True ]
}

# Whether the instance has nothing left to do: its folder idle, nothing it
# needs, no pull errors, and nothing the peer still needs as far as it knows.
st_idle() {
  local name=$1 peer=$2
  [ "$(st_json "$name" "/rest/db/status?folder=$st_folder" \
    "d['state'] == 'idle' and d['needTotalItems'] == 0 and d.get('pullErrors', 0) == 0" 2>/dev/null)" = True ] &&
    [ "$(st_json "$name" "/rest/db/completion?folder=$st_folder&device=${st_id[$peer]}" \
      "d['needItems'] == 0 and d['needDeletes'] == 0 and d['completion'] == 100" 2>/dev/null)" = True ]
}
# A synced folder's files, those of its folders too (by their paths),
# Syncthing's own temporaries and folders left out, one line each, sorted:
# the path, the size and, up to 1 MB, a digest of the bytes.
synced_files() {
  "$python" - "$1" <<'PYTHON'
import hashlib, os, sys
top = sys.argv[1]
lines = []
for folder, dirs, files in os.walk(top):
    dirs[:] = [d for d in dirs if not d.startswith((".stfolder", ".stversions"))]
    for name in files:
        if name.startswith((".syncthing.", "~syncthing~")):
            continue
        path = os.path.join(folder, name)
        try:   # a file may go while it is looked at: the next look sees that
            if os.path.islink(path):
                continue
            size = os.path.getsize(path)
            digest = ""
            if size <= 1 << 20:
                with open(path, "rb") as f:
                    digest = hashlib.md5(f.read()).hexdigest()
        except OSError:
            continue
        lines.append("%s %d %s" % (os.path.relpath(path, top), size, digest))
print("\n".join(sorted(lines)))
PYTHON
}
# Whether both instances are done and both folders hold the same files.
st_in_sync() {
  st_check_alive
  st_idle A B && st_idle B A &&
    [ "$(synced_files "${st_dir[A]}")" = "$(synced_files "${st_dir[B]}")" ]
}

# ------------------------------------------------- more than two computers --

# st_add_peer NAME PEER [dials|waits]: after st_configure, makes the
# instance know one more peer (at its address when "dials") and share the
# folder with it too.  Of each pair only one should dial (see st_configure).
st_add_peer() {
  local name=$1 peer=$2 dials=${3:-dials}
  "$python" - "${st_home[$name]}/config.xml" "$peer" "${st_id[$peer]}" "${st_listen[$peer]}" "$st_folder" \
    "$dials" >>"$work/syncthing-configure-$name.log" 2>&1 <<'PYTHON' \
    || fail "cannot add $peer to the configuration of $name: $(tail -n 2 "$work/syncthing-configure-$name.log")"
import copy, sys
import xml.etree.ElementTree as ET

path, peer, peer_id, peer_port, folder_id, dials = sys.argv[1:]
tree = ET.parse(path)
root = tree.getroot()
dev = copy.deepcopy(root.find("defaults").find("device"))
dev.set("id", peer_id)
dev.set("name", peer)
addr = dev.find("address")
if addr is None:
    addr = ET.SubElement(dev, "address")
addr.text = "tcp://127.0.0.1:" + peer_port if dials == "dials" else "dynamic"
last = root.findall("device")[-1]
root.insert(list(root).index(last) + 1, dev)
folder = root.find("folder[@id='%s']" % folder_id)
members = folder.findall("device")
member = copy.deepcopy(members[-1])
member.set("id", peer_id)
folder.insert(list(folder).index(members[-1]) + 1, member)
tree.write(path)
PYTHON
}
# Whether every named instance is done with every other and all their
# folders hold the same files, as the command st_view (by default
# synced_files) shows a folder.
st_all_in_sync() {
  local a b first view=${st_view:-synced_files}
  st_check_alive
  for a in "$@"; do
    for b in "$@"; do
      [ "$a" = "$b" ] || st_idle "$a" "$b" || return 1
    done
  done
  first=$("$view" "${st_dir[$1]}")
  for a in "$@"; do
    [ "$("$view" "${st_dir[$a]}")" = "$first" ] || return 1
  done
}
# Whether the instance's own folder is idle with nothing it needs (what it
# ignores it never needs), whatever the others still want of it.
st_settled() {
  [ "$(st_json "$1" "/rest/db/status?folder=$st_folder" \
    "d['state'] == 'idle' and d['needTotalItems'] == 0 and d.get('pullErrors', 0) == 0" 2>/dev/null)" = True ]
}

# ------------------------------------------------------------- computers --

# The computers of a scenario, named in the array computers (A B ...), each
# with its home, keychain, vault (the synced Dropbox/Ferrox) and a folder
# of plain files; ctl is the ferroxctl they run.
declare -A home=() keychain=() vault=() plain=()
# ferroxctl run on computer $1, with its home and keychain.
ctl_on() {
  local c=$1
  shift
  env HOME="${home[$c]}" "$ctl" --keychain "${keychain[$c]}" --quiet "$@"
}
# Writes N random bytes to C's plain file NAME.
make_plain() { head -c "$3" /dev/urandom >"${plain[$1]}/$2"; }
# The conflict copies of the index in the folder $1, by name.
index_copies() { find "$1" -maxdepth 1 -name 'vault.sync-conflict-*' -printf '%f\n'; }
# Makes the computers work apart: all stop syncing the folder, so that what
# each does meanwhile is a change the others have not seen.
apart() {
  local c
  for c in "${computers[@]}"; do st_folder_paused "$c" true; done
  wait_for 10 "Syncthing did not stop syncing the folder" all_stopped
}
all_stopped() {
  local c
  for c in "${computers[@]}"; do st_folder_stopped "$c" || return 1; done
}
# Brings them together again: each scans its folder, then they exchange
# what changed.
together() {
  local c
  for c in "${computers[@]}"; do st_folder_paused "$c" false; done
}
# Scans the folders of the named computers at once and waits until every
# folder is in step (st_all_in_sync).
sync_after() {
  local c
  for c in "$@"; do st_scan "$c"; done
  wait_for "$sync_limit" "the folders did not come into step" st_all_in_sync "${computers[@]}"
}
# `ferroxctl list` of C's vault into $work/list-C.txt.
list_on() {
  ctl_on "$1" list --vault "${vault[$1]}" >"$work/list-$1.txt" 2>>"$work/ctl-$1.log" \
    || fail "ferroxctl list failed on $1: $(tail -n 2 "$work/ctl-$1.log")"
}
# Checks that every computer lists exactly the lines of $work/expected.txt
# (sorted by name).
lists_are_expected() {
  local c
  LC_ALL=C sort "$work/expected.txt" >"$work/expected-sorted.txt"
  for c in "${computers[@]}"; do
    list_on "$c"
    LC_ALL=C sort "$work/list-$c.txt" >"$work/list-$c-sorted.txt"
    diff "$work/expected-sorted.txt" "$work/list-$c-sorted.txt" >"$work/list-diff.txt" \
      || fail "$c lists the vault otherwise than expected (< expected, > listed):
$(cat "$work/list-diff.txt")"
  done
}
