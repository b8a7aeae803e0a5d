#!/usr/bin/env bash
# Runs the chat through a real network share: a Samba server on loopback whose share is mounted
# as a local folder through FUSE (smbnetfs), started here and stopped again whatever happens.
# On it: two windows chat, the many-writers stress test, sixteen participants and a sender on a
# long history, and the crash test that kills senders.
# A share that cannot be started is a failure, not a skip. Needs root (Debian; the Samba and FUSE
# packages are installed on first use).
#
#   bash tests/netshare/run.sh BUILD_FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run.sh BUILD_FOLDER}" && pwd)

BASE=$(mktemp -d /tmp/korvel-netshare-XXXXXX)
export BASE
# A port nobody listens on, so that a share someone else runs on this machine is left alone.
SMB_PORT=4450
while (exec 3<>"/dev/tcp/127.0.0.1/$SMB_PORT") 2>/dev/null; do SMB_PORT=$((SMB_PORT + 1)); done
export SMB_PORT

cleanup() {
  bash "$here/share-down.sh" >/dev/null 2>&1 || true
  # Only a folder with nothing mounted in it any more may be removed.
  if ! mountpoint -q "$BASE/smb" && ! mountpoint -q "$BASE/mnt"; then rm -rf "$BASE"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if ! bash "$here/share-up.sh" >"$BASE/up.log" 2>&1 || ! mountpoint -q "$BASE/smb"; then
  echo "FAILED: the network share did not start" >&2
  cat "$BASE/up.log" >&2
  exit 1
fi
echo "share up: $BASE/smb (Samba on 127.0.0.1:$SMB_PORT, mounted through smbnetfs)"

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
  run "$build/tests/reliability/netshare_tests" || status=1
KORVEL_STRESS_FOLDER="$BASE/smb" \
  run "$build/tests/core/core_tests" --gtest_filter='ManyWriters.*:ShareScale.*' || status=1
KORVEL_STRESS_FOLDER="$BASE/smb" \
  run "$build/tests/reliability/reliability_tests" --gtest_filter='CrashSafety.*' || status=1
exit $status
