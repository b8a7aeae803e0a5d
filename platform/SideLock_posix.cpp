#include "platform/SideLock.h"

#include "platform/Failure.h"
#include "platform/LockHolder.h"
#include "platform/RetryInterrupted.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// A lock file is a few hundred bytes; anything longer is not one, and is not read further.
constexpr std::size_t kLongestLockFile = 4096;

std::uint64_t Digest(std::string_view bytes, std::uint64_t hash = 14695981039346656037ull)
{
    for (const unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

std::string Hex(std::uint64_t value)
{
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = digits[value & 15];
    return text;
}

// What a look at a lock's name found. `what` is the thing itself (its kind, size and bytes), and
// `when` adds its modification time: a new file of the same bytes (an empty one, just created)
// has another. Nothing found there is followed: a link, a folder, a device are described, not
// opened, and a file that cannot be read is described by what its name shows.
struct Seen {
    bool missing = false;
    std::uint64_t what = 0;
    std::uint64_t when = 0;
    std::optional<LockHolder> holder;
};

std::string Described(const struct stat& info)
{
    return std::to_string(info.st_mode) + ' ' + std::to_string(info.st_size);
}

std::string Modified(const struct stat& info)
{
    return std::to_string(info.st_mtim.tv_sec) + '.' + std::to_string(info.st_mtim.tv_nsec);
}

Seen Look(const std::string& name)
{
    Seen seen;
    struct stat info = {};
    if (::lstat(name.c_str(), &info) != 0) {
        seen.missing = errno == ENOENT;
        seen.what = seen.when = Digest("cannot look: " + std::to_string(errno));
        return seen;
    }
    std::string what = Described(info);
    std::string when = Modified(info);
    if (S_ISREG(info.st_mode)) {
        const int fd = RetryInterrupted([&] {
            return ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        });
        if (fd < 0 && errno == ENOENT) {
            seen.missing = true;
            return seen;
        }
        if (fd >= 0) {
            struct stat opened = {};
            if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
                std::string text(kLongestLockFile + 1, '\0');
                std::size_t got = 0;
                for (ssize_t n; got < text.size() && (n = RetryInterrupted([&] {
                                    return ::read(fd, text.data() + got, text.size() - got);
                                })) > 0;)
                    got += static_cast<std::size_t>(n);
                text.resize(got);
                what = Described(opened) + ' ' + text;
                when = Modified(opened);
                if (got <= kLongestLockFile) seen.holder = ParseLockFile(text);
            }
            ::close(fd);
        } else {
            what += " unreadable";
        }
    }
    seen.what = Digest(what);
    seen.when = Digest(when, seen.what);
    return seen;
}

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

private:
    struct Watch {
        std::uint64_t seen;
        Clock::time_point since;
    };
    std::mutex mutex_;
    std::map<std::string, Watch> watches_;
};

Watches& TheWatches()
{
    static Watches watches;
    return watches;
}

// A broken lock's file goes; a folder or other thing in its place that cannot be removed stays,
// out of the way, under its name aside.
void RemoveAside(const std::string& aside)
{
    if (::unlink(aside.c_str()) != 0 && (errno == EISDIR || errno == EPERM))
        ::rmdir(aside.c_str());
}

int CreateExclusively(const std::string& name)
{
    return RetryInterrupted([&] {
        return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    });
}

void WriteQuietly(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t put = RetryInterrupted([&] { return ::write(fd, text.data(), text.size()); });
        if (put <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(put));
    }
}

