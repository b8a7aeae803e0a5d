#!/usr/bin/env bash
# Installs what is missing, builds the share probe (Release, into build-bench/) and runs it on a
# local folder and on the loopback Samba share (tests/netshare/share-up.sh, the FUSE client
# smbnetfs): what an unchanged refresh tick costs against a bare open, lock and read of the last
# bytes, what it costs the server (bytes it writes, its CPU time) and how soon a line appended
# on the server shows; then the same through the kernel's SMB client, in the user-mode Linux guest
# of tests/kernelshares, and there an office of sixteen computers and a server that goes away.
# Needs root, as the shares do.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-bench

bash "$here/scripts/bench-build.sh" korvel_share_probe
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
  KORVEL_RIG_OUTAGE=0 KORVEL_RIG_SCALE= bash "$here/tests/kernelshares/run.sh" "$build"

# An office in the same guest: sixteen computers (a mount and a connection each) refreshing at
# 250 ms, one and four of them sending 100 lines every 0.5 s, on the share as the README advises
# and on the one with the server's defaults (leases); then ten outages of each kind (Samba ended,
# Samba killed, the network down) while two computers chat. The tests' own build (build/, made
# here when missing) runs them; their figures are printed against the targets.
tests=$here/build
[ -x "$tests/tests/core/core_tests" ] || bash "$here/scripts/build.sh" "$tests"
echo "== An office of sixteen computers, and outages (user-mode Linux guest)"
KORVEL_RIG_MOUNTS= KORVEL_RIG_SHARE_TESTS= KORVEL_RIG_LOSS_MOUNTS= KORVEL_RIG_OUTAGE_RUNS=10 \
  KORVEL_RIG_SCALE=share:16:1,share:16:4,leases:16:1,leases:16:4 KORVEL_RIG_SCALE_LINES=100 \
  KORVEL_RIG_TEST_SECONDS=330 KORVEL_RIG_MINUTES=30 bash "$here/tests/kernelshares/run.sh" "$tests"
