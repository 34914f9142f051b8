#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A catalog is complete and sound: msgfmt --check (format strings as in the
# English, the header, plural forms) passes, every translation keeps the
# program's own placeholders (check_placeholders.py), and no message is
# untranslated or fuzzy (a fuzzy one is never shown: the English appears in its place).
#
# Usage: check_catalog.sh LANG.po
set -euo pipefail
po=$1
stats=$(LC_ALL=C msgfmt --check --statistics --output-file=/dev/null "$po" 2>&1) || {
  echo "$stats"
  echo "$po: msgfmt --check fails" >&2
  exit 1
}
echo "$po: $stats"
# The program's own placeholders (%S, %I, %T, ...), which msgfmt does not check.
python3 "$(dirname "$0")/check_placeholders.py" "$po"
case $stats in
  *untranslated* | *fuzzy*)
    # The messages that still need a translator, by their English.
    msgattrib --untranslated --no-obsolete --no-location --no-wrap "$po" | grep '^msgid ' | sed 1d || true
    msgattrib --only-fuzzy --no-obsolete --no-location --no-wrap "$po" | grep '^msgid ' | sed 's/^/fuzzy: /' || true
    echo "$po: not every message is translated" >&2
    exit 1
    ;;
esac
