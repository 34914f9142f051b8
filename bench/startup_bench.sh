#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Start-up time of the main window against the toolkit's smallest frame
# program: both are started in turn, RUNS rounds, each with a fresh HOME, and
# timed by bench/window_watch from just before the process starts until its
# first top-level window is mapped and exposed.  Prints the medians, the
# ratio theFerrox/minimal frame, the load average and the number of cores.
# theFerrox has the toolkit start without OpenGL (which it never draws
# with), so it never probes the graphics driver; a program left to the
# toolkit's defaults probes it unless an earlier program of the session left
# the result on the display, as the bench's first start does (see below).
# Each round also starts the minimal frame with GDK_GL=disable, and the
# ratio against that is printed as well; the two minimal frames should time
# alike.  And each round starts bench/widgets_frame, the main window's
# widgets built as the window builds them and nothing of the program's own
# work: the ratio widgets frame/minimal frame is what the toolkit alone takes
# to show this window, and theFerrox/widgets frame what the program adds.
#
#   bench/startup_bench.sh [RUNS]        (default 10)
#
# theFerrox's HOME is that of a user who has set up: the Dropbox folder with
# an empty vault folder "Ferrox" in it, and a keychain holding one key and the
# vault registry, so no first-run dialog shows.  FRESH=1 gives it an empty
# HOME instead (the first start ever), and the line of each run names the
# window that showed first.  BUILD=dir picks the build folder (default
# build/); AGAINST=dir times that build's theFerrox as well, in the same
# rounds (a build before a change, say).  Without DISPLAY a virtual display
# is started for the bench.
#
# One start of each program comes first and is not counted: the system's
# caches warm, and the minimal frame's toolkit leaves its probe's result on
# the display.
set -euo pipefail

runs=${1:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${BUILD:-$root/build}" && pwd)
watch=$build/bench/window_watch
minimal=$build/bench/minimal_frame
widgets=$build/bench/widgets_frame
ferrox=$build/theFerrox.app/Contents/MacOS/theFerrox
ctl=$build/ferroxctl
against=""
if [ -n "${AGAINST:-}" ]; then
  against=$(cd "$AGAINST" && pwd)/theFerrox.app/Contents/MacOS/theFerrox
fi
for f in "$watch" "$minimal" "$widgets" "$ferrox" "$ctl" ${against:+"$against"}; do
  if [ ! -x "$f" ]; then
    echo "startup_bench: no $f (build theFerrox ferroxctl minimal_frame widgets_frame window_watch)" >&2
    exit 1
  fi
done

xvfb_pid=""
holder_pid=""
cleanup() {
  [ -z "$holder_pid" ] || kill "$holder_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  # shellcheck source=/dev/null
  . "$root/scripts/virtual-display.sh"
  start_virtual_display 100 119 || { echo "startup_bench: no virtual display" >&2; exit 1; }
fi
work=$(mktemp -d)
# A desktop session keeps the display connected from its first program on,
# and with it what the toolkit left on the display (the visuals its probe of
# the graphics driver chose, so that later programs skip the probe).  A
# virtual display forgets all that whenever its last program ends: one
# program stays connected for the whole bench.
if command -v xprop >/dev/null 2>&1; then
  xprop -root -spy >/dev/null 2>&1 &
  holder_pid=$!
else
  echo "startup_bench: no xprop (x11-utils): every start pays the driver probe" >&2
fi

# The keys of a set-up user, made once; each run gets its own copy.
keys=$work/keys.conf
"$ctl" --keychain "$keys" --quiet keys create work --generated >/dev/null

# A HOME for run $1 of program $2; for theFerrox (ferrox, against) that of a
# set-up user, for the frame programs an empty one.
make_home() {
  local home=$work/home-$2-$1
  mkdir -p "$home"
  if { [ "$2" = ferrox ] || [ "$2" = against ]; } && [ "${FRESH:-0}" != 1 ]; then
    local folder="$home/Library/Application Support"
    mkdir -p "$folder" "$home/Dropbox/Ferrox"
    {
      cat "$keys"
      printf '[VaultManager]\nnumVaults=1\ncurVault=0\n[VaultManager/Vault0]\npath=%s\nname=DropBox\n' \
        "$home/Dropbox/Ferrox"
    } >"$folder/Ferrox.conf"
  fi
  echo "$home"
}

# One timed start of program $3 (with arguments $4...) as run $1 of $2:
# prints "map_ms=.. expose_ms=.. title=..".  Each program starts from the
# folder that holds its bundle, as scripts/run.sh starts it.
run_one() {
  local home
  home=$(make_home "$1" "$2")
  (cd "$(dirname "$3")/../../.." && HOME=$home "$watch" "${@:3}")
}
resources=$(dirname "$ferrox")/../Resources

median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

run_one 0 minimal "$minimal" >/dev/null
run_one 0 ferrox "$ferrox" >/dev/null
run_one 0 widgets "$widgets" "$resources" >/dev/null
: >"$work/minimal" && : >"$work/ferrox" && : >"$work/against" && : >"$work/nogl" && : >"$work/widgets"
expose_ms() { sed -E 's/.*expose_ms=([0-9.]+).*/\1/'; }
for i in $(seq 1 "$runs"); do
  m=$(run_one "$i" minimal "$minimal")
  f=$(run_one "$i" ferrox "$ferrox")
  n=$(GDK_GL=disable run_one "$i" nogl "$minimal")
  w=$(run_one "$i" widgets "$widgets" "$resources")
  echo "run $i  minimal: $m  theFerrox: $f  minimal without GL: $n  widgets: $w"
  expose_ms <<<"$w" >>"$work/widgets"
  expose_ms <<<"$m" >>"$work/minimal"
  expose_ms <<<"$f" >>"$work/ferrox"
  expose_ms <<<"$n" >>"$work/nogl"
  if [ -n "$against" ]; then
    a=$(run_one "$i" against "$against")
    echo "run $i  against: $a"
    expose_ms <<<"$a" >>"$work/against"
  fi
done
mm=$(median <"$work/minimal")
fm=$(median <"$work/ferrox")
nm=$(median <"$work/nogl")
wm=$(median <"$work/widgets")
echo "median ms to the window mapped and exposed: minimal frame $mm, theFerrox $fm, minimal frame without GL $nm, widgets frame $wm"
awk -v m="$mm" -v f="$fm" 'BEGIN { printf "ratio theFerrox/minimal: %.2f\n", f / m }'
awk -v m="$nm" -v f="$fm" 'BEGIN { printf "ratio theFerrox/minimal without GL: %.2f\n", f / m }'
awk -v m="$mm" -v w="$wm" 'BEGIN { printf "ratio widgets frame/minimal (the toolkit alone): %.2f\n", w / m }'
awk -v w="$wm" -v f="$fm" 'BEGIN { printf "ratio theFerrox/widgets frame (the program itself): %.2f\n", f / w }'
if [ -n "$against" ]; then
  am=$(median <"$work/against")
  echo "median ms of $AGAINST: $am"
  awk -v m="$mm" -v a="$am" 'BEGIN { printf "ratio against/minimal: %.2f\n", a / m }'
fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)  nproc: $(nproc)"
