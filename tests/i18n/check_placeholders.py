#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
# The program's own placeholders survive translation: %S (the subject), %I
# and %T (counts), %R (a reason), %N, %M, %D, %C, which the core substitutes
# by name and msgfmt's C-format check does not know.  Every translation of
# a message holds each of them as often as the English does (in any order).
#
# Usage: check_placeholders.py LANG.po   (exit 1 and a list when one is lost)
import re
import subprocess
import sys
from collections import Counter

TOKEN = re.compile(r"%[A-Z]")


def unquote(parts):
    text = "".join(parts)
    return bytes(text, "utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8")


def entries(path):
    out = subprocess.run(["msgattrib", "--no-obsolete", "--no-wrap", "--no-location", path],
                         check=True, capture_output=True, text=True).stdout
    entry, field, fuzzy = {}, None, False
    for line in out.split("\n") + [""]:
        if line.startswith("#,"):
            fuzzy = "fuzzy" in line
        elif line.startswith("msgid_plural "):
            field = "plural"; entry[field] = [line[14:-1]]
        elif line.startswith("msgid "):
            field = "id"; entry[field] = [line[7:-1]]
        elif line.startswith("msgstr"):
            field = line.split(" ", 1)[0]; entry[field] = [line.split(" ", 1)[1][1:-1]]
        elif line.startswith('"') and field:
            entry[field].append(line[1:-1])
        elif not line.strip() and entry:
            if not fuzzy and "id" in entry:
                yield {k: unquote(v) for k, v in entry.items()}
            entry, field, fuzzy = {}, None, False


lost = 0
for e in entries(sys.argv[1]):
    if not e["id"]:
        continue  # the header
    for key, text in e.items():
        if not key.startswith("msgstr") or not text:
            continue
        english = e["id"] if key in ("msgstr", "msgstr[0]") or "plural" not in e else e["plural"]
        want, got = Counter(TOKEN.findall(english)), Counter(TOKEN.findall(text))
        if want != got:
            lost += 1
            print(f"{sys.argv[1]}: {key} of {e['id']!r} has {dict(got)}, the English {dict(want)}")
if lost:
    sys.exit(1)
print(f"{sys.argv[1]}: every translation keeps the program's placeholders")
