#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# How the cost of a vault grows with its files: for each size it builds a
# vault of N vault files of 10 bytes (one real vault file copied under N
# names, the index written directly; MISSING percent of the files, default
# 10, have no index entry, so their keys come from their headers) and times
#   list      `ferroxctl list` (and the same with every file indexed)
#   window    the window's file list shown, minus an empty vault's (list_bench)
#   refresh   the window's rows following the folder after one file arrived
#   add       `ferroxctl encrypt` of one small file into it, index save included
#   verify    `ferroxctl verify` of every file
# with the peak memory of `ferroxctl list` and of the window's list, and
# prints one table with the load average and the processor count.
#
#   bench/vault_scale.sh [N...]        (default 10000 50000 100000)
#
# FERROXCTL and LIST_BENCH pick the programs (default build/ferroxctl,
# build/bench/list_bench); WORKDIR the folder the vaults are made in
# (default /dev/shm, else /var/tmp); REPEAT the runs per command (default 3;
# the fastest counts).  Without DISPLAY a virtual display is started for the
# window column (Xvfb; the column reads "-" without one).
set -euo pipefail

sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 50000 100000)
repeat=${REPEAT:-3}
missing=${MISSING:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
ctl=${FERROXCTL:-$root/build/ferroxctl}
lister=${LIST_BENCH:-$root/build/bench/list_bench}
if [ ! -x "$ctl" ]; then
  echo "vault_scale: no ferroxctl at $ctl (build it, or set FERROXCTL)" >&2
  exit 1
fi
base=${WORKDIR:-}
if [ -z "$base" ]; then
  if [ -d /dev/shm ]; then base=/dev/shm; else base=/var/tmp; fi
fi
work=$(mktemp -d "$base/vault-scale-XXXXXX")
xvfb_pid=""
cleanup() {
  rm -rf "$work"
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2> /dev/null || true
}
trap cleanup EXIT
export HOME="$work/home"
mkdir -p "$HOME" "$work/seed"

if [ -x "$lister" ] && [ -z "${DISPLAY:-}" ] && command -v Xvfb > /dev/null 2>&1; then
  # shellcheck source=../scripts/virtual-display.sh
  . "$root/scripts/virtual-display.sh"
  start_virtual_display 60 79 || xvfb_pid=""
fi

printf 'bench password' | "$ctl" keys create Bench --password-stdin > /dev/null
printf '0123456789' > "$work/seed.txt"
"$ctl" --quiet encrypt --vault "$work/seed" --key Bench "$work/seed.txt" > /dev/null

# A vault of $1 copies of the seed vault file in $2, and two indexes beside
# it: index.all (every file) and index.part (every file but each
# 100/$missing-th).
make_vault() {
  python3 - "$1" "$2" "$work/seed/seed.txt" "$missing" << 'EOF'
import os, sys
n, folder, seed, missing = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
data = open(seed, "rb").read()
os.makedirs(folder)
names = ["file %06d.txt" % i for i in range(n)]
for name in names:
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
step = 100 // missing if missing > 0 else 0
with open(folder + ".all", "w") as f:
    f.write("[FileManager]\n" + "".join("file\\ %06d.txt=Bench\n" % i for i in range(n)))
with open(folder + ".part", "w") as f:
    f.write("[FileManager]\n"
            + "".join("file\\ %06d.txt=Bench\n" % i for i in range(n) if not step or i % step))
EOF
}

# Fastest wall time and the largest peak memory (KiB) of `repeat` runs: "s kib".
best() {
  local wall="" rss=0 w m
  for _ in $(seq "$repeat"); do
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" > /dev/null 2>> "$work/commands.err" || true
    read -r w m < <(tail -n 1 "$work/time")
    wall=$(awk -v a="$wall" -v b="$w" 'BEGIN { print (a == "" || b < a) ? b : a }')
    [ "$m" -gt "$rss" ] && rss=$m
  done
  echo "$wall $rss"
}

rows=()
for n in "${sizes[@]}"; do
  echo "Making a vault of $n files..." >&2
  vault="$work/v$n"
  make_vault "$n" "$vault"

  cp "$vault.all" "$vault/vault.conf"
  read -r t_all rss_all < <(best "$ctl" --quiet list --vault "$vault")
  cp "$vault.part" "$vault/vault.conf"
  read -r t_list rss_list < <(best "$ctl" --quiet list --vault "$vault")
  lines=$("$ctl" --quiet list --vault "$vault" | grep -c $'\tBench$' || true)
  [ "$lines" -eq "$n" ] || { echo "vault_scale: $lines of $n files listed with their key" >&2; exit 1; }

  t_window="-"
  rss_window="-"
  t_refresh="-"
  rss_refresh="-"
  if [ -x "$lister" ] && [ -n "${DISPLAY:-}" ]; then
    # The window's list of the vault, the empty vault's subtracted by
    # list_bench, and the rows following the folder when a file arrives.
    if "$lister" --vault "$vault" > "$work/window" 2>> "$work/commands.err"; then
      t_window=$(awk '$1 == "difference:" { print $2 }' "$work/window")
      rss_window=$(awk '$1 == "peak-rss-kib:" { print $2 }' "$work/window")
      t_refresh=$(awk '$1 == "refresh:" { print $2 }' "$work/window")
      rss_refresh=$(awk '$1 == "peak-rss-after-refresh-kib:" { print $2 }' "$work/window")
    fi
  fi

  # One small file added; the vault is given back its index afterwards.
  t_add=""
  for i in $(seq "$repeat"); do
    printf 'added' > "$work/added-$i.txt"
    /usr/bin/time -f '%e' -o "$work/time" "$ctl" --quiet encrypt --vault "$vault" --key Bench "$work/added-$i.txt" \
      > /dev/null 2>> "$work/commands.err"
    w=$(tail -n 1 "$work/time")
    t_add=$(awk -v a="$t_add" -v b="$w" 'BEGIN { print (a == "" || b < a) ? b : a }')
    grep -q "^added-$i.txt=Bench$" "$vault/vault.conf" || { echo "vault_scale: the added file is not indexed" >&2; exit 1; }
    rm -f "$vault/added-$i.txt"
    cp "$vault.part" "$vault/vault.conf"
  done

  /usr/bin/time -f '%e %M' -o "$work/time" "$ctl" --quiet verify --vault "$vault" > "$work/verify" 2>> "$work/commands.err"
  read -r t_verify rss_verify < "$work/time"
  ok=$(grep -c ': ok$' "$work/verify" || true)
  [ "$ok" -eq "$n" ] || { echo "vault_scale: verify found $ok of $n files ok" >&2; exit 1; }

  mib() { [ "$1" = - ] && echo - || echo $(($1 / 1024)); }
  rows+=("$(printf '%7d %9s %9s %9s %9s %9s %9s %10s %10s %10s %10s' "$n" "$t_list" "$t_all" "$t_window" "$t_refresh" \
    "$t_add" "$t_verify" "$((rss_list / 1024))" "$(mib "$rss_window")" "$(mib "$rss_refresh")" \
    "$((rss_verify / 1024))")")
  rm -rf "$vault" "$vault.all" "$vault.part"
done

echo "vaults in $base, ${missing}% of the files without an index entry; best of $repeat runs (verify: one);"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
echo
printf '%7s %9s %9s %9s %9s %9s %9s %10s %10s %10s %10s\n' "files" "list s" "indexed s" "window s" "refresh s" \
  "add s" "verify s" "list MiB" "window MiB" "refresh MiB" "verify MiB"
for row in "${rows[@]}"; do echo "$row"; done
echo
echo "list: ferroxctl list; indexed: the same with every file in the index; window: the window's list"
echo "shown, minus an empty vault's; refresh: the rows following the folder after a file arrived;"
echo "add: ferroxctl encrypt of one file; MiB: peak memory (RSS; refresh: the window's peak after it)"
