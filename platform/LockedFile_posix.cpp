#include "platform/LockedFile.h"

#include "platform/Failure.h"
#include "platform/FileClient.h"
#include "platform/LockWait.h"
#include "platform/NewFileRights.h"
#include "platform/OpenWait.h"
#include "platform/RetryInterrupted.h"
#include "platform/SideFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// A folder opens for reading too, and a named pipe or a device in the file's place would block
// the open (hence O_NONBLOCK) or feed the reader without end: refused after the open.
int TryOpen(const std::string& path, int flags)
{
    return RetryInterrupted(
        [&] { return ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666); });
}

void CloseQuietly(int fd)
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

// Every write goes through the descriptor that holds the exclusive lock: the kernel's SMB client,
// like Windows, refuses a write through another open of the same file, even one of this process.
// That descriptor appends, so that a line lands at the end the file has on the server when it is
// written: a client that serves the file from elsewhere (FUSE) learns that an open appends only
// from the open itself, and a client whose idea of the file's size is stale would otherwise write
// at that size, leaving a gap of NUL bytes or writing over a line.
constexpr int kWriteAccess = O_RDWR | O_APPEND;

// Opens `path` as OpenForRead and OpenForWrite say, waiting while the file is held elsewhere.
int OpenWithin(const std::string& path, bool forWrite, LastLink link, OpenWait& wait)
{
    const int noLink = link == LastLink::Refuse ? O_NOFOLLOW : 0;
    bool createdElsewhere = false;
    for (;;) {
        int fd = TryOpen(path, (forWrite ? kWriteAccess : O_RDONLY) | noLink);
        if (fd >= 0) return fd;
        int error = errno;
        if (forWrite && error == ENOENT) {
            // Only a name that exists nowhere yet is created; O_EXCL also refuses a dangling link.
            fd = TryOpen(path, kWriteAccess | O_CREAT | O_EXCL | O_NOFOLLOW);
            if (fd >= 0) {
                ShareWithFolderWriters(fd, path);
                return fd;
            }
            error = errno;
            // Another instance created it a moment ago: open that one.
            if (error == EEXIST) createdElsewhere = true;
        }
        const bool heldElsewhere = error == EBUSY || error == ETXTBSY;
        // A file just created by another user opens to us once its creator has given it the
        // folder's rights, a moment later.
        const bool notSharedYet = error == EACCES && createdElsewhere;
        if (!(heldElsewhere || notSharedYet || error == EEXIST) || !wait.Pause())
            throw OsError(error);
    }
}

// Takes the lock over the whole file, waiting while someone else holds it. Returns false when the
// file system keeps no locks. Closes `fd` and throws when the lock cannot be had.
bool LockOrThrow(int fd, short type, const OpenWait& wait)
{
    const int error = LockBefore(fd, type, wait.Deadline());
    if (error == 0) return true;
    if (error == ENOLCK) return false;
    CloseQuietly(fd);
    throw OsError(error);
}

// The file systems whose lock service refused a writer's lock for a whole wait, as far as this
// process has seen.
class RefusingLocks {
public:
    bool Has(dev_t device)
    {
        std::lock_guard guard(mutex_);
        return devices_.contains(device);
    }
    void Note(dev_t device, bool refusing)
    {
        std::lock_guard guard(mutex_);
        if (refusing)
            devices_.insert(device);
        else
            devices_.erase(device);
    }

private:
    std::mutex mutex_;
    std::set<dev_t> devices_;
};

RefusingLocks& TheRefusingLocks()
{
    static RefusingLocks refusing;
    return refusing;
}

