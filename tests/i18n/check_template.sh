#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The committed template holds the messages the sources mark: the same
# msgids, plurals and contexts as the template the build made from them just
# now.  A string marked, changed or removed without "cmake --build BUILD
# --target i18n_update" fails here, and the catalogs would miss it.
#
# Usage: check_template.sh COMMITTED.pot FRESH.pot
set -euo pipefail
committed=$1 fresh=$2

# The messages of a template, one per line: context, msgid and plural,
# without the header, locations, comments and flags.
messages() {
  msgcat --no-location --no-wrap --sort-output --force-po "$1" |
    awk '
      /^#/ { next }
      /^msgctxt / { part = "ctxt"; ctxt = substr($0, 9); next }
      /^msgid / { part = "id"; id = substr($0, 7); next }
      /^msgid_plural / { part = "plural"; plural = substr($0, 14); next }
      /^msgstr/ { if (id != "\"\"" || ctxt != "") print ctxt "\t" id "\t" plural; part = ""; ctxt = id = plural = ""; next }
      /^"/ { if (part == "ctxt") ctxt = ctxt $0; else if (part == "id") id = id $0; else if (part == "plural") plural = plural $0; next }
    ' | LC_ALL=C sort
}

if ! difference=$(diff <(messages "$committed") <(messages "$fresh")); then
  echo "$committed is not the template of the sources ('<' only there, '>' only in the sources):"
  echo "$difference"
  echo "Run: cmake --build BUILD --target i18n_update, then translate the new messages in po/*.po" >&2
  exit 1
fi
echo "$committed holds the $(messages "$fresh" | wc -l) messages the sources mark"
