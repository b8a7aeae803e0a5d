#!/usr/bin/env bash
# The chat through the desktop's own client for shares: GVfs, as GNOME's Files mounts
# smb://server/share (a FUSE mount under $XDG_RUNTIME_DIR/gvfs). Runs in a session bus of its own
# (run.sh starts it under dbus-run-session), mounts the loopback share that share.sh started
# (BASE, SMB_PORT), runs the chat's share tests on it, and takes the mount down again.
#
#   dbus-run-session -- bash tests/netshare/gvfs.sh BUILD_FOLDER
set -euo pipefail
build=$1
export XDG_RUNTIME_DIR=$BASE/xdg
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
url="smb://127.0.0.1:$SMB_PORT/share"

pids=()
stop() {
  gio mount -u "$url" >/dev/null 2>&1 || true
  fusermount3 -u "$XDG_RUNTIME_DIR/gvfs" >/dev/null 2>&1 || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop EXIT

/usr/libexec/gvfsd >"$BASE/gvfsd.log" 2>&1 &
pids+=($!)
mkdir -p "$XDG_RUNTIME_DIR/gvfs"
/usr/libexec/gvfsd-fuse -f "$XDG_RUNTIME_DIR/gvfs" >"$BASE/gvfsd-fuse.log" 2>&1 &
pids+=($!)
mounted() { ls -d "$XDG_RUNTIME_DIR"/gvfs/smb-share* >/dev/null 2>&1; }
for _ in $(seq 100); do
  gio mount -a "$url" </dev/null >/dev/null 2>&1 && mounted && break
  sleep 0.2
done
mounted || { echo "FAILED: GVfs did not mount $url" >&2; cat "$BASE/gvfsd.log" >&2; exit 1; }
folder=$(ls -d "$XDG_RUNTIME_DIR"/gvfs/smb-share*)
echo "GVfs mount: $folder"

status=0
KORVEL_NETSHARE_FOLDER="$folder" KORVEL_NETSHARE_SERVER_FOLDER="$BASE/share" \
  "$build/tests/reliability/netshare_tests" --gtest_filter='NetShare.*' || status=1
KORVEL_STRESS_FOLDER="$folder" \
  "$build/tests/core/core_tests" --gtest_filter='ManyWriters.*' || status=1
KORVEL_STRESS_FOLDER="$folder" \
  "$build/tests/reliability/reliability_tests" --gtest_filter='ClearKillTest.AClear*' || status=1
exit $status
