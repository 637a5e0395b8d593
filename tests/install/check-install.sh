#!/usr/bin/env bash
# Installs vekc into a temporary prefix, moves the prefix, and uses what is
# installed as a user would: the command, the pkg-config file, the shell
# completion, and the CMake package in a consumer project built with Ninja
# and with Make (tests/consumer). Then the same project on vekc's source
# tree (add_subdirectory).
#
#   check-install.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$3
# Bazel leaves its output tree read-only.
[ ! -d "$work" ] || chmod -R u+w "$work"
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
unset VEKC_EMITTER_DIR VEKC_INCLUDE
export LC_ALL=C

fail() {
    echo "check-install: $*" >&2
    exit 1
}

"${CMAKE:-cmake}" --install "$build" --prefix "$work/staged" >"$work/install.log"
mv "$work/staged" "$work/moved"
prefix=$work/moved

echo "== the installed tree"
for file in bin/vekc share/vekc/idl/vekobj.idl share/vekc/idl/vekcls.idl \
    include/vekc/vekc_services.h include/vekc/vekc_records.h share/man/man1/vekc.1 \
    include/vekc/runtime/vekcls.xh include/vekc/runtime/vekcm.xh \
    share/bash-completion/completions/vekc share/zsh/site-functions/_vekc \
    share/fish/vendor_completions.d/vekc.fish share/doc/vekc/README.md; do
    [ -e "$prefix/$file" ] || fail "$file is not installed"
done
for file in vekc/libderovod.so cmake/vekc/vekcConfig.cmake pkgconfig/vekc.pc; do
    found=$(find "$prefix" -path "*/$file")
    [ -n "$found" ] || fail "*/$file is not installed"
done
# No installed file names the tree it was built in or installed to.
if grep -rlF -e "$build" -e "$source" -e "$work/staged" "$prefix"; then
    fail "the files above name the build tree or the first prefix"
fi

echo "== the installed documentation"
# Every page of docs/ is installed, and every relative link of the README
# and the pages leads to a file of the installed tree.
for page in "$source"/docs/*.md; do
    [ -f "$prefix/share/doc/vekc/docs/$(basename "$page")" ] || fail "docs/$(basename "$page") is not installed"
done
for page in "$prefix"/share/doc/vekc/README.md "$prefix"/share/doc/vekc/docs/*.md; do
    { grep -o '](\([^)#:]*\)[)#]' "$page" || true; } | sed 's/^](//; s/[)#]$//' | while read -r link; do
        [ -z "$link" ] || [ -e "$(dirname "$page")/$link" ] ||
            fail "$(basename "$page") links to $link, which is not installed"
    done
done

echo "== the moved command"
mkdir -p "$work/run"
(cd "$work/run" && "$prefix/bin/vekc" -o out "$source/examples/hello.idl")
cmp "$work/run/out/hello.xih" "$source/tests/golden/hello.default.xih"
[ "$("$prefix/bin/vekc" --list-emitters | cut -d' ' -f1 | tr '\n' ' ')" = "xh xih " ] ||
    fail "--list-emitters does not list xh and xih: $("$prefix/bin/vekc" --list-emitters)"
for file in vekc/libxh.so; do
    [ -n "$(find "$prefix" -path "*/$file")" ] || fail "*/$file is not installed"
done
# The variable still overrides where the emitters are.
mkdir -p "$work/no-emitters"
status=0
VEKC_EMITTER_DIR=$work/no-emitters "$prefix/bin/vekc" -o - "$source/examples/hello.idl" \
    >/dev/null 2>"$work/run/override.err" || status=$?
[ "$status" -eq 2 ] && grep -q 'unknown emitter "xih"' "$work/run/override.err" ||
    fail "VEKC_EMITTER_DIR does not override the emitter directory"

echo "== an emitter of one's own"
# examples/emitter, built out of tree against the installed package, runs
# beside xih through VEKC_EMITTER_PATH and through --emitter-path.
"${CMAKE:-cmake}" -S "$source/examples/emitter" -B "$work/summary" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    >"$work/summary.log" 2>&1 && "${CMAKE:-cmake}" --build "$work/summary" >>"$work/summary.log" 2>&1 ||
    { cat "$work/summary.log"; fail "the example emitter does not build"; }
