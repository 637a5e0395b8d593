#!/usr/bin/env bash
# Builds vekc and the emit benchmark (build-bench/, RelWithDebInfo like the
# default preset), then runs the whole benchmark suite: vekc against the
# floor and, when omniidl is installed, the peer compiler, and the Google
# Benchmark of emit alone.
# Arguments go to bench/suite.py (--quick, --runs N, --json FILE, ...).
#   bash bench/run.sh            # the full run, about 5 minutes
#   bash bench/run.sh --quick    # smaller shapes, under a minute
set -euo pipefail
cd "$(dirname "$0")/.."

# The suite's own tools, from Debian's packages when they are missing: Google
# Benchmark builds the emit benchmark; omniidl, the peer, is optional (the
# suite leaves its columns out without it).
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=()
for package in libbenchmark-dev omniidl; do
  installed "$package" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${missing[*]}" >&2
  { $sudo apt-get update -q && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"; } \
    > /dev/null || echo "could not install ${missing[*]}; going on without them" >&2
fi

benchmarks=OFF targets=(vekc_command derovod vekc_base) emit_bench=()
if installed libbenchmark-dev; then
  benchmarks=ON targets+=(vekc_bench) emit_bench=(--emit-bench build-bench/bin/vekc_bench)
fi

mkdir -p build-bench
log=build-bench/build.log
if ! { cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEKC_BENCHMARKS=$benchmarks \
         -DVEKC_LIT_TESTS=OFF &&
       cmake --build build-bench -j6 --target "${targets[@]}"; } > "$log" 2>&1; then
  tail -30 "$log"
  exit 1
fi
exec python3 bench/suite.py --vekc build-bench/bin/vekc "${emit_bench[@]}" "$@"
