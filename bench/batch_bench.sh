#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Times one `ferroxctl encrypt` of one file and one of N files of the same
# size, and the same for `ferroxctl decrypt`, and prints the rate of the N
# files against the rate of the one file (1.0: the files ran no faster than
# one after another; the number of processors at best).
#
# Beside each ratio stands the bound of the same run: as many files at once
# as the processors hold (processors / one file's processor use, at most N)
# at one file's rate, and never above N parallel copies (`cp`) of the same
# files, which only read and write.  Where `age` is installed, it encrypts
# and decrypts the same files one after another, as a user of it would.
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
mkdir -p "$HOME" "$work/one" "$work/many" "$work/vault1" "$work/vaultn" "$work/out1" "$work/outn" "$work/copies" \
  "$work/aged" "$work/unaged"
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

# N copies side by side: what reading and writing the same bytes alone takes.
copy_all() {
  local i
  for i in $(seq 1 "$n"); do cp "many/f$i.bin" "copies/f$i.bin" & done
  wait
}
t_copy=$(best copies copy_all)

# age, file after file.
have_age=0
if command -v age > /dev/null && command -v age-keygen > /dev/null; then
  have_age=1
  age-keygen -o "$work/age.key" 2> /dev/null
  recipient=$(age-keygen -y "$work/age.key")
  age_encrypt_all() {
    local i
    for i in $(seq 1 "$n"); do age -r "$recipient" -o "aged/f$i.bin.age" "many/f$i.bin"; done
  }
  age_decrypt_all() {
    local i
    for i in $(seq 1 "$n"); do age -d -i "$work/age.key" -o "unaged/f$i.bin" "aged/f$i.bin.age"; done
  }
  t_age_enc=$(best aged age_encrypt_all)
  t_age_dec=$(best unaged age_decrypt_all)
fi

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
row "cp, $n files side by side" "$t_copy" $((mib * n))
if [ "$have_age" = 1 ]; then
  row "age -r, $n files in turn" "$t_age_enc" $((mib * n))
  row "age -d, $n files in turn" "$t_age_dec" $((mib * n))
fi
echo
procs=$(nproc)
# label, "wall cpu" of one file, of n files: the wall-time rates' ratio, and
# the bound of this run as a ratio to one file's rate.
ratio() {
  awk -v name="$1" -v t="$2" -v u="$3" -v c="$t_copy" -v n="$n" -v p="$procs" 'BEGIN {
    split(t, a, " "); split(u, b, " "); split(c, k, " ")
    got = (n / b[1]) / (1 / a[1])
    use = a[2] / a[1]                      # processors one file keeps busy
    side = p / (use > 0 ? use : 1); if (side > n) side = n
    copies = (n / k[1]) / (1 / a[1])       # n copies, as a ratio to one file
    bound = side < copies ? side : copies
    printf "%-40s %5.2f   bound %5.2f (%.2f of it; one file uses %.2f processors)\n", name, got, bound, got / bound, use
  }'
}
ratio "encrypt: rate of $n files / rate of 1" "$t_enc1" "$t_encn"
ratio "decrypt: rate of $n files / rate of 1" "$t_dec1" "$t_decn"
if [ "$have_age" = 1 ]; then
  awk -v f="$t_encn" -v g="$t_age_enc" -v d="$t_decn" -v h="$t_age_dec" 'BEGIN {
    split(f, a, " "); split(g, b, " "); split(d, c, " "); split(h, e, " ")
    printf "%-40s %5.2f\n%-40s %5.2f\n", "encrypt: time / age file after file", a[1] / b[1],
      "decrypt: time / age file after file", c[1] / e[1]
  }'
else
  echo "(age is not installed: no comparison with it)"
fi