[ "$(nm -D --defined-only "$work/summary/libsummary.so" | awk '$2 == "T" { print $3 }')" = emit ] ||
    fail "the example emitter exports more than emit"
mkdir -p "$work/summary-run/idl"
cp "$source/tests/consumer/shape.idl" "$work/summary-run"
cp "$source/tests/consumer/idl/common.idl" "$work/summary-run/idl"
printf 'class Shape : Common\n  method draw\n' >"$work/summary-run/expected"
(cd "$work/summary-run" && VEKC_EMITTER_PATH=$work/summary "$prefix/bin/vekc" -s xih,summary -I idl -o by-variable shape.idl)
diff "$work/summary-run/expected" "$work/summary-run/by-variable/shape.summary"
[ -f "$work/summary-run/by-variable/shape.xih" ] || fail "xih did not run beside the example emitter"
(cd "$work/summary-run" && "$prefix/bin/vekc" --emitter-path="$work/summary" -s summary,xh -I idl -o by-option shape.idl)
diff "$work/summary-run/expected" "$work/summary-run/by-option/shape.summary"
[ -f "$work/summary-run/by-option/shape.xh" ] || fail "xh did not run beside the example emitter"
"$prefix/bin/vekc" --emitter-path="$work/summary" --list-emitters | grep -qx "summary $work/summary/libsummary.so" ||
    fail "--list-emitters does not show where the example emitter is"

echo "== pkg-config"
pcdir=$(dirname "$(find "$prefix" -name vekc.pc)")
pkg() { PKG_CONFIG_PATH=$pcdir pkg-config "$@" vekc; }
"$(pkg --variable=vekc)" --version | grep -q '^vekc ' || fail "pkg-config's vekc does not run"
[ -f "$(pkg --variable=idldir)/vekobj.idl" ] || fail "pkg-config's idldir has no base definitions"
[ -f "$(pkg --variable=runtimedir)/vekcls.xh" ] || fail "pkg-config's runtimedir has no run-time headers"
# The interface headers compile as an emitter's source would include them.
printf '#include "vekc_services.h"\nint main(void) { return 0; }\n' >"$work/run/emitter.c"
# shellcheck disable=SC2046
cc -std=c11 $(pkg --cflags) -c "$work/run/emitter.c" -o "$work/run/emitter.o"
# The generated headers compile with the installed run-time headers.
(cd "$work/run" && "$prefix/bin/vekc" -s xih -s xh -o both "$source/examples/hello.idl")
# As system headers (vekc_generate's SYSTEM, -isystem), they leave the
# compiler nothing to warn of.
c++ -std=c++17 -fsyntax-only -isystem "$work/run/both" -isystem "$(pkg --variable=runtimedir)" \
    "$source/examples/hello.cpp" 2>"$work/run/hello.warnings" ||
    fail "examples/hello.cpp does not compile with the installed run-time headers"
if [ -s "$work/run/hello.warnings" ]; then cat "$work/run/hello.warnings"; fail "the headers warn"; fi

echo "== bash completion"
# Typed into an interactive bash, as a user would.
printf '%s\n' 'vekc -s xi<TAB>' 'vekc --error-l<TAB>3 --color=ne<TAB>' |
    python3 "$source/tests/lit/command/Inputs/interactive_bash.py" "$prefix/bin/vekc" \
        "$prefix/share/bash-completion/completions/vekc" >"$work/completions"
printf '%s\n' '[-s] [xih]' '[--error-limit=3] [--color=never]' | diff - "$work/completions" ||
    fail "the installed bash completion completes otherwise"