// A writer's lock, as LockOrThrow, within its wait even when a lock service of its own hangs
// (`hangs`: an NFS file, FileClient.h; the file is then busy, LockWait.h). A lock service that
// fails for a moment (NFS's status monitor gone) refuses the lock with ENOLCK: that is waited out
// like a lock held elsewhere, within the same wait, and only a refusal that lasts the whole wait
// lets the write go on without the lock (the side lock, SideLock.h, still keeps writers apart).
// Once a file system has refused so, its writers ask once, without waiting, until it grants a
// lock again: a share without locks at all must not cost every send the whole wait.
bool LockForWriteOrThrow(int fd, dev_t device, bool hangs, OpenWait& wait)
{
    const bool refusedBefore = TheRefusingLocks().Has(device);
    for (;;) {
        const int error = hangs ? LockBeforeEvenIfHung(fd, F_WRLCK, wait.Deadline())
                                : LockBefore(fd, F_WRLCK, wait.Deadline());
        if (error == 0) {
            if (refusedBefore) TheRefusingLocks().Note(device, false);
            return true;
        }
        if (error != ENOLCK) {
            CloseQuietly(fd);
            throw OsError(error);
        }
        if (refusedBefore || !wait.Pause()) {
            TheRefusingLocks().Note(device, true);
            return false;
        }
    }
}

// Refuses all but regular files, where a file that cannot be opened is reported; then the
// descriptor blocks again, as files do. Returns what the file is and its size as they are now.
//
// Where links in the file's own name are refused, so is a file with a second name (a hard link):
// whoever may write the shared folder could otherwise link another user's file there as the
// history and have that user's clear or send write into it.
struct stat RefuseAllButFiles(int fd, LastLink link)
{
    struct stat info = {};
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (!S_ISREG(info.st_mode))
        error = EINVAL;
    else if (link == LastLink::Refuse && info.st_nlink > 1)
        error = EMLINK;
    // Of the flags F_SETFL sets, only O_NONBLOCK is ours to clear; O_APPEND stays as opened.
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & O_APPEND) != 0)
        error = errno;
    if (error != 0) {
        CloseQuietly(fd);
        throw OsError(error);
    }
    return info;
}

// Writes all of `data` through `fd`, counting in `written` what went, should it fail midway.
void WriteAll(int fd, std::string_view data, std::size_t& written)
{
    while (written < data.size()) {
        const ssize_t put = RetryInterrupted(
            [&] { return ::write(fd, data.data() + written, data.size() - written); });
        if (put < 0) throw OsError(errno);
        if (put == 0) throw OsError(ENOSPC);
        written += static_cast<std::size_t>(put);
    }
}

// What the file's client does with locks and appending writes, as far as this program cares.
struct ClientKind {
    // FUSE clients (smbnetfs, sshfs, the desktop's GVfs mounts) keep the locks taken through them
    // on this computer; the kernel's SMB and NFS clients pass them on to the server.
    bool keepsLocksHere = false;
    // The kernel's SMB client puts an appending write at the size it cached (for up to a second),
    // not at the server's end: after another computer's line, that writes over it. Under the
    // exclusive lock, which the server enforces there, the end just read is the server's end.
    bool appendsAtCachedSize = false;
};

ClientKind KindOfClient(FileClient client)
{
    return {client == FileClient::Fuse, client == FileClient::Smb};
}

// Writes all of `data` at `offset` of `fd`, counting in `written` what went.
void WriteAllAt(int fd, std::uint64_t offset, std::string_view data, std::size_t& written)
{
    while (written < data.size()) {
        const ssize_t put = RetryInterrupted([&] {
            return ::pwrite(fd, data.data() + written, data.size() - written,
                            static_cast<off_t>(offset + written));
        });
        if (put < 0) throw OsError(errno);
        if (put == 0) throw OsError(ENOSPC);
        written += static_cast<std::size_t>(put);
    }
}

std::int64_t Nanoseconds(const timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

std::uint64_t SizeOf(const struct stat& info) { return static_cast<std::uint64_t>(info.st_size); }

FileIdentity IdentityOf(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

FileTimes TimesOf(const struct stat& info)
{
    return {Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)};
}

struct stat StatOrThrow(int fd)
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0) throw OsError(errno);
    return info;
}

// What the server says of the file now. The kernel's FUSE layer keeps a file's size for a while
// (its attribute time) and puts an appending write at that size, and ends a read there: after
// another computer's line, that writes over it. Under the side lock, which keeps other computers'
// writers out, the size asked for afresh is the server's end, and stays so.
struct stat AskServer(int fd, const struct stat& cached)
{
    struct statx fresh = {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &fresh) != 0)
        return cached;
    struct stat info = cached;
    info.st_size = static_cast<off_t>(fresh.stx_size);
    info.st_mtim = {static_cast<time_t>(fresh.stx_mtime.tv_sec), fresh.stx_mtime.tv_nsec};
    info.st_ctim = {static_cast<time_t>(fresh.stx_ctime.tv_sec), fresh.stx_ctime.tv_nsec};
    return info;
}

}  // namespace

LockedFile LockedFile::OpenForRead(const std::string& path, std::chrono::milliseconds wait,
                                   LastLink link)
{
    OpenWait waiting(wait);
    const int fd = OpenWithin(path, false, link, waiting);
    const struct stat info = RefuseAllButFiles(fd, link);
    const bool locked = LockOrThrow(fd, F_RDLCK, waiting);
    return LockedFile(fd, SizeOf(info), IdentityOf(info), TimesOf(info), locked);
}

