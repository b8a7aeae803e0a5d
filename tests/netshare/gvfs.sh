#!/usr/bin/env bash
# The chat through the desktop's own client for shares: GVfs, as GNOME's Files mounts
# smb://server/share (a FUSE mount under $XDG_RUNTIME_DIR/gvfs). Two computers, each a session
# bus of its own with its own gvfsd, gvfsd-fuse and mount of the loopback share that share.sh
# started (gvfs-computer.sh); the chat's share tests on the first, then the two computers' test
# on both. Both are taken down again on every path.
#
#   bash tests/netshare/gvfs.sh BUILD_FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1

holders=()
stop() {
  for name in gvfs-a gvfs-b; do mkdir -p "$BASE/$name" && touch "$BASE/$name/stop"; done
  for pid in "${holders[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop EXIT
for name in gvfs-a gvfs-b; do
  setsid dbus-run-session -- bash "$here/gvfs-computer.sh" "$name" >"$BASE/$name.log" 2>&1 &
  holders+=($!)
done
for name in gvfs-a gvfs-b; do
  while [ ! -e "$BASE/$name/folder" ]; do
    if ! kill -0 "${holders[0]}" 2>/dev/null || ! kill -0 "${holders[1]}" 2>/dev/null; then
      cat "$BASE/gvfs-a.log" "$BASE/gvfs-b.log" >&2
      echo "FAILED: GVfs did not mount the share" >&2
      exit 1
    fi
    sleep 0.2
  done
done
a=$(cat "$BASE/gvfs-a/folder")
b=$(cat "$BASE/gvfs-b/folder")
echo "GVfs mounts: $a and $b"

status=0
KORVEL_NETSHARE_FOLDER="$a" KORVEL_NETSHARE_SERVER_FOLDER="$BASE/share" \
  "$build/tests/reliability/netshare_tests" --gtest_filter='NetShare.*' || status=1
KORVEL_STRESS_FOLDER="$a" \
  "$build/tests/core/core_tests" --gtest_filter='ManyWriters.*' || status=1
KORVEL_STRESS_FOLDER="$a" \
  "$build/tests/cli/cli_tests" --gtest_filter='CliSend.ManySenders*' || status=1
KORVEL_COMPUTER_A="$a" KORVEL_COMPUTER_B="$b" KORVEL_SERVER_FOLDER="$BASE/share" \
  "$build/tests/core/core_tests" --gtest_filter='TwoComputers.*' || status=1
KORVEL_STRESS_FOLDER="$a" \
  "$build/tests/reliability/reliability_tests" --gtest_filter='ClearKillTest.AClear*' || status=1
exit $status
