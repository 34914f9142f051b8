#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the core tests, the
# same core tests under AddressSanitizer, the window tests on a virtual X
# display (started here when DISPLAY is not set), and the Debian package's checks.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  . scripts/virtual-display.sh
  start_virtual_display 80 99 || { echo "could not start a virtual X display" >&2; exit 1; }
fi

# The core library again with AddressSanitizer: the format code must never read
# or write beyond a buffer, whatever a damaged file holds.
cmake -S . -B build/asan -DFERROX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/asan -j"$(nproc)" --target core_tests vault_tool

status=0
(cd build/asan && ctest --output-on-failure -j2) || status=1
(cd build && ctest --output-on-failure -j2) || status=1
exit $status