std::optional<FileLook> LookAt(const std::string& path)
{
    struct stat info = {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileLook{
        {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
        static_cast<std::uint64_t>(info.st_size),
        {Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)}};
}

LockedFile LockedFile::OpenForTick(const std::string& path)
{
    OpenWait waiting(std::chrono::milliseconds(0));
    const int fd = OpenWithin(path, false, LastLink::Refuse, waiting);
    const struct stat info = RefuseAllButFiles(fd, LastLink::Refuse);
    return LockedFile(fd, SizeOf(info), IdentityOf(info), TimesOf(info), true);
}

LockedFile LockedFile::OpenForWrite(const std::string& path, std::chrono::milliseconds wait)
{
    OpenWait waiting(wait);
    const int fd = OpenWithin(path, true, LastLink::Refuse, waiting);
    const struct stat info = RefuseAllButFiles(fd, LastLink::Refuse);
    const FileSystemKind kind = KindOf(fd);
    const bool locked = LockForWriteOrThrow(fd, info.st_dev, kind.nfs, waiting);
    const ClientKind client = KindOfClient(kind.client);
    // A lock that the file system grants is where its client makes its copy of the file agree
    // with the server (the kernel's NFS client drops what it cached then). Without one (a lock
    // service that refuses, ENOLCK) the client may still hold the size and the bytes it had
    // before another computer's line: they are asked for afresh, as on FUSE.
    if (!locked) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    const struct stat asked = client.keepsLocksHere || !locked ? AskServer(fd, info) : info;
    LockedFile file(fd, SizeOf(asked), IdentityOf(asked), TimesOf(asked), locked);
    file.servedByFuse_ = client.keepsLocksHere;
    if (client.appendsAtCachedSize && locked) {
        // There the bytes are written where this program knows the end to be (see Append).
        if (::fcntl(fd, F_SETFL, 0) != 0) throw OsError(errno);
        file.writesAtEndRead_ = true;
    }
    return file;
}

// Closing the last descriptor of the open file releases its lock. Whatever a close could report
// was asked for already, by Commit.
void LockedFile::Close(int fd) noexcept { ::close(fd); }

void LockedFile::ReadFrom(std::uint64_t offset, std::string& into, std::size_t limit) const
{
    // A size the file system reports may be one it cached a moment ago (a network share's client
    // keeps it for about a second), so only a read that returns nothing tells where the file ends.
    into.clear();
    endRead_.reset();
    std::size_t filled = 0;
    for (;;) {
        if (filled == into.size()) {
            if (filled >= limit) break;
            into.resize(std::min(limit, filled + std::max<std::size_t>(filled, 16384)));
        }
        const std::size_t wanted = into.size() - filled;
        const ssize_t got =
            ::pread(fd_, into.data() + filled, wanted, static_cast<off_t>(offset + filled));
        if (got < 0) {
            if (errno == EINTR) continue;
            into.resize(filled);
            throw OsError(Refusal(errno));
        }
        if (got == 0) {
            endRead_ = offset + filled;
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    into.resize(filled);
}

void LockedFile::ReadAll(std::string& into, std::size_t limit) const
{
    // This runs at every refresh tick, so it asks the system as little as it can: the size seen
    // at the open serves as the first guess, and the room is one byte more than that, so that the
    // usual read stops short at the file's end and is the only one. A read that fills the room
    // means the file has grown since (a writer without our lock): read on; one that stops short
    // before the guessed size, that it has shrunk: read until a read returns nothing.
    const auto expected = static_cast<std::size_t>(std::min<std::uint64_t>(sizeAtOpen_, limit));
    const std::size_t room = std::min(limit, expected + 1);
    if (into.capacity() < room) {
        // A new buffer, with nothing of the old content copied into it (it is read over anyway),
        // and room to spare for a file that grows a line at a time. Spare pages never written
        // cost no memory.
        into.clear();
        into.reserve(room + room / 4);
    }
    into.resize(room);
    endRead_.reset();
    std::size_t filled = 0;
    for (;;) {
        if (filled == into.size()) {
            if (filled >= limit) break;
            into.resize(std::min(limit, filled + std::max<std::size_t>(filled / 2, 4096)));
        }
        const std::size_t wanted = into.size() - filled;
        const ssize_t got = RetryInterrupted(
            [&] { return ::pread(fd_, into.data() + filled, wanted, static_cast<off_t>(filled)); });
        if (got < 0) throw OsError(Refusal(errno));
        const bool nothingMore = got == 0;
        filled += static_cast<std::size_t>(got);
        // Stopping short at or past the size seen at the open is the end of the file. Files that
        // report no size (those under /proc) are read until a read returns nothing.
        if (nothingMore ||
            (static_cast<std::size_t>(got) < wanted && expected > 0 && filled >= expected)) {
            endRead_ = filled;
            break;
        }
    }
    into.resize(filled);
}

// The kernel's SMB client refuses a read or a write with EACCES when the server finds the range
// locked by another computer, though this open holds its lock: the locks of two computers crossed
// (a client that holds a lease on the file keeps its locks to itself, and hands them on to the
// server only when the lease is broken). The file is busy, not forbidden: nothing was read or
// written that stays, and the user may simply try again. Asked only on a refusal, so that a read
// costs no look at the file system.
int LockedFile::Refusal(int error) const
{
    if (error != EACCES) return error;
    const bool smb = writesAtEndRead_ || ClientOf(fd_) == FileClient::Smb;
    return smb ? EBUSY : error;
}

std::uint64_t LockedFile::Size() const
{
    return static_cast<std::uint64_t>(StatOrThrow(fd_).st_size);
}

void LockedFile::Append(std::string_view data) const
{
    // Where the descriptor appends (see kWriteAccess), the bytes go to the end the file has when
    // they land, not to the end this descriptor saw. Where the client would put them at a size it
    // cached, they go to the end the last read under this lock found.
    std::size_t written = 0;
    std::uint64_t start = 0;
    try {
        if (writesAtEndRead_) {
            start = endRead_ ? *endRead_ : Size();
            WriteAllAt(fd_, start, data, written);
            endRead_ = start + written;
        } else {
            WriteAll(fd_, data, written);
            // After an appending write the descriptor's offset is the end of what it wrote.
            const off_t end = ::lseek(fd_, 0, SEEK_CUR);
            start = end >= static_cast<off_t>(written) ? end - written : 0;
        }
        Commit(fd_);
    } catch (const OsError& error) {
        if (written > 0 && !writesAtEndRead_) {
            const off_t end = ::lseek(fd_, 0, SEEK_CUR);
            if (end >= static_cast<off_t>(written)) start = end - written;
        }
        if (written > 0) TakeBack(start, data.substr(0, written));
        throw OsError(Refusal(error.Code()));
    }
}

void LockedFile::Replace(const std::string& path, std::string_view data) const
{
    // A file opened for reading is not replaced, by a rename or otherwise.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0) throw OsError(errno);
    if ((flags & O_ACCMODE) == O_RDONLY) throw OsError(EBADF);
    if (!ReplacedByRename(path, data)) ReplaceInPlace(data);
}

// A rename puts the whole new file in place in one step, so nothing a stop can leave is an empty
// file or one content glued to the other. The exclusive lock is held on the old file meanwhile:
// a writer that waits for it appends to the old file once it has it, which is as if its line had
// come just before the clear, and its next read finds the new one.
bool LockedFile::ReplacedByRename(const std::string& path, std::string_view data) const
{
    // Another user's file stays theirs: a new file would be this user's.
    struct stat held = {};
    if (::fstat(fd_, &held) != 0 || held.st_uid != ::geteuid()) return false;
    // The kernel's SMB client, refused a rename over a file that is open (ours is), deletes that
    // file to make room: the kernel clients' rig found the history gone after such a clear.
    if (writesAtEndRead_ || ClientOf(fd_) == FileClient::Smb) return false;
    try {
        SideFile side(path);
        side.Write(data);
        side.TakeRightsOf(fd_);
        side.Flush();
        // A file put in the name's place meanwhile (by a program that takes no lock) is not ours
        // to replace this way: the steps in place then go through the file this object holds.
        if (!NamedBy(path)) return false;
        side.Commit();
        return true;
    } catch (const OsError&) {
        return false;  // the side file is gone again; the file is as it was
    }
}

bool LockedFile::NamedBy(const std::string& path) const
{
    struct stat named = {};
    return ::lstat(path.c_str(), &named) == 0 &&
           FileIdentity{static_cast<std::uint64_t>(named.st_dev),
                        static_cast<std::uint64_t>(named.st_ino)} == identity_;
}

// In three steps, none of which leaves the file empty, should the program stop after it: `data`
// is first added at the end as a line of its own, which shows that the file system takes the bytes
// and has the room for them while the old content is still whole (a refusal takes them back); then
// it is written over the file's start with a line break after it; then the rest is cut. Only a
// stop between the last two leaves something of the old content changed: its start covered.
void LockedFile::ReplaceInPlace(std::string_view data) const
{
    std::string added = EndsInLineBreak() ? std::string() : std::string("\r\n");
    added.append(data);
    Append(added);
    std::string head(data);
    head.append("\r\n");
    if (servedByFuse_) {
        ReplaceThroughSecondOpen(head, data.size());
        return;
    }
    WriteAtStart(head);
    if (RetryInterrupted([&] { return ::ftruncate(fd_, static_cast<off_t>(data.size())); }) != 0)
        throw OsError(errno);
    endRead_ = data.size();
    Commit(fd_);
}

// Whether the file's last byte, where the last read found the end, is a CR or an LF; an empty
// file counts as ending in one.
bool LockedFile::EndsInLineBreak() const
{
    const std::uint64_t end = endRead_ ? *endRead_ : Size();
    if (end == 0) return true;
    char last = 0;
    const ssize_t got =
        RetryInterrupted([&] { return ::pread(fd_, &last, 1, static_cast<off_t>(end - 1)); });
    if (got < 0) throw OsError(Refusal(errno));
    if (got == 0) return true;  // shortened meanwhile: the end read is gone
    return last == '\r' || last == '\n';
}

// An appending descriptor would put the bytes at the end whatever the offset asked for, so it
// stops appending for this one write.
void LockedFile::WriteAtStart(std::string_view data) const
{
    std::size_t written = 0;
    if (writesAtEndRead_) {
        WriteAllAt(fd_, 0, data, written);
        return;
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_APPEND) != 0) throw OsError(errno);
    try {
        WriteAllAt(fd_, 0, data, written);
    } catch (const OsError&) {
        ::fcntl(fd_, F_SETFL, flags);
        throw;
    }
    if (::fcntl(fd_, F_SETFL, flags) != 0) throw OsError(errno);
}

// A FUSE client may not cut a file through a descriptor that appends, or write such a descriptor
// at an offset: the desktop's GVfs mounts refuse the cut, or write at their own position in the
// stream, leaving NUL bytes before the text. So the start is written and the rest cut through an
// open of its own, while this descriptor keeps the lock; FUSE clients keep the locks on this
// computer anyway, so the second open is no conflict. A client that opens a file for writing only
// to empty it or to add to it (GVfs) refuses that open; there the file is emptied and written, and
// a stop between the two leaves it empty.
void LockedFile::ReplaceThroughSecondOpen(std::string_view head, std::size_t size) const
{
    const int out =
        RetryInterrupted([&] { return ::open(SelfPath().c_str(), O_WRONLY | O_CLOEXEC); });
    if (out < 0) {
        ReplaceThroughTruncatingOpen(head.substr(0, size));
        return;
    }
    try {
        std::size_t written = 0;
        WriteAllAt(out, 0, head, written);
        if (RetryInterrupted([&] { return ::ftruncate(out, static_cast<off_t>(size)); }) != 0)
            throw OsError(errno);
        Commit(out);
    } catch (const OsError&) {
        CloseQuietly(out);
        throw;
    }
    if (!Closed(out)) throw OsError(errno);
}

void LockedFile::ReplaceThroughTruncatingOpen(std::string_view data) const
{
    const int out = RetryInterrupted(
        [&] { return ::open(SelfPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC); });
    if (out < 0) throw OsError(errno);
    try {
        std::size_t written = 0;
        WriteAll(out, data, written);
        Commit(out);
    } catch (const OsError&) {
        CloseQuietly(out);
        throw;
    }
    if (!Closed(out)) throw OsError(errno);
}

std::string LockedFile::SelfPath() const { return "/proc/self/fd/" + std::to_string(fd_); }

// A write is done only when the file system says so. Network file systems send the written
// bytes to the server at the flush, and report a refused write there or, some of them, only when
// a descriptor is closed; a second descriptor is closed for that, so that this one keeps the lock
// and can still take the bytes back. A file system that has no flush to offer says EINVAL (the
// desktop's GVfs mounts, for files they write in a stream); there the close is what tells.
void LockedFile::Commit(int fd) const
{
    if (RetryInterrupted([&] { return ::fdatasync(fd); }) != 0 && errno != EINVAL)
        throw OsError(errno);
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) throw OsError(errno);
    if (!Closed(copy)) throw OsError(errno);
}

// Our bytes are cut off only while the file ends with exactly them where they were written: when
// anything lies after them, or the file was rewritten meanwhile, whoever wrote that keeps it.
void LockedFile::TakeBack(std::uint64_t start, std::string_view written) const noexcept
{
    struct stat info = {};
    if (::fstat(fd_, &info) != 0 ||
        static_cast<std::uint64_t>(info.st_size) != start + written.size())
        return;
    std::string there(written.size(), '\0');
    std::size_t got = 0;
    while (got < there.size()) {
        const ssize_t n = RetryInterrupted([&] {
            return ::pread(fd_, there.data() + got, there.size() - got,
                           static_cast<off_t>(start + got));
        });
        if (n <= 0) return;
        got += static_cast<std::size_t>(n);
    }
    if (there != written) return;
    if (RetryInterrupted([&] { return ::ftruncate(fd_, static_cast<off_t>(start)); }) != 0) return;
    RetryInterrupted([&] { return ::fdatasync(fd_); });
}

}  // namespace platform
