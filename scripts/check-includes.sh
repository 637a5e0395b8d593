#!/usr/bin/env bash
# Checks the include lines of vekc/: each project header is named by its
# path from vekc/ (the interface headers by the names an emitter author
# includes them by), and each part includes only the parts below it:
#
#   interface  <- emitter support <- the emitters (derovod, xh)
#   interface  <- services <- front end <- compatibility <- command, lsp
#   run time: itself alone
set -euo pipefail
cd "$(dirname "$0")/.."
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "check-includes: not a git checkout; nothing to check" >&2
  exit 77
fi
# The parts each folder may include, besides the interface headers.
allowed() {
  case $1 in
    compiler_interface | editors*) echo "" ;;
    emitter_support) echo "emitter_support" ;;
    derovod) echo "emitter_support derovod" ;;
    xh) echo "emitter_support xh" ;;
    runtime*) echo "runtime" ;;
    compiler/services) echo "compiler/services" ;;
    compiler/frontend) echo "compiler/services compiler/frontend" ;;
    compiler/compatibility) echo "compiler/services compiler/frontend compiler/compatibility" ;;
    compiler | compiler/command) echo "compiler" ;;
    lsp) echo "compiler/services compiler/frontend compiler/compatibility lsp" ;;
    *) echo "?" ;;
  esac
}
faults=0
while IFS=: read -r file line text; do
  name=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$text")
  folder=$(dirname "${file#vekc/}")
  case $name in
    vekc_emitter.h | vekc_records.h | vekc_services.h | vekc_diagnostic_numbers.h) continue ;;
    */*) ;;
    *)
      echo "$file:$line: \"$name\" is named by its path from vekc/ (\"$folder/$name\")" >&2
      faults=1
      continue
      ;;
  esac
  permitted=no
  for part in $(allowed "$folder"); do
    case $name in "$part"/*) permitted=yes ;; esac
  done
  if [ "$permitted" = no ]; then
    echo "$file:$line: vekc/$folder does not include \"$name\" (it may include: $(allowed "$folder"))" >&2
    faults=1
  fi
done < <(git ls-files --cached --others --exclude-standard -- \
  'vekc/*.c' 'vekc/*.cpp' 'vekc/*.h' 'vekc/*.def' | sort -u | while IFS= read -r f; do
  [ -f "$f" ] && echo "$f"
done | xargs grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' || true)
[ "$faults" = 0 ] && echo "check-includes: every include is named from vekc/ and keeps to its layer"
exit "$faults"
