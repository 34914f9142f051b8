#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian package from a configured and built build folder with
# CPack, into a scratch folder of its own, and checks it with Debian's tools:
#   - dpkg-deb: the control fields, the files with their modes and owners,
#     no maintainer scripts, stripped binaries, gzip -9n documents;
#   - lintian: no errors (the whole report is printed);
#   - desktop-file-validate, appstreamcli validate --no-net, man --warnings;
#   - apt-get -s install: the computed dependencies can be met;
#   - the manual page and the completion know every command and option that
#     "ferroxctl --help" lists;
#   - the licence: Apache-2.0 in the copyright file, the metainfo, the
#     manual pages and "ferroxctl --version";
# then installs the package into a scratch root (dpkg --root, never the
# machine's own /usr), runs the installed ferroxctl (version, a round trip
# through a vault, bash completion), removes the package again and checks
# that nothing of it is left.
#
# Usage: check.sh BUILD_DIR
set -uo pipefail

build=$(cd "${1:?usage: check.sh BUILD_DIR}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/ferrox-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
unset LD_LIBRARY_PATH

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
finish() {
  if [ $failures -ne 0 ]; then
    echo "$failures package check(s) failed" >&2
    exit 1
  fi
  echo "package checks passed"
  exit 0
}
# dpkg wants ldconfig and start-stop-daemon on the PATH, also when not root.
export PATH=$PATH:/usr/sbin:/sbin

# The tools, by the Debian package that has them.
missing=0
for tool in cpack:cmake dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev dpkg-parsechangelog:dpkg-dev \
            lintian:lintian desktop-file-validate:desktop-file-utils appstreamcli:appstream \
            man:man-db readelf:binutils apt-get:apt; do
  command -v "${tool%%:*}" >/dev/null || { fail "${tool%%:*} is not installed (package ${tool#*:})"; missing=1; }
done
completion_lib=/usr/share/bash-completion/bash_completion
[ -f "$completion_lib" ] || { fail "$completion_lib is missing (package bash-completion)"; missing=1; }
[ -f "$build/CPackConfig.cmake" ] || { fail "$build holds no CPackConfig.cmake; configure it first"; missing=1; }
[ $missing -eq 0 ] || finish

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
name=theferrox_${version}_${arch}.deb

# ---------------------------------------------------------------------------
# Build the package (the staging install is CPack's own, inside $work).
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack could not build the package"
  finish
fi
deb=$work/cpack/$name
if [ ! -f "$deb" ]; then
  fail "cpack made no $name: $(ls "$work/cpack")"
  finish
fi
echo "built $name ($(stat -c %s "$deb") bytes)"

# ---------------------------------------------------------------------------
# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
for pair in Package=theferrox "Version=$version" "Architecture=$arch" Section=utils Priority=optional; do
  got=$(field "${pair%%=*}")
  [ "$got" = "${pair#*=}" ] || fail "field ${pair%%=*} is '$got', not '${pair#*=}'"
done
grep -Eq '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' <<<"$(field Maintainer)" \
  || fail "field Maintainer '$(field Maintainer)' is not 'Name <address>'"
depends=$(field Depends)
# Computed by dpkg-shlibdeps from the binaries: every library package they
# link, each with the minimum version its symbols need.
for lib in libc6 libstdc++6 libssl3 libcurl4 libwxbase3.2-1 libwxgtk3.2-1; do
  [[ ", $depends" == *", $lib (>= "* ]] || fail "Depends lacks '$lib (>= ...)': $depends"
done
long_lines=$(field Description | tail -n +2 | grep -c .)
[ "$long_lines" -ge 5 ] || fail "the long description has only $long_lines lines"
dpkg-deb -e "$deb" "$work/control"
scripts=$(ls "$work/control" | grep -vxE 'control|md5sums')
[ -z "$scripts" ] || fail "the package has maintainer scripts or other control files: $scripts"

# ---------------------------------------------------------------------------
# The files: exactly these, with these modes, owned by root.
folder=usr/$(cat "$build/install-folder.txt")   # the program folder, as CMake defines it
bundle=$folder/theFerrox.app
expected=(
  "-rwxr-xr-x usr/bin/theferrox"
  "-rwxr-xr-x usr/bin/ferroxctl"
  "-rwxr-xr-x $bundle/Contents/MacOS/theFerrox"
  "-rw-r--r-- usr/share/applications/theferrox.desktop"
  "-rw-r--r-- usr/share/icons/hicolor/48x48/apps/theferrox.png"
  "-rw-r--r-- usr/share/icons/hicolor/scalable/apps/theferrox.svg"
  "-rw-r--r-- usr/share/metainfo/com.theferrox.theferrox.metainfo.xml"
  "-rw-r--r-- usr/share/man/man1/theferrox.1.gz"
  "-rw-r--r-- usr/share/man/man1/ferroxctl.1.gz"
  "-rw-r--r-- usr/share/bash-completion/completions/ferroxctl"
  "-rw-r--r-- usr/share/doc/theferrox/copyright"
  "-rw-r--r-- usr/share/doc/theferrox/changelog.gz"
  "-rw-r--r-- usr/share/theferrox/defaults.conf"
)
for image in toolbarPro.png createKey.png help.png export.png vaultAdd.png addFiles.png upload.png; do
  expected+=("-rw-r--r-- $bundle/Contents/Resources/$image")
done
# The translations' compiled catalogs, one per po/LANG.po.
languages=()
for po in "$(dirname "$0")"/../../po/*.po; do languages+=("$(basename "$po" .po)"); done
[ ${#languages[@]} -gt 0 ] || fail "no catalogs found in po/"
for lang in "${languages[@]}"; do
  expected+=("-rw-r--r-- usr/share/locale/$lang/LC_MESSAGES/theferrox.mo")
done
dpkg-deb -c "$deb" >"$work/contents"
got=$(awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $1, $6 }' "$work/contents" | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
[ "$got" = "$want" ] || fail "the package's files differ from the expected list (< expected, > packaged):
$(diff <(echo "$want") <(echo "$got") | grep '^[<>]')"
awk '$2 != "root/root" { print }' "$work/contents" | grep -q . \
  && fail "files not owned by root/root:
$(awk '$2 != "root/root"' "$work/contents")"
awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { print }' "$work/contents" | grep -q . \
  && fail "folders not 0755 (the program folder must not be writable by users):
$(awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' "$work/contents")"

x=$work/extracted
dpkg-deb -x "$deb" "$x"
# The package turns the update check off by default.
grep -qx 'checkForUpdates=0' "$x/usr/share/theferrox/defaults.conf" \
  || fail "the package's defaults do not turn the update check off"
for elf in usr/bin/ferroxctl "$bundle/Contents/MacOS/theFerrox"; do
  sections=$(readelf -S -W "$x/$elf" 2>&1)
  grep -Eq '\.symtab|\.debug_' <<<"$sections" && fail "$elf is not stripped"
done
ldd "$x/usr/bin/ferroxctl" | grep -q 'libwx_gtk' && fail "ferroxctl links the window toolkit"
for elf in usr/bin/ferroxctl "$bundle/Contents/MacOS/theFerrox"; do
  ldd "$x/$elf" | grep -q 'not found' && fail "$elf needs a library that is not found: $(ldd "$x/$elf" | grep 'not found')"
done
# Compressed with gzip -9n: no file name, no time stamp in the header.
for gz in usr/share/man/man1/theferrox.1.gz usr/share/man/man1/ferroxctl.1.gz usr/share/doc/theferrox/changelog.gz; do
  read -r -a header < <(od -An -tu1 -N8 "$x/$gz")
  if [ "${header[0]}-${header[1]}" != "31-139" ]; then
    fail "$gz is not gzip-compressed"
  elif [ $((header[3] & 8)) -ne 0 ] || [ "${header[4]}${header[5]}${header[6]}${header[7]}" != "0000" ]; then
    fail "$gz holds a file name or time stamp (compress with gzip -9n)"
  fi
done

# The package's version is the one its changelog and metainfo announce.
zcat "$x/usr/share/doc/theferrox/changelog.gz" >"$work/changelog"
got=$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1)
[ "$got" = "$version" ] || fail "the newest changelog entry is for '$got', not $version"
grep -q "<release version=\"$version\"" "$x/usr/share/metainfo/com.theferrox.theferrox.metainfo.xml" \
  || fail "the metainfo has no release $version"

# The licence, stated alike in the copyright file (DEP-5) and the metainfo:
# the project's files under Apache-2.0, the metainfo itself under FSFAP.
copyright=$x/usr/share/doc/theferrox/copyright
metainfo=$x/usr/share/metainfo/com.theferrox.theferrox.metainfo.xml
# The value of FIELD in the paragraph whose Files field is FILES.
dep5_field() {
  awk -v files="$1" -v field="$2" '
    /^$/ { in_para = 0; next }
    $0 == "Files: " files { in_para = 1 }
    in_para && index($0, field ": ") == 1 { print substr($0, length(field) + 3) }' "$copyright"
}
for pair in "*=Apache-2.0" "usr/share/metainfo/*=FSFAP"; do
  files=${pair%%=*} licence=${pair#*=}
  got=$(dep5_field "$files" License)
  [ "$got" = "$licence" ] || fail "the copyright file gives '$files' the licence '$got', not $licence"
  got=$(dep5_field "$files" Copyright)
  [ "$got" = "2026 The theFerrox developers" ] || fail "the copyright file names '$got' for '$files'"
done
# Apache-2.0, not written out, points to Debian's copy of the text.
grep -qx ' On Debian systems, the complete text of the Apache License, Version 2.0' "$copyright" &&
  grep -qx ' can be found in "/usr/share/common-licenses/Apache-2.0".' "$copyright" &&
  [ -f /usr/share/common-licenses/Apache-2.0 ] ||
  fail "the copyright file does not point to /usr/share/common-licenses/Apache-2.0"
for pair in project_license=Apache-2.0 metadata_license=FSFAP; do
  tag=${pair%%=*}
  got=$(sed -n "s|^ *<$tag>\(.*\)</$tag>\$|\1|p" "$metainfo")
  [ "$got" = "${pair#*=}" ] || fail "the metainfo's $tag is '$got', not ${pair#*=}"
done

# The packaged launcher starts the program from the install folder beside
# it, whatever the working directory (a stand-in program reports it).
printf '#!/bin/sh\npwd\n' >"$x/$bundle/Contents/MacOS/theFerrox"
got=$(cd / && "$x/usr/bin/theferrox")
[ "$got" = "$(cd "$x/$folder" && pwd -P)" ] || fail "the launcher started the program in '$got'"

# ---------------------------------------------------------------------------
# Debian's checkers.
lintian --tag-display-limit 0 -I --pedantic "$deb" >"$work/lintian" 2>&1
echo "lintian report:"
sed 's/^/  /' "$work/lintian"
grep -q '^E: ' "$work/lintian" && fail "lintian reports errors: $(grep '^E: ' "$work/lintian")"

out=$(desktop-file-validate "$x/usr/share/applications/theferrox.desktop" 2>&1) \
  || fail "desktop-file-validate rejects the menu entry: $out"
grep -Eq 'error:|warning:' <<<"$out" && fail "desktop-file-validate: $out"
out=$(appstreamcli validate --no-net "$x/usr/share/metainfo/com.theferrox.theferrox.metainfo.xml" 2>&1) \
  || fail "appstreamcli rejects the metainfo: $out"
grep -q '<screenshot' "$x/usr/share/metainfo/com.theferrox.theferrox.metainfo.xml" \
  && fail "the metainfo names a screenshot, but the project has no public address to serve it from"

for page in theferrox ferroxctl; do
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$x/usr/share/man/man1/$page.1.gz" 2>&1 >"$work/$page.txt")
  [ -z "$out" ] || fail "man --warnings on $page.1: $out"
  for section in NAME SYNOPSIS DESCRIPTION KEYCHAIN "EXIT STATUS" FILES COPYRIGHT; do
    grep -qx "$section" "$work/$page.txt" || fail "$page(1) has no section $section"
  done
  grep -q 'Licensed under the Apache License 2.0' "$work/$page.txt" || fail "$page(1) names no licence"
done

if out=$(apt-get -s install "$deb" 2>&1) && grep -q '^Inst theferrox ' <<<"$out"; then
  :
else
  fail "apt-get cannot install the package with its dependencies:
$out"
fi

# ---------------------------------------------------------------------------
# Install into a scratch root with a dpkg database of its own.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/log"
: >"$root/var/lib/dpkg/status"
dpkg_root() { dpkg --root="$root" --log="$root/var/log/dpkg.log" --force-not-root "$@"; }
if ! dpkg_root --force-depends -i "$deb" >"$work/dpkg-install.log" 2>&1; then
  cat "$work/dpkg-install.log" >&2
  fail "dpkg could not install the package into the scratch root"
  finish
fi
ctl=$root/usr/bin/ferroxctl
export HOME=$work/home
mkdir -p "$HOME"

got=$("$ctl" --version 2>&1)
[ "$(head -n 1 <<<"$got")" = "ferroxctl $version" ] || fail "ferroxctl --version says '$got'"
# The installed ferroxctl finds its catalogs under its own prefix's
# share/locale (the scratch root's, never the build folder's).
german=$(LANG=de_DE.UTF-8 LC_ALL= LANGUAGE=de "$ctl" --bogus 2>&1 || true)
grep -q 'unbekannte Option' <<<"$german" || fail "the installed ferroxctl does not speak German: '$german'"
grep -qx 'Licensed under the Apache License 2.0' <<<"$got" || fail "ferroxctl --version names no licence: '$got'"

# A round trip through a vault with a key of a keychain of its own.
keychain=$work/keys/Ferrox.conf
vault=$work/vault
plain=$work/plain
outdir=$work/out
mkdir -p "$vault" "$plain" "$outdir"
head -c 300000 /dev/urandom >"$plain/notes.txt"
run() { "$ctl" --quiet --keychain "$keychain" "$@" >"$work/ctl.out" 2>&1 || fail "ferroxctl $*: $(cat "$work/ctl.out")"; }
run keys create Work --generated
run keys create "My key" --password-stdin <<<'correct horse'
run encrypt --vault "$vault" --key Work "$plain/notes.txt"
run verify --vault "$vault" notes.txt
grep -qx 'notes.txt: ok' "$work/ctl.out" || fail "verify says: $(cat "$work/ctl.out")"
run decrypt --vault "$vault" --out "$outdir" notes.txt
cmp -s "$plain/notes.txt" "$outdir/notes.txt" || fail "the decrypted file differs from the original"
cmp -s "$plain/notes.txt" "$vault/notes.txt" && fail "the vault file holds the plaintext"

# What ferroxctl --help lists: commands ("keys list" as two words) and, per
# command, its options.
"$ctl" --help >"$work/help" 2>&1
commands=$(sed -n '/^Commands:/,/^$/p' "$work/help" | awk 'NF > 0 && $0 ~ /^  / { if ($1 == "keys" || $1 == "keychain") print $1 " " $2; else print $1 }')
[ -n "$commands" ] || fail "ferroxctl --help lists no commands"
help_options() { "$ctl" $1 --help 2>&1 | grep -oE '^ +(-[a-zA-Z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+' | sort -u; }

# The manual page names every command.
while read -r command; do
  grep -q "^ *$command\b" "$work/ferroxctl.txt" || fail "ferroxctl(1) does not describe '$command'"
done <<<"$commands"

# Bash completion, as bash-completion loads it, on the installed files.
complete_line() {
  bash --norc --noprofile -c '
    . "$1"; . "$2"; export PATH="$3:$PATH"
    COMP_LINE=$4; COMP_POINT=${#COMP_LINE}
    read -r -a COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _ferroxctl ferroxctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort' \
    complete "$completion_lib" "$root/usr/share/bash-completion/completions/ferroxctl" "$root/usr/bin" "$1"
}
mkdir -p "$work/dirs/vault-a" "$work/dirs/vault-b"
: >"$work/dirs/vault-notes.txt"
cases=(
  "ferroxctl |$(awk '{ print $1 }' <<<"$commands" | sort -u; echo help)"
  "ferroxctl keys |$(awk '$1 == "keys" { print $2 }' <<<"$commands")"
  "ferroxctl help keys c|create"
  "ferroxctl keychain |$(awk '$1 == "keychain" { print $2 }' <<<"$commands")"
  "ferroxctl keychain change-passphrase --n|--new-passphrase-file"
  "ferroxctl --keychain $keychain encrypt --key |My\\ key
Work"
  "ferroxctl --keychain=$keychain keys export W|Work"
  "ferroxctl encrypt --k|--key
--keychain"
  "ferroxctl verify --vault $vault |notes.txt"
  "ferroxctl decrypt --out $outdir --vault $vault n|notes.txt"
  "ferroxctl list --vault $work/dirs/vault|$work/dirs/vault-a
$work/dirs/vault-b"
)
while read -r command; do
  cases+=("ferroxctl $command --|$(help_options "$command")")
done <<<"$commands"
for case in "${cases[@]}"; do
  line=${case%%|*}
  want=$(sort <<<"${case#*|}")
  got=$(complete_line "$line" 2>&1)
  [ "$got" = "$want" ] || fail "completing '$line' gives
$got
instead of
$want"
done

# ---------------------------------------------------------------------------
# Remove it: nothing of the package stays in the scratch root.
if ! dpkg_root -r theferrox >"$work/dpkg-remove.log" 2>&1; then
  cat "$work/dpkg-remove.log" >&2
  fail "dpkg could not remove the package"
fi
left=$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/*')
[ -z "$left" ] || fail "removing the package left behind:
$left"
ls "$root/var/lib/dpkg/info" | grep -q '^theferrox\.' && fail "dpkg still holds files of the package: $(ls "$root/var/lib/dpkg/info")"
grep -q '^Package: theferrox$' "$root/var/lib/dpkg/status" && fail "dpkg still records the package: $(cat "$root/var/lib/dpkg/status")"

finish
