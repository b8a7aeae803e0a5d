#!/usr/bin/env bash
# The Windows build's core stage of the test command: the core, the platform layer and their
# tests cross-built with MinGW-w64 into WINDOWS_BUILD, run through ctest under Wine; then a Linux
# and a Windows instance on one folder (mixed_office.sh), with the Linux build's helpers.
#   core.sh LINUX_BUILD WINDOWS_BUILD
# Installs the cross compiler and Wine when they are missing (as root). Wine runs in the build
# folder's own prefix, with one persistent wineserver that every test program shares (without it
# each test waits for Wine's helpers to let go of ctest's output), stopped on every path.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
linux=$1
build=$2
export DEBIAN_FRONTEND=noninteractive
missing=()
for p in g++-mingw-w64-x86-64-posix wine wine64 googletest; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}" >/dev/null
fi

mkdir -p "$build"
export WINEPREFIX=$build/wineprefix KORVEL_WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
/usr/lib/wine/wineserver -p > /dev/null 2>&1
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
# A new prefix is made, or an old one brought up to date, before anything runs in it: programs
# that start while Wine sets its prefix up can wait for it without end.
/usr/lib/wine/wine64 wineboot -u > /dev/null 2>&1

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" -DKORVEL_BUILD_UI=OFF > /dev/null
cmake --build "$build" -j"$(nproc)" --target all headers
(cd "$build" && ctest --output-on-failure -j2 --timeout 300)
bash "$here/tests/wine/mixed_office.sh" "$linux" "$build"
