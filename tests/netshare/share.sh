# Sourced by the scripts that need a share of their own: starts the loopback Samba share (Samba on
# a free port, mounted through smbnetfs at $BASE/smb and by a second smbnetfs at $BASE/smb2, the
# server's folder $BASE/share; with WITH_SSHFS=1 also sshfs twice, see share-up.sh) in a fresh
# $BASE, and stops it and removes $BASE when the sourcing script exits, whatever happens. A share
# that cannot be started ends the script with a failure, not a skip. Needs root.
netshare=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

BASE=$(mktemp -d /tmp/korvel-netshare-XXXXXX)
export BASE
# A port nobody listens on, so that a share someone else runs on this machine is left alone.
SMB_PORT=4450
while (exec 3<>"/dev/tcp/127.0.0.1/$SMB_PORT") 2>/dev/null; do SMB_PORT=$((SMB_PORT + 1)); done
export SMB_PORT
SSH_PORT=2222
while (exec 3<>"/dev/tcp/127.0.0.1/$SSH_PORT") 2>/dev/null; do SSH_PORT=$((SSH_PORT + 1)); done
export SSH_PORT

netshare_cleanup() {
  bash "$netshare/share-down.sh" >/dev/null 2>&1 || true
  # Only a folder with nothing mounted in it any more may be removed.
  local m
  for m in smb mnt smb2 mnt2 sshmnt sshmnt2; do mountpoint -q "$BASE/$m" && return; done
  rm -rf "$BASE"
}
trap netshare_cleanup EXIT
trap 'exit 130' INT TERM

if ! bash "$netshare/share-up.sh" >"$BASE/up.log" 2>&1 || ! mountpoint -q "$BASE/smb"; then
  echo "FAILED: the network share did not start" >&2
  cat "$BASE/up.log" >&2
  exit 1
fi
