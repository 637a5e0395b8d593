#!/bin/sh
# The promise between releases: a client compiled against version 1 of a
# class library's headers runs, unrecompiled, against the library built
# from version 2. Builds both libraries (the same soname), the client
# against the old headers and the old library, runs it with each library
# and compares what it writes with the expected texts.
#
#   cross-release.sh --old OLD.idl IMPL... --new NEW.idl IMPL... --client SOURCE...
#                    --expect-old FILE --expect-new FILE
#
# OLD.idl and NEW.idl have the same file name (the headers are named after
# it). The environment gives the tools: VEKC (the vekc command), VEKRT_INCLUDE
# and VEKRT_LIB (the run-time headers and the directory of libvekrt), CC,
# CXX, CFLAGS, CXXFLAGS, LDFLAGS; WORK, a scratch directory (default: a new
# temporary one, removed at the end).
set -eu

old_idl= new_idl= old_impl= new_impl= client= expect_old= expect_new=
list=
while [ $# -gt 0 ]; do
    case $1 in
        --old) old_idl=$2; list=old; shift 2 ;;
        --new) new_idl=$2; list=new; shift 2 ;;
        --client) list=client; shift ;;
        --expect-old) expect_old=$2; shift 2 ;;
        --expect-new) expect_new=$2; shift 2 ;;
        *)
            case $list in
                old) old_impl="$old_impl $1" ;;
                new) new_impl="$new_impl $1" ;;
                client) client="$client $1" ;;
                *) echo "cross-release: unexpected argument $1" >&2; exit 2 ;;
            esac
            shift ;;
    esac
done
if [ -z "$old_idl" ] || [ -z "$new_idl" ] || [ -z "$client" ] || [ -z "$expect_old" ] || [ -z "$expect_new" ]; then
    echo "usage: cross-release.sh --old OLD.idl IMPL... --new NEW.idl IMPL... --client SOURCE... --expect-old FILE --expect-new FILE" >&2
    exit 2
fi
: "${VEKC:?the vekc command}" "${VEKRT_INCLUDE:?the run-time headers}" "${VEKRT_LIB:?the directory of libvekrt}"
CC=${CC:-cc} CXX=${CXX:-c++} CFLAGS=${CFLAGS:-} CXXFLAGS=${CXXFLAGS:-} LDFLAGS=${LDFLAGS:-}
if [ -z "${WORK:-}" ]; then
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/vekc-release.XXXXXX")
    trap 'rm -rf "$WORK"' EXIT
fi
# The implementation headers' fixed text draws these warnings (docs/xh.md).
quiet="-Wno-write-strings -Wno-missing-field-initializers -Wno-unused-function"

library() {  # library DIR IDL IMPL...
    dir=$WORK/$1 idl=$2
    shift 2
    mkdir -p "$dir"
    "$VEKC" -s xih -s xh -o "$dir" "$idl"
    objects=
    for source in "$@"; do
        object=$dir/$(basename "$source").o
        # shellcheck disable=SC2086
        $CXX -std=c++17 -fPIC $CXXFLAGS $quiet -I"$dir" -I"$VEKRT_INCLUDE" -c "$source" -o "$object"
        objects="$objects $object"
    done
    # shellcheck disable=SC2086
    $CXX -shared -fPIC $CXXFLAGS $LDFLAGS -Wl,-soname,libclasses.so -o "$dir/libclasses.so" $objects \
        -L"$VEKRT_LIB" -lvekrt
}

# shellcheck disable=SC2086
library old "$old_idl" $old_impl
# shellcheck disable=SC2086
library new "$new_idl" $new_impl

# The client is compiled with -fPIC, as vekc::runtime and vekc-runtime.pc
# compile it: it then reads the class data through the library's own copy,
# which a later release may make larger (a copy in the program would keep
# the old size).
objects=
for source in $client; do
    object=$WORK/old/client-$(basename "$source").o
    case $source in
        *.c) $CC -std=c11 -fPIC $CFLAGS -I"$WORK/old" -I"$VEKRT_INCLUDE" -c "$source" -o "$object" ;;
        *) $CXX -std=c++17 -fPIC $CXXFLAGS -I"$WORK/old" -I"$VEKRT_INCLUDE" -c "$source" -o "$object" ;;
    esac
    objects="$objects $object"
done
# shellcheck disable=SC2086
$CXX $CXXFLAGS $LDFLAGS -o "$WORK/client" $objects -L"$WORK/old" -lclasses -L"$VEKRT_LIB" -lvekrt

status=0
for release in old new; do
    if [ $release = old ]; then expected=$expect_old; else expected=$expect_new; fi
    if ! LD_LIBRARY_PATH="$WORK/$release:$VEKRT_LIB${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$WORK/client" \
        >"$WORK/$release.out" 2>&1; then
        echo "cross-release: the client failed with the $release library:" >&2
        cat "$WORK/$release.out" >&2
        status=1
    elif ! diff -u "$expected" "$WORK/$release.out"; then
        echo "cross-release: the client wrote other text with the $release library than $expected" >&2
        status=1
    fi
done
exit $status
