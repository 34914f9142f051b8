#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Times `ferroxctl verify` of a vault of N files of the same size, on every
# processor and on two (`taskset -c 2,3`), and prints the rate.
#
#   bench/verify_bench.sh [MiB] [N]        (default 128 MiB, 8 files)
#
# FERROXCTL=path picks the tool (default build/ferroxctl); AGAINST=path times
# a second ferroxctl on the same vault in the same runs (another build, the
# code before a change).  REPEAT=n runs per command (default 5; the fastest
# counts), CPUS=list the processors of the second row (default 2,3).  The
# vault is in /dev/shm unless TMPDIR is set (a folder on disk then counts
# the disk's reading too, after the first run mostly the page cache).
set -euo pipefail

mib=${1:-128}
n=${2:-8}
repeat=${REPEAT:-5}
cpus=${CPUS:-2,3}
root=$(cd "$(dirname "$0")/.." && pwd)
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
ctls=("$(absolute "${FERROXCTL:-$root/build/ferroxctl}")")
[ -n "${AGAINST:-}" ] && ctls+=("$(absolute "$AGAINST")")
for ctl in "${ctls[@]}"; do
  if [ ! -x "$ctl" ]; then
    echo "verify_bench: no ferroxctl at $ctl (build it, or set FERROXCTL)" >&2
    exit 1
  fi
done

tmp=${TMPDIR:-}
if [ -z "$tmp" ]; then
  if [ -d /dev/shm ]; then tmp=/dev/shm; else tmp=/tmp; fi
fi
work=$(mktemp -d "$tmp/verify-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME" "$work/plain" "$work/vault"
keychain="$work/Ferrox.conf"
cd "$work"

echo "Making a vault of $n files of $mib MiB of random data in $work..." >&2
head -c $((mib * 1024 * 1024)) /dev/urandom > plain/f1.bin
for i in $(seq 2 "$n"); do cp plain/f1.bin "plain/f$i.bin"; done
"${ctls[0]}" --keychain "$keychain" keys create Bench --generated > /dev/null
(cd plain && "${ctls[0]}" --keychain "$keychain" --quiet encrypt --vault ../vault --key Bench -- *.bin > /dev/null)
rm -rf plain

# Fastest wall time and least CPU time (user + system) of `repeat` runs of
# a command, in seconds: "wall cpu".  Every file must check out.
best() {
  local wall="" cpu="" r u s
  for _ in $(seq "$repeat"); do
    { TIMEFORMAT='%R %U %S'; time "$@" > "$work/out" 2> "$work/err"; } 2> "$work/time" \
      || { cat "$work/out" "$work/err" >&2; exit 1; }
    [ "$(grep -c ': ok$' "$work/out")" -eq "$n" ] || { echo "verify_bench: not every file is ok" >&2; exit 1; }
    read -r r u s < "$work/time"
    wall=$(awk -v a="$wall" -v b="$r" 'BEGIN { print (a == "" || b < a) ? b : a }')
    cpu=$(awk -v a="$cpu" -v b="$u" -v c="$s" 'BEGIN { t = b + c; print (a == "" || t < a) ? t : a }')
  done
  echo "$wall $cpu"
}

echo "$n x $mib MiB in $tmp, best of $repeat runs; load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
echo
printf "%-12s %-14s %8s %8s %9s\n" "ferroxctl" "processors" "wall s" "cpu s" "MiB/s"
for ctl in "${ctls[@]}"; do
  label=$([ "$ctl" = "${ctls[0]}" ] && echo "FERROXCTL" || echo "AGAINST")
  for where in all "$cpus"; do
    if [ "$where" = all ]; then
      t=$(best "$ctl" --keychain "$keychain" --quiet verify --vault vault)
    else
      t=$(best taskset -c "$where" "$ctl" --keychain "$keychain" --quiet verify --vault vault)
    fi
    awk -v name="$label" -v where="$where" -v t="$t" -v m=$((mib * n)) 'BEGIN {
      split(t, a, " "); printf "%-12s %-14s %8.3f %8.3f %9.1f\n", name, where, a[1], a[2], m / a[1]
    }'
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
