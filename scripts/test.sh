#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the core tests, the
# same core tests under AddressSanitizer, and the window tests on a virtual X
# display (started here when DISPLAY is not set).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 99 -1 80); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    break
  done
  for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break; sleep 0.1; done
fi

# The core library again with AddressSanitizer: the format code must never read
# or write beyond a buffer, whatever a damaged file holds.
cmake -S . -B build/asan -DFERROX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/asan -j"$(nproc)" --target core_tests vault_tool

status=0
(cd build/asan && ctest --output-on-failure -j2) || status=1
(cd build && ctest --output-on-failure -j2) || status=1
exit $status
