#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Draws the seven 48x48 toolbar and button images into resources/ (ImageMagick).
set -euo pipefail
cd "$(dirname "$0")/../resources"

# icon NAME BACKGROUND GLYPH-DRAW-COMMANDS...
icon() {
  local name=$1 bg=$2; shift 2
  convert -size 48x48 xc:none \
    -fill "$bg" -stroke '#1f2a44' -strokewidth 2 -draw "roundrectangle 2,2 45,45 9,9" \
    -stroke none "$@" -strip "PNG32:$name"
}

# Home page: the product mark, a shield with an F.
icon toolbarPro.png '#2f4f8f' \
  -fill '#f2c14e' -draw "polygon 24,7 38,12 37,27 24,41 11,27 10,12" \
  -fill '#2f4f8f' -draw "rectangle 19,15 22,33" -draw "rectangle 19,15 31,18" -draw "rectangle 19,23 29,26"
# Create Key: a key with a plus.
icon createKey.png '#3d8b5a' \
  -fill '#f2c14e' -draw "circle 15,24 15,16" -draw "rectangle 20,22 40,26" \
  -draw "rectangle 33,26 36,31" -draw "rectangle 28,26 31,30" \
  -fill '#3d8b5a' -draw "circle 15,24 15,21" \
  -fill white -draw "rectangle 35,6 38,17" -draw "rectangle 31,10 42,13"
# Help: a question mark.
icon help.png '#4a78c2' \
  -fill white -font DejaVu-Sans-Bold -pointsize 36 -gravity center -annotate +0+1 '?'
# Export Key: a key and an arrow out.
icon export.png '#b5652b' \
  -fill '#f2c14e' -draw "circle 13,30 13,23" -draw "rectangle 17,28 32,32" -draw "rectangle 27,32 30,36" \
  -fill '#b5652b' -draw "circle 13,30 13,27" \
  -fill white -draw "rectangle 26,12 36,15" -draw "polygon 34,6 43,13 34,20"
# Add Vault: a safe with a plus.
icon vaultAdd.png '#6b5b95' \
  -fill '#d9d9e3' -draw "roundrectangle 8,10 36,40 3,3" \
  -fill '#6b5b95' -draw "circle 22,25 22,19" -fill '#d9d9e3' -draw "circle 22,25 22,22" \
  -fill white -draw "rectangle 38,6 41,19" -draw "rectangle 33,11 46,14"
# Add files: a document with a lock and an arrow in.
icon addFiles.png '#2e7d7a' \
  -fill white -draw "polygon 12,6 30,6 38,14 38,42 12,42" \
  -fill '#bfe3e1' -draw "polygon 30,6 30,14 38,14" \
  -fill '#2e7d7a' -draw "roundrectangle 18,24 32,36 2,2" \
  -fill none -stroke '#2e7d7a' -strokewidth 2 -draw "arc 20,16 30,28 180,360"
# Decrypt: a document with an open lock and an arrow out.
icon upload.png '#a23b3b' \
  -fill white -draw "polygon 12,6 30,6 38,14 38,42 12,42" \
  -fill '#f0c4c4' -draw "polygon 30,6 30,14 38,14" \
  -fill '#a23b3b' -draw "roundrectangle 18,26 32,38 2,2" \
  -fill none -stroke '#a23b3b' -strokewidth 2 -draw "arc 24,15 34,27 180,330"
