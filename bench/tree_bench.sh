#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A tree against a flat folder: times `ferroxctl encrypt`, `list` and
# `decrypt` of N small files (10 bytes each) in F folders of a tree, and of
# the same N files in one flat folder, each the best of R runs, and prints
# the tree's time over the flat one's for each (the goal: within 1.2).
#
#   bench/tree_bench.sh [N] [F] [R]     (default 10000 files, 100 folders, 3 runs)
#
# FERROXCTL=path picks the tool (default build/ferroxctl); DISKDIR the folder
# on disk (default /var/tmp).
set -euo pipefail

n=${1:-10000}
folders=${2:-100}
runs=${3:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
ctl=${FERROXCTL:-$root/build/ferroxctl}
if [ ! -x "$ctl" ]; then
  echo "tree_bench: no ferroxctl at $ctl (build it, or set FERROXCTL)" >&2
  exit 1
fi
ctl=$(cd "$(dirname "$ctl")" && pwd)/$(basename "$ctl")
disk=${DISKDIR:-/var/tmp}

work=$(mktemp -d "$disk/tree-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME" "$work/flat/Files" "$work/tree/Files"
printf 'bench password' | "$ctl" keys create Bench --password-stdin
echo "Making $n files of 10 bytes, flat and in $folders folders..." >&2
per=$(( (n + folders - 1) / folders ))
for i in $(seq 1 "$n"); do
  printf '0123456789' > "$work/flat/Files/f$i.txt"
done
for d in $(seq 1 "$folders"); do
  mkdir -p "$work/tree/Files/d$((d % 10))/sub$d"
done
for i in $(seq 1 "$n"); do
  d=$(( (i - 1) / per + 1 ))
  printf '0123456789' > "$work/tree/Files/d$((d % 10))/sub$d/f$i.txt"
done

best() {  # the best wall time of `runs` runs of: prepare-command ; timed-command
  local prepare=$1; shift
  local t best=""
  for _ in $(seq 1 "$runs"); do
    eval "$prepare"
    sync
    { TIMEFORMAT='%R'; time "$@" > /dev/null 2> "$work/err"; } 2> "$work/time" || { cat "$work/err" >&2; exit 1; }
    read -r t < "$work/time"
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

declare -A times
# Flat: the files named one by one, into the vault's top level and out of it.
cd "$work/flat/Files"
names=(f*.txt)
vault="$work/flat/vault"
out="$work/flat/out"
times[flat.encrypt]=$(best "rm -rf '$vault' && mkdir -p '$vault'" \
  "$ctl" --quiet encrypt --vault "$vault" --key Bench -- "${names[@]}")
times[flat.list]=$(best ":" "$ctl" --quiet list --vault "$vault")
times[flat.decrypt]=$(best "rm -rf '$out' && mkdir -p '$out'" \
  "$ctl" --quiet decrypt --vault "$vault" --out "$out" -- "${names[@]}")
diff -r "$work/flat/Files" "$out" > /dev/null || { echo "tree_bench: the flat files came back different" >&2; exit 1; }
# The tree: one folder operand in, the vault's folder out.
cd "$work/tree"
vault="$work/tree/vault"
out="$work/tree/out"
times[tree.encrypt]=$(best "rm -rf '$vault' && mkdir -p '$vault'" \
  "$ctl" --quiet encrypt --vault "$vault" --key Bench Files)
times[tree.list]=$(best ":" "$ctl" --quiet list --vault "$vault")
times[tree.decrypt]=$(best "rm -rf '$out' && mkdir -p '$out'" \
  "$ctl" --quiet decrypt --vault "$vault" --out "$out" Files)
diff -r "$work/tree/Files" "$out/Files" > /dev/null || { echo "tree_bench: the tree came back different" >&2; exit 1; }
[ "$(find "$vault" -type f ! -name vault.conf | wc -l)" -eq "$n" ] || { echo "tree_bench: files missing" >&2; exit 1; }

echo "$n files of 10 bytes, flat and in $folders folders; best of $runs; load average:" \
     "$(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
printf "%-10s %10s %10s %8s\n" "" "flat (s)" "tree (s)" "tree/flat"
for step in encrypt list decrypt; do
  awk -v s="$step" -v f="${times[flat.$step]}" -v t="${times[tree.$step]}" \
    'BEGIN { printf "%-10s %10.3f %10.3f %8.2f\n", s, f, t, (f > 0 ? t / f : 0) }'
done
