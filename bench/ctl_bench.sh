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

# Fastest wall time and least CPU time (user + system) of `repeat` runs of a
# command, in seconds: "wall cpu".  The CPU time stays meaningful on a busy
# machine, where the wall time also counts waiting for a processor.
best() {
  local wall="" cpu="" r u s
  for _ in $(seq "$repeat"); do
    { TIMEFORMAT='%R %U %S'; time "$@" > /dev/null 2>> "$work/commands.err"; } 2> "$work/time"
    read -r r u s < "$work/time"
    wall=$(awk -v a="$wall" -v b="$r" 'BEGIN { print (a == "" || b < a) ? b : a }')
    cpu=$(awk -v a="$cpu" -v b="$u" -v c="$s" 'BEGIN { t = b + c; print (a == "" || t < a) ? t : a }')
  done
  echo "$wall $cpu"
}

gpg_opts=(--batch --yes --quiet --pinentry-mode loopback --passphrase "$pass")

t_cp=$(best cp data.bin copy.bin)
t_enc=$(best "$ctl" --quiet encrypt --vault vault --key Bench data.bin)
t_dec=$(best "$ctl" --quiet decrypt --vault vault --out out data.bin)
t_genc=$(best gpg "${gpg_opts[@]}" --symmetric --cipher-algo AES256 --compress-algo none -o data.gpg data.bin)
t_gdec=$(best gpg "${gpg_opts[@]}" -o data.gpg.out -d data.gpg)

cmp -s data.bin out/data.bin || { echo "ctl_bench: ferroxctl round trip differs" >&2; exit 1; }
cmp -s data.bin data.gpg.out || { echo "ctl_bench: gpg round trip differs" >&2; exit 1; }

row() {  # name "wall cpu" ["wall cpu" of the gpg counterpart]
  awk -v name="$1" -v t="$2" -v cp="$t_cp" -v g="${3:-}" -v mib="$mib" 'BEGIN {
    split(t, a, " "); split(cp, c, " ")
    x = "-"; y = "-"
    if (g != "") { split(g, b, " "); x = sprintf("%.2f", a[1] / b[1]); if (b[2] > 0) y = sprintf("%.2f", a[2] / b[2]) }
    printf "%-20s %8.3f %8.3f %9.1f %7.2f %7s %9s\n", name, a[1], a[2], mib / a[1], a[1] / c[1], x, y
  }'
}
echo "$mib MiB, best of $repeat runs; load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
echo
printf "%-20s %8s %8s %9s %7s %7s %9s\n" "command" "wall s" "cpu s" "MiB/s" "x cp" "x gpg" "cpu x gpg"
row "cp" "$t_cp"
row "ferroxctl encrypt" "$t_enc" "$t_genc"
row "ferroxctl decrypt" "$t_dec" "$t_gdec"
row "gpg --symmetric" "$t_genc"
row "gpg --decrypt" "$t_gdec"
