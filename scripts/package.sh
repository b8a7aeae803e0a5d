#!/usr/bin/env bash
# Installs what is missing, builds Korvel without its tests into build-package/ (or the folder
# given as the first argument) and makes the Debian package there: korvel_<version>_<arch>.deb.
# Install it with: apt-get install ./build-package/korvel_*.deb
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-package}
bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target korvel
(cd "$build" && cpack -G DEB)
ls "$build"/korvel_*.deb