echo "== Bazel"
# vekc.bzl on the installed tree: the headers are made in Bazel's sandbox,
# equal to those vekc makes on its own, and the action declares every file
# the compilation reads and every library vekc loads. (The cc_library that
# vekc_library adds needs Bazel's rules_cc, which Bazel 4 downloads: without
# a network that part is not built here.)
if command -v bazel >/dev/null; then
    ws=$work/bazel
    mkdir -p "$ws/idl"
    cp "$source/tests/consumer/shape.idl" "$ws"
    cp "$source/tests/consumer/idl/common.idl" "$ws/idl"
    printf 'new_local_repository(\n    name = "vekc",\n    path = "%s",\n    build_file = "%s",\n)\n' \
        "$prefix" "$prefix/share/vekc/bazel/BUILD.vekc" >"$ws/WORKSPACE"
    printf 'load("@vekc//:share/vekc/bazel/vekc.bzl", "vekc_library")\n\nvekc_library(\n    name = "shape",\n    srcs = ["shape.idl", "idl/common.idl"],\n    includes = ["idl"],\n)\n' \
        >"$ws/BUILD"
    bazel_run() { (cd "$ws" && bazel --batch --output_user_root="$work/bazel-root" "$@"); }
    bazel_run build --spawn_strategy=sandboxed //:shape_headers >"$work/bazel.log" 2>&1 ||
        { cat "$work/bazel.log"; fail "Bazel did not make the headers"; }
    (cd "$ws" && "$prefix/bin/vekc" -s xih,xh -I idl -o direct -M direct/all.d -MT all shape.idl idl/common.idl)
    for header in shape.xih shape.xh common.xih common.xh; do
        cmp "$ws/bazel-bin/$header" "$ws/direct/$header" || fail "Bazel's $header differs from vekc's"
    done
    bazel_run aquery 'mnemonic("Vekc", //:shape_headers)' >"$work/bazel-actions" 2>>"$work/bazel.log"
    read_files=$(sed -n 's/^  //; s/ \\$//; /^all:/d; /^$/d; /:$/d; p' "$ws/direct/all.d" | sed "s|^$prefix/|external/vekc/|")
    for file in $read_files $(cd "$prefix" && ls lib/vekc/*.so | sed 's|^|external/vekc/|') external/vekc/bin/vekc; do
        [ "$(grep -c "^  Inputs: \[.*\b$file\b" "$work/bazel-actions")" -eq 2 ] ||
            fail "a Bazel action does not declare $file: $(grep Inputs "$work/bazel-actions")"
    done
else
    echo "(bazel is not installed: skipped)"
fi

# A consumer project: configure, build, and check what a rebuild does.
timestamp() { stat -c %y "$1"; }
consumer() {
    local name=$1 generator=$2
    shift 2
    local tree=$work/$name
    echo "== consumer: $name"
    mkdir -p "$tree"
    cp -r "$source/tests/consumer" "$tree/src"
    mkdir -p "$tree/src/hello"
    cp "$source/examples/hello.idl" "$source/examples/hello.cpp" "$tree/src/hello"
    "${CMAKE:-cmake}" -S "$tree/src" -B "$tree/build" -G "$generator" "$@" >"$tree/configure.log" 2>&1 ||
        { cat "$tree/configure.log"; fail "$name: configuring failed"; }
    local header=$tree/build/vekc/shapes/shape.xih log=$tree/build.log
    build() {
        "${CMAKE:-cmake}" --build "$tree/build" -j 4 >"$log" 2>&1 || { cat "$log"; fail "$name: the build failed"; }
    }
    expect() {  # expect <what> yes|no <step>: did vekc run / did the compiler run
        local pattern
        case $1 in vekc) pattern='vekc: generating' ;; compile) pattern='Building CXX' ;; esac
        if grep -q "$pattern" "$log"; then
            [ "$2" = yes ] || { cat "$log"; fail "$name: $3: $1 ran"; }
        else
            [ "$2" = no ] || { cat "$log"; fail "$name: $3: $1 did not run"; }
        fi
    }
    build
    expect vekc yes "first build"
    expect compile yes "first build"
    if grep -q 'warning:' "$log"; then cat "$log"; fail "$name: the generated or run-time headers warn"; fi
    [ -f "$header" ] || fail "$name: no header"
    [ -f "$tree/build/libhello.a" ] || fail "$name: the class of examples/hello.idl did not compile"
    "$prefix/bin/vekc" -m notc -o - "$source/examples/hello.idl" | cmp - "$tree/build/vekc/hello/hello.xih" ||
        fail "$name: the modifiers did not reach vekc"
    [ -f "$tree/build/vekc/hello/hello.xh" ] || fail "$name: the xh emitter did not run"
    "$tree/build/shapes"
    build
    expect vekc no "second build"
    expect compile no "second build"

    local before
    before=$(timestamp "$header")
    sleep 1
    touch "$tree/src/idl/common.idl"
    build
    expect vekc yes "after touching the included file"
    expect compile no "after touching the included file"
    [ "$(timestamp "$header")" = "$before" ] || fail "$name: the unchanged header got a new time"
    build
    expect vekc no "the build after the touch"
    expect compile no "the build after the touch"

    sed -i 's/long area();/long area();\n    void grow();/' "$tree/src/idl/common.idl"
    build
    expect vekc yes "after editing the included file"
    expect compile yes "after editing the included file"
    grep -q grow "$header" || fail "$name: the header did not change"
    build
    expect vekc no "the build after the edit"

    rm "$header"
    build
    expect vekc yes "after the header was removed"
    [ -f "$header" ] || fail "$name: the removed header was not made again"

    # A new emitter makes new headers: the commands depend on its library.
    if [ "$name" != subdirectory ]; then
        touch "$(find "$prefix" -path '*/vekc/libxh.so')"
        build
        expect vekc yes "after the xh emitter changed"
        build
        expect vekc no "the build after the emitter changed"
    fi

    grep -q extra "$tree/build/vekc/flags/flags.xh" || fail "$name: DEFINES did not reach vekc"
}

