# Sourced by guest.sh. Two servers that misbehave under a chat (tests/kernelshares/SlowServerTest):
# - "delay": one that answers every request 50 ms late each way. This kernel has no netem, so the
#   delay is the test's own relay on the guest's loopback (delay_relay, built with the project),
#   which holds every chunk 50 ms before it passes it on; two computers mount the share through it
#   (kernel SMB 3.1.1, nosharesock) and chat, KORVEL_RIG_SLOW_LINES lines a sender (10), and the
#   same chat runs on the smb311 pair, undelayed;
# - "locks": one that refuses every lock for KORVEL_RIG_LOCKS_REFUSED_SECONDS (60): a process on
#   the server holds an exclusive lock over the whole history file while the smb311 pair chats.
# KORVEL_RIG_SLOW_SERVER names them, separated by commas (delay,locks; none leaves both out).
slow_ways=${KORVEL_RIG_SLOW_SERVER:-delay,locks}
[ "$slow_ways" = none ] && slow_ways=
for way in ${slow_ways//,/ }; do
  case $way in
    delay)
      "$build/tests/kernelshares/delay_relay" 4450 445 50 >"$out/delay_relay.log" 2>&1 &
      relay=$!
      wait_for 50 bash -c 'exec 3<>/dev/tcp/127.0.0.1/4450' 2>/dev/null ||
        fail_setup "the delaying relay did not start"
      for c in a b; do
        mkdir -p "$rig/mnt/slow-$c"
        mount -t cifs //127.0.0.1/share "$rig/mnt/slow-$c" \
          -o guest,vers=3.1.1,port=4450,nosharesock || fail_setup "cannot mount slow-$c"
      done
      fresh slow-chat && fresh quick-chat
      run smb311-slow-server env KORVEL_SLOW_A="$rig/mnt/slow-a/slow-chat" \
        KORVEL_SLOW_B="$rig/mnt/slow-b/slow-chat" KORVEL_SLOW_SERVER="$rig/share/slow-chat" \
        KORVEL_QUICK_A="$rig/mnt/smb311-a/quick-chat" KORVEL_QUICK_B="$rig/mnt/smb311-b/quick-chat" \
        KORVEL_QUICK_SERVER="$rig/share/quick-chat" \
        KORVEL_SLOW_LINES="${KORVEL_RIG_SLOW_LINES:-10}" \
        "$build/tests/kernelshares/slowserver_tests" --gtest_filter='SlowServer.*'
      umount -l "$rig/mnt/slow-a" "$rig/mnt/slow-b"
      kill "$relay" ;;
    locks)
      fresh locks-refused
      run smb311-locks-refused env KORVEL_LOCKS_REFUSED_A="$rig/mnt/smb311-a/locks-refused" \
        KORVEL_LOCKS_REFUSED_B="$rig/mnt/smb311-b/locks-refused" \
        KORVEL_SERVER_FOLDER="$rig/share/locks-refused" \
        KORVEL_LOCKS_REFUSED_SECONDS="${KORVEL_RIG_LOCKS_REFUSED_SECONDS:-60}" \
        "$build/tests/kernelshares/slowserver_tests" --gtest_filter='LocksRefused.*' ;;
    *) fail_setup "KORVEL_RIG_SLOW_SERVER: no way '$way'" ;;
  esac
done
