#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages theFerrox needs to build, run and test;
# packages already present are skipped.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ccache
  libwxgtk3.2-dev libssl-dev libfontconfig-dev
  # the update check's HTTPS fetch
  libcurl4-openssl-dev
  # the accessibility names and relations the window sets through ATK
  libgtk-3-dev
  # the start-up bench's window watcher (bench/window_watch) and the
  # program that keeps its display connected (xprop)
  libx11-dev x11-utils
  libgtest-dev googletest
  xvfb xauth xdotool imagemagick
  desktop-file-utils python3-gi gir1.2-gtk-3.0 openbox
  python3 python3-pycryptodome
  # the window read as a screen reader reads it: the accessibility bus and
  # its Python client, in a private D-Bus session (dbus-run-session)
  at-spi2-core python3-pyatspi dbus
  # the login keyring that remembers a protected keychain's passphrase
  # (libsecret), and the Secret Service its test runs in a private session
  libsecret-1-dev gnome-keyring
  curl
  # the end-to-end scenario of two computers sharing a vault
  syncthing
  # the fuzz harnesses (tests/fuzz): clang and its libFuzzer runtime
  clang libclang-rt-14-dev
  # the Debian package and its checks
  dpkg-dev lintian appstream man-db bash-completion
  # the translations: xgettext, msgmerge and msgfmt for the catalogs, the
  # toolkit's own catalogs (its buttons and dialogs), and the locales that
  # the language tests start the programs in
  gettext wx3.2-i18n locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

# The locales of the translated languages, compiled into the system's locale
# archive once (a few seconds each); those present are skipped.
for name in de_DE fr_FR es_ES; do
  if ! locale -a 2>/dev/null | grep -qix "$name.utf-\?8"; then
    echo "Generating the locale $name.UTF-8"
    $SUDO localedef -i "$name" -f UTF-8 "$name.UTF-8"
  fi
done
