#include "platform/LockedFile.h"

#include "platform/Failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Polling the lock: short enough that a waiting instance starts as soon as the other has finished
// its one read or write, long enough not to spin.
constexpr std::chrono::milliseconds kFirstPause{2};
constexpr std::chrono::milliseconds kLongestPause{5};

int OpenOrThrow(const std::string& path, int flags)
{
    for (;;) {
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EINTR) throw OsError(errno);
    }
}

void CloseQuietly(int fd)
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

// Takes the lock over the whole file, waiting up to `wait` while someone else holds it.
// Closes `fd` and throws when the lock cannot be had.
void LockOrThrow(int fd, short type, std::chrono::milliseconds wait)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end of the file, however it grows

    const Clock::time_point deadline = Clock::now() + wait;
    std::chrono::milliseconds pause = kFirstPause;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return;
        const int error = errno;
        if (error == EINTR) continue;
        if (error != EAGAIN && error != EACCES) {
            CloseQuietly(fd);
            throw OsError(error);
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            CloseQuietly(fd);
            throw OsError(EBUSY);
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause + std::chrono::milliseconds(1), kLongestPause);
    }
}

// A folder opens for reading too, and a named pipe or a device in the file's place would block
// the open (hence O_NONBLOCK there) or feed the reader without end: refuse them here, where a
// file that cannot be opened is reported. Then the descriptor blocks again, as files do.
// Returns the file's size as it is now.
std::uint64_t RefuseAllButFiles(int fd)
{
    struct stat info = {};
    int error = 0;
    if (::fstat(fd, &info) != 0) error = errno;
    else if (S_ISDIR(info.st_mode)) error = EISDIR;
    else if (!S_ISREG(info.st_mode)) error = EINVAL;
    else if (::fcntl(fd, F_SETFL, 0) != 0)  // of the flags F_SETFL sets, only O_NONBLOCK is ours
        error = errno;
    if (error != 0) {
        CloseQuietly(fd);
        throw OsError(error);
    }
    return static_cast<std::uint64_t>(info.st_size);
}

struct stat StatOrThrow(int fd)
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0) throw OsError(errno);
    return info;
}

} // namespace

LockedFile LockedFile::OpenForRead(const std::string& path, std::chrono::milliseconds wait)
{
    const int fd = OpenOrThrow(path, O_RDONLY | O_NONBLOCK);
    const std::uint64_t size = RefuseAllButFiles(fd);
    LockOrThrow(fd, F_RDLCK, wait);
    return LockedFile(fd, size);
}

LockedFile LockedFile::OpenForWrite(const std::string& path, std::chrono::milliseconds wait)
{
    const int fd = OpenOrThrow(path, O_RDWR | O_CREAT | O_NONBLOCK);
    const std::uint64_t size = RefuseAllButFiles(fd);
    LockOrThrow(fd, F_WRLCK, wait);
    return LockedFile(fd, size);
}

LockedFile::LockedFile(LockedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), sizeAtOpen_(other.sizeAtOpen_)
{
}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        sizeAtOpen_ = other.sizeAtOpen_;
    }
    return *this;
}

// Closing the last descriptor of the open file releases its lock.
LockedFile::~LockedFile()
{
    if (fd_ >= 0) ::close(fd_);
}

void LockedFile::ReadAll(std::string& into, std::size_t limit) const
{
    // This runs at every refresh tick, so it asks the system as little as it can: the size seen
    // at the open serves as the first guess, and the room is one byte more than that, so that the
    // usual read stops short at the file's end and is the only one. A read that fills the room
    // means the file has grown since (a writer without our lock): read on; one that stops short
    // before the guessed size, that it has shrunk: read until a read returns nothing.
    const auto expected = static_cast<std::size_t>(std::min<std::uint64_t>(sizeAtOpen_, limit));
    into.resize(std::min(limit, expected + 1));
    std::size_t filled = 0;
    for (;;) {
        if (filled == into.size()) {
            if (filled >= limit) break;
            into.resize(std::min(limit, filled + std::max<std::size_t>(filled / 2, 4096)));
        }
        const std::size_t wanted = into.size() - filled;
        const ssize_t got =
            ::pread(fd_, into.data() + filled, wanted, static_cast<off_t>(filled));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw OsError(errno);
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
        // Stopping short at or past the size seen at the open is the end of the file. Files that
        // report no size (those under /proc) are read until a read returns nothing.
        if (static_cast<std::size_t>(got) < wanted && expected > 0 && filled >= expected) break;
    }
    into.resize(filled);
}

std::uint64_t LockedFile::Size() const
{
    return static_cast<std::uint64_t>(StatOrThrow(fd_).st_size);
}

void LockedFile::WriteAt(std::uint64_t offset, std::string_view data) const
{
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t put = ::pwrite(fd_, data.data() + written, data.size() - written,
                                     static_cast<off_t>(offset + written));
        if (put < 0) {
            if (errno == EINTR) continue;
            throw OsError(errno);
        }
        if (put == 0) throw OsError(ENOSPC);
        written += static_cast<std::size_t>(put);
    }
}

void LockedFile::Resize(std::uint64_t size) const
{
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        if (errno != EINTR) throw OsError(errno);
    }
}

} // namespace platform
