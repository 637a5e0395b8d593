#!/usr/bin/env bash
# Builds and runs every test: the native build (unit tests and the lit
# suite), the 32-bit build (record offsets, unit tests and the lit suite), a
# build with the address and undefined-behaviour sanitizers (leaks checked,
# nothing suppressed), and the libFuzzer targets: their regression inputs and
# a short run of each over its corpus.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="$(nproc)"

bash scripts/install-deps.sh

echo "== native build"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

echo "== 32-bit build"
cmake --preset m32 >/dev/null
cmake --build --preset m32 -j "$jobs"
ctest --preset m32 -j "$jobs"

echo "== sanitizer build"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

echo "== fuzz build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"
