#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages; does
# nothing when everything is there already.
set -euo pipefail

# clang-14 and its runtimes (libclang-rt-14-dev) build the libFuzzer targets;
# clang (the unversioned commands) compiles the generated headers in the
# tests and makes the Release build with clang; make and pkg-config build and
# use vekc as a user does (the consumer projects, the installed vekc.pc);
# the rest serve the benchmarks, the leak checks, the format check, the editor
# test (Neovim), the shell completions, the Meson recipe and the Bazel rule.
packages=(cmake ninja-build make gcc g++ g++-multilib libgtest-dev googletest llvm-14-tools python3 binutils
  clang clang-14 libclang-rt-14-dev util-linux pkg-config groff-base nlohmann-json3-dev
  python3-jsonschema
  libbenchmark-dev valgrind clang-format-14 neovim bash-completion tmux python3-pexpect zsh fish meson
  bazel-bootstrap)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi
