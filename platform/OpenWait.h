#pragma once
// The bounded wait of one open of the history or settings file (LockedFile.h), on either system.
#include <algorithm>
#include <chrono>
#include <thread>

namespace platform {

// For a file that the system reports as held elsewhere, and then for a lock held by another
// instance. An open refused is tried again after a pause short enough to go on soon after the
// file is free, long enough not to spin.
class OpenWait {
public:
    using Clock = std::chrono::steady_clock;

    explicit OpenWait(std::chrono::milliseconds wait) : deadline_(Clock::now() + wait) {}

    Clock::time_point Deadline() const { return deadline_; }

    // Sleeps a little and returns true, or returns false at once when the wait is over.
    bool Pause()
    {
        const Clock::time_point now = Clock::now();
        if (now >= deadline_) return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause_, deadline_ - now));
        pause_ = std::min(pause_ + std::chrono::milliseconds(1), kLongestPause);
        return true;
    }

private:
    static constexpr std::chrono::milliseconds kLongestPause{5};
    Clock::time_point deadline_;
    std::chrono::milliseconds pause_{2};
};

}  // namespace platform
