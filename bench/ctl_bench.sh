#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Times ferroxctl encrypt and decrypt of one file, as whole processes, beside
# age (X25519 recipient), gpg (AES-256, no compression) and cp of the same
# file, and prints the times and the ratios ferroxctl/age and ferroxctl/gpg
# in both directions.
#
#   bench/ctl_bench.sh [MiB]        (default 512)
#
# FERROXCTL=path picks the tool (default build/ferroxctl), REPEAT=n the runs
# per command (default 3; the fastest counts).  Everything happens in a
# temporary folder with its own HOME, in /dev/shm unless TMPDIR is set: the
# data file is random and in memory, so the figures are CPU and copying cost,
# not the disk's (ferroxctl flushes its output to disk before it reports
# success, the others do not; on a memory file system that flush is free).
set -euo pipefail

mib=${1:-512}
repeat=${REPEAT:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
ctl=${FERROXCTL:-$root/build/ferroxctl}
if [ ! -x "$ctl" ]; then
  echo "ctl_bench: no ferroxctl at $ctl (build it, or set FERROXCTL)" >&2
  exit 1
fi
ctl=$(cd "$(dirname "$ctl")" && pwd)/$(basename "$ctl")
need=()
command -v gpg >/dev/null 2>&1 || need+=(gnupg)
command -v age >/dev/null 2>&1 || need+=(age)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "ctl_bench: installing ${need[*]}" >&2
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi

tmp=${TMPDIR:-}
if [ -z "$tmp" ]; then
  if [ -d /dev/shm ]; then tmp=/dev/shm; else tmp=/tmp; fi
fi
work=$(mktemp -d "$tmp/ctl-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
export GNUPGHOME="$work/gnupg"
mkdir -p "$HOME" "$work/vault" "$work/out" "$GNUPGHOME"
chmod 700 "$GNUPGHOME"
cd "$work"

echo "Making $mib MiB of random data in $work..." >&2
head -c $((mib * 1024 * 1024)) /dev/urandom > data.bin
printf 'bench password' | "$ctl" keys create Bench --password-stdin
pass='bench password'
age-keygen -o age.key 2> /dev/null
recipient=$(age-keygen -y age.key)

# Fastest wall time and least CPU time (user + system) of `repeat` runs of a
# command, in seconds: "wall cpu".  The first argument is the command's
# output, removed before each run, outside the timing.  The CPU time stays meaningful on a busy
# machine, where the wall time also counts waiting for a processor.
best() {
  local wall="" cpu="" r u s output=$1
  shift
  for _ in $(seq "$repeat"); do
    rm -f "$output"
    { TIMEFORMAT='%R %U %S'; time "$@" > /dev/null 2>> "$work/commands.err"; } 2> "$work/time"
    read -r r u s < "$work/time"
    wall=$(awk -v a="$wall" -v b="$r" 'BEGIN { print (a == "" || b < a) ? b : a }')
    cpu=$(awk -v a="$cpu" -v b="$u" -v c="$s" 'BEGIN { t = b + c; print (a == "" || t < a) ? t : a }')
  done
  echo "$wall $cpu"
}

gpg_opts=(--batch --yes --quiet --pinentry-mode loopback --passphrase "$pass")

t_cp=$(best copy.bin cp data.bin copy.bin)
t_aenc=$(best data.age age -r "$recipient" -o data.age data.bin)
t_adec=$(best data.age.out age -d -i age.key -o data.age.out data.age)
t_genc=$(best data.gpg gpg "${gpg_opts[@]}" --symmetric --cipher-algo AES256 --compress-algo none -o data.gpg data.bin)
t_gdec=$(best data.gpg.out gpg "${gpg_opts[@]}" -o data.gpg.out -d data.gpg)
t_enc=$(best vault/data.bin "$ctl" --quiet encrypt --vault vault --key Bench data.bin)
t_dec=$(best out/data.bin "$ctl" --quiet decrypt --vault vault --out out data.bin)

cmp -s data.bin out/data.bin || { echo "ctl_bench: ferroxctl round trip differs" >&2; cat "$work/commands.err" >&2; exit 1; }
cmp -s data.bin data.gpg.out || { echo "ctl_bench: gpg round trip differs" >&2; exit 1; }
cmp -s data.bin data.age.out || { echo "ctl_bench: age round trip differs" >&2; exit 1; }

row() {  # name "wall cpu"
  awk -v name="$1" -v t="$2" -v cp="$t_cp" -v mib="$mib" 'BEGIN {
    split(t, a, " "); split(cp, c, " ")
    printf "%-20s %8.3f %8.3f %9.1f %7.2f\n", name, a[1], a[2], mib / a[1], a[1] / c[1]
  }'
}
ratio() {  # label "wall cpu" "wall cpu"
  awk -v name="$1" -v t="$2" -v u="$3" 'BEGIN {
    split(t, a, " "); split(u, b, " ")
    printf "%-32s wall %5.2f   cpu %5.2f\n", name, a[1] / b[1], (b[2] > 0 ? a[2] / b[2] : 0)
  }'
}
echo "$mib MiB in $tmp, best of $repeat runs; load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
echo
printf "%-20s %8s %8s %9s %7s\n" "command" "wall s" "cpu s" "MiB/s" "x cp"
row "cp" "$t_cp"
row "ferroxctl encrypt" "$t_enc"
row "ferroxctl decrypt" "$t_dec"
row "age -r" "$t_aenc"
row "age -d" "$t_adec"
row "gpg --symmetric" "$t_genc"
row "gpg --decrypt" "$t_gdec"
echo
ratio "encrypt: ferroxctl / age" "$t_enc" "$t_aenc"
ratio "decrypt: ferroxctl / age" "$t_dec" "$t_adec"
ratio "encrypt: ferroxctl / gpg" "$t_enc" "$t_genc"
ratio "decrypt: ferroxctl / gpg" "$t_dec" "$t_gdec"
