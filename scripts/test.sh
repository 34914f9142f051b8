#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, builds, and runs every test:
#   - in build/asan, under AddressSanitizer and UBSan: the core library's tests,
#     the live cross-check against an independent EAX, and ferroxctl's tests
#     (the tool itself built with the sanitizers);
#   - in build/: the same again, the window tests on a virtual X display
#     (started here when DISPLAY is not set), the end-to-end scenarios and
#     the Debian package's checks (built into a scratch folder, installed
#     into a scratch root, never into the machine's /usr).
# ccache keeps a second run on the same checkout from compiling anything.
set -euo pipefail
cd "$(dirname "$0")/.."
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

# The core library and ferroxctl again with AddressSanitizer: the format code
# must never read or write beyond a buffer, whatever a damaged file holds.
cmake -S . -B build/asan -DFERROX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/asan -j"$(nproc)"

status=0
(cd build/asan && ctest --output-on-failure -j2) || status=1
(cd build && ctest --output-on-failure -j2) || status=1
exit $status
