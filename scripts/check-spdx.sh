#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Lists the source files of the tree that do not say their licence near the
# top with a line "SPDX-License-Identifier: Apache-2.0" (in the comment syntax
# of their kind), and fails when there is one.  Source files: C and C++,
# shell, bash, Python, CMake, the *.in templates, the desktop entry, XML and
# SVG, the bash completion, and any other file that starts with "#!".  Data
# (images, test fixtures, documents, sample configurations) needs no line.
# A script whose "#!" no longer comes first is reported too.
#
# The files are those git knows (tracked, and new ones not ignored); outside
# a git checkout, every file below the folder except build folders.
#
# Usage: check-spdx.sh [SOURCE_DIR]   (default: the tree this script lies in)
set -euo pipefail

root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root"

# Files under another licence than the project's, with theirs.
declare -A licence_of=(
  [packaging/com.theferrox.theferrox.metainfo.xml]=FSFAP
)
project_licence=Apache-2.0
# How far down the line may be: after a "#!" line, an XML declaration or an
# editor's mode line.
head_lines=5

list_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard
  else
    find . \( -name .git -o -path './build' -o -path './build-*' \) -prune -o -type f -print0 |
      sed -z 's|^\./||'
  fi
}

# is_source FILE FIRST-LINE
is_source() {
  case $1 in
    tests/fixtures/*) return 1 ;;
    *.cpp | *.cc | *.c | *.h | *.hpp) return 0 ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake) return 0 ;;
    *.sh | *.bash | *.py | *.bash-completion) return 0 ;;
    *.in | *.desktop | *.xml | *.svg) return 0 ;;
  esac
  [[ $2 == '#!'* ]]
}

missing=0
checked=0
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue   # deleted in the work tree, still in the index
  top=()
  mapfile -n "$head_lines" -t top <"$file" 2>/dev/null || true
  is_source "$file" "${top[0]:-}" || continue
  checked=$((checked + 1))
  want=${licence_of[$file]:-$project_licence}
  pattern="SPDX-License-Identifier: ${want//./\\.}([^A-Za-z0-9.+-]|\$)"
  found= shebang_later=
  for ((n = 0; n < ${#top[@]}; n++)); do
    line=${top[n]%$'\r'}
    if [[ -z $found && $line =~ SPDX-License-Identifier:\ [^\ ]+ ]]; then
      found=${BASH_REMATCH[0]}
      [[ $line =~ $pattern ]] && found=ok
    fi
    [[ $n -gt 0 && $line == '#!'* ]] && shebang_later=1
  done
  if [ "$found" != ok ]; then
    echo "$file: no \"SPDX-License-Identifier: $want\" in its first $head_lines lines${found:+ (has \"$found\")}"
    missing=$((missing + 1))
  elif [ -n "$shebang_later" ]; then
    echo "$file: its \"#!\" line is no longer the first"
    missing=$((missing + 1))
  fi
done < <(list_files)

if [ "$checked" -eq 0 ]; then
  echo "no source files found below $root" >&2
  exit 1
fi
if [ "$missing" -ne 0 ]; then
  echo "$missing of $checked source files lack their licence line" >&2
  exit 1
fi
echo "all $checked source files carry their licence line"
