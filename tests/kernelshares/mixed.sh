# Sourced by guest.sh. Mixed offices: two computers on two different clients of one share, one on
# a kernel client and one on a FUSE client, which keeps byte-range locks on its own computer, so
# that only the side lock, which the server decides, keeps their writers apart. The TwoComputers
# test runs on each pair as on the rig's other pairs. KORVEL_RIG_MIXED names the pairs, separated
# by commas: "smb" (the kernel's SMB client and smbnetfs), "nfs" (the kernel's NFS v3 client and
# sshfs); none leaves them out.

# The smbnetfs computer: its configuration, caches and mount under $rig/smbnetfs, the share bound
# at $rig/mnt/mixedsmb-b.
smbnetfs_up() {
  local home=$rig/smbnetfs via=$rig/mnt/smbnetfs/127.0.0.1/share
  mkdir -p "$home/.smb" "$home/cache" "$home/lock" "$rig/mnt/smbnetfs"
  modprobe -d "$rig/modules" fuse || return 1
  # SMB1, as on the host's smbnetfs mounts: over SMB 2 and 3 libsmbclient refuses an open for
  # appending.
  printf '[global]\n   client min protocol = NT1\n   client max protocol = NT1\n%s\n%s\n' \
    "   cache directory = $home/cache" "   lock directory = $home/lock" >"$home/.smb/smb.conf"
  printf '%s\n' 'smb_query_browsers	"false"' 'use_libsecret		"false"' \
    'stat_workaround_depth	0' 'neg_cache_timeout	200' 'auth			"guest" ""' \
    >"$home/.smb/smbnetfs.conf"
  chmod 600 "$home/.smb/smbnetfs.conf"
  setsid env HOME="$home" smbnetfs "$rig/mnt/smbnetfs" -f \
    -o "config=$home/.smb/smbnetfs.conf,log_file=$out/smbnetfs.log" \
    </dev/null >>"$out/smbnetfs.stdout" 2>&1 &
  echo $! >"$home/pid"
  wait_for 150 ls "$via" >/dev/null 2>&1 || return 1
  mount --bind "$via" "$rig/mnt/mixedsmb-b"
}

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

mixed_pair() {  # mixed_pair smb|nfs
  local name=mixed$1
  mkdir -p "$rig/mnt/$name-a" "$rig/mnt/$name-b"
  case $1 in
    smb) smbnetfs_up &&
      mount -t cifs //127.0.0.1/share "$rig/mnt/$name-a" -o guest,vers=3.1.1,nosharesock ;;
    nfs) sshfs_up && mount -t nfs "127.0.0.1:$rig/share" "$rig/mnt/$name-a" -o vers=3 ;;
    *) return 1 ;;
  esac
}

pairs=${KORVEL_RIG_MIXED:-nfs}
[ "$pairs" = none ] && pairs=
for pair in ${pairs//,/ }; do
  mixed_pair "$pair" || fail_setup "cannot mount the mixed pair $pair"
  two_computers "mixed$pair"
done
