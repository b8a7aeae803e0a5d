#include "platform/SideFile.h"

#include "platform/Failure.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace platform {

SideFile::SideFile(std::string path) : path_(std::move(path)), sidePath_(path_ + ".new")
{
    do {
        fd_ = ::open(sidePath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throw OsError(errno);
}

SideFile::~SideFile()
{
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(sidePath_.c_str());
}

void SideFile::Write(std::string_view data)
{
    while (!data.empty()) {
        const ssize_t put = ::write(fd_, data.data(), data.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            throw OsError(errno);
        }
        if (put == 0) throw OsError(ENOSPC);
        data.remove_prefix(static_cast<std::size_t>(put));
    }
}

void SideFile::Commit()
{
    // Without the flush a crash soon after the rename could leave the new name on empty content.
    while (::fsync(fd_) != 0) {
        if (errno != EINTR) throw OsError(errno);
    }
    // A network file system may report a failed write only when the file is closed.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) throw OsError(errno);
    if (std::rename(sidePath_.c_str(), path_.c_str()) != 0) throw OsError(errno);
    committed_ = true;
}

} // namespace platform
