#pragma once
// Which kind of client serves an open file, as far as its locks and writes differ: FUSE clients
// (smbnetfs, sshfs, the desktop's GVfs mounts) keep locks on this computer and may not give up a
// waiting lock call; the kernel's SMB client sends locks to the server, where no signal takes a
// waiting one back, and places appending writes at a size it cached. Everything else (local
// disks, the kernel's NFS client) behaves as the kernel's own files do.
#include <sys/vfs.h>

namespace platform {

enum class FileClient { Kernel, Fuse, Smb };

inline FileClient ClientOf(int fd)
{
    constexpr long kFuse = 0x65735546;
    constexpr long kCifs = 0xFF534D42;
    constexpr long kSmb2 = 0xFE534D42;
    struct statfs info = {};
    if (::fstatfs(fd, &info) != 0) return FileClient::Kernel;
    const long type = static_cast<long>(info.f_type);
    if (type == kFuse) return FileClient::Fuse;
    if (type == kCifs || type == kSmb2) return FileClient::Smb;
    return FileClient::Kernel;
}

} // namespace platform
