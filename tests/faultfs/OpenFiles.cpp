// The operations on open files: open, read, write, fsync, close, and the locks.
//
// Each open through the mount gets its own open of the real file, so the real file's
// open-file-description locks stand for the locks taken through the mount: two opens exclude each
// other whether they belong to one process or to two, as on a local disk, and a lock goes with
// the last close of its open. Because the file system answers the lock calls itself (the kernel
// keeps the locks on its own only for a file system that has no lock operation, and decides that
// once, when mounting), a lock can be refused per file and at run time.
#include "Backing.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace faultfs {
namespace {

int OpenAs(const char* path, fuse_file_info* fi, int flags, mode_t mode)
{
    const std::string name = NameOf(path);
    if (const int error = Enter(name, FaultOp::Open)) return error;
    const std::string at = AtOf(path);
    // Only a file made here gets a new owner: one that appeared meanwhile is opened as it is.
    bool made = false;
    int fd = -1;
    if (flags & O_CREAT) {
        fd = openat(backing.root, at.c_str(), flags | O_EXCL | O_CLOEXEC, mode);
        made = fd >= 0;
        if (fd < 0 && errno == EEXIST && !(flags & O_EXCL))
            fd = openat(backing.root, at.c_str(), (flags & ~O_CREAT) | O_CLOEXEC);
    } else {
        fd = openat(backing.root, at.c_str(), flags | O_CLOEXEC);
    }
    if (fd < 0) return -errno;
    if (made) GiveToMaker(at);
    auto* file = new OpenFile;
    file->fd = fd;
    file->name = name;
    fi->fh = reinterpret_cast<std::uint64_t>(file);
    return 0;
}

int Open(const char* path, fuse_file_info* fi) { return OpenAs(path, fi, fi->flags, 0); }

int Create(const char* path, mode_t mode, fuse_file_info* fi)
{
    return OpenAs(path, fi, fi->flags | O_CREAT, mode);
}

int Read(const char*, char* into, std::size_t size, off_t offset, fuse_file_info* fi)
{
    const OpenFile& file = FileOf(fi);
    if (const int error = Enter(file.name, FaultOp::Read)) return error;
    size = backing.faults->Allow(file.name, FaultOp::Read, size);
    const ssize_t got = pread(file.fd, into, size, offset);
    return got < 0 ? -errno : static_cast<int>(got);
}

// On a file opened for appending the real file's own O_APPEND puts the bytes at its real end,
// whatever the offset says: the kernel's idea of the size may be out of date.
int Write(const char*, const char* bytes, std::size_t size, off_t offset, fuse_file_info* fi)
{
    OpenFile& file = FileOf(fi);
    if (const int error = Enter(file.name, FaultOp::Write)) return error;
    size = backing.faults->Allow(file.name, FaultOp::Write, size);
    const ssize_t put = pwrite(file.fd, bytes, size, offset);
    if (put < 0) return -errno;
    std::lock_guard lock(file.mutex);
    file.wrote = true;
    return static_cast<int>(put);
}

bool Wrote(OpenFile& file)
{
    std::lock_guard lock(file.mutex);
    return file.wrote;
}

// A network client reports a refused write late, at fsync or close, and only to an open that
// wrote: a reader's close and fsync are not struck.
int Fsync(const char*, int dataOnly, fuse_file_info* fi)
{
    OpenFile& file = FileOf(fi);
    if (const int error =
            Enter(file.name, Wrote(file) ? std::optional(FaultOp::Fsync) : std::nullopt))
        return error;
    return Answer(dataOnly ? fdatasync(file.fd) : fsync(file.fd));
}

int Flush(const char*, fuse_file_info* fi)
{
    OpenFile& file = FileOf(fi);
    return Enter(file.name, Wrote(file) ? std::optional(FaultOp::Close) : std::nullopt);
}

int Release(const char*, fuse_file_info* fi)
{
    OpenFile* file = &FileOf(fi);
    Enter(file->name);  // stalled like the rest; what it answers reaches nobody
    close(file->fd);
    delete file;
    return 0;
}

int Lock(const char*, fuse_file_info* fi, int command, struct flock* lock)
{
    OpenFile& file = FileOf(fi);
    const std::uint64_t owner = fi->lock_owner;
    if (command != F_GETLK && lock->l_type == F_UNLCK) {
        // The library unlocks on every close on behalf of the closing process; an open file
        // description's lock is not the process's and stays until the last close.
        std::lock_guard guard(file.mutex);
        if (!file.lockOwners.count(owner)) return 0;
    }
    if (const int error = Enter(file.name, FaultOp::Lock)) return error;
    struct flock real = *lock;
    real.l_pid = 0;  // open-file-description locks take no process id
    const int realCommand = command == F_GETLK    ? F_OFD_GETLK
                            : command == F_SETLKW ? F_OFD_SETLKW
                                                  : F_OFD_SETLK;
    if (fcntl(file.fd, realCommand, &real) != 0) return -errno;
    if (command == F_GETLK) {
        *lock = real;
        if (lock->l_type != F_UNLCK) lock->l_pid = 0;
        return 0;
    }
    if (lock->l_type != F_UNLCK) {
        std::lock_guard guard(file.mutex);
        file.lockOwners.insert(owner);
    }
    return 0;
}

}  // namespace

void AddFileOperations(fuse_operations& ops)
{
    ops.open = Open;
    ops.create = Create;
    ops.read = Read;
    ops.write = Write;
    ops.fsync = Fsync;
    ops.flush = Flush;
    ops.release = Release;
    ops.lock = Lock;
}

}  // namespace faultfs
