#!/usr/bin/env bash
# What the side lock costs a send, where it costs the most: the program's send against the bare
# send (open, lock, read of the last bytes, append, flush), and the bare send inside the side
# lock's own steps and inside the least any lock made of a folder costs, in one run each (medians
# of KORVEL_SEND_RATIO_REPETITIONS, 7), on a local folder, on the loopback Samba share through
# smbnetfs, on sshfs, and on the kernel's SMB client in the user-mode guest of tests/kernelshares.
# Builds the benchmark (Release, into build-bench/). Needs root, as the shares do.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-bench

bash "$here/scripts/bench-build.sh" korvel_tick_bench
on=$here/scripts/send-ratio-on.sh

echo "== Local folder (${TMPDIR:-/tmp})"
bash "$on" "${TMPDIR:-/tmp}"

export WITH_SSHFS=1
source "$here/tests/netshare/share.sh"
echo "== Loopback Samba share through smbnetfs"
bash "$on" "$BASE/smb"
echo "== sshfs on loopback"
bash "$on" "$BASE/sshmnt"

echo "== Samba through the kernel's SMB client (user-mode Linux guest)"
KORVEL_RIG_PROBE="$on" KORVEL_RIG_MOUNTS= KORVEL_RIG_SHARE_TESTS= KORVEL_RIG_LOSS_MOUNTS= \
  KORVEL_RIG_OUTAGE=0 KORVEL_RIG_SCALE= KORVEL_RIG_MIXED=none KORVEL_RIG_LOCK_SERVICE=none \
  bash "$here/tests/kernelshares/run.sh" "$build"
