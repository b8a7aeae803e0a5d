#!/usr/bin/env bash
# Installs what is missing, builds the share probe (Release, into build-bench/) and runs it on a
# local folder and on the loopback Samba share (tests/netshare/share-up.sh, the FUSE client
# smbnetfs): what an unchanged refresh tick costs against a bare open, lock and read of the last
# bytes, what it costs the server (bytes it writes, its CPU time) and how soon a line appended
# on the server shows; then the same through the kernel's SMB client, in the user-mode Linux guest
# of tests/kernelshares. Needs root, as the shares do.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-bench

bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_BENCHMARKS=ON \
  -DKORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target korvel_share_probe
probe=$build/bench/korvel_share_probe

source "$here/tests/netshare/share.sh"

echo "== Local folder"
mkdir -p "$BASE/local"
"$probe" "$BASE/local/" "$BASE/local/"

echo "== Loopback Samba share through smbnetfs"
"$probe" "$BASE/smb/" "$BASE/share/" "$BASE"

# The kernel's SMB client, as the README advises to mount shares, in the user-mode Linux guest of
# tests/kernelshares (SMB 3.1.1, default options), with no test run there but the probe.
echo "== Samba through the kernel's SMB client (user-mode Linux guest)"
KORVEL_RIG_PROBE="$probe" KORVEL_RIG_MOUNTS= KORVEL_RIG_SHARE_TESTS= KORVEL_RIG_LOSS_MOUNTS= \
  KORVEL_RIG_OUTAGE=0 bash "$here/tests/kernelshares/run.sh" "$build"
