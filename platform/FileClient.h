#pragma once
// Which kind of client serves an open file, as far as its locks and writes differ: FUSE clients
// (smbnetfs, sshfs, the desktop's GVfs mounts) keep locks on this computer and may not give up a
// waiting lock call; the kernel's SMB client sends locks to the server, where no signal takes a
// waiting one back, and places appending writes at a size it cached. Everything else (local
// disks, the kernel's NFS client) behaves as the kernel's own files do.
#include <sys/vfs.h>

namespace platform {

enum class FileClient { Kernel, Fuse, Smb };

// The client, and whether the file's lock calls go to a lock service of their own, which may hang
// while the file itself answers (NFS), from one question to the file system: on a share each one
// is a round trip to the server.
struct FileSystemKind {
    FileClient client = FileClient::Kernel;
    bool nfs = false;
};

inline FileSystemKind KindOf(int fd)
{
    constexpr long kFuse = 0x65735546;
    constexpr long kCifs = 0xFF534D42;
    constexpr long kSmb2 = 0xFE534D42;
    constexpr long kNfs = 0x6969;
    struct statfs info = {};
    if (::fstatfs(fd, &info) != 0) return {};
    const long type = static_cast<long>(info.f_type);
    if (type == kFuse) return {FileClient::Fuse, false};
    if (type == kCifs || type == kSmb2) return {FileClient::Smb, false};
    return {FileClient::Kernel, type == kNfs};
}

inline FileClient ClientOf(int fd) { return KindOf(fd).client; }

}  // namespace platform
