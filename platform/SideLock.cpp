/*
 * Hands a held lock from owner to owner; an empty name_ marks an object that holds nothing, whose
 * Release does nothing.
 */
#include "platform/SideLock.h"

#include <utility>

// The side lock's parts that need no file system; the rest is each system's (SideLock_posix.cpp,
// SideLock_win32.cpp).
namespace platform {

using Clock = std::chrono::steady_clock;

std::string SideLockName(const std::string& path) { return path + ".korvel-lock"; }

SideLock::SideLock(std::string name, std::string token, std::chrono::milliseconds staleAfter,
                   std::string spare)
    : name_(std::move(name)), token_(std::move(token)), spare_(std::move(spare)),
      taken_(Clock::now()), staleAfter_(staleAfter)
{
}

// A plain string move need not empty its source; the exchange does, so only one destructor
// releases the lock.
SideLock::SideLock(SideLock&& other) noexcept
    : name_(std::exchange(other.name_, {})), token_(std::move(other.token_)),
      spare_(std::move(other.spare_)), taken_(other.taken_), staleAfter_(other.staleAfter_)
{
}

SideLock& SideLock::operator=(SideLock&& other) noexcept
{
    if (this != &other) {
        // Needs the old name, token and spare, so it comes before they are overwritten.
        Release();
        name_ = std::exchange(other.name_, {});
        token_ = std::move(other.token_);
        spare_ = std::move(other.spare_);
        taken_ = other.taken_;
        staleAfter_ = other.staleAfter_;
    }
    return *this;
}

SideLock::~SideLock() { Release(); }

// With the default 30 s, true for under 15 s; a move keeps taken_.
bool SideLock::StillFresh() const { return Clock::now() - taken_ < staleAfter_ / 2; }

}  // namespace platform
