#!/bin/bash
# The first process of the user-mode guest (see run.sh): starts Samba and the kernel's NFS server
# on the guest's own loopback, mounts their share with the kernel's SMB and NFS clients, two mounts
# standing for two computers each time, runs the share tests on them, and powers the guest off.
# Everything it reports goes to $KORVEL_RIG_OUT, a folder of the host's that the guest sees too.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
out=$KORVEL_RIG_OUT
build=$KORVEL_RIG_BUILD
here=$(dirname "$0")
exec >"$out/guest.log" 2>&1
set -u

finish() {  # finish STATUS: reports the status to the host and ends the guest
  echo "$1" >"$out/status"
  sync
  poweroff -f
}

mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t tmpfs run /run
rig=/run/rig
mkdir -p "$rig/share" "$rig/mnt" "$rig/modules/lib/modules" "$rig/tmp"
chmod 1777 "$rig/tmp"
export TMPDIR=$rig/tmp HOME=$rig/tmp

# The kernel asks for modules (SMB signing's ciphers, nfsd, lockd) through /sbin/modprobe; the
# guest's own modules are in the package's folder, not under /lib/modules.
ln -s "/usr/lib/uml/modules/$(uname -r)" "$rig/modules/lib/modules/$(uname -r)"
printf '#!/bin/sh\nexec /sbin/modprobe -d %s "$@"\n' "$rig/modules" >"$rig/modprobe"
chmod +x "$rig/modprobe"
echo "$rig/modprobe" >/proc/sys/kernel/modprobe

hostname korvelrig
ip link set lo up
chmod 0777 "$rig/share"

wait_for() {  # wait_for TRIES COMMAND...: tries every 0.2 s
  local tries=$1
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.2; done
  return 1
}

start_samba() {
  mkdir -p "$rig/samba"/{lock,state,cache,private,pid,log,ncalrpc,binddns}
  sed "s|@RIG@|$rig|g" "$here/smb.conf.in" >"$rig/smb.conf"
  smbd -D -s "$rig/smb.conf"
  wait_for 150 bash -c 'exec 3<>/dev/tcp/127.0.0.1/445' 2>/dev/null
}

start_nfs() {
  modprobe -d "$rig/modules" nfsd
  mount -t nfsd nfsd /proc/fs/nfsd
  # Short grace periods: a restarted server takes no new locks until they are over.
  echo 10 >/proc/fs/nfsd/nfsv4leasetime
  echo 10 >/proc/fs/nfsd/nfsv4gracetime
  echo 10 >/proc/sys/fs/nfs/nlm_grace_period 2>/dev/null || true
  mkdir -p /run/rpcbind /var/lib/nfs/rpc_pipefs 2>/dev/null || true
  rpcbind -w
  # The status monitor's state on the guest's tmpfs: in the host's folders (the guest's root) it
  # is shared by every guest that runs at the same time, and then it stopped monitoring; the
  # kernel's lock service refuses every lock without it.
  mkdir -p "$rig/statd/sm" "$rig/statd/sm.bak"
  rpc.statd --no-notify -P "$rig/statd"
  for address in 127.0.0.1 127.0.0.2 10.203.0.2; do
    exportfs -o rw,sync,no_root_squash,insecure,no_subtree_check,fsid=0 "$address:$rig/share"
  done
  rpc.mountd
  rpc.nfsd 2
}

# A second computer for the NFS v4 client, which merges every mount of one server made from one
# network into one client (one state, one set of lock owners, whatever address it mounts): a
# network namespace of its own, joined to the guest's by a virtual cable, and a host name of its
# own for the client's name on the server. Its mounts are made in the guest's mount namespace,
# so every process sees them.
second_computer_up() {
  modprobe -d "$rig/modules" veth
  ip netns add computer-b &&
    ip link add rig-a type veth peer name rig-b netns computer-b &&
    ip addr add 10.203.0.1/24 dev rig-a && ip link set rig-a up &&
    ip -n computer-b addr add 10.203.0.2/24 dev rig-b && ip -n computer-b link set rig-b up &&
    ip -n computer-b link set lo up
}
on_second_computer() {  # on_second_computer COMMAND...
  nsenter --net=/run/netns/computer-b unshare --uts sh -c 'hostname korvelrig-b && exec "$@"' sh "$@"
}

