# Sourced by guest.sh. A mixed office: two computers on two different clients of one share, one on
# the kernel's NFS v3 client, which passes byte-range locks on to the server, and one on sshfs, a
# FUSE client that keeps them on its own computer, so that only the side lock, which the server
# decides, keeps their writers apart. The TwoComputers test runs on the pair as on the rig's other
# pairs; KORVEL_RIG_MIXED=none leaves it out.

# The sshfs computer: sshd on the guest's loopback, its keys under $rig/ssh, the shared folder
# mounted at $rig/mnt/mixednfs-b. Without sshfs's own cache of names, as the README advises.
sshfs_up() {
  local ssh=$rig/ssh
  mkdir -p "$ssh" /run/sshd
  chmod 700 "$ssh"
  modprobe -d "$rig/modules" fuse || return 1
  ssh-keygen -q -t ed25519 -N '' -f "$ssh/host" && ssh-keygen -q -t ed25519 -N '' -f "$ssh/client" ||
    return 1
  cp "$ssh/client.pub" "$ssh/authorized_keys"
  printf '%s\n' "Port 2222" "ListenAddress 127.0.0.1" "HostKey $ssh/host" "PidFile $ssh/sshd.pid" \
    "AuthorizedKeysFile $ssh/authorized_keys" "PermitRootLogin prohibit-password" \
    "PasswordAuthentication no" "KbdInteractiveAuthentication no" "UsePAM no" "StrictModes no" \
    "Subsystem sftp internal-sftp" >"$ssh/sshd_config"
  /usr/sbin/sshd -f "$ssh/sshd_config" -E "$out/sshd.log" || return 1
  wait_for 50 bash -c 'exec 3<>/dev/tcp/127.0.0.1/2222' 2>/dev/null || return 1
  sshfs "root@127.0.0.1:$rig/share" "$rig/mnt/mixednfs-b" -p 2222 \
    -o "dir_cache=no,IdentityFile=$ssh/client,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes,LogLevel=ERROR"
}

if [ "${KORVEL_RIG_MIXED:-1}" != none ]; then
  mkdir -p "$rig/mnt/mixednfs-a" "$rig/mnt/mixednfs-b"
  sshfs_up && mount -t nfs "127.0.0.1:$rig/share" "$rig/mnt/mixednfs-a" -o vers=3 ||
    fail_setup "cannot mount the mixed pair (the kernel's NFS v3 client and sshfs)"
  two_computers mixednfs
fi
