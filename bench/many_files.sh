#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Times one `ferroxctl encrypt` of N small files (10 bytes each) into a new
# vault, and one opening of that vault (`ferroxctl list`), and says what the
# flush to disk costs: the same encrypt runs once in a folder on disk and
# once in memory (/dev/shm, where a flush costs nothing), and the flush calls
# are counted with strace when it is installed.
#
#   bench/many_files.sh [N]        (default 10000)
#
# FERROXCTL=path picks the tool (default build/ferroxctl); DISKDIR the folder
# on disk (default /var/tmp).
set -euo pipefail

n=${1:-10000}
root=$(cd "$(dirname "$0")/.." && pwd)
ctl=${FERROXCTL:-$root/build/ferroxctl}
if [ ! -x "$ctl" ]; then
  echo "many_files: no ferroxctl at $ctl (build it, or set FERROXCTL)" >&2
  exit 1
fi
ctl=$(cd "$(dirname "$ctl")" && pwd)/$(basename "$ctl")
disk=${DISKDIR:-/var/tmp}
mem=/dev/shm
[ -d "$mem" ] || mem=""

work=$(mktemp -d "$disk/many-files-XXXXXX")
memwork=""
cleanup() { rm -rf "$work"; [ -z "$memwork" ] || rm -rf "$memwork"; }
trap cleanup EXIT
export HOME="$work/home"
mkdir -p "$HOME" "$work/src"
printf 'bench password' | "$ctl" keys create Bench --password-stdin
echo "Making $n files of 10 bytes..." >&2
(cd "$work/src" && for i in $(seq -w 1 "$n"); do printf '0123456789' > "f$i.txt"; done)

seconds() {  # runs a command, prints its wall time in seconds
  local t
  { TIMEFORMAT='%R'; time "$@" > /dev/null 2> "$work/err"; } 2> "$work/time" || { cat "$work/err" >&2; exit 1; }
  read -r t < "$work/time"
  echo "$t"
}

encrypt_into() {  # folder holding src/ and vault/
  (cd "$1/src" && seconds "$ctl" --quiet encrypt --vault "$1/vault" --key Bench -- f*.txt)
}

mkdir -p "$work/vault" "$work/empty"
sync
t_disk=$(encrypt_into "$work")
t_empty=$(seconds "$ctl" --quiet list --vault "$work/empty")
t_list=$(seconds "$ctl" --quiet list --vault "$work/vault")
count=$(find "$work/vault" -maxdepth 1 -type f ! -name vault.conf ! -name '.*' | wc -l)
[ "$count" -eq "$n" ] || { echo "many_files: $count of $n files in the vault" >&2; exit 1; }

t_mem="-"
if [ -n "$mem" ]; then
  memwork=$(mktemp -d "$mem/many-files-XXXXXX")
  cp -r "$work/src" "$memwork/src"
  mkdir -p "$memwork/vault"
  t_mem=$(encrypt_into "$memwork")
fi

flushes="-"
if command -v strace > /dev/null 2>&1; then
  rm -rf "$work/vault" && mkdir -p "$work/vault"
  (cd "$work/src" && strace -f -c -e trace=fsync,fdatasync,syncfs,sync -o "$work/strace" \
     "$ctl" --quiet encrypt --vault "$work/vault" --key Bench -- f*.txt > /dev/null 2>&1) || true
  flushes=$(awk '$NF ~ /^(fsync|fdatasync|syncfs|sync)$/ { printf "%s%s x%s", sep, $NF, $4; sep = ", " }' "$work/strace")
  [ -n "$flushes" ] || flushes="none"
fi

echo "$n files of 10 bytes; load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
printf "%-44s %8s s\n" "encrypt, one ferroxctl call, on disk ($disk)" "$t_disk"
printf "%-44s %8s s\n" "encrypt, the same in memory ($mem)" "$t_mem"
if [ "$t_mem" != "-" ]; then
  awk -v d="$t_disk" -v m="$t_mem" 'BEGIN { printf "%-44s %8.3f s\n", "flush to disk (disk minus memory)", d - m }'
fi
printf "%-44s %s\n" "flush calls of the encrypt" "$flushes"
printf "%-44s %8s s\n" "open (list) the vault" "$t_list"
printf "%-44s %8s s\n" "open (list) an empty vault" "$t_empty"
