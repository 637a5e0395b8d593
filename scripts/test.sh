#!/usr/bin/env bash
# Builds and runs every test: the native build (unit tests, the lit suite,
# and the installed tree used by a consumer project), the 32-bit build
# (record offsets, unit tests and the lit suite), a build with the address
# and undefined-behaviour sanitizers (leaks checked, nothing suppressed), the
# libFuzzer targets (their regression inputs and a short run of each over its
# corpus), and plain Release builds with g++ and with clang, configured as a
# user would (no preset, warnings not errors).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="$(nproc)"

bash scripts/install-deps.sh

echo "== source layout"
bash scripts/check-format.sh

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

for compiler in gcc clang; do
  echo "== release build ($compiler)"
  case $compiler in
    gcc) cc=gcc cxx=g++ ;;
    clang) cc=clang cxx=clang++ ;;
  esac
  CC=$cc CXX=$cxx cmake -S . -B "build-release-$compiler" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVEKC_INSTALL_TESTS=OFF >/dev/null
  cmake --build "build-release-$compiler" -j "$jobs"
  ctest --test-dir "build-release-$compiler" -j "$jobs" --output-on-failure
done