// Breaks the lock seen as `seen`; true when it is gone, by this breaker's hand or its holder's.
// One breaker wins the marker of what it saw; the others leave the lock to it. A marker whose
// breaker died goes stale like a lock.
bool Break(const std::string& name, const Seen& seen, std::chrono::milliseconds staleAfter)
{
    const std::string marker = name + ".break-" + Hex(seen.when);
    const int fd = CreateExclusively(marker);
    if (fd < 0) {
        if (errno == EEXIST) {
            const Seen left = Look(marker);
            if (!left.missing &&
                TheWatches().Unchanged(marker, left.when, Clock::now()) >= staleAfter) {
                ::unlink(marker.c_str());
                TheWatches().Forget(marker);
            }
        }
        return false;
    }
    ::close(fd);
    bool gone = false;
    const Seen now = Look(name);
    if (now.missing) {
        gone = true;
    } else if (now.when == seen.when) {
        const std::string aside = name + ".stale-" + NewLockToken();
        if (::rename(name.c_str(), aside.c_str()) == 0) {
            // The name may have been taken again between the look and the move: then it is put back.
            if (Look(aside).what == seen.what) {
                RemoveAside(aside);
                gone = true;
            } else {
                ::rename(aside.c_str(), name.c_str());
            }
        } else {
            gone = errno == ENOENT;
        }
    }
    ::unlink(marker.c_str());
    TheWatches().Forget(name);
    return gone;
}

// Whether the lock at `name` is gone or could be broken now.
bool BrokenOrGone(const std::string& name, std::chrono::milliseconds staleAfter)
{
    const Seen seen = Look(name);
    if (seen.missing) return true;
    const Clock::duration unchanged = TheWatches().Unchanged(name, seen.when, Clock::now());
    const bool holderGone = seen.holder && GoneFromThisComputer(*seen.holder);
    if (!holderGone && unchanged < staleAfter) return false;
    return Break(name, seen, staleAfter);
}

} // namespace

std::string SideLockName(const std::string& path)
{
    return path + ".korvel-lock";
}

SideLock SideLock::Take(const std::string& path, std::chrono::milliseconds wait,
                        std::chrono::milliseconds staleAfter)
{
    const Clock::time_point deadline = Clock::now() + wait;
    const std::string name = SideLockName(path);
    const LockHolder me = ThisProcessHolder();
    std::chrono::milliseconds pause{2};
    for (;;) {
        const int fd = CreateExclusively(name);
        if (fd >= 0) {
            // A lock whose text could not be written (a full disk) still excludes; it only goes
            // stale like garbage, should this process die holding it.
            WriteQuietly(fd, LockFileText(me));
            ::close(fd);
            return SideLock(name, me.token, staleAfter);
        }
        const int error = errno;
        // A share may report a name being created elsewhere as busy for a moment.
        if (error != EEXIST && error != EBUSY && error != ETXTBSY) throw OsError(error);
        if (error == EEXIST && BrokenOrGone(name, staleAfter)) continue;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) throw OsError(EBUSY);
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause + std::chrono::milliseconds(1), std::chrono::milliseconds(5));
    }
}

SideLock::SideLock(std::string name, std::string token, std::chrono::milliseconds staleAfter)
    : name_(std::move(name)), token_(std::move(token)), taken_(Clock::now()),
      staleAfter_(staleAfter)
{
}

SideLock::SideLock(SideLock&& other) noexcept
    : name_(std::exchange(other.name_, {})), token_(std::move(other.token_)),
      taken_(other.taken_), staleAfter_(other.staleAfter_)
{
}

SideLock& SideLock::operator=(SideLock&& other) noexcept
{
    if (this != &other) {
        Release();
        name_ = std::exchange(other.name_, {});
        token_ = std::move(other.token_);
        taken_ = other.taken_;
        staleAfter_ = other.staleAfter_;
    }
    return *this;
}

SideLock::~SideLock()
{
    Release();
}

bool SideLock::StillFresh() const
{
    return Clock::now() - taken_ < staleAfter_ / 2;
}

// A lock held past its freshness may have been broken and taken by someone else since: it is
// removed only while it still names this holding.
void SideLock::Release() noexcept
{
    if (name_.empty()) return;
    if (StillFresh()) {
        ::unlink(name_.c_str());
    } else {
        const Seen seen = Look(name_);
        if (seen.holder && seen.holder->token == token_) ::unlink(name_.c_str());
    }
    name_.clear();
}

} // namespace platform
