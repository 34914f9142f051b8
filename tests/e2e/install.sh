#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs theFerrox into a temporary prefix the way a user or a packager does
# (cmake --install) and checks the desktop installation: the bundle with all
# its images, the launcher, the menu entry (accepted by desktop-file-validate)
# and the icon; that the install manifest holds exactly these files (the
# uninstall list); and that the launcher starts the program from the bundle's
# folder even when the prefix has been moved and the launcher is reached
# through a symbolic link.
#
# Usage: install.sh BUILD_DIR
set -uo pipefail

build=$(cd "${1:?usage: install.sh BUILD_DIR}" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/ferrox-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

prefix=$work/prefix
if [ ! -x "$build/theFerrox.app/Contents/MacOS/theFerrox" ]; then
  echo "FAIL: $build holds no built program; build it first (scripts/build.sh)" >&2
  exit 1
fi
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "FAIL: cmake --install failed" >&2
  exit 1
fi

folder=$(cat "$build/install-folder.txt")   # the program folder, as CMake defines it
bundle=$folder/theFerrox.app
images=(toolbarPro.png createKey.png help.png export.png vaultAdd.png addFiles.png upload.png)
expected=(
  "$bundle/Contents/MacOS/theFerrox"
  bin/theferrox
  share/applications/theferrox.desktop
  share/icons/hicolor/48x48/apps/theferrox.png
  share/icons/hicolor/scalable/apps/theferrox.svg
  share/metainfo/com.theferrox.theferrox.metainfo.xml
  share/man/man1/theferrox.1.gz
  share/man/man1/ferroxctl.1.gz
  share/bash-completion/completions/ferroxctl
  share/doc/theferrox/copyright
  share/doc/theferrox/changelog.gz
)
for image in "${images[@]}"; do expected+=("$bundle/Contents/Resources/$image"); done
# The translations' compiled catalogs, one per po/LANG.po.
for po in "$src"/po/*.po; do expected+=("share/locale/$(basename "$po" .po)/LC_MESSAGES/theferrox.mo"); done
# The command-line companion, where the tree has it, installs beside the launcher.
[ -f "$src/ctl/CMakeLists.txt" ] && expected+=(bin/ferroxctl)

# Every file is there, and the two programs can be run.
for f in "${expected[@]}"; do
  [ -f "$prefix/$f" ] || fail "missing $f"
done
for f in "$bundle/Contents/MacOS/theFerrox" bin/theferrox; do
  [ -x "$prefix/$f" ] || fail "$f is not executable"
done
for image in "${images[@]}"; do
  cmp -s "$src/resources/$image" "$prefix/$bundle/Contents/Resources/$image" \
    || fail "installed $image differs from resources/$image"
done
cmp -s "$src/resources/toolbarPro.png" "$prefix/share/icons/hicolor/48x48/apps/theferrox.png" \
  || fail "the icon is not resources/toolbarPro.png"

# The uninstall list: the install manifest names exactly these files.
manifest=$build/install_manifest.txt
if [ -f "$manifest" ]; then
  got=$(sed "s|^$prefix/||" "$manifest" | sort)
  want=$(printf '%s\n' "${expected[@]}" | sort)
  [ "$got" = "$want" ] || fail "install manifest differs from the expected file list:
$(diff <(echo "$want") <(echo "$got"))"
else
  fail "no install manifest in $build"
fi

# The menu entry.
desktop=$prefix/share/applications/theferrox.desktop
if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$desktop" 2>&1)
  rc=$?
  # Hints are advice only; errors and warnings are not accepted.
  if [ $rc -ne 0 ] || grep -Eq "error:|warning:" <<<"$out"; then
    fail "desktop-file-validate rejects the entry: $out"
  fi
else
  fail "desktop-file-validate is not installed (package desktop-file-utils)"
fi
for line in "Type=Application" "Name=theFerrox" "Exec=theferrox %F" "Icon=theferrox" "Categories=Utility;Security;"; do
  grep -qxF "$line" "$desktop" || fail "theferrox.desktop lacks the line $line"
done

# The launcher: a moved prefix, reached through a link from elsewhere, still
# starts the bundle's program with the bundle's folder as working directory.
# A stand-in program reports the working directory it was started in.
moved=$work/moved
cp -a "$prefix" "$moved"
printf '#!/bin/sh\npwd\nprintf "%%s|" "$@"\n' >"$moved/$bundle/Contents/MacOS/theFerrox"
mkdir "$work/elsewhere"
ln -s "$moved/bin/theferrox" "$work/elsewhere/theferrox"
out=$(cd / && "$work/elsewhere/theferrox" "a b" c)
want="$(cd "$moved/$folder" && pwd -P)
a b|c|"
[ "$out" = "$want" ] || fail "the launcher ran the program as
$out
instead of
$want"

if [ $failures -ne 0 ]; then
  echo "$failures installation check(s) failed" >&2
  exit 1
fi
echo "installation checks passed"