# mount_pair NAME TYPE SOURCE_A SOURCE_B OPTIONS_A OPTIONS_B [on_second_computer]
mount_pair() {
  local name=$1 type=$2
  mkdir -p "$rig/mnt/$name-a" "$rig/mnt/$name-b"
  mount -t "$type" "$3" "$rig/mnt/$name-a" -o "$5" &&
    ${7:-} mount -t "$type" "$4" "$rig/mnt/$name-b" -o "$6"
}

status=0
run() {  # run NAME COMMAND...: one test, its output kept; a skip counts as a failure
  local name=$1 log="$out/$1.log" start=$SECONDS
  shift
  if timeout -s KILL "${KORVEL_RIG_TEST_SECONDS:-600}" "$@" >"$log" 2>&1 &&
    ! grep -q '^\[  SKIPPED \]' "$log"; then
    echo "passed $name ($((SECONDS - start)) s)" >>"$out/summary"
  else
    echo "FAILED $name ($((SECONDS - start)) s)" >>"$out/summary"
    dmesg | tail -n 30 >"$out/$name.dmesg"
    status=1
  fi
  grep -h '^\[ figures \]' "$log" | sed "s/^/$name: /" >>"$out/summary" || true
}

# Each test gets a folder of its own on the share, made on the server, so that no client still
# holds what an earlier test left of the file there.
fresh() {  # fresh TEST_NAME: makes the server's folder for the test
  mkdir -p "$rig/share/$1" && chmod 0777 "$rig/share/$1"
}

two_computers() {  # two_computers MOUNT_NAME [loss]: the test on the pair MOUNT_NAME-a/-b
  local name=$1 test=$1-two-computers
  fresh "$test"
  # 2 x 2 x 100 sends unless asked for more: on SMB each send takes the side lock's round trips.
  run "$test" env KORVEL_COMPUTER_A="$rig/mnt/$name-a/$test" \
    KORVEL_TWO_COMPUTERS_LINES="${KORVEL_TWO_COMPUTERS_LINES:-100}" \
    KORVEL_COMPUTER_B="$rig/mnt/$name-b/$test" KORVEL_SERVER_FOLDER="$rig/share/$test" \
    ${2:+KORVEL_LOSS_EXPECTED=1} "$build/tests/core/core_tests" --gtest_filter='TwoComputers.*'
}

chat_test() {  # chat_test MOUNT_NAME: two windows chat (clear, sessions, sends) on one mount
  local test=$1-chat
  fresh "$test"
  run "$test" env KORVEL_NETSHARE_FOLDER="$rig/mnt/$1-a/$test" \
    KORVEL_NETSHARE_SERVER_FOLDER="$rig/share/$test" \
    "$build/tests/reliability/netshare_tests" --gtest_filter='NetShare.*'
}

# The many-writers tests send KORVEL_RIG_STRESS_LINES lines a sender (50): every send on SMB pays
# the side lock's round trips on the guest's one processor.
share_tests() {  # share_tests MOUNT_NAME: the longer share tests on one mount of the pair
  fresh "$1-writers" && fresh "$1-kills" && fresh "$1-cli"
  local lines=${KORVEL_RIG_STRESS_LINES:-50}
  run "$1-writers" env KORVEL_STRESS_FOLDER="$rig/mnt/$1-a/$1-writers" \
    KORVEL_STRESS_LINES="$lines" \
    "$build/tests/core/core_tests" --gtest_filter='ManyWriters.*:ShareScale.*'
  run "$1-cli" env KORVEL_STRESS_FOLDER="$rig/mnt/$1-a/$1-cli" KORVEL_STRESS_LINES="$lines" \
    "$build/tests/cli/cli_tests" --gtest_filter='CliSend.ManySenders*'
  run "$1-kills" env KORVEL_STRESS_FOLDER="$rig/mnt/$1-a/$1-kills" \
    "$build/tests/reliability/reliability_tests" --gtest_filter='CrashSafety.*:ClearKillTest.AClear*'
}

