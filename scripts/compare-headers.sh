#!/usr/bin/env bash
# Writes the xih and xh headers of every IDL file of the tree, in every stub
# mode, with two builds of vekc, and compares what they write byte for byte:
# the headers, the exit status and the messages. For a change that must keep
# the output: build main, copy its bin/, lib/ and share/ aside, and run
#   bash scripts/compare-headers.sh OLD/bin/vekc build/bin/vekc [EXTRA.idl...]
# Exit status 0 when every run agrees.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
before=$1 after=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t files < <(cd "$root" && find . -name '*.idl' -not -path './build*' -not -path './.git/*' | sort)
differ=0 same=0
run() {  # vekc directory file mode-options...
  local vekc=$1 directory=$2 file=$3
  shift 3
  local beside
  beside=$(dirname "$file")
  mkdir -p "$directory"
  (cd "$root" && "$vekc" --no-conflict-check -s xih -s xh -o "$directory" -I "$beside" -I "$beside/Inputs" \
    "$@" "$file" >"$directory/.messages" 2>&1; echo "status $?" >>"$directory/.messages")
  sed -i "s#$directory#OUT#g" "$directory/.messages"
}
for file in "${files[@]}" "$@"; do
  for mode in default vekboot notc csc; do
    options=()
    [ "$mode" != default ] && options=(-m "$mode")
    key=$(echo "$file.$mode" | tr '/' '_')
    run "$before" "$work/before/$key" "$file" "${options[@]}"
    run "$after" "$work/after/$key" "$file" "${options[@]}"
    if diff -r "$work/before/$key" "$work/after/$key" >"$work/diff" 2>&1; then
      same=$((same + 1))
    else
      differ=$((differ + 1))
      echo "== $file ($mode) differs:"
      head -20 "$work/diff"
    fi
  done
done
echo "compare-headers: $same runs agree, $differ differ (${#files[@]} files, 4 modes)"
[ "$differ" -eq 0 ]
