#!/usr/bin/env bash
# Checks that every C and C++ source of the libraries, the command, the unit
# tests and the benchmarks is named in a CMakeLists.txt: in the one of its
# own directory or of a directory above it, by its path from there. The
# source lists are written out, so a file added and not listed would
# otherwise be left out of the build without a word.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "check-source-lists: not a git checkout; nothing to check" >&2
  exit 77
fi
missing=0
while IFS= read -r file; do
  directory=$(dirname "$file")
  listed=
  while :; do
    relative=${file#"$directory"/}
    if [ -f "$directory/CMakeLists.txt" ] &&
      grep -Eq "(^|[[:space:](])$(printf '%s' "$relative" | sed 's/[.]/[.]/g')([[:space:])]|$)" \
        "$directory/CMakeLists.txt"; then
      listed=yes
      break
    fi
    [ "$directory" = . ] && break
    directory=$(dirname "$directory")
  done
  if [ -z "$listed" ]; then
    echo "check-source-lists: $file is in no CMakeLists.txt's source list" >&2
    missing=1
  fi
done < <(git ls-files --cached --others --exclude-standard -- \
  'vekc/*.c' 'vekc/*.cpp' 'tests/unit/*.cpp' 'bench/*.cpp' | sort -u | while IFS= read -r f; do
  [ -f "$f" ] && echo "$f"
done)
[ "$missing" = 0 ] && echo "check-source-lists: every source is listed"
exit "$missing"
