#!/usr/bin/env bash
# Builds vekc and runs it on the bundled example.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target vekc_command

mkdir -p out
build/bin/vekc -s xih -s xh -o out examples/hello.idl
echo "vekc wrote the headers $root/out/hello.xih and $root/out/hello.xh"