echo "guest up: $(uname -r)"
ip addr add 127.0.0.2/8 dev lo 2>/dev/null || true
fail_setup() { echo "FAILED: $1" | tee -a "$out/summary"; finish 1; }
start_samba || fail_setup "Samba did not start"
second_computer_up || fail_setup "no network for the second computer"
start_nfs || fail_setup "the NFS server did not start"
smb=//127.0.0.1/share
# The share "leases" is the same folder with the server's leases (oplocks) on the history file, as
# a server set up without the README's advice has them.
for pair in "smb311 share vers=3.1.1" "smb21 share vers=2.1" \
            "smb311nocache share vers=3.1.1,cache=none" "smb311nobrl share vers=3.1.1,nobrl" \
            "smb311leases leases vers=3.1.1"; do
  set -- $pair
  mount_pair "$1" cifs "//127.0.0.1/$2" "//127.0.0.1/$2" "guest,$3" "guest,$3,nosharesock" ||
    fail_setup "cannot mount $1"
done
mount_pair nfs3 nfs 127.0.0.1:$rig/share 127.0.0.2:$rig/share vers=3 vers=3 ||
  fail_setup "cannot mount nfs3"
mount_pair nfs42 nfs 127.0.0.1:/ 10.203.0.1:/ vers=4.2 vers=4.2 on_second_computer ||
  fail_setup "cannot mount nfs42"
mount_pair nfs3nolock nfs 127.0.0.1:$rig/share 127.0.0.2:$rig/share vers=3,nolock vers=3,nolock ||
  fail_setup "cannot mount nfs3nolock"
mount | grep -E 'cifs|nfs' >"$out/mounts"

mounts=$KORVEL_RIG_MOUNTS
for name in ${mounts//,/ }; do
  two_computers "$name"
  chat_test "$name"
done
shared=$KORVEL_RIG_SHARE_TESTS
for name in ${shared//,/ }; do share_tests "$name"; done
# The SMB server stopped and started again under a send, and a read-only mount. (An NFS mount is
# "hard" by default: a send waits until the server is back, and is then done; nothing to report.)
if [ "${KORVEL_RIG_OUTAGE:-1}" = 1 ]; then
  mkdir -p "$rig/mnt/readonly"
  mount -t cifs "$smb" "$rig/mnt/readonly" -o guest,vers=3.1.1,ro,nosharesock ||
    fail_setup "cannot mount the share read-only"
  run smb311-outage env KORVEL_NETSHARE_FOLDER="$rig/mnt/smb311-a" \
    KORVEL_SERVER_STOP="pkill -x smbd; sleep 1" \
    KORVEL_SERVER_START="smbd -D -s $rig/smb.conf" KORVEL_READONLY_FOLDER="$rig/mnt/readonly" \
    "$build/tests/reliability/netshare_tests" --gtest_filter='KernelShare.*'
fi

# The server gone for 3 s while two computers chat: Samba ended (SIGTERM) or killed (SIGKILL) and
# started again, or the guest's network taken down and up; KORVEL_RIG_OUTAGE_RUNS outages each.
if [ "${KORVEL_RIG_OUTAGE:-1}" = 1 ]; then
  for outage in term kill network; do
    case $outage in
      term|kill)
        stop="pkill -${outage^^} -x smbd; while pgrep -x smbd >/dev/null; do sleep 0.1; done"
        start="smbd -D -s $rig/smb.conf" ;;
      network) stop="ip link set lo down"; start="ip link set lo up" ;;
    esac
    fresh "outage-$outage"
    run "smb311-outage-$outage" env KORVEL_OUTAGE_A="$rig/mnt/smb311-a/outage-$outage" \
      KORVEL_OUTAGE_B="$rig/mnt/smb311-b/outage-$outage" KORVEL_SERVER_STOP="$stop" \
      KORVEL_SERVER_START="$start" KORVEL_OUTAGE_RUNS="${KORVEL_RIG_OUTAGE_RUNS:-3}" \
      "$build/tests/reliability/netshare_tests" --gtest_filter='ServerOutage.*'
  done
