// The operations on names, attributes and folders. Each one first passes the fault table (which
// may stall it), then does the same call on the real folder.
#include "Backing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace faultfs {

Backing backing;

// A file, folder or link made through the mount belongs to the one who made it, as on a local
// disk: the file system runs as root and would otherwise own everything. Its group is the
// maker's, or the folder's when the folder is setgid (the real folder already gave it that).
void GiveToMaker(const std::string& at)
{
    if (geteuid() != 0) return;
    const fuse_context* maker = fuse_get_context();
    gid_t group = maker->gid;
    const std::size_t slash = at.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : at.substr(0, slash);
    struct stat info = {};
    if (fstatat(backing.root, folder.c_str(), &info, 0) == 0 && (info.st_mode & S_ISGID))
        group = static_cast<gid_t>(-1);
    fchownat(backing.root, at.c_str(), maker->uid, group, AT_SYMLINK_NOFOLLOW);
}

namespace {

void* Init(fuse_conn_info* connection, fuse_config* config)
{
    // A stalled lookup should not hold up the lookups of other names in its folder; the library
    // orders the operations on one path itself. (libfuse 3.14 does not pass this on to the
    // kernel: see README.md.)
    if (connection->capable & FUSE_CAP_PARALLEL_DIROPS)
        connection->want |= FUSE_CAP_PARALLEL_DIROPS;
    // Nothing is cached in the kernel, so every call reaches the file system (and its faults),
    // reads and writes return what the file system returned (short ones included), and a change
    // made in the real folder behind the mount shows at once, as from another computer.
    config->direct_io = 1;
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->use_ino = 1;
    // A file removed while open goes at once, leaving no hidden file in the real folder; the
    // operations on open files use their own open and need no path.
    config->hard_remove = 1;
    config->nullpath_ok = 1;
    return nullptr;
}

// A file's size as a client that cached it reports it, where a "lag" fault says so.
int Reporting(const std::string& name, int result, struct stat* info)
{
    if (result == 0 && S_ISREG(info->st_mode))
        info->st_size = backing.faults->Reported(name, info->st_size);
    return result;
}

int GetAttr(const char* path, struct stat* info, fuse_file_info* fi)
{
    if (fi) {
        const OpenFile& file = FileOf(fi);
        if (const int error = Enter(file.name)) return error;
        return Reporting(file.name, Answer(fstat(file.fd, info)), info);
    }
    const std::string name = NameOf(path);
    if (const int error = Enter(name)) return error;
    const int result = Answer(fstatat(backing.root, AtOf(path).c_str(), info, AT_SYMLINK_NOFOLLOW));
    return Reporting(name, result, info);
}

int ReadLink(const char* path, char* into, std::size_t size)
{
    if (const int error = Enter(NameOf(path))) return error;
    const ssize_t length = readlinkat(backing.root, AtOf(path).c_str(), into, size - 1);
    if (length < 0) return -errno;
    into[length] = '\0';
    return 0;
}

int MakeNode(const char* path, mode_t mode, dev_t device)
{
    if (const int error = Enter(NameOf(path))) return error;
    const std::string at = AtOf(path);
    const int result = S_ISFIFO(mode) ? mkfifoat(backing.root, at.c_str(), mode)
                                      : mknodat(backing.root, at.c_str(), mode, device);
    if (result == 0) GiveToMaker(at);
    return Answer(result);
}

int MakeFolder(const char* path, mode_t mode)
{
    if (const int error = Enter(NameOf(path))) return error;
    const std::string at = AtOf(path);
    const int result = mkdirat(backing.root, at.c_str(), mode);
    if (result == 0) GiveToMaker(at);
    return Answer(result);
}

int Unlink(const char* path)
{
    if (const int error = Enter(NameOf(path))) return error;
    return Answer(unlinkat(backing.root, AtOf(path).c_str(), 0));
}

int RemoveFolder(const char* path)
{
    if (const int error = Enter(NameOf(path))) return error;
    return Answer(unlinkat(backing.root, AtOf(path).c_str(), AT_REMOVEDIR));
}

int SymbolicLink(const char* target, const char* path)
{
    if (const int error = Enter(NameOf(path))) return error;
    const std::string at = AtOf(path);
    const int result = symlinkat(target, backing.root, at.c_str());
    if (result == 0) GiveToMaker(at);
    return Answer(result);
}

int Rename(const char* from, const char* to, unsigned int flags)
{
    if (const int error = Enter(NameOf(from))) return error;
    if (const int error = Enter(NameOf(to))) return error;
    return Answer(
        renameat2(backing.root, AtOf(from).c_str(), backing.root, AtOf(to).c_str(), flags));
}

int Link(const char* from, const char* to)
{
    if (const int error = Enter(NameOf(from))) return error;
    if (const int error = Enter(NameOf(to))) return error;
    return Answer(linkat(backing.root, AtOf(from).c_str(), backing.root, AtOf(to).c_str(), 0));
}

int ChangeMode(const char* path, mode_t mode, fuse_file_info* fi)
{
    if (fi) {
        if (const int error = Enter(FileOf(fi).name)) return error;
        return Answer(fchmod(FileOf(fi).fd, mode));
    }
    if (const int error = Enter(NameOf(path))) return error;
    return Answer(fchmodat(backing.root, AtOf(path).c_str(), mode, 0));
}

int ChangeOwner(const char* path, uid_t user, gid_t group, fuse_file_info* fi)
{
    if (fi) {
        if (const int error = Enter(FileOf(fi).name)) return error;
        return Answer(fchown(FileOf(fi).fd, user, group));
    }
    if (const int error = Enter(NameOf(path))) return error;
    return Answer(fchownat(backing.root, AtOf(path).c_str(), user, group, AT_SYMLINK_NOFOLLOW));
}

int Truncate(const char* path, off_t size, fuse_file_info* fi)
{
    if (fi) {
        if (const int error = Enter(FileOf(fi).name)) return error;
        return Answer(ftruncate(FileOf(fi).fd, size));
    }
    if (const int error = Enter(NameOf(path))) return error;
    const int fd = openat(backing.root, AtOf(path).c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -errno;
    const int result = Answer(ftruncate(fd, size));
    close(fd);
    return result;
}

int SetTimes(const char* path, const struct timespec times[2], fuse_file_info* fi)
{
    if (fi) {
        if (const int error = Enter(FileOf(fi).name)) return error;
        return Answer(futimens(FileOf(fi).fd, times));
    }
    if (const int error = Enter(NameOf(path))) return error;
    return Answer(utimensat(backing.root, AtOf(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int FileSystemStatus(const char* path, struct statvfs* status)
{
    if (const int error = Enter(NameOf(path))) return error;
    return Answer(fstatvfs(backing.root, status));
}

int OpenDir(const char* path, fuse_file_info* fi)
{
    const std::string name = NameOf(path);
    if (const int error = Enter(name)) return error;
    const int fd = openat(backing.root, AtOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -errno;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        const int error = errno;
        close(fd);
        return -error;
    }
    fi->fh = reinterpret_cast<std::uint64_t>(new OpenFolder{dir, name});
    return 0;
}

// The whole listing in one go: the library keeps it and hands it out as the kernel asks.
int ReadDir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi,
            fuse_readdir_flags)
{
    OpenFolder& folder = FolderOf(fi);
    if (const int error = Enter(folder.name)) return error;
    rewinddir(folder.dir);
    errno = 0;
    while (const dirent* entry = readdir(folder.dir)) {
        struct stat info = {};
        info.st_ino = entry->d_ino;
        info.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &info, 0, fuse_fill_dir_flags()) != 0) break;
    }
    return -errno;
}

int ReleaseDir(const char*, fuse_file_info* fi)
{
    OpenFolder* folder = &FolderOf(fi);
    closedir(folder->dir);
    delete folder;
    return 0;
}

}  // namespace

fuse_operations PassthroughOperations(int backingRoot, Faults& faults)
{
    backing.root = backingRoot;
    backing.faults = &faults;
    fuse_operations ops = {};
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.readlink = ReadLink;
    ops.mknod = MakeNode;
    ops.mkdir = MakeFolder;
    ops.unlink = Unlink;
    ops.rmdir = RemoveFolder;
    ops.symlink = SymbolicLink;
    ops.rename = Rename;
    ops.link = Link;
    ops.chmod = ChangeMode;
    ops.chown = ChangeOwner;
    ops.truncate = Truncate;
    ops.utimens = SetTimes;
    ops.statfs = FileSystemStatus;
    ops.opendir = OpenDir;
    ops.readdir = ReadDir;
    ops.releasedir = ReleaseDir;
    AddFileOperations(ops);
    return ops;
}

}  // namespace faultfs
