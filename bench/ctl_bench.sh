#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Times ferroxctl encrypt and decrypt of one file, as whole processes, beside
# age (X25519 recipient), gpg (AES-256, no compression) and cp of the same
# file, and prints the times and the ratios ferroxctl/age and ferroxctl/gpg
# in both directions.
#
#   bench/ctl_bench.sh [MiB] [rounds]        (default 512 MiB, 5 rounds)
#
# Each round runs every command once, one after another (ferroxctl and the
# tool it is compared with in turn), so that a drift in machine speed does
# not favour either; the medians of the rounds are printed, and each ratio
# is the median of the rounds' ratios.  BUSY=1 keeps one other busy process
# (a shell loop at nice 10) running meanwhile.  FERROXCTL=path picks the
# tool (default build/ferroxctl).  Everything happens in a temporary folder
# with its own HOME, in /dev/shm unless TMPDIR is set: the data file is
# random and in memory, so the figures are CPU and copying cost, not the
# disk's (ferroxctl flushes its output to disk before it reports success,
# the others do not; on a memory file system that flush is free).
set -euo pipefail

mib=${1:-512}
rounds=${2:-5}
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

gpg_opts=(--batch --yes --quiet --pinentry-mode loopback --passphrase "$pass")

busy=""
cleanup() { [ -z "$busy" ] || kill "$busy" 2> /dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
if [ -n "${BUSY:-}" ]; then
  nice -n 10 sh -c 'while :; do :; done' &
  busy=$!
fi

# Runs a command once, its output removed before, outside the timing, and
# appends "wall cpu" (seconds; cpu = user + system, meaningful on a busy
# machine, where the wall time also counts waiting for a processor) to the
# file times.NAME.
run() {  # name output command...
  local name=$1 output=$2 r u s
  shift 2
  rm -f "$output"
  { TIMEFORMAT='%R %U %S'; time "$@" > /dev/null 2>> "$work/commands.err"; } 2> "$work/time"
  read -r r u s < "$work/time"
  awk -v r="$r" -v u="$u" -v s="$s" 'BEGIN { print r, u + s }' >> "$work/times.$name"
}

echo "Running $rounds rounds..." >&2
for _ in $(seq "$rounds"); do
  run cp copy.bin cp data.bin copy.bin
  run aenc data.age age -r "$recipient" -o data.age data.bin
  run enc vault/data.bin "$ctl" --quiet encrypt --vault vault --key Bench data.bin
  run adec data.age.out age -d -i age.key -o data.age.out data.age
  run dec out/data.bin "$ctl" --quiet decrypt --vault vault --out out data.bin
  run genc data.gpg gpg "${gpg_opts[@]}" --symmetric --cipher-algo AES256 --compress-algo none -o data.gpg data.bin
  run gdec data.gpg.out gpg "${gpg_opts[@]}" -o data.gpg.out -d data.gpg
done

# The median of a column of a times file.
median() {  # file column
  sort -n -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# "wall cpu" medians of a command.
medians() { echo "$(median "$work/times.$1" 1) $(median "$work/times.$1" 2)"; }
t_cp=$(medians cp); t_enc=$(medians enc); t_dec=$(medians dec)
t_aenc=$(medians aenc); t_adec=$(medians adec); t_genc=$(medians genc); t_gdec=$(medians gdec)

cmp -s data.bin out/data.bin || { echo "ctl_bench: ferroxctl round trip differs" >&2; cat "$work/commands.err" >&2; exit 1; }
cmp -s data.bin data.gpg.out || { echo "ctl_bench: gpg round trip differs" >&2; exit 1; }
cmp -s data.bin data.age.out || { echo "ctl_bench: age round trip differs" >&2; exit 1; }

row() {  # name "wall cpu"
  awk -v name="$1" -v t="$2" -v cp="$t_cp" -v mib="$mib" 'BEGIN {
    split(t, a, " "); split(cp, c, " ")
    printf "%-20s %8.3f %8.3f %9.1f %7.2f\n", name, a[1], a[2], mib / a[1], a[1] / c[1]
  }'
}
ratio() {  # label name name: the median of the rounds' ratios, wall and cpu
  paste -d' ' "$work/times.$2" "$work/times.$3" | awk '{ print $1 / $3, ($4 > 0 ? $2 / $4 : 0) }' > "$work/ratio"
  printf "%-32s wall %5.2f   cpu %5.2f\n" "$1" "$(median "$work/ratio" 1)" "$(median "$work/ratio" 2)"
}
echo "$mib MiB in $tmp, medians of $rounds rounds${busy:+, with one other busy process (nice 10)}; load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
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
ratio "encrypt: ferroxctl / age" enc aenc
ratio "decrypt: ferroxctl / age" dec adec
ratio "encrypt: ferroxctl / gpg" enc genc
ratio "decrypt: ferroxctl / gpg" dec gdec
