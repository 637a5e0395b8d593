#!/usr/bin/env bash
# Builds vekc, runs it on the bundled example, and runs the example program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target vekc_command hello

mkdir -p out
build/bin/vekc -s xih -s xh -o out examples/hello.idl
echo "vekc wrote the headers $root/out/hello.xih and $root/out/hello.xh"

# The example class compiled and linked with the run time, and run: it
# prints its default greeting.
echo "build/bin/hello (examples/hello.cpp and examples/hello_main.c):"
build/bin/hello
