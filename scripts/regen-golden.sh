#!/bin/sh
# Regenerates the golden headers: tests/golden/<example>.<mode>.xih (the
# implementation header) and tests/golden/<example>.<mode>.xh (the usage
# header) for every examples/*.idl, in the four stub modes
#   default  (no modifier)   vekboot  (-m vekboot)
#   notc     (-m notc)       oidl     (-m csc)
#
#   scripts/regen-golden.sh [VEKC]          rewrite the golden headers
#   scripts/regen-golden.sh --check [VEKC]  compare only; fail when one is stale
#
# VEKC is the vekc command to run (default: build/bin/vekc).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
check=false
if [ "${1:-}" = "--check" ]; then
    check=true
    shift
fi
vekc=${1:-$root/build/bin/vekc}
golden=$root/tests/golden

# The headers depend on nothing but the checkout and the command: the base
# definitions and the emitter are the ones of that vekc (../share/vekc/idl
# and ../lib/vekc from its directory).
unset VEKC_INCLUDE VEKC_EMITTER_DIR
LC_ALL=C
export LC_ALL

if [ ! -x "$vekc" ]; then
    echo "regen-golden: no vekc command at $vekc (build first, or name it)" >&2
    exit 2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vekc-golden.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

flagsOf() {
    case $1 in
        default) echo "" ;;
        vekboot) echo "-m vekboot" ;;
        notc) echo "-m notc" ;;
        oidl) echo "-m csc" ;;
    esac
}

stale=0
expected=$scratch/expected.list
: >"$expected"
for example in "$root"/examples/*.idl; do
    stem=$(basename "$example" .idl)
    for mode in default vekboot notc oidl; do
        for kind in xih xh; do
            name=$stem.$mode.$kind
            echo "$name" >>"$expected"
            # The examples are compiled from the checkout's root, as a user would.
            # shellcheck disable=SC2046
            if ! (cd "$root" && "$vekc" -s "$kind" $(flagsOf "$mode") -o - "examples/$stem.idl") \
                >"$scratch/$name" 2>"$scratch/$name.err"; then
                echo "regen-golden: vekc -s $kind failed on examples/$stem.idl in mode $mode:" >&2
                cat "$scratch/$name.err" >&2
                exit 1
            fi
            if $check; then
                if [ ! -f "$golden/$name" ]; then
                    echo "missing golden header tests/golden/$name" >&2
                    stale=1
                elif ! diff -u "$golden/$name" "$scratch/$name" >&2; then
                    echo "stale golden header tests/golden/$name" >&2
                    stale=1
                fi
            else
                cp "$scratch/$name" "$golden/$name"
            fi
        done
    done
done

# A golden header whose example is gone is stale too.
for file in "$golden"/*.xih "$golden"/*.xh; do
    [ -e "$file" ] || continue
    name=$(basename "$file")
    if ! grep -qxF "$name" "$expected"; then
        if $check; then
            echo "golden header tests/golden/$name has no example" >&2
            stale=1
        else
            rm -f "$file"
        fi
    fi
done

if [ "$stale" -ne 0 ]; then
    echo "The golden headers are stale: review the differences above, then run" >&2
    echo "  scripts/regen-golden.sh <path to vekc>" >&2
    echo "and commit tests/golden." >&2
    exit 1
fi
$check || echo "regen-golden: regenerated tests/golden with $vekc"
