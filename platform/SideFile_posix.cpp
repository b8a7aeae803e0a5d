#include "platform/SideFile.h"

#include "platform/Failure.h"
#include "platform/RetryInterrupted.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>
#include <utility>

namespace platform {

namespace {

// As many links as the system itself follows in one name.
constexpr int kMostLinks = 40;

}  // namespace

std::string FileBehindLinks(const std::string& path)
{
    std::string name = path;
    for (int links = 0;; ++links) {
        struct stat info = {};
        if (::lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return name;
        if (links == kMostLinks) throw OsError(ELOOP);
        std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
        for (;;) {
            const ssize_t length = ::readlink(name.c_str(), target.data(), target.size());
            if (length < 0) throw OsError(errno);
            if (static_cast<std::size_t>(length) < target.size()) {
                target.resize(static_cast<std::size_t>(length));
                break;
            }
            target.resize(target.size() * 2);  // the link was changed meanwhile
        }
        // A relative target is taken from the link's own folder.
        if (!target.starts_with('/')) target = name.substr(0, name.rfind('/') + 1) + target;
        name = std::move(target);
    }
}

SideFile::SideFile(std::string path, std::chrono::milliseconds wait) : path_(std::move(path))
{
    // mkstemp would do, but it makes the file 0600, and setting 0666 less the umask afterwards
    // needs the umask, which cannot be read without changing it for every thread. O_EXCL makes
    // the name ours alone and, as a new file, never one that a link put there points to.
    constexpr int kNames = 100;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (int names = 1; fd_ < 0;) {
        sidePath_ = NewSidePath(path_);
        fd_ = RetryInterrupted([&] {
            return ::open(sidePath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        });
        if (fd_ >= 0) break;
        const int error = errno;
        if (error == EEXIST && names++ < kNames) continue;
        const bool held = error == EBUSY || error == ETXTBSY;
        if (!held || std::chrono::steady_clock::now() >= deadline) throw OsError(error);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

SideFile::~SideFile()
{
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(sidePath_.c_str());
}

void SideFile::Write(std::string_view data)
{
    while (!data.empty()) {
        const ssize_t put =
            RetryInterrupted([&] { return ::write(fd_, data.data(), data.size()); });
        if (put < 0) throw OsError(errno);
        if (put == 0) throw OsError(ENOSPC);
        data.remove_prefix(static_cast<std::size_t>(put));
    }
}

void SideFile::TakeRightsOf(int model)
{
    struct stat wanted = {};
    struct stat made = {};
    if (::fstat(model, &wanted) != 0 || ::fstat(fd_, &made) != 0) throw OsError(errno);
    if (made.st_gid != wanted.st_gid && ::fchown(fd_, static_cast<uid_t>(-1), wanted.st_gid) != 0)
        throw OsError(errno);
    // After the group: a change of group may clear the setgid bit.
    constexpr mode_t kRights = 07777;
    if ((made.st_mode & kRights) != (wanted.st_mode & kRights) || made.st_gid != wanted.st_gid) {
        if (::fchmod(fd_, wanted.st_mode & kRights) != 0) throw OsError(errno);
    }
}

void SideFile::Flush()
{
    if (fd_ < 0) return;
    // Without the flush a crash soon after the rename could leave the new name on empty content.
    if (RetryInterrupted([&] { return ::fsync(fd_); }) != 0 && errno != EINVAL)
        throw OsError(errno);
    // A network file system may report a failed write only when the file is closed.
    const int fd = std::exchange(fd_, -1);
    if (!Closed(fd)) throw OsError(errno);
}

void SideFile::Commit()
{
    Flush();
    if (std::rename(sidePath_.c_str(), path_.c_str()) != 0) throw OsError(errno);
    committed_ = true;
}

}  // namespace platform
