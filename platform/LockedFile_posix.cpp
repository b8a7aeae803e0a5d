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

struct stat StatOrThrow(int fd)
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0) throw OsError(errno);
    return info;
}

} // namespace

LockedFile LockedFile::OpenForRead(const std::string& path, std::chrono::milliseconds wait)
{
    const int fd = OpenOrThrow(path, O_RDONLY);
    // A folder opens for reading too; refuse it here, where a file that cannot be opened is
    // reported, rather than at the first read.
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        CloseQuietly(fd);
        throw OsError(error);
    }
    LockOrThrow(fd, F_RDLCK, wait);
    return LockedFile(fd);
}

LockedFile LockedFile::OpenForWrite(const std::string& path, std::chrono::milliseconds wait)
{
    const int fd = OpenOrThrow(path, O_RDWR | O_CREAT);
    LockOrThrow(fd, F_WRLCK, wait);
    return LockedFile(fd);
}

LockedFile::LockedFile(LockedFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// Closing the last descriptor of the open file releases its lock.
LockedFile::~LockedFile()
{
    if (fd_ >= 0) ::close(fd_);
}

void LockedFile::ReadAll(std::string& into) const
{
    const auto expected = static_cast<std::size_t>(StatOrThrow(fd_).st_size);
    into.resize(expected);
    std::size_t filled = 0;
    for (;;) {
        if (filled == into.size()) {
            // The file may have grown since fstat (a writer without our lock); look past the end
            // through a small buffer so that an unchanged file costs no reallocation.
            char probe[4096];
            const ssize_t got = ::pread(fd_, probe, sizeof probe, static_cast<off_t>(filled));
            if (got < 0) {
                if (errno == EINTR) continue;
                throw OsError(errno);
            }
            if (got == 0) break;
            into.append(probe, static_cast<std::size_t>(got));
            filled += static_cast<std::size_t>(got);
            into.resize(filled + std::max<std::size_t>(filled / 2, sizeof probe));
            continue;
        }
        const ssize_t got = ::pread(fd_, into.data() + filled, into.size() - filled,
                                    static_cast<off_t>(filled));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw OsError(errno);
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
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
