#pragma once
// What the side lock's two implementations (SideLock_posix.cpp, SideLock_win32.cpp) share: the
// digests of what a look found, the holder file's name, and this process's record of how long
// each name has looked the same and which of its takings it holds. Included by those two alone.
#include "platform/LockHolder.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace platform::sidelock {

using Clock = std::chrono::steady_clock;

// A lock file is a few hundred bytes; anything longer is not one, and is not read further.
constexpr std::size_t kLongestLockFile = 4096;

inline std::uint64_t Digest(std::string_view bytes, std::uint64_t hash = 14695981039346656037ull)
{
    for (const unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

inline std::string Hex(std::uint64_t value)
{
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = digits[value & 15];
    return text;
}

// What a look at a lock's name found. `what` is the thing itself (the holder file's bytes, or for
// anything else its kind and size), and `when` adds its modification time: a new empty folder has
// another. Nothing found there is followed: a link, a file, a device are described, not opened.
struct Seen {
    bool missing = false;
    std::uint64_t what = 0;
    std::uint64_t when = 0;
    std::optional<LockHolder> holder;
};

inline std::string HolderFile(const std::string& name) { return name + "/holder.txt"; }

// How long each name has looked the same, on this computer's steady clock, since this process
// first saw it so. Kept for the process's life, so that a waiter's sends one after another add up.
class Watches {
public:
    Clock::duration Unchanged(const std::string& name, std::uint64_t seen, Clock::time_point now)
    {
        std::lock_guard guard(mutex_);
        auto [at, added] = watches_.try_emplace(name, Watch{seen, now});
        if (!added && at->second.seen != seen) at->second = Watch{seen, now};
        return now - at->second.since;
    }
    void Forget(const std::string& name)
    {
        std::lock_guard guard(mutex_);
        watches_.erase(name);
    }
    // Whether `name` is worth reading now, from what its name shows (`shown`: its size and
    // times). A lock is read only once that has stayed the same for a while, and then not at every
    // try: on SMB a file that anyone has open cannot be removed (smbnetfs says EBUSY, after a
    // second), so waiters that read the lock at every try would keep its holder from removing
    // it. Most holders are done before anyone reads them.
    bool DueForLook(const std::string& name, std::uint64_t shown, Clock::time_point now,
                    Clock::duration readAfter, Clock::duration staleAfter)
    {
        if (readAfter == Clock::duration::zero()) return true;
        std::lock_guard guard(mutex_);
        Gate& gate = gates_[name];
        if (gate.shown != shown || gate.since == Clock::time_point()) {
            gate = Gate{shown, now, {}};
            return false;
        }
        if (now - gate.since < readAfter) return false;
        const Clock::duration again = std::min<Clock::duration>(kReadAgainAfter, staleAfter / 4);
        if (gate.lastLook != Clock::time_point() && now - gate.lastLook < again) return false;
        gate.lastLook = now;
        return true;
    }

    // Whether DueForLook could say yes now, whatever the name shows: not while what it showed
    // last has stood for less than `readAfter`, nor soon after the last read. A change meanwhile
    // is seen at the next question, which starts the wait again.
    bool WorthAsking(const std::string& name, Clock::time_point now, Clock::duration readAfter)
    {
        if (readAfter == Clock::duration::zero()) return true;
        std::lock_guard guard(mutex_);
        const auto at = gates_.find(name);
        if (at == gates_.end() || at->second.since == Clock::time_point()) return true;
        const Gate& gate = at->second;
        if (now - gate.since < readAfter) return false;
        return gate.lastLook == Clock::time_point() || now - gate.lastLook >= readAfter;
    }

    // The takings of this process that are held now: a lock that names this process with another
    // token was left by it (a removal the share refused) and is no longer held.
    void Hold(const std::string& token, bool held)
    {
        std::lock_guard guard(mutex_);
        if (held)
            tokens_.insert(token);
        else
            tokens_.erase(token);
    }
    bool Held(const std::string& token)
    {
        std::lock_guard guard(mutex_);
        return tokens_.contains(token);
    }

private:
    // Once read, a lock that shows the same is read again only now and then: to see its holder
    // gone, or it stale (at least four times within the stale bound).
    static constexpr std::chrono::seconds kReadAgainAfter{2};
    struct Gate {
        std::uint64_t shown = 0;
        Clock::time_point since;
        Clock::time_point lastLook;
    };
    struct Watch {
        std::uint64_t seen;
        Clock::time_point since;
    };
    std::mutex mutex_;
    std::map<std::string, Watch> watches_;
    std::map<std::string, Gate> gates_;
    std::set<std::string> tokens_;
};

inline Watches& TheWatches()
{
    static Watches watches;
    return watches;
}

// A holder that names this process is gone unless one of its takings still holds.
inline bool HolderGone(const LockHolder& holder, const LockHolder& me)
{
    const bool thisProcess = holder.boot == me.boot && holder.pidNamespace == me.pidNamespace &&
                             holder.process == me.process && holder.started == me.started;
    return thisProcess ? !TheWatches().Held(holder.token) : GoneFromThisComputer(holder);
}

}  // namespace platform::sidelock
