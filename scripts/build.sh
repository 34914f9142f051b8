#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Configures and builds theFerrox into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache: paths relative to the checkout, so that another clone of the same
# sources (CI's) reuses what this machine compiled before.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
