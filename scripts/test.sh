#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, builds, and runs every test:
#   - in build/asan, everything built with AddressSanitizer and UBSan (the
#     core library, ferroxctl, the window library and theFerrox): the core
#     library's tests, the live cross-check against an independent EAX,
#     ferroxctl's tests, the window tests and the end-to-end scenarios that
#     drive the program and ferroxctl.  Any sanitizer report, undefined
#     behaviour and leaks included, fails its test; the leak check leaves out
#     only the window toolkit's own leaks (tests/sanitizer/lsan.supp);
#   - in build/: the same again in the release build, plus the installation
#     check and the Debian package's checks (built into a scratch folder,
#     installed into a scratch root, never into the machine's /usr).
# The window tests and the scenarios run on a virtual X display, started
# here when DISPLAY is not set.
# ccache keeps a second run on the same checkout from compiling anything.
#
# scripts/test.sh --fast: the edit-compile-test loop.  Builds only the core
# library, ferroxctl and their tests in build/ and runs those (no window, no
# sanitizer build, no scenarios, no package); it installs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--fast" ]; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$(nproc)" --target core_tests ctl_tests ferroxctl
  cd build && exec ctest --output-on-failure -j"$(nproc)" -L '^(core|ctl)$' -E '^vault_live_crosscheck$'
fi
scripts/install-deps.sh
scripts/build.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  . scripts/virtual-display.sh
  start_virtual_display 80 99 || { echo "could not start a virtual X display" >&2; exit 1; }
fi

# Everything but the benchmarks again with the sanitizers: the format code
# must never read or write beyond a buffer, whatever a damaged file holds,
# and no window may use an object after it is gone.
cmake -S . -B build/asan -DFERROX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/asan -j"$(nproc)"

status=0
(cd build/asan && ctest --output-on-failure -j2) || status=1
(cd build && ctest --output-on-failure -j2) || status=1
exit $status
