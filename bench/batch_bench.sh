#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Times one `ferroxctl encrypt` of one file and one of N files of the same
# size, and the same for `ferroxctl decrypt`, and prints the rate of the N
# files against the rate of the one file (1.0: the files ran no faster than
# one after another; the number of processors at best).
#
#   bench/batch_bench.sh [MiB] [N]        (default 256 MiB, 4 files)
#
# FERROXCTL=path picks the tool (default build/ferroxctl), REPEAT=n the runs
# per command (default 3; the fastest counts).  Everything happens in a
# temporary folder with its own HOME, in /dev/shm unless TMPDIR is set (a
# folder on disk then counts the disk's writing too).
set -euo pipefail

mib=${1:-256}
n=${2:-4}
repeat=${REPEAT:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
ctl=${FERROXCTL:-$root/build/ferroxctl}
if [ ! -x "$ctl" ]; then
  echo "batch_bench: no ferroxctl at $ctl (build it, or set FERROXCTL)" >&2
  exit 1
fi
ctl=$(cd "$(dirname "$ctl")" && pwd)/$(basename "$ctl")

tmp=${TMPDIR:-}
if [ -z "$tmp" ]; then
  if [ -d /dev/shm ]; then tmp=/dev/shm; else tmp=/tmp; fi
fi
work=$(mktemp -d "$tmp/batch-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME" "$work/one" "$work/many" "$work/vault1" "$work/vaultn" "$work/out1" "$work/outn"
cd "$work"

echo "Making $n files of $mib MiB of random data in $work..." >&2
head -c $((mib * 1024 * 1024)) /dev/urandom > one/f1.bin
for i in $(seq 1 "$n"); do cp one/f1.bin "many/f$i.bin"; done
printf 'bench password' | "$ctl" keys create Bench --password-stdin

# Fastest wall time and least CPU time (user + system) of `repeat` runs of a
# command, in seconds: "wall cpu".  The folder given first is emptied before
# each run, outside the timing.  On a busy machine the wall time also counts
# waiting for a processor; the CPU time shows the work itself.
best() {
  local wall="" cpu="" r u s dir=$1
  shift
  for _ in $(seq "$repeat"); do
    rm -rf "${dir:?}"/*
    sync
    { TIMEFORMAT='%R %U %S'; time "$@" > /dev/null 2>> "$work/commands.err"; } 2> "$work/time" \
      || { cat "$work/commands.err" >&2; exit 1; }
    read -r r u s < "$work/time"
    wall=$(awk -v a="$wall" -v b="$r" 'BEGIN { print (a == "" || b < a) ? b : a }')
    cpu=$(awk -v a="$cpu" -v b="$u" -v c="$s" 'BEGIN { t = b + c; print (a == "" || t < a) ? t : a }')
  done
  echo "$wall $cpu"
}

names=()
for i in $(seq 1 "$n"); do names+=("f$i.bin"); done
t_enc1=$(best vault1 "$ctl" --quiet encrypt --vault vault1 --key Bench one/f1.bin)
t_encn=$(cd many && best ../vaultn "$ctl" --quiet encrypt --vault ../vaultn --key Bench -- "${names[@]}")
# The vaults of the last runs are decrypted.
t_dec1=$(best out1 "$ctl" --quiet decrypt --vault vault1 --out out1 f1.bin)
t_decn=$(best outn "$ctl" --quiet decrypt --vault vaultn --out outn -- "${names[@]}")
for i in $(seq 1 "$n"); do
  cmp -s one/f1.bin "outn/f$i.bin" || { echo "batch_bench: f$i.bin differs after the round trip" >&2; exit 1; }
done

echo "$n x $mib MiB in $tmp, best of $repeat runs; load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
echo
printf "%-28s %8s %8s %9s\n" "command" "wall s" "cpu s" "MiB/s"
row() {  # name "wall cpu" MiB
  awk -v name="$1" -v t="$2" -v m="$3" 'BEGIN {
    split(t, a, " "); printf "%-28s %8.3f %8.3f %9.1f\n", name, a[1], a[2], m / a[1]
  }'
}
row "encrypt, 1 file" "$t_enc1" "$mib"
row "encrypt, $n files" "$t_encn" $((mib * n))
row "decrypt, 1 file" "$t_dec1" "$mib"
row "decrypt, $n files" "$t_decn" $((mib * n))
echo
ratio() {  # label "wall cpu" of one file, of n files: the wall-time rates
  awk -v name="$1" -v t="$2" -v u="$3" -v n="$n" 'BEGIN {
    split(t, a, " "); split(u, b, " "); printf "%-40s %5.2f\n", name, (n / b[1]) / (1 / a[1])
  }'
}
ratio "encrypt: rate of $n files / rate of 1" "$t_enc1" "$t_encn"
ratio "decrypt: rate of $n files / rate of 1" "$t_dec1" "$t_decn"
