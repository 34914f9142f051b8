#!/usr/bin/env bash
# Times ferroxctl encrypt and decrypt of one file, as whole processes, beside
# gpg (AES-256, no compression) and cp of the same file, and prints the
# times and their ratios.
#
#   bench/ctl_bench.sh [MiB]        (default 512)
#
# FERROXCTL=path picks the tool (default build/ferroxctl), REPEAT=n the runs
# per command (default 3; the fastest counts).  Everything happens in a
# temporary folder with its own HOME; the data file is random and sits in the
# page cache, so the figures are CPU and write cost, not disk reads.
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
if ! command -v gpg >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "ctl_bench: installing gnupg" >&2
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq gnupg
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/ctl-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
export GNUPGHOME="$work/gnupg"
mkdir -p "$HOME" "$work/vault" "$work/out" "$GNUPGHOME"
chmod 700 "$GNUPGHOME"
cd "$work"

echo "Making $mib MiB of random data..." >&2
head -c $((mib * 1024 * 1024)) /dev/urandom > data.bin
printf 'bench password' | "$ctl" keys create Bench --password-stdin
pass='bench password'

# Fastest wall time of `repeat` runs of a command, in seconds.
best() {
  local min="" start end t
  for _ in $(seq "$repeat"); do
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    t=$(( end - start ))
    if [ -z "$min" ] || [ "$t" -lt "$min" ]; then min=$t; fi
  done
  awk -v ns="$min" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

gpg_opts=(--batch --yes --quiet --pinentry-mode loopback --passphrase "$pass")

t_cp=$(best cp data.bin copy.bin)
t_enc=$(best "$ctl" --quiet encrypt --vault vault --key Bench data.bin)
t_dec=$(best "$ctl" --quiet decrypt --vault vault --out out data.bin)
t_genc=$(best gpg "${gpg_opts[@]}" --symmetric --cipher-algo AES256 --compress-algo none -o data.gpg data.bin)
t_gdec=$(best gpg "${gpg_opts[@]}" -o data.gpg.out -d data.gpg)

cmp -s data.bin out/data.bin || { echo "ctl_bench: ferroxctl round trip differs" >&2; exit 1; }
cmp -s data.bin data.gpg.out || { echo "ctl_bench: gpg round trip differs" >&2; exit 1; }

awk -v mib="$mib" -v repeat="$repeat" -v cp="$t_cp" -v enc="$t_enc" -v dec="$t_dec" \
    -v genc="$t_genc" -v gdec="$t_gdec" 'BEGIN {
  printf "%d MiB, fastest of %d runs\n\n", mib, repeat
  printf "%-22s %9s %10s %8s %8s\n", "command", "seconds", "MiB/s", "x cp", "x gpg"
  printf "%-22s %9.3f %10.1f %8.2f %8s\n", "cp", cp, mib / cp, 1, "-"
  printf "%-22s %9.3f %10.1f %8.2f %8.2f\n", "ferroxctl encrypt", enc, mib / enc, enc / cp, enc / genc
  printf "%-22s %9.3f %10.1f %8.2f %8.2f\n", "ferroxctl decrypt", dec, mib / dec, dec / cp, dec / gdec
  printf "%-22s %9.3f %10.1f %8.2f %8s\n", "gpg --symmetric", genc, mib / genc, genc / cp, "-"
  printf "%-22s %9.3f %10.1f %8.2f %8s\n", "gpg --decrypt", gdec, mib / gdec, gdec / cp, "-"
}'
