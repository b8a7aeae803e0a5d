# Sourced by the scripts that need a share of their own: starts the loopback Samba share (Samba on
# a free port, mounted through smbnetfs at $BASE/smb, the server's folder $BASE/share) in a fresh
# $BASE, and stops it and removes $BASE when the sourcing script exits, whatever happens. A share
# that cannot be started ends the script with a failure, not a skip. Needs root.
netshare=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

BASE=$(mktemp -d /tmp/korvel-netshare-XXXXXX)
export BASE
# A port nobody listens on, so that a share someone else runs on this machine is left alone.
SMB_PORT=4450
while (exec 3<>"/dev/tcp/127.0.0.1/$SMB_PORT") 2>/dev/null; do SMB_PORT=$((SMB_PORT + 1)); done
export SMB_PORT

netshare_cleanup() {
  bash "$netshare/share-down.sh" >/dev/null 2>&1 || true
  # Only a folder with nothing mounted in it any more may be removed.
  if ! mountpoint -q "$BASE/smb" && ! mountpoint -q "$BASE/mnt"; then rm -rf "$BASE"; fi
}
trap netshare_cleanup EXIT
trap 'exit 130' INT TERM

if ! bash "$netshare/share-up.sh" >"$BASE/up.log" 2>&1 || ! mountpoint -q "$BASE/smb"; then
  echo "FAILED: the network share did not start" >&2
  cat "$BASE/up.log" >&2
  exit 1
fi
