#!/usr/bin/env bash
# Builds vekc and the benchmarks (build-bench/, Release, as installed), then
# runs the whole benchmark suite: vekc against the floor and, when omniidl
# is installed, the peer compiler; the Google Benchmarks of emit alone and of
# the language server's check. Its output is the tables and goals of
# docs/performance.md.
# Arguments go to bench/suite.py (--quick, --runs N, --json FILE, ...).
#   bash bench/run.sh            # the full run, about 10 minutes
#   bash bench/run.sh --quick    # smaller shapes, about a minute
set -euo pipefail
cd "$(dirname "$0")/.."

# Google Benchmark builds the benchmarks of emit and of the language server
# (Debian's package, when it is missing). The peer, omniidl, is not
# installed here: the suite compares with it where it is on the PATH
# (`apt-get install omniidl`) and leaves its columns out otherwise.
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
if ! installed libbenchmark-dev; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: libbenchmark-dev" >&2
  { $sudo apt-get update -q && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q libbenchmark-dev; } \
    > /dev/null || echo "could not install libbenchmark-dev; going on without the Google Benchmarks" >&2
fi

benchmarks=OFF targets=(vekc_command derovod vekc_base) google_benchmarks=()
if installed libbenchmark-dev; then
  benchmarks=ON targets+=(vekc_bench vekc_lsp_bench)
  google_benchmarks=(--emit-bench build-bench/bin/vekc_bench --lsp-bench build-bench/bin/vekc_lsp_bench)
fi

mkdir -p build-bench
log=build-bench/build.log
if ! { cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEKC_BENCHMARKS=$benchmarks \
         -DVEKC_LIT_TESTS=OFF &&
       cmake --build build-bench -j4 --target "${targets[@]}"; } > "$log" 2>&1; then
  tail -30 "$log"
  exit 1
fi
exec python3 bench/suite.py --vekc build-bench/bin/vekc "${google_benchmarks[@]}" "$@"
