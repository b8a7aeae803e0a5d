#!/usr/bin/env bash
# Runs the chat through the kernel's own SMB and NFS clients: boots a user-mode Linux guest (a
# kernel that runs as an ordinary process, no virtualisation needed) with this machine's file
# system as its root, and runs guest.sh in it, which starts Samba and the kernel's NFS server on
# the guest's own loopback and runs the share tests on their mounts. Nothing leaves the guest.
# The guest is stopped whatever happens here. Needs root (the packages are installed on first use).
#
#   bash tests/kernelshares/run.sh BUILD_FOLDER
#
# KORVEL_RIG_MOUNTS, KORVEL_RIG_SHARE_TESTS and KORVEL_RIG_LOSS_MOUNTS choose the mounts, separated
# by commas (see guest.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run.sh BUILD_FOLDER}" && pwd)

packages=(user-mode-linux samba cifs-utils nfs-kernel-server nfs-common rpcbind kmod iproute2)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  # The packages' own services are not started on this machine: the guest starts its own.
  policy=0
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d && chmod +x /usr/sbin/policy-rc.d && policy=1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  if [ "$policy" = 1 ]; then rm -f /usr/sbin/policy-rc.d; fi
fi

out=$(mktemp -d /tmp/korvel-kernelshares-XXXXXX)
chmod 0755 "$out"
guest=0
stop_guest() {
  if [ "$guest" != 0 ]; then kill -KILL -- "-$guest" 2>/dev/null || true; fi
  # The guest's kernel runs as several processes in groups of their own: each names this run's
  # own folder on its command line.
  local p
  for p in $(pgrep -f -- "KORVEL_RIG_OUT=$out " || true); do kill -KILL "$p" 2>/dev/null || true; done
}
trap stop_guest EXIT
trap 'exit 130' INT TERM

# Settings for a closer look at one client, passed on when set.
extra=()
for name in KORVEL_RIG_TEST_SECONDS KORVEL_TWO_COMPUTERS_LINES KORVEL_RIG_OUTAGE KORVEL_RIG_PROBE \
  KORVEL_RIG_SCALE_LINES KORVEL_RIG_OUTAGE_RUNS KORVEL_RIG_STRESS_LINES KORVEL_RIG_MIXED \
  KORVEL_RIG_LOCK_SERVICE KORVEL_RIG_LOCK_SERVICE_SECONDS KORVEL_RIG_WATCH KORVEL_RIG_SLOW_SERVER \
  KORVEL_RIG_SLOW_LINES KORVEL_RIG_LOCKS_REFUSED_SECONDS; do
  if [ -n "${!name:-}" ]; then extra+=("$name=${!name}"); fi
done

# The guest gets its own process group, so that all of its processes can be stopped at once; it
# has 2 GiB and at most KORVEL_RIG_MINUTES minutes (40: every send on SMB takes the side lock's
# round trips too).
setsid timeout -s KILL "$((${KORVEL_RIG_MINUTES:-40} * 60))" \
  linux.uml mem=2G rootfstype=hostfs rootflags=/ rw \
  init="$here/guest.sh" KORVEL_RIG_OUT="$out" KORVEL_RIG_BUILD="$build" \
  KORVEL_RIG_MOUNTS="${KORVEL_RIG_MOUNTS-smb311,smb21,smb311nocache,nfs3,nfs42}" \
  KORVEL_RIG_SHARE_TESTS="${KORVEL_RIG_SHARE_TESTS-smb311,nfs3}" \
  KORVEL_RIG_LOSS_MOUNTS="${KORVEL_RIG_LOSS_MOUNTS-smb311nobrl,nfs3nolock,smb311leases}" \
  KORVEL_RIG_SCALE="${KORVEL_RIG_SCALE-share:8:1,share:8:4,leases:8:1,leases:8:4}" "${extra[@]}" \
  con=null con0=null,fd:1 </dev/null >"$out/console.log" 2>&1 &
guest=$!
wait "$guest" || true
# A guest ended by the timeout leaves its kernel's other processes behind.
stop_guest
guest=0

cat "$out/summary" 2>/dev/null || true
if [ "$(cat "$out/status" 2>/dev/null)" != 0 ]; then
  for log in "$out"/*.log; do
    if grep -q "FAILED $(basename "$log" .log) " "$out/summary" 2>/dev/null; then
      echo "--- $log"; tail -n 60 "$log"
    fi
  done
  echo "--- guest"; tail -n 40 "$out/guest.log" 2>/dev/null || tail -n 40 "$out/console.log"
  echo "FAILED: the chat through the kernel's network clients (logs in $out)" >&2
  exit 1
fi
if [ "${KORVEL_RIG_WATCH:-0}" = 1 ]; then echo "the server's view kept in $out"; else rm -rf "$out"; fi
