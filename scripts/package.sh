#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, builds, and makes the Debian package
# build/theferrox_<version>_<arch>.deb with CPack's DEB generator
# (packaging/debian.cmake).  Install it with: sudo apt install ./build/theferrox_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cpack -G DEB --config build/CPackConfig.cmake -B build
