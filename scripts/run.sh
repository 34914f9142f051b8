#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, builds, and starts theFerrox from the folder that
# holds its application bundle (build/), where it finds its images.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cd build
exec ./theFerrox.app/Contents/MacOS/theFerrox "$@"
