#!/usr/bin/env bash
# One computer on the desktop's GVfs client: in the session bus it runs in (gvfs.sh starts it
# under dbus-run-session), its own gvfsd and gvfsd-fuse in $BASE/NAME, a `gio mount` of the
# loopback share that share.sh started (BASE, SMB_PORT). Writes the mounted folder to
# $BASE/NAME/folder once it is there, keeps the mount until $BASE/NAME/stop exists or the script
# is stopped, and takes it down again on every path.
#
#   dbus-run-session -- bash tests/netshare/gvfs-computer.sh NAME
set -euo pipefail
name=$1
export XDG_RUNTIME_DIR=$BASE/$name
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
url="smb://127.0.0.1:$SMB_PORT/share"

pids=()
stop() {
  timeout 20 gio mount -u "$url" >/dev/null 2>&1 || true
  fusermount3 -u "$XDG_RUNTIME_DIR/gvfs" >/dev/null 2>&1 || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop EXIT
trap 'exit 130' INT TERM

/usr/libexec/gvfsd >"$XDG_RUNTIME_DIR/gvfsd.log" 2>&1 &
pids+=($!)
mkdir -p "$XDG_RUNTIME_DIR/gvfs"
/usr/libexec/gvfsd-fuse -f "$XDG_RUNTIME_DIR/gvfs" >"$XDG_RUNTIME_DIR/gvfsd-fuse.log" 2>&1 &
pids+=($!)
mounted() { ls -d "$XDG_RUNTIME_DIR"/gvfs/smb-share* >/dev/null 2>&1; }
for _ in $(seq 100); do
  timeout 20 gio mount -a "$url" </dev/null >/dev/null 2>&1 && mounted && break
  sleep 0.2
done
mounted || { echo "FAILED: GVfs did not mount $url" >&2; cat "$XDG_RUNTIME_DIR/gvfsd.log" >&2; exit 1; }
ls -d "$XDG_RUNTIME_DIR"/gvfs/smb-share* >"$XDG_RUNTIME_DIR/folder.new"
mv "$XDG_RUNTIME_DIR/folder.new" "$XDG_RUNTIME_DIR/folder"
while [ ! -e "$XDG_RUNTIME_DIR/stop" ]; do sleep 0.2; done