fi

# An office: a mount of its own for each computer (SMB 3.1.1, a connection each), a refresher on
# every one at 250 ms, one or four of them sending (KORVEL_RIG_SCALE: SHARE:COMPUTERS:SENDERS,
# separated by commas; "share" as the README advises, "leases" at the server's defaults).
scale_test() {  # scale_test SHARE COMPUTERS SENDERS
  local test=scale-$1-$2x$3 folders=() c
  fresh "$test"
  for c in $(seq "$2"); do
    if [ ! -d "$rig/mnt/office-$1-$c" ]; then
      mkdir -p "$rig/mnt/office-$1-$c"
      mount -t cifs "//127.0.0.1/$1" "$rig/mnt/office-$1-$c" -o guest,vers=3.1.1,nosharesock ||
        fail_setup "cannot mount computer $c of $1"
    fi
    folders+=("$rig/mnt/office-$1-$c/$test")
  done
  # KORVEL_RIG_WATCH=1: what the server holds (opens, leases, byte-range locks), sampled every half
  # second, and its log with the locking class raised, kept beside the test's output.
  local watcher=
  if [ "${KORVEL_RIG_WATCH:-0}" = 1 ]; then
    smbcontrol -s "$rig/smb.conf" smbd debug "1 locking:10 smb2:5" >/dev/null 2>&1
    : >"$rig/samba/log/smbd.log"
    (while :; do date +%T.%N; smbstatus -s "$rig/smb.conf" -L -B; sleep 0.5; done) \
      >"$out/$test.smbstatus" 2>&1 &
    watcher=$!
  fi
  # Several senders on the share with leases still meet a box now and then (the README's "An
  # office on one share"): there the boxes are counted and printed, not failed on.
  local boxes=fail
  if [ "$1" = leases ] && [ "$3" -gt 1 ]; then boxes=count; fi
  # The guest's loopback carries the computers' traffic and, meanwhile, nothing else.
  run "$test" env KORVEL_SCALE_COMPUTERS="$(IFS=,; echo "${folders[*]}")" KORVEL_SCALE_SENDERS="$3" \
    KORVEL_SCALE_DEVICE=lo KORVEL_SCALE_BOXES="$boxes" \
    KORVEL_SCALE_LINES="${KORVEL_RIG_SCALE_LINES:-20}" KORVEL_SERVER_FOLDER="$rig/share/$test" \
    "$build/tests/core/core_tests" --gtest_filter='ScaleOnComputers.*'
  if [ -n "$watcher" ]; then
    kill "$watcher"; wait "$watcher" 2>/dev/null
    cp "$rig/samba/log/smbd.log" "$out/$test.smbd.log"
    smbcontrol -s "$rig/smb.conf" smbd debug 0 >/dev/null 2>&1
  fi
}
scales=${KORVEL_RIG_SCALE-}
for scale in ${scales//,/ }; do
  IFS=: read -r share computers senders <<<"$scale"
  scale_test "$share" "$computers" "$senders"
done

# What a tick costs on the kernel's SMB client (scripts/share-bench.sh passes the probe), the
# share's traffic counted on the guest's loopback, which carries nothing else meanwhile.
if [ -n "${KORVEL_RIG_PROBE:-}" ]; then
  run smb311-tick-cost "$KORVEL_RIG_PROBE" "$rig/mnt/smb311-a/" "$rig/share/" net:lo
  cat "$out/smb311-tick-cost.log" >>"$out/summary"
fi

losses=${KORVEL_RIG_LOSS_MOUNTS-smb311nobrl,nfs3nolock,smb311leases}
for name in ${losses//,/ }; do
  two_computers "$name" loss
done

# A mixed pair of clients, and the NFS lock service failing under a chat.
source "$here/mixed.sh"
source "$here/lockservice.sh"
# A server that answers slowly, and one that refuses every lock.
source "$here/slowserver.sh"

finish "$status"
