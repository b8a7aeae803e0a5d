#!/usr/bin/env bash
# Runs the chat through a real network share: a Samba server on loopback whose share is mounted
# as a local folder through FUSE (smbnetfs), started here and stopped again whatever happens.
# On it: two windows chat, the many-writers stress test (also with korvel-cli's sends among the
# window's), sixteen participants and a sender on a long history, and the crash test that kills
# senders; two computers (two client processes) send on smbnetfs and on sshfs, and several
# breakers race for a stale side lock; then two windows chat and many writers through the
# desktop's GVfs mount of the same share, and two computers on two GVfs mounts (gvfs.sh).
# A share that cannot be started is a failure, not a skip. Needs root (Debian; the Samba and FUSE
# packages are installed on first use).
#
#   bash tests/netshare/run.sh BUILD_FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run.sh BUILD_FOLDER}" && pwd)

export WITH_SSHFS=1
source "$here/share.sh"
echo "share up: $BASE/smb and $BASE/smb2 (Samba on 127.0.0.1:$SMB_PORT, mounted through smbnetfs)"

# Runs one gtest filter; a test that skipped itself counts as a failure here.
run() {
  local log="$BASE/test.log"
  echo "== $*"
  if ! "$@" >"$log" 2>&1 || grep -q '^\[  SKIPPED \]' "$log"; then
    cat "$log"
    echo "FAILED: $*" >&2
    return 1
  fi
  grep -E '^\[ +(OK|PASSED|figures) ' "$log" || true
}

status=0
KORVEL_NETSHARE_FOLDER="$BASE/smb" KORVEL_NETSHARE_SERVER_FOLDER="$BASE/share" \
  run "$build/tests/reliability/netshare_tests" --gtest_filter='NetShare.*' || status=1
KORVEL_STRESS_FOLDER="$BASE/smb" \
  run "$build/tests/core/core_tests" --gtest_filter='ManyWriters.*:ShareScale.*' || status=1
# korvel-cli's sends among the window's.
KORVEL_STRESS_FOLDER="$BASE/smb" \
  run "$build/tests/cli/cli_tests" --gtest_filter='CliSend.ManySenders*' || status=1
KORVEL_STRESS_FOLDER="$BASE/smb" \
  run "$build/tests/reliability/reliability_tests" \
  --gtest_filter='CrashSafety.*:ClearKillTest.AClear*' || status=1
# Two computers, each a client process of its own, 2 x 2 x 1000 sends: smbnetfs, then sshfs. The
# side lock on its own between two smbnetfs mounts, and several breakers racing for a stale one.
export KORVEL_TWO_COMPUTERS_LINES=1000
KORVEL_COMPUTER_A="$BASE/smb" KORVEL_COMPUTER_B="$BASE/smb2" KORVEL_SERVER_FOLDER="$BASE/share" \
  run "$build/tests/core/core_tests" --gtest_filter='TwoComputers.*' || status=1
KORVEL_COMPUTER_A="$BASE/sshmnt" KORVEL_COMPUTER_B="$BASE/sshmnt2" \
  KORVEL_SERVER_FOLDER="$BASE/sshshare" \
  run "$build/tests/core/core_tests" --gtest_filter='TwoComputers.*' || status=1
KORVEL_COMPUTER_A="$BASE/smb" KORVEL_COMPUTER_B="$BASE/smb2" KORVEL_STRESS_FOLDER="$BASE/smb" \
  run "$build/tests/platform/platform_tests" \
  --gtest_filter='SideLockBetweenComputers.*:SideLockTest.OfSeveralBreakers*' || status=1
# The desktop's own client, GVfs: two computers, each on a session bus of its own.
echo "== GVfs"
bash "$here/gvfs.sh" "$build" >"$BASE/gvfs.log" 2>&1 || {
  cat "$BASE/gvfs.log"
  echo "FAILED: the chat through GVfs" >&2
  status=1
}
grep -E '^\[ +(OK|PASSED|figures) ' "$BASE/gvfs.log" || true
exit $status
