# Sourced by guest.sh. The NFS server's lock service failing under a chat: its status monitor
# (rpc.statd) killed, stopped or ended for KORVEL_RIG_LOCK_SERVICE_SECONDS (40) while the two
# computers of the nfs3 pair chat, and a third computer takes its first lock in that window: a
# mount through an address of the server's own that no lock has been taken through yet, so that
# its client must have the monitor watch that server first. KORVEL_RIG_LOCK_SERVICE names the
# ways, separated by commas (kill,stop,term; none leaves the test out).
lock_service_test() {  # lock_service_test WAY ADDRESS
  local way=$1 address=$2 test=lockservice-$1 back
  local gone="while pgrep -x rpc.statd >/dev/null; do sleep 0.1; done"
  ip addr add "$address/8" dev lo 2>/dev/null
  exportfs -o rw,sync,no_root_squash,insecure,no_subtree_check,fsid=0 "$address:$rig/share"
  mkdir -p "$rig/mnt/$test-c"
  mount -t nfs "$address:$rig/share" "$rig/mnt/$test-c" -o vers=3 ||
    fail_setup "cannot mount the third computer for $test"
  case $way in
    stop) back="pkill -CONT -x rpc.statd" ;;
    *) back="$gone; rpc.statd --no-notify -P $rig/statd" ;;
  esac
  fresh "$test"
  run "nfs3-$test" env KORVEL_LOCK_SERVICE_A="$rig/mnt/nfs3-a/$test" \
    KORVEL_LOCK_SERVICE_B="$rig/mnt/nfs3-b/$test" KORVEL_LOCK_SERVICE_C="$rig/mnt/$test-c/$test" \
    KORVEL_SERVER_FOLDER="$rig/share/$test" KORVEL_LOCK_SERVICE_FAIL="pkill -${way^^} -x rpc.statd" \
    KORVEL_LOCK_SERVICE_BACK="$back" \
    KORVEL_LOCK_SERVICE_SECONDS="${KORVEL_RIG_LOCK_SERVICE_SECONDS:-40}" \
    "$build/tests/core/core_tests" --gtest_filter='LockServiceFails.*'
  # Whatever the test did, the service runs again for what follows.
  pkill -CONT -x rpc.statd
  pgrep -x rpc.statd >/dev/null || rpc.statd --no-notify -P "$rig/statd"
  umount -l "$rig/mnt/$test-c"
}

ways=${KORVEL_RIG_LOCK_SERVICE:-kill,stop,term}
[ "$ways" = none ] && ways=
address=3
for way in ${ways//,/ }; do
  lock_service_test "$way" "127.0.0.$address"
  address=$((address + 1))
done
