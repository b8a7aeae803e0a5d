#pragma once
// Keeps writers of one history file apart on every computer that reaches it, whatever its client
// does with byte-range locks: a folder beside it, "<file>.korvel-lock", made for one write and
// removed after it. The server decides which of several makes wins (a folder that exists cannot
// be made again, on every client; a file created with O_CREAT|O_EXCL let two writers on two
// smbnetfs mounts in at once), so this holds on FUSE clients (smbnetfs, sshfs, GVfs), which keep
// byte-range locks on their own computer, and between a computer on such a client and one on the
// kernel's. The byte-range lock (LockedFile.h) is still taken inside it: it keeps the write and
// the ticks of one client apart.
//
// The folder holds "holder.txt", which names its holder (LockHolder.h) and says what the folder is
// to a person who finds it. On a share each step on it is a round trip to the server, so a
// process keeps the folder of a taking that is over under a name of its own,
// "<lock>.spare-<token>", and the next taking writes its holder into it and moves it in: a taking
// and its release cost the folder's moves and one write of its holder, not a folder made and
// removed each time. The spares go when the process ends; those of a process of this computer
// that is gone are removed by the next one that takes the lock, a few at its first taking. A lock
// left behind never stops the chat:
// - held by a process of this computer that is gone, or by a taking of this process that is over
//   (a removal the share refused): taken over at once;
// - held from another computer, or unreadable, not a regular file, a link, or garbage (never
//   followed, never trusted): broken once it has stood unchanged for kSideLockStale on this
//   waiter's own steady clock. No clock of another computer is ever compared with ours, so a
//   clock that jumps anywhere breaks no live lock.
// Breaking is won by one breaker only: it first makes the folder "<lock>.break-<digest of what it
// saw>", checks that the lock is still what it saw, moves it aside under a name of its own and
// checks again. A holding never reads the same as another (each has a token of its own), so
// a breaker that comes late finds another lock and leaves it.
//
// On a FUSE or SMB client a waiter reads the lock only once its name has shown the same size and
// times for a moment (250 ms), and then every 2 s: on SMB nobody can remove a file that
// someone else has open, so readers would hold its holder up. A holder gone is so taken over a
// moment after it went there; on other file systems at the first try.
//
// A holder begins no write once it has held the lock for half of kSideLockStale (StillFresh):
// nobody can have broken it by then, as long as the two computers' clocks go at about one rate.
#include <chrono>
#include <string>

namespace platform {

// Long enough for a write on a share that answers slowly (the window waits 2 s for a close, a
// stalled share may answer after 10 s), short enough that a computer that crashed holding the
// lock holds the others up for no longer than a pause in talk.
inline constexpr std::chrono::milliseconds kSideLockStale{30000};

// The side lock's name for the file `path`.
std::string SideLockName(const std::string& path);

class SideLock {
public:
    // Takes the side lock of `path`, waiting up to `wait` while someone holds it. Throws OsError:
    // EBUSY when the wait ran out, or why the lock could not be created (EROFS, EACCES, ENOENT
    // for a folder that is gone). `staleAfter` is kSideLockStale but in tests.
    static SideLock Take(const std::string& path, std::chrono::milliseconds wait,
                         std::chrono::milliseconds staleAfter = kSideLockStale);

    SideLock(SideLock&& other) noexcept;
    SideLock& operator=(SideLock&& other) noexcept;
    SideLock(const SideLock&) = delete;
    SideLock& operator=(const SideLock&) = delete;
    // Removes the lock file: at once while it is fresh, else only while it still names us.
    ~SideLock();

    // Whether a write may still begin under this lock (see above).
    bool StillFresh() const;

    // Removes this process's spares (see above), as it does when it ends.
    static void RemoveSpares();

private:
    SideLock(std::string name, std::string token, std::chrono::milliseconds staleAfter,
             std::string spare = {});
    void Release() noexcept;

    std::string name_;
    std::string token_;
    // Where the lock goes when released, to be taken again; none: it is removed.
    std::string spare_;
    std::chrono::steady_clock::time_point taken_;
    std::chrono::milliseconds staleAfter_{};
};

}  // namespace platform