# The arguments of vekc_generate and vekc_check_compatibility are checked
# when the project is configured, and a parent in a file that IDL_FILES does
# not list fails the build, naming it.
echo "== vekc_generate's checks"
misuse() {  # misuse <name> <arguments of vekc_generate> [<call>]: the configure log
    local tree=$work/misuse-$1
    mkdir -p "$tree/src"
    cp -r "$source/tests/consumer/shape.idl" "$source/tests/consumer/idl" "$tree/src"
    printf 'cmake_minimum_required(VERSION 3.25)\nproject(misuse CXX)\nfind_package(vekc CONFIG REQUIRED)\nadd_library(shapes INTERFACE)\n%s\n' \
        "${3:-vekc_generate(TARGET shapes $2)}" >"$tree/src/CMakeLists.txt"
    "${CMAKE:-cmake}" -S "$tree/src" -B "$tree/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$tree/configure.log" 2>&1
}
misuse keyword 'IDL_FILES shape.idl EMITTERS xih DEFINS FLAG=1' && fail "an unknown keyword was accepted"
grep -q 'unknown keyword DEFINS (after EMITTERS)' "$work/misuse-keyword/configure.log" ||
    { cat "$work/misuse-keyword/configure.log"; fail "the unknown keyword is not named"; }
misuse compatibility '' 'vekc_check_compatibility(IDL_FILES shape.idl WERRO AGAINST_GIT v1.0)' &&
    fail "an unknown keyword of vekc_check_compatibility was accepted"
# (CMake wraps the message's lines.)
tr -s ' \n' '  ' <"$work/misuse-compatibility/configure.log" |
    grep -q 'vekc_check_compatibility: unknown keyword WERRO (after IDL_FILES); the keywords are IDL_FILES, AGAINST_GIT, BASELINE_DIR, NAME, INCLUDE_DIRS, MODIFIERS and WERROR' ||
    { cat "$work/misuse-compatibility/configure.log"; fail "the unknown keyword is not named"; }
misuse emitter 'IDL_FILES shape.idl EMITTERS xhi' && fail "an unknown emitter was accepted"
grep -q 'no emitter xhi (libxhi.so)' "$work/misuse-emitter/configure.log" ||
    { cat "$work/misuse-emitter/configure.log"; fail "the unknown emitter is not named"; }
misuse parent 'IDL_FILES shape.idl INCLUDE_DIRS idl' || fail "a good call was refused"
if "${CMAKE:-cmake}" --build "$work/misuse-parent/build" --target vekc_shapes >"$work/misuse-parent/build.log" 2>&1; then
    fail "a parent in an unlisted file built"
fi
grep -q 'the parent Common of Shape is declared in .*/idl/common.idl, whose headers are not generated' \
    "$work/misuse-parent/build.log" || { cat "$work/misuse-parent/build.log"; fail "the missing file is not named"; }

consumer ninja Ninja -DCMAKE_PREFIX_PATH="$prefix"
consumer make "Unix Makefiles" -DCMAKE_PREFIX_PATH="$prefix"
consumer subdirectory Ninja -DVEKC_SOURCE_DIR="$source"
# A project that builds vekc as its tool does not install it with itself.
"${CMAKE:-cmake}" --install "$work/subdirectory/build" --prefix "$work/subdirectory/installed" >/dev/null
[ ! -e "$work/subdirectory/installed/bin/vekc" ] || fail "the consumer installs vekc along with itself"
echo "check-install: all good"
