#!/usr/bin/env bash
# Installs what is missing and builds the given benchmark targets (Release, benchmarks on, tests
# off) into build-bench/, the folder that the benchmark scripts run from.
#   bash scripts/bench-build.sh TARGET...
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-bench

bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_BENCHMARKS=ON \
  -DKORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "$@"
