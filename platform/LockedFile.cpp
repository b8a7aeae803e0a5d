/*
 * Manages the ownership of an open descriptor, where -1 means that none is held. Moving hands the
 * descriptor over and leaves -1 behind, so only the object that ends up with it passes it to
 * Close.
 */
#include "platform/LockedFile.h"

#include <utility>

namespace platform {

LockedFile::LockedFile(int fd, std::uint64_t size, FileIdentity identity, FileTimes times,
                       bool locked)
    : fd_(fd), sizeAtOpen_(size), identity_(identity), timesAtOpen_(times), locked_(locked)
{
}

LockedFile::LockedFile(LockedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), sizeAtOpen_(other.sizeAtOpen_), identity_(other.identity_),
      timesAtOpen_(other.timesAtOpen_), locked_(other.locked_), servedByFuse_(other.servedByFuse_),
      writesAtEndRead_(other.writesAtEndRead_), endRead_(other.endRead_)
{
}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept
{
    // Without this test a self-move would close the descriptor it is about to keep.
    if (this != &other) {
        if (fd_ != -1) Close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        // A field added to the class must be carried over here and in the move constructor.
        sizeAtOpen_ = other.sizeAtOpen_;
        identity_ = other.identity_;
        timesAtOpen_ = other.timesAtOpen_;
        locked_ = other.locked_;
        servedByFuse_ = other.servedByFuse_;
        writesAtEndRead_ = other.writesAtEndRead_;
        endRead_ = other.endRead_;
    }
    return *this;
}

LockedFile::~LockedFile()
{
    if (fd_ != -1) Close(fd_);
}

}  // namespace platform
