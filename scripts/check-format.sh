#!/usr/bin/env bash
# Checks that the C and C++ sources are in the house style (.clang-format);
# with --fix, puts them in it.
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format="$(command -v clang-format-14 || command -v clang-format)"
mapfile -t files < <(git ls-files -- 'vekc/*.c' 'vekc/*.cpp' 'vekc/*.h' 'tests/unit/*.cpp' 'tests/unit/*.h' \
  'bench/*.c' 'bench/*.cpp' 'fuzz/*.cpp' 'fuzz/*.h')
if [ "${1:-}" = --fix ]; then
  "$clang_format" -i "${files[@]}"
  exit 0
fi
if ! "$clang_format" --dry-run --Werror "${files[@]}"; then
  echo "check-format: the files above are not in the house style; run scripts/check-format.sh --fix" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files in the house style"
